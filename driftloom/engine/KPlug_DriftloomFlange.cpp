// Random through-zero flanging, antiphase triangle flanging and the two-voice doubler.

#include "KPlug_DriftloomFrame.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::FloatN;
using KPlug_DriftloomSimd::High;
using KPlug_DriftloomSimd::Join;
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Low;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::Sat;
constexpr int kUnused = LineBank<4>::kUnused;

/** Two pairs of lines swept by the random walks; kMinus differences each pair. */
template <bool kMinus>
struct TZFlangeVoice
{
    explicit TZFlangeVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , walk1 (engine.randomLfo[0])
        , walk2 (engine.randomLfo[1])
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
        const float* v = engine.voiceTable;
        // Per line: the manual multiplier and the depth scale (1 leaves D exact).
        voices = kMinus ? Float4{ v[4], v[5], v[2], v[3] } : Float4{ v[2], v[3], v[4], v[5] };
        depthScale = kMinus ? Float4{ 1.0f, 1.0f, 0.977f, 0.991f } : Float4{ 1.0f, 1.0f, 0.991f, 0.977f };
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Delays (float D, float M) noexcept
    {
        const float q1 = walk1.Step (random) + 1.0f + 0.5f;
        const float q2 = walk2.Step (random) + 1.0f + 0.5f;
        return Abs (voices * M + depthScale * D * Float4{ q1, q2, q1, q2 }) + 1.0f;
    }

    // Each pair shares the feedback of its first line; the second blockers still run.
    static KPLUG_DRIFTLOOM_INLINE Float4 Shared (Float4 s) noexcept
    {
        return Float4{ s[0], s[0], s[2], s[2] };
    }

