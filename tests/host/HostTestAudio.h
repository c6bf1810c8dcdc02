#pragma once

// The test signal the host tests feed the plug-ins, and what the render tool makes of it: the
// reference every format is held to.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ctime>

namespace kestrune::hosttest
{
/** A tone with a little noise, different in the two channels. */
inline juce::AudioBuffer<float> testSignal (int length)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (1234);
    for (int n = 0; n < length; ++n)
    {
        const float tone = 0.4f * std::sin (0.031f * (float) n);
        b.setSample (0, n, tone + 0.1f * (r.nextFloat() - 0.5f));
        b.setSample (1, n, 0.6f * tone - 0.1f * (r.nextFloat() - 0.5f));
    }
    return b;
}

/** Index of the first sample that differs in either channel of two stereo buffers, or -1. */
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int n = 0; n < a.getNumSamples(); ++n)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, n) != b.getSample (ch, n))
                return n;
    return -1;
}

/** input at 48 kHz through this build's render tool, run with --plugin renderName and arguments. */
inline juce::AudioBuffer<float> renderWithTool (const char* renderName, const juce::AudioBuffer<float>& input,
                                                const juce::StringArray& arguments)
{
    const auto dir = juce::File::createTempFile ("kestrune-host-render");
    dir.createDirectory();
    const auto in = dir.getChildFile ("in.wav");
    const auto out = dir.getChildFile ("out.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }

    juce::StringArray command{ KESTRUNE_RENDER_BINARY, "--plugin", renderName };
    command.addArray (arguments);
    command.addArray ({ in.getFullPathName(), out.getFullPathName() });

    juce::ChildProcess child;
    EXPECT_TRUE (child.start (command));
    const auto log = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    EXPECT_EQ (child.getExitCode(), 0u) << log;

    juce::AudioBuffer<float> result (2, input.getNumSamples());
    result.clear();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
    if (reader != nullptr)
        reader->read (&result, 0, input.getNumSamples(), 0, true, true);
    dir.deleteRecursively();
    return result;
}
/** hosted against what the render tool makes of input at 120 BPM with the random seed of the clock
    second the instance was made in, plus the arguments given: sound, and the same to the sample. */
inline void expectTheRenderToolsOutput (const juce::AudioBuffer<float>& hosted, const char* renderName,
                                        const juce::AudioBuffer<float>& input, std::time_t seed,
                                        const juce::StringArray& arguments)
{
    juce::StringArray options{ "--seed", juce::String ((juce::int64) seed), "--bpm", "120" };
    options.addArray (arguments);
    const auto reference = renderWithTool (renderName, input, options);
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
    EXPECT_EQ (firstDifference (hosted, reference), -1);
}
} // namespace kestrune::hosttest
