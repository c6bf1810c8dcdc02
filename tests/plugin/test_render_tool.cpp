#include "RenderSession.h"
#include "test_render_tool_support.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace
{
using rendertest::runRenderTool;

// Every test on this fixture gets its own directory, so file names can repeat between tests and
// counts of leftover files stay exact.
class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; nothing exists on disk until the directory is
        // created.
        dir = juce::File::createTempFile ("kestrune-render-test");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, int channels, double rate, int length)
    {
        auto file = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        // The writer owns the file stream, and both are closed when the function returns, so the
        // tool sees a complete file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 24, {}, 0));
        juce::AudioBuffer<float> b (channels, length);
        // Channel c carries c + 1 times the base frequency, so the channels differ; 0.03 radians a
        // sample is about 229 Hz at 48 kHz.
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
                b.setSample (c, n, 0.5f * std::sin (0.03f * (float) n * (float) (c + 1)));
        writer->writeFromAudioSampleBuffer (b, 0, length);
        return file;
    }

    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& f)
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (m.createReaderFor (f));
    }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    /** The whole file as float samples; an empty buffer when it cannot be read. */
    static juce::AudioBuffer<float> readAll (const juce::File& f)
    {
        auto reader = read (f);
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    // Compares bits, not values, so 0.0 and -0.0 count as different. Two empty buffers are also
    // unequal: readAll returns one for an unreadable file, and two failed renders must not pass as
    // a match.
    static bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples()
            || a.getNumSamples() == 0)
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                             sizeof (float) * (size_t) a.getNumSamples())
                != 0)
                return false;
        return true;
    }

    /** Renders and returns the output; args come before the two file names. */
    juce::AudioBuffer<float> render (juce::StringArray args, const juce::File& in,
                                     const juce::String& outName)
    {
        args.add (in.getFullPathName());
        args.add (path (outName));
        const auto r = runRenderTool (args);
        // A failure is recorded without leaving the function, since the fatal ASSERT macros need a
        // void return; the caller may then get an empty buffer, which sameSamples rejects.
        EXPECT_EQ (r.exitCode, 0) << args.joinIntoString (" ") << "\n" << r.output;
        return readAll (dir.getChildFile (outName));
    }

    juce::File dir;
};
} // namespace

TEST_F (RenderToolTest, RendersStereoFloatAtTheInputRateWithTail)
{
    const auto in = writeWav ("in.wav", 1, 44100.0, 10000);
    const auto r = runRenderTool ({ "--plugin", "driftloom", "--set", "wetDry=1", "--tail", "0.5",
                                    in.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    auto reader = read (dir.getChildFile ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    // Half a second of tail at 44100 Hz adds 22050 samples.
    EXPECT_EQ (reader->lengthInSamples, 10000 + 22050);

    // A mono input reaches both outputs.
    juce::AudioBuffer<float> b (2, 10000);
    reader->read (&b, 0, 10000, 0, true, true);
    // Measuring starts at sample 2000 to leave out the onset. The input sine has an RMS of about
    // 0.35, so 0.05 asks only for a clearly present signal.
    EXPECT_GT (b.getRMSLevel (0, 2000, 8000), 0.05f);
    EXPECT_GT (b.getRMSLevel (1, 2000, 8000), 0.05f);
}

TEST_F (RenderToolTest, RatesOutsideTheSupportedRangeFailWithOneLineAndTheEndsRender)
{
    // A float WAV's header carries whatever rate its writer put there.
    const auto wavAtRate = [this] (uint32_t rate)
    {
        juce::MemoryOutputStream out;
        const int frames = 64;
        out.write ("RIFF", 4);
        out.writeInt (36 + frames * 8);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (3);
        out.writeShort (2);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * 8u));
        out.writeShort (8);
        out.writeShort (32);
        out.write ("data", 4);
        out.writeInt (frames * 8);
        for (int n = 0; n < 2 * frames; ++n)
            out.writeFloat (0.25f * std::sin (0.1f * (float) n));
        auto file = dir.getChildFile ("at-" + juce::String (rate) + ".wav");
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    };

    for (const char* plugin : { "driftloom", "gloamdeep" })
    {
        for (uint32_t rate : { 0u, 1u, 7999u, 768001u, 1000000000u })
        {
            const auto in = wavAtRate (rate);
            const auto r = runRenderTool ({ "--plugin", plugin, in.getFullPathName(), path ("out.wav") });
            EXPECT_EQ (r.exitCode, 1) << plugin << " at " << rate << "\n" << r.output;
            // No reader takes a WAV file without a rate.
            EXPECT_TRUE (r.output.contains (
                rate == 0 ? "not an audio file JUCE can read: " + in.getFullPathName()
                          : "unsupported sample rate " + juce::String (rate) + " Hz in "
                                + in.getFullPathName() + "; the plug-ins run at 8000 to 768000 Hz"))
                << r.output;
            EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        }

        for (uint32_t rate : { 8000u, 768000u })
        {
            const auto out = render ({ "--plugin", plugin }, wavAtRate (rate), "end.wav");
            EXPECT_EQ (out.getNumSamples(), 64) << plugin << " at " << rate;
            EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.0f) << plugin << " at " << rate;
            auto reader = read (dir.getChildFile ("end.wav"));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->sampleRate, (double) rate);
        }
    }
}

