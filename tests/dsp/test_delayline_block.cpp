#include "KMod_DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kN = 32;
constexpr float kRamp = 1.0f / 32.0f;

/** Block write at the current write index (sample j at w - j), then the 32-sample advance. */
void WriteBlock (KMod_DelayLine& line, const float* x)
{
    for (int j = 0; j < kN; ++j)
        line.buffer[(line.writeIndex - j) & line.mask] = x[j];
}

void AdvanceBlock (KMod_DelayLine& line) { line.writeIndex = (line.writeIndex - kN) & line.mask; }

/** A line holding one unit impulse written `age` samples before the current block's sample 0. */
void PlaceImpulse (KMod_DelayLine& line, int age) { line.buffer[(line.writeIndex + age) & line.mask] = 1.0f; }
} // namespace

TEST (KModDelayLineBlock, ConstantTargetIsAnAllpassInterpolatedDelay)
{
    // Fractions below 2/256 use 0.99, 0.5 uses exactly 1/3: the impulse comes out at the whole delay
    // and rings with the allpass state. y[n] = c (x[n] - y[n-1]) + x[n+1].
    struct Case
    {
        float target;
        float c;
    };
    for (const Case tc : { Case{ 40.0f, 0.99f }, Case{ 40.004f, 0.99f }, Case{ 40.5f, 0.33333334f } })
    {
        KMod_DelayLine line;
        line.writeIndex = 1000;
        line.tapDelay[0] = tc.target;
        PlaceImpulse (line, 40 - 5); // sample 5 of this block reads it at whole delay 40

        float out[kN];
        line.ReadBlockModulated (out, kN, 0, tc.target, 1.0f, kRamp);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (out[i], 0.0f) << "target " << tc.target << " sample " << i;
        const float first = tc.c * 1.0f;
        const float second = tc.c * (0.0f - first) + 1.0f;
        const float third = tc.c * (0.0f - second);
        EXPECT_EQ (out[5], first) << "target " << tc.target;
        EXPECT_EQ (out[6], second) << "target " << tc.target;
        EXPECT_EQ (out[7], third) << "target " << tc.target;
        EXPECT_EQ (line.apState[0], out[kN - 1]);
        EXPECT_EQ (line.tapDelay[0], tc.target);
    }
}

TEST (KModDelayLineBlock, ReadGlidesFromTheLastTargetOverOneBlock)
{
    // From 100 to 36: positions 98, 96, ..., 36. Sample i reads the slot 98 - 2i - i samples before
    // block start, so an impulse 68 samples old is met exactly at i = 10 and nowhere else.
    KMod_DelayLine line;
    line.writeIndex = 5;
    PlaceImpulse (line, 68);

    float out[kN];
    line.ReadBlockModulated (out, kN, 0, 36.0f, 1.0f, kRamp);

    float expected = 0.0f;
    for (int i = 0; i < kN; ++i)
    {
        if (i == 10)
            expected = 0.99f;
        else if (i > 10)
            expected = 0.99f * (0.0f - expected);
        EXPECT_EQ (out[i], expected) << "sample " << i;
    }
    EXPECT_EQ (line.tapDelay[0], 36.0f);
}

TEST (KModDelayLineBlock, ReadAfterWriteSeesTheSampleWrittenThatManySamplesBefore)
{
    // Two block writes, then a read of the second block at a whole target q: sample i reads the
    // sample written q before it (and the one before that), whether in this block or the last.
    for (const int q : { 1, 5, 33 })
    {
        KMod_DelayLine line;
        line.writeIndex = 3; // the block writes wrap below zero
        line.tapDelay[0] = (float) q;

        float stream[2 * kN], out[kN];
        for (int j = 0; j < 2 * kN; ++j)
            stream[j] = (float) (j + 1);
        WriteBlock (line, stream);
        AdvanceBlock (line);
        WriteBlock (line, stream + kN);
        line.ReadBlockModulated (out, kN, 0, (float) q, 1.0f, kRamp);

        float state = 0.0f;
        for (int i = 0; i < kN; ++i)
        {
            const int n = kN + i - q;
            const float newer = n >= 0 ? stream[n] : 0.0f;
            const float older = n >= 1 ? stream[n - 1] : 0.0f;
            state = 0.99f * (newer - state) + older;
            EXPECT_EQ (out[i], state) << "target " << q << " sample " << i;
        }
    }
}

