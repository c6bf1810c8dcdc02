// What each mode does to a signal: pitch direction, fixed-delay reads, steady-state
// gains, channel routing, requantisation, standing sweeps and long-run stability.

#include "KPlug_Driftloom.h"
#include "KPlug_DriftloomQuantise.h"
#include "test_driftloom_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace driftloom_test;
using E = KPlug_Driftloom;

namespace
{
// Doubles as the number of samples in one second, so lengths and windows written as fractions of
// it are times: kRate / 4 is a quarter second, 12000 samples.
constexpr int kRate = 48000;

// Indexed straight by the mode constant with no range check, so the strings must follow the order
// of the constants and a new mode needs an entry here. gtest evaluates a streamed message only
// when its check fails, so a missing entry would show up only then.
const char* Name (int mode)
{
    static const char* names[] = { "Up",      "Up/Down", "TZFlange+",  "TZFlange-",   "TriFlange", "Ocho",
                                   "Doubler", "VariUp",  "VariUpDown", "Ensemble360", "Symphonic" };
    return names[mode];
}
} // namespace

TEST (DriftloomModes, BarberPolesShiftPitchInTheirDirection)
{
    // Depth 12 ms swept at 2 Hz moves every tap's delay by 0.024 s per second: 1 kHz becomes 1024 or
    // 976 Hz. 12 ms holds a whole number of 4-ms cycles, so Ocho's quarter-spaced taps add in phase
    // (at 10 ms they would cancel in pairs).
    struct Case
    {
        int mode;
        float rate;
        // Expected peaks in Hz: a delay shrinking by 0.024 s per second gives 1000 * (1 + 0.024) =
        // 1024, a growing one 1000 * (1 - 0.024) = 976.
        double left;
        double right;
    };
    const Case cases[] = {
        { E::kUp, 2.0f, 1024.0, 1024.0 },         { E::kUp, -2.0f, 976.0, 976.0 },
        { E::kUpDown, 2.0f, 1024.0, 976.0 },      { E::kUpDown, -2.0f, 976.0, 1024.0 },
        { E::kOcho, 2.0f, 1024.0, 1024.0 },       { E::kOcho, -2.0f, 976.0, 976.0 },
        { E::kVariUp, 2.0f, 1024.0, 1024.0 },     { E::kVariUpDown, 2.0f, 1024.0, 976.0 },
        { E::kVariUpDown, -2.0f, 976.0, 1024.0 },
    };
    const auto in = Sine (1000.0f, 0.25f, kRate, 2 * kRate);
    for (const auto& c : cases)
    {
        // Settings is filled by position: rate comes second, then depth, feedback and manual
        // delay. Feedback and manual delay are zero here, leaving the sweep as the one thing that
        // moves the pitch.
        auto e = MakeEngine (c.mode, Settings{ 100.0f, c.rate, 12.0f, 0.0f, 0.0f });
        const auto out = RunEngine (*e, in, in);
        // The band from 960 to 1040 holds both targets and the unshifted tone, so a mode that did
        // not shift would peak near 1000 and miss by 24 Hz, far beyond the tolerance of 1.5.
        const double left = SpectralPeak (out.left, kRate, kRate, 960.0, 1040.0, 0.5, kRate);
        const double right = SpectralPeak (out.right, kRate, kRate, 960.0, 1040.0, 0.5, kRate);
        EXPECT_NEAR (left, c.left, 1.5) << Name (c.mode) << " at " << c.rate << " Hz, left";
        EXPECT_NEAR (right, c.right, 1.5) << Name (c.mode) << " at " << c.rate << " Hz, right";
    }
}

