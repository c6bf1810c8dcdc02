#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gloamdeep_test;
namespace Taps = KPlug_GloamdeepTaps;

namespace
{
constexpr int kStart = 256; // after the first block, once every read has glided to its target

int PeakIndex (const std::vector<float>& x)
{
    int best = 0;
    for (int i = 1; i < (int) x.size(); ++i)
        if (std::fabs (x[(size_t) i]) > std::fabs (x[(size_t) best]))
            best = i;
    return best;
}

float PeakStep (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::fabs (x[(size_t) i] - x[(size_t) i - 1]));
    return peak;
}
} // namespace

TEST (GloamdeepTaps, ModulationPatternsPlaceTheLinesAroundTheLfo)
{
    // sn = sin L, cs = cos L: each offset is M sin (L + phase) for the line's phase in degrees.
    const float sn = 0.6f, cs = 0.8f, M = 8.0f;
    const double L = std::atan2 (0.6, 0.8);
    struct Case
    {
        Taps::Pattern pattern;
        std::vector<double> degrees;
    };
    const Case cases[] = {
        { Taps::kPairs, { 0, 180, 45, 225, 90, 270, 135, 315, 180, 0, 225, 45, 270, 90, 315, 135 } },
        { Taps::kSixteenPhases,
          { 0, 22.5, 45, 67.5, 90, 112.5, 135, 157.5, 180, 202.5, 225, 247.5, 270, 292.5, 315, 337.5 } },
        { Taps::kEightPhasesA, { 0, 45, 90, -45, 180, 225, 270, 135 } },
        { Taps::kEightPhasesB, { 0, 180, 45, 225, 90, 270, -45, 135 } },
        { Taps::kQuadrature, { 0, 90, 180, 270 } },
        { Taps::kQuadratureGroups, { 0, 180, 90, 270, 90, 270, 0, 180, 180, 0, 270, 90, 270, 90, 180, 0 } },
    };
    const Taps::PhaseTables tables;
    for (const auto& c : cases)
    {
        ASSERT_EQ (Taps::PatternSize (c.pattern), (int) c.degrees.size());
        float m[16] = {};
        Taps::Modulation (c.pattern, tables, sn, cs, M, m);
        for (size_t j = 0; j < c.degrees.size(); ++j)
        {
            const double expected = M * std::sin (L + c.degrees[j] * 3.14159265358979 / 180.0);
            EXPECT_NEAR (m[j], expected, 2e-5) << "pattern " << c.pattern << " line " << j;
        }
    }
}

TEST (GloamdeepTaps, DelaySeriesShrinksByTheWarpDownToTheDepth)
{
    struct Case
    {
        float D, M, W;
        int exponent;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { 1000.0f, 100.0f, 0.5f, 1, { 1000.0f, 500.0f, 250.0f, 125.0f, 100.0f, 100.0f } },
        { 1000.0f, 100.0f, 0.5f, 2, { 1000.0f, 250.0f, 100.0f, 100.0f } },
        { 1000.0f, 10.0f, 0.5f, 4, { 1000.0f, 62.5f, 10.0f, 10.0f } },
        { 50.0f, 100.0f, 0.5f, 1, { 100.0f, 100.0f, 100.0f } }, // never shorter than the depth
        { 700.0f, 0.0f, 1.0f, 1, std::vector<float> (16, 700.0f) },
    };
    for (const auto& c : cases)
    {
        float d[16] = {};
        Taps::DelaySeries (c.D, c.M, c.W, c.exponent, (int) c.expected.size(), d);
        for (size_t j = 0; j < c.expected.size(); ++j)
            EXPECT_EQ (d[j], c.expected[j]) << "D " << c.D << " exponent " << c.exponent << " j " << j;
    }

    // Read targets: lines read before their write skip the block being written.
    EXPECT_EQ (Taps::PreTarget (100.0f, -150.0f), 83.0f);
    EXPECT_EQ (Taps::PreTarget (0.0f, 0.0f), 33.0f);
    EXPECT_EQ (Taps::PostTarget (100.0f, -20.0f), 81.0f);
}

