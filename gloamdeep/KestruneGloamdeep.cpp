#include "KestruneGloamdeep.h"

#include "KestruneGloamdeepEditor.h"
#include "KestrunePresetLibrary.h"
#include "KestruneValueText.h"

#include <cmath>

namespace
{
constexpr const char* kHostNames[KestruneGloamdeep::kNumParameters] = {
    "Mix",      "DelaySync", "DelayNote", "Delay_Ms",  "DelayWarp", "Clear",
    "Feedback", "Density",   "Width",     "LowCut",    "HighCut",   "ModRate",
    "ModDepth", "Mode",      "Reserved1", "Reserved2", "Reserved3", "Reserved4"
};

constexpr const char* kModeNames[] = {
    "Gemini",       "Hydra",        "Centaurus",  "Sagittarius", "Great Annihilator",
    "Andromeda",    "Lyra",         "Capricorn",  "Triangulum",  "Large Magellanic Cloud",
    "Cirrus Major", "Cirrus Minor", "Cassiopeia", "Orion",       "Aquarius",
    "Pisces",       "Scorpio",      "Libra",      "Leo",         "Virgo",
    "Pleiades",     "Polaris"
};

constexpr const char* kSyncNames[] = { "Msec", "Note", "Dotted", "Triplet" };
constexpr const char* kNoteNames[] = { "1/64", "1/32", "1/16", "1/8", "1/4", "2/4", "4/4" };
constexpr const char* kSuffixes[] = { "", ".", "T" };

bool isParameterIndex (int index) noexcept { return index >= 0 && index < KestruneGloamdeep::kNumParameters; }

/** Whole tens of hertz, halves to even: 125 Hz reads 120 Hz, 135 Hz reads 140 Hz. */
juce::String roundedHertz (float value)
{
    const float tens = std::nearbyint (value * 0.1f);
    return juce::String ((juce::int64) tens * 10) + " Hz";
}
} // namespace

KestruneGloamdeep::KestruneGloamdeep()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    engine.SetSampleRate (48000);

    for (int i = 0; i < kNumParameters; ++i)
        setParameter (i, engine.params[i].DefaultVSTValue());

    processorReady.store (true);
}

KestruneGloamdeep::~KestruneGloamdeep() = default;

const juce::String KestruneGloamdeep::getParameterName (int index)
{
    return isParameterIndex (index) ? juce::String (kHostNames[index]) : juce::String();
}

juce::String KestruneGloamdeep::getParameterID (int index)
{
    // LV2 port symbols are sanitised IDs, and "0", "1", ... would all collapse into one.
    if (wrapperType == wrapperType_LV2 && isParameterIndex (index))
        return kHostNames[index];

    return juce::String (index);
}

float KestruneGloamdeep::getParameter (int index)
{
    return isParameterIndex (index) ? engine.params[index].vstValue : 0.0f;
}

float KestruneGloamdeep::getParameterDefaultValue (int index)
{
    return isParameterIndex (index) ? engine.params[index].DefaultVSTValue() : 0.0f;
}

juce::String KestruneGloamdeep::modeName (float value)
{
    const int m = std::max (0, (int) std::floor (value) - 1);
    return m < (int) std::size (kModeNames) ? kModeNames[m] : kModeNames[0];
}

juce::String KestruneGloamdeep::getSyncSuffix() const
{
    return kSuffixes[juce::jlimit (0, 2, syncSuffixKind.load())];
}

const juce::String KestruneGloamdeep::getParameterText (int index)
{
    if (! isParameterIndex (index))
        return {};

    const float value = engine.params[index].value;

    switch (index)
    {
        case KPlug_Gloamdeep::kMix:
        case KPlug_Gloamdeep::kWarp:
        case KPlug_Gloamdeep::kFeedback:
        case KPlug_Gloamdeep::kDensity:
        case KPlug_Gloamdeep::kWidth:
        case KPlug_Gloamdeep::kModDepth:
        case KPlug_Gloamdeep::kReserved2:
            return kestrune::formatValue (value, 1, " %");

        case KPlug_Gloamdeep::kDelaySync:
        {
            const int s = std::max (0, (int) std::floor (value) - 1);
            syncModeShown.store (s);
            syncSuffixKind.store (s <= 1 ? 0 : (s == 2 ? 1 : 2));
            return kSyncNames[std::min (s, 3)];
        }

        case KPlug_Gloamdeep::kDelayNote:
        {
            const int n = std::max (0, (int) std::floor (value));
            noteShown.store (n);
            return juce::String (kNoteNames[std::min (n, 6)]) + getSyncSuffix();
        }

        case KPlug_Gloamdeep::kDelay:
            return kestrune::formatValue (engine.displayDelayMs, 1, " ms");

        case KPlug_Gloamdeep::kClear:
            return value >= 0.5f ? "Cleared" : "ClearedAgain ";

        case KPlug_Gloamdeep::kLowCut:
        case KPlug_Gloamdeep::kHighCut:
            return roundedHertz (value);

        case KPlug_Gloamdeep::kModRate:
            return kestrune::formatValue (value, 2, " Hz");

        case KPlug_Gloamdeep::kMode:
            return modeName (value);

        default:
            return kestrune::formatValue (value, 1, "");
    }
}

