#include "CallCounters.h"
#include "realtime_support.h"

#include "KestruneEngineHandOff.h"

#include <gtest/gtest.h>

#include <memory>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
template <typename Processor>
void expectNoForkAcrossLifetime()
{
    if (! callcounters::available())
        GTEST_SKIP() << "call counting is off in sanitizer builds";

    const auto before = callcounters::snapshot().forks;
    {
        Processor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        auto out = realtime::render (p, 2, 512, 1);
        ASSERT_EQ (out.size(), 2048u);
    }
    // A fork in a plug-in's constructor leaves every page of the host copy-on-write.
    EXPECT_EQ (callcounters::snapshot().forks, before);
}

/** Output of a processor prepared at each rate in turn with audio in between, against fresh
    instances prepared at those rates; returns the largest difference. */
template <typename Processor, typename Setup>
float rateChangeDifference (Setup setup, int blockSize)
{
    Processor running;
    setup (running);
    running.setRateAndBufferSizeDetails (48000.0, blockSize);
    running.prepareToPlay (48000.0, blockSize);
    realtime::render (running, 40, blockSize, 7);

    float worst = 0.0f;
    for (double rate : { 96000.0, 44100.0 })
    {
        running.setRateAndBufferSizeDetails (rate, blockSize);
        running.prepareToPlay (rate, blockSize);
        const auto afterChange = realtime::render (running, 60, blockSize, 11);

        Processor fresh;
        setup (fresh);
        fresh.setRateAndBufferSizeDetails (rate, blockSize);
        fresh.prepareToPlay (rate, blockSize);
        const auto reference = realtime::render (fresh, 60, blockSize, 11);

        worst = std::max (worst, realtime::maxAbsDifference (afterChange, reference));
        // Both reach the same engine state, not merely the same sound.
        EXPECT_EQ (running.getEngine().sampleRate, (float) (int) rate);
    }
    return worst;
}
} // namespace

TEST (NoFork, ConstructingAndDestroyingDriftloom) { expectNoForkAcrossLifetime<KestruneDriftloom>(); }

TEST (NoFork, ConstructingAndDestroyingGloamdeep) { expectNoForkAcrossLifetime<KestruneGloamdeep>(); }

TEST (RateChange, GloamdeepMatchesAFreshInstanceBitForBit)
{
    for (int blockSize : { 31, 512 })
    {
        const float d = rateChangeDifference<KestruneGloamdeep> (
            [] (KestruneGloamdeep& p)
            {
                p.setParameter (KPlug_Gloamdeep::kMix, 0.6f);
                p.setParameter (KPlug_Gloamdeep::kDelay, 0.2f);
                p.setParameter (KPlug_Gloamdeep::kFeedback, 0.7f);
                p.setParameter (KPlug_Gloamdeep::kMode, 6.0f / 24.0f);
            },
            blockSize);
        EXPECT_EQ (d, 0.0f) << "host block " << blockSize;
    }
}

TEST (RateChange, DriftloomMatchesAFreshInstance)
{
    // Up and Ensemble360 are deterministic; the engine's write noise sits near -96 dBFS, while
    // anything left over from the old rate (phases, memory, coefficients) is far louder.
    for (float mode : { 1.0f / 11.0f, 10.0f / 11.0f })
    {
        const float d = rateChangeDifference<KestruneDriftloom> (
            [mode] (KestruneDriftloom& p)
            {
                p.setParameter (KPlug_Driftloom::kWetDry, 0.7f);
                p.setParameter (KPlug_Driftloom::kFeedback, 0.8f);
                p.setParameter (KPlug_Driftloom::kMode, mode);
            },
            64);
        EXPECT_LT (d, 1.0e-3f) << "mode " << mode * 11.0f;
    }
}

