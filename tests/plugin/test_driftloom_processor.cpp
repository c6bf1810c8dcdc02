/*
 * Checks the processor through the calls a host makes, such as index-based parameters, bus
 * layouts, bypass and processBlock, and compares the results with engine fields read through
 * getEngine(). Setting a parameter changes the processor's own value at once, but the engine takes
 * it over only in the next block, so tests that look at the engine first call settle(), which runs
 * an empty one. Each test builds a fresh processor and shares no state with the others. Noise
 * comes from seeded generators, so a failure repeats.
 */
#include "KestruneDriftloom.h"

#include <gtest/gtest.h>

#include <cmath>

// The index-based parameter calls below are marked deprecated in JUCE; without this they would
// warn, or stop a build that treats warnings as errors.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// Counts delivered messages. JUCE delivers change messages later and merges pending ones, so tests
// call dispatchPendingMessages() before they read count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Sends nothing through, so pending parameter changes reach the engine. */
void settle (KestruneDriftloom& p)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
}

void fillNoise (juce::AudioBuffer<float>& b, juce::Random& r)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int n = 0; n < b.getNumSamples(); ++n)
            b.setSample (c, n, r.nextFloat() - 0.5f);
}
} // namespace

TEST (DriftloomProcessor, ParameterTable)
{
    KestruneDriftloom p;
    settle (p);

    struct Row
    {
        const char* name;
        float hostDefault;
        float engineValue;
        const char* text;
    };
    const Row rows[] = {
        { "wetDry", 0.5f, 50.0f, "50.0 %" },  { "rate", 0.626f, 0.101f, "0.10 Hz" },
        { "depth", 0.5f, 10.0f, "10.00 ms" }, { "feedback", 0.5f, 0.0f, "0.0 %" },
        { "manual", 0.5f, 0.0f, "0.00 ms" },  { "Mode", 1.0f / 11.0f, 1.0f, "Up" },
    };

    ASSERT_EQ (p.getNumParameters(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const auto& row = rows[i];
        EXPECT_EQ (p.getParameterName (i), row.name);
        EXPECT_EQ (p.getParameterDefaultValue (i), row.hostDefault) << row.name;
        EXPECT_EQ (p.getParameter (i), row.hostDefault) << row.name;
        // The engine's value comes out of a float conversion, hence the tolerance; the host value
        // has to match exactly.
        EXPECT_NEAR (p.getEngine().parameters[i].value, row.engineValue, 1e-3f) << row.name;
        EXPECT_EQ (p.getParameterText (i), row.text) << row.name;
    }

    EXPECT_EQ (p.getParameterName (6), "");
    EXPECT_EQ (p.getParameterName (-1), "");
    EXPECT_EQ (p.getParameterDefaultValue (6), 0.0f);
    EXPECT_EQ (p.getName(), "KestruneDriftloom");
    // The Mode parameter counts from 1, the engine's mode from 0: a host value of 1/11 gives value
    // 1 and mode 0.
    EXPECT_EQ (p.getEngine().mode, 0);
}

TEST (DriftloomProcessor, EngineFollowsTheDefaults)
{
    KestruneDriftloom p;
    settle (p);
    const auto& e = p.getEngine();
    // 50 % gives an angle of pi/4, so both gains are near 0.707. The comparison is exact, so this
    // has to round just as the engine's arithmetic does; even another literal for pi can fail it.
    const float angle = 50.0f * 0.01f * 3.1415925f * 0.5f;
    EXPECT_EQ (e.wetGain, std::sin (angle));
    EXPECT_EQ (e.dryGain, std::cos (angle));
    EXPECT_EQ (e.feedbackGain, 0.0f * 0.01f * 0.99f + 0.0001f);
    // Takes the engine's own depth, which is only close to 10 ms: about 480 samples at 48 kHz.
    EXPECT_EQ (e.depthSamples, e.parameters[2].value * 48000.0f / 1000.0f);
    EXPECT_EQ (e.manualSamples, 0.0f);
}

TEST (DriftloomProcessor, ValueTexts)
{
    struct Case
    {
        int index;
        float v;
        const char* text;
    };
    // Rate, feedback and manual run both ways around a centre of 0.5, while mix and depth start
    // from zero. Mode has 11 steps and must not round up: 0.99 of 11 is 10.89 and still reads
    // Ensemble360, and only 1.0 reaches Symphonic.
    const Case cases[] = {
        { 1, 0.5f, "0.00 Hz" },
        { 1, 1.0f, "10.00 Hz" },
        { 1, 0.0f, "-10.00 Hz" },
        { 0, 0.0f, "0.0 %" },
        { 0, 1.0f, "100.0 %" },
        { 3, 0.0f, "-100.0 %" },
        { 4, 1.0f, "50.00 ms" },
        { 4, 0.0f, "-50.00 ms" },
        { 2, 1.0f, "50.00 ms" },
        { 2, 0.0f, "0.00 ms" },
        { 5, 0.0f, "Up" },
        { 5, 0.1f, "Up" },
        { 5, 2.0f / 11.0f, "Up/Down" },
        { 5, 5.0f / 11.0f, "TriFlange" },
        { 5, 0.99f, "Ensemble360" },
        { 5, 1.0f, "Symphonic" },
    };

    KestruneDriftloom p;
    for (const auto& c : cases)
    {
        // No settle() here: the text follows the processor's value without waiting for a block.
        p.setParameter (c.index, c.v);
        EXPECT_EQ (p.getParameterText (c.index), c.text) << c.index << " at " << c.v;
    }
}

TEST (DriftloomProcessor, IncomingValuesAreClampedAndNonFiniteIgnored)
{
    KestruneDriftloom p;
    p.setParameter (0, 1.5f);
    EXPECT_EQ (p.getParameter (0), 1.0f);
    p.setParameter (3, -0.3f);
    EXPECT_EQ (p.getParameter (3), 0.0f);
    // Clamped to 1.0, which is the last of eleven modes, index 10.
    p.setParameter (5, 7.0f);
    settle (p);
    EXPECT_EQ (p.getEngine().mode, 10);

    for (float bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        // An infinity is not clamped to an end of the range; it leaves the default 0.5 in place,
        // as NaN does.
        p.setParameter (2, bad);
        EXPECT_EQ (p.getParameter (2), 0.5f);
    }
    settle (p);
    EXPECT_NEAR (p.getEngine().parameters[2].value, 10.0f, 1e-3f);
}

TEST (DriftloomProcessor, ChangeMessagesOnlyForNewValues)
{
    KestruneDriftloom p;
    ChangeCounter counter;
    p.addChangeListener (&counter);
    // Delivers whatever construction left pending, so the count starts from a known zero.
    p.dispatchPendingMessages();
    counter.count = 0;

    p.setParameter (1, 0.626f); // the default: nothing happens
    p.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 0);

    p.setParameter (1, 0.7f);
    p.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);

    p.setParameter (9, 0.7f); // unknown index: only the message
    p.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 2);

    // The counter is destroyed before p, so p must not keep a pointer to it.
    p.removeChangeListener (&counter);
}

