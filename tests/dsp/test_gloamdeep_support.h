#pragma once

#include "KPlug_Gloamdeep.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace gloamdeep_test
{
using Engine = KPlug_Gloamdeep;

/** An engine value straight into the record and the engine, as the processor's warp leaves it. */
inline void SetValue (Engine& e, int index, float value)
{
    e.params[index].value = value;
    e.CalcParameter (index);
}

inline void SetMode (Engine& e, int mode) { SetValue (e, Engine::kMode, (float) mode + 1.0f); }

/** Settings of the echo tests: no modulation, no spread, no density, one pass through the loops. */
struct Settings
{
    int mode = Engine::kGemini;
    float mix = 100.0f;
    float delayMs = 100.0f;
    float warp = 0.0f;
    float feedback = 0.0f;
    float density = 0.0f;
    float width = 100.0f;
    float lowCut = 10.0f;
    float highCut = 20000.0f;
    float modDepth = 0.0f;
};

/** A 48 kHz engine at the settings with its smoothers at their targets and silent memory. */
inline std::unique_ptr<Engine> MakeEngine (const Settings& s, int sampleRate = 48000)
{
    auto e = std::make_unique<Engine>();
    e->SetSampleRate (sampleRate);
    SetValue (*e, Engine::kMix, s.mix);
    SetValue (*e, Engine::kDelay, s.delayMs);
    SetValue (*e, Engine::kWarp, s.warp);
    SetValue (*e, Engine::kFeedback, s.feedback);
    SetValue (*e, Engine::kDensity, s.density);
    SetValue (*e, Engine::kWidth, s.width);
    SetValue (*e, Engine::kLowCut, s.lowCut);
    SetValue (*e, Engine::kHighCut, s.highCut);
    SetValue (*e, Engine::kModDepth, s.modDepth);
    SetMode (*e, s.mode);
    e->StartSmoothers();
    return e;
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

/** Runs the host-buffer entry in place over copies of the inputs, `block` samples per call. */
inline Stereo RunEngine (Engine& e, const std::vector<float>& inL, const std::vector<float>& inR,
                         int block = 512)
{
    Stereo out{ inL, inR };
    const int n = (int) inL.size();
    for (int t = 0; t < n; t += block)
    {
        const int count = std::min (block, n - t);
        e.ProcessHostBuffer (out.left.data() + t, out.right.data() + t, out.left.data() + t,
                             out.right.data() + t, count, true);
    }
    return out;
}

inline std::vector<float> Noise (int n, unsigned seed, float amplitude = 0.25f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

inline std::vector<float> Impulse (int n, int at, float value = 1.0f)
{
    std::vector<float> x ((size_t) n, 0.0f);
    x[(size_t) at] = value;
    return x;
}

inline double Rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}

inline float PeakAbs (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::fabs (x[(size_t) i]));
    return peak;
}

/** Indices of local maxima of |x| above threshold, each the largest within +-guard samples. */
inline std::vector<int> FindPeaks (const std::vector<float>& x, float threshold, int guard = 3)
{
    std::vector<int> peaks;
    const int n = (int) x.size();
    for (int i = 0; i < n; ++i)
    {
        const float v = std::fabs (x[(size_t) i]);
        if (v < threshold)
            continue;
        bool isMax = true;
        for (int k = std::max (0, i - guard); k <= std::min (n - 1, i + guard) && isMax; ++k)
            isMax = k == i || std::fabs (x[(size_t) k]) < v || (std::fabs (x[(size_t) k]) == v && k > i);
        if (isMax)
            peaks.push_back (i);
    }
    return peaks;
}
} // namespace gloamdeep_test
