#include "KestruneDriftloomProcessor.h"

#include "KestruneDriftloomParameters.h"
#include "KestruneValueText.h"

#include <cmath>

namespace
{
using kestrune::driftloom::kParameters;

static_assert (std::size (kParameters) == KestruneDriftloomProcessor::kNumParameters);

const KestruneProcessorCore::Identity& pluginIdentity()
{
    static const KestruneProcessorCore::Identity id{ kestrune::driftloom::identity::kName,
                                                     kestrune::driftloom::kTable,
                                                     kestrune::driftloom::document(),
                                                     KestruneDriftloomProcessor::kDefaultWidth,
                                                     KestruneDriftloomProcessor::kDefaultHeight,
                                                     "",
                                                     KestruneProcessorCore::RepeatRule::compareBeforeClamp };
    return id;
}

/** Hands a normalised value to the engine's record and derives what depends on it. */
void applyToEngine (KPlug_Driftloom& engine, int index, float value) noexcept
{
    auto& record = engine.parameters[index];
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

KestruneDriftloomProcessor::KestruneDriftloomProcessor()
    : KestruneProcessorCore (pluginIdentity())
    , engines (makeEngine())
{
    initialiseParameters (engines.get().parameters);
}

KestruneDriftloomProcessor::~KestruneDriftloomProcessor() { closeEditor(); }

juce::String KestruneDriftloomProcessor::modeName (float value)
{
    return kestrune::valueTextOf (kParameters[KPlug_Driftloom::kMode], value);
}

const juce::String KestruneDriftloomProcessor::getParameterText (int index)
{
    return getTextForValue (index, recordedValue (index));
}

void KestruneDriftloomProcessor::prepareEngine (int sampleRate)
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

void KestruneDriftloomProcessor::applyParameter (int index, float value) noexcept
{
    applyToEngine (engines.get(), index, value);
}

void KestruneDriftloomProcessor::processEngine (int sampleRate, const float* inL, const float* inR,
                                                float* outL, float* outR, int numSamples) noexcept
{
    auto& engine = engines.get();

    if (const auto requested = seedsRequested.load(); requested != seedsApplied)
    {
        seedsApplied = requested;
        engine.SeedRandom ((uint32_t) chosenSeed.load());
    }

    if (sampleRate > 0)
        engine.SetSampleRate (sampleRate);

    if (numSamples > 0)
        engine.Process (inL, inR, outL, outR, numSamples);
}

void KestruneDriftloomProcessor::seedRandom (uint32_t seed)
{
    chosenSeed.store (seed);
    seedsRequested.fetch_add (1);
}

bool KestruneDriftloomProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    return (in == 1 || in == 2) && layouts.getMainOutputChannels() == 2;
}

juce::int32 KestruneDriftloomProcessor::getAAXPluginIDForMainBusConfig (
    const juce::AudioChannelSet& mainInputLayout, const juce::AudioChannelSet&, bool idForAudioSuite) const
{
    const bool monoIn = mainInputLayout.size() == 1;

    if (idForAudioSuite)
        return monoIn ? 0x6A796161 : 0x6A796162;

    return monoIn ? 0x6A636161 : 0x6A636162;
}
