// Cost of each modulation mode: stereo at 48 kHz in 512-sample blocks (and, for the per-block
// overhead, in 32-sample ones), at the host defaults except for a moderate feedback, on full-scale
// noise and on noise 26 dB down, where the feedback paths' saturations stay in tanh's lower half.

#include "KPlug_Driftloom.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr double kSampleRate = 48000.0;

void SetNormalised (KPlug_Driftloom& e, int index, float v)
{
    auto& p = e.parameters[index];
    p.vstValue = v;
    p.WarpVSTParameter (p.warpType);
    e.CalcParameter (index);
}

void BM_DriftloomMode (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int blockSize = (int) state.range (2);
    const float level = state.range (3) == 0 ? 1.0f : 0.05f;
    auto e = std::make_unique<KPlug_Driftloom>();
    // The second argument forces the baseline loops (0), for machines without AVX2, or the AVX2
    // loops without the sixteen-lane saturation (2), for machines without AVX-512.
    if (state.range (1) == 0)
        e->useAvx2 = false;
    if (state.range (1) == 2)
        e->useAvx512 = false;
    e->SeedRandom (1u);
    e->SetSampleRate (48000);
    const float defaults[6] = { 0.5f, 0.626f, 0.5f, 0.75f, 0.5f, (float) (mode + 1) / 11.0f };
    for (int i = 0; i < 6; ++i)
        SetNormalised (*e, i, defaults[i]);

    std::mt19937 gen (1);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        inL[(size_t) i] = dist (gen);
        inR[(size_t) i] = dist (gen);
    }

    // A fifth argument above 0 clears the memory every that many blocks of 512, as mode changes would:
    // the lines are then never written all round, and every read checks for cleared slots.
    const int64_t clearEvery = state.range (4);
    int64_t blocks = 0;
    for (auto _ : state)
    {
        if (clearEvery > 0 && ++blocks % clearEvery == 0)
            e->Reset();
        for (int start = 0; start < kBlock; start += blockSize)
            e->Process (inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start,
                        blockSize);
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
    }

    const double frames = (double) state.iterations() * kBlock;
    state.counters["frames/s"] = benchmark::Counter (frames, benchmark::Counter::kIsRate);
    state.counters["xRealtime"] = benchmark::Counter (frames / kSampleRate, benchmark::Counter::kIsRate);
    // Seconds per stereo frame, shown with an SI prefix (n = nanoseconds).
    state.counters["s/frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const char* const kModeNames[] = { "Up",      "UpDown", "TZFlangePlus", "TZFlangeMinus", "TriFlange", "Ocho",
                                   "Doubler", "VariUp", "VariUpDown",   "Ensemble360",   "Symphonic" };

void RegisterModes()
{
    struct Variant
    {
        const char* prefix;
        int wide;
        int blockSize;
        int quiet;
        int clearEvery;
    };
    // Clearing: a clear every 64 blocks (0.68 s), the average cost while clears keep coming.
    for (const Variant v :
         { Variant{ "Driftloom/", 1, kBlock, 0, 0 }, Variant{ "DriftloomBaseline/", 0, kBlock, 0, 0 },
           Variant{ "Driftloom32/", 1, 32, 0, 0 }, Variant{ "DriftloomAvx2/", 2, kBlock, 0, 0 },
           Variant{ "DriftloomQuiet/", 1, kBlock, 1, 0 }, Variant{ "DriftloomAvx2Quiet/", 2, kBlock, 1, 0 },
           Variant{ "DriftloomClearing/", 1, kBlock, 0, 64 } })
        for (int mode = 0; mode < KPlug_Driftloom::kNumModes; ++mode)
        {
            const std::string name = std::string (v.prefix) + kModeNames[mode];
            benchmark::RegisterBenchmark (name.c_str(), BM_DriftloomMode)
                ->Args ({ mode, v.wide, v.blockSize, v.quiet, v.clearEvery })
                ->Unit (benchmark::kMicrosecond);
        }
}

const int kRegistered = (RegisterModes(), 0);
} // namespace
