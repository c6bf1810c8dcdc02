#include "KestruneGloamdeep.h"

#include "KestruneGloamdeepEditor.h"
#include "KestruneValueText.h"

#include <cmath>

namespace
{
// Entry i names parameter i, so the order must match the engine's parameter numbers. Too many
// names fail to compile, but too few leave null pointers at the end.
constexpr const char* kHostNames[KestruneGloamdeep::kNumParameters] = {
    "Mix",      "DelaySync", "DelayNote", "Delay_Ms",  "DelayWarp", "Clear",
    "Feedback", "Density",   "Width",     "LowCut",    "HighCut",   "ModRate",
    "ModDepth", "Mode",      "Reserved1", "Reserved2", "Reserved3", "Reserved4"
};

constexpr const char* kSuffixes[] = { "", ".", "T" };

using Engine = KPlug_Gloamdeep;

const KestruneProcessorCore::Identity& pluginIdentity()
{
    static const KestruneProcessorCore::Identity id{ "KestruneGloamdeep",
                                                     kHostNames,
                                                     KestruneGloamdeep::kNumParameters,
                                                     kestrune::state::gloamdeepDocument(),
                                                     KestruneGloamdeep::kDefaultWidth,
                                                     KestruneGloamdeep::kDefaultHeight,
                                                     "Default",
                                                     false,
                                                     kestrune::gloamdeepValueTextForm };
    return id;
}

/** The sync menu item an engine DelaySync value selects: 0 Msec, 1 Note, 2 Dotted, 3 Triplet. */
int syncItemOf (float value) { return std::max (0, (int) std::floor (value) - 1); }

/** The note suffix of sync item s, an index into kSuffixes. */
int suffixKindOf (int s) { return s <= 1 ? 0 : (s == 2 ? 1 : 2); }

/** Whole tens of hertz, halves to even: 125 Hz reads 120 Hz, 135 Hz reads 140 Hz. */
juce::String roundedHertz (float value)
{
    const float tens = std::nearbyint (value * 0.1f);
    return juce::String ((juce::int64) tens * 10) + " Hz";
}
} // namespace

KestruneGloamdeep::KestruneGloamdeep()
    : KestruneProcessorCore (pluginIdentity())
    , engines (std::make_unique<Engine>())
{
    // The engine gets a working rate before its delay time and parameter values are read.
    // processorReady is set last because each block passes it to the engine, and it must not read
    // true while the parameters are still being filled in.
    engines.get().SetSampleRate (48000);
    delayMs.store (engines.get().delayMs);
    initialiseParameters (engines.get().params, nullptr);
    processorReady.store (true);
}

// The editor keeps a reference to this object and reads its atomics, so it has to go before the
// members are destroyed.
KestruneGloamdeep::~KestruneGloamdeep() { closeEditor(); }

juce::String KestruneGloamdeep::modeName (float value)
{
    // Engine value 1 is the first mode, so 5.0 gives index 4, while 0 and 1 both give index 0. A
    // value past the end of the table takes the first name.
    const int m = std::max (0, (int) std::floor (value) - 1);
    return m < (int) std::size (kestrune::gloamdeepModeNames) ? kestrune::gloamdeepModeNames[m]
                                                              : kestrune::gloamdeepModeNames[0];
}

juce::String KestruneGloamdeep::getSyncSuffix() const
{
    return kSuffixes[juce::jlimit (0, 2, syncSuffixKind.load())];
}

// While synced, the time is worked out afresh from the latest tempo on each call; otherwise
// delayMs already holds the answer.
float KestruneGloamdeep::getDelayShownMs() const noexcept
{
    const int syncMode = Engine::SyncModeOf (getEngineValue (Engine::kDelaySync));

    if (syncMode <= 0)
        return delayMs.load();

    return Engine::SyncedDelayMs (hostBpm.load(), syncMode,
                                  Engine::SyncNoteOf (getEngineValue (Engine::kDelayNote)));
}

// Unlike getTextForValue, this call has side effects: it stores which sync item or note was shown.
// A sync value of 3.0 stores item 2 and suffix kind 1, so a note text asked for next ends in a
// dot.
const juce::String KestruneGloamdeep::getParameterText (int index)
{
    // The sync texts also tell the editor's delay display what they showed.
    switch (index)
    {
        case Engine::kDelaySync:
        {
            const int s = syncItemOf (getEngineValue (index));
            syncModeShown.store (s);
            syncSuffixKind.store (suffixKindOf (s));
            break;
        }

        case Engine::kDelayNote:
        {
            const int n = std::max (0, (int) std::floor (getEngineValue (index)));
            noteShown.store (n);
            // With the suffix of the sync text shown last, as the display has it.
            return juce::String (kestrune::noteNames[std::min (n, 6)]) + getSyncSuffix();
        }

        default:
            break;
    }

    return getTextForValue (index, recordedValue (index));
}

