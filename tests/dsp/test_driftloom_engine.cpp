// Engine set-up: construction, parameter derivations, sample-rate changes, resets,
// the filters' coefficients, the random source, the random walks and Quantise.

#include "KPlug_Driftloom.h"
#include "KPlug_DriftloomQuantise.h"
#include "test_driftloom_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <ctime>
#include <limits>

using namespace driftloom_test;
using E = KPlug_Driftloom;

namespace
{
/** Corner frequency of a DC blocker (1 - z^-1) / (1 + a1 z^-1) whose pole sits near 1. */
double DcCornerHz (const FirstOrderSection& s, double sampleRate)
{
    return (1.0 + s.a1) * sampleRate / (2.0 * kTestPi);
}

bool LinesSilent (const KPlug_Driftloom& e)
{
    for (const auto& line : e.delay)
    {
        for (int64_t i = 0; i < line.size; ++i)
            if (line.Held (i) != 0.0f)
                return false;
        if (line.apState[0] != 0.0f)
            return false;
    }
    return true;
}

void FillWithNoise (KPlug_Driftloom& e, int mode)
{
    SetMode (e, mode);
    const auto in = WhiteNoise (7, 0.5f, 4096);
    RunEngine (e, in, in);
}
} // namespace

TEST (DriftloomEngine, DcBlockerCornerIs20HzUntilTheRateFirstChanges)
{
    struct Case
    {
        std::vector<int> rates;
        double sampleRate;
        double cornerHz;
    };
    const Case cases[] = {
        { {}, 48000.0, 20.0 },
        { { 48000 }, 48000.0, 20.0 },
        { { 48000, 48000 }, 48000.0, 20.0 },
        { { 44100 }, 44100.0, 10.0 },
        { { 44100, 48000 }, 48000.0, 10.0 },
        { { 192000 }, 192000.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        auto e = std::make_unique<KPlug_Driftloom>();
        for (int r : c.rates)
            e->SetSampleRate (r);
        for (const auto& dc : e->dcBlocker)
        {
            EXPECT_EQ (dc.b0, 1.0f);
            EXPECT_EQ (dc.b1, -1.0f);
            EXPECT_NEAR (DcCornerHz (dc, c.sampleRate), c.cornerHz, 0.02 * c.cornerHz)
                << "after " << c.rates.size() << " rate changes ending at " << c.sampleRate;
        }
    }
}

TEST (DriftloomEngine, ConstructionSetsItsOwnStartingValues)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    EXPECT_EQ (e->sampleRate, 48000.0f);
    EXPECT_EQ (e->mode, 0);
    EXPECT_EQ (e->algorithm, 0);
    EXPECT_EQ (e->depthSamples, 24.0f);  // 0.5 ms
    EXPECT_EQ (e->manualSamples, 48.0f); // 1 ms
    EXPECT_FLOAT_EQ (e->feedbackGain, 0.00505f);
    EXPECT_EQ (e->voiceTable[0], 0.618f); // positive-manual table
    // 0.15 Hz: 0.15 * 256 / 48000 * 2^24 steps of phase per sample, truncated.
    EXPECT_EQ (e->osc[0].phaseIncrement, 13421);
    EXPECT_FLOAT_EQ (e->randomLfo[0].increment, 0.15f / 48000.0f);
    EXPECT_FLOAT_EQ (e->randomLfo[1].increment, 0.618f * 0.15f / 48000.0f);
    for (const auto& lfo : e->randomLfo)
        EXPECT_EQ (lfo.phase, 0.5f);
    EXPECT_EQ (e->smoothedDepth, 0.0f);
    EXPECT_EQ (e->smoothedManual, 0.0f);
    EXPECT_EQ (e->smoothedLowpassCoef, 0.0f);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (e->delay[k].size, k < 8 ? 65536 : 16384);
    for (const auto& p : e->parameters)
        EXPECT_EQ (p.vstValue, -1.0f);
}

