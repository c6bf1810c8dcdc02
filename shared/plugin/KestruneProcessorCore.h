#pragma once

#include "KMod_Parameter.h"
#include "KestruneParameterTable.h"
#include "KestruneProcessorState.h"
#include "KestruneValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

/** What both plug-ins' processors share: the parameter table and its hand-off to the audio thread,
    the state, preset and clipboard glue, the LV2 announcement and JUCE's boilerplate overrides.
    A plug-in adds its engine, its value texts and its editor.

    Parameters. The plug-ins keep JUCE's index-based parameter interface. Each index also has a thin
    parameter object that forwards to it, so that wrappers take steps, texts for any value and the
    reserved parameters' flags from describeParameter instead of wrapping the index as a legacy
    parameter, which can only show the current value's text.

    Threads. Hosts set parameters on any thread, the audio thread included. The calling thread only
    records: the normalised value in an atomic, a bit saying it changed, and counters for resets and
    other engine work. The audio thread applies all of it at the start of its next block, before it
    processes: the last value per parameter in index order, then the resets. So the engine has a
    single writer, the audio thread, and queries answer from the recorded values at once.

    Nothing on the audio thread allocates, locks or posts a message: changes made off the message
    thread reach the editor through a flag that its timer polls, and host notifications they cause
    wait for the message thread. Constructing a processor touches no GUI singleton.
*/
class KestruneProcessorCore : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    static constexpr int kMaxParameters = 32;

    /** How a repeated value is told from a change. */
    enum class RepeatRule
    {
        /** Compared with the stored value before clamping (the modulation plug-in's rule). */
        compareBeforeClamp,
        /** Compared after clamping, so out-of-range repeats change nothing. */
        compareAfterClamp,
    };

    /** The fixed facts of one plug-in. */
    struct Identity
    {
        const char* name;
        /** One row per parameter, in index order: names, ranges, texts, steps and help. */
        kestrune::ParameterTable parameters;
        const kestrune::state::PluginDocument& document;
        int32_t defaultWidth;
        int32_t defaultHeight;
        const char* defaultPresetName;
        RepeatRule repeats;
    };

    ~KestruneProcessorCore() override;

    using AudioProcessor::getParameterName;
    using AudioProcessor::getParameterText;
    using AudioProcessor::processBlock;

    // --- Parameters: any thread ----------------------------------------------------------------
    const juce::String getName() const override;
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    juce::String getParameterID (int index) override;
    /** The value last recorded, before the audio thread has applied it as well. */
    float getParameter (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float newValue) override;
    /** Answered here rather than by the parameter objects, which ask this. */
    bool isMetaParameter (int) const override { return false; }

    /** The text parameter index shows at a normalised value, as hosts list it. Changes nothing,
        unlike getParameterText, which also tells the editor what it showed. */
    virtual juce::String getTextForValue (int index, float normalised) const;
    /** The normalised value a value text of parameter index stands for: a name the parameter shows,
        or a number read as the editor's value entry reads it. */
    virtual float getValueForText (int index, const juce::String& text) const;

    /** The engine value the recorded value warps to, as the engine will hold it. */
    float getEngineValue (int index) const noexcept;
    /** True when every engine record has the range, default and warp of its table row. */
    bool tableAgreesWithEngine() const noexcept { return tableAgrees; }
    /** Ranges and warps of parameter index; the value fields are those at construction. */
    const KMod_Parameter& getParameterRecord (int index) const noexcept;
    /** How a typed value text of parameter index reads, as the editor's value entry reads it. */
    kestrune::ValueTextForm getValueTextForm (int index) const;
    /** The table row of parameter index: every fixed fact about it. An index out of range gives a
        plain row with no name. */
    const kestrune::ParameterRow& getParameterRow (int index) const noexcept;

    /** What a host's own controls need beyond a parameter's name, range and default. */
    struct HostParameterInfo
    {
        /** The name a host's generic controls show, as the editor captions the control. */
        juce::String label;
        /** A selector's choices, each name as the parameter's text shows it with the normalised value
            the editor sends for it; empty for a knob. */
        std::vector<kestrune::NamedValue> choices;
        /** Stepped selectors: the number of evenly spaced normalised values 0, 1 / (n - 1), ... 1 that
            hosts step through, which include every choice; 0 for a continuous parameter. */
        int numSteps = 0;
        /** An on/off switch (0 or 1). */
        bool toggle = false;
        /** Reserved: neither shown nor automated by hosts. */
        bool hidden = false;
        /** The editor's help text for the control. */
        juce::String hint;
        /** The editor's group of the control ("Delay"), for hosts that group parameters; empty for
            none. */
        juce::String group;
    };

    /** How hosts should present parameter index, from its table row; an index out of range gives a
        plain knob. */
    virtual HostParameterInfo describeParameter (int index) const;

    /** Seeds every random source with seed in place of the clock, so that a render repeats exactly.
        A plug-in without random sources repeats anyway and ignores it. */
    virtual void seedRandom (uint32_t seed) { juce::ignoreUnused (seed); }

    // --- Audio ---------------------------------------------------------------------------------
    /** Records the rate; a new rate gets a freshly built engine, adopted by the audio thread. A rate
        tryPrepareToPlay refuses leaves the engine as it was and the output silent. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** prepareToPlay that says whether the engine now runs at sampleRate. False for a rate outside
        kestrune::isSupportedSampleRate, for which nothing is allocated, and when the engine for the
        rate could not get its memory: the engine in use stays, and processBlock outputs silence
        until a rate is prepared that works. */
    bool tryPrepareToPlay (double sampleRate, int maximumBlockSize);
    void releaseResources() override;
    /** Clears the engine's memory at the start of the next block. */
    void reset() override;
    /** Audio thread, or any thread while no audio is processed: from the next block on, the engine
        runs parameter index at its recorded value plus amount, clamped to 0 ... 1, while the recorded
        value, what hosts and the editor read and the state stay as they are. An amount of 0 ends it.
        For continuous parameters: a selector's value is never modulated. */
    void setModulation (int index, float amount) noexcept;
    /** The host starts or restarts processing (a wrapper's activation): the values in place at the
        next block apply at once there, where later changes glide. Construction and prepareToPlay
        count as a start as well. */
    void processingStarts() noexcept;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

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

    /** A processor alone, as the tools run it, has no editor; the plug-in class hosts load adds it. */
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // --- State and presets: host and message threads --------------------------------------------
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    /** setStateInformation that says whether it applied the blob; false, changing nothing, when the
        blob is not a document. */
    bool setStateFromHostBlob (const void*, int);

    /** Adds pluginVersion, presetName and every parameter to an element named after the plug-in. */
    void saveStateToXML (juce::XmlElement&);
    /** Applies a preset file with the preset rules (host gestures, mix kept while mixLock is on).
        Returns false, changing nothing, when the file is missing, unreadable or not ours. */
    bool setStateFromFile (juce::File);
    /** The settings as one line of clipboard text. */
    juce::String getStateAsClipboardText();
    /** Applies pasted text with the preset rules; false, changing nothing, when it is not our document. */
    bool setStateFromClipboardText (const juce::String&);
    /** The host state as document text: what getStateInformation wraps, for formats that store text. */
    juce::String getStateDocumentText();
    /** Applies host-state document text as setStateInformation applies its blob; false, changing
        nothing, when it is not a document. */
    bool setStateFromDocumentText (const juce::String&);
    /** Applies the text of a preset file as loading that file from the preset menu does. */
    bool setStateFromPresetText (const juce::String&);
    /** "Save as...": presetName becomes the chosen file's name (cut to 31 characters when longer than
        32), then the preset is written with the .kpreset extension. False when the write failed. */
    bool saveAsPresetFile (const juce::File& chosen);
    /** The same, with the reason when the write failed. */
    juce::Result saveAsPresetFileWithReason (const juce::File& chosen);

    // --- Editor: message thread ----------------------------------------------------------------
    /** A format wrapper that runs JUCE's message loop on a host thread of its own choosing names it
        here when the loop starts, and forgets it when the loop is gone. */
    static void noteMessageThread();
    static void forgetMessageThread();

    /** Sends the host notifications that changes off the message thread left waiting, and says
        whether such changes happened since the last call, so the editor should refresh. */
    bool takeChangesForEditor();

    /** The format a host reached this processor through, as the editor's header names it. */
    juce::String getFormatName() const;
    /** A wrapper for a format JUCE has no wrapper type for names it here, once, after construction. */
    void setFormatName (const char* name) noexcept { formatName = name; }
    /** Any thread: whether changes off the message thread wait for takeChangesForEditor to reach
        the host. */
    bool hostNotificationsPending() const noexcept { return hostNotificationsDue.load() != 0; }

    /** Keep the mix when presets are applied. */
    bool mixLock = false;
    /** Editor size remembered in the host state. */
    int32_t uiWidth;
    int32_t uiHeight;
    /** Name of the preset last applied or saved. */
    juce::String presetName;