TEST (Lifecycle, PrepareTwiceWithoutAudioTakesTheLastRate)
{
    KestruneGloamdeep twice;
    twice.prepareToPlay (96000.0, 256);
    twice.prepareToPlay (44100.0, 256);
    twice.setRateAndBufferSizeDetails (44100.0, 256);

    KestruneGloamdeep once;
    once.setRateAndBufferSizeDetails (44100.0, 256);
    once.prepareToPlay (44100.0, 256);

    EXPECT_EQ (realtime::render (twice, 20, 256, 5), realtime::render (once, 20, 256, 5));
    EXPECT_EQ (twice.getEngine().sampleRate, 44100.0f);
}

TEST (Lifecycle, ResetFromTheAudioThreadClearsAtTheNextBlock)
{
    KestruneGloamdeep p;
    p.setParameter (KPlug_Gloamdeep::kMix, 1.0f);
    p.setParameter (KPlug_Gloamdeep::kFeedback, 0.9f);
    p.prepareToPlay (48000.0, 128);
    realtime::render (p, 50, 128, 3);

    juce::AudioBuffer<float> silence (2, 128);
    const auto before = callcounters::snapshot();
    {
        callcounters::WatchThisThread watch;
        // The audio thread itself asks for the reset, between its own blocks.
        p.reset();
        silence.clear();
        realtime::process (p, silence);
    }
    const auto after = callcounters::snapshot();

    // Cleared: silence in, silence out (the engine's anti-denormal offsets stay far below this).
    for (int k = 0; k < 20; ++k)
    {
        EXPECT_LT (silence.getMagnitude (0, 128), 1.0e-6f) << "block " << k;
        silence.clear();
        realtime::process (p, silence);
    }
    EXPECT_EQ (after.allocations, before.allocations);
    EXPECT_EQ (after.locks, before.locks);
}

TEST (Lifecycle, StateRestoreDuringAModeChangeEndsInTheRestoredState)
{
    KestruneGloamdeep source;
    source.setParameter (KPlug_Gloamdeep::kMode, 12.0f / 24.0f);
    source.setParameter (KPlug_Gloamdeep::kMix, 0.25f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    std::vector<float> restored;
    for (int i = 0; i < source.getNumParameters(); ++i)
        restored.push_back (source.getParameter (i));

    KestruneGloamdeep p;
    p.setParameter (KPlug_Gloamdeep::kMix, 1.0f);
    p.setParameter (KPlug_Gloamdeep::kFeedback, 0.9f);
    p.prepareToPlay (48000.0, 64);
    realtime::render (p, 100, 64, 9);

    // The mode change is recorded but not yet applied when the restore arrives.
    p.setParameter (KPlug_Gloamdeep::kMode, 3.0f / 24.0f);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.getParameter (KPlug_Gloamdeep::kMode), source.getParameter (KPlug_Gloamdeep::kMode));

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    realtime::process (p, silence);

    EXPECT_EQ (p.getEngine().mode, 11);
    EXPECT_EQ (realtime::engineValues (p), restored);
    // The mode change cleared the old tail; the restore did not bring it back.
    EXPECT_LT (silence.getMagnitude (0, 64), 1.0e-6f);
}

