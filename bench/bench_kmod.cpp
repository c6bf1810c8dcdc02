#include "KMod_DelayLine.h"
#include "KMod_MultiOsc.h"

#include <benchmark/benchmark.h>

// Cost of one modulated tap: the building block every modulation mode repeats per line.
static void BM_DelayLineModulatedTap (benchmark::State& state)
{
    KMod_DelayLine line;
    line.SetSize (65536);
    KMod_MultiOsc osc;
    osc.SetRate (0.3f, 48000.0f);
    float x = 0.1f;

    for (auto _ : state)
    {
        for (int n = 0; n < 512; ++n)
        {
            const float d = osc.Lookup (osc.rampTable, 0) * 480.0f + 1.0f;
            osc.Step();
            line.Write (x);
            x = line.ReadAllpass (d, 0) * 0.5f + 0.1f;
            line.Advance();
        }
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_DelayLineModulatedTap);