TEST_F (RenderToolTest, BlockSizeDoesNotChangeTheModulationOutput)
{
    // With a fixed seed even the low-level dither noise repeats, so the outputs match exactly.
    const auto in = writeWav ("in.wav", 2, 48000.0, 6000);
    const auto reference =
        render ({ "--plugin", "driftloom", "--seed", "3", "--set", "Mode=0.5" }, in, "out512.wav");
    // 6000 samples do not divide evenly by 33 or 4096: the last blocks hold 27 and 1904 samples,
    // so short final blocks are covered too.
    for (const char* block : { "1", "33", "4096" })
        EXPECT_TRUE (sameSamples (
            render ({ "--plugin", "driftloom", "--seed", "3", "--block", block, "--set", "Mode=0.5" }, in,
                    juce::String ("out") + block + ".wav"),
            reference))
            << block;
}

TEST_F (RenderToolTest, ListsParametersAfterTheSettings)
{
    const auto r =
        runRenderTool ({ "--plugin", "driftloom", "--set", "rate=0.5", "--set", "Mode=1", "--list" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto lines = juce::StringArray::fromLines (r.output.trim());
    ASSERT_EQ (lines.size(), 6);
    // The columns are index, name, normalised value, display text and a text that --set accepts.
    EXPECT_EQ (lines[0], "0\twetDry\t0.5\t50.0 %\t50 %");
    // rate spans -10 to 10 Hz, so the normalised 0.5 is 0 Hz.
    EXPECT_EQ (lines[1], "1\trate\t0.5\t0.00 Hz\t0 Hz");
    EXPECT_EQ (lines[5], "5\tMode\t1\tSymphonic\tSymphonic");
}

TEST_F (RenderToolTest, BadInputFailsWithOneLineAndNoOutputFile)
{
    // 1000 samples at 48 kHz last 0.0208 s, which the late-automation message prints as 0.021 s; a
    // change at 0.03 s is therefore too late.
    const auto good = writeWav ("in.wav", 2, 48000.0, 1000);
    dir.getChildFile ("text.wav").replaceWithText ("this is not audio");
    const auto out = path ("out.wav");

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    // A plain number from 0 to 1 is a normalised value, so rate=11 is read as Hz and judged
    // against that range. For the seed, 4294967296 is one more than the largest unsigned 32-bit
    // value.
    const Case cases[] = {
        { { "--plugin", "driftloom", path ("missing.wav"), out }, "missing.wav" },
        { { "--plugin", "driftloom", path ("text.wav"), out }, "not an audio file" },
        { { "--plugin", "chorusbox", good.getFullPathName(), out }, "valid: driftloom" },
        { { "--plugin", "driftloom", "--set", "speed=0.5", good.getFullPathName(), out }, "wetDry, rate" },
        { { "--plugin", "driftloom", "--set", "rate=fast", good.getFullPathName(), out },
          "value of rate: cannot read \"fast\"; it takes a normalised value from 0 to 1 or a value from -10 "
          "to "
          "10 Hz; for example rate=0.2 Hz" },
        { { "--plugin", "driftloom", "--set", "rate=11", good.getFullPathName(), out },
          "value of rate: 11 lies outside -10 to 10 Hz" },
        { { "--plugin", "driftloom", "--set", "Mode=Ochoo", good.getFullPathName(), out },
          "for example Mode=Ocho" },
        { { "--plugin", "driftloom", "--set", "wetDry=1@soon", good.getFullPathName(), out },
          "the time after @ must be seconds from 0, got \"soon\"" },
        { { "--plugin", "driftloom", "--set", "wetDry=1@-1", good.getFullPathName(), out },
          "seconds from 0" },
        { { "--plugin", "driftloom", "--set", "wetDry=1@0.03", good.getFullPathName(), out },
          "wetDry=1@0.03 lies after the end of the render at 0.021 s (input plus --tail)" },
        { { "--plugin", "driftloom", "--seed", "-1", good.getFullPathName(), out },
          "--seed needs a whole number" },
        { { "--plugin", "driftloom", "--seed", "4294967296", good.getFullPathName(), out },
          "0 to 4294967295" },
        { { "--plugin", "driftloom", "--seed", "1.5", good.getFullPathName(), out }, "--seed" },
        { { "--plugin", "driftloom", "--out-dir", path ("batch") }, "--out-dir needs at least one IN.wav" },
        { { "--plugin", "driftloom", "--frobnicate", good.getFullPathName(), out },
          "--help lists the options" },
        { { "--plugin", "driftloom", "--block", "0", good.getFullPathName(), out }, "--block" },
        { { "--plugin", "driftloom", good.getFullPathName(), path ("no/such/dir/out.wav") }, "cannot write" },
        { { "--plugin", "driftloom", good.getFullPathName() }, "expected IN.wav and OUT.wav" },
        { { good.getFullPathName(), out }, "--plugin is required" },
    };

    for (const auto& c : cases)
    {
        const auto r = runRenderTool (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (c.mentions)) << r.output;
        // The message must stay on one line, with no usage text after it.
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists()) << c.args.joinIntoString (" ");
    }

    // Nothing half-written is left beside the target either.
    EXPECT_EQ (
        dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        2);
    // The two entries counted above are in.wav and text.wav, so the failed --out-dir case has made
    // no directory. That count skips hidden files, hence the separate look for names starting with
    // a dot.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST_F (RenderToolTest, TempoFromBpmDrivesTheSyncedDelay)
{
    // An impulse through the reverb/delay, wet only, with quarter-note echoes: the first echo
    // moves by the difference of the two beat lengths. The impulse comes late enough for the
    // delay to have glided from its default to the synced time.
    const auto in = dir.getChildFile ("impulse.wav");
    const int impulseAt = 4 * 48000;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in), 48000.0, 2, 32, {}, 0));
        // The input ends 64 samples after the impulse, so the echo falls into the tail; 1.5 s is
        // 72000 samples, enough for the 48000 of a beat at 60 BPM.
        juce::AudioBuffer<float> b (2, impulseAt + 64);
        b.clear();
        b.setSample (0, impulseAt, 1.0f);
        b.setSample (1, impulseAt, 1.0f);
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    auto firstEcho = [&] (const char* bpm)
    {
        const auto out = path (juce::String ("echo") + bpm + ".wav");
        const auto r =
            runRenderTool ({ "--plugin", "gloamdeep", "--set", "Mix=1", "--set", "DelaySync=0.5", "--set",
                             "DelayNote=0.5714286", "--set", "Feedback=0", "--set", "ModDepth=0", "--bpm",
                             bpm, "--tail", "1.5", in.getFullPathName(), out });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        auto reader = read (juce::File (out));
        if (reader == nullptr)
            return -1;
        juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        // With the mix fully wet the impulse itself is not expected in the output, so the search
        // can start at its position. A result of -1 means no echo above 0.01, or no readable file.
        for (int n = impulseAt; n < b.getNumSamples(); ++n)
            if (std::abs (b.getSample (0, n)) > 0.01f)
                return n - impulseAt;
        return -1;
    };

    // A beat lasts 60 / BPM seconds: 24000 samples at 120 BPM and 48000 at 60. Any fixed extra
    // delay, allowed up to 99 samples here, cancels in the difference, so that may be off by only
    // 2.
    const int at120 = firstEcho ("120");
    const int at60 = firstEcho ("60");
    ASSERT_GT (at120, 24000);
    EXPECT_LT (at120, 24000 + 100);
    EXPECT_NEAR (at60 - at120, 24000, 2) << at120 << " " << at60;
}

