#pragma once

#include "KPlug_Driftloom.h"
#include "KestruneDriftloomLookAndFeel.h"

#include "KestruneProcessorState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The modulation plug-in's processor: six host parameters in front of the engine.

    Hosts may set parameters on any thread. The new values are stored atomically here
    and handed to the engine by the audio thread at the start of its next block, so a
    mode change, which clears the delay lines, never lands in the middle of a sample.
*/
class KestruneDriftloom : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    static constexpr int kNumParameters = 6;
    static constexpr int kDefaultWidth = 470;
    static constexpr int kDefaultHeight = 260;

    KestruneDriftloom();
    ~KestruneDriftloom() override;

    using AudioProcessor::getParameterName;
    using AudioProcessor::getParameterText;
    using AudioProcessor::processBlock;

    const juce::String getName() const override { return "KestruneDriftloom"; }

    int getNumParameters() override { return kNumParameters; }
    const juce::String getParameterName (int index) override;
    juce::String getParameterID (int index) override;
    float getParameter (int index) override;
    float getParameterDefaultValue (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float newValue) override;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool silenceInProducesSilenceOut() const override { return false; }

    const juce::String getInputChannelName (int i) const override { return juce::String (i + 1); }
    const juce::String getOutputChannelName (int i) const override { return juce::String (i + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    /** Adds pluginVersion, presetName and every parameter to an element named after the plug-in. */
    void saveStateToXML (juce::XmlElement&);
    /** Applies a preset file with the preset rules (host gestures, mix kept while mixLock is on).
        Returns false, changing nothing, when the file is missing, unreadable or not ours. */
    bool setStateFromFile (juce::File);
    /** The settings as one line of clipboard text. */
    juce::String getStateAsClipboardText();
    /** Applies pasted text with the preset rules; false, changing nothing, when it is not our document. */
    bool setStateFromClipboardText (const juce::String&);
    /** "Save as...": presetName becomes the chosen file's name (cut to 31 characters when longer than
        32), then the preset is written with the .kpreset extension. False when the write failed. */
    bool saveAsPresetFile (const juce::File& chosen);

    /** The mode name shown for a Mode engine value (0 ... 11). */
    static juce::String modeName (float value);

    /** The engine, for tests; read it only while no audio is being processed. */
    const KPlug_Driftloom& getEngine() const noexcept { return engine; }

    /** Seeds every random source with seed in place of the clock, so that a render repeats
        exactly. Call it only while no audio is being processed. */
    void seedRandom (uint32_t seed) noexcept { engine.SeedRandom (seed); }

    /** Keep the mix when presets are applied. */
    bool mixLock = false;
    /** Editor size remembered in the host state. */
    int32_t uiWidth = kDefaultWidth;
    int32_t uiHeight = kDefaultHeight;
    /** Name of the preset last applied or saved. */
    juce::String presetName;

private:
    kestrune::state::ProcessorStateTarget stateTarget();

    void applyPendingChanges() noexcept;

    KPlug_Driftloom engine;
    /** Made JUCE's default at the end of construction, so every window of the plug-in draws with it. */
    KestruneDriftloomLookAndFeel lookAndFeel;
    /** Ranges and warps for value texts, copied once so other threads never read the engine. */
    std::array<KMod_Parameter, kNumParameters> records;
    /** Normalised values as last accepted from any thread. */
    std::array<std::atomic<float>, kNumParameters> hostValues;
    /** One bit per parameter whose new value the engine has not taken yet. */
    std::atomic<uint32_t> pendingChanges{ 0 };
    /** A host reset() waiting for the audio thread. */
    std::atomic<bool> resetPending{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneDriftloom)
};
