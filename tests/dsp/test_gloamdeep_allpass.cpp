// What the allpass-network modes do to an impulse, and that they stay finite when driven hard.

#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace gloamdeep_test;
namespace Taps = KPlug_GloamdeepTaps;

namespace
{
constexpr int kStart = 256; // on a block boundary, after the reads have settled

int PeakIndex (const std::vector<float>& x)
{
    int best = 0;
    for (int i = 1; i < (int) x.size(); ++i)
        if (std::fabs (x[(size_t) i]) > std::fabs (x[(size_t) best]))
            best = i;
    return best;
}

const int kAllpassModes[] = { Engine::kCentaurus,  Engine::kSagittarius, Engine::kGreatAnnihilator,
                              Engine::kAndromeda,  Engine::kTriangulum,  Engine::kLargeMagellanicCloud,
                              Engine::kCassiopeia, Engine::kOrion,       Engine::kLibra,
                              Engine::kLeo,        Engine::kPleiades };
} // namespace

TEST (GloamdeepAllpass, SagittariusWithoutFeedbackOrDensityDelaysEachSideThroughItsOwnLines)
{
    // g = 1e-7 and identity rotations: each stage is a plain delay by its line's read target, the even
    // lines in the left chain and the odd lines in the right one. Warp makes the two chains differ.
    struct Case
    {
        bool leftImpulse;
        int firstLine; // 0: even lines, 1: odd lines
    };
    for (const Case c : { Case{ true, 0 }, Case{ false, 1 } })
    {
        Settings s;
        s.mode = Engine::kSagittarius;
        s.delayMs = 40.0f;
        s.warp = 70.0f;
        auto e = MakeEngine (s);

        float d[16];
        Taps::DelaySeries (e->delaySamples, 0.0f, e->warpFactor, 1, 16, d);
        float chain = 0.0f;
        for (int line = c.firstLine; line < 16; line += 2)
            chain += Taps::PreTarget (d[line], 0.0f);

        const auto impulse = Impulse (kStart + 32 + (int) chain + 4000, kStart);
        const std::vector<float> silence (impulse.size(), 0.0f);
        const auto out = c.leftImpulse ? RunEngine (*e, impulse, silence) : RunEngine (*e, silence, impulse);
        const auto& hot = c.leftImpulse ? out.left : out.right;
        const auto& cold = c.leftImpulse ? out.right : out.left;

        const float expected = (float) kStart + 32.0f + chain;
        EXPECT_NEAR ((float) PeakIndex (hot), expected, 1.5f) << "left " << c.leftImpulse;
        // Once: the chain's interpolation rings briefly, but all the energy sits at the one delay.
        auto energy = [&hot] (int from, int to)
        { return Rms (hot, from, to) * Rms (hot, from, to) * (to - from); };
        EXPECT_GT (energy ((int) expected - 8, (int) expected + 64), 0.99 * energy (0, (int) hot.size()))
            << "left " << c.leftImpulse;
        EXPECT_GT (PeakAbs (hot, 0, (int) hot.size()), 0.3f) << "left " << c.leftImpulse;
        EXPECT_LT (PeakAbs (hot, 0, (int) expected - 8), 1e-5f) << "left " << c.leftImpulse;
        EXPECT_LT (PeakAbs (cold, 0, (int) cold.size()), 1e-5f) << "left " << c.leftImpulse;
    }
}