TEST (KModDelayLineBlock, GainAndTapsAreIndependent)
{
    KMod_DelayLine line;
    PlaceImpulse (line, 40);
    line.tapDelay[3] = 40.0f;
    float out[kN];
    line.ReadBlockModulated (out, kN, 3, 40.0f, 0.5f, kRamp);
    EXPECT_EQ (out[0], 0.99f * 0.5f);
    EXPECT_EQ (line.apState[3], out[kN - 1] * 2.0f); // the state holds the read before the gain
    EXPECT_EQ (line.apState[0], 0.0f);               // tap 0 untouched
    EXPECT_EQ (line.tapDelay[0], 100.0f);
}

TEST (KModDelayLineBlock, AllpassBlockWritesTheLatticeAndReadsTheDelay)
{
    // t = d - g a is the section output, g t + a goes into the line at the running write position.
    KMod_DelayLine line;
    line.writeIndex = 2;
    line.tapDelay[0] = 40.0f;
    const float g = 0.5f;

    float a[kN] = {}, d[kN] = {}, v[kN], dOut[kN];
    a[0] = 1.0f;
    d[0] = 2.0f;
    a[3] = -1.0f;
    line.AllpassBlock (a, v, dOut, d, kN, 40.0f, g, 1.0f, kRamp);

    EXPECT_EQ (v[0], 1.5f); // 2 - 0.5 * 1
    EXPECT_EQ (v[3], 0.5f); // 0 - 0.5 * -1
    EXPECT_EQ (v[1], 0.0f);
    EXPECT_EQ (line.buffer[2], 1.75f);          // 0.5 * 1.5 + 1, at w
    EXPECT_EQ (line.buffer[line.mask], -0.75f); // 0.5 * 0.5 - 1, at w - 3, wrapped
    for (float x : dOut)
        EXPECT_EQ (x, 0.0f); // nothing old in the line yet

    // One block later the written value comes back 40 samples on: block sample 8 reads w - 32 + 40.
    AdvanceBlock (line);
    float zeros[kN] = {};
    line.AllpassBlock (zeros, v, dOut, zeros, kN, 40.0f, g, 1.0f, kRamp);
    EXPECT_EQ (dOut[7], 0.0f);
    EXPECT_EQ (dOut[8], 0.99f * 1.75f);
    EXPECT_EQ (dOut[9], 0.99f * (0.0f - 0.99f * 1.75f) + 1.75f);
    EXPECT_EQ (dOut[11], 0.99f * (-0.75f - dOut[10]));
    EXPECT_EQ (line.tapDelay[0], 40.0f);
}

TEST (KModDelayLineBlock, AllpassBlockAcceptsOneBufferForInputAndOutput)
{
    KMod_DelayLine shared, separate;
    float io[kN], a[kN], v[kN], d[kN], dOut1[kN], dOut2[kN];
    for (int i = 0; i < kN; ++i)
    {
        io[i] = a[i] = std::sin ((float) i);
        d[i] = std::cos ((float) i * 0.7f);
    }
    shared.AllpassBlock (io, io, dOut1, d, kN, 50.0f, 0.3f, 1.0f, kRamp);
    separate.AllpassBlock (a, v, dOut2, d, kN, 50.0f, 0.3f, 1.0f, kRamp);
    for (int i = 0; i < kN; ++i)
    {
        EXPECT_EQ (io[i], v[i]);
        EXPECT_EQ (dOut1[i], dOut2[i]);
    }
    for (int64_t k = 0; k < shared.size; ++k)
        ASSERT_EQ (shared.buffer[k], separate.buffer[k]);
}