// Turns any normalised value into text, not just the current one, and stores nothing. The note
// text therefore takes its suffix from the sync value recorded now, not from the sync text shown
// last.
juce::String KestruneGloamdeep::getTextForValue (int index, float normalised) const
{
    if (! juce::isPositiveAndBelow (index, kNumParameters))
        return {};

    const float value = warpedRecord (index, normalised).value;

    switch (index)
    {
        case Engine::kMix:
        case Engine::kWarp:
        case Engine::kFeedback:
        case Engine::kDensity:
        case Engine::kWidth:
        case Engine::kModDepth:
        case Engine::kReserved2:
            return kestrune::formatValue (value, 1, " %");

        case Engine::kDelaySync:
            return kestrune::syncNames[std::min (syncItemOf (value), 3)];

        case Engine::kDelayNote:
        {
            const int n = std::max (0, (int) std::floor (value));
            const int syncItem = syncItemOf (getEngineValue (Engine::kDelaySync));
            return juce::String (kestrune::noteNames[std::min (n, 6)]) + kSuffixes[suffixKindOf (syncItem)];
        }

        case Engine::kDelay:
            // Synced, the delay shows the synced time whatever its own value. The current value
            // shows the time the engine runs, which a sync change can leave a rounding away from
            // the value's own warp.
            if (normalised == recordedValue (index)
                || Engine::SyncModeOf (getEngineValue (Engine::kDelaySync)) > 0)
                return kestrune::formatValue (getDelayShownMs(), 1, " ms");
            return kestrune::formatValue (value, 1, " ms");

        case Engine::kClear:
            return value >= 0.5f ? "Cleared" : "ClearedAgain ";

        case Engine::kLowCut:
        case Engine::kHighCut:
            return roundedHertz (value);

        case Engine::kModRate:
            return kestrune::formatValue (value, 2, " Hz");

        case Engine::kMode:
            return modeName (value);

        default:
            return kestrune::formatValue (value, 1, "");
    }
}

float KestruneGloamdeep::getValueForText (int index, const juce::String& text) const
{
    // A note's text carries the sync suffix; the note names do not.
    if (index == Engine::kDelayNote)
    {
        const auto trimmed = text.trim();
        // Dropping the suffix does not touch the sync mode, so the dotted and triplet texts of one
        // note give the same value.
        if (trimmed.endsWithChar ('.') || trimmed.endsWithChar ('T'))
            return KestruneProcessorCore::getValueForText (index, trimmed.dropLastCharacters (1));
    }

    return KestruneProcessorCore::getValueForText (index, text);
}

void KestruneGloamdeep::parameterRecorded (int index, float previous, float value)
{
    switch (index)
    {
        case Engine::kMode:
            // Mode there and back before the next block must still clear, as it would at once.
            requestEngineReset();
            break;

        case Engine::kClear:
            if ((previous < 0.5f) != (value < 0.5f))
                requestEngineReset();
            break;

        case Engine::kDelay:
            delayMs.store (getEngineValue (Engine::kDelay));
            break;

        case Engine::kDelaySync:
        case Engine::kDelayNote:
        {
            const int syncMode = Engine::SyncModeOf (getEngineValue (Engine::kDelaySync));
            if (syncMode > 0)
                delayMs.store (Engine::SyncedDelayMs (
                    hostBpm.load(), syncMode, Engine::SyncNoteOf (getEngineValue (Engine::kDelayNote))));

            // Unwarping a time is not the exact inverse of the warp: a free Delay that already gives
            // the time in use keeps its own value, and so does one that stored settings have just
            // set, which the engine (still at a synced time) takes again.
            const float ownTime = getEngineValue (Engine::kDelay);
            if (syncMode <= 0 && (applyingStoredState() || ownTime == delayMs.load()))
            {
                if (ownTime != delayMs.load())
                {
                    delayMs.store (ownTime);
                    delayRetakeDue.store (true);
                    requestParameterReapply (Engine::kDelay);
                }
                setParameterAsHostGesture (Engine::kDelay, recordedValue (Engine::kDelay));
                break;
            }

            // The host records the synced time, or on a switch to Msec the last synced one, as the
            // Delay parameter.
            setParameterAsHostGesture (
                Engine::kDelay, getParameterRecord (Engine::kDelay).UnwarpVSTParameter (delayMs.load()));
            break;
        }

        default:
            break;
    }
}

void KestruneGloamdeep::prepareEngine (int sampleRate)
{
    // Built as a fresh instance would be: 48 kHz with the current values, then the rate.
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate (48000);
    for (int i = 0; i < kNumParameters; ++i)
        engine->SetParameter (i, recordedValue (i));
    engine->SetSampleRate (sampleRate);
    engines.install (std::move (engine));
}