TEST (DriftloomModes, DepthAndManualZeroReadEveryLineOneSampleBack)
{
    // With both at zero every delay is exactly 1 whatever the oscillators do, so the wet path
    // is the emphasis chain around a one-sample allpass read, times the mode's tap sum.
    struct Case
    {
        int mode;
        // What the mode's taps add up to when they all read the same sample. TZFlange- subtracts
        // two equal reads, hence 0.
        float gain;
    };
    const Case cases[] = { { E::kUp, 1.0f },
                           { E::kOcho, 2.0f * E::kOutputScale },
                           { E::kTZFlangePlus, 2.0f * E::kOutputScale },
                           { E::kTZFlangeMinus, 0.0f },
                           { E::kDoubler, 1.0f } };
    const auto inL = WhiteNoise (11, 0.5f, 12000);
    const auto inR = WhiteNoise (12, 0.5f, 12000);
    for (const auto& c : cases)
    {
        // The rate is deliberately not zero: the oscillators run, and the check holds only if zero
        // depth removes their effect on the delays.
        auto e = MakeEngine (c.mode, Settings{ 100.0f, 5.0f, 0.0f, 0.0f, 0.0f });
        // The reference chain starts from the engine's own filter coefficients.
        ShelfSection pre[2] = { e->preEmphasis[0], e->preEmphasis[1] };
        // Both filter pairs are copied before RunEngine, so the reference starts from the same
        // filter state as the engine.
        ShelfSection de[2] = { e->deEmphasis[0], e->deEmphasis[1] };
        KMod_DelayLine line[2];
        // Blocks of 97 do not divide 12000: the run ends with a short block of 69 samples, so
        // block boundaries are covered too.
        const auto out = RunEngine (*e, inL, inR, 97);

        float worst = 0.0f;
        for (size_t n = 0; n < inL.size(); ++n)
        {
            const float x[2] = { inL[n], inR[n] };
            const float y[2] = { out.left[n], out.right[n] };
            for (int ch = 0; ch < 2; ++ch)
            {
                // The order matters: the delay of 1 is counted from the sample just written, and
                // advancing before the read would move the reference by one sample.
                line[ch].Write (pre[ch].Process (x[ch]));
                // The tap gain goes in ahead of the de-emphasis, while the dry signal is added
                // after it and passes through neither shelf.
                const float expected = de[ch].Process (c.gain * line[ch].ReadAllpass (1.0f, 0)) * e->wetGain
                                       + x[ch] * e->dryGain;
                line[ch].Advance();
                worst = std::max (worst, std::fabs (y[ch] - expected));
            }
        }
        // Noise and the 0.0001 feedback are all that separate the two.
        EXPECT_LT (worst, 3e-4f) << Name (c.mode);
    }
}

TEST (DriftloomModes, SteadyStateDcGain)
{
    // Windows of each channel sum to 1 (Up) or 2 (Ocho); pairs add or cancel; the ensembles
    // take their outputs after the DC blockers; Up/Down saturates on the way in.
    struct Case
    {
        int mode;
        float gain;
    };
    // The gain holds for the 0.25 input level only: 0.5 * tanh (0.25 / 0.5) is 0.231, and divided
    // by 0.25 that is 0.924. A different level in dc needs a new figure here.
    const float sat = 0.5f * std::tanh (0.5f) / 0.25f;
    const Case cases[] = {
        { E::kUp, 1.0f },
        { E::kUpDown, sat },
        { E::kOcho, 2.0f * E::kOutputScale },
        { E::kTZFlangePlus, 2.0f * E::kOutputScale },
        { E::kTZFlangeMinus, 0.0f },
        { E::kTriFlange, 2.0f * E::kOutputScale },
        { E::kDoubler, 1.0f },
        { E::kVariUp, 1.0f },
        { E::kVariUpDown, 1.0f },
        { E::kEnsemble360, 0.0f },
        { E::kSymphonic, 0.0f },
    };
    const std::vector<float> dc (kRate, 0.25f);
    for (const auto& c : cases)
    {
        auto e = MakeEngine (c.mode, Settings{ 100.0f, 0.5f, 2.0f, 0.0f, 1.0f });
        const auto out = RunEngine (*e, dc, dc);
        for (const auto* ch : { &out.left, &out.right })
        {
            double mean = 0.0;
            // Averages the last quarter, samples 36000 to 47999, once the filters have had time to
            // settle. The divisor below must stay equal to the length of this window.
            for (size_t n = dc.size() * 3 / 4; n < dc.size(); ++n)
                mean += (*ch)[n];
            mean /= (double) (dc.size() / 4);
            // Dividing by the input level turns the mean into a gain, so the tolerance of 2e-3
            // allows an error of 5e-4 in the output itself.
            EXPECT_NEAR (mean / 0.25, c.gain, 2e-3) << Name (c.mode);
        }
    }
}