TEST (DriftloomEngine, HostDefaultsThroughTheRecordsGiveTheTableValues)
{
    struct Case
    {
        int index;
        float normalised;
        float value;
        float tolerance;
    };
    const Case cases[] = {
        { E::kWetDry, 0.5f, 50.0f, 0.0f },       { E::kRate, 0.626f, 0.101f, 0.001f },
        { E::kRate, 0.5f, 0.0f, 0.0f },          { E::kRate, 0.0f, -10.0f, 1e-5f },
        { E::kDepth, 0.5f, 10.0f, 1e-3f },       { E::kDepth, 1.0f, 50.0f, 1e-5f },
        { E::kDepth, 0.0f, 0.0f, 0.0f },         { E::kFeedback, 0.5f, 0.0f, 0.0f },
        { E::kFeedback, 0.0f, -100.0f, 0.0f },   { E::kManual, 0.5f, 0.0f, 0.0f },
        { E::kManual, 1.0f, 50.0f, 1e-5f },      { E::kManual, 0.0f, -50.0f, 1e-5f },
        { E::kMode, 1.0f / 11.0f, 1.0f, 1e-6f }, { E::kMode, 1.0f, 11.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto e = std::make_unique<KPlug_Driftloom>();
        SetNormalised (*e, c.index, c.normalised);
        EXPECT_NEAR (e->parameters[c.index].value, c.value, c.tolerance)
            << "parameter " << c.index << " at " << c.normalised;
    }
}

TEST (DriftloomEngine, WetDryIsAnEqualPowerCrossfade)
{
    struct Case
    {
        float percent;
        float wet;
        float dry;
    };
    const Case cases[] = { { 0.0f, 0.0f, 1.0f },
                           { 50.0f, 0.70710677f, 0.70710677f },
                           { 100.0f, 1.0f, 0.0f } };
    auto e = std::make_unique<KPlug_Driftloom>();
    for (const auto& c : cases)
    {
        SetValue (*e, E::kWetDry, c.percent);
        EXPECT_NEAR (e->wetGain, c.wet, 1e-7f) << c.percent;
        EXPECT_NEAR (e->dryGain, c.dry, 1e-7f) << c.percent;
    }
}

TEST (DriftloomEngine, DepthAloneLeavesTheLowpassCoefficientUntilManualMoves)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    SetValue (*e, E::kDepth, 0.0f);
    SetValue (*e, E::kManual, 0.0f);
    // Depth 0: exp of about -65 vanishes next to 1.
    EXPECT_EQ (e->depthLowpassCoef, 1.0f);

    SetValue (*e, E::kDepth, 10.0f);
    EXPECT_EQ (e->depthSamples, 480.0f);
    EXPECT_EQ (e->depthLowpassCoef, 1.0f);

    SetValue (*e, E::kManual, 0.0f);
    const double expected = 1.0 - std::exp (-2.0 * kTestPi * 50000.0 / 10.1 / 48000.0);
    EXPECT_NEAR (e->depthLowpassCoef, expected, 2e-6);
}

TEST (DriftloomEngine, LowpassCoefficientStopsFollowingDepthAbove25ms)
{
    auto coefAt = [] (float depthMs)
    {
        auto e = std::make_unique<KPlug_Driftloom>();
        SetValue (*e, E::kDepth, depthMs);
        SetValue (*e, E::kManual, 3.0f);
        return e->depthLowpassCoef;
    };
    const float at25 = coefAt (25.0f);
    EXPECT_NEAR (at25, 1.0 - std::exp (-2.0 * kTestPi * 50000.0 / 25.1 / 48000.0), 2e-6);
    for (float depth : { 25.5f, 30.0f, 50.0f })
        EXPECT_EQ (coefAt (depth), at25) << depth;
    EXPECT_GT (coefAt (24.0f), at25);
}

TEST (DriftloomEngine, ManualSignSelectsTheVoiceTable)
{
    struct Case
    {
        float manualMs;
        float v0, v2, v6, v10, v13;
    };
    const Case cases[] = {
        { 0.0f, 0.618f, 0.98f, 10.0f, 10.0f, 6.18033886f },
        { 1.0f, 0.618f, 0.98f, 10.0f, 10.0f, 6.18033886f },
        { -0.001f, 1.0f, 1.0f, 6.89f, 6.18033886f, 10.0f },
        { -50.0f, 1.0f, 1.0f, 6.89f, 6.18033886f, 10.0f },
    };
    auto e = std::make_unique<KPlug_Driftloom>();
    for (const auto& c : cases)
    {
        SetValue (*e, E::kManual, c.manualMs);
        EXPECT_EQ (e->voiceTable[0], c.v0) << c.manualMs;
        EXPECT_EQ (e->voiceTable[2], c.v2) << c.manualMs;
        EXPECT_EQ (e->voiceTable[6], c.v6) << c.manualMs;
        EXPECT_EQ (e->voiceTable[10], c.v10) << c.manualMs;
        EXPECT_EQ (e->voiceTable[13], c.v13) << c.manualMs;
    }
}