void KestruneGloamdeep::setParameter (int index, float newValue)
{
    // Hosts, state blobs and preset files are untrusted: the engine clamps to 0..1, and a value
    // that is not a finite number changes nothing.
    if (! isParameterIndex (index) || ! std::isfinite (newValue) || ! engine.SetParameter (index, newValue))
        return;

    sendChangeMessage();

    if (index == KPlug_Gloamdeep::kDelaySync || index == KPlug_Gloamdeep::kDelayNote)
    {
        // The host records the synced time as the Delay parameter.
        const float delay = engine.params[KPlug_Gloamdeep::kDelay].UnwarpVSTParameter (engine.delayMs);

        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        beginParameterChangeGesture (KPlug_Gloamdeep::kDelay);
        setParameterNotifyingHost (KPlug_Gloamdeep::kDelay, delay);
        endParameterChangeGesture (KPlug_Gloamdeep::kDelay);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

void KestruneGloamdeep::prepareToPlay (double sampleRate, int)
{
    engineIdle.store (false);
    engine.SetSampleRate ((int) sampleRate);
    engineIdle.store (true);
}

void KestruneGloamdeep::reset()
{
    engineIdle.store (false);
    engine.Reset();
    engineIdle.store (true);
}

void KestruneGloamdeep::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    engine.SetSampleRate ((int) getSampleRate());

    const int numSamples = buffer.getNumSamples();

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            engine.SetHostTempo (position->getBpm().orFallback (120.0));

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();

    if (numIn < 1 || numOut < 1 || buffer.getNumChannels() < std::max (numIn, numOut) || numSamples <= 0)
        return;

    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (numIn == 1 ? 0 : 1);
    float* outL = buffer.getWritePointer (0);
    float* outR = buffer.getWritePointer (numOut == 1 ? 0 : 1);

    engine.ProcessHostBuffer (inL, inR, outL, outR, numSamples, processorReady.load() && engineIdle.load());
}

void KestruneGloamdeep::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();

    if (numIn < 1 || numOut < 1 || buffer.getNumChannels() < std::max (numIn, numOut))
        return;

    const int from = numIn == 1 ? 0 : 1;
    const int to = numOut == 1 ? 0 : 1;

    if (from != to)
        buffer.copyFrom (to, 0, buffer, from, 0, buffer.getNumSamples());
}

bool KestruneGloamdeep::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return (in == 1 && (out == 1 || out == 2)) || (in == 2 && out == 2);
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
    return (idForAudioSuite ? 0x6A796161 : 0x6A636161) + offset;
}

kestrune::state::ProcessorStateTarget KestruneGloamdeep::stateTarget()
{
    return { *this, *this, presetName, mixLock, uiWidth, uiHeight, [this] { snapDelaySmoothing(); } };
}

void KestruneGloamdeep::snapDelaySmoothing() noexcept
{
    engine.smoothDelay = engine.delaySamples;
    engine.smoothWarp = engine.warpFactor;
}

void KestruneGloamdeep::getStateInformation (juce::MemoryBlock& destData)
{
    auto target = stateTarget();
    copyXmlToBinary (*kestrune::state::createHostStateElement (kestrune::state::gloamdeepDocument(), target),
                     destData);
}

void KestruneGloamdeep::setStateInformation (const void* data, int sizeInBytes)
{
    auto target = stateTarget();
    kestrune::state::setHostState (kestrune::state::gloamdeepDocument(), target, data, sizeInBytes);

    // JUCE's LV2 wrapper tells the host only about announced values; without this an LV2 host
    // would go on showing the settings from before the restore.
    if (wrapperType == wrapperType_LV2)
        for (int i = 0; i < kNumParameters; ++i)
            sendParamChangeMessageToListeners (i, getParameter (i));
}

void KestruneGloamdeep::saveStateToXML (juce::XmlElement& element)
{
    auto target = stateTarget();
    kestrune::state::saveStateToXML (kestrune::state::gloamdeepDocument(), target, element);
}

bool KestruneGloamdeep::setStateFromFile (juce::File file)
{
    auto target = stateTarget();
    return kestrune::state::setStateFromPresetFile (kestrune::state::gloamdeepDocument(), target, file);
}

juce::String KestruneGloamdeep::getStateAsClipboardText()
{
    auto target = stateTarget();
    return kestrune::state::toClipboardText (
        *kestrune::state::createPresetElement (kestrune::state::gloamdeepDocument(), target));
}

bool KestruneGloamdeep::setStateFromClipboardText (const juce::String& text)
{
    auto target = stateTarget();
    return kestrune::state::setStateFromClipboardText (kestrune::state::gloamdeepDocument(), target, text);
}

bool KestruneGloamdeep::saveAsPresetFile (const juce::File& chosen)
{
    auto target = stateTarget();
    return kestrune::state::saveAsPresetFile (kestrune::state::gloamdeepDocument(), target, chosen);
}
