#pragma once

#include "KPlug_Gloamdeep.h"

#include "KestruneEngineHandOff.h"
#include "KestruneGloamdeepIdentity.h"
#include "KestruneProcessorCore.h"

#include <atomic>
#include <limits>

/** The reverb/delay plug-in's processor: eighteen host parameters in front of the engine, the host
    tempo, and the tempo-synced delay written back into the Delay parameter.

    The shared core records every change and hands it to the audio thread; this class keeps the
    engine, its parameter table and texts, and the synced-delay bookkeeping. */
class KestruneGloamdeepProcessor : public KestruneProcessorCore
{
public:
    static constexpr int kNumParameters = KPlug_Gloamdeep::kNumParameters;
    static constexpr int kDefaultWidth = kestrune::gloamdeep::identity::kEditorWidth;
    static constexpr int kDefaultHeight = kestrune::gloamdeep::identity::kEditorHeight;

    KestruneGloamdeepProcessor();
    ~KestruneGloamdeepProcessor() override;

    const juce::String getParameterText (int index) override;
    juce::String getTextForValue (int index, float normalised) const override;
    float getValueForText (int index, const juce::String& text) const override;
    HostParameterInfo describeParameter (int index) const override;
    bool isMetaParameter (int) const override { return true; }

    bool isBusesLayoutSupported (const BusesLayout&) const override;
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::max(); }

    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    /** The mode name shown for a Mode engine value (0 ... 24). */
    static juce::String modeName (float value);

    /** The engine, for tests; read it only while no audio is being processed. Changes reach it at
        the start of the next block. */
    const KPlug_Gloamdeep& getEngine() const noexcept { return engines.get(); }
    /** Engines this instance holds, the one in use included: 1 except while one is being replaced. */
    int enginesHeld() const noexcept { return engines.enginesHeld(); }

    /** Sync mode and note of the latest DelaySync / DelayNote text, for the editor's delay display. */
    int getSyncModeShown() const noexcept { return syncModeShown.load(); }
    int getNoteShown() const noexcept { return noteShown.load(); }
    /** "", "." or "T": the suffix the latest DelaySync text recorded. */
    juce::String getSyncSuffix() const;

    /** The delay in ms that the Delay text shows: the synced time at the host's latest tempo while a
        sync mode is on, else the free time. */
    float getDelayShownMs() const noexcept;

private:
    void parameterRecorded (int index, float previous, float value) override;
    void prepareEngine (int sampleRate) override;
    void releaseEngineMemory() override { engines.freeRetired(); }
    bool beginEngineBlock() noexcept override { return engines.beginBlock(); }
    void endEngineBlock() noexcept override { engines.endBlock(); }
    void applyParameter (int index, float value) noexcept override;
    void resetEngine() noexcept override { engines.get().Reset(); }
    void snapEngineSmoothing() noexcept override { engines.get().SnapDelaySmoothing(); }
    void startEngineSmoothing() noexcept override { engines.get().SnapSmoothing(); }
    void processEngine (int sampleRate, const float* inL, const float* inR, float* outL, float* outR,
                        int numSamples) noexcept override;

    kestrune::EngineHandOff<KPlug_Gloamdeep> engines;

    /** Constructed; the audio pass leaves the buffer dry until then. */
    std::atomic<bool> processorReady{ false };
    /** The engine's delay time as the recorded changes leave it, ms. */
    std::atomic<float> delayMs{ 300.0f };
    /** The host tempo the audio thread saw last, BPM. */
    std::atomic<float> hostBpm{ 120.0f };
    /** The engine takes its Delay record's time again, though the value is the one it holds. */
    std::atomic<bool> delayRetakeDue{ false };

    std::atomic<int> syncModeShown{ 1 };
    std::atomic<int> noteShown{ 0 };
    /** 0: none, 1: dotted ".", 2: triplet "T". */
    std::atomic<int> syncSuffixKind{ 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneGloamdeepProcessor)
};