TEST (DriftloomModes, ChannelRouting)
{
    // A left-only input reaches the right output only where the mode crosses the channels:
    // TriFlange pairs each side with the other side's allpass chain.
    const auto in = Sine (300.0f, 0.5f, kRate, kRate / 2);
    const std::vector<float> silence (in.size(), 0.0f);
    for (int mode = 0; mode < E::kNumModes; ++mode)
    {
        auto e = MakeEngine (mode, Settings{ 100.0f, 0.3f, 3.0f, 0.0f, 2.0f });
        const auto out = RunEngine (*e, in, silence);
        // Both levels come from the second half of the run, which keeps the onset of the tone out
        // of the measurement.
        const double left = Rms (out.left, in.size() / 2, in.size());
        const double right = Rms (out.right, in.size() / 2, in.size());
        EXPECT_GT (left, 0.05) << Name (mode);
        // The limit for an uncrossed right channel is small but not zero, because a line can carry
        // low-level noise even when its input is silent.
        if (mode == E::kTriFlange)
            EXPECT_GT (right, 0.05) << Name (mode);
        else
            EXPECT_LT (right, 1e-3) << Name (mode);
    }
}

TEST (DriftloomModes, TriFlangeReadsItsAllpassLinesAtTheManualDelay)
{
    // An impulse on the left reaches line 1's read one sample later, its allpass chain (and so
    // the right output) at once, and the left output through line 9 one read later again.
    struct Case
    {
        float manualMs;
        // Arrivals are counted in samples from the impulse. The left one is the same for +1 and -1
        // ms, and the right one stays at 1 whatever the manual delay, since that path does not go
        // through the delayed line.
        int leftArrival;
        int rightArrival;
    };
    const Case cases[] = { { 0.0f, 2, 1 }, { 1.0f, 41, 1 }, { -1.0f, 41, 1 } };
    for (const auto& c : cases)
    {
        // Zero depth holds the sweep still and zero feedback prevents repeats, so the arrival
        // times depend on the manual delay alone.
        auto e = MakeEngine (E::kTriFlange, Settings{ 100.0f, 1.0f, 0.0f, 0.0f, c.manualMs });
        std::vector<float> inL (200, 0.0f);
        const std::vector<float> inR (200, 0.0f);
        // The impulse sits at index 10, and firstAbove subtracts the same 10; the two must change
        // together.
        inL[10] = 1.0f;
        const auto out = RunEngine (*e, inL, inR);
        auto firstAbove = [] (const std::vector<float>& x)
        {
            for (size_t n = 0; n < x.size(); ++n)
                if (std::fabs (x[n]) > 1e-3f)
                    return (int) n - 10;
            // No expected arrival is negative, so an output that stays below the threshold fails
            // the comparison.
            return -1;
        };
        EXPECT_EQ (firstAbove (out.left), c.leftArrival) << c.manualMs;
        EXPECT_EQ (firstAbove (out.right), c.rightArrival) << c.manualMs;
    }
}

TEST (DriftloomModes, SweepsStandAtRateZero)
{
    // At Rate 0 the table oscillators and the random walks stand, so a steady tone comes out
    // unchanged a quarter second later; Symphonic's second oscillator keeps 0.07 Hz.
    struct Case
    {
        int mode;
        float rate;
        bool standing;
    };
    const Case cases[] = {
        { E::kUp, 0.0f, true },
        { E::kUp, 1.0f, false },
        { E::kOcho, 0.0f, true },
        { E::kDoubler, 0.0f, true },
        { E::kDoubler, 1.0f, false },
        { E::kTZFlangePlus, 0.0f, true },
        { E::kTZFlangePlus, 1.0f, false },
        { E::kEnsemble360, 0.0f, true },
        { E::kSymphonic, 0.0f, false },
    };
    // At 480 Hz a period is exactly 100 samples, so a quarter second holds 120 whole cycles and a
    // standing delay must repeat the same values. A tone without whole cycles in that span would
    // differ even with no sweep.
    const auto in = Sine (480.0f, 0.5f, kRate, kRate);
    for (const auto& c : cases)
    {
        auto e = MakeEngine (c.mode, Settings{ 100.0f, c.rate, 10.0f, 0.0f, 5.0f });
        const auto out = RunEngine (*e, in, in);
        float diff = 0.0f;
        // Starts after half a second of settling and ends at 35999, so that n + 12000 reaches
        // 47999, the last sample of the run.
        for (size_t n = kRate / 2; n < (size_t) kRate * 3 / 4; ++n)
            diff = std::max (diff, std::fabs (out.left[n + kRate / 4] - out.left[n]));
        // The two limits lie a factor of 50 apart, so a sweep that barely moves fails either way.
        // For Symphonic at Rate 0 the 0.07 Hz oscillator turns 0.0175 of a cycle between the
        // compared samples, and that has to be enough to pass 0.05.
        if (c.standing)
            EXPECT_LT (diff, 1e-3f) << Name (c.mode);
        else
            EXPECT_GT (diff, 0.05f) << Name (c.mode) << " at " << c.rate;
    }
}