TEST (GloamdeepAllpass, CascadesCancelTheirDirectPath)
{
    // A cascade of N sections passes (-g)^N of its input straight through; at Feedback 100 % that is
    // 0.69 (Centaurus, four levels) or 0.47 (Sagittarius, eight stages). Nothing in the cascade is
    // shorter than 33 samples, so whatever the wet output holds in the block after the impulse is
    // that direct path, and the raw input has cancelled it.
    struct Case
    {
        int mode;
        float feedback;
        float density;
    };
    const Case cases[] = {
        { Engine::kCentaurus, 100.0f, 0.0f },    { Engine::kCentaurus, 100.0f, 70.0f },
        { Engine::kCentaurus, 35.0f, 30.0f },    { Engine::kSagittarius, 100.0f, 0.0f },
        { Engine::kSagittarius, 100.0f, 70.0f }, { Engine::kSagittarius, 35.0f, 30.0f },
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.delayMs = 10.0f;
        s.feedback = c.feedback;
        s.density = c.density;
        auto e = MakeEngine (s);
        const auto inL = Impulse (kStart + 12000, kStart, 1.0f);
        const auto inR = Impulse (kStart + 12000, kStart + 7, -0.6f);
        const auto out = RunEngine (*e, inL, inR);

        EXPECT_LT (PeakAbs (out.left, 0, kStart + 64), 1e-6f) << "mode " << c.mode << " fb " << c.feedback;
        EXPECT_LT (PeakAbs (out.right, 0, kStart + 64), 1e-6f) << "mode " << c.mode << " fb " << c.feedback;
        // The delayed paths are all there.
        EXPECT_GT (PeakAbs (out.left, kStart + 64, (int) inL.size()), 0.05f) << "mode " << c.mode;
        EXPECT_GT (PeakAbs (out.right, kStart + 64, (int) inL.size()), 0.03f) << "mode " << c.mode;
    }
}

TEST (GloamdeepAllpass, DensityZeroTurnsEverySectionIntoAPlainDelay)
{
    // The modes whose sections take their gain from Density: at 0 % the gain is 1e-7, each section
    // writes its input and passes its delayed signal, and a left impulse comes out as clean echoes at
    // whole numbers of line delays T, plus a block for every hop between nested levels. Feedback 50 %
    // brings each pass round again one loop later, on the same side or (`alternates`) the other one.
    // The fixed +-45 degree stages still mix; the Householder mixes move the left input to the right.
    //
    // A delay of 2400.5 samples puts every read at fraction 0.5, whose interpolation rings out within
    // a few samples, so "nothing between the echoes" can be checked closely.
    constexpr double T = 2433.5; // 2400.5 + 33, every line read before its write
    struct Echo
    {
        double at;
        char side; // L, R or B(oth)
    };
    struct Case
    {
        int mode;
        std::vector<Echo> firstPass;
        double loop;
        bool alternates;
    };
    const Case cases[] = {
        { Engine::kTriangulum, { { 8 * T, 'L' } }, 8 * T + 32, true },
        { Engine::kLargeMagellanicCloud, { { 4 * T, 'L' } }, 4 * T + 32, true },
        { Engine::kCassiopeia, { { 4 * T + 3 * 32, 'R' } }, 4 * T + 4 * 32, false },
        { Engine::kOrion, { { 8 * T + 7 * 32, 'R' } }, 8 * T + 8 * 32, true },
        { Engine::kLibra, { { 4 * T, 'L' } }, 4 * T + 32, false },
        { Engine::kLeo, { { 8 * T, 'L' } }, 8 * T + 32, true },
        // Every level's reads reach the output through the accumulators.
        { Engine::kPleiades,
          { { T, 'L' }, { 2 * T, 'B' }, { 3 * T, 'L' }, { 4 * T, 'B' } },
          4 * T + 32,
          false },
    };
    constexpr int kPasses = 3;
    constexpr int kBefore = 6;
    constexpr int kAfter = 120;
    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.feedback = 50.0f;
        s.density = 0.0f;
        auto e = MakeEngine (s);
        e->delaySamples = 2400.5f;
        e->StartSmoothers();

        const int length = kStart + 32 + (int) (c.firstPass.back().at + (kPasses - 1) * c.loop) + 2000;
        const auto in = Impulse (length, kStart);
        const std::vector<float> silence (in.size(), 0.0f);
        const auto out = RunEngine (*e, in, silence);

        std::vector<bool> inWindow (in.size(), false);
        for (int p = 0; p < kPasses; ++p)
        {
            for (const auto& echo : c.firstPass)
            {
                const int at = kStart + 32 + (int) (echo.at + p * c.loop);
                char side = echo.side;
                if (c.alternates && p % 2 == 1 && side != 'B')
                    side = side == 'L' ? 'R' : 'L';
                const float left = PeakAbs (out.left, at - kBefore, at + kAfter);
                const float right = PeakAbs (out.right, at - kBefore, at + kAfter);
                const bool wantLeft = side != 'R';
                const bool wantRight = side != 'L';
                EXPECT_EQ (left > 0.05f, wantLeft) << "mode " << c.mode << " pass " << p << " left " << left;
                EXPECT_EQ (right > 0.05f, wantRight)
                    << "mode " << c.mode << " pass " << p << " right " << right;
                EXPECT_LT (wantLeft ? 0.0f : left, 1e-4f) << "mode " << c.mode << " pass " << p;
                EXPECT_LT (wantRight ? 0.0f : right, 1e-4f) << "mode " << c.mode << " pass " << p;
                for (int i = at - kBefore; i < at + kAfter; ++i)
                    inWindow[(size_t) i] = true;
            }
        }

        // Between the echoes only the slow 10 Hz low-cut tails remain: no step from one sample to the
        // next, where a section with a real gain would smear echoes of its own.
        float step = 0.0f;
        int where = 0;
        for (int i = 1; i < length; ++i)
        {
            if (inWindow[(size_t) i] || inWindow[(size_t) i - 1])
                continue;
            const float d = std::max (std::fabs (out.left[(size_t) i] - out.left[(size_t) i - 1]),
                                      std::fabs (out.right[(size_t) i] - out.right[(size_t) i - 1]));
            if (d > step)
            {
                step = d;
                where = i;
            }
        }
        EXPECT_LT (step, 1e-4f) << "mode " << c.mode << " at " << where;
    }
}

