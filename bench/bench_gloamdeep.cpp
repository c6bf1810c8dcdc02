// Reverb/delay engine cost per mode: stereo, 48 kHz, in 512-sample host buffers and in 32-sample ones
// (the network block itself, where the per-buffer work weighs most).

#include "KPlug_Gloamdeep.h"
#include "KestruneGloamdeepParameters.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kMaxBufferSize = 512;
constexpr double kSampleRate = 48000.0;

using kestrune::gloamdeep::kModeNames;

/** The engine cost per mode. With clearEvery above 0, the engine clears its memory every clearEvery
    buffers of 512 samples, as a host automating Clear or loading presets would, so the lines are never
    written all round and every read checks for cleared slots. */
void RunMode (benchmark::State& state, int clearEvery)
{
    const int mode = (int) state.range (0);
    const int bufferSize = (int) state.range (1);
    auto engine = std::make_unique<KPlug_Gloamdeep>();
    engine->SetSampleRate ((int) kSampleRate);
    // Mode engine value m + 1 selects mode m; busy settings so every path does work.
    engine->SetParameter (KPlug_Gloamdeep::kMode, (float) (mode + 1) / 24.0f);
    engine->SetParameter (KPlug_Gloamdeep::kWarp, 0.5f);
    engine->SetParameter (KPlug_Gloamdeep::kDensity, 0.6f);
    engine->SetParameter (KPlug_Gloamdeep::kFeedback, 0.7f);
    engine->SetParameter (KPlug_Gloamdeep::kLowCut, 0.05f);
    engine->SetParameter (KPlug_Gloamdeep::kHighCut, 0.6f);
    if (engine->mode != mode)
    {
        // A row must time the network it is labelled with.
        state.SkipWithError ("mode value did not select the mode");
        return;
    }

    std::vector<float> left (kMaxBufferSize), right (kMaxBufferSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::vector<float> sourceL (kMaxBufferSize), sourceR (kMaxBufferSize);
    for (int i = 0; i < kMaxBufferSize; ++i)
    {
        sourceL[(size_t) i] = noise (rng);
        sourceR[(size_t) i] = noise (rng);
    }

    int buffers = 0;
    for (auto _ : state)
    {
        if (clearEvery > 0 && ++buffers % clearEvery == 0)
            engine->Reset();
        // The source advances through the 512 samples, so short buffers see the same signal.
        for (int start = 0; start < kMaxBufferSize; start += bufferSize)
            engine->ProcessHostBuffer (sourceL.data() + start, sourceR.data() + start, left.data() + start,
                                       right.data() + start, bufferSize, true);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) state.iterations() * kMaxBufferSize / kSampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] =
        benchmark::Counter ((double) state.iterations() * kMaxBufferSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (kModeNames[mode]);
}

void BM_GloamdeepMode (benchmark::State& state) { RunMode (state, 0); }

/** A clear every 64 buffers (0.68 s): the average cost while clears keep coming. */
void BM_GloamdeepModeClearing (benchmark::State& state) { RunMode (state, 64); }
} // namespace

BENCHMARK (BM_GloamdeepMode)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, KPlug_Gloamdeep::kNumModes - 1, 1), { 512, 32 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GloamdeepModeClearing)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, KPlug_Gloamdeep::kNumModes - 1, 1), { 512, 32 } })
    ->Unit (benchmark::kMicrosecond);
