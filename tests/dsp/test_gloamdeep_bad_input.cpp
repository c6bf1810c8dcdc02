// Bad samples from upstream never kill the reverb/delay engine: every mode at 90 % feedback gets
// bursts of NaN, infinities, huge and denormal values, in host blocks of 1, 33 and 512.

#include "test_bad_input_support.h"
#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace bad_input_test;
using gloamdeep_test::Engine;

namespace
{
/** Short enough a delay that even the slow-attack networks (Triangulum, Leo) reach their level within a
    second of a clear: the level comparison then measures the recovery, not a tail still building up. */
gloamdeep_test::Settings Wet (int mode)
{
    gloamdeep_test::Settings s;
    s.mode = mode;
    s.mix = 100.0f;
    s.delayMs = 100.0f;
    s.warp = 30.0f;
    s.feedback = 90.0f;
    s.density = 50.0f;
    s.modDepth = 50.0f;
    return s;
}

/** Processes the signal in place in host blocks, as the processor does. */
void RunInPlace (Engine& e, std::vector<float>& left, std::vector<float>& right, int block, bool ready = true)
{
    const int n = (int) left.size();
    for (int t = 0; t < n; t += block)
    {
        const int count = std::min (block, n - t);
        e.ProcessHostBuffer (left.data() + t, right.data() + t, left.data() + t, right.data() + t, count,
                             ready);
    }
}

/** What a fully dry pass gives: the input with its bad samples zeroed, and every host buffer that holds
    a sample far above +12 dBFS muted as a whole. */
void ExpectDry (const Burst& b, const Placement& p, std::vector<float>& left, std::vector<float>& right)
{
    left = ZeroNonFinite (left);
    right = ZeroNonFinite (right);
    if (! std::isfinite (b.value) || std::fabs (b.value) < 1.0f)
        return;
    const int first = p.Start() / p.block * p.block;
    const int last = std::min ((int) left.size(), (p.End() - 1) / p.block * p.block + p.block);
    std::fill (left.begin() + first, left.begin() + last, 0.0f);
    std::fill (right.begin() + first, right.begin() + last, 0.0f);
}

class GloamdeepBadInput : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (GloamdeepBadInput, OutputStaysFiniteDryStaysExactAndTheNetworkRecovers)
{
    const int mode = GetParam();
    const int wetLength = kRate * 26 / 10;
    const int dryLength = kRate;

    std::vector<float> toneL, toneR;
    Tone (wetLength, toneL, toneR);

    auto clean = gloamdeep_test::MakeEngine (Wet (mode));
    std::vector<float> cleanL = toneL, cleanR = toneR;
    RunInPlace (*clean, cleanL, cleanR, 512);
    // The comparison needs a clean render that the mute never touched.
    ASSERT_LT (gloamdeep_test::PeakAbs (cleanL, 0, wetLength), Engine::kSafetyThreshold);
    ASSERT_LT (gloamdeep_test::PeakAbs (cleanR, 0, wetLength), Engine::kSafetyThreshold);

    // One dry engine takes every case in turn: whatever earlier bursts left in its network must never
    // reach a dry output either.
    auto dryFor = Wet (mode);
    dryFor.mix = 0.0f;
    auto d = gloamdeep_test::MakeEngine (dryFor);