TEST (DriftloomModes, GlitchModesWriteRequantisedSamples)
{
    // Line contents are Quantise(e + feedback) plus noise of at most 1.6e-5: near a
    // four-bit-mantissa grid point and on few distinct points. Up's lines are not.
    auto nearestGridPoint = [] (float v)
    {
        // frexp returns a mantissa of magnitude 0.5 up to 1, so rounding it to sixteenths leaves
        // eight steps per octave. For 0.3 the mantissa is 0.6 with exponent -1; 9.6 rounds to 10,
        // giving 0.625 / 2 = 0.3125.
        int p = 0;
        const float m = std::frexp (v, &p);
        return std::ldexp (std::round (m * 16.0f) / 16.0f, p);
    };
    struct Case
    {
        int mode;
        bool quantised;
    };
    const Case cases[] = { { E::kVariUp, true }, { E::kVariUpDown, true }, { E::kUp, false } };
    const auto in = Sine (300.0f, 0.8f, kRate, kRate / 4);
    for (const auto& c : cases)
    {
        auto e = MakeEngine (c.mode, Settings{ 100.0f, 1.0f, 5.0f, 30.0f, 1.0f });
        RunEngine (*e, in, in);
        for (int k = 0; k < 2; ++k)
        {
            const KMod_DelayLine& line = e->delay[k];
            int onGrid = 0, offGrid = 0;
            std::set<float> points;
            for (int64_t i = 0; i < kRate / 4; ++i)
            {
                // The write index moves downwards, so writeIndex + 1 holds the newest sample and
                // larger i go back in time, with the mask wrapping the index. The 12000 steps
                // match the length of the input.
                const float v = line.buffer[(line.writeIndex + 1 + i) & line.mask];
                // Grid spacing shrinks with the value. Just above 0.01 it is about 9.8e-4, so the
                // noise tolerance covers some 3% of it; for far smaller values the tolerance would
                // swallow the grid and every sample would count as on it.
                if (std::fabs (v) < 1e-2f)
                    continue;
                const float g = nearestGridPoint (v);
                (std::fabs (v - g) <= 1.6e-5f ? onGrid : offGrid)++;
                points.insert (g);
            }
            if (c.quantised)
            {
                EXPECT_EQ (offGrid, 0) << Name (c.mode) << " line " << k + 1;
                // Guards against an empty pass: with silent lines, offGrid would be 0 as well.
                EXPECT_GT (onGrid, 1000);
                // At eight points per octave there are about 53 between 0.01 and 1 for each sign,
                // roughly 106 in all, which fits under 120.
                EXPECT_LT (points.size(), 120u);
            }
            else
                EXPECT_GT (offGrid, 10 * onGrid) << Name (c.mode) << " line " << k + 1;
        }
    }
}

TEST (DriftloomModes, GlitchModesStillWriteNoiseOnSilence)
{
    for (int mode : { E::kVariUp, E::kVariUpDown })
    {
        auto e = MakeEngine (mode, Settings{ 100.0f, 1.0f, 5.0f, 0.0f, 1.0f });
        const std::vector<float> silence (256, 0.0f);
        RunEngine (*e, silence, silence);
        const KMod_DelayLine& line = e->delay[0];
        float peak = 0.0f;
        // Visits exactly the 256 samples written during the run, from the newest at writeIndex + 1
        // back to the first.
        for (int64_t i = 1; i <= 256; ++i)
            peak = std::max (peak, std::fabs (line.buffer[(line.writeIndex + i) & line.mask]));
        EXPECT_GT (peak, 1e-6f) << Name (mode);
        // This is the same noise bound that GlitchModesWriteRequantisedSamples uses as its grid
        // tolerance, so a change in noise level affects both tests.
        EXPECT_LE (peak, 1.6e-5f) << Name (mode);
    }
}

