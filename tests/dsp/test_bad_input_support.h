#pragma once

// The bursts of bad samples both engines are fed: what upstream plug-ins send when they break.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace bad_input_test
{
constexpr int kRate = 48000;

struct Burst
{
    const char* name;
    float value;
    /** Finite values alternate in sign from sample to sample: the emphasis filters' worst case. */
    bool alternate;
};

inline const std::vector<Burst>& Bursts()
{
    static const std::vector<Burst> bursts = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
        { "+Inf", std::numeric_limits<float>::infinity(), false },
        { "-Inf", -std::numeric_limits<float>::infinity(), false },
        { "1e30", 1e30f, true },
        { "FLT_MAX", FLT_MAX, true },
        { "denormal", 1e-40f, true },
    };
    return bursts;
}

/** Where a burst lands: its host block size, its length, and whether it starts on a block start. */
struct Placement
{
    int block;
    int length;
    bool midBlock;
    /** First bad sample: the block boundary at or before 0.5 s, plus half a block when mid-block. */
    int Start() const { return (kRate / 2) / block * block + (midBlock ? block / 2 : 0); }
    int End() const { return Start() + length; }
};

inline std::vector<Placement> Placements()
{
    std::vector<Placement> placements;
    for (int block : { 1, 33, 512 })
        for (int length : { 1, 10 })
            for (bool mid : { false, true })
                if (! mid || block > 1)
                    placements.push_back ({ block, length, mid });
    return placements;
}

inline std::string Describe (const Burst& b, const Placement& p)
{
    std::ostringstream s;
    s << b.name << " x" << p.length << " at " << p.Start() << (p.midBlock ? " (mid-block)" : " (block start)")
      << ", host blocks of " << p.block;
    return s.str();
}

/** A steady two-tone signal, 440 Hz left and 330 Hz right, at -20 dBFS. */
inline void Tone (int n, std::vector<float>& left, std::vector<float>& right)
{
    left.resize ((size_t) n);
    right.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / kRate;
        left[(size_t) i] = (float) (0.1 * std::sin (2.0 * 3.14159265358979 * 440.0 * t));
        right[(size_t) i] = (float) (0.1 * std::sin (2.0 * 3.14159265358979 * 330.0 * t));
    }
}

/** Writes the burst into both channels. */
inline void Inject (const Burst& b, const Placement& p, std::vector<float>& left, std::vector<float>& right)
{
    for (int i = p.Start(); i < p.End(); ++i)
    {
        const float v = b.alternate && (i - p.Start()) % 2 ? -b.value : b.value;
        left[(size_t) i] = v;
        right[(size_t) i] = v;
    }
}

/** The input as the engines must see it: every infinite or NaN sample silent. */
inline std::vector<float> ZeroNonFinite (std::vector<float> x)
{
    for (auto& v : x)
        if (! std::isfinite (v))
            v = 0.0f;
    return x;
}

/** Index of the first sample that is not finite, or -1. */
inline int FirstNonFinite (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (! std::isfinite (x[i]))
            return (int) i;
    return -1;
}

/** Index of the first sample whose bits differ, or -1. */
inline int FirstBitDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;
    return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
}

/** Level of both channels together over [from, to), in dB. */
inline double LevelDb (const std::vector<float>& left, const std::vector<float>& right, int from, int to)
{
    double sum = 1e-30;
    for (int i = from; i < to; ++i)
        sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
    return 10.0 * std::log10 (sum / (2.0 * (to - from)));
}
} // namespace bad_input_test
