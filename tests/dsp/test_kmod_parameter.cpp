#include "KMod_Parameter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
KMod_Parameter make (float minimum, float maximum, int warp, float curve = 1.0f)
{
    KMod_Parameter p;
    p.minimum = minimum;
    p.maximum = maximum;
    p.warpType = warp;
    p.curve = curve;
    return p;
}

float warp (KMod_Parameter p, float v)
{
    p.vstValue = v;
    p.WarpVSTParameter (p.warpType);
    return p.value;
}

KMod_Parameter delayTime()
{
    auto p = make (0.0f, 2000.0f, kWarpBreakpoints);
    const float in[5] = { 0.5f, 0.76f, 0.82f, 0.88f, 0.94f };
    const float out[5] = { 300.0f, 600.0f, 900.0f, 1200.0f, 1500.0f };
    for (int i = 0; i < 5; ++i)
    {
        p.breakIn[i] = in[i];
        p.breakOut[i] = out[i];
    }
    p.defaultValue = 300.0f;
    return p;
}
} // namespace

TEST (KModParameter, WarpEndsAndBreakpoints)
{
    const auto rate = make (-10.0f, 10.0f, kWarpBipolarPower, 0.3f);
    const auto depth = make (0.0f, 50.0f, kWarpPower, 0.43067655f);
    const auto mode = make (1.0f, 12.0f, kWarpSpan);
    const auto feedback = make (-100.0f, 100.0f, kWarpLinear);

    struct Case
    {
        const char* what;
        KMod_Parameter p;
        float v, expected;
    };
    const Case cases[] = {
        { "bipolar centre is exactly zero", rate, 0.5f, 0.0f },
        { "bipolar top", rate, 1.0f, 10.0f },
        { "bipolar bottom", rate, 0.0f, -10.0f },
        { "power skips the exponent at 0", depth, 0.0f, 0.0f },
        { "power top", depth, 1.0f, 50.0f },
        { "span leaves the minimum out", mode, 1.0f, 11.0f },
        { "linear bottom", feedback, 0.0f, -100.0f },
        { "linear middle", feedback, 0.5f, 0.0f },
        { "breakpoints bottom", delayTime(), 0.0f, 0.0f },
        { "breakpoints top", delayTime(), 1.0f, 2000.0f },
        { "breakpoint 1", delayTime(), 0.5f, 300.0f },
        { "breakpoint 2", delayTime(), 0.76f, 600.0f },
        { "breakpoint 5", delayTime(), 0.94f, 1500.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (warp (c.p, c.v), c.expected) << c.what;
}

TEST (KModParameter, PowerWarpsUseLogAndExp)
{
    // 10 ms sits in the middle of the depth range; the curve is fixed by logf/expf, not powf.
    const auto depth = make (0.0f, 50.0f, kWarpPower, 0.43067655f);
    EXPECT_EQ (warp (depth, 0.5f), 0.0f + 50.0f * std::exp (std::log (0.5f) / 0.43067655f));
    EXPECT_NEAR (warp (depth, 0.5f), 10.0f, 1e-3f);

    const auto rate = make (-10.0f, 10.0f, kWarpBipolarPower, 0.3f);
    const float up = warp (rate, 0.626f);
    EXPECT_NEAR (up, 0.101f, 5e-4f);
    EXPECT_EQ (warp (rate, 1.0f - 0.626f), -up);
}

TEST (KModParameter, UnknownWarpLeavesValueAlone)
{
    auto p = make (0.0f, 1.0f, kWarpLinear);
    p.value = 42.0f;
    p.vstValue = 0.3f;
    p.WarpVSTParameter (7);
    EXPECT_EQ (p.value, 42.0f);
}

TEST (KModParameter, UnwarpInvertsEveryWarp)
{
    struct Case
    {
        KMod_Parameter p;
        float v;
    };
    const Case cases[] = {
        { make (0.0f, 100.0f, kWarpLinear), 0.37f },
        { make (0.0f, 50.0f, kWarpPower, 0.43067655f), 0.61f },
        { make (200.0f, 20000.0f, kWarpPower, 1.0f), 0.25f },
        { make (-10.0f, 10.0f, kWarpBipolarPower, 0.3f), 0.2f },
        { make (-50.0f, 50.0f, kWarpBipolarPower, 0.25f), 0.8f },
        { make (0.0f, 24.0f, kWarpSpan), 0.5f },
        { delayTime(), 0.3f },
        { delayTime(), 0.8f },
        { delayTime(), 0.97f },
    };

    for (const auto& c : cases)
    {
        const float engineValue = warp (c.p, c.v);
        EXPECT_NEAR (c.p.UnwarpVSTParameter (engineValue), c.v, 2e-5f) << "warp " << c.p.warpType;
    }
}

TEST (KModParameter, UnwarpClampsAndDefaults)
{
    auto delay = delayTime();
    EXPECT_EQ (delay.UnwarpVSTParameter (2500.0f), 1.0f);
    EXPECT_EQ (delay.UnwarpVSTParameter (-5.0f), 0.0f);
    // 300 ms lies on the first breakpoint and belongs to the segment below it.
    EXPECT_FLOAT_EQ (delay.DefaultVSTValue(), 0.5f);

    auto modRate = make (0.01f, 10.0f, kWarpPower, 0.42960563f);
    modRate.defaultValue = 0.5f;
    EXPECT_NEAR (modRate.DefaultVSTValue(), 0.2738f, 1e-4f);
    modRate.defaultValue = 2.0f;
    EXPECT_NEAR (modRate.DefaultVSTValue(), 0.5f, 1e-3f);
}