TEST_F (RenderToolTest, HelpListsEveryOptionAndVersionNamesBothPlugins)
{
    for (const char* flag : { "--help", "-h" })
    {
        // Help wins over anything else on the line, even a line that would fail.
        const auto r = runRenderTool ({ flag, "--plugin", "nosuch" });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto lines = juce::StringArray::fromLines (r.output);
        EXPECT_TRUE (lines[0].startsWith ("usage: kestrune-render")) << r.output;
        // The space after NAME=VALUE keeps that entry from matching the NAME=VALUE@SEC line too,
        // which would make its count two.
        for (const char* option : { "--plugin", "--preset", "--set NAME=VALUE ", "--set NAME=VALUE@SEC",
                                    "--seed", "--block", "--bpm", "--tail", "--bypass", "--stats",
                                    "--out-dir", "--list", "--write-preset", "--version", "-h, --help" })
        {
            int found = 0;
            for (const auto& line : lines)
                found += line.trimStart().startsWith (option) ? 1 : 0;
            EXPECT_EQ (found, 1) << option << "\n" << r.output;
        }
    }

    const auto r = runRenderTool ({ "--version" });
    EXPECT_EQ (r.exitCode, 0);
    // The full text is compared, so a new version of either plug-in has to be entered here as
    // well.
    EXPECT_EQ (r.output, "KestruneDriftloom 1.2.8\nKestruneGloamdeep 4.0.0\n");
}