TEST (GloamdeepModes, GeminiAtDensityZeroGivesSixteenEchoTrains)
{
    // Warp spreads the sixteen lines; with Density 0 every line repeats only itself, the even lines
    // on the left and the odd lines on the right.
    Settings s;
    s.mode = Engine::kGemini;
    s.delayMs = 300.0f;
    s.warp = 100.0f;
    auto e = MakeEngine (s);
    const auto in = Impulse (16384, kStart);
    const auto out = RunEngine (*e, in, in);

    float d[16];
    Taps::DelaySeries (14400.0f, 0.0f, e->warpFactor, 1, 16, d);
    const std::vector<float>* channel[2] = { &out.left, &out.right };
    for (int side = 0; side < 2; ++side)
    {
        const auto peaks = FindPeaks (*channel[side], 0.1f);
        ASSERT_EQ (peaks.size(), 8u) << "side " << side;
        // Peaks come in time order, so from the shortest line (15 or 14) to the longest.
        for (int k = 0; k < 8; ++k)
        {
            const int line = 14 + side - 2 * k;
            const float expected = (float) kStart + 32.0f + d[line] + 1.0f;
            EXPECT_NEAR ((float) peaks[(size_t) k], expected, 1.0f) << "line " << line;
        }
    }
}

TEST (GloamdeepModes, FeedbackZeroGivesOneSetOfEchoes)
{
    // Warp 0, Density 0, no modulation: every line of a mode has the delay D = 4800 samples. A line
    // written before its read adds 1 sample, one read before its write 33; the pass adds 32.
    constexpr int D = 4800;
    struct Case
    {
        int mode;
        int delay;
        bool leftInputReachesRight; // crossed routings
    };
    const Case cases[] = {
        { Engine::kGemini, 32 + D + 1, false },
        { Engine::kLyra, 32 + D + 1, false },
        { Engine::kCapricorn, 32 + D + 1, false },
        { Engine::kCirrusMinor, 32 + D + 1, true },
        { Engine::kAquarius, 32 + D + 1, false },
        { Engine::kPisces, 32 + D + 1, false },
        { Engine::kScorpio, 32 + D + 1, true },
        { Engine::kVirgo, 32 + D + 1, false },
        { Engine::kHydra, 32 + (D + 1) + (D + 33), false },
        { Engine::kCirrusMajor, 32 + (D + 1) + (D + 33), true },
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        auto e = MakeEngine (s);
        const auto in = Impulse (24000, kStart);
        const std::vector<float> silence (in.size(), 0.0f);
        const auto out = RunEngine (*e, in, silence);

        const auto& hot = c.leftInputReachesRight ? out.right : out.left;
        const auto& cold = c.leftInputReachesRight ? out.left : out.right;
        const int echo = kStart + c.delay;
        EXPECT_NEAR (PeakIndex (hot), echo, 1) << "mode " << c.mode;
        const float peak = std::fabs (hot[(size_t) PeakIndex (hot)]);
        EXPECT_GT (peak, 0.3f) << "mode " << c.mode;
        EXPECT_LT (PeakAbs (hot, 0, echo - 1), 1e-5f) << "mode " << c.mode;
        // Nothing comes round again: a second pass would sit one loop later. Sample-to-sample steps
        // find an echo on top of the 10 Hz low cut's slow tail.
        EXPECT_LT (PeakStep (hot, echo + 2000, (int) in.size()), 1e-5f * peak) << "mode " << c.mode;
        EXPECT_LT (PeakAbs (cold, 0, (int) in.size()), 1e-5f) << "mode " << c.mode;
    }
}

