#include "KestruneDriftloom.h"

#include "KestruneDriftloomEditor.h"
#include "KestruneValueText.h"

#include <cmath>

namespace
{
// Position is the parameter index, shared with the defaults, the labels in describeParameter, the
// cases in getTextForValue and the engine's own records, so a reordering must reach them all.
constexpr const char* kHostNames[KestruneDriftloom::kNumParameters] = { "wetDry",   "rate",   "depth",
                                                                        "feedback", "manual", "Mode" };

constexpr float kHostDefaults[KestruneDriftloom::kNumParameters] = { 0.5f, 0.626f, 0.5f,
                                                                     0.5f, 0.5f,   1.0f / 11.0f };

const KestruneProcessorCore::Identity& pluginIdentity()
{
    static const KestruneProcessorCore::Identity id{ "KestruneDriftloom",
                                                     kHostNames,
                                                     KestruneDriftloom::kNumParameters,
                                                     kestrune::state::driftloomDocument(),
                                                     KestruneDriftloom::kDefaultWidth,
                                                     KestruneDriftloom::kDefaultHeight,
                                                     "",
                                                     true,
                                                     kestrune::driftloomValueTextForm };
    return id;
}

/** Hands a normalised value to the engine's record and derives what depends on it. */
void applyToEngine (KPlug_Driftloom& engine, int index, float value) noexcept
{
    auto& record = engine.parameters[index];
    // The value is stored first because the warp call is given just the warp type, and
    // CalcParameter just the index; both depend on what the record already holds.
    record.vstValue = value;
    record.WarpVSTParameter (record.warpType);
    engine.CalcParameter (index);
}

/** An engine set up as the constructor sets one up, for 48 kHz. */
std::unique_ptr<KPlug_Driftloom> makeEngine()
{
    auto engine = std::make_unique<KPlug_Driftloom>();
    engine->SetSampleRate (48000);
    return engine;
}
} // namespace

KestruneDriftloom::KestruneDriftloom()
    : KestruneProcessorCore (pluginIdentity())
    , engines (makeEngine())
{
    initialiseParameters (engines.get().parameters, kHostDefaults);
}

// The editor is built with a reference to this object, so it is closed before the members here are
// destroyed.
KestruneDriftloom::~KestruneDriftloom() { closeEditor(); }

juce::String KestruneDriftloom::modeName (float value)
{
    // Names are counted from a warped value of 1: 3.4 gives m = 2, and anything below 2 gives 0.
    // An m above 10 falls back to the first name.
    const int m = std::max (0, (int) std::floor (value - 1.0f));
    return m <= 10 ? kestrune::driftloomModeNames[m] : kestrune::driftloomModeNames[0];
}

const juce::String KestruneDriftloom::getParameterText (int index)
{
    return getTextForValue (index, recordedValue (index));
}

juce::String KestruneDriftloom::getTextForValue (int index, float normalised) const
{
    if (! juce::isPositiveAndBelow (index, kNumParameters))
        return {};

    // The units below belong to the warped value, not to the normalised one the host passes in.
    const float value = warpedRecord (index, normalised).value;

    switch (index)
    {
        case 0:
        case 3:
            return kestrune::formatValue (value, 1, " %");
        case 1:
            return kestrune::formatValue (value, 2, " Hz");
        case 2:
        case 4:
            return kestrune::formatValue (value, 2, " ms");
        default:
            return modeName (value);
    }
}

void KestruneDriftloom::prepareEngine (int sampleRate)
{
    // Built as a fresh instance would be: 48 kHz, the current values in index order, then the rate.
    auto engine = makeEngine();
    if (const auto seed = chosenSeed.load(); seed >= 0)
        engine->SeedRandom ((uint32_t) seed);
    for (int i = 0; i < kNumParameters; ++i)
        applyToEngine (*engine, i, recordedValue (i));
    engine->SetSampleRate (sampleRate);
    engines.install (std::move (engine));
}

void KestruneDriftloom::applyParameter (int index, float value) noexcept
{
    applyToEngine (engines.get(), index, value);
}

void KestruneDriftloom::processEngine (int sampleRate, const float* inL, const float* inR, float* outL,
                                       float* outR, int numSamples) noexcept
{
    auto& engine = engines.get();

    // A counter rather than a flag lets the same seed be asked for again. If seedsApplied is 3 and
    // two calls raise the count to 5, the engine is seeded once, with the latest seed.
    if (const auto requested = seedsRequested.load(); requested != seedsApplied)
    {
        seedsApplied = requested;
        engine.SeedRandom ((uint32_t) chosenSeed.load());
    }

    // A rate of zero or less keeps the current one. An empty block still takes the seed and rate,
    // but skips Process.
    if (sampleRate > 0)
        engine.SetSampleRate (sampleRate);

    if (numSamples > 0)
        engine.Process (inL, inR, outL, outR, numSamples);
}

void KestruneDriftloom::seedRandom (uint32_t seed)
{
    // The seed is stored before the count rises, so processEngine cannot see a new request and
    // still read the older seed.
    chosenSeed.store (seed);
    seedsRequested.fetch_add (1);
}

bool KestruneDriftloom::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    return (in == 1 || in == 2) && layouts.getMainOutputChannels() == 2;
}

KestruneProcessorCore::HostParameterInfo KestruneDriftloom::describeParameter (int index) const
{
    static constexpr const char* labels[kNumParameters] = { "Mix",      "Rate",   "Depth",
                                                            "Feedback", "Manual", "Mode" };
    HostParameterInfo info;
    if (! juce::isPositiveAndBelow (index, kNumParameters))
        return info;
    info.label = labels[index];
    info.hint = KestruneDriftloomEditor::helpTextFor (index);
    if (index == KPlug_Driftloom::kMode)
    {
        // The menu sends k / 11 for mode k, so hosts step in elevenths; hosts list the names the
        // Mode text shows, not the menu's short ones.
        info.choices = kestrune::driftloomValueTextForm (index).names;
        info.numSteps = 12;
    }
    return info;
}

juce::AudioProcessorEditor* KestruneDriftloom::createEditor() { return new KestruneDriftloomEditor (*this); }

juce::int32 KestruneDriftloom::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                               const juce::AudioChannelSet&,
                                                               bool idForAudioSuite) const
{
    // The output layout plays no part in the choice, and an input of other than one channel takes
    // the second number of each pair. Saved sessions find the plug-in by these numbers, so they
    // must stay as they are.
    const bool monoIn = mainInputLayout.size() == 1;

    if (idForAudioSuite)
        return monoIn ? 0x6A796161 : 0x6A796162;

    return monoIn ? 0x6A636161 : 0x6A636162;
}