TEST (DriftloomModes, EnsemblesStayBoundedAtFullFeedback)
{
    const size_t n = (size_t) kRate * 20;
    const auto inL = WhiteNoise (21, 1.0f, n);
    const auto inR = WhiteNoise (22, 1.0f, n);
    for (int mode : { E::kEnsemble360, E::kSymphonic })
        for (float feedback : { 100.0f, -100.0f })
            for (float depth : { 0.0f, 10.0f, 50.0f })
            {
                auto e = MakeEngine (mode, Settings{ 100.0f, 3.0f, depth, feedback, 5.0f });
                const auto out = RunEngine (*e, inL, inR);
                // Stops the whole test at the first non-finite output, before the level checks
                // below run on meaningless numbers.
                ASSERT_TRUE (AllFinite (out.left) && AllFinite (out.right)) << Name (mode);
                EXPECT_LT (MaxAbs (out.left), 8.0f)
                    << Name (mode) << " fb " << feedback << " depth " << depth;
                EXPECT_LT (MaxAbs (out.right), 8.0f)
                    << Name (mode) << " fb " << feedback << " depth " << depth;
                // No slow build-up: the last seconds are no louder than the first.
                const double early = Rms (out.left, (size_t) kRate, (size_t) kRate * 5);
                // Both windows last four seconds, 1 to 5 and 16 to 20. The first second is left
                // out so that the fill-up of the lines does not lower the early level. The factor
                // of 1.2 allows for the random variation of noise.
                const double late = Rms (out.left, n - (size_t) kRate * 4, n);
                EXPECT_LT (late, 1.2 * early) << Name (mode) << " fb " << feedback << " depth " << depth;
            }
}

TEST (DriftloomModes, FeedbackSignChangesTheCombAndTheEnsembleMatrix)
{
    // Feedback must reach the lines: opposite signs give clearly different outputs.
    const auto in = WhiteNoise (31, 0.5f, kRate / 2);
    for (int mode = 0; mode < E::kNumModes; ++mode)
    {
        auto plus = MakeEngine (mode, Settings{ 100.0f, 0.5f, 2.0f, 90.0f, 3.0f });
        // The two engines differ in nothing but the sign of the feedback, so a feedback path that
        // ignored it would leave almost no difference.
        auto minus = MakeEngine (mode, Settings{ 100.0f, 0.5f, 2.0f, -90.0f, 3.0f });
        const auto a = RunEngine (*plus, in, in);
        const auto b = RunEngine (*minus, in, in);
        std::vector<float> diff (a.left.size());
        for (size_t i = 0; i < diff.size(); ++i)
            diff[i] = a.left[i] - b.left[i];
        EXPECT_GT (Rms (diff, diff.size() / 2, diff.size()), 0.02) << Name (mode);
    }
}

TEST (DriftloomModes, InPlaceAndMonoBuffersMatchSeparateOnes)
{
    const auto inL = WhiteNoise (41, 0.5f, 3000);
    for (int mode = 0; mode < E::kNumModes; ++mode)
    {
        auto a = MakeEngine (mode, Settings{ 70.0f, 1.0f, 4.0f, 40.0f, 1.0f });
        auto b = MakeEngine (mode, Settings{ 70.0f, 1.0f, 4.0f, 40.0f, 1.0f });
        const auto separate = RunEngine (*a, inL, inL);
        // Mono input processed in place into the left buffer, the right output elsewhere.
        std::vector<float> buffer = inL;
        std::vector<float> right (inL.size());
        // One buffer serves as both inputs and as the left output, so the engine has to read both
        // input samples before it stores the left result over them. The comparison is exact, so
        // both engines must also draw the same noise.
        b->Process (buffer.data(), buffer.data(), buffer.data(), right.data(), (int) buffer.size());
        EXPECT_EQ (buffer, separate.left) << Name (mode);
        EXPECT_EQ (right, separate.right) << Name (mode);
    }
}

TEST (DriftloomModes, BlockSizeDoesNotChangeTheOutput)
{
    const auto inL = WhiteNoise (51, 0.5f, 5000);
    const auto inR = WhiteNoise (52, 0.5f, 5000);
    for (int mode = 0; mode < E::kNumModes; ++mode)
    {
        auto a = MakeEngine (mode, Settings{ 100.0f, 2.0f, 4.0f, 50.0f, -1.0f });
        auto b = MakeEngine (mode, Settings{ 100.0f, 2.0f, 4.0f, 50.0f, -1.0f });
        const auto whole = RunEngine (*a, inL, inR, 5000);
        // 5000 samples in sevens make 714 full blocks and a last one of 2. Equality to the bit
        // requires that filters, oscillators, lines and noise carry their state across calls, with
        // nothing restarted or rounded per block.
        const auto pieces = RunEngine (*b, inL, inR, 7);
        EXPECT_EQ (whole.left, pieces.left) << Name (mode);
        EXPECT_EQ (whole.right, pieces.right) << Name (mode);
    }
}