protected:
    explicit KestruneProcessorCore (const Identity& identity);

    /** Deletes an editor still open; a plug-in's destructor calls it while its members still live. */
    void closeEditor();

    /** Called once from a plug-in's constructor when its engine exists. records: the engine's, one per
        parameter, for ranges, warps and starting values; each must agree with its table row. The
        normalised defaults are the rows' host defaults, or each record's DefaultVSTValue(). Every
        default then goes through setParameter and into the engine. */
    void initialiseParameters (const KMod_Parameter* records);

    // --- What a plug-in supplies ----------------------------------------------------------------
    /** Calling thread, after a new value has been recorded (previous is the value it replaced). */
    virtual void parameterRecorded (int index, float previous, float value);
    /** Calling thread, for prepareToPlay with a new rate: build an engine for it and install it. */
    virtual void prepareEngine (int sampleRate) = 0;
    /** Any thread but the audio thread: free an engine that the audio thread has put aside. */
    virtual void releaseEngineMemory() {}
    /** Audio thread, start of a block: take an engine installed while the last block ran. False
        when the block must leave the engine alone (an engine is being installed this instant). */
    virtual bool beginEngineBlock() noexcept = 0;
    /** Audio thread, end of a block that beginEngineBlock let run. */
    virtual void endEngineBlock() noexcept = 0;
    /** Audio thread: hand a recorded normalised value to the engine. */
    virtual void applyParameter (int index, float value) noexcept = 0;
    /** Audio thread: clear the engine's memory. */
    virtual void resetEngine() noexcept = 0;
    /** Audio thread: after a state restore, let smoothed values jump to their targets. */
    virtual void snapEngineSmoothing() noexcept {}
    /** Audio thread, first block after a start: every smoothed value begins at its target. */
    virtual void startEngineSmoothing() noexcept {}
    /** Audio thread: follow the host rate (0: keep the engine's), then process one buffer in place.
        inR may equal inL (mono input); outR may equal outL (mono output). */
    virtual void processEngine (int sampleRate, const float* inL, const float* inR, float* outL, float* outR,
                                int numSamples) noexcept = 0;

    // --- Helpers for plug-ins -------------------------------------------------------------------
    /** The value recorded for index (0 for an index out of range). */
    float recordedValue (int index) const noexcept;
    /** A copy of record index with the recorded value warped into it. */
    KMod_Parameter warpedRecord (int index) const noexcept;
    /** A copy of record index with a normalised value warped into it. */
    KMod_Parameter warpedRecord (int index, float normalised) const noexcept;
    /** The engine's memory is cleared at the start of the next block. */
    void requestEngineReset() noexcept;
    /** The engine takes parameter index's recorded value again at the start of the next block. */
    void requestParameterReapply (int index) noexcept;
    /** True on the thread that applies a host state, a preset or pasted settings right now. */
    bool applyingStoredState() const noexcept;
    /** Writes a value as a host gesture. Off the message thread only the value is recorded; the
        host hears of it when the message thread next passes by. While the instance is built or
        the host restores its state, only the value is recorded: the host hears of it through the
        state, and a gesture would read as an edit the user made. */
    void setParameterAsHostGesture (int index, float value);
    /** True on JUCE's message thread. */
    static bool onMessageThread() noexcept;

