#pragma once

// The four-sample outline the voices share, written once. A voice first works out each sample's
// delays (and whatever else it draws before touching a line); when no read of the four samples
// can reach any of their writes, the reads go first and the saturations run side by side.
// Otherwise the samples run in pairs, and a pair whose second read reaches the first write
// runs sample by sample. A voice supplies its own steps, and replaces the defaults below where
// it writes, reads or saturates differently. The loops over the four samples are unrolled on
// request: left to itself the compiler keeps some of them as loops, with the steps in memory.

#include "KPlug_DriftloomFrame.h"

#include <type_traits>

namespace KPlug_DriftloomModes
{
template <typename Step, typename = void>
struct CarriesNoise : std::false_type
{
};

template <typename Step>
struct CarriesNoise<Step, std::void_t<decltype (Step::noise)>> : std::true_type
{
};

/** A sample's step for voices that draw its noise along with its delays. */
template <int N>
struct NoisyStep
{
    KPlug_DriftloomSimd::FloatN<N> d;
    KPlug_DriftloomSimd::FloatN<N> noise;
    float eL, eR;
};

/** A sample's step for voices whose windows read the oscillator at the phase its delays came from. */
struct PhasedStep
{
    OscPhase p;
    Float4 d;
    float eL, eR;
};

/** The base of a voice whose lines are the N lanes of one bank.

    The voice (derived as `struct V : QuadVoice<V, Step, lanes written, N>`) provides:
    - `lines` (a LineBank<N>) and `feedbackGain`. They stay the voice's own members, declared where
      they always were among its oscillators: the compiler keeps more of the block's state in
      registers with them there than with them in this base;
    - `Step Prepare (float D, float M, float eL, float eR)`: one sample's step (its delays `d`
      at least), drawing in sample order;
    - `F Input (const Step&)`, unless it replaces `Write`, and `Wet Output (const Step&, F y, F b)`:
      the emphasised inputs across the lanes, and the wet pair from the raw and DC-blocked reads.
    Any step below it may replace: `PrepareFour`, `Write`, `Feedback` (what the saturated reads
    feed back), the reads and saturations, or whole ways through `One`, `InOrder`, `Two`, `Four`. */
template <typename Voice, typename StepType, int kLanesWritten, int N = 4,
          int kSaturatedLanes = (1 << kLanesWritten) - 1>
struct QuadVoice
{
    using F = KPlug_DriftloomSimd::FloatN<N>;
    using Bank = KPlug_DriftloomSimd::LineBank<N>;
    using Step = StepType;
    /** The lanes the samples write, from lane 0: the lanes the separation checks look at. */
    static constexpr int kLanes = kLanesWritten;
    /** Whether the step carries the write's noise (drawn with the delays) or the noise is drawn
        as the lines are written. */
    static constexpr bool kNoiseInStep = CarriesNoise<Step>::value;
    /** The lanes whose saturations the voice uses (bit k for lane k): the others are left undefined. */
    static constexpr int kSaturated = kSaturatedLanes;

    explicit QuadVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
    {
    }

    /** One sample, for the loops without AVX2 and the end of a block. */
    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        return Self().One (Self().Prepare (D, M, eL, eR));
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        Step s[4];
        Self().PrepareFour (D, M, eL, eR, s);
        if (! (Bank::Separated (s[1].d, kLanes) & Bank::Separated (s[2].d, kLanes, 2)
               & Bank::Separated (s[3].d, kLanes, 3)))
        {
            Self().Pair (s[0], s[1], wet[0], wet[1]);
            Self().Pair (s[2], s[3], wet[2], wet[3]);
            return;
        }
        Self().Four (s, wet);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (const Step& s0, const Step& s1, Wet& wet0,
                                                           Wet& wet1) noexcept
    {
        if (! Bank::Separated (s1.d, kLanes))
            Self().InOrder (s0, s1, wet0, wet1);
        else
            Self().Two (s0, s1, wet0, wet1);
    }

    // ---- The steps a voice may replace -------------------------------------------------------

    KPLUG_DRIFTLOOM_INLINE void PrepareFour (const float (&D)[4], const float (&M)[4], const float (&eL)[4],
                                             const float (&eR)[4], Step (&s)[4]) noexcept
    {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            s[k] = Self().Prepare (D[k], M[k], eL[k], eR[k]);
    }

