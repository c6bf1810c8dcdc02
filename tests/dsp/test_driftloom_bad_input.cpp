// Bad samples from upstream never kill the modulation engine: every mode at 90 % feedback gets
// bursts of NaN, infinities, huge and denormal values, in host blocks of 1, 33 and 512.

#include "KPlug_Driftloom.h"
#include "test_bad_input_support.h"
#include "test_driftloom_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace bad_input_test;

namespace
{
driftloom_test::Settings Wet()
{
    driftloom_test::Settings s;
    s.wetPercent = 100.0f;
    s.rateHz = 0.2f;
    s.depthMs = 10.0f;
    s.feedbackPercent = 90.0f;
    s.manualMs = 1.0f;
    return s;
}

driftloom_test::Settings Dry()
{
    auto s = Wet();
    s.wetPercent = 0.0f;
    return s;
}

/** Processes the signal in place in host blocks, as the processor does. */
void RunInPlace (KPlug_Driftloom& e, std::vector<float>& left, std::vector<float>& right, int block)
{
    const int n = (int) left.size();
    for (int t = 0; t < n; t += block)
    {
        const int count = std::min (block, n - t);
        e.Process (left.data() + t, right.data() + t, left.data() + t, right.data() + t, count);
    }
}

class DriftloomBadInput : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (DriftloomBadInput, OutputStaysFiniteDryStaysExactAndTheWetPathRecovers)
{
    const int mode = GetParam();
    const int wetLength = kRate * 26 / 10;
    const int dryLength = kRate;

    std::vector<float> toneL, toneR;
    Tone (wetLength, toneL, toneR);

    auto clean = driftloom_test::MakeEngine (mode, Wet());
    std::vector<float> cleanL = toneL, cleanR = toneR;
    RunInPlace (*clean, cleanL, cleanR, 512);
    ASSERT_EQ (FirstNonFinite (cleanL), -1);

    // One dry engine takes every case in turn: whatever earlier bursts left in its lines must never
    // reach a dry output either.
    auto d = driftloom_test::MakeEngine (mode, Dry());

    for (const auto& burst : Bursts())
        for (const auto& place : Placements())
        {
            const std::string what = Describe (burst, place);

            // Fully wet: the output is finite throughout and, a second after the burst, as loud as
            // without it (a cleared engine has its short tail back within milliseconds).
            std::vector<float> l = toneL, r = toneR;
            Inject (burst, place, l, r);
            auto e = driftloom_test::MakeEngine (mode, Wet());
            RunInPlace (*e, l, r, place.block);
            ASSERT_EQ (FirstNonFinite (l), -1) << what;
            ASSERT_EQ (FirstNonFinite (r), -1) << what;
            const int from = place.End() + kRate;
            const double level = LevelDb (l, r, from, from + kRate);
            const double cleanLevel = LevelDb (cleanL, cleanR, from, from + kRate);
            EXPECT_NEAR (level, cleanLevel, 6.0) << what;

            // Fully dry: the input comes back with the bad samples zeroed, bit for bit, even while the
            // wet path behind the zero gain overflows.
            std::vector<float> dl (toneL.begin(), toneL.begin() + dryLength);
            std::vector<float> dr (toneR.begin(), toneR.begin() + dryLength);
            Inject (burst, place, dl, dr);
            const auto expectL = ZeroNonFinite (dl);
            const auto expectR = ZeroNonFinite (dr);
            RunInPlace (*d, dl, dr, place.block);
            EXPECT_EQ (FirstBitDifference (dl, expectL), -1) << what;
            EXPECT_EQ (FirstBitDifference (dr, expectR), -1) << what;
        }
}

INSTANTIATE_TEST_SUITE_P (EveryMode, DriftloomBadInput, ::testing::Range (0, KPlug_Driftloom::kNumModes),
                          [] (const ::testing::TestParamInfo<int>& p)
                          { return "mode" + std::to_string (p.param); });

TEST (DriftloomBadInput, MonoInputAndOutputBuffersAreSanitisedOnce)
{
    // One buffer for both inputs and both outputs: a NaN read through either input pointer is silence.
    auto e = driftloom_test::MakeEngine (KPlug_Driftloom::kUp, Dry());
    std::vector<float> left, right;
    Tone (2048, left, right);
    left[700] = std::numeric_limits<float>::quiet_NaN();
    auto expect = ZeroNonFinite (left);
    e->Process (left.data(), left.data(), left.data(), left.data(), 2048);
    EXPECT_EQ (FirstBitDifference (left, expect), -1);
}

TEST (DriftloomBadInput, RecoverSilencesPoisonedStateAndTheEngineCarriesOn)
{
    for (int mode = 0; mode < KPlug_Driftloom::kNumModes; ++mode)
    {
        auto e = driftloom_test::MakeEngine (mode, Wet());
        std::vector<float> l, r;
        Tone (4096, l, r);
        // State poisoned behind the engine's back, as an overflow leaves it.
        e->feedbackState[0] = std::numeric_limits<float>::quiet_NaN();
        e->deEmphasis[1].state = std::numeric_limits<float>::infinity();
        e->delay[0].buffer[(e->delay[0].writeIndex + 5) & e->delay[0].mask] = -INFINITY;
        ASSERT_FALSE (e->StateIsFinite());

        // The first block plays dry (here: nothing, as the mix is fully wet) and clears the engine.
        auto firstL = std::vector<float> (l.begin(), l.begin() + 512);
        auto firstR = std::vector<float> (r.begin(), r.begin() + 512);
        e->Process (firstL.data(), firstR.data(), firstL.data(), firstR.data(), 512);
        EXPECT_EQ (FirstNonFinite (firstL), -1) << "mode " << mode;
        EXPECT_TRUE (e->StateIsFinite()) << "mode " << mode;
        EXPECT_EQ (e->delay[0].Held (e->delay[0].writeIndex + 5 + 512), 0.0f);

        // The next blocks are wet again.
        std::vector<float> restL (l.begin() + 512, l.end()), restR (r.begin() + 512, r.end());
        RunInPlace (*e, restL, restR, 512);
        EXPECT_EQ (FirstNonFinite (restL), -1) << "mode " << mode;
        EXPECT_GT (LevelDb (restL, restR, 1024, 3584), -40.0) << "mode " << mode;
    }
}