    for (const auto& burst : Bursts())
        for (const auto& place : Placements())
        {
            const std::string what = Describe (burst, place);

            // Fully wet: finite throughout and, a second after the burst, within 6 dB of the clean
            // render's level (a cleared network is still refilling its tail).
            std::vector<float> l = toneL, r = toneR;
            Inject (burst, place, l, r);
            auto e = gloamdeep_test::MakeEngine (Wet (mode));
            RunInPlace (*e, l, r, place.block);
            ASSERT_EQ (FirstNonFinite (l), -1) << what;
            ASSERT_EQ (FirstNonFinite (r), -1) << what;
            const int from = place.End() + kRate;
            const double level = LevelDb (l, r, from, from + kRate);
            const double cleanLevel = LevelDb (cleanL, cleanR, from, from + kRate);
            EXPECT_NEAR (level, cleanLevel, 6.0) << what;

            // Fully dry: the input with the bad samples zeroed, bit for bit, apart from the mute.
            std::vector<float> dl (toneL.begin(), toneL.begin() + dryLength);
            std::vector<float> dr (toneR.begin(), toneR.begin() + dryLength);
            Inject (burst, place, dl, dr);
            auto expectL = dl, expectR = dr;
            ExpectDry (burst, place, expectL, expectR);
            RunInPlace (*d, dl, dr, place.block);
            EXPECT_EQ (FirstBitDifference (dl, expectL), -1) << what;
            EXPECT_EQ (FirstBitDifference (dr, expectR), -1) << what;
        }
}

INSTANTIATE_TEST_SUITE_P (EveryMode, GloamdeepBadInput, ::testing::Range (0, Engine::kNumModes),
                          [] (const ::testing::TestParamInfo<int>& p)
                          { return "mode" + std::to_string (p.param); });

TEST (GloamdeepBadInput, NotReadyPassThroughIsSanitisedToo)
{
    auto e = gloamdeep_test::MakeEngine (Wet (Engine::kGemini));
    std::vector<float> l, r;
    Tone (1000, l, r);
    l[10] = std::numeric_limits<float>::quiet_NaN();
    r[999] = -std::numeric_limits<float>::infinity();
    const auto expectL = ZeroNonFinite (l);
    const auto expectR = ZeroNonFinite (r);
    e->ProcessHostBuffer (l.data(), r.data(), l.data(), r.data(), 1000, false);
    EXPECT_EQ (FirstBitDifference (l, expectL), -1);
    EXPECT_EQ (FirstBitDifference (r, expectR), -1);
    EXPECT_EQ (e->ioPos, 0);

    // Mono in, mono out: the one buffer is both inputs and both outputs.
    std::vector<float> m, unused;
    Tone (700, m, unused);
    m[300] = std::numeric_limits<float>::quiet_NaN();
    const auto expectM = ZeroNonFinite (m);
    e->ProcessHostBuffer (m.data(), m.data(), m.data(), m.data(), 700, false);
    EXPECT_EQ (FirstBitDifference (m, expectM), -1);
}

TEST (GloamdeepBadInput, APoisonedNetworkIsClearedWithinItsBlock)
{
    // A NaN planted in a line and in the carried feedback, as an overflow leaves them: the block that
    // reads it plays no wet output, and the network is silent and finite from there on.
    auto s = Wet (Engine::kGemini);
    s.delayMs = 0.0f;
    s.modDepth = 0.0f;
    auto e = gloamdeep_test::MakeEngine (s);
    for (auto& line : e->lines)
        line.buffer[(line.writeIndex + 40) & line.mask] = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    RunInPlace (*e, l, r, 64);
    EXPECT_EQ (FirstNonFinite (l), -1);
    EXPECT_EQ (FirstNonFinite (r), -1);
    // Silent input and a cleared network: nothing but the denormal guard's +-1e-15 echoes.
    EXPECT_LT (gloamdeep_test::PeakAbs (l, 0, 4096), 1e-12f);
    for (const auto& line : e->lines)
        for (int64_t i = 0; i < line.size; i += 997)
            ASSERT_TRUE (std::isfinite (line.Held (i)));
}

TEST (GloamdeepBadInput, ARunawayNetworkIsClearedAfterAHundredMillisecondsOfNormalInput)
{
    // At 99 % feedback a burst at 1e30 would take minutes to decay below +12 dBFS; the mute silences
    // every buffer it reaches, and once 100 ms of normal input have passed the network is cleared
    // rather than muted for minutes.
    for (const int block : { 1, 64, 512, 8192 })
    {
        auto s = Wet (Engine::kLyra);
        s.feedback = 99.0f;
        s.delayMs = 20.0f;
        auto e = gloamdeep_test::MakeEngine (s);
        std::vector<float> l, r;
        Tone (kRate * 2, l, r);
        const int burstEnd = 4810;
        for (int i = 4800; i < burstEnd; ++i)
            l[(size_t) i] = r[(size_t) i] = 1e30f;
        RunInPlace (*e, l, r, block);

        // No huge echo ever reaches the output.
        EXPECT_LT (gloamdeep_test::PeakAbs (l, 0, kRate * 2), 1.0f) << block;
        EXPECT_LT (gloamdeep_test::PeakAbs (r, 0, kRate * 2), 1.0f) << block;
        // The first echo is back after 20 ms plus the pass's 32 samples; 100 ms of normal input and at
        // most one host buffer later the network is cleared, and the tone's reverb plays again.
        const int cleared = burstEnd + 960 + 32 + kRate / 10 + std::max (block, kRate / 10);
        const double level = LevelDb (l, r, cleared + 2048, kRate * 2);
        EXPECT_GT (level, -40.0) << block;
        EXPECT_NEAR (level, LevelDb (l, r, kRate, kRate * 2), 3.0) << block;
    }
}

TEST (GloamdeepBadInput, LoudInputIsMutedButNeverClearsTheNetwork)
{
    // The runaway rule waits for input at normal level: a loud input keeps its mute, as before, and
    // the network keeps what it holds.
    auto s = Wet (Engine::kLyra);
    s.mix = 0.0f;
    auto e = gloamdeep_test::MakeEngine (s);
    std::vector<float> l, r;
    Tone (kRate, l, r);
    for (auto* x : { &l, &r })
        for (auto& v : *x)
            v *= 80.0f; // +18 dBFS peaks, +15 dBFS RMS
    RunInPlace (*e, l, r, 512);
    EXPECT_EQ (gloamdeep_test::PeakAbs (l, 0, kRate), 0.0f);
    EXPECT_EQ (gloamdeep_test::PeakAbs (r, 0, kRate), 0.0f);
    float held = 0.0f;
    for (int i = 0; i < 32; ++i)
        held = std::max (held, std::fabs (e->ioL[i]));
    EXPECT_GT (held, 1.0f);
}