TEST (GloamdeepModes, RoutingsAtDensityZero)
{
    // Feedback 50 %, Warp 0: the first pass of a left impulse comes out `first` samples after the
    // pass's 32, every further pass one `loop` later (the fed-back block waits one block more).
    // Pattern letter p says where pass p comes out: L, R, B(oth), - (not checked).
    constexpr int D = 2400;
    struct Case
    {
        int mode;
        float density;
        int first;
        int loop;
        const char* passes;
    };
    const Case cases[] = {
        { Engine::kGemini, 0.0f, D + 1, D + 33, "LLLLL" },
        { Engine::kGemini, 50.0f, D + 1, D + 33, "LBB--" }, // the mixer spreads every pass after the first
        { Engine::kLyra, 0.0f, D + 1, D + 33, "LLLLL" },
        { Engine::kCapricorn, 0.0f, D + 1, D + 33, "LLLLL" },
        { Engine::kAquarius, 0.0f, D + 1, D + 33, "LLLLL" },
        { Engine::kPisces, 0.0f, D + 1, D + 33, "LLLLL" },
        { Engine::kVirgo, 0.0f, D + 1, D + 33, "LLLLL" },
        { Engine::kCirrusMinor, 0.0f, D + 1, D + 33, "RLRLR" }, // two crossed rings of four lines
        { Engine::kScorpio, 0.0f, D + 1, D + 33, "RLRLR" },     // each line feeds the next
        // Feedback line, then the allpass line read before its write.
        { Engine::kCirrusMajor, 0.0f, 2 * D + 34, 2 * D + 66, "RLRLR" },
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.delayMs = 50.0f;
        s.feedback = 50.0f;
        s.density = c.density;
        auto e = MakeEngine (s);
        const auto in = Impulse (kStart + 32 + c.first + 5 * c.loop, kStart);
        const std::vector<float> silence (in.size(), 0.0f);
        const auto out = RunEngine (*e, in, silence);

        for (int p = 1; p <= 5; ++p)
        {
            const int at = kStart + 32 + c.first + (p - 1) * c.loop;
            const char where = c.passes[p - 1];
            if (where == '-')
                continue;
            const float left = PeakAbs (out.left, at - 3, at + 4);
            const float right = PeakAbs (out.right, at - 3, at + 4);
            const bool expectLeft = where != 'R';
            const bool expectRight = where != 'L';
            EXPECT_EQ (left > 0.02f, expectLeft) << "mode " << c.mode << " pass " << p << " left " << left;
            EXPECT_EQ (right > 0.02f, expectRight)
                << "mode " << c.mode << " pass " << p << " right " << right;
            // Where nothing is expected, nothing but rounding.
            EXPECT_LT (expectLeft ? 0.0f : left, 1e-4f) << "mode " << c.mode << " pass " << p;
            EXPECT_LT (expectRight ? 0.0f : right, 1e-4f) << "mode " << c.mode << " pass " << p;
        }
    }
}

TEST (GloamdeepModes, HydraMixesBothSidesOfItsAllpassSections)
{
    // Density 100 % makes each mixer level a 45 degree butterfly; Feedback 0 makes each allpass
    // section a plain delay. A left impulse enters channels 0, 2, 4, 6: the first mixer turns
    // (1, 0, 1, 0, 1, 0, 1, 0) into sqrt 2 on channels 6 and 7, the allpass lines delay that, and the
    // second mixer turns it into +-1 on the odd channels only: R = X1 carries the echo, L = X0 nothing.
    // Without either mixer the echo would stay on the even channels.
    constexpr int D = 2400;
    Settings s;
    s.mode = Engine::kHydra;
    s.delayMs = 50.0f;
    s.density = 100.0f;
    auto e = MakeEngine (s);
    const auto in = Impulse (kStart + 32 + 2 * D + 200, kStart);
    const std::vector<float> silence (in.size(), 0.0f);
    const auto out = RunEngine (*e, in, silence);

    const int echo = kStart + 32 + (D + 1) + (D + 33);
    EXPECT_LT (PeakAbs (out.left, 0, (int) in.size()), 1e-4f);
    EXPECT_LT (PeakAbs (out.right, 0, echo - 1), 1e-4f);
    // Two whole-delay reads with the 0.99 interpolation coefficient, then the 20 kHz high cut.
    EXPECT_NEAR (PeakAbs (out.right, echo - 1, echo + 2), 0.99f * 0.99f * 0.927f, 2e-3f);
}

TEST (GloamdeepModes, SilenceCirculatesAsAnAlternatingOffset)
{
    // Silent input still carries +-1e-15, flipping sign every block, so the networks never fall
    // into denormals and never build up a DC offset.
    Settings s;
    s.delayMs = 0.0f;
    auto e = MakeEngine (s);
    const std::vector<float> silence (64 * 32, 0.0f);
    const auto out = RunEngine (*e, silence, silence);
    for (int b = 20; b < 60; ++b)
    {
        const float here = out.left[(size_t) (32 * b + 16)];
        const float next = out.left[(size_t) (32 * (b + 1) + 16)];
        EXPECT_GT (std::fabs (here), 1e-16f) << "block " << b;
        EXPECT_LT (std::fabs (here), 1e-13f) << "block " << b;
        EXPECT_LT (here * next, 0.0f) << "block " << b;
    }
}

