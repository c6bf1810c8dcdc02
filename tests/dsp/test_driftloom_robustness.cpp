// Every mode at every supported rate, at gentle and at extreme settings: silence gives
// only the noise floor, and full-scale noise, DC and impulses never give NaN, Inf or
// runaway levels.

#include "KPlug_Driftloom.h"
#include "test_driftloom_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace driftloom_test;
using E = KPlug_Driftloom;

namespace
{
struct Config
{
    const char* name;
    Settings settings;
    float silenceCeiling; // the noise floor, recirculated by the feedback
};

const Config kConfigs[] = {
    { "defaults", Settings{ 50.0f, 0.101f, 10.0f, 0.0f, 0.0f }, 1e-4f },
    // A loop gain of 0.99 lets the -96 dB noise ring up by tens of dB, never to a signal.
    { "extreme+", Settings{ 100.0f, 10.0f, 50.0f, 100.0f, 50.0f }, 5e-2f },
    { "extreme-", Settings{ 100.0f, -10.0f, 50.0f, -100.0f, -50.0f }, 5e-2f },
    { "nearZero", Settings{ 100.0f, 0.0f, 0.0f, 60.0f, 0.0f }, 1e-3f },
};

enum Signal
{
    kNoise,
    kDc,
    kImpulses
};

Stereo MakeSignal (Signal s, size_t n)
{
    switch (s)
    {
        case kNoise:
            return { WhiteNoise (1, 1.0f, n), WhiteNoise (2, 1.0f, n) };
        case kDc:
            return { std::vector<float> (n, 1.0f), std::vector<float> (n, -1.0f) };
        case kImpulses:
        default:
        {
            Stereo x{ std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
            for (size_t i = 0; i < n; i += 4801)
            {
                x.left[i] = 1.0f;
                x.right[i] = (i / 4801) % 2 ? 1.0f : -1.0f;
            }
            return x;
        }
    }
}

class DriftloomRobustness : public ::testing::TestWithParam<std::tuple<int, int>>
{
};
} // namespace

TEST_P (DriftloomRobustness, SilenceGivesTheNoiseFloorOnly)
{
    const auto [mode, rate] = GetParam();
    const size_t n = (size_t) rate / 2;
    const std::vector<float> silence (n, 0.0f);
    for (const auto& c : kConfigs)
    {
        auto e = MakeEngine (mode, c.settings, rate);
        const auto out = RunEngine (*e, silence, silence);
        EXPECT_LT (MaxAbs (out.left), c.silenceCeiling) << c.name;
        EXPECT_LT (MaxAbs (out.right), c.silenceCeiling) << c.name;
        // The noise is there: the lines are never written with exact zeros.
        EXPECT_GT (MaxAbs (out.left) + MaxAbs (out.right), 0.0f) << c.name;
    }
}

TEST_P (DriftloomRobustness, LoudInputsStayFiniteAndBounded)
{
    const auto [mode, rate] = GetParam();
    const size_t n = (size_t) rate / 2;
    for (Signal s : { kNoise, kDc, kImpulses })
    {
        const Stereo in = MakeSignal (s, n);
        for (const auto& c : kConfigs)
        {
            auto e = MakeEngine (mode, c.settings, rate);
            const auto out = RunEngine (*e, in.left, in.right);
            ASSERT_TRUE (AllFinite (out.left) && AllFinite (out.right)) << c.name << " signal " << s;
            EXPECT_LT (MaxAbs (out.left), 64.0f) << c.name << " signal " << s;
            EXPECT_LT (MaxAbs (out.right), 64.0f) << c.name << " signal " << s;
            for (float fb : e->feedbackState)
                EXPECT_TRUE (std::isfinite (fb));
        }
    }
}

TEST_P (DriftloomRobustness, SettlingFromTheStartingValuesStaysFinite)
{
    // Without the test's settling, the smoothers ramp from wherever they stood.
    const auto [mode, rate] = GetParam();
    const Stereo in = MakeSignal (kNoise, (size_t) rate / 4);
    auto e = MakeEngine (mode, kConfigs[1].settings, rate, false);
    const auto out = RunEngine (*e, in.left, in.right, 333);
    EXPECT_TRUE (AllFinite (out.left) && AllFinite (out.right));
    EXPECT_GT (e->smoothedDepth, 0.0f);
}

std::string CaseName (const ::testing::TestParamInfo<std::tuple<int, int>>& p)
{
    return "mode" + std::to_string (std::get<0> (p.param)) + "_" + std::to_string (std::get<1> (p.param));
}

INSTANTIATE_TEST_SUITE_P (AllModesAllRates, DriftloomRobustness,
                          ::testing::Combine (::testing::Range (0, KPlug_Driftloom::kNumModes),
                                              ::testing::Values (44100, 48000, 96000, 192000)),
                          CaseName);
