#include "KestruneDriftloom.h"

#include "KestruneDriftloomEditor.h"
#include "KestrunePresetLibrary.h"
#include "KestruneValueText.h"

#include <cmath>

namespace
{
constexpr const char* kHostNames[KestruneDriftloom::kNumParameters] = { "wetDry",   "rate",   "depth",
                                                                        "feedback", "manual", "Mode" };

constexpr float kHostDefaults[KestruneDriftloom::kNumParameters] = { 0.5f, 0.626f, 0.5f,
                                                                     0.5f, 0.5f,   1.0f / 11.0f };

constexpr const char* kModeNames[] = { "Up",      "Up/Down", "TZFlange+",  "TZFlange-",   "TriFlange", "Ocho",
                                       "Doubler", "VariUp",  "VariUpDown", "Ensemble360", "Symphonic" };

bool isParameterIndex (int index) noexcept { return index >= 0 && index < KestruneDriftloom::kNumParameters; }
} // namespace

KestruneDriftloom::KestruneDriftloom()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    engine.SetSampleRate (48000);

    for (int i = 0; i < kNumParameters; ++i)
    {
        records[(size_t) i] = engine.parameters[i];
        hostValues[(size_t) i].store (engine.parameters[i].vstValue);
    }

    for (int i = 0; i < kNumParameters; ++i)
        setParameter (i, kHostDefaults[i]);

    // Nothing runs on the audio thread yet, so the defaults can reach the engine now.
    applyPendingChanges();

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

KestruneDriftloom::~KestruneDriftloom()
{
    // Another instance or an editor may have made its own the default since.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

const juce::String KestruneDriftloom::getParameterName (int index)
{
    return isParameterIndex (index) ? juce::String (kHostNames[index]) : juce::String();
}

juce::String KestruneDriftloom::getParameterID (int index)
{
    // LV2 port symbols are sanitised IDs, and "0", "1", ... would all collapse into one.
    if (wrapperType == wrapperType_LV2 && isParameterIndex (index))
        return kHostNames[index];

    return juce::String (index);
}

float KestruneDriftloom::getParameter (int index)
{
    return isParameterIndex (index) ? hostValues[(size_t) index].load() : 0.0f;
}

float KestruneDriftloom::getParameterDefaultValue (int index)
{
    return isParameterIndex (index) ? kHostDefaults[index] : 0.0f;
}

juce::String KestruneDriftloom::modeName (float value)
{
    const int m = std::max (0, (int) std::floor (value - 1.0f));
    return m <= 10 ? kModeNames[m] : kModeNames[0];
}

const juce::String KestruneDriftloom::getParameterText (int index)
{
    if (! isParameterIndex (index))
        return {};

    KMod_Parameter p = records[(size_t) index];
    p.vstValue = hostValues[(size_t) index].load();
    p.WarpVSTParameter (p.warpType);

    switch (index)
    {
        case 0:
        case 3:
            return kestrune::formatValue (p.value, 1, " %");
        case 1:
            return kestrune::formatValue (p.value, 2, " Hz");
        case 2:
        case 4:
            return kestrune::formatValue (p.value, 2, " ms");
        default:
            return modeName (p.value);
    }
}

void KestruneDriftloom::setParameter (int index, float newValue)
{
    if (isParameterIndex (index))
    {
        // Values from hosts, state blobs and preset files are untrusted.
        if (! std::isfinite (newValue))
            return;

        auto& stored = hostValues[(size_t) index];

        if (newValue == stored.load())
            return;

        stored.store (juce::jlimit (0.0f, 1.0f, newValue));
        pendingChanges.fetch_or (1u << index);
    }

    sendChangeMessage();
}

void KestruneDriftloom::applyPendingChanges() noexcept
{
    const uint32_t changed = pendingChanges.exchange (0);

    for (int i = 0; i < kNumParameters; ++i)
    {
        if ((changed & (1u << i)) == 0)
            continue;

        auto& record = engine.parameters[i];
        record.vstValue = hostValues[(size_t) i].load();
        record.WarpVSTParameter (record.warpType);
        engine.CalcParameter (i);
    }
}

void KestruneDriftloom::reset() { resetPending.store (true); }

void KestruneDriftloom::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    applyPendingChanges();

    if (resetPending.exchange (false))
        engine.Reset();

    // A host that never prepared us reports 0 Hz; keep the current rate rather than divide by it.
    if (const int rate = (int) getSampleRate(); rate > 0)
        engine.SetSampleRate (rate);

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    if (numIn < 1 || numOut < 1 || buffer.getNumChannels() < std::max (numIn, numOut) || numSamples <= 0)
        return;

    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (numIn == 1 ? 0 : 1);
    float* outL = buffer.getWritePointer (0);
    float* outR = buffer.getWritePointer (numOut == 1 ? 0 : 1);

    engine.Process (inL, inR, outL, outR, numSamples);
}

void KestruneDriftloom::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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

bool KestruneDriftloom::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    return (in == 1 || in == 2) && layouts.getMainOutputChannels() == 2;
}

juce::AudioProcessorEditor* KestruneDriftloom::createEditor() { return new KestruneDriftloomEditor (*this); }

juce::int32 KestruneDriftloom::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                               const juce::AudioChannelSet&,
                                                               bool idForAudioSuite) const
{
    const bool monoIn = mainInputLayout.size() == 1;

    if (idForAudioSuite)
        return monoIn ? 0x6A796161 : 0x6A796162;

    return monoIn ? 0x6A636161 : 0x6A636162;
}

kestrune::state::ProcessorStateTarget KestruneDriftloom::stateTarget()
{
    return { *this, *this, presetName, mixLock, uiWidth, uiHeight };
}

void KestruneDriftloom::getStateInformation (juce::MemoryBlock& destData)
{
    auto target = stateTarget();
    copyXmlToBinary (*kestrune::state::createHostStateElement (kestrune::state::driftloomDocument(), target),
                     destData);
}

void KestruneDriftloom::setStateInformation (const void* data, int sizeInBytes)
{
    auto target = stateTarget();
    kestrune::state::setHostState (kestrune::state::driftloomDocument(), target, data, sizeInBytes);

    // JUCE's LV2 wrapper tells the host only about announced values; without this an LV2 host
    // would go on showing the settings from before the restore.
    if (wrapperType == wrapperType_LV2)
        for (int i = 0; i < kNumParameters; ++i)
            sendParamChangeMessageToListeners (i, getParameter (i));
}

void KestruneDriftloom::saveStateToXML (juce::XmlElement& element)
{
    auto target = stateTarget();
    kestrune::state::saveStateToXML (kestrune::state::driftloomDocument(), target, element);
}

bool KestruneDriftloom::setStateFromFile (juce::File file)
{
    auto target = stateTarget();
    return kestrune::state::setStateFromPresetFile (kestrune::state::driftloomDocument(), target, file);
}

juce::String KestruneDriftloom::getStateAsClipboardText()
{
    auto target = stateTarget();
    return kestrune::state::toClipboardText (
        *kestrune::state::createPresetElement (kestrune::state::driftloomDocument(), target));
}

bool KestruneDriftloom::setStateFromClipboardText (const juce::String& text)
{
    auto target = stateTarget();
    return kestrune::state::setStateFromClipboardText (kestrune::state::driftloomDocument(), target, text);
}

bool KestruneDriftloom::saveAsPresetFile (const juce::File& chosen)
{
    auto target = stateTarget();
    return kestrune::state::saveAsPresetFile (kestrune::state::driftloomDocument(), target, chosen);
}
