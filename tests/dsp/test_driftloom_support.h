#pragma once

#include "KPlug_Driftloom.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace driftloom_test
{
constexpr double kTestPi = 3.14159265358979323846;

/** A normalised host value through the record's warp and into the engine, as the processor does. */
inline void SetNormalised (KPlug_Driftloom& e, int index, float v)
{
    auto& p = e.parameters[index];
    p.vstValue = v;
    p.WarpVSTParameter (p.warpType);
    e.CalcParameter (index);
}

/** An engine value straight into the record. */
inline void SetValue (KPlug_Driftloom& e, int index, float value)
{
    e.parameters[index].value = value;
    e.CalcParameter (index);
}

inline void SetMode (KPlug_Driftloom& e, int mode)
{
    SetValue (e, KPlug_Driftloom::kMode, (float) mode + 1.0f);
}

struct Settings
{
    float wetPercent = 100.0f;
    float rateHz = 0.1f;
    float depthMs = 10.0f;
    float feedbackPercent = 0.0f;
    float manualMs = 0.0f;
};

/** A seeded engine at the given rate and settings. Depth is set before Manual so that the
    lowpass coefficient follows it; the smoothers are settled on silence, then the memory is
    cleared. */
inline std::unique_ptr<KPlug_Driftloom> MakeEngine (int mode, const Settings& s, int sampleRate = 48000,
                                                    bool settle = true)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    e->SeedRandom (12345u);
    e->SetSampleRate (sampleRate);
    SetValue (*e, KPlug_Driftloom::kWetDry, s.wetPercent);
    SetValue (*e, KPlug_Driftloom::kRate, s.rateHz);
    SetValue (*e, KPlug_Driftloom::kDepth, s.depthMs);
    SetValue (*e, KPlug_Driftloom::kFeedback, s.feedbackPercent);
    SetValue (*e, KPlug_Driftloom::kManual, s.manualMs);
    SetMode (*e, mode);
    if (settle)
    {
        // Start from the targets, as a host would after a few seconds at these settings.
        e->smoothedDepth = e->depthSamples;
        e->smoothedManual = e->manualSamples;
        e->smoothedLowpassCoef = e->depthLowpassCoef;
        e->Reset();
    }
    return e;
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

/** Runs the engine over the inputs in blocks of `block` samples, out of place. */
inline Stereo RunEngine (KPlug_Driftloom& e, const std::vector<float>& inL, const std::vector<float>& inR,
                         int block = 512)
{
    Stereo out{ std::vector<float> (inL.size()), std::vector<float> (inR.size()) };
    for (size_t start = 0; start < inL.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, inL.size() - start);
        e.Process (inL.data() + start, inR.data() + start, out.left.data() + start, out.right.data() + start,
                   n);
    }
    return out;
}

inline std::vector<float> Sine (float hz, float amplitude, int sampleRate, size_t n)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float) std::sin (2.0 * kTestPi * hz * (double) i / sampleRate);
    return v;
}

inline std::vector<float> WhiteNoise (uint32_t seed, float amplitude, size_t n)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

/** Magnitude of the DFT of x[from, from + n) at frequency hz. */
inline double DftMagnitude (const std::vector<float>& x, size_t from, size_t n, double hz, int sampleRate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * kTestPi * (double) i / (double) n);
        const double ph = 2.0 * kTestPi * hz * (double) i / sampleRate;
        re += w * x[from + i] * std::cos (ph);
        im -= w * x[from + i] * std::sin (ph);
    }
    return std::sqrt (re * re + im * im);
}

/** The frequency in [lo, hi] (step `step`) with the largest windowed DFT magnitude. */
inline double SpectralPeak (const std::vector<float>& x, size_t from, size_t n, double lo, double hi,
                            double step, int sampleRate)
{
    double best = lo, bestMag = -1.0;
    for (double hz = lo; hz <= hi; hz += step)
    {
        const double m = DftMagnitude (x, from, n, hz, sampleRate);
        if (m > bestMag)
        {
            bestMag = m;
            best = hz;
        }
    }
    return best;
}

inline double Rms (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (to - from));
}

inline float MaxAbs (const std::vector<float>& x, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        m = std::max (m, std::fabs (x[i]));
    return m;
}

inline bool AllFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace driftloom_test