    static KPLUG_DRIFTLOOM_INLINE Wet Output (Float4 y) noexcept
    {
        if constexpr (kMinus)
            return { kOutputScale * (y[1] - y[0]), kOutputScale * (y[3] - y[2]) };
        else
            return { kOutputScale * (y[0] + y[1]), kOutputScale * (y[2] + y[3]) };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (Float4 d, Float4 noise, float eL, float eR) noexcept
    {
        lines.Write (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + noise);
        const Float4 y = lines.Read (d);
        lines.feedback = Shared (Sat<4> (lines.BlockDc (y)));
        lines.Advance();
        return Output (y);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const Float4 d = Delays (D, M);
        return Tick (d, Noise<4> (random, 4), eL, eR);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        // The walks and the noise draw from one generator, in sample order.
        Float4 d[4], noise[4];
        for (int k = 0; k < 4; ++k)
        {
            d[k] = Delays (D[k], M[k]);
            noise[k] = Noise<4> (random, 4);
        }
        if (! (LineBank<4>::Separated (d[1]) & LineBank<4>::Separated (d[2], 4, 2)
               & LineBank<4>::Separated (d[3], 4, 3)))
        {
            Pair (d[0], noise[0], eL[0], eR[0], d[1], noise[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (d[2], noise[2], eL[2], eR[2], d[3], noise[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        // No read of the four samples reaches any of their writes.
        Float4 y[4];
        lines.ReadPair (d[0], d[1], y[0], y[1]);
        lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const FloatN<8> s01 = Sat<8> (Join (b[0], b[1]));
        const FloatN<8> s23 = Sat<8> (Join (b[2], b[3]));
        const Float4 feedback[4] = { lines.feedback, Shared (Low (s01)), Shared (High (s01)),
                                     Shared (Low (s23)) };
        for (int k = 0; k < 4; ++k)
        {
            lines.Write (Float4{ eL[k], eL[k], eR[k], eR[k] } + feedbackGain * feedback[k] + noise[k]);
            lines.Advance();
            wet[k] = Output (y[k]);
        }
        lines.feedback = Shared (High (s23));
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (Float4 d0, Float4 noise0, float eL0, float eR0,
                                                           Float4 d1, Float4 noise1, float eL1, float eR1,
                                                           Wet& wet0, Wet& wet1) noexcept
    {
        if (! LineBank<4>::Separated (d1))
        {
            wet0 = Tick (d0, noise0, eL0, eR0);
            wet1 = Tick (d1, noise1, eL1, eR1);
            return;
        }

        // The next sample's input needs this sample's read, never this sample's write.
        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const FloatN<8> s = Sat<8> (Join (b0, b1));
        lines.Write (Float4{ eL0, eL0, eR0, eR0 } + feedbackGain * lines.feedback + noise0);
        lines.Advance();
        lines.Write (Float4{ eL1, eL1, eR1, eR1 } + feedbackGain * Shared (Low (s)) + noise1);
        lines.Advance();
        lines.feedback = Shared (High (s));
        wet0 = Output (y0);
        wet1 = Output (y1);
    }

    void Finish (int) noexcept
    {
        lines.Store();
        e.randomLfo[0] = walk1;
        e.randomLfo[1] = walk2;
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    RandomLfo walk1;
    RandomLfo walk2;
    LineBank<4> lines;
    const float feedbackGain;
    Float4 voices;
    Float4 depthScale;
};

/** Antiphase triangle sweeps on lines 1 and 2, cross-fed allpass chains through lines 9 and 10. */
struct TriFlangeVoice
{
    explicit TriFlangeVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , triangle (engine.osc[0].triangleTable, 0)
        , lines (engine, { 0, 1, 8, 9 })
        , feedbackGain (engine.feedbackGain)
    {
        // Section j of the chain from line 1 in lane 2, of the chain from line 2 in lane 3: the lanes
        // of lines 9 and 10, which the chains feed. Lanes 0 and 1 stay zero.
        for (int j = 0; j < 4; ++j)
        {
            const FirstOrderSection& a = engine.allpass300[j];
            const FirstOrderSection& b = engine.allpass300[4 + j];
            apA1[j] = Float4{ 0.0f, 0.0f, a.a1, b.a1 };
            apB0[j] = Float4{ 0.0f, 0.0f, a.b0, b.b0 };
            apB1[j] = Float4{ 0.0f, 0.0f, a.b1, b.b1 };
            apState[j] = Float4{ 0.0f, 0.0f, a.state, b.state };
        }
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Delays (float D, float M) noexcept
    {
        const float t = triangle.At (osc.Next());
        // The manual delay only enters through the allpass-fed lines 9 and 10.
        return Float4{ (t + 1.0f) * 0.5f * D + 1.0f, (1.0f - t) * 0.5f * D + 1.0f,
                       std::fabs (0.813f * M) + 1.0f, std::fabs (M) + 1.0f };
    }

    /** Runs the allpass chains on this sample's reads, feeds lines 9 and 10 and moves on. */
    KPLUG_DRIFTLOOM_INLINE Wet Diffuse (Float4 y) noexcept
    {
        // Both chains at once, each section as FirstOrderSection::Process.
        Float4 x = Float4{ 0.0f, 0.0f, y[0], y[1] };
        Float4 second{};
        for (int j = 0; j < 4; ++j)
        {
            const Float4 out = apB0[j] * x + apState[j];
            apState[j] = apB1[j] * x - apA1[j] * out;
            x = out;
            if (j == 1)
                second = x;
        }
        lines.Write (second, 2, 2);
        lines.Advance();

        // Each side pairs its own delayed allpass signal with the other side's four allpasses.
        return { kOutputScale * (y[2] + x[3]), kOutputScale * (y[3] + x[2]) };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (Float4 d, Float4 noise, float eL, float eR) noexcept
    {
        lines.Write (Float4{ eL, eR, 0.0f, 0.0f } + feedbackGain * lines.feedback + noise, 0, 2);
        // Lines 9 and 10 are read before this sample's write: a delay of at least one sample
        // never reaches the slot being written, so the order does not matter.
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));
        return Diffuse (y);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const Float4 d = Delays (D, M);
        return Tick (d, Noise<4> (random, 2), eL, eR);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        Float4 d[4], noise[4];
        for (int k = 0; k < 4; ++k)
            d[k] = Delays (D[k], M[k]);
        for (int k = 0; k < 4; ++k)
            noise[k] = Noise<4> (random, 2);
        if (! (LineBank<4>::Separated (d[1], 2) & LineBank<4>::Separated (d[2], 2, 2)
               & LineBank<4>::Separated (d[3], 2, 3)))
        {
            Pair (d[0], noise[0], eL[0], eR[0], d[1], noise[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (d[2], noise[2], eL[2], eR[2], d[3], noise[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        // Lines 1 and 2 are read before the later samples' writes, which wait for the saturations.
        // Lines 9 and 10 follow the allpass chains sample by sample unless they too are far enough
        // behind.
        lines.Write (Float4{ eL[0], eR[0], 0.0f, 0.0f } + feedbackGain * lines.feedback + noise[0], 0, 2);
        Float4 y[4];
        if (LineBank<4>::Separated (d[1]) & LineBank<4>::Separated (d[2], 4, 2)
            & LineBank<4>::Separated (d[3], 4, 3))
        {
            lines.ReadPair (d[0], d[1], y[0], y[1]);
            lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
            for (int k = 0; k < 4; ++k)
                wet[k] = Diffuse (y[k]);
        }
        else
        {
            for (int k = 0; k < 4; ++k)
            {
                y[k] = lines.Read (d[k]);
                wet[k] = Diffuse (y[k]);
            }
        }
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const FloatN<8> s01 = Sat<8> (Join (b[0], b[1]));
        const FloatN<8> s23 = Sat<8> (Join (b[2], b[3]));
        lines.WriteBehind (Float4{ eL[1], eR[1], 0.0f, 0.0f } + feedbackGain * Low (s01) + noise[1], 3, 0, 2);
        lines.WriteBehind (Float4{ eL[2], eR[2], 0.0f, 0.0f } + feedbackGain * High (s01) + noise[2], 2, 0,
                           2);
        lines.WriteBehind (Float4{ eL[3], eR[3], 0.0f, 0.0f } + feedbackGain * Low (s23) + noise[3], 1, 0, 2);
        lines.feedback = High (s23);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (Float4 d0, Float4 noise0, float eL0, float eR0,
                                                           Float4 d1, Float4 noise1, float eL1, float eR1,
                                                           Wet& wet0, Wet& wet1) noexcept
    {
        if (! LineBank<4>::Separated (d1))
        {
            // Lines 9 and 10 sit one sample behind when the manual delay is near zero: the reads go
            // in sample order, but a read never reaches its own sample's write, so the second
            // sample's write can still wait for the saturations of both.
            lines.Write (Float4{ eL0, eR0, 0.0f, 0.0f } + feedbackGain * lines.feedback + noise0, 0, 2);
            const Float4 y0 = lines.Read (d0);
            const Float4 b0 = lines.BlockDc (y0);
            wet0 = Diffuse (y0);
            const Float4 y1 = lines.Read (d1);
            const Float4 b1 = lines.BlockDc (y1);
            const FloatN<8> s = Sat<8> (Join (b0, b1));
            lines.Write (Float4{ eL1, eR1, 0.0f, 0.0f } + feedbackGain * Low (s) + noise1, 0, 2);
            wet1 = Diffuse (y1);
            lines.feedback = High (s);
            return;
        }

        // The next sample's input needs this sample's read, never this sample's write.
        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const FloatN<8> s = Sat<8> (Join (b0, b1));
        lines.Write (Float4{ eL0, eR0, 0.0f, 0.0f } + feedbackGain * lines.feedback + noise0, 0, 2);
        wet0 = Diffuse (y0);
        lines.Write (Float4{ eL1, eR1, 0.0f, 0.0f } + feedbackGain * Low (s) + noise1, 0, 2);
        wet1 = Diffuse (y1);
        lines.feedback = High (s);
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
        for (int j = 0; j < 4; ++j)
        {
            e.allpass300[j].state = apState[j][2];
            e.allpass300[4 + j].state = apState[j][3];
        }
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTap triangle;
    LineBank<4> lines;
    const float feedbackGain;
    Float4 apA1[4];
    Float4 apB0[4];
    Float4 apB1[4];
    Float4 apState[4];
};

/** Two voices in antiphase on the triangle, each with its own random wander. */
struct DoublerVoice
{
    explicit DoublerVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , triangle (engine.osc[0].triangleTable, 0)
        , walk1 (engine.randomLfo[0])
        , walk2 (engine.randomLfo[1])
        , lines (engine, { 0, 1, kUnused, kUnused })
        , feedbackGain (engine.feedbackGain)
        , manual0 (engine.voiceTable[0])
        , manual1 (engine.voiceTable[1])
    {
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Delays (float D, float M) noexcept
    {
        const float t = triangle.At (osc.Next());
        const float m1 = 0.667f * t + 0.333f * walk1.Step (random);
        const float m2 = 0.667f * t + 0.333f * walk2.Step (random);
        return Float4{ std::fabs (manual0 * M) + (m1 + 1.0f) * 0.5f * D + 1.0f,
                       std::fabs (manual1 * M) + (1.0f - m2) * 0.5f * D + 1.0f, 1.0f, 1.0f };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (Float4 d, Float4 noise, float eL, float eR) noexcept
    {
        lines.Write (Float4{ eL, eR, 0.0f, 0.0f } + feedbackGain * lines.feedback + noise, 0, 2);
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));
        lines.Advance();
        return { y[0], y[1] };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const Float4 d = Delays (D, M);
        return Tick (d, Noise<4> (random, 2), eL, eR);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        // The walks and the noise draw from one generator, in sample order.
        Float4 d[4], noise[4];
        for (int k = 0; k < 4; ++k)
        {
            d[k] = Delays (D[k], M[k]);
            noise[k] = Noise<4> (random, 2);
        }
        if (! (LineBank<4>::Separated (d[1], 2) & LineBank<4>::Separated (d[2], 2, 2)
               & LineBank<4>::Separated (d[3], 2, 3)))
        {
            Pair (d[0], noise[0], eL[0], eR[0], d[1], noise[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (d[2], noise[2], eL[2], eR[2], d[3], noise[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        Float4 y[4];
        lines.ReadPair (d[0], d[1], y[0], y[1]);
        lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const FloatN<8> s01 = Sat<8> (Join (b[0], b[1]));
        const FloatN<8> s23 = Sat<8> (Join (b[2], b[3]));
        const Float4 feedback[4] = { lines.feedback, Low (s01), High (s01), Low (s23) };
        for (int k = 0; k < 4; ++k)
        {
            lines.Write (Float4{ eL[k], eR[k], 0.0f, 0.0f } + feedbackGain * feedback[k] + noise[k], 0, 2);
            lines.Advance();
            wet[k] = { y[k][0], y[k][1] };
        }
        lines.feedback = High (s23);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (Float4 d0, Float4 noise0, float eL0, float eR0,
                                                           Float4 d1, Float4 noise1, float eL1, float eR1,
                                                           Wet& wet0, Wet& wet1) noexcept
    {
        if (! LineBank<4>::Separated (d1, 2))
        {
            wet0 = Tick (d0, noise0, eL0, eR0);
            wet1 = Tick (d1, noise1, eL1, eR1);
            return;
        }

        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const FloatN<8> s = Sat<8> (Join (b0, b1));
        lines.Write (Float4{ eL0, eR0, 0.0f, 0.0f } + feedbackGain * lines.feedback + noise0, 0, 2);
        lines.Advance();
        lines.Write (Float4{ eL1, eR1, 0.0f, 0.0f } + feedbackGain * Low (s) + noise1, 0, 2);
        lines.Advance();
        lines.feedback = High (s);
        wet0 = { y0[0], y0[1] };
        wet1 = { y1[0], y1[1] };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.randomLfo[0] = walk1;
        e.randomLfo[1] = walk2;
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTap triangle;
    RandomLfo walk1;
    RandomLfo walk2;
    LineBank<4> lines;
    const float feedbackGain;
    const float manual0;
    const float manual1;
};
} // namespace

const LoopPair kTZFlangePlusLoops = QuadLoops<TZFlangeVoice<false>>();
const LoopPair kTZFlangeMinusLoops = QuadLoops<TZFlangeVoice<true>>();
const LoopPair kTriFlangeLoops = QuadLoops<TriFlangeVoice>();
const LoopPair kDoublerLoops = QuadLoops<DoublerVoice>();
} // namespace KPlug_DriftloomModes
