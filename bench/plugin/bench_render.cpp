#include "RenderHeap.h"
#include "RenderSession.h"
#include "RenderWavFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSeconds = 60;

/** A minute of stereo 48 kHz float noise in a folder of its own, made once per process. */
struct MinuteOfAudio
{
    MinuteOfAudio()
    {
        const auto frames = (juce::int64) kRate * kSeconds;
        FloatWavWriter writer (new juce::FileOutputStream (input, 0), kRate, frames);

        juce::AudioBuffer<float> block (2, 48000);
        juce::Random random (1);
        for (juce::int64 done = 0; done < frames; done += block.getNumSamples())
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < block.getNumSamples(); ++n)
                    block.setSample (c, n, 0.5f * (random.nextFloat() - 0.5f));
            writer.writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
    }

    juce::TemporaryFile folder;
    juce::File input = (folder.getFile().createDirectory(), folder.getFile().getChildFile ("in.wav"));
    juce::File output = folder.getFile().getChildFile ("out.wav");
};

const MinuteOfAudio& minute()
{
    static const MinuteOfAudio files;
    return files;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** One kestrune-render run of the minute through a Gloamdeep network (or its bypass when network is
    null), in this process: the plug-in's construction, reading, converting, processing, writing and
    moving the file into place. What the tool costs is the run's wall-clock time less the plug-in's
    block calls (tool_ms), and tool_pct weighs it against that processing time. build_ms is the part
    of tool_ms spent building the plug-in instance, which is mostly the first touch of its delay
    memory. After the first iteration the heap and the page cache are warm, as they are for the later
    files of a batch; the First cases, one iteration in a fresh process, show what a single render
    pays. */
void renderMinute (benchmark::State& state, const char* network)
{
    // The heap as the tool sets it up.
    prepareRenderHeap();

    RenderOptions options;
    options.plugin = "gloamdeep";
    options.inputs.add (minute().input);
    options.output = minute().output;
    options.bypass = network == nullptr;
    if (network != nullptr)
        options.settings.push_back ({ "Mode", network, -1.0 });

    double tool = 0.0, plugin = 0.0, build = 0.0;
    for (auto _ : state)
    {
        std::ostringstream out, err;
        RenderTimes times;
        const auto start = wallSeconds();
        const int result = runRender (options, out, err, &times);
        const auto wall = wallSeconds() - start;

        if (result != 0)
        {
            state.SkipWithError (err.str().c_str());
            return;
        }

        state.SetIterationTime (wall);
        tool += wall - times.pluginSeconds;
        plugin += times.pluginSeconds;
        build += times.buildSeconds;
    }

    const auto iterations = (double) state.iterations();
    state.counters["plugin_ms"] = 1000.0 * plugin / iterations;
    state.counters["tool_ms"] = 1000.0 * tool / iterations;
    state.counters["build_ms"] = 1000.0 * build / iterations;
    if (plugin > 0.0)
        state.counters["tool_pct"] = 100.0 * tool / plugin;
}

void registerRenders()
{
    // The two cheapest networks set the bar; the costliest shows how the share shrinks.
    for (const char* network : { (const char*) nullptr, "Virgo", "Lyra", "Pleiades" })
    {
        const std::string name = std::string ("Render/") + (network != nullptr ? network : "bypass");
        benchmark::RegisterBenchmark (name.c_str(), renderMinute, network)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + "/First").c_str(), renderMinute, network)
            ->Iterations (1)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond);
    }
}

const bool registered = (registerRenders(), true);
} // namespace
