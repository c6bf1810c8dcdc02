#pragma once

#include "KPlug_Driftloom.h"

#include <atomic>

#include "KestruneDriftloomIdentity.h"
#include "KestruneEngineHandOff.h"
#include "KestruneProcessorCore.h"

/** The modulation plug-in's processor: six host parameters in front of the engine.

    The shared core records every change and hands it to the audio thread; this class keeps the
    engine and its parameter table and texts. */
class KestruneDriftloomProcessor : public KestruneProcessorCore
{
public:
    static constexpr int kNumParameters = 6;
    static constexpr int kDefaultWidth = kestrune::driftloom::identity::kEditorWidth;
    static constexpr int kDefaultHeight = kestrune::driftloom::identity::kEditorHeight;

    KestruneDriftloomProcessor();
    ~KestruneDriftloomProcessor() override;

    const juce::String getParameterText (int index) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;
    double getTailLengthSeconds() const override { return 0.0; }

    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    /** The mode name shown for a Mode engine value (0 ... 11). */
    static juce::String modeName (float value);

    /** The engine, for tests; read it only while no audio is being processed. Changes reach it at
        the start of the next block. */
    const KPlug_Driftloom& getEngine() const noexcept { return engines.get(); }
    /** Engines this instance holds, the one in use included: 1 except while one is being replaced. */
    int enginesHeld() const noexcept { return engines.enginesHeld(); }

    /** Seeds every random source with seed in place of the clock. The audio thread applies it at the
        start of its next block, and an engine built later for another rate takes the same seed. */
    void seedRandom (uint32_t seed) override;

private:
    void prepareEngine (int sampleRate) override;
    void releaseEngineMemory() override { engines.freeRetired(); }
    bool beginEngineBlock() noexcept override { return engines.beginBlock(); }
    void endEngineBlock() noexcept override { engines.endBlock(); }
    void applyParameter (int index, float value) noexcept override;
    void resetEngine() noexcept override { engines.get().Reset(); }
    void processEngine (int sampleRate, const float* inL, const float* inR, float* outL, float* outR,
                        int numSamples) noexcept override;

    kestrune::EngineHandOff<KPlug_Driftloom> engines;

    /** The seed chosen with seedRandom; negative while the clock seeds. */
    std::atomic<int64_t> chosenSeed{ -1 };
    /** Seeds chosen and seeds the audio thread has applied; unequal means one is due. */
    std::atomic<uint32_t> seedsRequested{ 0 };
    uint32_t seedsApplied = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneDriftloomProcessor)
};
