#pragma once

// The per-sample frame every mode runs on, written once. A mode is a small "voice"
// struct: it takes what it needs from the engine when a block starts, computes one
// sample's wet pair from the smoothed delays and the emphasised inputs (reading and
// stepping only its own oscillators, advancing only its own lines) and hands its
// state back when the block ends. The frame is instantiated once per mode and
// instruction set, so no loop ever branches on the mode.

#include "KPlug_Driftloom.h"
#include "KPlug_DriftloomLines.h"
#include "KPlug_DriftloomSimd.h"
#include "KPlug_DriftloomTanh.h"
#include "KPlug_DriftloomWideSat.h"

#include <cstdint>

namespace KPlug_DriftloomModes
{
using KPlug_DriftloomSimd::Float4;
using KPlug_DriftloomSimd::Int4;

struct Wet
{
    float left;
    float right;
};

constexpr float kOutputScale = KPlug_Driftloom::kOutputScale;

KPLUG_DRIFTLOOM_INLINE Float4 Abs (Float4 x) noexcept { return (Float4) ((Int4) x & 0x7fffffff); }
KPLUG_DRIFTLOOM_INLINE KPlug_DriftloomSimd::FloatN<8> Abs (KPlug_DriftloomSimd::FloatN<8> x) noexcept
{
    return (KPlug_DriftloomSimd::FloatN<8>) ((KPlug_DriftloomSimd::IntN<8>) x & 0x7fffffff);
}

/** One oscillator's phase for one sample, shared by all its lookups. Only the accumulator is kept:
    a step that carries its phase to the outputs is copied through memory, where a 12-byte record
    of mixed-width stores would make the next load wait, and the table position costs two
    operations to work out again. */
struct OscPhase
{
    OscPhase() noexcept = default;

    explicit OscPhase (uint32_t accumulator) noexcept
        : phase (accumulator)
    {
    }

    /** The table step. */
    KPLUG_DRIFTLOOM_INLINE uint32_t Top() const noexcept { return phase >> 24; }
    /** The position within the step, and its complement. */
    KPLUG_DRIFTLOOM_INLINE float F() const noexcept { return (float) (phase & 0xffffffu) * 5.9604645e-8f; }
    KPLUG_DRIFTLOOM_INLINE float G() const noexcept { return 1.0f - F(); }

    uint32_t phase;
};

/** One table read at one phase offset. The two samples either side of the phase stay
    loaded until the phase crosses to the next table step, which even the fastest LFO
    takes many samples to do, so most samples only interpolate. */
class TableTap
{
public:
    TableTap (const float* t, uint32_t o) noexcept
        : table (t)
        , offset (o)
    {
    }

    KPLUG_DRIFTLOOM_INLINE float At (const OscPhase& p) noexcept
    {
        if (__builtin_expect (p.Top() != top, 0))
        {
            top = p.Top();
            const uint32_t i = (top + offset) & 255u;
            a = table[i];
            b = table[i + 1];
        }
        const float f = p.F();
        return a * (1.0f - f) + b * f;
    }

private:
    const float* table;
    uint32_t offset;
    uint32_t top = ~0u;
    float a = 0.0f;
    float b = 0.0f;
};

/** TableTap for N offsets at once, one per lane. */
template <int N>
class TableTaps
{
public:
    using F = KPlug_DriftloomSimd::FloatN<N>;

    TableTaps (const float* t, const uint32_t (&o)[N]) noexcept
        : table (t)
    {
        for (int k = 0; k < N; ++k)
            offsets[k] = o[k];
    }

    KPLUG_DRIFTLOOM_INLINE F At (const OscPhase& p) noexcept
    {
        if (__builtin_expect (p.Top() != top, 0))
        {
            top = p.Top();
            for (int k = 0; k < N; ++k)
            {
                const uint32_t i = (top + offsets[k]) & 255u;
                a[k] = table[i];
                b[k] = table[i + 1];
            }
        }
        const float f = p.F();
        return a * (1.0f - f) + b * f;
    }

private:
    const float* table;
    uint32_t offsets[N];
    uint32_t top = ~0u;
    F a = {};
    F b = {};
};

/** An oscillator's accumulator, run locally for a block. */
class OscRunner
{
public:
    explicit OscRunner (KMod_MultiOsc& oscillator) noexcept
        : osc (oscillator)
        , phase (oscillator.phase)
        , increment ((uint32_t) oscillator.phaseIncrement)
    {
    }