TEST_F (RenderToolTest, SeedMakesRendersRepeatBitForBit)
{
    // TZFlange+ sweeps its delays with the random oscillators, so a different seed is audible.
    const auto in = writeWav ("in.wav", 2, 48000.0, 24000);
    const juce::StringArray tz{ "--plugin", "driftloom", "--set",      "Mode=TZFlange+", "--set",
                                "wetDry=1", "--set",     "depth=5 ms", "--set",          "rate=1 Hz" };

    auto withSeed = [&] (const char* seed, const char* outName)
    {
        auto args = tz;
        args.addArray ({ "--seed", seed });
        return render (args, in, outName);
    };

    const auto a = withSeed ("42", "a.wav");
    EXPECT_TRUE (sameSamples (a, withSeed ("42", "b.wav")));
    const auto c = withSeed ("43", "c.wav");
    // sameSamples also returns false for unequal lengths, so equal lengths are established first;
    // the subtraction below needs them as well.
    ASSERT_EQ (c.getNumSamples(), a.getNumSamples());
    EXPECT_FALSE (sameSamples (a, c));

    // Not the dither alone: the sweeps differ audibly.
    juce::AudioBuffer<float> difference (a);
    difference.addFrom (0, 0, c, 0, 0, c.getNumSamples(), -1.0f);
    // Covers samples 4800 to 23999, leaving out the first 0.1 s; the limit of 0.001 is 60 dB below
    // full scale.
    EXPECT_GT (difference.getRMSLevel (0, 4800, 19200), 1e-3f);

    // The reverb/delay has no random source at all: two plain renders already agree.
    const juce::StringArray gloamdeep{ "--plugin", "gloamdeep", "--set", "Mode=Scorpio", "--tail", "0.5" };
    EXPECT_TRUE (sameSamples (render (gloamdeep, in, "g1.wav"), render (gloamdeep, in, "g2.wav")));
}

