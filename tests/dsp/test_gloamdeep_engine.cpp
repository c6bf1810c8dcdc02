#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace gloamdeep_test;

namespace
{
bool LinesAreSilent (const Engine& e)
{
    for (const auto& line : e.lines)
        for (int64_t k = 0; k < line.size; ++k)
            if (line.Held (k) != 0.0f)
                return false;
    return true;
}

/** Feeds noise so that every line holds signal. */
void Fill (Engine& e)
{
    auto n = Noise (4096, 7);
    RunEngine (e, n, n);
}
} // namespace

TEST (GloamdeepEngine, ParameterRecords)
{
    Engine e;
    struct Row
    {
        int index;
        float minimum, maximum, defaultValue;
        int warp;
        float hostDefault;
    };
    const Row rows[] = {
        { Engine::kMix, 0.0f, 100.0f, 50.0f, kWarpLinear, 0.5f },
        { Engine::kDelaySync, 0.0f, 4.0f, 1.0f, kWarpSpan, 0.25f },
        { Engine::kDelayNote, 0.0f, 7.0f, 2.0f, kWarpLinear, 2.0f / 7.0f },
        { Engine::kDelay, 0.0f, 2000.0f, 300.0f, kWarpBreakpoints, 0.5f },
        { Engine::kWarp, 0.0f, 100.0f, 0.0f, kWarpLinear, 0.0f },
        { Engine::kClear, 0.0f, 1.0f, 1.0f, kWarpSpan, 1.0f },
        { Engine::kFeedback, 0.0f, 100.0f, 50.0f, kWarpLinear, 0.5f },
        { Engine::kDensity, 0.0f, 100.0f, 0.0f, kWarpLinear, 0.0f },
        { Engine::kWidth, -100.0f, 100.0f, 100.0f, kWarpLinear, 1.0f },
        { Engine::kLowCut, 10.0f, 2000.0f, 10.0f, kWarpLinear, 0.0f },
        { Engine::kHighCut, 200.0f, 20000.0f, 20000.0f, kWarpPower, 1.0f },
        { Engine::kModRate, 0.01f, 10.0f, 0.5f, kWarpPower, 0.27383411f },
        { Engine::kModDepth, 0.0f, 100.0f, 50.0f, kWarpLinear, 0.5f },
        { Engine::kMode, 0.0f, 24.0f, 1.0f, kWarpSpan, 1.0f / 24.0f },
        { Engine::kReserved1, 0.0f, 1.0f, 0.0f, kWarpSpan, 0.0f },
        { Engine::kReserved4, 0.0f, 1.0f, 0.0f, kWarpSpan, 0.0f },
    };
    for (const auto& r : rows)
    {
        const auto& p = e.params[r.index];
        EXPECT_EQ (p.minimum, r.minimum) << "index " << r.index;
        EXPECT_EQ (p.maximum, r.maximum) << "index " << r.index;
        EXPECT_EQ (p.defaultValue, r.defaultValue) << "index " << r.index;
        EXPECT_EQ (p.warpType, r.warp) << "index " << r.index;
        EXPECT_NEAR (p.DefaultVSTValue(), r.hostDefault, 1e-6f) << "index " << r.index;
        // Construction pushed the defaults.
        EXPECT_EQ (p.vstValue, p.DefaultVSTValue()) << "index " << r.index;
    }
    EXPECT_EQ (e.params[Engine::kModRate].curve, 0.42960563f);
    EXPECT_EQ (e.params[Engine::kHighCut].curve, 1.0f);
    EXPECT_EQ (e.params[Engine::kDelay].breakIn[0], 0.5f);
    EXPECT_EQ (e.params[Engine::kDelay].breakOut[4], 1500.0f);
    // 2 Hz sits at the middle of the ModRate control.
    auto rate = e.params[Engine::kModRate];
    rate.vstValue = 0.5f;
    rate.WarpVSTParameter (rate.warpType);
    EXPECT_NEAR (rate.value, 2.0f, 1e-4f);
}

