// The bit-level guards against NaN, infinities and runaway levels: every class of float, both signs.

#include "KMod_Finite.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Value
{
    float x;
    bool finite;
    bool reachesFour; // |x| >= 4
};

const Value kValues[] = {
    { 0.0f, true, false },
    { -0.0f, true, false },
    { 1e-45f, true, false },
    { -1e-40f, true, false },
    { 1.0f, true, false },
    { std::nextafter (4.0f, 0.0f), true, false },
    { -4.0f, true, true },
    { 4.0f, true, true },
    { 1e30f, true, true },
    { FLT_MAX, true, true },
    { -FLT_MAX, true, true },
    { kInf, false, true },
    { -kInf, false, true },
    { std::nanf (""), false, true },
    { -std::nanf (""), false, true },
};
} // namespace

TEST (KModFinite, ScanFlagsEachClassOfValue)
{
    for (const auto& v : kValues)
    {
        // Alone, and hidden among harmless values at every position of a vector-sized run.
        for (int at = 0; at < 19; ++at)
        {
            std::vector<float> x (19, 0.25f);
            x[(size_t) at] = v.x;
            const uint32_t flags = KMod_Finite::Scan (x.data(), 19, 4.0f);
            EXPECT_EQ ((flags & KMod_Finite::kNonFinite) != 0, ! v.finite) << v.x << " at " << at;
            EXPECT_EQ ((flags & KMod_Finite::kReachesLevel) != 0, v.reachesFour) << v.x << " at " << at;
            EXPECT_EQ (KMod_Finite::AllFinite (x.data(), 19), v.finite) << v.x << " at " << at;
        }
    }
    EXPECT_EQ (KMod_Finite::Scan (nullptr, 0, 4.0f), 0u);
}

TEST (KModFinite, CopyFiniteZeroesOnlyTheNonFiniteValuesAndKeepsEveryOtherBit)
{
    std::vector<float> in;
    for (const auto& v : kValues)
        in.push_back (v.x);
    std::vector<float> out (in.size(), 7.0f);
    KMod_Finite::CopyFinite (in.data(), out.data(), (int) in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float expect = kValues[i].finite ? in[i] : 0.0f;
        EXPECT_EQ (std::memcmp (&out[i], &expect, sizeof (float)), 0) << in[i];
    }
}