TEST (DriftloomEngine, NegativeRateRunsTheTablesBackwardsAndTheRandomWalksForwards)
{
    auto plus = std::make_unique<KPlug_Driftloom>();
    auto minus = std::make_unique<KPlug_Driftloom>();
    SetValue (*plus, E::kRate, 2.0f);
    SetValue (*minus, E::kRate, -2.0f);

    EXPECT_GT (plus->osc[0].phaseIncrement, 0);
    EXPECT_EQ (minus->osc[0].phaseIncrement, -plus->osc[0].phaseIncrement);
    EXPECT_EQ (minus->osc[2].phaseIncrement, -plus->osc[2].phaseIncrement);
    // Oscillator 2 runs at 0.618 * Rate + 0.07 Hz, so its speeds differ by sign.
    EXPECT_NEAR (plus->osc[1].phaseIncrementFloat, (0.618f * 2.0f + 0.07f) * 256.0f / 48000.0f * 16777216.0f,
                 1.0f);
    EXPECT_NEAR (minus->osc[1].phaseIncrementFloat,
                 (-0.618f * 2.0f + 0.07f) * 256.0f / 48000.0f * 16777216.0f, 1.0f);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_GT (plus->randomLfo[k].increment, 0.0f);
        EXPECT_EQ (minus->randomLfo[k].increment, plus->randomLfo[k].increment);
    }
    EXPECT_FLOAT_EQ (plus->randomLfo[1].increment, 0.618f * plus->randomLfo[0].increment);
}

TEST (DriftloomEngine, FeedbackGainNeverReachesZero)
{
    struct Case
    {
        float percent;
        float gain;
    };
    const Case cases[] = {
        { 0.0f, 0.0001f }, { 100.0f, 0.9901f }, { -100.0f, -0.9899f }, { 50.0f, 0.4951f }
    };
    auto e = std::make_unique<KPlug_Driftloom>();
    for (const auto& c : cases)
    {
        SetValue (*e, E::kFeedback, c.percent);
        EXPECT_FLOAT_EQ (e->feedbackGain, c.gain) << c.percent;
    }
}

TEST (DriftloomEngine, ModeValueSelectsModeAndAlgorithm)
{
    struct Case
    {
        float value; // 11 * normalised
        int mode;
        int algorithm;
    };
    const Case cases[] = {
        { 0.0f, 0, 0 }, { 1.1f, 0, 0 },   { 1.0f, 0, 0 },    { 2.0f, 1, 1 },   { 2.99f, 1, 1 },
        { 6.0f, 5, 5 }, { 10.89f, 9, 9 }, { 11.0f, 10, 10 }, { 12.0f, 11, 0 }, { -3.0f, 0, 0 },
    };
    auto e = std::make_unique<KPlug_Driftloom>();
    for (const auto& c : cases)
    {
        SetValue (*e, E::kMode, c.value);
        EXPECT_EQ (e->mode, c.mode) << c.value;
        EXPECT_EQ (e->algorithm, c.algorithm) << c.value;
    }
}

TEST (DriftloomEngine, ModeChangeClearsMemoryButKeepsSmoothersAndFeedback)
{
    auto e = MakeEngine (E::kTriFlange, Settings{ 100.0f, 1.0f, 5.0f, 80.0f, 2.0f });
    FillWithNoise (*e, E::kTriFlange);
    ASSERT_FALSE (LinesSilent (*e));
    const float depth = e->smoothedDepth;
    const float fb0 = e->feedbackState[0];
    ASSERT_NE (fb0, 0.0f);

    SetMode (*e, E::kTriFlange); // the same mode again still resets
    EXPECT_TRUE (LinesSilent (*e));
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (e->dcBlocker[k].state, 0.0f);
        EXPECT_EQ (e->allpass300[k].state, 0.0f);
    }
    EXPECT_EQ (e->smoothedDepth, depth);
    EXPECT_EQ (e->feedbackState[0], fb0);
    EXPECT_NE (e->preEmphasis[0].state, 0.0f);
}

TEST (DriftloomEngine, IndicesOutsideTheTableDoNothing)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    FillWithNoise (*e, E::kUp);
    for (int index : { -1, 6, 100 })
    {
        e->CalcParameter (index);
        EXPECT_FALSE (LinesSilent (*e)) << index;
        EXPECT_EQ (e->depthSamples, 24.0f);
        EXPECT_EQ (e->mode, 0);
    }
}