TEST (GloamdeepEngine, ConstructionAppliesDefaultsAndStartsSmoothersAtTheirTargets)
{
    Engine e;
    EXPECT_EQ (e.constructed.load(), 1);
    EXPECT_EQ (e.modeStable.load(), 1);
    EXPECT_EQ (e.rateStable.load(), 1);
    EXPECT_TRUE (e.IsReady());

    EXPECT_EQ (e.mode, 0);
    EXPECT_EQ (e.syncMode, 0);
    EXPECT_EQ (e.syncNote, 2);
    EXPECT_EQ (e.delayMs, 300.0f);
    EXPECT_EQ (e.delaySamples, 14400.0f);
    EXPECT_EQ (e.modDepthSamples, 125.0f);
    EXPECT_EQ (e.warpFactor, 1.0f);
    EXPECT_EQ (e.wetGain, 0.707106769f);
    EXPECT_EQ (e.lines[0].size, 131072);

    // A fresh instance must not glide in from zero delay.
    EXPECT_EQ (e.smoothDelay, e.delaySamples);
    EXPECT_EQ (e.smoothDepth, e.modDepthSamples);
    EXPECT_EQ (e.smoothWarp, e.warpFactor);
    EXPECT_EQ (e.smoothSin, 0.0f);
    EXPECT_EQ (e.smoothCos, 1.0f);

    // Pushing the host defaults again, as a processor does, changes nothing.
    for (int i = 0; i < Engine::kNumParameters; ++i)
        EXPECT_FALSE (e.SetParameter (i, e.params[i].DefaultVSTValue())) << "index " << i;
}