TEST_F (RenderToolTest, SettingsMadeBeforeTheRenderSoundAsTheSamePreset)
{
    // An impulse after silence: a delay that glided in from the default would move its echoes.
    const auto in = dir.getChildFile ("impulse.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> b (2, 24000);
        b.clear();
        b.setSample (0, 4800, 0.5f);
        b.setSample (1, 4800, 0.5f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    struct Case
    {
        const char* plugin;
        juce::StringArray settings;
    };
    const Case cases[] = {
        { "gloamdeep",
          { "Mode=Orion", "Mix=1", "Delay_Ms=0.35", "DelayWarp=0.6", "ModDepth=0.9", "Feedback=0.7" } },
        { "gloamdeep", { "Mode=Hydra", "Mix=0.8", "Delay_Ms=0.2", "DelayWarp=0.3", "ModDepth=0.1" } },
        { "driftloom", { "Mode=Ensemble360", "wetDry=1", "depth=0.8", "manual=0.2", "feedback=0.8" } },
        { "driftloom", { "Mode=TZFlange-", "wetDry=0.7", "depth=0.3", "manual=0.9", "rate=0.7" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.plugin) + " " + c.settings.joinIntoString (" "));
        juce::StringArray base{ "--plugin", c.plugin, "--seed", "7", "--tail", "1.5" };
        auto withSet = base;
        for (const auto& setting : c.settings)
            withSet.addArray ({ "--set", setting });

        auto writePreset = withSet;
        writePreset.addArray ({ "--write-preset", path ("settings.kpreset") });
        ASSERT_EQ (runRenderTool (writePreset).exitCode, 0);

        auto withPreset = base;
        withPreset.addArray ({ "--preset", path ("settings.kpreset") });

        const auto set = render (withSet, in, "set.wav");
        const auto preset = render (withPreset, in, "preset.wav");
        ASSERT_GT (set.getNumSamples(), 24000);
        EXPECT_GT (set.getMagnitude (0, 4800, set.getNumSamples() - 4800), 1e-3f);
        EXPECT_TRUE (sameSamples (set, preset));
    }
}

TEST_F (RenderToolTest, AutomationLandsBeforeTheFirstBlockAtOrAfterItsSample)
{
    // The mix changes only the output gains, never what the delay lines hold, so a render with a
    // change equals the two fixed renders spliced where the change takes effect.
    const auto in = writeWav ("in.wav", 2, 48000.0, 12000);
    const juce::StringArray common{ "--plugin", "driftloom",    "--seed", "5",
                                    "--set",    "Mode=Doubler", "--set",  "wetDry=20 %" };

    struct Case
    {
        const char* block;
        // Seconds become samples by rounding to the nearest: 0.1000104 s is 4800.499 samples and
        // 0.10666667 s is 5120.0002. Rounding up would move the first to 4801 and push the second
        // past the block start at 5120, on to 5632.
        const char* seconds;
        // The first block start at or after the rounded sample. For 0.1 s that sample is 4800;
        // 4800 / 512 = 9.375, so the change waits for block start 10 * 512 = 5120.
        int landsAt;
    } const cases[] = {
        { "1", "0.1", 4800 },          // --block 1: on the sample itself
        { "1", "0.1000104", 4800 },    // rounded to the nearest sample
        { "512", "0.1", 5120 },        // 4800 is inside the tenth block; the change waits for the next one
        { "512", "0.10666667", 5120 }, // exactly on a block start
        { "33", "0", 0 },
    };

    for (const auto& c : cases)
    {
        auto args = common;
        args.addArray ({ "--block", c.block });
        const auto before = render (args, in, "before.wav");
        auto after = args;
        // A later --set of the same parameter replaces the earlier one, so 90 % stands instead of
        // 20 %.
        after.addArray ({ "--set", "wetDry=90 %" });
        const auto changed = render (after, in, "after.wav");
        auto automated = args;
        automated.addArray ({ "--set", juce::String ("wetDry=90 %@") + c.seconds });
        const auto result = render (automated, in, "automated.wav");

        ASSERT_EQ (result.getNumSamples(), 12000);
        // Samples before landsAt come from the 20 % render, the rest from the 90 % one; with
        // landsAt 0 the splice is the 90 % render alone.
        juce::AudioBuffer<float> spliced (before);
        for (int ch = 0; ch < 2; ++ch)
            spliced.copyFrom (ch, c.landsAt, changed, ch, c.landsAt, 12000 - c.landsAt);
        EXPECT_TRUE (sameSamples (result, spliced)) << c.block << " @" << c.seconds;
        // If the two renders agreed at this sample, a change landing one sample late would go
        // unnoticed. Sample 0 is left out because the input sine starts at zero there.
        if (c.landsAt > 0)
        {
            EXPECT_NE (before.getSample (0, c.landsAt), changed.getSample (0, c.landsAt));
        }
    }
}

TEST_F (RenderToolTest, AutomationAppliesInTimeOrderThenCommandLineOrder)
{
    const auto in = writeWav ("in.wav", 1, 48000.0, 9600);
    const juce::StringArray common{ "--plugin", "driftloom", "--seed",    "9",      "--block",
                                    "1",        "--set",     "Mode=Ocho", "--tail", "0.1" };

    auto fixed = [&] (const char* mix, const char* name)
    {
        auto args = common;
        args.addArray ({ "--set", juce::String ("wetDry=") + mix });
        return render (args, in, name);
    };
    const auto at10 = fixed ("10 %", "m10.wav");
    const auto at70 = fixed ("70 %", "m70.wav");
    const auto at40 = fixed ("40 %", "m40.wav");

    // Given out of order: 70 % at 0.1 s, 10 % from the start, then two at 0.15 s of which the later
    // on the line wins; the last lands inside the tail.
    auto args = common;
    args.addArray ({ "--set", "wetDry=70 %@0.1", "--set", "wetDry=10 %", "--set", "wetDry=0.9@0.15", "--set",
                     "wetDry=40 %@0.15" });
    const auto result = render (args, in, "automated.wav");

    ASSERT_EQ (result.getNumSamples(), 9600 + 4800);
    juce::AudioBuffer<float> expected (at10);
    for (int ch = 0; ch < 2; ++ch)
    {
        // 0.1 s is sample 4800 and 0.15 s is sample 7200, both before the input ends at 9600; the
        // 40 % then holds through the tail up to 14400.
        expected.copyFrom (ch, 4800, at70, ch, 4800, 2400);
        expected.copyFrom (ch, 7200, at40, ch, 7200, 14400 - 7200);
    }
    EXPECT_TRUE (sameSamples (result, expected));

    // Inside the tail is allowed; past it is not.
    auto late = common;
    // Input and tail last 14400 / 48000 = 0.3 s, so 0.31 s lies past the end.
    late.addArray ({ "--set", "wetDry=1@0.31", in.getFullPathName(), path ("late.wav") });
    const auto r = runRenderTool (late);
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("wetDry=1@0.31 lies after the end of the render at 0.300 s")) << r.output;
    EXPECT_FALSE (dir.getChildFile ("late.wav").exists());
}

TEST_F (RenderToolTest, BatchRendersEveryInputWithAFreshInstanceAndGoesOnAfterAFailure)
{
    // The two good files differ in channels, rate and length, so settings kept from the first
    // would spoil the second.
    const auto first = writeWav ("first.wav", 2, 48000.0, 4000);
    const auto second = writeWav ("second.wav", 1, 44100.0, 3000);
    dir.getChildFile ("broken.wav").replaceWithText ("this is not audio");
    const juce::StringArray options{ "--plugin", "gloamdeep", "--set",  "Mode=Orion",
                                     "--set",    "Mix=60 %",  "--tail", "0.25" };

    auto args = options;
    // The bad files sit between the good ones, so second.wav is reached only if the batch goes on
    // after a failure.
    args.addArray ({ "--out-dir", path ("rendered"), first.getFullPathName(), path ("broken.wav"),
                     path ("missing.wav"), second.getFullPathName() });
    const auto r = runRenderTool (args);
    EXPECT_EQ (r.exitCode, 1) << r.output;

    const auto lines = juce::StringArray::fromLines (r.output.trim());
    ASSERT_EQ (lines.size(), 4) << r.output;
    EXPECT_TRUE (lines[1].contains ("broken.wav: not an audio file")) << lines[1];
    EXPECT_TRUE (lines[2].contains ("missing.wav: cannot read input")) << lines[2];

    const auto out = dir.getChildFile ("rendered");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // Each output is what a render of that file alone gives: no tail carried over from the file before.
    EXPECT_TRUE (
        sameSamples (readAll (out.getChildFile ("first.wav")), render (options, first, "alone1.wav")));
    const auto secondOut = readAll (out.getChildFile ("second.wav"));
    EXPECT_TRUE (sameSamples (secondOut, render (options, second, "alone2.wav")));
    // The tail is counted at the file's own rate: 0.25 s at 44100 Hz is 11025 samples.
    EXPECT_EQ (secondOut.getNumSamples(), 3000 + 11025);

    // Outputs that would overwrite an input of the batch or an earlier output are refused; the rest render.
    const auto more = dir.getChildFile ("more");
    // A second file named second.wav in another directory, so that two inputs of the next batch
    // map to the same output.
    ASSERT_TRUE (more.createDirectory());
    ASSERT_TRUE (out.getChildFile ("second.wav").copyFileTo (more.getChildFile ("second.wav")));
    // Outputs take the input's name inside dir. The first input maps to itself; rendered/first.wav
    // maps to dir's first.wav, which is the first input; rendered/second.wav and more/second.wav
    // both map to dir's second.wav, and the earlier one gets it.
    const auto again = runRenderTool (
        { "--plugin", "driftloom", "--out-dir", dir.getFullPathName(), first.getFullPathName(),
          out.getChildFile ("first.wav").getFullPathName(), out.getChildFile ("second.wav").getFullPathName(),
          more.getChildFile ("second.wav").getFullPathName() });
    EXPECT_EQ (again.exitCode, 1);
    const auto againLines = juce::StringArray::fromLines (again.output.trim());
    ASSERT_EQ (againLines.size(), 4) << again.output;
    EXPECT_TRUE (
        againLines[0].endsWith ("first.wav: its output " + first.getFullPathName() + " is the input itself"))
        << again.output;
    EXPECT_TRUE (againLines[1].endsWith ("is another input")) << again.output;
    // dir already holds a second.wav, but it is no input of this batch, so it may be overwritten.
    EXPECT_EQ (againLines[2], "wrote " + dir.getChildFile ("second.wav").getFullPathName());
    EXPECT_TRUE (againLines[3].endsWith ("is also another input's output")) << again.output;
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST_F (RenderToolTest, ListTextsGoBackThroughSetUnchanged)
{
    // Odd values everywhere; the fifth column fed back through --set must list the same normalised values.
    for (const auto& plugin : { "driftloom", "gloamdeep" })
    {
        // Created here only for its parameter names and count; the settings themselves go to the
        // tool.
        auto p = createRenderProcessor (plugin);
        juce::StringArray args{ "--plugin", plugin };
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        const int numParameters = p->getNumParameters();
        // A different value for each parameter: 0.137, 0.187, 0.237 and so on. They stay below 1
        // up to index 17, and a plain number has to lie within 0 to 1 to count as normalised.
        for (int i = 0; i < numParameters; ++i)
            args.addArray (
                { "--set", p->getParameterName (i) + "=" + juce::String (0.137f + 0.05f * (float) i) });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        args.add ("--list");

        const auto first = runRenderTool (args);
        ASSERT_EQ (first.exitCode, 0) << first.output;
        const auto listed = juce::StringArray::fromLines (first.output.trim());
        ASSERT_EQ (listed.size(), numParameters);

        juce::StringArray again{ "--plugin", plugin };
        for (const auto& line : listed)
        {
            const auto columns = juce::StringArray::fromTokens (line, "\t", "");
            ASSERT_EQ (columns.size(), 5) << line;
            again.addArray ({ "--set", columns[1] + "=" + columns[4] });
        }
        again.add ("--list");

        const auto second = runRenderTool (again);
        ASSERT_EQ (second.exitCode, 0) << second.output;
        // The whole listing is compared, so a fifth-column text too coarse to bring back the same
        // normalised value fails.
        EXPECT_EQ (second.output, first.output) << again.joinIntoString (" ");
    }
}

TEST_F (RenderToolTest, StatsGiveTheAudioLengthAndThePluginsShareOfTheTime)
{
    const auto in = writeWav ("in.wav", 2, 44100.0, 44100);
    const auto r = runRenderTool (
        { "--plugin", "gloamdeep", "--stats", "--tail", "0.5", in.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // "  1.500 s of audio in 0.012 s (125x realtime); in the plug-in 0.008 s, 0.008 s CPU"
    const auto line = juce::StringArray::fromLines (r.output)[1].trim();
    // One second of input plus half a second of tail makes 1.500 s.
    ASSERT_TRUE (line.startsWith ("1.500 s of audio in ")) << r.output;
    const auto render = line.fromFirstOccurrenceOf ("audio in ", false, false).getDoubleValue();
    const auto plugin = line.fromFirstOccurrenceOf ("in the plug-in ", false, false).getDoubleValue();
    // The first "s, " in the line comes after the plug-in time, so this picks up the CPU time.
    const auto cpu = line.fromFirstOccurrenceOf ("s, ", false, false).getDoubleValue();
    EXPECT_TRUE (line.endsWith (" s CPU")) << line;
    EXPECT_GT (plugin, 0.0) << line;
    EXPECT_LE (plugin, render) << line;
    EXPECT_GT (cpu, 0.0) << line;

    // Without --stats nothing but the written file is reported.
    EXPECT_EQ (runRenderTool ({ "--plugin", "gloamdeep", in.getFullPathName(), path ("out2.wav") }).output,
               "wrote " + path ("out2.wav") + "\n");
}

TEST (RenderToolOptions, AnEmptyValueIsAnErrorNotASilentNone)
{
    // As an unset shell variable gives: "--preset $PRESET" must not quietly render without a preset.
    // Parsed directly, since a child process launcher may drop empty arguments.
    for (const char* option : { "--preset", "--write-preset", "--out-dir", "--plugin", "--set" })
        for (const char* empty : { "", "  " })
        {
            RenderOptions options;
            juce::String error;
            // A valid --plugin comes first, so its absence cannot cause the error; when --plugin
            // is also the option under test, the empty second one must still be refused. Two
            // spaces count as empty too.
            EXPECT_FALSE (parseRenderOptions ({ "--plugin", "gloamdeep", option, empty, "in.wav", "out.wav" },
                                              options, error))
                << option;
            EXPECT_EQ (error, juce::String (option) + " needs a value, got an empty one");
        }
}
