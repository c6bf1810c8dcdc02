// Clearing leaves the memory as it is and reads what was not written since as zero. For every mode of
// both engines, entered from another mode's ringing tail, the output must be bit for bit what it was
// when clearing filled the memory with zeros, also at rates where the longest delays wrap round the
// lines.

#include "test_driftloom_support.h"
#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
uint32_t Bits (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

/** Index of the first sample whose bits differ, or -1. */
int FirstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (Bits (a[i]) != Bits (b[i]))
            return (int) i;
    return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
}

/** True when some line holds signal that its reads now see as zero. */
template <typename Lines>
bool HoldsClearedSignal (const Lines& lines)
{
    for (const KMod_DelayLine& line : lines)
        for (int64_t k = 0; k < line.size; ++k)
            if (line.buffer[k] != 0.0f && line.Held (k) == 0.0f)
                return true;
    return false;
}

template <typename Lines>
void ZeroFill (Lines& lines)
{
    for (KMod_DelayLine& line : lines)
        line.Settle();
}

struct ModeCase
{
    int mode;
    int rate;
};

std::string Name (const testing::TestParamInfo<ModeCase>& info)
{
    return "mode" + std::to_string (info.param.mode) + "At" + std::to_string (info.param.rate);
}

// --- Modulation engine ---------------------------------------------------------------------------

class DriftloomClearing : public testing::TestWithParam<ModeCase>
{
};

TEST_P (DriftloomClearing, ModeChangeMidTailMatchesZeroFilledMemory)
{
    using namespace driftloom_test;
    const ModeCase c = GetParam();
    // Long voices, so that at 192 kHz the ensembles' delays pass the lines' length and wrap.
    const Settings s{ 70.0f, 0.8f, 12.0f, 85.0f, 40.0f };
    const int from = (c.mode + 5) % KPlug_Driftloom::kNumModes;
    const auto noise = WhiteNoise (3, 0.5f, 20000);
    const std::vector<float> silence (4000, 0.0f);
    const auto after = WhiteNoise (4, 0.5f, 60000);

    Stereo out[2];
    for (int zeroFill = 0; zeroFill < 2; ++zeroFill)
    {
        auto e = MakeEngine (from, s, c.rate);
        RunEngine (*e, noise, noise, 64);
        RunEngine (*e, silence, silence, 64);
        SetMode (*e, c.mode);
        if (zeroFill)
            ZeroFill (e->delay);
        else
            EXPECT_TRUE (HoldsClearedSignal (e->delay));
        out[zeroFill] = RunEngine (*e, after, after, 64);
    }

    EXPECT_EQ (FirstDifference (out[0].left, out[1].left), -1);
    EXPECT_EQ (FirstDifference (out[0].right, out[1].right), -1);
}

std::vector<ModeCase> DriftloomCases()
{
    std::vector<ModeCase> all;
    for (int rate : { 48000, 192000 })
        for (int mode = 0; mode < KPlug_Driftloom::kNumModes; ++mode)
            all.push_back ({ mode, rate });
    return all;
}

INSTANTIATE_TEST_SUITE_P (EveryMode, DriftloomClearing, testing::ValuesIn (DriftloomCases()), Name);

// --- Reverb/delay engine -------------------------------------------------------------------------

class GloamdeepClearing : public testing::TestWithParam<ModeCase>
{
};

TEST_P (GloamdeepClearing, ModeChangeMidTailMatchesZeroFilledMemory)
{
    using namespace gloamdeep_test;
    const ModeCase c = GetParam();
    Settings s;
    s.mode = (c.mode + 7) % Engine::kNumModes;
    s.mix = 60.0f;
    s.feedback = 85.0f;
    s.density = 60.0f;
    s.warp = 50.0f;
    s.modDepth = 40.0f;
    // At 65536 Hz the lines are exactly two seconds long, and the longest delays wrap into the block
    // being written, which the allpass networks then read and write sample by sample.
    s.delayMs = c.rate == 65536 ? 1995.0f : 250.0f;
    const auto noise = Noise (20000, 3);
    const std::vector<float> silence (8000, 0.0f);
    const auto after = Noise (60000, 4);

    Stereo out[2];
    for (int zeroFill = 0; zeroFill < 2; ++zeroFill)
    {
        auto e = MakeEngine (s, c.rate);
        RunEngine (*e, noise, noise, 64);
        RunEngine (*e, silence, silence, 64);
        SetMode (*e, c.mode);
        if (zeroFill)
            ZeroFill (e->lines);
        else
            EXPECT_TRUE (HoldsClearedSignal (e->lines));
        out[zeroFill] = RunEngine (*e, after, after, 64);
    }

    EXPECT_EQ (FirstDifference (out[0].left, out[1].left), -1);
    EXPECT_EQ (FirstDifference (out[0].right, out[1].right), -1);
}

std::vector<ModeCase> GloamdeepCases()
{
    std::vector<ModeCase> all;
    for (int rate : { 48000, 65536 })
        for (int mode = 0; mode < KPlug_Gloamdeep::kNumModes; ++mode)
            all.push_back ({ mode, rate });
    return all;
}

INSTANTIATE_TEST_SUITE_P (EveryMode, GloamdeepClearing, testing::ValuesIn (GloamdeepCases()), Name);
} // namespace