    KPLUG_DRIFTLOOM_INLINE void Write (const Step& s, F feedback, F noise) noexcept
    {
        Lines().Write (Self().Input (s) + Self().feedbackGain * feedback + noise, 0, kLanes);
    }

    KPLUG_DRIFTLOOM_INLINE F Feedback (F saturated, const Step&) noexcept { return saturated; }

    /** One sample: its write, then its read. */
    KPLUG_DRIFTLOOM_INLINE Wet One (const Step& s) noexcept
    {
        Self().Write (s, Lines().feedback, NoiseOf (s));
        const F y = Lines().Read (s.d);
        const F b = Lines().BlockDc (y);
        Lines().feedback = Self().Feedback (KPlug_DriftloomSimd::SatChecked<N, kSaturated> (b), s);
        Lines().Advance();
        return Self().Output (s, y, b);
    }

    /** Two samples whose reads are not Separated: one after the other. */
    KPLUG_DRIFTLOOM_INLINE void InOrder (const Step& s0, const Step& s1, Wet& wet0, Wet& wet1) noexcept
    {
        wet0 = Self().One (s0);
        wet1 = Self().One (s1);
    }

    /** Two samples, neither of whose reads reaches either write: the reads go first and the
        saturations of both share one pass. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Two (const Step& s0, const Step& s1, Wet& wet0,
                                                          Wet& wet1) noexcept
    {
        F n0, n1;
        NoiseOfTwo (s0, s1, n0, n1);
        F y0, y1;
        Self().ReadTwo (s0.d, s1.d, y0, y1);
        const F b0 = Lines().BlockDc (y0);
        const F b1 = Lines().BlockDc (y1);
        F t0, t1;
        Self().SatTwo (b0, b1, t0, t1);
        wet0 = Self().Output (s0, y0, b0);
        wet1 = Self().Output (s1, y1, b1);
        const F feedback1 = Self().Feedback (t0, s0);
        Self().Write (s0, Lines().feedback, n0);
        Lines().Advance();
        Self().Write (s1, feedback1, n1);
        Lines().Advance();
        Lines().feedback = Self().Feedback (t1, s1);
    }

    /** Four samples, no read of which reaches any of their writes: the saturations are independent. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Four (const Step (&s)[4], Wet (&wet)[4]) noexcept
    {
        F noise[4];
        NoiseOfTwo (s[0], s[1], noise[0], noise[1]);
        NoiseOfTwo (s[2], s[3], noise[2], noise[3]);
        F y[4];
        Self().ReadFour (s, y);
        F b[4], t[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            b[k] = Lines().BlockDc (y[k]);
        Self().SatFour (b, t);
        // The outputs need the reads only: placed here, they run while the saturations finish.
        Self().OutputFour (s, y, b, wet);
        const F feedback[4] = { Lines().feedback, Self().Feedback (t[0], s[0]), Self().Feedback (t[1], s[1]),
                                Self().Feedback (t[2], s[2]) };
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            Self().Write (s[k], feedback[k], noise[k]);
            Lines().Advance();
        }
        Lines().feedback = Self().Feedback (t[3], s[3]);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void ReadTwo (F d0, F d1, F& y0, F& y1) noexcept
    {
        Lines().ReadPair (d0, d1, y0, y1);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void ReadFour (const Step (&s)[4], F (&y)[4]) noexcept
    {
        Lines().ReadPair (s[0].d, s[1].d, y[0], y[1]);
        Lines().template ReadPair<2> (s[2].d, s[3].d, y[2], y[3]);
    }

    /** Two samples' saturations in one eight-lane pass, skipping the branches none of the used
        lanes takes. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatTwo (F b0, F b1, F& t0, F& t1) noexcept
    {
        static_assert (N == 4, "a voice of eight lanes saturates on its own");
        const KPlug_DriftloomSimd::FloatN<8> x[1] = { KPlug_DriftloomSimd::Join (b0, b1) };
        KPlug_DriftloomSimd::FloatN<8> s[1];
        KPlug_DriftloomSimd::SatEach<1, kSaturated | (kSaturated << 4)> (x, s);
        t0 = KPlug_DriftloomSimd::Low (s[0]);
        t1 = KPlug_DriftloomSimd::High (s[0]);
    }

    /** Four samples' saturations: with two used lanes a sample, packed into one eight-lane pass;
        with four, two eight-lane passes. (A sixteen-lane pass costs these voices more than it
        saves: every vector register they hold is saved and restored around the call.) */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatFour (const F (&b)[4], F (&t)[4]) noexcept
    {
        static_assert (N == 4, "a voice of eight lanes saturates on its own");
        using F8 = KPlug_DriftloomSimd::FloatN<8>;
        if constexpr (kSaturated == 0xf)
        {
            const F8 x[2] = { KPlug_DriftloomSimd::Join (b[0], b[1]),
                              KPlug_DriftloomSimd::Join (b[2], b[3]) };
            F8 s[2];
            KPlug_DriftloomSimd::SatEach (x, s);
            t[0] = KPlug_DriftloomSimd::Low (s[0]);
            t[1] = KPlug_DriftloomSimd::High (s[0]);
            t[2] = KPlug_DriftloomSimd::Low (s[1]);
            t[3] = KPlug_DriftloomSimd::High (s[1]);
        }
        else
        {
            // The two used lanes i and j of each sample, side by side; back in their lanes after.
            constexpr int i = __builtin_ctz (kSaturated);
            constexpr int j = __builtin_ctz (kSaturated & ~(1 << i));
            static_assert (kSaturated == ((1 << i) | (1 << j)), "two used lanes");
            const F8 x[1] = { KPlug_DriftloomSimd::Join (
                __builtin_shufflevector (b[0], b[1], i, j, 4 + i, 4 + j),
                __builtin_shufflevector (b[2], b[3], i, j, 4 + i, 4 + j)) };
            F8 s[1];
            KPlug_DriftloomSimd::SatEach (x, s);
            const F lo = KPlug_DriftloomSimd::Low (s[0]);
            const F hi = KPlug_DriftloomSimd::High (s[0]);
            constexpr int j0 = j == 0, j1 = j == 1, j2 = j == 2, j3 = j == 3;
            t[0] = __builtin_shufflevector (lo, lo, j0, j1, j2, j3);
            t[1] = __builtin_shufflevector (lo, lo, 2 + j0, 2 + j1, 2 + j2, 2 + j3);
            t[2] = __builtin_shufflevector (hi, hi, j0, j1, j2, j3);
            t[3] = __builtin_shufflevector (hi, hi, 2 + j0, 2 + j1, 2 + j2, 2 + j3);
        }
    }