void KestruneGloamdeep::applyParameter (int index, float value) noexcept
{
    auto& engine = engines.get();
    const bool changed = engine.SetParameter (index, value);

    // A stored free delay over a synced time that has moved since: the engine's record already
    // holds the value, so it would keep running at the synced time.
    if (index == Engine::kDelay && delayRetakeDue.load() && delayRetakeDue.exchange (false) && ! changed)
        engine.CalcParameter (Engine::kDelay);
}

void KestruneGloamdeep::processEngine (int sampleRate, const float* inL, const float* inR, float* outL,
                                       float* outR, int numSamples) noexcept
{
    auto& engine = engines.get();

    // Only a host that changes the rate without prepareToPlay makes the engine resize here.
    engine.SetSampleRate (sampleRate);

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // The tempo is compared as the engine keeps it, so the atomics are written only on a
            // real change. A position without a tempo counts as 120 BPM; with no play head or no
            // position, the previous tempo stays in force.
            const float before = engine.bpm;
            engine.SetHostTempo (position->getBpm().orFallback (120.0));

            if (engine.bpm != before)
            {
                hostBpm.store (engine.bpm);
                // Only a synced time depends on the tempo. The shown time follows it here, but the
                // Delay parameter is not rewritten from the audio thread.
                if (engine.syncMode > 0)
                    delayMs.store (engine.delayMs);
            }
        }
    }

    if (numSamples > 0)
        engine.ProcessHostBuffer (inL, inR, outL, outR, numSamples, processorReady.load());
}

bool KestruneGloamdeep::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    // Mono to mono, mono to stereo and stereo to stereo pass. Stereo to mono is refused, and so is
    // a layout without an input.
    return (in == 1 && (out == 1 || out == 2)) || (in == 2 && out == 2);
}

KestruneProcessorCore::HostParameterInfo KestruneGloamdeep::describeParameter (int index) const
{
    static constexpr const char* labels[kNumParameters] = {
        "Mix",       "Delay Sync", "Delay Note", "Delay",      "Warp",       "Clear",
        "Feedback",  "Density",    "Width",      "Low Cut",    "High Cut",   "Mod Rate",
        "Mod Depth", "Mode",       "Reserved 1", "Reserved 2", "Reserved 3", "Reserved 4"
    };
    HostParameterInfo info;
    if (! juce::isPositiveAndBelow (index, kNumParameters))
        return info;
    // The editor's panels, as its headings name them.
    static constexpr const char* groups[kNumParameters] = { "Mix",   "Delay",    "Delay",    "Delay", "Delay",
                                                            "Delay", "Feedback", "Feedback", "Mix",   "EQ",
                                                            "EQ",    "Mod",      "Mod",      "",      "",
                                                            "",      "",         "" };
    info.label = labels[index];
    info.group = groups[index];
    info.hint = KestruneGloamdeepEditor::helpTextFor (index);

    switch (index)
    {
        case Engine::kMode:
            // Every network by the name the Mode text shows, at (m + 1) / 24: the editor's menu
            // sends the same values but leaves out the one the engine runs as another.
            info.choices = kestrune::gloamdeepValueTextForm (index).names;
            info.numSteps = 25;
            break;
        case Engine::kDelaySync:
            info.choices = KestruneGloamdeepEditor::menuFor (index);
            info.numSteps = 5;
            break;
        case Engine::kDelayNote:
            // The note knob's own values, one per note.
            info.choices = kestrune::gloamdeepValueTextForm (index).names;
            info.numSteps = 8;
            break;
        case Engine::kClear:
            info.toggle = true;
            info.numSteps = 2;
            break;
        case Engine::kReserved1:
        case Engine::kReserved2:
        case Engine::kReserved3:
        case Engine::kReserved4:
            info.hidden = true;
            info.hint = "Reserved: not used by any mode";
            break;
        default:
            break;
    }
    return info;
}

juce::AudioProcessorEditor* KestruneGloamdeep::createEditor() { return new KestruneGloamdeepEditor (*this); }

juce::int32 KestruneGloamdeep::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                               const juce::AudioChannelSet& mainOutputLayout,
                                                               bool idForAudioSuite) const
{
    const bool monoIn = mainInputLayout.size() == 1;
    const bool monoOut = mainOutputLayout.size() == 1;
    const bool stereoOut = mainOutputLayout.size() == 2;
    const int offset = monoIn ? (stereoOut ? 0 : 2) : (monoOut ? 1 : 0);
    // Saved sessions find an AAX plug-in by its ID, so these numbers must not change once in use.
    // The layout picks the offset: mono in and mono out adds 2.
    return (idForAudioSuite ? 0x6A796161 : 0x6A636161) + offset;
}
