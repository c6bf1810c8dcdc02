// The vector paths of the loops against their scalar definitions: the saturation (four, eight
// and sixteen lanes) against the C library's tanhf, and the AVX2 copies of the loops against the
// baseline copies.

#include "KPlug_Driftloom.h"
#include "KPlug_DriftloomLines.h"
#include "KPlug_DriftloomTanh.h"
#include "KPlug_DriftloomWideSat.h"
#include "test_driftloom_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace driftloom_test;
using namespace KPlug_DriftloomSimd;

namespace
{
uint32_t BitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, 4);
    return b;
}

float FromBitPattern (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, 4);
    return x;
}

/** Lanes agree with the scalar saturation bit for bit (any NaN matches any NaN). */
::testing::AssertionResult SatMatchesScalar (Float4 x)
{
    const Float4 v = Sat<4> (x);
    for (int k = 0; k < 4; ++k)
    {
        const float s = KPlug_Driftloom::Sat (x[k]);
        if (BitsOf (v[k]) != BitsOf (s) && ! (std::isnan (v[k]) && std::isnan (s)))
            return ::testing::AssertionFailure()
                   << std::hexfloat << "Sat(" << x[k] << ") = " << s << " but the vector gives " << v[k];
    }
    return ::testing::AssertionSuccess();
}

bool HasWideSaturation()
{
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
           && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw");
}

/** Both halves through the sixteen-lane pass, from code built for AVX2 as the loops are. */
__attribute__ ((target ("avx2"))) void SatSixteen (const float* in, float* out)
{
    FloatN<8> a, b, sa, sb;
    std::memcpy (&a, in, sizeof a);
    std::memcpy (&b, in + 8, sizeof b);
    SatTwo (true, a, b, sa, sb);
    std::memcpy (out, &sa, sizeof sa);
    std::memcpy (out + 8, &sb, sizeof sb);
}

/** The sixteen-lane pass on x in lanes 0-7 and their negations in lanes 8-15 agrees with the
    scalar saturation bit for bit. */
::testing::AssertionResult WideSatMatchesScalar (const float (&x)[8])
{
    float in[16], out[16];
    for (int k = 0; k < 8; ++k)
    {
        in[k] = x[k];
        in[k + 8] = -x[k];
    }
    SatSixteen (in, out);
    for (int k = 0; k < 16; ++k)
    {
        const float v = out[k];
        const float s = KPlug_Driftloom::Sat (in[k]);
        if (BitsOf (v) != BitsOf (s) && ! (std::isnan (v) && std::isnan (s)))
            return ::testing::AssertionFailure()
                   << std::hexfloat << "Sat(" << in[k] << ") = " << s << " but lane " << k << " gives " << v;
    }
    return ::testing::AssertionSuccess();
}
/** Four eight-lane saturations as the AVX2 loops run them, with or without AVX-512: each call
    skips the tanh branches that none of its 32 lanes takes. */
__attribute__ ((target ("avx2"))) void SatFourOf (bool wide, const float (&in)[32], float (&out)[32])
{
    FloatN<8> x[4], s[4];
    std::memcpy (x, in, sizeof x);
    SatFour (wide, x, s);
    std::memcpy (out, s, sizeof s);
}

/** The lanes of kUsed (bit k for lane k) of a range-checked saturation agree with the scalar one. */
template <int kLanes>
::testing::AssertionResult UsedLanesMatchScalar (int used, const float (&x)[kLanes],
                                                 const float (&out)[kLanes])
{
    for (int k = 0; k < kLanes; ++k)
    {
        const float s = KPlug_Driftloom::Sat (x[k]);
        if ((used >> k) & 1 && BitsOf (out[k]) != BitsOf (s) && ! (std::isnan (out[k]) && std::isnan (s)))
            return ::testing::AssertionFailure() << std::hexfloat << "Sat(" << x[k] << ") = " << s
                                                 << " but lane " << k << " gives " << out[k];
    }
    return ::testing::AssertionSuccess();
}

/** One four-lane saturation as the sample-by-sample steps run it, on every instruction set. */
template <int kUsed>
void SatCheckedOf (const float (&in)[4], float (&out)[4])
{
    Float4 x;
    std::memcpy (&x, in, sizeof x);
    const Float4 s = SatChecked<4, kUsed> (x);
    std::memcpy (out, &s, sizeof s);
}