    /** This sample's phase; the accumulator steps on. */
    KPLUG_DRIFTLOOM_INLINE OscPhase Next() noexcept
    {
        const OscPhase p (phase);
        phase += increment;
        return p;
    }

    void Store() noexcept { osc.phase = phase; }

private:
    KMod_MultiOsc& osc;
    uint32_t phase;
    uint32_t increment;
};

/** What every sample of a block shares around the voice: the smoothed delays, the emphasis
    filters and the gains, taken from the engine when a block starts and handed back at its end. */
struct FrameState
{
    explicit FrameState (const KPlug_Driftloom& e) noexcept
        : depthTarget (e.depthSamples)
        , manualTarget (e.manualSamples)
        , smooth (e.smoothCoef)
        , wetGain (e.wetGain)
        , dryGain (e.dryGain)
        , D (e.smoothedDepth)
        , M (e.smoothedManual)
        , preL (e.preEmphasis[0])
        , preR (e.preEmphasis[1])
        , deL (e.deEmphasis[0])
        , deR (e.deEmphasis[1])
    {
    }

    KPLUG_DRIFTLOOM_INLINE void Smooth() noexcept
    {
        D += (depthTarget - D) * smooth;
        M += (manualTarget - M) * smooth;
    }

    KPLUG_DRIFTLOOM_INLINE float Out (ShelfSection& de, float wet, float dry) noexcept
    {
        return de.Process (wet) * wetGain + dry * dryGain;
    }

    /** One sample through the voice's single-sample step. */
    template <typename Voice>
    KPLUG_DRIFTLOOM_INLINE void Step (Voice& voice, const float* inL, const float* inR, float* outL,
                                      float* outR, int n) noexcept
    {
        Smooth();

        // Both inputs are read before either output is written: the buffers may coincide.
        const float xL = inL[n];
        const float xR = inR[n];
        const float eL = preL.Process (xL);
        const float eR = preR.Process (xR);

        const Wet wet = voice.Tick (D, M, eL, eR);

        outL[n] = Out (deL, wet.left, xL);
        outR[n] = Out (deR, wet.right, xR);
    }

    void Save (KPlug_Driftloom& e) const noexcept
    {
        e.smoothedDepth = D;
        e.smoothedManual = M;
        e.preEmphasis[0] = preL;
        e.preEmphasis[1] = preR;
        e.deEmphasis[0] = deL;
        e.deEmphasis[1] = deR;
    }