TEST (GloamdeepModes, FeedbackCompensationScalesTheOutput)
{
    // The first pass does not depend on the feedback gain, so its level shows the compensation:
    // 1 up to 4 % Feedback, sqrt (1 / (5 fbSqrt)) above; Hydra has none.
    struct Case
    {
        int mode;
        float feedback;
        float ratio;
    };
    const Case cases[] = {
        { Engine::kGemini, 100.0f, 0.4472136f },      { Engine::kVirgo, 100.0f, 0.4472136f },
        { Engine::kPisces, 25.0f, 0.6324555f },       { Engine::kCirrusMinor, 4.0f, 1.0f },
        { Engine::kCirrusMajor, 100.0f, 0.4472136f },
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        auto quiet = MakeEngine (s);
        s.feedback = c.feedback;
        auto loud = MakeEngine (s);
        const auto in = Impulse (16384, kStart);
        const auto a = RunEngine (*quiet, in, in);
        const auto b = RunEngine (*loud, in, in);
        const int at = PeakIndex (a.left);
        EXPECT_NEAR (b.left[(size_t) at] / a.left[(size_t) at], c.ratio, 1e-4f) << "mode " << c.mode;
    }
}

TEST (GloamdeepModes, AquariusAndPiscesStartBothSidesTogether)
{
    // Lines 0 and 1 read the same first delay, so with Warp the first echoes still coincide;
    // Gemini's line 1 is shorter.
    struct Case
    {
        int mode;
        bool together;
    };
    for (const Case c :
         { Case{ Engine::kAquarius, true }, Case{ Engine::kPisces, true }, Case{ Engine::kGemini, false } })
    {
        Settings s;
        s.mode = c.mode;
        s.warp = 60.0f;
        s.delayMs = 50.0f;
        auto e = MakeEngine (s);
        const auto in = Impulse (8192, kStart);
        const auto out = RunEngine (*e, in, in);
        const auto left = FindPeaks (out.left, 0.1f);
        const auto right = FindPeaks (out.right, 0.1f);
        ASSERT_FALSE (left.empty());
        ASSERT_FALSE (right.empty());
        EXPECT_EQ (left.back() == right.back(), c.together) << "mode " << c.mode;
    }
}

TEST (GloamdeepModes, FullFeedbackStaysFiniteAndBounded)
{
    // Feedback 100 % makes the loop gain exactly 1: lossless networks keep circulating without
    // growing, networks with filters in the loop die away at the filters' rate.
    struct Case
    {
        int mode;
        bool filteredLoop;
    };
    const Case cases[] = {
        { Engine::kGemini, false },    { Engine::kHydra, false },      { Engine::kLyra, false },
        { Engine::kCapricorn, false }, { Engine::kCirrusMajor, true }, { Engine::kCirrusMinor, true },
        { Engine::kAquarius, true },   { Engine::kPisces, false },     { Engine::kScorpio, true },
        { Engine::kVirgo, true },
    };
    constexpr int kNoise = 24000;
    constexpr int kTotal = 96000;
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.feedback = 100.0f;
        s.density = 50.0f;
        s.delayMs = 30.0f;
        s.warp = 30.0f;
        s.modDepth = 50.0f;
        s.lowCut = 1000.0f;
        s.highCut = 1200.0f;
        auto e = MakeEngine (s);
        auto inL = Noise (kTotal, 11, 0.1f);
        auto inR = Noise (kTotal, 12, 0.1f);
        std::fill (inL.begin() + kNoise, inL.end(), 0.0f);
        std::fill (inR.begin() + kNoise, inR.end(), 0.0f);
        const auto out = RunEngine (*e, inL, inR);

        for (int i = 0; i < kTotal; ++i)
            ASSERT_TRUE (std::isfinite (out.left[(size_t) i]) && std::isfinite (out.right[(size_t) i]))
                << "mode " << c.mode << " sample " << i;
        EXPECT_LT (PeakAbs (out.left, 0, kTotal), 3.0f) << "mode " << c.mode;
        EXPECT_LT (PeakAbs (out.right, 0, kTotal), 3.0f) << "mode " << c.mode;

        const double during = Rms (out.left, kNoise / 2, kNoise) + Rms (out.right, kNoise / 2, kNoise);
        const double after = Rms (out.left, kNoise, kNoise + 12000) + Rms (out.right, kNoise, kNoise + 12000);
        const double late = Rms (out.left, kTotal - 12000, kTotal) + Rms (out.right, kTotal - 12000, kTotal);
        ASSERT_GT (during, 1e-3) << "mode " << c.mode;
        if (c.filteredLoop)
        {
            EXPECT_LT (late, 1e-4 * during) << "mode " << c.mode;
        }
        else
        {
            EXPECT_GT (late, 0.2 * after) << "mode " << c.mode;
            EXPECT_LT (late, 2.0 * after) << "mode " << c.mode;
        }
    }
}
