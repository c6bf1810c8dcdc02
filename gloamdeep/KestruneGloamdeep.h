#pragma once

#include "KPlug_Gloamdeep.h"

#include "KestruneProcessorState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The reverb/delay plug-in's processor: eighteen host parameters in front of the engine,
    the host tempo, and the tempo-synced delay written back into the Delay parameter. */
class KestruneGloamdeep : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    static constexpr int kNumParameters = KPlug_Gloamdeep::kNumParameters;
    static constexpr int kDefaultWidth = 820;
    static constexpr int kDefaultHeight = 435;

    KestruneGloamdeep();
    ~KestruneGloamdeep() override;

    using AudioProcessor::getParameterName;
    using AudioProcessor::getParameterText;
    using AudioProcessor::processBlock;

    const juce::String getName() const override { return "KestruneGloamdeep"; }

    int getNumParameters() override { return kNumParameters; }
    const juce::String getParameterName (int index) override;
    juce::String getParameterID (int index) override;
    float getParameter (int index) override;
    float getParameterDefaultValue (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float newValue) override;
    bool isMetaParameter (int) const override { return true; }

    void prepareToPlay (double sampleRate, int) override;
    void releaseResources() override {}
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    double getTailLengthSeconds() const override { return std::numeric_limits<double>::max(); }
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

    /** The mode name shown for a Mode engine value (0 ... 24). */
    static juce::String modeName (float value);

    /** The engine, for tests and the editor's read-outs. */
    const KPlug_Gloamdeep& getEngine() const noexcept { return engine; }

    /** Sync mode and note of the latest DelaySync / DelayNote text, for the editor's delay display. */
    int getSyncModeShown() const noexcept { return syncModeShown.load(); }
    int getNoteShown() const noexcept { return noteShown.load(); }
    /** "", "." or "T": the suffix the latest DelaySync text recorded. */
    juce::String getSyncSuffix() const;

    bool mixLock = false;
    int32_t uiWidth = kDefaultWidth;
    int32_t uiHeight = kDefaultHeight;
    juce::String presetName{ "Default" };

private:
    kestrune::state::ProcessorStateTarget stateTarget();
    /** The smoothed delay and spacing jump to their targets, so a restored delay does not glide. */
    void snapDelaySmoothing() noexcept;

    KPlug_Gloamdeep engine;

    /** Constructed; the audio pass leaves the buffer dry until then. */
    std::atomic<bool> processorReady{ false };
    /** False while prepareToPlay or reset() reconfigure the engine. */
    std::atomic<bool> engineIdle{ true };

    std::atomic<int> syncModeShown{ 1 };
    std::atomic<int> noteShown{ 0 };
    /** 0: none, 1: dotted ".", 2: triplet "T". */
    std::atomic<int> syncSuffixKind{ 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneGloamdeep)
};
