#pragma once

// The eight-tap ramp-swept voice, shared by the AVX2 loops and the AVX-512 loop built apart, which
// takes the sixteen-lane saturation inline.

#include "KPlug_DriftloomQuad.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::FloatN;
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Noise;

/** OchoVoiceOf's step: the phase its windows read, and all eight lanes' delays and noise. */
struct OchoStep
{
    OscPhase p;
    FloatN<8> d;
    FloatN<8> noise;
    float eL, eR;
};

/** Eight taps at eighth-cycle spacing, four per channel, one line each. Saturation's SatTwo and
    SatFour (given whether the processor has AVX-512) saturate two and four samples' reads. */
template <typename Saturation>
struct OchoVoiceOf : QuadVoice<OchoVoiceOf<Saturation>, OchoStep, 8, 8>
{
    using Base = QuadVoice<OchoVoiceOf<Saturation>, OchoStep, 8, 8>;
    using Base::random;
    using typename Base::F;
    using typename Base::Step;

    static constexpr uint32_t kOffsets[8] = { 0, 128, 64, 192, 32, 160, 96, 224 };

    explicit OchoVoiceOf (KPlug_Driftloom& engine) noexcept
        : Base (engine)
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

    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const F d = Delays (p, D, M);
        return { p, d, Noise<8> (random, 8), eL, eR };
    }

    /** Prepare four times over, with the noise drawn as NoiseFour draws it. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void PrepareFour (const float (&D)[4], const float (&M)[4],
                                                                  const float (&eL)[4], const float (&eR)[4],
                                                                  Step (&s)[4]) noexcept
    {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            const OscPhase p = osc.Next();
            s[k] = { p, Delays (p, D[k], M[k]), F{}, eL[k], eR[k] };
        }
        NoiseFour (s);
    }

    // One shuffle of the pair: built lane by lane, the vector takes a chain of inserts.
    static KPLUG_DRIFTLOOM_INLINE F Input (const Step& s) noexcept
    {
        const Float4 both = { s.eL, s.eR, 0.0f, 0.0f };
        return __builtin_shufflevector (both, both, 0, 0, 0, 0, 1, 1, 1, 1);
    }

    KPLUG_DRIFTLOOM_INLINE Wet Output (const Step& s, F y, F) noexcept
    {
        const F h = hann.At (s.p) * y;
        // The windows of each channel sum to 2: a gain of about 1.414 on a steady signal.
        return { kOutputScale * (h[0] + h[1] + h[2] + h[3]), kOutputScale * (h[4] + h[5] + h[6] + h[7]) };
    }

    /** Noise<8> four times over. The counter is broadcast here: a generic splat inlined into these
        loops becomes a chain of lane inserts. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void NoiseFour (Step (&s)[4]) noexcept
    {
        using U = KPlug_DriftloomSimd::UIntN<8>;
        constexpr uint32_t kStep = KPlug_DriftloomRandom::kStep;
#if defined(__x86_64__) || defined(__i386__)
        const U counter = (U) _mm256_set1_epi32 ((int32_t) random.counter);
#else
        const U counter = KPlug_DriftloomSimd::Splat<U> (random.counter);
#endif
#pragma GCC unroll 4
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t first = 8u * k + 1u;
            const U steps = { first * kStep,        (first + 1u) * kStep, (first + 2u) * kStep,
                              (first + 3u) * kStep, (first + 4u) * kStep, (first + 5u) * kStep,
                              (first + 6u) * kStep, (first + 7u) * kStep };
            s[k].noise = KPlug_DriftloomSimd::NoiseAt<8> (counter + steps);
        }
        random.counter += 32u * kStep;
    }

    // Eight lanes come in two gathers a read.
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void ReadTwo (F d0, F d1, F& y0, F& y1) noexcept
    {
        y0 = lines.template ReadAhead<0> (d0);
        y1 = lines.template ReadAhead<1> (d1);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void ReadFour (const Step (&s)[4], F (&y)[4]) noexcept
    {
        y[0] = lines.template ReadAhead<0> (s[0].d);
        y[1] = lines.template ReadAhead<1> (s[1].d);
        y[2] = lines.template ReadAhead<2> (s[2].d);
        y[3] = lines.template ReadAhead<3> (s[3].d);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatTwo (F b0, F b1, F& t0, F& t1) noexcept
    {
        Saturation::SatTwo (wide, b0, b1, t0, t1);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatFour (const F (&b)[4], F (&t)[4]) noexcept
    {
        Saturation::SatFour (wide, b, t);
    }

    /** Output for four samples: their eight tap sums as the lanes of one vector, added in the
        same order. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void OutputFour (const Step (&s)[4], const F (&y)[4],
                                                                 const F (&)[4], Wet (&wet)[4]) noexcept
    {
        F h[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            h[k] = hann.At (s[k].p) * y[k];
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
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            wet[k] = { sum[k], sum[k + 4] };
    }

    void Finish (int) noexcept
    {
        this->StoreLines();
        osc.Store();
    }

    OscRunner osc;
    TableTaps<8> ramp;
    TableTaps<8> hann;
    LineBank<8> lines;
    const float feedbackGain;
    const bool wide;
};
} // namespace

#if defined(__x86_64__) || defined(__i386__)
/** Ocho's AVX-512 loop, built apart (KPlug_DriftloomOchoWide.cpp). */
void RunOchoAvx512 (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                    int numSamples) noexcept;
#endif
} // namespace KPlug_DriftloomModes
