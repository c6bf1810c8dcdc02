#include "HostRecorder.h"
#include "KestruneGloamdeep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using kestrune::testsupport::HostRecorder;

struct FixedTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm = 120.0;
};

void process (KestruneGloamdeep& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}

/** Runs an empty block: recorded changes reach the engine at the start of the next block. */
void settle (KestruneGloamdeep& p)
{
    juce::AudioBuffer<float> none (2, 0);
    process (p, none);
}

/** The normalised value whose warp lands exactly on an engine value, found by walking floats. */
float normalisedFor (const KMod_Parameter& record, float engineValue)
{
    float v = record.UnwarpVSTParameter (engineValue);
    for (int step = 0; step < 64; ++step)
    {
        for (float candidate : { v, std::nextafter (v, 0.0f), std::nextafter (v, 1.0f) })
        {
            KMod_Parameter r = record;
            r.vstValue = candidate;
            r.WarpVSTParameter (r.warpType);
            if (r.value == engineValue)
                return candidate;
        }
        KMod_Parameter r = record;
        r.vstValue = v;
        r.WarpVSTParameter (r.warpType);
        v = std::nextafter (v, r.value < engineValue ? 1.0f : 0.0f);
    }
    return -1.0f;
}
} // namespace

TEST (GloamdeepProcessor, ParameterTable)
{
    struct Row
    {
        const char* name;
        float hostDefault;
        const char* text;
    };
    const Row rows[] = {
        { "Mix", 0.5f, "50.0 %" },
        { "DelaySync", 0.25f, "Msec" },
        { "DelayNote", 2.0f / 7.0f, "1/16" },
        { "Delay_Ms", 0.5f, "300.0 ms" },
        { "DelayWarp", 0.0f, "0.0 %" },
        { "Clear", 1.0f, "Cleared" },
        { "Feedback", 0.5f, "50.0 %" },
        { "Density", 0.0f, "0.0 %" },
        { "Width", 1.0f, "100.0 %" },
        { "LowCut", 0.0f, "10 Hz" },
        { "HighCut", 1.0f, "20000 Hz" },
        { "ModRate", 0.27383411f, "0.50 Hz" },
        { "ModDepth", 0.5f, "50.0 %" },
        { "Mode", 1.0f / 24.0f, "Gemini" },
        { "Reserved1", 0.0f, "0.0" },
        { "Reserved2", 0.0f, "0.0 %" },
        { "Reserved3", 0.0f, "0.0" },
        { "Reserved4", 0.0f, "0.0" },
    };

    KestruneGloamdeep p;
    ASSERT_EQ (p.getNumParameters(), 18);
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ (p.getParameterName (i), rows[i].name);
        EXPECT_NEAR (p.getParameterDefaultValue (i), rows[i].hostDefault, 1e-6f) << rows[i].name;
        EXPECT_NEAR (p.getParameter (i), rows[i].hostDefault, 1e-6f) << rows[i].name;
        EXPECT_EQ (p.getParameterText (i), rows[i].text) << rows[i].name;
        EXPECT_TRUE (p.isMetaParameter (i));
    }
    EXPECT_EQ (p.getParameterName (18), "");
    EXPECT_EQ (p.presetName, "Default");
    EXPECT_EQ (p.uiWidth, 820);
    EXPECT_EQ (p.uiHeight, 435);
    EXPECT_FALSE (p.mixLock);
    EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::max());
}

TEST (GloamdeepProcessor, SelectorTexts)
{
    struct Case
    {
        int index;
        float v;
        const char* text;
    };
    const Case cases[] = {
        { 13, 1.0f / 24.0f, "Gemini" },
        { 13, 0.5f, "Cirrus Minor" },
        { 13, 22.0f / 24.0f, "Polaris" },
        { 13, 23.0f / 24.0f, "Gemini" },
        { 13, 1.0f, "Gemini" },
        { 13, 0.0f, "Gemini" },
        { 13, 4.0f / 24.0f, "Sagittarius" },
        { 1, 0.0f, "Msec" },
        { 1, 0.49f, "Msec" },
        { 1, 0.5f, "Note" },
        { 1, 0.75f, "Dotted" },
        { 1, 1.0f, "Triplet" },
        { 5, 0.0f, "ClearedAgain " },
        { 5, 0.5f, "Cleared" },
        { 5, 0.49f, "ClearedAgain " },
    };

    KestruneGloamdeep p;
    for (const auto& c : cases)
    {
        p.setParameter (c.index, c.v);
        EXPECT_EQ (p.getParameterText (c.index), c.text) << c.index << " at " << c.v;
    }
}

