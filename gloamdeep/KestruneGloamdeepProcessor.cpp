#include "KestruneGloamdeepProcessor.h"

#include "KestruneGloamdeepParameters.h"
#include "KestruneValueText.h"

#include <cmath>

namespace
{
constexpr const char* kSuffixes[] = { "", ".", "T" };

using Engine = KPlug_Gloamdeep;
using kestrune::gloamdeep::kParameters;

static_assert (std::size (kParameters) == KestruneGloamdeepProcessor::kNumParameters);

const KestruneProcessorCore::Identity& pluginIdentity()
{
    static const KestruneProcessorCore::Identity id{ kestrune::gloamdeep::identity::kName,
                                                     kestrune::gloamdeep::kTable,
                                                     kestrune::gloamdeep::document(),
                                                     KestruneGloamdeepProcessor::kDefaultWidth,
                                                     KestruneGloamdeepProcessor::kDefaultHeight,
                                                     "Default",
                                                     KestruneProcessorCore::RepeatRule::compareAfterClamp };
    return id;
}

/** The sync menu item an engine DelaySync value selects: 0 Msec, 1 Note, 2 Dotted, 3 Triplet. */
int syncItemOf (float value) { return std::max (0, (int) std::floor (value) - 1); }

/** The note suffix of sync item s, an index into kSuffixes. */
int suffixKindOf (int s) { return s <= 1 ? 0 : (s == 2 ? 1 : 2); }
} // namespace

KestruneGloamdeepProcessor::KestruneGloamdeepProcessor()
    : KestruneProcessorCore (pluginIdentity())
    , engines (std::make_unique<Engine>())
{
    engines.get().SetSampleRate (48000);
    delayMs.store (engines.get().delayMs);
    initialiseParameters (engines.get().params);
    processorReady.store (true);
}

KestruneGloamdeepProcessor::~KestruneGloamdeepProcessor() { closeEditor(); }

juce::String KestruneGloamdeepProcessor::modeName (float value)
{
    return kestrune::valueTextOf (kParameters[Engine::kMode], value);
}

juce::String KestruneGloamdeepProcessor::getSyncSuffix() const
{
    return kSuffixes[juce::jlimit (0, 2, syncSuffixKind.load())];
}

float KestruneGloamdeepProcessor::getDelayShownMs() const noexcept
{
    const int syncMode = Engine::SyncModeOf (getEngineValue (Engine::kDelaySync));

    if (syncMode <= 0)
        return delayMs.load();

    return Engine::SyncedDelayMs (hostBpm.load(), syncMode,
                                  Engine::SyncNoteOf (getEngineValue (Engine::kDelayNote)));
}

const juce::String KestruneGloamdeepProcessor::getParameterText (int index)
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
            return kestrune::valueTextOf (kParameters[index], (float) n) + getSyncSuffix();
        }

        default:
            break;
    }

    return getTextForValue (index, recordedValue (index));
}

juce::String KestruneGloamdeepProcessor::getTextForValue (int index, float normalised) const
{
    if (! juce::isPositiveAndBelow (index, kNumParameters))
        return {};

    switch (index)
    {
        case Engine::kDelayNote:
        {
            // With the suffix the current sync mode gives.
            const int syncItem = syncItemOf (getEngineValue (Engine::kDelaySync));
            return KestruneProcessorCore::getTextForValue (index, normalised)
                   + kSuffixes[suffixKindOf (syncItem)];
        }

        case Engine::kDelay:
            // Synced, the delay shows the synced time whatever its own value. The current value
            // shows the time the engine runs, which a sync change can leave a rounding away from
            // the value's own warp.
            if (normalised == recordedValue (index)
                || Engine::SyncModeOf (getEngineValue (Engine::kDelaySync)) > 0)
                return kestrune::valueTextOf (kParameters[index], getDelayShownMs());
            break;

        default:
            break;
    }

    return KestruneProcessorCore::getTextForValue (index, normalised);
}

float KestruneGloamdeepProcessor::getValueForText (int index, const juce::String& text) const
{
    // A note's text carries the sync suffix; the note names do not.
    if (index == Engine::kDelayNote)
    {
        const auto trimmed = text.trim();
        if (trimmed.endsWithChar ('.') || trimmed.endsWithChar ('T'))
            return KestruneProcessorCore::getValueForText (index, trimmed.dropLastCharacters (1));
    }

    return KestruneProcessorCore::getValueForText (index, text);
}

void KestruneGloamdeepProcessor::parameterRecorded (int index, float previous, float value)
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

void KestruneGloamdeepProcessor::prepareEngine (int sampleRate)
{
    // Built as a fresh instance would be: 48 kHz with the current values, then the rate.
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate (48000);
    for (int i = 0; i < kNumParameters; ++i)
        engine->SetParameter (i, recordedValue (i));
    engine->SetSampleRate (sampleRate);
    engines.install (std::move (engine));
}

void KestruneGloamdeepProcessor::applyParameter (int index, float value) noexcept
{
    auto& engine = engines.get();
    const bool changed = engine.SetParameter (index, value);

    // A stored free delay over a synced time that has moved since: the engine's record already
    // holds the value, so it would keep running at the synced time.
    if (index == Engine::kDelay && delayRetakeDue.load() && delayRetakeDue.exchange (false) && ! changed)
        engine.CalcParameter (Engine::kDelay);
}

void KestruneGloamdeepProcessor::processEngine (int sampleRate, const float* inL, const float* inR,
                                                float* outL, float* outR, int numSamples) noexcept
{
    auto& engine = engines.get();

    // Only a host that changes the rate without prepareToPlay makes the engine resize here.
    engine.SetSampleRate (sampleRate);

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            const float before = engine.bpm;
            engine.SetHostTempo (position->getBpm().orFallback (120.0));

            if (engine.bpm != before)
            {
                hostBpm.store (engine.bpm);
                if (engine.syncMode > 0)
                    delayMs.store (engine.delayMs);
            }
        }
    }

    if (numSamples > 0)
        engine.ProcessHostBuffer (inL, inR, outL, outR, numSamples, processorReady.load());
}

bool KestruneGloamdeepProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return (in == 1 && (out == 1 || out == 2)) || (in == 2 && out == 2);
}

KestruneProcessorCore::HostParameterInfo KestruneGloamdeepProcessor::describeParameter (int index) const
{
    auto info = KestruneProcessorCore::describeParameter (index);
    // The note shows on the delay knob while the delay is synced, so hosts show the delay's help.
    if (index == Engine::kDelayNote)
        info.hint = kParameters[Engine::kDelay].help;
    return info;
}

juce::int32
    KestruneGloamdeepProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                                const juce::AudioChannelSet& mainOutputLayout,
                                                                bool idForAudioSuite) const
{
    const bool monoIn = mainInputLayout.size() == 1;
    const bool monoOut = mainOutputLayout.size() == 1;
    const bool stereoOut = mainOutputLayout.size() == 2;
    const int offset = monoIn ? (stereoOut ? 0 : 2) : (monoOut ? 1 : 0);
    return (idForAudioSuite ? 0x6A796161 : 0x6A636161) + offset;
}