private:
    class HostParameter;

    kestrune::state::ProcessorStateTarget stateTarget();
    /** Runs apply on the state target as a host-state restore, which tells the host nothing, and
        returns what apply returns. */
    template <typename Apply>
    bool restoreHostState (Apply&& apply);
    /** Runs apply on the state target, with applyingStoredState() true on this thread meanwhile;
        false when apply is false or runs out of memory. */
    template <typename Apply>
    bool applyStoredState (Apply&& apply);
    void applyPendingChanges() noexcept;
    /** The value the engine runs for index: the recorded one with its modulation. */
    float engineInput (int index) const noexcept;
    void announceChange();
    void flushHostNotifications();

    const Identity identity;
    const int numParameters;
    std::array<KMod_Parameter, kMaxParameters> records{};
    std::array<float, kMaxParameters> defaults{};

    /** Normalised values as last accepted from any thread. */
    std::array<std::atomic<float>, kMaxParameters> hostValues{};
    /** One bit per parameter whose new value the engine has not taken yet. */
    std::atomic<uint32_t> pendingValues{ 0 };
    /** Modulation amounts, and the parameters whose amount changed since the last block; the audio
        thread's own. */
    std::array<float, kMaxParameters> modulation{};
    uint32_t modulationChanged = 0;
    /** Requested and applied resets; unequal means a reset is due. */
    std::atomic<uint32_t> resetsRequested{ 0 };
    uint32_t resetsApplied = 0;
    /** Parameters set before the latest smoothing snap was requested. */
    std::atomic<uint32_t> pendingBeforeSnap{ 0 };
    /** Requested and applied smoothing snaps (state restores). */
    std::atomic<uint32_t> snapsRequested{ 0 };
    uint32_t snapsApplied = 0;
    /** Requested and applied starts; the constructor's is the first. */
    std::atomic<uint32_t> startsRequested{ 1 };
    uint32_t startsApplied = 0;
    /** Rate of the last prepareToPlay; 0 before the first. */
    std::atomic<int> preparedRate{ 0 };
    /** Rate of the engine built last (both engines are built for 48 kHz); prepareToPlay's thread only. */
    int latestEngineRate = 48000;
    /** The last prepareToPlay was refused: the output is silent until one succeeds. */
    std::atomic<bool> rateRefused{ false };
    /** Parameters written off the message thread whose host notification is still due. */
    std::atomic<uint32_t> hostNotificationsDue{ 0 };
    bool tableAgrees = true;
    /** True while the constructor pushes the defaults. */
    bool constructing = false;
    /** The thread inside setStateInformation, if any. */
    std::atomic<std::thread::id> restoringOn{};
    /** The thread applying a host state, a preset or pasted settings, if any. */
    std::atomic<std::thread::id> applyingOn{};
    /** Set by a change off the message thread; the editor's timer takes it. */
    std::atomic<bool> editorRefreshDue{ false };
    /** Set by a wrapper JUCE has no wrapper type for; nullptr: JUCE's name of wrapperType. */
    const char* formatName = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneProcessorCore)
};