/** Two samples' saturations in one eight-lane pass as the AVX2 loops run them. */
template <int kUsed>
__attribute__ ((target ("avx2"))) void SatEachOf (const float (&in)[8], float (&out)[8])
{
    FloatN<8> x[1], s[1];
    std::memcpy (x, in, sizeof x);
    SatEach<1, kUsed> (x, s);
    std::memcpy (out, s, sizeof s);
}

::testing::AssertionResult SatFourMatchesScalar (bool wide, const float (&x)[32])
{
    float out[32];
    SatFourOf (wide, x, out);
    for (int k = 0; k < 32; ++k)
    {
        const float s = KPlug_Driftloom::Sat (x[k]);
        if (BitsOf (out[k]) != BitsOf (s) && ! (std::isnan (out[k]) && std::isnan (s)))
            return ::testing::AssertionFailure() << std::hexfloat << "Sat(" << x[k] << ") = " << s
                                                 << " but lane " << k << " gives " << out[k];
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (DriftloomSimd, SaturationEqualsTheLibraryOnASpreadOfAllFloats)
{
    // A stride through every bit pattern, four neighbours at a time, so each lane sees every
    // branch: tiny, the three expm1 reductions, the large-k forms and saturation.
    for (uint64_t b = 0; b <= 0xffffffffu; b += 1021u * 4u)
    {
        const uint32_t base = (uint32_t) b;
        const Float4 x = { FromBitPattern (base), FromBitPattern (base + 1u),
                           FromBitPattern (base ^ 0x80000000u), FromBitPattern (base + 0x1234u) };
        ASSERT_TRUE (SatMatchesScalar (x));
    }
}

TEST (DriftloomSimd, SaturationEqualsTheLibraryAtBranchEdges)
{
    // 2x crosses the tanh and expm1 thresholds: 2^-55, 2^-26, 0.5 ln2, 1.5 ln2, 1, 22 and the
    // point where expm1 switches between its large-k forms.
    const uint32_t edges[] = { 0x24000000u, 0x32800000u, 0x33000000u, 0x3eb17218u, 0x3f851592u,
                               0x3f800000u, 0x41b00000u, 0x3f000000u, 0x40000000u, 0x41800000u };
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = { 0.0f,
                               -0.0f,
                               inf,
                               -inf,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max() };
    for (uint32_t edge : edges)
        for (int32_t delta = -40; delta <= 40; ++delta)
        {
            // The saturation doubles its argument, so halve the edge.
            const float x = 0.5f * FromBitPattern ((uint32_t) ((int32_t) edge + delta));
            ASSERT_TRUE (SatMatchesScalar (Float4{ x, -x, x, -x }));
        }
    for (float s : specials)
        ASSERT_TRUE (SatMatchesScalar (Float4{ s, -s, 0.25f, s }));
}

TEST (DriftloomSimd, WideSaturationEqualsTheLibrary)
{
    if (! HasWideSaturation())
        GTEST_SKIP() << "no AVX-512 on this machine";

    // Eight neighbours of a stride through the bit patterns (and their negations) per pass.
    for (uint64_t b = 0; b <= 0x7fffffffu; b += 2039u * 8u)
    {
        float x[8];
        for (int k = 0; k < 8; ++k)
            x[k] = FromBitPattern ((uint32_t) b + (uint32_t) k);
        ASSERT_TRUE (WideSatMatchesScalar (x));
    }

    // The branch edges of the saturation's argument, as in the four-lane test, and the specials.
    const uint32_t edges[] = { 0x24000000u, 0x32800000u, 0x33000000u, 0x3eb17218u, 0x3f851592u,
                               0x3f800000u, 0x41b00000u, 0x3f000000u, 0x40000000u, 0x41800000u };
    for (uint32_t edge : edges)
        for (int32_t delta = -40; delta <= 40; delta += 8)
        {
            float x[8];
            for (int k = 0; k < 8; ++k)
                x[k] = 0.5f * FromBitPattern ((uint32_t) ((int32_t) edge + delta + k));
            ASSERT_TRUE (WideSatMatchesScalar (x));
        }
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[8] = { 0.0f,
                                inf,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::max(),
                                0.25f,
                                -3.0f,
                                100.0f };
    ASSERT_TRUE (WideSatMatchesScalar (specials));
}

TEST (DriftloomSimd, NarrowedSaturationEqualsTheLibrary)
{
    if (! __builtin_cpu_supports ("avx2"))
        GTEST_SKIP() << "no AVX2 on this machine";

    for (bool wide : { false, true })
    {
        if (wide && ! HasWideSaturation())
            continue;
        SCOPED_TRACE (wide ? "sixteen lanes" : "eight lanes");

        // 32 neighbours of alternating sign per pass, striding from below 2^-27 to above 11: passes
        // inside (0, 0.5) and (0, 11) run the narrowed forms, passes across their edges the full one.
        for (uint32_t b = 0x31f00000u; b < 0x41400000u; b += 4099u)
        {
            float x[32];
            for (uint32_t k = 0; k < 32; ++k)
                x[k] = FromBitPattern ((b + k) ^ (k % 2 ? 0x80000000u : 0u));
            ASSERT_TRUE (SatFourMatchesScalar (wide, x));
        }

        // One lane at or beyond an edge of the narrowed ranges among lanes inside the narrowest:
        // the whole call must fall back to a form that covers it.
        const float inf = std::numeric_limits<float>::infinity();
        const float edges[] = { FromBitPattern (0x32000000u), // 2^-27
                                FromBitPattern (0x31ffffffu),
                                0.0f,
                                -0.0f,
                                std::numeric_limits<float>::denorm_min(),
                                FromBitPattern (0x3effffffu), // just below 0.5
                                0.5f,
                                -0.5f,
                                FromBitPattern (0x412fffffu), // just below 11
                                11.0f,
                                -11.0f,
                                22.0f,
                                inf,
                                -inf,
                                std::numeric_limits<float>::quiet_NaN() };
        for (float edge : edges)
            for (int position : { 0, 9, 31 })
            {
                float x[32];
                for (int k = 0; k < 32; ++k)
                    x[k] = k % 3 ? 0.25f : -0.125f;
                x[position] = edge;
                ASSERT_TRUE (SatFourMatchesScalar (wide, x)) << "edge lane " << position;
            }
    }
}

TEST (DriftloomSimd, RangeCheckedSaturationLooksOnlyAtTheUsedLanes)
{
    // Voices that use some lanes of a vector leave anything in the others: a stray value there must
    // not narrow nor widen the used lanes' form. Every used lane takes each edge value in turn among
    // lanes inside the narrowest range, with each stray value in the unused lanes.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] = { 0.25f,
                            -0.125f,
                            FromBitPattern (0x32000000u), // 2^-27
                            FromBitPattern (0x31ffffffu),
                            0.0f,
                            FromBitPattern (0x3effffffu), // just below 0.5
                            0.5f,
                            -0.5f,
                            FromBitPattern (0x412fffffu), // just below 11
                            11.0f,
                            22.0f,
                            -inf,
                            nan };
    const float strays[] = { 0.0f, FromBitPattern (0x30000000u), 0.75f, 100.0f, inf, nan };

    const bool avx2 = __builtin_cpu_supports ("avx2");
    for (float stray : strays)
        for (float edge : edges)
            for (int position = 0; position < 4; ++position)
            {
                SCOPED_TRACE (::testing::Message()
                              << "stray " << stray << ", edge " << edge << " in lane " << position);
                const auto check = [&] (auto of4, auto of8, int used)
                {
                    float x4[4], out4[4], x8[8], out8[8];
                    for (int k = 0; k < 4; ++k)
                        x4[k] = (used >> k) & 1 ? (k == position ? edge : 0.25f) : stray;
                    of4 (x4, out4);
                    EXPECT_TRUE (UsedLanesMatchScalar (used, x4, out4))
                        << "four lanes, used 0x" << std::hex << used;
                    if (! avx2)
                        return;
                    // The same sample in the first half of an eight-lane pass, a quiet one in the second.
                    for (int k = 0; k < 8; ++k)
                        x8[k] = k < 4 ? x4[k] : ((used >> (k - 4)) & 1 ? -0.0625f : stray);
                    of8 (x8, out8);
                    EXPECT_TRUE (UsedLanesMatchScalar (used | (used << 4), x8, out8))
                        << "eight lanes, used 0x" << std::hex << used;
                };
                check (SatCheckedOf<0xf>, SatEachOf<0xff>, 0xf);
                if ((0x3 >> position) & 1)
                    check (SatCheckedOf<0x3>, SatEachOf<0x33>, 0x3);
                if ((0x5 >> position) & 1)
                    check (SatCheckedOf<0x5>, SatEachOf<0x55>, 0x5);
            }
}

TEST (DriftloomSimd, KestruneNoAvx512LeavesAvx512AloneUnlessEmptyOrZero)
{
    const struct
    {
        const char* value;
        bool allowed;
    } cases[] = { { nullptr, true }, { "", true },     { "0", true },
                  { "1", false },    { "yes", false }, { "00", false } };
    for (const auto& c : cases)
        EXPECT_EQ (c.allowed, KPlug_Driftloom::Avx512Allowed (c.value)) << (c.value ? c.value : "(unset)");
}

TEST (DriftloomSimd, NoiseLanesAreTheNextDrawsInOrder)
{
    for (int count : { 1, 2, 4 })
    {
        auto scalar = std::make_unique<KPlug_Driftloom>();
        scalar->SeedRandom (9u);
        KPlug_DriftloomRandom vector = scalar->random;
        for (int round = 0; round < 1000; ++round)
        {
            const Float4 lanes = KPlug_DriftloomSimd::Noise<4> (vector, count);
            for (int k = 0; k < count; ++k)
                ASSERT_EQ (BitsOf (lanes[k]), BitsOf (scalar->Noise())) << count << " lanes, lane " << k;
            ASSERT_EQ (vector.counter, scalar->random.counter);
        }
    }
    KPlug_DriftloomRandom a, b;
    a.Seed (4u);
    b.Seed (4u);
    const auto eight = KPlug_DriftloomSimd::Noise<8> (a, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (eight[k], ((float) b.Next() * 0x1p-31f - 0.5f) * 3.1622778e-5f) << k;
}

TEST (DriftloomSimd, Avx2LoopsEqualTheBaselineLoops)
{
    if (! __builtin_cpu_supports ("avx2"))
        GTEST_SKIP() << "no AVX2 on this machine";

    const auto inL = WhiteNoise (71, 1.0f, 6000);
    const auto inR = Sine (440.0f, 0.8f, 48000, 6000);
    // The last two settings keep the delays between one and about two and a half samples, and
    // between one and five, so the wide loops keep switching between running four samples at
    // once, two and one at a time; odd buffers leave one to three samples at the end of each.
    // Zero manual delay keeps TriFlange's allpass-fed lines one sample behind.
    const Settings settings[] = { Settings{ 100.0f, 3.0f, 7.0f, 95.0f, -3.0f },
                                  Settings{ 60.0f, -0.5f, 30.0f, -70.0f, 12.0f },
                                  Settings{ 80.0f, 1.0f, 12.0f, 60.0f, 0.0f },
                                  Settings{ 100.0f, 9.0f, 0.03f, 90.0f, 0.01f },
                                  Settings{ 100.0f, 7.0f, 0.08f, 90.0f, 0.02f } };
    const int buffers[] = { 300, 77 };
    for (bool sixteenLanes : { false, true })
    {
        if (sixteenLanes && ! HasWideSaturation())
            continue;
        for (int mode = 0; mode < KPlug_Driftloom::kNumModes; ++mode)
            for (const auto& s : settings)
                for (int buffer : buffers)
                {
                    auto baseline = MakeEngine (mode, s);
                    auto wide = MakeEngine (mode, s);
                    baseline->useAvx2 = false;
                    wide->useAvx2 = true;
                    wide->useAvx512 = sixteenLanes;
                    const auto a = RunEngine (*baseline, inL, inR, buffer);
                    const auto b = RunEngine (*wide, inL, inR, buffer);
                    EXPECT_EQ (0, std::memcmp (a.left.data(), b.left.data(), a.left.size() * sizeof (float)))
                        << mode << ", depth " << s.depthMs << ", buffer " << buffer << ", 16 lanes "
                        << sixteenLanes;
                    EXPECT_EQ (0,
                               std::memcmp (a.right.data(), b.right.data(), a.right.size() * sizeof (float)))
                        << mode << ", depth " << s.depthMs << ", buffer " << buffer << ", 16 lanes "
                        << sixteenLanes;
                }
    }
}