TEST (GloamdeepEngine, DerivedValues)
{
    // Expected values are the single-precision results of the defining formulas, pi = 3.1415925.
    using Field = float Engine::*;
    struct Case
    {
        int index;
        float value;
        Field field;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        { Engine::kMix, 0.0f, &Engine::wetGain, 0.0f, 0.0f },
        { Engine::kMix, 0.0f, &Engine::dryGain, 1.0f, 0.0f },
        { Engine::kMix, 100.0f, &Engine::wetGain, 1.0f, 0.0f },
        { Engine::kMix, 100.0f, &Engine::dryGain, 7.54979013e-08f, 1e-14f }, // cos of pi/2 in float
        { Engine::kDelay, 2000.0f, &Engine::delaySamples, 96000.0f, 0.0f },
        { Engine::kDelay, 2000.0f, &Engine::displayDelayMs, 2000.0f, 0.0f },
        // Warp: cube in double of v * 0.007071, then 1 - float; the all-float cube gives 0.646456718.
        { Engine::kWarp, 0.0f, &Engine::warpFactor, 1.0f, 0.0f },
        { Engine::kWarp, 100.0f, &Engine::warpFactor, 0.646456778f, 0.0f },
        { Engine::kWarp, 50.0f, &Engine::warpFactor, 0.95580709f, 0.0f },
        // Feedback 0 % keeps 1e-7 in every gain; 100 % makes the square-root gain exactly 1.
        { Engine::kFeedback, 0.0f, &Engine::fbLinear, 1e-7f, 0.0f },
        { Engine::kFeedback, 0.0f, &Engine::fbSqrt, 1e-7f, 0.0f },
        { Engine::kFeedback, 0.0f, &Engine::fbAllpass, 1e-7f, 0.0f },
        { Engine::kFeedback, 100.0f, &Engine::fbLinear, 1.0f, 0.0f },
        { Engine::kFeedback, 100.0f, &Engine::fbSqrt, 1.0f, 0.0f },
        { Engine::kFeedback, 100.0f, &Engine::fbAllpass, 0.910000145f, 0.0f },
        { Engine::kFeedback, 25.0f, &Engine::fbSqrt, 0.5f, 1e-7f },
        { Engine::kDensity, 0.0f, &Engine::densityAllpass, 1e-7f, 0.0f },
        { Engine::kDensity, 100.0f, &Engine::densityAllpass, 0.910000145f, 0.0f },
        { Engine::kWidth, -100.0f, &Engine::widthDirect, 0.0f, 0.0f },
        { Engine::kWidth, -100.0f, &Engine::widthCross, 1.0f, 0.0f },
        { Engine::kWidth, 0.0f, &Engine::widthDirect, 0.707106769f, 0.0f },
        { Engine::kWidth, 0.0f, &Engine::widthCross, 0.707106829f, 0.0f },
        { Engine::kWidth, 100.0f, &Engine::widthDirect, 1.0f, 0.0f },
        { Engine::kHighCut, 20000.0f, &Engine::highCutCoef, 0.927050948f, 1e-7f },
        { Engine::kModDepth, 100.0f, &Engine::modDepthSamples, 500.0f, 0.0f },
        { Engine::kModDepth, 0.0f, &Engine::modDepthSamples, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Engine e;
        SetValue (e, c.index, c.value);
        EXPECT_NEAR (e.*c.field, c.expected, c.tolerance) << "index " << c.index << " value " << c.value;
    }

    // Low cut: k = 2 fs / (max (f, 5) 6.28318), a = (1 - k) / (1 + k), in every section.
    struct LowCutCase
    {
        float hz, a;
    };
    for (const LowCutCase c : { LowCutCase{ 10.0f, -0.998691857f }, LowCutCase{ 2.0f, -0.99934572f } })
    {
        Engine e;
        SetValue (e, Engine::kLowCut, c.hz);
        EXPECT_NEAR (e.lowCutCoef.a, c.a, 1e-7f) << c.hz << " Hz";
        EXPECT_EQ (e.lowCut[15].a, e.lowCutCoef.a);
        EXPECT_EQ (e.lowCut[0].b1, -1.0f);
    }

    // Density rotates every Density stage; the fixed stages keep +-45 degrees.
    Engine e;
    SetValue (e, Engine::kDensity, 100.0f);
    EXPECT_EQ (e.stages[31].c0, 0.707106769f);
    EXPECT_EQ (e.stages[31].c1, 0.707106829f);
    EXPECT_EQ (e.stages[31].c2, -0.707106769f);
    EXPECT_EQ (e.stages[32].c0, 0.70710677f);
    EXPECT_EQ (e.stages[33].c0, -0.70710677f);
    EXPECT_EQ (e.stages[33].c2, 0.70710677f);

    // Mod rate: the phase increment per block, truncated.
    SetValue (e, Engine::kModRate, 1.5f);
    EXPECT_EQ (e.lfo.phaseIncrement, 4294967);
}

TEST (GloamdeepEngine, SampleRateSetsLineLengthsAndCoefficients)
{
    struct Case
    {
        int rate;
        int64_t length;
    };
    // A power of two at or above two seconds; a rate that is a power of two gets exactly two seconds.
    const Case cases[] = { { 22050, 65536 },  { 44100, 131072 }, { 48000, 131072 },
                           { 65536, 131072 }, { 96000, 262144 }, { 192000, 524288 } };
    for (const auto& c : cases)
    {
        Engine e;
        e.SetSampleRate (c.rate);
        for (const auto& line : e.lines)
            EXPECT_EQ (line.size, c.length) << c.rate << " Hz";
        EXPECT_EQ (e.sampleRate, (float) c.rate);
        EXPECT_EQ (e.delaySamples, 300.0f * (float) c.rate / 1000.0f) << c.rate << " Hz";
        EXPECT_EQ (e.modDepthSamples, (float) c.rate / 48000.0f * 0.25f * 500.0f) << c.rate << " Hz";
        EXPECT_TRUE (e.IsReady());
    }

    Engine e;
    EXPECT_NEAR (e.smooth300, 0.00221973658f, 1e-9f);
    EXPECT_NEAR (e.lfoSmooth, 0.00104665756f, 1e-9f);
    e.SetSampleRate (96000);
    EXPECT_NEAR (e.smooth300, 1.0f - std::exp (-1000.0f / (3000.0f * 300.0f)), 1e-9f);
    e.SetSampleRate (0); // ignored
    EXPECT_EQ (e.sampleRate, 96000.0f);
}

TEST (GloamdeepEngine, OnlyARateChangeClearsMemory)
{
    Engine e;
    Fill (e);
    ASSERT_FALSE (LinesAreSilent (e));
    e.SetSampleRate (48000);
    EXPECT_FALSE (LinesAreSilent (e));
    e.SetSampleRate (44100);
    EXPECT_TRUE (LinesAreSilent (e));
}

TEST (GloamdeepEngine, SyncedDelay)
{
    struct Case
    {
        float bpm;
        float syncValue; // engine value: 1 free, 2 straight, 3 dotted, 4 triplet
        float note;      // 0 = 1/64 ... 6 = 4/4
        float expectedMs;
    };
    const Case cases[] = {
        { 120.0f, 2.0f, 4.0f, 500.0f },      { 120.0f, 3.0f, 4.0f, 750.0f },
        { 120.0f, 4.0f, 4.0f, 333.333344f }, { 120.0f, 2.0f, 0.0f, 31.25f },
        { 90.0f, 4.0f, 3.0f, 222.222229f },  { 133.0f, 3.0f, 2.0f, 169.172943f },
        { 120.0f, 2.0f, 7.0f, 2000.0f }, // 4/4 at 120 is exactly the ceiling
        { 60.0f, 2.0f, 6.0f, 2000.0f },  // 4000 ms, limited
        { 40.0f, 4.0f, 6.0f, 2000.0f },  // whole-note triplet at 40 BPM would be 4000 ms
        { 90.0f, 1.0f, 4.0f, 300.0f },   // free time ignores the tempo
        { 90.0f, 0.0f, 4.0f, 300.0f },
    };
    for (const auto& c : cases)
    {
        Engine e;
        SetValue (e, Engine::kDelaySync, c.syncValue);
        SetValue (e, Engine::kDelayNote, c.note);
        e.SetHostTempo (c.bpm);
        EXPECT_EQ (e.delayMs, c.expectedMs) << c.bpm << " BPM sync " << c.syncValue << " note " << c.note;
        EXPECT_EQ (e.displayDelayMs, c.expectedMs);
        EXPECT_EQ (e.delaySamples, c.expectedMs * 48000.0f / 1000.0f);
    }
}

TEST (GloamdeepEngine, SyncChangeAloneLeavesTheDelayInUseUntilTheNextTempo)
{
    // DelaySync recomputes delayMs at once; the delay in samples follows with the next play-head
    // tempo (or the processor's write-back of the Delay parameter).
    Engine e;
    SetValue (e, Engine::kDelaySync, 2.0f);
    SetValue (e, Engine::kDelayNote, 4.0f);
    EXPECT_EQ (e.delayMs, 500.0f);
    EXPECT_EQ (e.delaySamples, 14400.0f);
    EXPECT_EQ (e.CalcSyncedDelay (123.0f), 500.0f);
    e.SetHostTempo (120.0);
    EXPECT_EQ (e.delaySamples, 24000.0f);

    SetValue (e, Engine::kDelaySync, 0.0f);
    EXPECT_EQ (e.CalcSyncedDelay (123.0f), 123.0f);
    EXPECT_EQ (e.delayMs, 500.0f);
}

TEST (GloamdeepEngine, HostTempoOutsideUsefulValuesIsIgnored)
{
    for (const double bpm :
         { 0.0, -20.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        Engine e;
        SetValue (e, Engine::kDelaySync, 2.0f);
        SetValue (e, Engine::kDelayNote, 4.0f);
        e.SetHostTempo (bpm);
        EXPECT_EQ (e.bpm, 120.0f) << bpm;
        EXPECT_EQ (e.delayMs, 500.0f) << bpm;
    }
}

TEST (GloamdeepEngine, ClearClearsOnEveryCrossingOfOneHalf)
{
    struct Step
    {
        float value;
        bool clears;
    };
    // Starts at the default 1.0.
    const Step steps[] = { { 1.0f, false },  { 0.7f, false }, { 0.0f, true },  { 0.0f, false },
                           { 0.49f, false }, { 0.5f, true },  { 0.5f, false }, { 0.2f, true } };
    Engine e;
    for (const auto& s : steps)
    {
        Fill (e);
        ASSERT_FALSE (LinesAreSilent (e));
        SetValue (e, Engine::kClear, s.value);
        EXPECT_EQ (LinesAreSilent (e), s.clears) << "value " << s.value;
    }
}

TEST (GloamdeepEngine, ModeValues)
{
    struct Case
    {
        float value;
        int mode;
    };
    const Case cases[] = { { 0.0f, 0 },   { 1.0f, 0 },   { 1.99f, 0 },  { 2.0f, 1 },  { 12.0f, 11 },
                           { 21.5f, 20 }, { 22.0f, 21 }, { 24.0f, 23 }, { 1e9f, 23 }, { -5.0f, 0 } };
    for (const auto& c : cases)
    {
        Engine e;
        SetValue (e, Engine::kDelay, 250.0f);
        Fill (e);
        e.delaySamples = 1.0f; // a mode change re-derives the delay in use
        SetValue (e, Engine::kMode, c.value);
        EXPECT_EQ (e.mode, c.mode) << "value " << c.value;
        EXPECT_TRUE (LinesAreSilent (e)) << "value " << c.value;
        EXPECT_EQ (e.delaySamples, 12000.0f);
        EXPECT_EQ (e.displayDelayMs, 250.0f);
        EXPECT_TRUE (e.IsReady());
    }
}

TEST (GloamdeepEngine, SetParameterClampsAndIgnoresNaN)
{
    struct Case
    {
        int index;
        float sent;
        bool changed;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { Engine::kMix, 1.5f, true, 1.0f },
        { Engine::kMix, -0.5f, true, 0.0f },
        { Engine::kMix, nan, false, 0.5f },
        { Engine::kMix, 0.5f, false, 0.5f },
        { Engine::kMode, 7.0f, true, 1.0f },
        { Engine::kMode, -1e30f, true, 0.0f },
        { Engine::kDelaySync, 1e30f, true, 1.0f },
        { -1, 0.5f, false, 0.0f },
        { 18, 0.5f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        Engine e;
        EXPECT_EQ (e.SetParameter (c.index, c.sent), c.changed) << "index " << c.index << " value " << c.sent;
        if (c.index >= 0 && c.index < Engine::kNumParameters)
        {
            EXPECT_EQ (e.params[c.index].vstValue, c.stored) << "index " << c.index << " value " << c.sent;
        }
    }

    Engine e;
    e.SetParameter (Engine::kMode, 5.0f);
    EXPECT_EQ (e.mode, 23);
    e.SetParameter (Engine::kDelaySync, 2.0f);
    EXPECT_EQ (e.syncMode, 3);
    e.SetParameter (Engine::kMix, 3.0f);
    EXPECT_EQ (e.wetGain, 1.0f);
}

TEST (GloamdeepEngine, ResetClearsAudioButKeepsPositions)
{
    Engine e;
    SetValue (e, Engine::kModRate, 3.0f);
    Fill (e);
    const float tap = e.lines[5].tapDelay[0];
    const int64_t w = e.lines[5].writeIndex;
    const uint32_t phase = e.lfo.phase;
    const int32_t pos = e.ioPos;
    const float smooth = e.smoothSin;
    e.Reset();
    EXPECT_TRUE (LinesAreSilent (e));
    for (int i = 0; i < Engine::kBlockSize; ++i)
        EXPECT_EQ (e.ioL[i], 0.0f);
    EXPECT_EQ (e.lines[5].apState[0], 0.0f);
    EXPECT_EQ (e.lines[5].tapDelay[0], tap);
    EXPECT_EQ (e.lines[5].writeIndex, w);
    EXPECT_EQ (e.lfo.phase, phase);
    EXPECT_EQ (e.ioPos, pos);
    EXPECT_EQ (e.smoothSin, smooth);
}
