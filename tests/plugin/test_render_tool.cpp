#include "test_render_tool_support.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using rendertest::runRenderTool;

class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile ("kestrune-render-test");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, int channels, double rate, int length)
    {
        auto file = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 24, {}, 0));
        juce::AudioBuffer<float> b (channels, length);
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
    EXPECT_EQ (reader->lengthInSamples, 10000 + 22050);

    // A mono input reaches both outputs.
    juce::AudioBuffer<float> b (2, 10000);
    reader->read (&b, 0, 10000, 0, true, true);
    EXPECT_GT (b.getRMSLevel (0, 2000, 8000), 0.05f);
    EXPECT_GT (b.getRMSLevel (1, 2000, 8000), 0.05f);
}

TEST_F (RenderToolTest, BlockSizeDoesNotChangeTheModulationOutput)
{
    const auto in = writeWav ("in.wav", 2, 48000.0, 6000);
    for (const char* block : { "1", "33", "512" })
        ASSERT_EQ (runRenderTool ({ "--plugin", "driftloom", "--block", block, "--set", "Mode=0.5",
                                    in.getFullPathName(), path (juce::String ("out") + block + ".wav") })
                       .exitCode,
                   0);

    juce::AudioBuffer<float> reference (2, 6000), other (2, 6000);
    read (dir.getChildFile ("out512.wav"))->read (&reference, 0, 6000, 0, true, true);
    for (const char* block : { "1", "33" })
    {
        read (dir.getChildFile (juce::String ("out") + block + ".wav"))
            ->read (&other, 0, 6000, 0, true, true);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 6000; ++n)
                // Only the low-level dither noise, seeded from the clock, may differ between runs.
                ASSERT_NEAR (other.getSample (c, n), reference.getSample (c, n), 2e-3f) << block << " " << n;
    }
}

TEST_F (RenderToolTest, ListsParametersAfterTheSettings)
{
    const auto r =
        runRenderTool ({ "--plugin", "driftloom", "--set", "rate=0.5", "--set", "Mode=1", "--list" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto lines = juce::StringArray::fromLines (r.output.trim());
    ASSERT_EQ (lines.size(), 6);
    EXPECT_EQ (lines[0], "0\twetDry\t0.5\t50.0 %");
    EXPECT_EQ (lines[1], "1\trate\t0.5\t0.00 Hz");
    EXPECT_EQ (lines[5], "5\tMode\t1\tSymphonic");
}

TEST_F (RenderToolTest, BadInputFailsWithOneLineAndNoOutputFile)
{
    const auto good = writeWav ("in.wav", 2, 48000.0, 1000);
    dir.getChildFile ("text.wav").replaceWithText ("this is not audio");
    const auto out = path ("out.wav");

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        { { "--plugin", "driftloom", path ("missing.wav"), out }, "missing.wav" },
        { { "--plugin", "driftloom", path ("text.wav"), out }, "not an audio file" },
        { { "--plugin", "chorusbox", good.getFullPathName(), out }, "valid: driftloom" },
        { { "--plugin", "driftloom", "--set", "speed=0.5", good.getFullPathName(), out }, "wetDry, rate" },
        { { "--plugin", "driftloom", "--set", "rate=fast", good.getFullPathName(), out }, "not a number" },
        { { "--plugin", "driftloom", "--set", "rate=1.5", good.getFullPathName(), out }, "0..1" },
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
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists()) << c.args.joinIntoString (" ");
    }

    // Nothing half-written is left beside the target either.
    EXPECT_EQ (
        dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        2);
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
        for (int n = impulseAt; n < b.getNumSamples(); ++n)
            if (std::abs (b.getSample (0, n)) > 0.01f)
                return n - impulseAt;
        return -1;
    };

    const int at120 = firstEcho ("120");
    const int at60 = firstEcho ("60");
    ASSERT_GT (at120, 24000);
    EXPECT_LT (at120, 24000 + 100);
    EXPECT_NEAR (at60 - at120, 24000, 2) << at120 << " " << at60;
}
