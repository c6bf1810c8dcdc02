// kestrune-render's preset options, and the factory presets it was used to make.

#include "KestrunePresetLibrary.h"
#include "test_render_tool_support.h"
#include "test_state_support.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

using namespace statetest;

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using rendertest::runRenderTool;

juce::File writeTestWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    juce::AudioBuffer<float> b (2, 4800);
    for (int n = 0; n < 4800; ++n)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, n, 0.3f * std::sin (0.02f * (float) n * (float) (c + 1)));
    writer->writeFromAudioSampleBuffer (b, 0, 4800);
    return file;
}

juce::File factoryFolder (const juce::String& plugin)
{
    return juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory().getChildFile (
        "presets/factory/" + plugin);
}

/** Runs a preset over noise bursts and returns the output, bursts then a tail. */
template <typename Processor>
juce::AudioBuffer<float> renderPreset (Processor& p, int seconds)
{
    constexpr int rate = 48000, block = 512;
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);

    // The last part block is never rendered: it must read as silence, not as whatever the heap held.
    juce::AudioBuffer<float> out (2, seconds * rate);
    out.clear();
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);

    for (int pos = 0; pos + block <= out.getNumSamples(); pos += block)
    {
        // 100 ms bursts every 500 ms for the first second, silence afterwards.
        for (int n = 0; n < block; ++n)
        {
            const int t = pos + n;
            const float x = (t < rate && t % (rate / 2) < rate / 10) ? noise (random) : 0.0f;
            buffer.setSample (0, n, x);
            buffer.setSample (1, n, x);
        }
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, buffer, c, 0, block);
    }
    return out;
}
} // namespace

TEST (RenderPresets, WrittenPresetLoadsBackThroughTheTool)
{
    TempFolder dir;
    const auto preset = dir.folder.getChildFile ("Chorus Wash.kpreset");

    auto r = runRenderTool ({ "--plugin", "driftloom", "--set", "rate=0.25", "--set", "Mode=0.9",
                              "--write-preset", preset.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_TRUE (preset.existsAsFile());

    KestruneDriftloom p;
    ASSERT_TRUE (p.setStateFromFile (preset));
    EXPECT_EQ (p.presetName, "Chorus Wash");
    EXPECT_EQ (p.getParameter (1), 0.25f);
    EXPECT_EQ (p.getParameter (5), 0.9f);

    // --set after --preset wins; the listing shows the result.
    r = runRenderTool (
        { "--plugin", "driftloom", "--preset", preset.getFullPathName(), "--set", "depth=1", "--list" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto lines = juce::StringArray::fromLines (r.output.trim());
    EXPECT_TRUE (lines[1].startsWith ("1\trate\t0.25\t")) << lines[1];
    EXPECT_EQ (lines[2], "2\tdepth\t1\t50.00 ms\t50 ms");
    EXPECT_EQ (lines[5], "5\tMode\t0.9\tVariUpDown\t0.9");

    // Long names are cut as "Save as..." cuts them, and the extension is made ".kpreset".
    r = runRenderTool (
        { "--plugin", "gloamdeep", "--write-preset",
          dir.folder.getChildFile ("A name of forty characters, far too long.txt").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    KestruneGloamdeep g;
    ASSERT_TRUE (g.setStateFromFile (dir.folder.getChildFile ("A name of forty characters, far.kpreset")));
    EXPECT_EQ (g.presetName, "A name of forty characters, far");
}

TEST (RenderPresets, UnreadablePresetFailsWithOneLineAndNoOutput)
{
    TempFolder dir;
    const auto in = writeTestWav (dir.folder.getChildFile ("in.wav"));
    const auto out = dir.folder.getChildFile ("out.wav");
    const auto gloamdeepPreset = dir.file ("g.kpreset", "<KestruneGloamdeep Mix=\"0.2\"/>");
    const auto garbage = dir.file ("garbage.kpreset", "not a preset");

    for (const auto& preset :
         { dir.folder.getChildFile ("missing.kpreset"), gloamdeepPreset, garbage, dir.folder })
    {
        const auto r = runRenderTool ({ "--plugin", "driftloom", "--preset", preset.getFullPathName(),
                                        in.getFullPathName(), out.getFullPathName() });
        EXPECT_NE (r.exitCode, 0) << preset.getFullPathName();
        EXPECT_TRUE (r.output.contains (preset.getFileName())) << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_FALSE (out.exists());
    }

    const auto r = runRenderTool ({ "--plugin", "driftloom", "--write-preset",
                                    dir.folder.getChildFile ("no/such/folder/x.kpreset").getFullPathName() });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
}

template <typename Processor>
class FactoryPresets : public ::testing::Test
{
};

using FactoryProcessors = ::testing::Types<KestruneDriftloom, KestruneGloamdeep>;
TYPED_TEST_SUITE (FactoryPresets, FactoryProcessors);

TYPED_TEST (FactoryPresets, EveryPresetLoadsAndSoundsSane)
{
    const auto name = TypeParam().getName();
    const auto library = kestrune::state::scanPresetLibrary ({}, factoryFolder (name), {});
    ASSERT_GE (library.presetFiles.size(), 12) << factoryFolder (name).getFullPathName();

    constexpr int rate = 48000;
    for (const auto& file : library.presetFiles)
    {
        TypeParam p, wetOnly;
        ASSERT_TRUE (p.setStateFromFile (file)) << file.getFullPathName();
        EXPECT_EQ (p.presetName, file.getFileNameWithoutExtension());
        EXPECT_FALSE (file.loadFileAsString().contains ("mixLock"));
        ASSERT_TRUE (wetOnly.setStateFromFile (file));
        wetOnly.setParameter (0, 1.0f);

        const auto out = renderPreset (p, 3);
        const auto wet = renderPreset (wetOnly, 3);
        for (const auto* b : { &out, &wet })
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < b->getNumSamples(); ++n)
                    ASSERT_TRUE (std::isfinite (b->getSample (c, n))) << file.getFileName();

        // The effect is heard (not muted or silent), stays bounded, and dies down once the input stops.
        auto rms = [&] (int from, int length)
        { return wet.getRMSLevel (0, from, length) + wet.getRMSLevel (1, from, length); };
        const float effect = rms (0, rate);
        const float second = rms (rate, rate);
        const float lastHalf = rms (5 * rate / 2, rate / 2);
        EXPECT_GT (effect, 0.02f) << file.getFileName();
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 2.0f) << file.getFileName();
        EXPECT_LT (wet.getMagnitude (0, wet.getNumSamples()), 2.0f) << file.getFileName();
        EXPECT_LE (lastHalf, std::max (second, 1e-5f)) << file.getFileName();
    }
}
