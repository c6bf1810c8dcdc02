#include "KMod_MultiOsc.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (KModMultiOsc, Tables)
{
    KMod_MultiOsc osc;
    EXPECT_EQ (osc.sineTable[0], 0.0f);
    EXPECT_EQ (osc.sineTable[64], std::sin (64.0f / 256.0f * 6.2831850f));
    // 2 pi is taken one float low, so the last entry is a tiny negative number.
    EXPECT_LT (osc.sineTable[256], 0.0f);
    EXPECT_GT (osc.sineTable[256], -1e-6f);

    EXPECT_EQ (osc.triangleTable[64], 1.0f);
    EXPECT_EQ (osc.triangleTable[127], 1.0f / 64.0f);
    EXPECT_EQ (osc.triangleTable[192], -1.0f);
    EXPECT_EQ (osc.triangleTable[255], -1.0f / 64.0f);
    EXPECT_EQ (osc.triangleTable[256], 0.0f);

    EXPECT_EQ (osc.rampTable[255], 255.0f / 256.0f);
    EXPECT_EQ (osc.rampTable[256], 1.0f);

    EXPECT_EQ (osc.hannTable[0], 0.0f);
    EXPECT_EQ (osc.hannTable[128], 1.0f);
    EXPECT_EQ (osc.hannTable[256], 0.0f);
}

TEST (KModMultiOsc, SetRateTruncatesTheIncrement)
{
    KMod_MultiOsc osc;
    osc.SetRate (1.0f, 48000.0f);
    const float expected = 1.0f * 256.0f / 48000.0f * 16777216.0f;
    EXPECT_EQ (osc.phaseIncrementFloat, expected);
    EXPECT_EQ (osc.phaseIncrement, (int32_t) expected);
    EXPECT_EQ (osc.radiansPerStep, 6.2831850f / 48000.0f);

    osc.SetRate (-1.0f, 48000.0f);
    EXPECT_EQ (osc.phaseIncrement, -(int32_t) expected);
}

TEST (KModMultiOsc, LookupInterpolatesAtOffsets)
{
    KMod_MultiOsc osc;
    osc.phase = (100u << 24) | (1u << 23); // index 100, halfway
    // Offset 192 of index 100 reads entries 36 and 37.
    EXPECT_EQ (osc.Lookup (osc.rampTable, 192), osc.rampTable[36] * 0.5f + osc.rampTable[37] * 0.5f);
    EXPECT_EQ (osc.Lookup (osc.rampTable, 0), (100.0f / 256.0f) * 0.5f + (101.0f / 256.0f) * 0.5f);
    // Index 255 interpolates towards the guard entry, never wrapping to 0.
    osc.phase = (255u << 24) | (1u << 23);
    EXPECT_EQ (osc.Lookup (osc.rampTable, 0), (255.0f / 256.0f) * 0.5f + 1.0f * 0.5f);
}

TEST (KModMultiOsc, OppositeHannWindowsSumToOne)
{
    KMod_MultiOsc osc;
    osc.SetRate (3.7f, 44100.0f);
    for (int n = 0; n < 20000; ++n)
    {
        EXPECT_NEAR (osc.Lookup (osc.hannTable, 0) + osc.Lookup (osc.hannTable, 128), 1.0f, 1e-6f);
        EXPECT_NEAR (osc.Lookup (osc.hannTable, 64) + osc.Lookup (osc.hannTable, 192), 1.0f, 1e-6f);
        osc.Step();
    }
}

TEST (KModMultiOsc, DirectionFollowsTheRateSign)
{
    struct Case
    {
        float rate;
        int direction;
    };
    for (const auto c : { Case{ 2.0f, 1 }, Case{ -2.0f, -1 }, Case{ 0.0f, 0 } })
    {
        KMod_MultiOsc osc;
        osc.phase = 1u << 31;
        osc.SetRate (c.rate, 48000.0f);
        const float before = osc.Lookup (osc.rampTable, 0);
        for (int n = 0; n < 100; ++n)
            osc.Step();
        const float after = osc.Lookup (osc.rampTable, 0);
        if (c.direction == 0)
            EXPECT_EQ (after, before);
        else
            EXPECT_EQ (after > before, c.direction > 0) << c.rate;
    }
}