TEST (GloamdeepAllpass, FullFeedbackAndDensityStayFinite)
{
    // Feedback and Density 100 %: loop gains of exactly 1 and section gains of 0.91. The safety mute
    // may silence the output, so the wet blocks and the line memory themselves are checked.
    constexpr int kSeconds = 8;
    const auto inL = Noise (kSeconds * 48000, 31, 0.5f);
    const auto inR = Noise (kSeconds * 48000, 32, 0.5f);
    for (const int mode : kAllpassModes)
    {
        Settings s;
        s.mode = mode;
        s.feedback = 100.0f;
        s.density = 100.0f;
        s.delayMs = 25.0f;
        s.warp = 40.0f;
        s.modDepth = 60.0f;
        auto e = MakeEngine (s);

        bool finite = true;
        double energy = 0.0;
        for (size_t t = 0; t < inL.size() && finite; t += 32)
        {
            float l[32], r[32];
            std::copy (inL.begin() + (long) t, inL.begin() + (long) t + 32, l);
            std::copy (inR.begin() + (long) t, inR.begin() + (long) t + 32, r);
            e->ProcessHostBuffer (l, r, l, r, 32, true);
            for (int i = 0; i < 32; ++i)
            {
                finite = finite && std::isfinite (e->ioL[i]) && std::isfinite (e->ioR[i]);
                energy += (double) e->ioL[i] * e->ioL[i] + (double) e->ioR[i] * e->ioR[i];
            }
        }
        EXPECT_TRUE (finite) << "mode " << mode;
        EXPECT_GT (energy, 1.0) << "mode " << mode;
        for (int j = 0; j < 16; ++j)
        {
            const auto& line = e->lines[j];
            bool lineFinite = true;
            for (int64_t i = 0; i < line.size; ++i)
                lineFinite = lineFinite && std::isfinite (line.Held (i));
            EXPECT_TRUE (lineFinite) << "mode " << mode << " line " << j;
        }
    }
}

TEST (GloamdeepAllpass, ModeChangeStartsFromSilence)
{
    // Every block of state these networks carry must be cleared with the lines: after a change into
    // the mode (even from itself) silence in gives nothing but the +-1e-15 offsets out.
    for (const int mode : kAllpassModes)
    {
        Settings s;
        s.mode = mode;
        s.feedback = 90.0f;
        s.density = 80.0f;
        s.delayMs = 5.0f;
        auto e = MakeEngine (s);
        const auto noise = Noise (9600, 41, 0.5f);
        RunEngine (*e, noise, noise);

        SetMode (*e, mode);
        const std::vector<float> silence (9600, 0.0f);
        const auto out = RunEngine (*e, silence, silence);
        EXPECT_LT (PeakAbs (out.left, 0, 9600), 1e-12f) << "mode " << mode;
        EXPECT_LT (PeakAbs (out.right, 0, 9600), 1e-12f) << "mode " << mode;
    }
}
