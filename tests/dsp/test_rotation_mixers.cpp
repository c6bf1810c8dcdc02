#include "KMod_Mixer.h"
#include "KMod_Rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kN = KMod_Rotation::kBlockSize;

/** count signals of one block each; signal `hot` carries 1 at sample 0. */
struct Signals
{
    explicit Signals (int count, int hot = -1)
        : data ((size_t) count, std::vector<float> (kN, 0.0f))
        , ptr ((size_t) count)
    {
        for (int c = 0; c < count; ++c)
            ptr[(size_t) c] = data[(size_t) c].data();
        if (hot >= 0)
            data[(size_t) hot][0] = 1.0f;
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;
};

void Mix (const KMod_Rotation& r, Signals& s)
{
    const size_t count = s.ptr.size();
    if (count == 4)
        KMod_Mixer::Mix4 (r, s.ptr.data());
    else if (count == 8)
        KMod_Mixer::Mix8 (r, s.ptr.data());
    else
        KMod_Mixer::Mix16 (r, s.ptr.data());
}
} // namespace

TEST (KModRotation, CoefficientsFollowTheAngle)
{
    KMod_Rotation r;
    r.SetAngle (0.5f);
    EXPECT_EQ (r.c0, std::sin (0.5f));
    EXPECT_EQ (r.c1, std::cos (0.5f));
    EXPECT_EQ (r.c2, -std::sin (0.5f));
}

TEST (KModRotation, RotatesBothBuffersByTheStoredCoefficients)
{
    // a' = a cos - b sin, b' = a sin + b cos; exact binary values keep the products exact.
    struct Case
    {
        float c0, c1, c2, a, b, expectA, expectB;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, -0.0f, 3.0f, -5.0f, 3.0f, -5.0f }, // Density 0: identity
        { 0.5f, 0.75f, -0.5f, 2.0f, 4.0f, -0.5f, 4.0f }, // a 0.75 - b 0.5, a 0.5 + b 0.75
        { 1.0f, 0.0f, -1.0f, 2.0f, 4.0f, -4.0f, 2.0f },  // quarter turn
        { -0.5f, 0.75f, 0.5f, 2.0f, 4.0f, 3.5f, 2.0f },  // the negative fixed-stage sign layout
    };

    for (const auto& c : cases)
    {
        KMod_Rotation r;
        r.SetCoefficients (c.c0, c.c1, c.c2);
        std::vector<float> a (kN), b (kN);
        for (int i = 0; i < kN; ++i)
        {
            a[(size_t) i] = c.a * (float) (i + 1);
            b[(size_t) i] = c.b * (float) (i + 1);
        }
        r.Rotate (a.data(), b.data());
        for (int i = 0; i < kN; ++i)
        {
            EXPECT_EQ (a[(size_t) i], c.expectA * (float) (i + 1)) << "c0 " << c.c0 << " sample " << i;
            EXPECT_EQ (b[(size_t) i], c.expectB * (float) (i + 1)) << "c0 " << c.c0 << " sample " << i;
        }
    }
}

TEST (KModMixer, FortyFiveDegreeButterflyMatrix)
{
    // At 45 degrees every level maps (A, B) to ((A - B), (A + B)) / sqrt 2, so input i reaches output o
    // with magnitude 2^(-levels/2) and a minus sign for each level where i is the B side and o the A side.
    KMod_Rotation r;
    r.SetCoefficients (0.70710677f, 0.70710677f, -0.70710677f);

    struct Case
    {
        int count;
        double magnitude;
    };
    for (const Case c : { Case{ 4, 0.5 }, Case{ 8, 0.35355339 }, Case{ 16, 0.25 } })
    {
        for (int in = 0; in < c.count; ++in)
        {
            Signals s (c.count, in);
            Mix (r, s);
            for (int out = 0; out < c.count; ++out)
            {
                int minusCount = 0;
                for (int bit = 1; bit < c.count; bit *= 2)
                    minusCount += ((in & bit) != 0 && (out & bit) == 0) ? 1 : 0;
                const double expected = (minusCount % 2 == 0 ? 1.0 : -1.0) * c.magnitude;
                EXPECT_NEAR (s.data[(size_t) out][0], expected, 1e-6)
                    << c.count << " signals, input " << in << " output " << out;
                EXPECT_EQ (s.data[(size_t) out][1], 0.0f);
            }
        }
    }
}

TEST (KModMixer, IdentityAtZeroAndOrthogonalAtAnyAngle)
{
    for (const float theta : { 0.0f, 0.3f, 0.785398f })
    {
        KMod_Rotation r;
        r.SetAngle (theta);
        for (int count : { 4, 8, 16 })
        {
            Signals s (count);
            double energyIn = 0.0;
            for (int c = 0; c < count; ++c)
                for (int i = 0; i < kN; ++i)
                {
                    const float v = std::sin ((float) (c * 37 + i * 11));
                    s.data[(size_t) c][(size_t) i] = v;
                    energyIn += (double) v * v;
                }
            const auto before = s.data;
            Mix (r, s);

            double energyOut = 0.0;
            for (int c = 0; c < count; ++c)
                for (int i = 0; i < kN; ++i)
                    energyOut += (double) s.data[(size_t) c][(size_t) i] * s.data[(size_t) c][(size_t) i];
            EXPECT_NEAR (energyOut, energyIn, energyIn * 1e-5) << count << " signals at " << theta;
            if (theta == 0.0f)
            {
                EXPECT_EQ (s.data, before) << count << " signals";
            }
        }
    }
}

TEST (KModMixer, HouseholderReflectsAboutTheMean)
{
    struct Case
    {
        float in[4];
        float out[4];
    };
    const Case cases[] = {
        { { 1.0f, 0.0f, 0.0f, 0.0f }, { 0.5f, -0.5f, -0.5f, -0.5f } },
        { { 1.0f, 1.0f, 1.0f, 1.0f }, { -1.0f, -1.0f, -1.0f, -1.0f } },
        { { 1.0f, -1.0f, 1.0f, -1.0f }, { 1.0f, -1.0f, 1.0f, -1.0f } },
        { { 2.0f, 4.0f, 0.0f, -2.0f }, { 0.0f, 2.0f, -2.0f, -4.0f } },
    };
    for (const auto& c : cases)
    {
        Signals s (4);
        for (int k = 0; k < 4; ++k)
            s.data[(size_t) k].assign (kN, c.in[k]);
        KMod_Mixer::Householder4 (s.ptr[0], s.ptr[1], s.ptr[2], s.ptr[3]);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < kN; ++i)
                EXPECT_EQ (s.data[(size_t) k][(size_t) i], c.out[k]) << "signal " << k;
    }
}