TEST (DriftloomEngine, SameSampleRateTwiceClearsOnlyOnce)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    SetValue (*e, E::kDepth, 10.0f);
    SetValue (*e, E::kManual, -2.0f);
    FillWithNoise (*e, E::kOcho);
    ASSERT_FALSE (LinesSilent (*e));

    e->SetSampleRate (96000);
    EXPECT_TRUE (LinesSilent (*e));
    EXPECT_EQ (e->depthSamples, 960.0f);
    EXPECT_EQ (e->manualSamples, -192.0f);
    EXPECT_EQ (e->voiceTable[0], 1.0f);

    const auto in = WhiteNoise (3, 0.5f, 1024);
    RunEngine (*e, in, in);
    ASSERT_FALSE (LinesSilent (*e));
    std::vector<float> before (e->delay[0].buffer, e->delay[0].buffer + e->delay[0].size);
    e->SetSampleRate (96000);
    EXPECT_EQ (0, std::memcmp (before.data(), e->delay[0].buffer, before.size() * sizeof (float)));
}

TEST (DriftloomEngine, ResetSilencesEveryLineUntilWrittenAgain)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    FillWithNoise (*e, E::kOcho);
    e->Reset();
    for (auto& line : e->delay)
        for (float d : { 1.0f, 1.5f, 17.25f, 4000.0f })
            EXPECT_EQ (line.ReadAllpass (d, 0), 0.0f);
}

TEST (DriftloomEngine, EmphasisShelvesHaveUnityDcAndTheirNyquistGain)
{
    struct Case
    {
        bool pre;
        bool nyquist;
        float gain;
    };
    const Case cases[] = {
        { true, false, 1.0f }, { true, true, 3.981072f }, { false, false, 1.0f }, { false, true, 0.2511886f }
    };
    for (int rate : { 44100, 48000, 192000 })
        for (const auto& c : cases)
        {
            auto e = std::make_unique<KPlug_Driftloom>();
            e->SetSampleRate (rate);
            ShelfSection s = c.pre ? e->preEmphasis[0] : e->deEmphasis[0];
            float y = 0.0f;
            for (int n = 0; n < 20000; ++n)
                y = s.Process (c.nyquist && (n & 1) ? -1.0f : 1.0f);
            EXPECT_NEAR (std::fabs (y), c.gain, 1e-4f) << rate << (c.pre ? " pre" : " de") << c.nyquist;
        }
}

TEST (DriftloomEngine, AllpassesTurnThePhaseAQuarterCycleAt300Hz)
{
    for (int rate : { 44100, 96000 })
    {
        auto e = std::make_unique<KPlug_Driftloom>();
        e->SetSampleRate (rate);
        FirstOrderSection ap = e->allpass300[3];
        double inPhase = 0.0, quadrature = 0.0, power = 0.0;
        const int n = rate; // one second, a whole number of cycles
        for (int i = 0; i < 2 * n; ++i)
        {
            const double ph = 2.0 * kTestPi * 300.0 * i / rate;
            const float y = ap.Process ((float) std::sin (ph));
            if (i >= n)
            {
                inPhase += y * std::sin (ph);
                quadrature += y * std::cos (ph);
                power += (double) y * y;
            }
        }
        EXPECT_NEAR (std::sqrt (2.0 * power / n), 1.0, 1e-3) << rate;
        // A lag of 90 degrees: the output follows -cos.
        EXPECT_NEAR (quadrature / (0.5 * n), -1.0, 0.01) << rate;
        EXPECT_NEAR (inPhase / (0.5 * n), 0.0, 0.01) << rate;
    }
}

TEST (DriftloomRandom, DrawsAre31BitUniformAndReproducible)
{
    KPlug_DriftloomRandom a, b;
    a.Seed (99u);
    b.Seed (99u);
    constexpr int kBins = 16;
    constexpr int kDraws = 1 << 20;
    int histogram[kBins] = {};
    for (int i = 0; i < kDraws; ++i)
    {
        const uint32_t n = a.Next();
        ASSERT_LT (n, 1u << 31);
        ASSERT_EQ (n, b.Next());
        ++histogram[n >> 27];
    }
    for (int count : histogram)
        EXPECT_NEAR (count, kDraws / kBins, kDraws / kBins / 50);

    KPlug_DriftloomRandom c;
    c.Seed (100u);
    a.Seed (99u);
    int same = 0;
    for (int i = 0; i < 1000; ++i)
        same += a.Next() == c.Next();
    EXPECT_LT (same, 2);
}