TEST (Lifecycle, DestroyingAProcessorWithItsEditorOpen)
{
    for (int plugin = 0; plugin < 2; ++plugin)
    {
        std::unique_ptr<juce::AudioProcessor> p;
        if (plugin == 0)
            p = std::make_unique<KestruneDriftloom>();
        else
            p = std::make_unique<KestruneGloamdeep>();

        auto* editor = p->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        p->setParameter (0, 0.9f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // The processor closes its editor on the way out; nothing may touch the dead processor.
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

TEST (EditorRefresh, AutomationOffTheMessageThreadReachesTheEditor)
{
    KestruneDriftloom p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());

    std::thread host ([&] { p.setParameter (KPlug_Driftloom::kWetDry, 0.125f); });
    host.join();

    auto* knob = editor->findChildWithID ("KParam0");
    ASSERT_NE (knob, nullptr);
    auto* slider = dynamic_cast<juce::Slider*> (knob);
    ASSERT_NE (slider, nullptr);

    // No change message was posted from the host's thread; the editor's timer finds the change.
    for (int wait = 0; wait < 50 && slider->getValue() != 0.125; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (slider->getValue(), 0.125);
    editor.reset();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
template <typename Processor>
void expectOneEngineAtEveryRate()
{
    Processor p;
    EXPECT_EQ (p.enginesHeld(), 1);
    for (double rate : { 44100.0, 192000.0, 48000.0, 44100.0 })
    {
        p.setRateAndBufferSizeDetails (rate, 256);
        p.prepareToPlay (rate, 256);
        // No block has run, and none is needed: the old engine is gone before prepareToPlay returns.
        EXPECT_EQ (p.enginesHeld(), 1) << rate;
        EXPECT_EQ (p.getEngine().sampleRate, (float) rate);
        realtime::render (p, 3, 256, 1);
        EXPECT_EQ (p.enginesHeld(), 1) << rate;
    }
}

/** Counts the engines alive. */
struct CountedEngine
{
    static inline int alive = 0;
    explicit CountedEngine (int idIn)
        : id (idIn)
    {
        ++alive;
    }
    ~CountedEngine() { --alive; }
    CountedEngine (const CountedEngine&) = delete;
    CountedEngine& operator= (const CountedEngine&) = delete;
    int id;
};
} // namespace

TEST (EngineHandOff, PreparingFreesTheOldEngineBeforeItReturns)
{
    expectOneEngineAtEveryRate<KestruneGloamdeep>();
    expectOneEngineAtEveryRate<KestruneDriftloom>();
}

TEST (EngineHandOff, GloamdeepLinesAreSizedForTheHostRateAlone)
{
    // Two seconds or more, rounded up to a power of two: what the rate needs, not the 48 kHz size.
    KestruneGloamdeep p;
    for (const auto& [rate, length] :
         { std::pair{ 44100.0, 131072 }, { 192000.0, 524288 }, { 22050.0, 65536 } })
    {
        p.prepareToPlay (rate, 128);
        ASSERT_EQ (p.enginesHeld(), 1);
        for (const auto& line : p.getEngine().lines)
            EXPECT_EQ (line.size, length) << rate;
    }
}

TEST (EngineHandOff, AnEngineInstalledDuringABlockWaitsForTheNextAndIsFreedOffTheAudioThread)
{
    // A host that prepares while a block runs: nothing is swapped under that block, the next block
    // takes the new engine and puts the old one aside without freeing it, and the next call off the
    // audio thread frees it.
    {
        kestrune::EngineHandOff<CountedEngine> engines (std::make_unique<CountedEngine> (1));
        ASSERT_TRUE (engines.beginBlock());
        engines.install (std::make_unique<CountedEngine> (2));
        EXPECT_EQ (engines.get().id, 1);
        EXPECT_EQ (engines.enginesHeld(), 2);
        // A second install before the audio thread took the first replaces it.
        engines.install (std::make_unique<CountedEngine> (3));
        EXPECT_EQ (CountedEngine::alive, 2);
        engines.endBlock();

        ASSERT_TRUE (engines.beginBlock());
        EXPECT_EQ (engines.get().id, 3);
        EXPECT_EQ (CountedEngine::alive, 2);
        engines.endBlock();
        EXPECT_EQ (engines.enginesHeld(), 2);

        engines.freeRetired();
        EXPECT_EQ (engines.enginesHeld(), 1);
        EXPECT_EQ (CountedEngine::alive, 1);

        // Outside a block the switch is immediate.
        engines.install (std::make_unique<CountedEngine> (4));
        EXPECT_EQ (engines.get().id, 4);
        EXPECT_EQ (engines.enginesHeld(), 1);
        EXPECT_EQ (CountedEngine::alive, 1);
    }
    EXPECT_EQ (CountedEngine::alive, 0);
}