TEST (DriftloomProcessor, SettingModeAgainResetsUnlessTheValueIsEqual)
{
    // Mode 0.2 and 0.21 are both Up/Down, yet a new value clears the delay lines; the same
    // value does not. The reset waits for the audio thread's next block.
    auto linesHoldSignalAfter = [] (float secondModeValue)
    {
        KestruneDriftloom p;
        p.setParameter (5, 0.2f);
        juce::AudioBuffer<float> b (2, 4096);
        juce::MidiBuffer midi;
        juce::Random r (7);
        fillNoise (b, r);
        p.processBlock (b, midi);
        p.setParameter (5, secondModeValue);
        settle (p);

        // Held() gives what the line reads as, not the raw buffer, where old samples can remain
        // after a clear.
        const auto& line = p.getEngine().delay[0];
        for (int64_t i = 0; i < line.size; ++i)
            if (line.Held (i) != 0.0f)
                return true;
        return false;
    };

    // The control case: it shows that the noise did reach the line, so the silent line in the next
    // check is the reset's work.
    EXPECT_TRUE (linesHoldSignalAfter (0.2f));
    EXPECT_FALSE (linesHoldSignalAfter (0.21f));
}

TEST (DriftloomProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::mono(), Set::stereo(), true },      { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },     { Set::mono(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::create5point1(), Set::stereo(), false },
    };

    KestruneDriftloom p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (DriftloomProcessor, MonoInputFeedsBothOutputs)
{
    KestruneDriftloom p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.setRateAndBufferSizeDetails (48000.0, 512);
    // Fully wet, so sound on the right cannot come from the dry path.
    p.setParameter (0, 1.0f);

    // Only the second half is measured: the first 1024 samples, about 21 ms, give the delayed
    // signal time to arrive.
    juce::AudioBuffer<float> b (2, 2048);
    juce::MidiBuffer midi;
    for (int n = 0; n < b.getNumSamples(); ++n)
    {
        b.setSample (0, n, std::sin (0.05f * (float) n));
        b.setSample (1, n, 0.0f);
    }
    juce::AudioBuffer<float> dry (b);
    p.processBlock (b, midi);

    // The right output is processed from the left input, not passed through as silence.
    EXPECT_GT (b.getRMSLevel (1, 1024, 1024), 0.1f);
    EXPECT_GT (b.getRMSLevel (0, 1024, 1024), 0.1f);

    // Bypass copies the one input into the second output.
    b.makeCopyOf (dry);
    p.processBlockBypassed (b, midi);
    for (int n = 0; n < b.getNumSamples(); ++n)
        ASSERT_EQ (b.getSample (1, n), dry.getSample (0, n));
}

TEST (DriftloomProcessor, StereoBypassLeavesTheBufferAlone)
{
    KestruneDriftloom p;
    juce::AudioBuffer<float> b (2, 256);
    juce::Random r (3);
    fillNoise (b, r);
    juce::AudioBuffer<float> before (b);
    juce::MidiBuffer midi;
    p.processBlockBypassed (b, midi);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 256; ++n)
            ASSERT_EQ (b.getSample (c, n), before.getSample (c, n));
}

TEST (DriftloomProcessor, HostFacingConstants)
{
    KestruneDriftloom p;
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 0);
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.mixLock, false);
    EXPECT_EQ (p.uiWidth, 470);
    EXPECT_EQ (p.uiHeight, 260);
    EXPECT_TRUE (p.presetName.isEmpty());

    using Set = juce::AudioChannelSet;
    // The id depends on the input layout, and the third argument asks for the AudioSuite variant,
    // which has its own.
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::mono(), Set::stereo(), false), 0x6A636161);
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::stereo(), Set::stereo(), false), 0x6A636162);
    EXPECT_EQ (p.getAAXPluginIDForMainBusConfig (Set::mono(), Set::stereo(), true), 0x6A796161);
}

TEST (DriftloomProcessor, DryAtZeroMixIsTheInput)
{
    // At 0 % the cosine gain is exactly 1 and the sine exactly 0.
    KestruneDriftloom p;
    p.setParameter (0, 0.0f);
    p.setRateAndBufferSizeDetails (44100.0, 512);
    juce::AudioBuffer<float> b (2, 1000);
    juce::Random r (11);
    fillNoise (b, r);
    juce::AudioBuffer<float> dry (b);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    // Exact equality holds only if no wet signal leaks in, however small.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (b.getSample (c, n), dry.getSample (c, n));
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
