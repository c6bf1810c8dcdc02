#include "CallCounters.h"
#include "realtime_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
struct StormResult
{
    int nonFinite = 0;
    int blocks = 0;
    callcounters::Counts audio;
};

/** The audio thread processes host blocks of blockSize while a host-automation thread sets
    parameters and this thread, the message thread, does everything a user and a host do at once:
    sweeps, mode changes, Clear, presets, pasted text, host state both ways, sample-rate changes,
    and the editor opening and closing. Then the storm stops, final values go in, and the
    processor must hold exactly those values, engine included. */
template <typename Processor>
StormResult storm (int blockSize, int steps, int modeIndex, int clearIndex, bool nonFiniteBursts = false)
{
    Processor p;
    p.setRateAndBufferSizeDetails (48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    const int numParameters = p.getNumParameters();
    juce::TemporaryFile presetA (".kpreset"), presetB (".kpreset");
    juce::MemoryBlock hostState;
    juce::String clipboardText;
    {
        for (int i = 0; i < numParameters; ++i)
            p.setParameter (i, 0.3f);
        p.saveAsPresetFile (presetA.getFile());
        clipboardText = p.getStateAsClipboardText();
        for (int i = 0; i < numParameters; ++i)
            p.setParameter (i, 0.7f);
        p.saveAsPresetFile (presetB.getFile());
        p.getStateInformation (hostState);
    }

    std::atomic<bool> running{ true };
    std::atomic<bool> automating{ true };
    std::atomic<int> blocks{ 0 };
    StormResult result;
    const auto before = callcounters::snapshot();

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random r (1);
            int block = 0;

            while (running.load())
            {
                realtime::fillNoise (b, r);
                // Bursts of NaN and infinity in the input: the engines must recover by themselves.
                if (nonFiniteBursts && block % 50 == 25)
                    for (int n = 0; n < blockSize; n += 3)
                        b.setSample (n % 2, n,
                                     n % 6 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                : std::numeric_limits<float>::infinity());
                {
                    callcounters::WatchThisThread watch;
                    // Hosts deliver automation and resets on their audio thread too, through the
                    // index or, as JUCE's wrappers do, through the parameter objects.
                    if (block % 7 == 0 && automating.load())
                    {
                        const int index = r.nextInt (numParameters);
                        const float value = r.nextFloat();
                        auto* param = p.getParameters()[index];
                        if (block % 14 == 0)
                            p.setParameter (index, value);
                        else if (param->getValue() != value)
                            param->setValue (value);
                    }
                    if (block % 97 == 0)
                        p.reset();
                    p.processBlock (b, midi);
                }
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        if (! std::isfinite (b.getSample (c, n)))
                            ++result.nonFinite;
                ++block;
                blocks.store (block);
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random r (3);
            callcounters::WatchThisThread watch;
            while (automating.load())
            {
                p.setParameter (r.nextInt (numParameters), r.nextFloat());
                std::this_thread::yield();
            }
        });

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Random r (2);
    const double rates[] = { 48000.0, 96000.0, 44100.0 };

    for (int step = 0; step < steps; ++step)
    {
        const int index = r.nextInt (numParameters);
        p.setParameterNotifyingHost (index, r.nextFloat());
        p.getParameterText (index);

        switch (step % 23)
        {
            case 1:
                p.setParameter (modeIndex, r.nextFloat());
                break;
            case 3:
                p.setParameter (clearIndex, p.getParameter (clearIndex) < 0.5f ? 1.0f : 0.0f);
                break;
            case 5:
                p.setStateFromFile ((step / 23) % 2 == 0 ? presetA.getFile() : presetB.getFile());
                break;
            case 7:
                p.setStateFromClipboardText (clipboardText);
                break;
            case 9:
                p.setStateInformation (hostState.getData(), (int) hostState.getSize());
                break;
            case 11:
            {
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                break;
            }
            case 13:
                p.prepareToPlay (rates[(step / 23) % 3], blockSize);
                break;
            case 15:
                if (editor == nullptr)
                    editor.reset (p.createEditorIfNeeded());
                else
                    editor.reset();
                break;
            case 17:
                // Lets change messages and the editor's timer run.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                break;
            default:
                break;
        }
    }

    automating = false;
    automation.join();
    // Past any automation the audio thread had begun.
    for (const int seen = blocks.load(); blocks.load() < seen + 2;)
        std::this_thread::yield();

    // The last values applied, set while audio still runs. In index order, a sync selector's
    // write-back into the Delay parameter comes before the Delay value itself.
    std::vector<float> last ((size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        last[(size_t) i] = (float) ((i * 37) % 100) / 100.0f;
        p.setParameter (i, last[(size_t) i]);
    }

    const int seen = blocks.load();
    while (blocks.load() < seen + 3)
        std::this_thread::yield();
    running = false;
    audio.join();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    result.blocks = blocks.load();
    const auto after = callcounters::snapshot();
    result.audio.allocations = after.allocations - before.allocations;
    result.audio.locks = after.locks - before.locks;

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (p.getParameter (i), last[(size_t) i]) << "parameter " << i;
    EXPECT_EQ (realtime::engineValues (p), last);

    return result;
}

void expectQuietStorm (const StormResult& r)
{
    EXPECT_EQ (r.nonFinite, 0);
    EXPECT_GT (r.blocks, 3);

    if (callcounters::available())
    {
        EXPECT_EQ (r.audio.allocations, 0u) << "allocations on the audio and automation threads";
        EXPECT_EQ (r.audio.locks, 0u) << "mutex locks on the audio and automation threads";
    }
}
} // namespace

class Storm : public ::testing::TestWithParam<int>
{
protected:
    /** Sanitizer builds run many times slower; a shorter storm still interleaves every action. */
    static int steps() { return callcounters::available() ? 1500 : 600; }
};

// Bursts of NaN and infinity in the input go with the storm: the engines' own recovery runs on the
// audio thread while everything else changes around it.
TEST_P (Storm, Driftloom) { expectQuietStorm (storm<KestruneDriftloom> (GetParam(), steps(), 5, 3, true)); }

TEST_P (Storm, Gloamdeep)
{
    expectQuietStorm (storm<KestruneGloamdeep> (GetParam(), steps(), KPlug_Gloamdeep::kMode,
                                                KPlug_Gloamdeep::kClear, true));
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, Storm, ::testing::Values (1, 31, 512));

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