TEST (GloamdeepProcessor, NoteTextCarriesTheLatestSyncSuffix)
{
    KestruneGloamdeep p;
    p.setParameter (2, 4.0f / 7.0f);
    struct Case
    {
        float sync;
        const char* note;
        int shown;
    };
    for (const auto c : { Case{ 0.75f, "1/4.", 2 }, Case{ 1.0f, "1/4T", 3 }, Case{ 0.5f, "1/4", 1 } })
    {
        p.setParameter (1, c.sync);
        p.getParameterText (1);
        EXPECT_EQ (p.getParameterText (2), c.note);
        EXPECT_EQ (p.getSyncModeShown(), c.shown);
        EXPECT_EQ (p.getNoteShown(), 4);
    }

    p.setParameter (2, 1.0f);
    EXPECT_EQ (p.getParameterText (2), "4/4");
    EXPECT_EQ (p.getNoteShown(), 7);
}

TEST (GloamdeepProcessor, CutTextsRoundToTensHalvesToEven)
{
    KestruneGloamdeep p;
    const auto& lowCut = p.getEngine().params[9];
    struct Case
    {
        float hz;
        const char* text;
    };
    for (const auto c : { Case{ 125.0f, "120 Hz" }, Case{ 135.0f, "140 Hz" }, Case{ 2000.0f, "2000 Hz" } })
    {
        const float v = normalisedFor (lowCut, c.hz);
        ASSERT_GE (v, 0.0f) << c.hz;
        p.setParameter (9, v);
        EXPECT_EQ (p.getParameterText (9), c.text);
    }
}

TEST (GloamdeepProcessor, SyncChangesWriteTheDelayBackAsAGesture)
{
    KestruneGloamdeep p;
    HostRecorder host;
    p.addListener (&host);

    p.setParameter (2, 4.0f / 7.0f); // quarter note, still free time
    p.setParameter (1, 0.5f);        // straight notes: 500 ms at the default 120 BPM

    p.removeListener (&host);

    std::vector<HostRecorder::Event> forDelay;
    for (const auto& e : host.events)
        if (e.index == 3)
            forDelay.push_back (e);

    // One begin/change/end bracket per sync change, the first with the unchanged free time.
    ASSERT_EQ (forDelay.size(), 6u);
    EXPECT_EQ (forDelay[0].kind, 'b');
    EXPECT_EQ (forDelay[1].kind, 'c');
    EXPECT_FLOAT_EQ (forDelay[1].value, 0.5f);
    EXPECT_EQ (forDelay[2].kind, 'e');
    EXPECT_EQ (forDelay[4].kind, 'c');
    const float expected = p.getEngine().params[3].UnwarpVSTParameter (500.0f);
    EXPECT_FLOAT_EQ (forDelay[4].value, expected);
    EXPECT_FLOAT_EQ (p.getParameter (3), expected);
    EXPECT_EQ (p.getParameterText (3), "500.0 ms");
}