TEST (DriftloomRandom, PeekAndSkipMatchTheSequence)
{
    KPlug_DriftloomRandom a;
    a.Seed (5u);
    for (uint32_t k = 0; k < 8; ++k)
    {
        KPlug_DriftloomRandom skipped = a;
        skipped.Skip (k);
        EXPECT_EQ (a.Peek (k), skipped.Next()) << k;
    }
    for (uint32_t k = 0; k < 8; ++k)
    {
        const uint32_t peeked = a.Peek (0);
        EXPECT_EQ (peeked, a.Next()) << k;
    }
}

TEST (DriftloomRandom, EnginesBuiltInTheSameSecondStartFromTheSamePoints)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::time_t before = std::time (nullptr);
        auto a = std::make_unique<KPlug_Driftloom>();
        auto b = std::make_unique<KPlug_Driftloom>();
        if (std::time (nullptr) != before)
            continue; // straddled a second; try again
        for (int k = 0; k < 2; ++k)
        {
            const RandomLfo& x = a->randomLfo[k];
            const RandomLfo& y = b->randomLfo[k];
            EXPECT_EQ (x.r0, y.r0);
            EXPECT_EQ (x.r1, y.r1);
            EXPECT_EQ (x.r2, y.r2);
            EXPECT_EQ (x.r3, y.r3);
        }
        // Each oscillator is seeded afresh, so both hold the same four points.
        EXPECT_EQ (a->randomLfo[0].r2, a->randomLfo[1].r2);
        EXPECT_NE (a->randomLfo[0].r1, a->randomLfo[0].r2);
        return;
    }
    FAIL() << "could not build two engines within one second";
}

TEST (DriftloomRandom, SeedRandomRedrawsPointsInRange)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    std::vector<float> first;
    for (uint32_t seed : { 1u, 2u, 0xffffffffu })
    {
        e->SeedRandom (seed);
        for (const auto& lfo : e->randomLfo)
            for (float r : { lfo.r0, lfo.r1, lfo.r2, lfo.r3 })
            {
                EXPECT_GE (r, -1.0f);
                EXPECT_LT (r, 1.0f);
            }
        first.push_back (e->randomLfo[0].r0);
    }
    EXPECT_NE (first[0], first[1]);
    e->SeedRandom (1u);
    EXPECT_EQ (e->randomLfo[0].r0, first[0]);
}

TEST (DriftloomRandom, NoiseStaysAtMinus96dBAndCentred)
{
    auto e = std::make_unique<KPlug_Driftloom>();
    e->SeedRandom (77u);
    double sum = 0.0;
    float peak = 0.0f;
    constexpr int kDraws = 200000;
    for (int i = 0; i < kDraws; ++i)
    {
        const float n = e->Noise();
        sum += n;
        peak = std::max (peak, std::fabs (n));
    }
    EXPECT_LE (peak, 0.5f * 3.1622778e-5f);
    EXPECT_GT (peak, 0.49f * 3.1622778e-5f);
    EXPECT_NEAR (sum / kDraws, 0.0, 1e-7);
}

TEST (DriftloomRandomLfo, WalksBySmoothstepAndShiftsPointsEachCycle)
{
    KPlug_DriftloomRandom random;
    random.Seed (3u);
    RandomLfo lfo;
    lfo.phase = 0.5f;
    lfo.increment = 0.25f;
    lfo.r0 = -0.5f;
    lfo.r1 = -1.0f;
    lfo.r2 = 1.0f;
    lfo.r3 = 0.25f;

    // p = 0.75: 3p^2 - 2p^3 = 0.84375.
    EXPECT_EQ (lfo.Step (random), -1.0f + 2.0f * 0.84375f);
    EXPECT_EQ (lfo.Step (random), 1.0f); // p = 1 lands on r2
    EXPECT_EQ (lfo.phase, 1.0f);

    const uint32_t next = random.Peek (0);
    // The wrap: r1..r3 move down, a fresh point enters; p = 0.25 gives 0.15625.
    EXPECT_EQ (lfo.Step (random), 1.0f + (0.25f - 1.0f) * 0.15625f);
    EXPECT_EQ (lfo.r0, -1.0f);
    EXPECT_EQ (lfo.r1, 1.0f);
    EXPECT_EQ (lfo.r2, 0.25f);
    EXPECT_EQ (lfo.r3, (float) next * 0x1p-31f * 2.0f - 1.0f);
    EXPECT_EQ (lfo.phase, 0.25f);
}