    // Parameters are taken once per block: they only change between blocks.
    const float depthTarget, manualTarget, smooth, wetGain, dryGain;
    float D, M;
    ShelfSection preL, preR, deL, deR;
};

template <typename Voice>
KPLUG_DRIFTLOOM_INLINE void RunFrameBody (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL,
                                          float* outR, int numSamples) noexcept
{
    Voice voice (e);
    FrameState f (e);

    for (int n = 0; n < numSamples; ++n)
        f.Step (voice, inL, inR, outL, outR, n);

    f.Save (e);
    voice.Finish (numSamples);
}

/** RunFrameBody four samples at a time, for voices with a Tick4 that runs the four samples'
    reads, filters and saturations side by side; a remainder runs sample by sample. */
template <typename Voice>
KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void RunFrameQuadsBody (KPlug_Driftloom& e, const float* inL,
                                                                    const float* inR, float* outL,
                                                                    float* outR, int numSamples) noexcept
{
    Voice voice (e);
    FrameState f (e);

    int n = 0;
    for (; n + 3 < numSamples; n += 4)
    {
        float Ds[4], Ms[4], xL[4], xR[4], eL[4], eR[4];
        // All inputs are read before any output is written: the buffers may coincide.
        for (int k = 0; k < 4; ++k)
        {
            f.Smooth();
            Ds[k] = f.D;
            Ms[k] = f.M;
            xL[k] = inL[n + k];
            xR[k] = inR[n + k];
        }
        for (int k = 0; k < 4; ++k)
        {
            eL[k] = f.preL.Process (xL[k]);
            eR[k] = f.preR.Process (xR[k]);
        }

        Wet wet[4];
        voice.Tick4 (Ds, Ms, eL, eR, wet);

        for (int k = 0; k < 4; ++k)
        {
            outL[n + k] = f.Out (f.deL, wet[k].left, xL[k]);
            outR[n + k] = f.Out (f.deR, wet[k].right, xR[k]);
        }
    }
    for (; n < numSamples; ++n)
        f.Step (voice, inL, inR, outL, outR, n);

    f.Save (e);
    voice.Finish (numSamples);
}

using Loop = void (*) (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;

/** A mode's loop for the baseline instruction set, for AVX2 and for AVX-512; all give identical results. */
struct LoopPair
{
    Loop baseline;
    Loop avx2;
    Loop avx512;
};

template <typename Voice>
void RunFrame (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
               int numSamples) noexcept
{
    RunFrameBody<Voice> (e, inL, inR, outL, outR, numSamples);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename Voice>
__attribute__ ((target ("avx2"))) void RunFrameAvx2 (KPlug_Driftloom& e, const float* inL, const float* inR,
                                                     float* outL, float* outR, int numSamples) noexcept
{
    RunFrameBody<Voice> (e, inL, inR, outL, outR, numSamples);
}

template <typename Voice>
constexpr LoopPair Loops() noexcept
{
    return { &RunFrame<Voice>, &RunFrameAvx2<Voice>, &RunFrameAvx2<Voice> };
}

template <typename Voice>
__attribute__ ((target ("avx2"))) void RunFrameQuadsAvx2 (KPlug_Driftloom& e, const float* inL,
                                                          const float* inR, float* outL, float* outR,
                                                          int numSamples) noexcept
{
    RunFrameQuadsBody<Voice> (e, inL, inR, outL, outR, numSamples);
}

/** The AVX2 loop built with AVX-512's encodings: twice the vector registers, so the block's state
    stays in registers. */
template <typename Voice>
__attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl,avx512bw"))) void
    RunFrameQuadsAvx512 (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                         int numSamples) noexcept
{
    RunFrameQuadsBody<Voice> (e, inL, inR, outL, outR, numSamples);
}

/** With AVX2, four samples of a four-line mode fill two eight-lane vectors: their two
    saturations are independent, so one runs while the other waits. */
template <typename Voice>
constexpr LoopPair QuadLoops() noexcept
{
    return { &RunFrame<Voice>, &RunFrameQuadsAvx2<Voice>, &RunFrameQuadsAvx512<Voice> };
}
#else
template <typename Voice>
constexpr LoopPair QuadLoops() noexcept
{
    return { &RunFrame<Voice>, &RunFrame<Voice>, &RunFrame<Voice> };
}

template <typename Voice>
constexpr LoopPair Loops() noexcept
{
    return { &RunFrame<Voice>, &RunFrame<Voice>, &RunFrame<Voice> };
}
#endif

// Each mode's pair of loops, constant-initialised: choosing one never runs set-up code.
// Barber-pole modes.
extern const LoopPair kUpLoops;
extern const LoopPair kUpDownLoops;
extern const LoopPair kOchoLoops;
extern const LoopPair kVariUpLoops;
extern const LoopPair kVariUpDownLoops;
// Through-zero, triangle and doubler modes.
extern const LoopPair kTZFlangePlusLoops;
extern const LoopPair kTZFlangeMinusLoops;
extern const LoopPair kTriFlangeLoops;
extern const LoopPair kDoublerLoops;
// Ensembles with a diffusing feedback matrix.
extern const LoopPair kEnsemble360Loops;
extern const LoopPair kSymphonicLoops;
} // namespace KPlug_DriftloomModes