TEST (GloamdeepProcessor, HostTempoDrivesTheSyncedDelayWithoutWriteBack)
{
    KestruneGloamdeep p;
    p.setParameter (2, 4.0f / 7.0f);
    p.setParameter (1, 0.5f);
    const float delayParameter = p.getParameter (3);

    FixedTempo tempo;
    tempo.bpm = 60.0;
    p.setPlayHead (&tempo);
    p.setRateAndBufferSizeDetails (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    process (p, b);

    EXPECT_EQ (p.getParameterText (3), "1000.0 ms");
    EXPECT_EQ (p.getParameter (3), delayParameter);

    // A whole-note triplet at 40 BPM would be 4 s; the delay stops at 2 s.
    tempo.bpm = 40.0;
    p.setParameter (1, 1.0f);
    p.setParameter (2, 1.0f);
    process (p, b);
    EXPECT_EQ (p.getParameterText (3), "2000.0 ms");
    p.setPlayHead (nullptr);
}

TEST (GloamdeepProcessor, IncomingValuesAreClampedAndNonFiniteIgnored)
{
    KestruneGloamdeep p;
    p.setParameter (13, 7.5f);
    EXPECT_EQ (p.getParameter (13), 1.0f);
    settle (p);
    EXPECT_EQ (p.getEngine().mode, 23);
    p.setParameter (6, -2.0f);
    EXPECT_EQ (p.getParameter (6), 0.0f);
    for (float bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        p.setParameter (0, bad);
        EXPECT_EQ (p.getParameter (0), 0.5f);
    }
}

TEST (GloamdeepProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },    { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::quadraphonic(), Set::stereo(), false },
    };
    KestruneGloamdeep p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    using Set = juce::AudioChannelSet;
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::mono(), Set::stereo(), false), 0x6A636161);
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::mono(), Set::mono(), false), 0x6A636163);
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::stereo(), Set::mono(), false), 0x6A636162);
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::stereo(), Set::stereo(), true), 0x6A796161);
}

TEST (GloamdeepProcessor, DryMixPassesTheInputBitExact)
{
    KestruneGloamdeep p;
    p.setParameter (0, 0.0f);
    p.setRateAndBufferSizeDetails (44100.0, 100);
    p.prepareToPlay (44100.0, 100);
    juce::Random r (5);
    for (int blockIndex = 0; blockIndex < 20; ++blockIndex)
    {
        juce::AudioBuffer<float> b (2, 100);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 100; ++n)
                b.setSample (c, n, r.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> dry (b);
        process (p, b);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 100; ++n)
                ASSERT_EQ (b.getSample (c, n), dry.getSample (c, n));
    }
}

TEST (GloamdeepProcessor, MonoLayoutsAndBypass)
{
    // Mono in, mono out: the one channel ends up holding the right output of the stereo network.
    auto run = [] (int inChannels, int outChannels)
    {
        KestruneGloamdeep p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inChannels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outChannels));
        EXPECT_TRUE (p.setBusesLayout (layout));
        p.setRateAndBufferSizeDetails (48000.0, 256);
        p.setParameter (0, 0.7f);
        p.setParameter (3, 0.01f);
        p.setParameter (8, 0.3f);
        juce::AudioBuffer<float> b (std::max (inChannels, outChannels), 256);
        juce::AudioBuffer<float> all (outChannels, 256 * 40);
        juce::Random r (9);
        for (int k = 0; k < 40; ++k)
        {
            for (int n = 0; n < 256; ++n)
            {
                const float x = r.nextFloat() - 0.5f;
                for (int c = 0; c < b.getNumChannels(); ++c)
                    b.setSample (c, n, x);
            }
            process (p, b);
            for (int c = 0; c < outChannels; ++c)
                all.copyFrom (c, k * 256, b, c, 0, 256);
        }
        return all;
    };

    const auto mono = run (1, 1);
    const auto stereo = run (2, 2);
    EXPECT_GT (stereo.getRMSLevel (1, 0, stereo.getNumSamples()), 0.01f);
    for (int n = 0; n < mono.getNumSamples(); ++n)
        ASSERT_EQ (mono.getSample (0, n), stereo.getSample (1, n)) << n;

    // Bypass with a mono input duplicates it into the second output.
    KestruneGloamdeep q;
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (q.setBusesLayout (monoToStereo));
    juce::AudioBuffer<float> s (2, 64);
    for (int n = 0; n < 64; ++n)
    {
        s.setSample (0, n, 0.01f * (float) n);
        s.setSample (1, n, 0.0f);
    }
    juce::MidiBuffer midi;
    q.processBlockBypassed (s, midi);
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ (s.getSample (1, n), 0.01f * (float) n);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