    KPLUG_DRIFTLOOM_INLINE void OutputFour (const Step (&s)[4], const F (&y)[4], const F (&b)[4],
                                            Wet (&wet)[4]) noexcept
    {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            wet[k] = Self().Output (s[k], y[k], b[k]);
    }

    /** Hands the bank and the generator back to the engine. */
    void StoreLines() noexcept
    {
        Lines().Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;

private:
    KPLUG_DRIFTLOOM_INLINE Voice& Self() noexcept { return static_cast<Voice&> (*this); }
    KPLUG_DRIFTLOOM_INLINE Bank& Lines() noexcept { return Self().lines; }

    /** The noise of one sample's write. */
    KPLUG_DRIFTLOOM_INLINE F NoiseOf (const Step& s) noexcept
    {
        if constexpr (kNoiseInStep)
            return s.noise;
        else
            return KPlug_DriftloomSimd::Noise<N> (random, N);
    }

    /** The noise of two samples' writes, drawn in one pass when it is drawn here. */
    KPLUG_DRIFTLOOM_INLINE void NoiseOfTwo (const Step& s0, const Step& s1, F& n0, F& n1) noexcept
    {
        if constexpr (kNoiseInStep)
        {
            n0 = s0.noise;
            n1 = s1.noise;
        }
        else
        {
            const KPlug_DriftloomSimd::FloatN<2 * N> n = KPlug_DriftloomSimd::Noise<2 * N> (random, 2 * N);
            n0 = KPlug_DriftloomSimd::Low (n);
            n1 = KPlug_DriftloomSimd::High (n);
        }
    }
};
} // namespace KPlug_DriftloomModes