TEST (DriftloomQuantise, HandDerivedValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, 0.0f },
        { 1.0f, 1.0f },
        { 0.7f, 0.6875f }, // 0.1011 0011... keeps 0.1011
        { -0.7f, -0.75f }, // magnitude rounded away from zero
        { 1.1f, 1.0f },
        { -1.1f, -1.125f },
        { 3.0f, 3.0f },
        { -3.0f, -3.0f }, // already on the grid
        { 0.99f, 0.9375f },
        { -0.99f, -1.0f },         // masking carries into the next binade
        { -0x1.00002p-1f, -0.5f }, // bits below the sixteenth are truncated first: toward zero
        { -0x1.0002p-1f, -0.5625f },
        { 1e-40f, 0x1p-133f }, // subnormal: 0x116c2 * 2^-149 keeps its top four bits
        { FLT_MAX, 0x1.ep127f },
        { -FLT_MAX, -inf }, // -1.0 * 2^128 overflows
        { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
        { -std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min() },
        { inf, inf },
        { -inf, -inf },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KPlug_DriftloomQuantiseSteps (c.x), c.expected) << std::hexfloat << c.x;
        EXPECT_EQ (KPlug_DriftloomQuantise (c.x), c.expected) << std::hexfloat << c.x;
    }

    for (float nan : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() })
    {
        EXPECT_TRUE (std::isnan (KPlug_DriftloomQuantiseSteps (nan)));
        EXPECT_TRUE (std::isnan (KPlug_DriftloomQuantise (nan)));
    }
    // frexp of -0 is -0, whose truncated mantissa is the integer 0: the result is +0.
    for (float zero : { 0.0f, -0.0f })
    {
        EXPECT_FALSE (std::signbit (KPlug_DriftloomQuantiseSteps (zero)));
        EXPECT_FALSE (std::signbit (KPlug_DriftloomQuantise (zero)));
    }
}

TEST (DriftloomQuantise, StepsMatchABitLevelModelOnNormalNumbers)
{
    // Positive: keep sign, exponent and three stored mantissa bits. Negative: the same,
    // plus one grid step when any of the next twelve mantissa bits is set.
    auto model = [] (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, 4);
        uint32_t q = b & 0xfff00000u;
        if ((b & 0x80000000u) != 0 && (b & 0x000fff00u) != 0)
            q += 0x00100000u;
        float r;
        std::memcpy (&r, &q, 4);
        return r;
    };
    int checked = 0;
    for (uint64_t b = 0x00800000u; b < 0x7f800000u; b += 997u)
        for (uint32_t sign : { 0u, 0x80000000u })
        {
            const uint32_t bits = (uint32_t) b | sign;
            float x;
            std::memcpy (&x, &bits, 4);
            const float got = KPlug_DriftloomQuantiseSteps (x);
            const float want = model (x);
            ASSERT_TRUE (got == want) << std::hexfloat << x << " gives " << got << ", model " << want;
            ++checked;
        }
    EXPECT_GT (checked, 1000000);
}

TEST (DriftloomQuantise, FastPathEqualsTheSteps)
{
    // Spread over every exponent and sign, plus every pattern around the binade edges and the
    // non-normal numbers the fast path hands to the steps.
    auto check = [] (uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, 4);
        const float a = KPlug_DriftloomQuantise (x);
        const float b = KPlug_DriftloomQuantiseSteps (x);
        uint32_t ua, ub;
        std::memcpy (&ua, &a, 4);
        std::memcpy (&ub, &b, 4);
        return ua == ub || (std::isnan (a) && std::isnan (b));
    };
    for (uint64_t b = 0; b <= 0xffffffffu; b += 4099u)
        ASSERT_TRUE (check ((uint32_t) b)) << std::hex << b;
    for (uint32_t exponent = 0; exponent < 256; ++exponent)
        for (uint32_t sign : { 0u, 0x80000000u })
            for (uint32_t mantissa :
                 { 0u, 1u, 0xffu, 0x100u, 0xfffffu, 0x100000u, 0x6fffffu, 0x7fff00u, 0x7fffffu })
            {
                const uint32_t bits = sign | (exponent << 23) | mantissa;
                ASSERT_TRUE (check (bits)) << std::hex << bits;
            }
}
