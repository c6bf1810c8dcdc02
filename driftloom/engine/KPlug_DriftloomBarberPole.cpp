// Ramp-swept modes: Up, Up/Down, Ocho, VariUp and VariUpDown. Every tap's delay falls
// as its ramp rises, so the pitch moves up; crossfade windows hide the ramp's jump
// except in the glitch modes, which keep it on purpose.

#include "KPlug_DriftloomFrame.h"
#include "KPlug_DriftloomQuantise.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::FloatN;
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::Sat;

/** Four ramp-swept taps, two per channel on offsets 0 and 128 or 64 and 192. */
struct UpVoice
{
    static constexpr uint32_t kOffsets[4] = { 0, 128, 64, 192 };

    explicit UpVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , ramp (engine.osc[0].rampTable, kOffsets)
        , hann (engine.osc[0].hannTable, kOffsets)
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Delays (const OscPhase& p, float D, float M) noexcept
    {
        return Abs ((1.0f - ramp.At (p)) * D + M) + 1.0f;
    }

    // The windows weight the raw reads, not the DC-blocked ones.
    KPLUG_DRIFTLOOM_INLINE Wet Windowed (const OscPhase& p, Float4 y) noexcept
    {
        const Float4 h = hann.At (p) * y;
        return { h[1] + h[0], h[3] + h[2] };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (const OscPhase& p, Float4 d, float eL, float eR) noexcept
    {
        lines.Write (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + Noise<4> (random, 4));
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));
        lines.Advance();
        return Windowed (p, y);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        return Tick (p, Delays (p, D, M), eL, eR);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        const OscPhase p[4] = { osc.Next(), osc.Next(), osc.Next(), osc.Next() };
        Float4 d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = Delays (p[k], D[k], M[k]);
        if (! (LineBank<4>::Separated (d[1]) & LineBank<4>::Separated (d[2], 4, 2)
               & LineBank<4>::Separated (d[3], 4, 3)))
        {
            Pair (p[0], d[0], eL[0], eR[0], p[1], d[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (p[2], d[2], eL[2], eR[2], p[3], d[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        const FloatN<8> noise01 = Noise<8> (random, 8);
        const FloatN<8> noise23 = Noise<8> (random, 8);
        Float4 y[4];
        lines.ReadPair (d[0], d[1], y[0], y[1]);
        lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const FloatN<8> s01 = Sat<8> (KPlug_DriftloomSimd::Join (b[0], b[1]));
        const FloatN<8> s23 = Sat<8> (KPlug_DriftloomSimd::Join (b[2], b[3]));
        const Float4 feedback[4] = { lines.feedback, KPlug_DriftloomSimd::Low (s01),
                                     KPlug_DriftloomSimd::High (s01), KPlug_DriftloomSimd::Low (s23) };
        const Float4 noise[4] = { KPlug_DriftloomSimd::Low (noise01), KPlug_DriftloomSimd::High (noise01),
                                  KPlug_DriftloomSimd::Low (noise23), KPlug_DriftloomSimd::High (noise23) };
        for (int k = 0; k < 4; ++k)
        {
            lines.Write (Float4{ eL[k], eL[k], eR[k], eR[k] } + feedbackGain * feedback[k] + noise[k]);
            lines.Advance();
            wet[k] = Windowed (p[k], y[k]);
        }
        lines.feedback = KPlug_DriftloomSimd::High (s23);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (const OscPhase& p0, Float4 d0, float eL0,
                                                           float eR0, const OscPhase& p1, Float4 d1,
                                                           float eL1, float eR1, Wet& wet0,
                                                           Wet& wet1) noexcept
    {
        if (! LineBank<4>::Separated (d1))
        {
            wet0 = Tick (p0, d0, eL0, eR0);
            wet1 = Tick (p1, d1, eL1, eR1);
            return;
        }

        // Neither read reaches either write, so the reads go first and the saturations of
        // both samples share one pass.
        const FloatN<8> noise = Noise<8> (random, 8);
        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const FloatN<8> s = Sat<8> (KPlug_DriftloomSimd::Join (b0, b1));
        lines.Write (Float4{ eL0, eL0, eR0, eR0 } + feedbackGain * lines.feedback
                     + KPlug_DriftloomSimd::Low (noise));
        lines.Advance();
        lines.Write (Float4{ eL1, eL1, eR1, eR1 } + feedbackGain * KPlug_DriftloomSimd::Low (s)
                     + KPlug_DriftloomSimd::High (noise));
        lines.Advance();
        lines.feedback = KPlug_DriftloomSimd::High (s);
        wet0 = Windowed (p0, y0);
        wet1 = Windowed (p1, y1);
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTaps<4> ramp;
    TableTaps<4> hann;
    LineBank<4> lines;
    const float feedbackGain;
};

/** The right channel's ramps reversed; saturation on the way in instead of in the feedback. */
struct UpDownVoice
{
    static constexpr uint32_t kOffsets[4] = { 0, 128, 0, 128 };

    explicit UpDownVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , ramp (engine.osc[0].rampTable, kOffsets)
        , hann0 (engine.osc[0].hannTable, 0)
        , hann128 (engine.osc[0].hannTable, 128)
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Delays (const OscPhase& p, float D, float M) noexcept
    {
        const Float4 r = ramp.At (p);
        const Float4 sweep = KPlug_DriftloomSimd::Select (Int4{ 0, 0, -1, -1 }, r, 1.0f - r);
        return Abs (sweep * D + M) + 1.0f;
    }

    KPLUG_DRIFTLOOM_INLINE Wet Windowed (const OscPhase& p, Float4 y) noexcept
    {
        const float h0 = hann0.At (p);
        const float h128 = hann128.At (p);
        return { h128 * y[1] + h0 * y[0], h128 * y[3] + h0 * y[2] };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (const OscPhase& p, Float4 d, float eL, float eR) noexcept
    {
        lines.Write (
            Sat<4> (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + Noise<4> (random, 4)));
        const Float4 y = lines.Read (d);
        lines.feedback = lines.BlockDc (y);
        lines.Advance();
        return Windowed (p, y);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        return Tick (p, Delays (p, D, M), eL, eR);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        using KPlug_DriftloomSimd::High;
        using KPlug_DriftloomSimd::Join;
        using KPlug_DriftloomSimd::Low;
        const OscPhase p[4] = { osc.Next(), osc.Next(), osc.Next(), osc.Next() };
        Float4 d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = Delays (p[k], D[k], M[k]);
        if (! (LineBank<4>::Separated (d[1]) & LineBank<4>::Separated (d[2], 4, 2)
               & LineBank<4>::Separated (d[3], 4, 3)))
        {
            Pair (p[0], d[0], eL[0], eR[0], p[1], d[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (p[2], d[2], eL[2], eR[2], p[3], d[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        // The later samples' inputs need the earlier samples' reads, never their writes.
        const FloatN<8> noise01 = Noise<8> (random, 8);
        const FloatN<8> noise23 = Noise<8> (random, 8);
        Float4 y[4];
        lines.ReadPair (d[0], d[1], y[0], y[1]);
        lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const FloatN<8> s01 = Sat<8> (
            Join (Float4{ eL[0], eL[0], eR[0], eR[0] } + feedbackGain * lines.feedback + Low (noise01),
                  Float4{ eL[1], eL[1], eR[1], eR[1] } + feedbackGain * b[0] + High (noise01)));
        const FloatN<8> s23 =
            Sat<8> (Join (Float4{ eL[2], eL[2], eR[2], eR[2] } + feedbackGain * b[1] + Low (noise23),
                          Float4{ eL[3], eL[3], eR[3], eR[3] } + feedbackGain * b[2] + High (noise23)));
        const Float4 in[4] = { Low (s01), High (s01), Low (s23), High (s23) };
        for (int k = 0; k < 4; ++k)
        {
            lines.Write (in[k]);
            lines.Advance();
            wet[k] = Windowed (p[k], y[k]);
        }
        lines.feedback = b[3];
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (const OscPhase& p0, Float4 d0, float eL0,
                                                           float eR0, const OscPhase& p1, Float4 d1,
                                                           float eL1, float eR1, Wet& wet0,
                                                           Wet& wet1) noexcept
    {
        if (! LineBank<4>::Separated (d1))
        {
            wet0 = Tick (p0, d0, eL0, eR0);
            wet1 = Tick (p1, d1, eL1, eR1);
            return;
        }

        // The next sample's input needs this sample's read, never this sample's write.
        const FloatN<8> noise = Noise<8> (random, 8);
        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const FloatN<8> s = Sat<8> (KPlug_DriftloomSimd::Join (
            Float4{ eL0, eL0, eR0, eR0 } + feedbackGain * lines.feedback + KPlug_DriftloomSimd::Low (noise),
            Float4{ eL1, eL1, eR1, eR1 } + feedbackGain * b0 + KPlug_DriftloomSimd::High (noise)));
        lines.Write (KPlug_DriftloomSimd::Low (s));
        lines.Advance();
        lines.Write (KPlug_DriftloomSimd::High (s));
        lines.Advance();
        lines.feedback = b1;
        wet0 = Windowed (p0, y0);
        wet1 = Windowed (p1, y1);
    }

    void Finish (int numSamples) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
        // Lines 9 and 10 are neither written nor read here, but still run on.
        for (int k = 8; k < 10; ++k)
            e.delay[k].writeIndex = (e.delay[k].writeIndex - numSamples) & e.delay[k].mask;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTaps<4> ramp;
    TableTap hann0;
    TableTap hann128;
    LineBank<4> lines;
    const float feedbackGain;
};

/** Eight taps at eighth-cycle spacing, four per channel, one line each. */
struct OchoVoice
{
    static constexpr uint32_t kOffsets[8] = { 0, 128, 64, 192, 32, 160, 96, 224 };
    using F = FloatN<8>;

    explicit OchoVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , ramp (engine.osc[0].rampTable, kOffsets)
        , hann (engine.osc[0].hannTable, kOffsets)
        , lines (engine, { 0, 1, 2, 3, 4, 5, 6, 7 })
        , feedbackGain (engine.feedbackGain)
        , wide (engine.useAvx512)
    {
    }

    KPLUG_DRIFTLOOM_INLINE F Delays (const OscPhase& p, float D, float M) noexcept
    {
        return Abs ((1.0f - ramp.At (p)) * D + M) + 1.0f;
    }

    KPLUG_DRIFTLOOM_INLINE Wet Windowed (const OscPhase& p, F y) noexcept
    {
        const F h = hann.At (p) * y;
        // The windows of each channel sum to 2: a gain of about 1.414 on a steady signal.
        return { kOutputScale * (h[0] + h[1] + h[2] + h[3]), kOutputScale * (h[4] + h[5] + h[6] + h[7]) };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (const OscPhase& p, F d, F noise, float eL, float eR) noexcept
    {
        lines.Write (F{ eL, eL, eL, eL, eR, eR, eR, eR } + feedbackGain * lines.feedback + noise);
        const F y = lines.Read (d);
        lines.feedback = Sat<8> (lines.BlockDc (y));
        lines.Advance();
        return Windowed (p, y);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const F d = Delays (p, D, M);
        return Tick (p, d, Noise<8> (random, 8), eL, eR);
    }

    /** Noise<8> four times over. The counter is broadcast here: a generic splat inlined into these
        loops becomes a chain of lane inserts. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void NoiseFour (F (&noise)[4]) noexcept
    {
        using U = KPlug_DriftloomSimd::UIntN<8>;
        constexpr uint32_t kStep = KPlug_DriftloomRandom::kStep;
#if defined(__x86_64__) || defined(__i386__)
        const U counter = (U) _mm256_set1_epi32 ((int32_t) random.counter);
#else
        const U counter = KPlug_DriftloomSimd::Splat<U> (random.counter);
#endif
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t first = 8u * k + 1u;
            const U steps = { first * kStep,        (first + 1u) * kStep, (first + 2u) * kStep,
                              (first + 3u) * kStep, (first + 4u) * kStep, (first + 5u) * kStep,
                              (first + 6u) * kStep, (first + 7u) * kStep };
            noise[k] = KPlug_DriftloomSimd::NoiseAt<8> (counter + steps);
        }
        random.counter += 32u * kStep;
    }

    /** Windowed for four samples: their eight tap sums as the lanes of one vector, added in the
        same order. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void WindowedFour (const OscPhase (&p)[4], const F (&y)[4],
                                                                   Wet (&wet)[4]) noexcept
    {
        F h[4];
        for (int k = 0; k < 4; ++k)
            h[k] = hann.At (p[k]) * y[k];
        // Transposed within each channel's half: tap j of the four samples in column j.
        const F t0 = __builtin_shufflevector (h[0], h[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const F t1 = __builtin_shufflevector (h[0], h[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const F t2 = __builtin_shufflevector (h[2], h[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const F t3 = __builtin_shufflevector (h[2], h[3], 2, 10, 3, 11, 6, 14, 7, 15);
        const F c0 = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        const F c1 = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        const F c2 = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        const F c3 = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        const F sum = kOutputScale * (((c0 + c1) + c2) + c3);
        for (int k = 0; k < 4; ++k)
            wet[k] = { sum[k], sum[k + 4] };
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        const OscPhase p[4] = { osc.Next(), osc.Next(), osc.Next(), osc.Next() };
        F d[4], noise[4];
        for (int k = 0; k < 4; ++k)
            d[k] = Delays (p[k], D[k], M[k]);
        NoiseFour (noise);
        if (! (LineBank<8>::Separated (d[1]) & LineBank<8>::Separated (d[2], 8, 2)
               & LineBank<8>::Separated (d[3], 8, 3)))
        {
            Pair (p[0], d[0], noise[0], eL[0], eR[0], p[1], d[1], noise[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (p[2], d[2], noise[2], eL[2], eR[2], p[3], d[3], noise[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        // No read of the four samples reaches any of their writes: the saturations are independent.
        F y[4];
        y[0] = lines.template ReadAhead<0> (d[0]);
        y[1] = lines.template ReadAhead<1> (d[1]);
        y[2] = lines.template ReadAhead<2> (d[2]);
        y[3] = lines.template ReadAhead<3> (d[3]);
        F b[4], s[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        KPlug_DriftloomSimd::SatFour (wide, b, s);
        const F feedback[4] = { lines.feedback, s[0], s[1], s[2] };
        for (int k = 0; k < 4; ++k)
        {
            lines.Write (F{ eL[k], eL[k], eL[k], eL[k], eR[k], eR[k], eR[k], eR[k] }
                         + feedbackGain * feedback[k] + noise[k]);
            lines.Advance();
        }
        lines.feedback = s[3];
        WindowedFour (p, y, wet);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (const OscPhase& p0, F d0, F noise0, float eL0,
                                                           float eR0, const OscPhase& p1, F d1, F noise1,
                                                           float eL1, float eR1, Wet& wet0,
                                                           Wet& wet1) noexcept
    {
        if (! LineBank<8>::Separated (d1))
        {
            wet0 = Tick (p0, d0, noise0, eL0, eR0);
            wet1 = Tick (p1, d1, noise1, eL1, eR1);
            return;
        }

        // Neither read reaches either write, so the two saturations are independent.
        const F y0 = lines.template ReadAhead<0> (d0);
        const F y1 = lines.template ReadAhead<1> (d1);
        const F b0 = lines.BlockDc (y0);
        const F b1 = lines.BlockDc (y1);
        F s0, s1;
        KPlug_DriftloomSimd::SatTwo (wide, b0, b1, s0, s1);
        lines.Write (F{ eL0, eL0, eL0, eL0, eR0, eR0, eR0, eR0 } + feedbackGain * lines.feedback + noise0);
        lines.Advance();
        lines.Write (F{ eL1, eL1, eL1, eL1, eR1, eR1, eR1, eR1 } + feedbackGain * s0 + noise1);
        lines.Advance();
        lines.feedback = s1;
        wet0 = Windowed (p0, y0);
        wet1 = Windowed (p1, y1);
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTaps<8> ramp;
    TableTaps<8> hann;
    LineBank<8> lines;
    const float feedbackGain;
    const bool wide;
};

/** OchoVoice for the loop without AVX: the same lanes as two banks of four. Without AVX the compiler
    lowers much of the eight-lane arithmetic (the comparisons inside tanh above all) lane by lane;
    halves stay in SSE registers. The noise is drawn in the same lane order and the taps are summed
    in the same order, so both loops give the same samples. */
struct OchoHalvesVoice
{
    static constexpr uint32_t kLeftOffsets[4] = { 0, 128, 64, 192 };
    static constexpr uint32_t kRightOffsets[4] = { 32, 160, 96, 224 };

    explicit OchoHalvesVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , rampL (engine.osc[0].rampTable, kLeftOffsets)
        , rampR (engine.osc[0].rampTable, kRightOffsets)
        , hannL (engine.osc[0].hannTable, kLeftOffsets)
        , hannR (engine.osc[0].hannTable, kRightOffsets)
        , left (engine, { 0, 1, 2, 3 })
        , right (engine, { 4, 5, 6, 7 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const Float4 dL = Abs ((1.0f - rampL.At (p)) * D + M) + 1.0f;
        const Float4 dR = Abs ((1.0f - rampR.At (p)) * D + M) + 1.0f;

        const Float4 noiseL = Noise<4> (random, 4);
        const Float4 noiseR = Noise<4> (random, 4);
        left.Write (Float4{ eL, eL, eL, eL } + feedbackGain * left.feedback + noiseL);
        right.Write (Float4{ eR, eR, eR, eR } + feedbackGain * right.feedback + noiseR);
        const Float4 yL = left.Read (dL);
        const Float4 yR = right.Read (dR);
        left.feedback = Sat<4> (left.BlockDc (yL));
        right.feedback = Sat<4> (right.BlockDc (yR));
        left.Advance();
        right.Advance();

        const Float4 hL = hannL.At (p) * yL;
        const Float4 hR = hannR.At (p) * yR;
        return { kOutputScale * (hL[0] + hL[1] + hL[2] + hL[3]),
                 kOutputScale * (hR[0] + hR[1] + hR[2] + hR[3]) };
    }

    void Finish (int) noexcept
    {
        left.Store();
        right.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTaps<4> rampL;
    TableTaps<4> rampR;
    TableTaps<4> hannL;
    TableTaps<4> hannR;
    LineBank<4> left;
    LineBank<4> right;
    const float feedbackGain;
};

/** One ramp-swept tap per channel, no windows: the delay jumps once per ramp cycle. */
template <bool kMirrored>
struct VariVoice
{
    explicit VariVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , ramp0 (engine.osc[0].rampTable, 0)
        , ramp128 (engine.osc[0].rampTable, 128)
        , lines (engine, { 0, 1, LineBank<4>::kUnused, LineBank<4>::kUnused })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Delays (float D, float M) noexcept
    {
        const OscPhase p = osc.Next();
        const float r0 = ramp0.At (p);
        const float r128 = ramp128.At (p);
        const float sweep128 = kMirrored ? r128 : 1.0f - r128;
        return Abs (Float4{ 1.0f - r0, sweep128, 0.0f, 0.0f } * D + M) + 1.0f;
    }

    KPLUG_DRIFTLOOM_INLINE void Write (float eL, float eR, Float4 feedback, Float4 noise) noexcept
    {
        const Float4 in = Float4{ eL, eR, 0.0f, 0.0f } + feedbackGain * feedback;
        const Float4 quantised = { KPlug_DriftloomQuantise (in[0]), KPlug_DriftloomQuantise (in[1]), 0.0f,
                                   0.0f };
        lines.Write (quantised + noise, 0, 2);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (Float4 d, Float4 noise, float eL, float eR) noexcept
    {
        Write (eL, eR, lines.feedback, noise);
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

        Float4 y[4];
        lines.ReadPair (d[0], d[1], y[0], y[1]);
        lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const FloatN<8> s01 = Sat<8> (KPlug_DriftloomSimd::Join (b[0], b[1]));
        const FloatN<8> s23 = Sat<8> (KPlug_DriftloomSimd::Join (b[2], b[3]));
        const Float4 feedback[4] = { lines.feedback, KPlug_DriftloomSimd::Low (s01),
                                     KPlug_DriftloomSimd::High (s01), KPlug_DriftloomSimd::Low (s23) };
        for (int k = 0; k < 4; ++k)
        {
            Write (eL[k], eR[k], feedback[k], noise[k]);
            lines.Advance();
            wet[k] = { y[k][0], y[k][1] };
        }
        lines.feedback = KPlug_DriftloomSimd::High (s23);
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

        // The next sample's input needs this sample's read, never this sample's write.
        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const FloatN<8> s = Sat<8> (KPlug_DriftloomSimd::Join (b0, b1));
        Write (eL0, eR0, lines.feedback, noise0);
        lines.Advance();
        Write (eL1, eR1, KPlug_DriftloomSimd::Low (s), noise1);
        lines.Advance();
        lines.feedback = KPlug_DriftloomSimd::High (s);
        wet0 = { y0[0], y0[1] };
        wet1 = { y1[0], y1[1] };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTap ramp0;
    TableTap ramp128;
    LineBank<4> lines;
    const float feedbackGain;
};
} // namespace

const LoopPair kUpLoops = QuadLoops<UpVoice>();
const LoopPair kUpDownLoops = QuadLoops<UpDownVoice>();
#if defined(__x86_64__) || defined(__i386__)
const LoopPair kOchoLoops = { &RunFrame<OchoHalvesVoice>, &RunFrameQuadsAvx2<OchoVoice> };
#else
const LoopPair kOchoLoops = Loops<OchoVoice>();
#endif
const LoopPair kVariUpLoops = QuadLoops<VariVoice<false>>();
const LoopPair kVariUpDownLoops = QuadLoops<VariVoice<true>>();
} // namespace KPlug_DriftloomModes