TEST (DriftloomModes, ProcessBlockUpIsModeZero)
{
    const auto inL = WhiteNoise (61, 0.5f, 2000);
    const auto inR = WhiteNoise (62, 0.5f, 2000);
    // ProcessBlockUp runs Up whatever mode is selected.
    auto a = MakeEngine (E::kUp, Settings{ 100.0f, 2.0f, 4.0f, 50.0f, 1.0f });
    auto b = MakeEngine (E::kOcho, Settings{ 100.0f, 2.0f, 4.0f, 50.0f, 1.0f });
    const auto expected = RunEngine (*a, inL, inR);
    std::vector<float> l = inL, r = inR;
    float* ins[2] = { l.data(), r.data() };
    // The same pointers go in as inputs and outputs, so l and r are overwritten with the result
    // and compared directly.
    b->ProcessBlockUp (ins, ins, (int) l.size(), 0);
    EXPECT_EQ (l, expected.left);
    EXPECT_EQ (r, expected.right);
}

TEST (DriftloomModes, EachModeStepsOnlyItsOwnOscillatorsAndLines)
{
    struct Case
    {
        int mode;
        bool osc[3];
        bool randomWalks;
        int linesAdvanced; // lines 1 .. n
        bool lines9And10;
    };
    const Case cases[] = {
        { E::kUp, { true, false, false }, false, 4, false },
        { E::kUpDown, { true, false, false }, false, 4, true },
        { E::kTZFlangePlus, { false, false, false }, true, 4, false },
        { E::kTZFlangeMinus, { false, false, false }, true, 4, false },
        { E::kTriFlange, { true, false, false }, false, 2, true },
        { E::kOcho, { true, false, false }, false, 8, false },
        { E::kDoubler, { true, false, false }, true, 2, false },
        { E::kVariUp, { true, false, false }, false, 2, false },
        { E::kVariUpDown, { true, false, false }, false, 2, false },
        { E::kEnsemble360, { true, false, false }, false, 4, false },
        { E::kSymphonic, { false, true, true }, false, 4, false },
    };
    const std::vector<float> in (1000, 0.1f);
    for (const auto& c : cases)
    {
        // At 1.5 Hz, 1000 samples cover about 0.03 of a cycle, so a running oscillator cannot come
        // back round to its starting phase and pass for a standing one.
        auto e = MakeEngine (c.mode, Settings{ 100.0f, 1.5f, 4.0f, 20.0f, 1.0f });
        uint32_t phases[3];
        int64_t positions[10];
        // The state before the run is recorded because the checks look for change, whatever values
        // a new engine starts from.
        for (int k = 0; k < 3; ++k)
            phases[k] = e->osc[k].phase;
        for (int k = 0; k < 10; ++k)
            positions[k] = e->delay[k].writeIndex;
        const float walk = e->randomLfo[0].phase;

        RunEngine (*e, in, in);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (e->osc[k].phase != phases[k], c.osc[k]) << Name (c.mode) << " oscillator " << k + 1;
        // The first random walk stands for all of them.
        EXPECT_EQ (e->randomLfo[0].phase != walk, c.randomWalks) << Name (c.mode);
        for (int k = 0; k < 8; ++k)
        {
            const KMod_DelayLine& line = e->delay[k];
            EXPECT_EQ (line.writeIndex != positions[k], k < c.linesAdvanced)
                << Name (c.mode) << " line " << k + 1;
            // A written line's last write sits one step behind its position.
            if (k < c.linesAdvanced)
            {
                EXPECT_EQ (line.lastWrite, (line.writeIndex + 1) & line.mask)
                    << Name (c.mode) << " line " << k + 1;
            }
        }
        for (int k = 8; k < 10; ++k)
        {
            // One step down per sample makes 1000 in all. The mask wraps a negative result to the
            // top of the buffer: from position 0 the line ends at mask + 1 - 1000.
            const int64_t expected = c.lines9And10 ? (positions[k] - 1000) & e->delay[k].mask : positions[k];
            EXPECT_EQ (e->delay[k].writeIndex, expected) << Name (c.mode) << " line " << k + 1;
        }
    }
}
