#pragma once

// The per-sample frame every mode runs on, written once. A mode is a small struct
// that computes the wet pair from the smoothed delays and the emphasised inputs
// (reading and stepping only its own oscillators) and advances its own lines; the
// frame is instantiated once per mode, so no loop ever branches on the mode.

#include "KPlug_Driftloom.h"
#include "KPlug_DriftloomTanh.h"

#include <cmath>
#include <cstdint>

namespace KPlug_DriftloomModes
{
struct Wet
{
    float left;
    float right;
};

/** One oscillator's phase, read once per sample and shared by all its lookups. */
struct OscPhase
{
    explicit OscPhase (const KMod_MultiOsc& o) noexcept
        : top (o.phase >> 24)
        , f ((float) (o.phase & 0xffffffu) * 5.9604645e-8f)
        , g (1.0f - f)
    {
    }

    float At (const float* table, uint32_t offset) const noexcept
    {
        const uint32_t i = (top + offset) & 255u;
        return table[i] * g + table[i + 1] * f;
    }

    uint32_t top;
    float f;
    float g;
};

/** Writes e + feedbackGain * fb + Noise, the input of most lines. */
inline void WriteLine (KPlug_Driftloom& e, int k, float in) noexcept
{
    e.delay[k].Write (in + e.feedbackGain * e.feedbackState[k] + e.Noise());
}

inline float Read (KPlug_Driftloom& e, int k, float d) noexcept { return e.delay[k].ReadAllpass (d, 0); }

/** Sat of four values in one go; bit-identical to KPlug_Driftloom::Sat on each. */
inline KPlug_DriftloomSimd::Float4 Sat (float a, float b, float c, float d) noexcept
{
    return KPlug_DriftloomSimd::Sat4 (KPlug_DriftloomSimd::Float4{ a, b, c, d });
}

template <typename Voice>
void RunFrame (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
               int numSamples) noexcept
{
    Voice voice (e);

    for (int n = 0; n < numSamples; ++n)
    {
        e.smoothedDepth += (e.depthSamples - e.smoothedDepth) * e.smoothCoef;
        e.smoothedManual += (e.manualSamples - e.smoothedManual) * e.smoothCoef;

        // Both inputs are read before either output is written: the buffers may coincide.
        const float xL = inL[n];
        const float xR = inR[n];
        const float eL = e.preEmphasis[0].Process (xL);
        const float eR = e.preEmphasis[1].Process (xR);

        const Wet wet = voice.Tick (e.smoothedDepth, e.smoothedManual, eL, eR);

        outL[n] = e.deEmphasis[0].Process (wet.left) * e.wetGain + xL * e.dryGain;
        outR[n] = e.deEmphasis[1].Process (wet.right) * e.wetGain + xR * e.dryGain;

        voice.Advance();
    }
}

using Loop = void (*) (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;

// Barber-pole modes.
void RunUp (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunUpDown (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunOcho (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunVariUp (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunVariUpDown (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
// Through-zero, triangle and doubler modes.
void RunTZFlangePlus (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunTZFlangeMinus (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunTriFlange (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunDoubler (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
// Ensembles with a diffusing feedback matrix.
void RunEnsemble360 (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
void RunSymphonic (KPlug_Driftloom&, const float*, const float*, float*, float*, int) noexcept;
} // namespace KPlug_DriftloomModes
