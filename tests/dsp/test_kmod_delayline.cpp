#include "KMod_DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Writes x, reads at d, advances: one sample of the modulation engine's calling order. */
float tick (KMod_DelayLine& line, float x, float d)
{
    line.Write (x);
    const float y = line.ReadAllpass (d, 0);
    line.Advance();
    return y;
}
} // namespace

TEST (KModDelayLine, ConstructionState)
{
    KMod_DelayLine line;
    EXPECT_EQ (line.size, 32768);
    EXPECT_EQ (line.mask, 32767);
    EXPECT_EQ (line.tapDelay[0], 100.0f);
    EXPECT_EQ (line.tapDelay[31], 100.0f);
    // Coefficients near 1 are capped so the block allpass never sits on the unit circle.
    EXPECT_EQ (line.apCoefTable[0], 0.99f);
    EXPECT_EQ (line.apCoefTable[1], 0.99f);
    EXPECT_EQ (line.apCoefTable[2], (1.0f - 2.0f / 256.0f) / (1.0f + 2.0f / 256.0f));
    EXPECT_EQ (line.apCoefTable[128], 0.5f / 1.5f);
}

TEST (KModDelayLine, WholeDelaysReadBackExactly)
{
    // At f = 0.5 the coefficient is exactly 1/3: an impulse comes out as the allpass response.
    KMod_DelayLine line;
    float out[8];
    for (int n = 0; n < 8; ++n)
        out[n] = tick (line, n == 0 ? 1.0f : 0.0f, 2.5f);

    const float eta = 0.33333334f;
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_EQ (out[2], eta);
    EXPECT_EQ (out[3], 1.0f - eta * eta);
    EXPECT_EQ (out[4], -eta * (1.0f - eta * eta));
}

TEST (KModDelayLine, UnitDelayConvergesToConstantInput)
{
    KMod_DelayLine line;
    float y = 0.0f;
    for (int n = 0; n < 5000; ++n)
        y = tick (line, 0.75f, 1.0f);
    EXPECT_NEAR (y, 0.75f, 1e-5f);
}

TEST (KModDelayLine, FractionalDelayOfASlowSine)
{
    // A low frequency sees i + (1 - eta) / (1 + eta) samples of delay, close to d.
    KMod_DelayLine line;
    const double w = 2.0 * 3.141592653589793 / 400.0;
    const float d = 7.3f;
    float lastIn = 0.0f, lastOut = 0.0f;
    for (int n = 0; n < 4000; ++n)
    {
        lastIn = (float) std::sin (w * n);
        lastOut = tick (line, lastIn, d);
    }
    const float expected = (float) std::sin (w * (3999 - d));
    EXPECT_NEAR (lastOut, expected, 2e-3f);
}

TEST (KModDelayLine, ClearSilencesButKeepsPosition)
{
    KMod_DelayLine line;
    for (int n = 0; n < 100; ++n)
        tick (line, 1.0f, 3.0f);
    const auto position = line.writeIndex;

    line.Clear();
    EXPECT_EQ (line.writeIndex, position);
    for (float d : { 1.0f, 2.5f, 50.0f, 30000.0f })
        EXPECT_EQ (line.ReadAllpass (d, 0), 0.0f) << d;
}

TEST (KModDelayLine, SetSizeKeepsOrReplacesContents)
{
    KMod_DelayLine line;
    for (int n = 0; n < 10; ++n)
        tick (line, 0.5f, 1.0f);

    line.SetSize (32768);
    EXPECT_NE (line.ReadAllpass (2.0f, 1), 0.0f);

    line.SetSize (1024);
    EXPECT_EQ (line.size, 1024);
    EXPECT_EQ (line.mask, 1023);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.ReadAllpass (2.0f, 1), 0.0f);

    // Reads past the end wrap inside the buffer.
    for (int n = 0; n < 3000; ++n)
        tick (line, 0.25f, 1500.0f);
    EXPECT_NEAR (line.ReadAllpass (1500.0f, 0), 0.25f, 1e-3f);
}

TEST (KModDelayLine, WriteIndexCountsDown)
{
    KMod_DelayLine line;
    line.SetSize (16);
    line.Write (1.0f);
    EXPECT_EQ (line.lastWrite, 0);
    line.Advance();
    EXPECT_EQ (line.writeIndex, 15);
    line.Write (2.0f);
    EXPECT_EQ (line.lastWrite, 15);
    EXPECT_EQ (line.buffer[15], 2.0f);
}
