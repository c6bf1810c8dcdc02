#pragma once

// Engine-internal: block arithmetic shared by the allpass-network modes. Included by their sources only.

#include "KMod_DelayLine.h"
#include "KPlug_GloamdeepFilterLanes.h"
#include "KPlug_GloamdeepFilters.h"
#include "KPlug_GloamdeepLineReads.h"
#include "KPlug_GloamdeepModes.h"

#include <cstdint>

namespace KPlug_GloamdeepAllpass
{
constexpr int kN = KPlug_Gloamdeep::kBlockSize;
constexpr float kHalfSqrt2 = 0.70710677f;

// The block helpers take distinct buffers (restrict), which lets the compiler vectorise them.

/** Lattice allpass section in place: a (the delayed signal) becomes X = a - g x, and written
    receives x + g X for the section's line. */
inline void Section (float* __restrict a, const float* __restrict x, float g,
                     float* __restrict written) noexcept
{
    for (int i = 0; i < kN; ++i)
    {
        const float X = a[i] - g * x[i];
        a[i] = X;
        written[i] = x[i] + g * X;
    }
}

/** v = x + G y in the multiply-add form G y + x. */
inline void FeedIn (float* __restrict v, const float* __restrict y, float G,
                    const float* __restrict x) noexcept
{
    for (int i = 0; i < kN; ++i)
        v[i] = G * y[i] + x[i];
}

/** g^n as left-to-right products, so every build rounds it alike. */
inline float Power (float g, int n) noexcept
{
    float p = g;
    for (int k = 1; k < n; ++k)
        p = p * g;
    return p;
}

/** out = y + raw (-g^n): removes the direct path a cascade of n sections leaves in y. */
inline void CancelDryLeak (float* __restrict out, const float* __restrict y, const float* __restrict raw,
                           float g, int n) noexcept
{
    const float leak = -Power (g, n);
    for (int i = 0; i < kN; ++i)
        out[i] = y[i] + raw[i] * leak;
}

/** (a + b) / sqrt 2 and (b - a) / sqrt 2. */
inline void SumDifference (const float* __restrict a, const float* __restrict b, float* __restrict sum,
                           float* __restrict difference) noexcept
{
    for (int i = 0; i < kN; ++i)
    {
        const float x = a[i];
        const float y = b[i];
        sum[i] = (x + y) * kHalfSqrt2;
        difference[i] = (y - x) * kHalfSqrt2;
    }
}

inline void Copy (float* __restrict to, const float* __restrict from) noexcept
{
    for (int i = 0; i < kN; ++i)
        to[i] = from[i];
}

/** Low cut then high cut on two signals through sections `section` and `section` + 1. */
inline void FilterPair (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut, int section,
                        float* left, float* right, float k) noexcept
{
    float* const lr[2] = { left, right };
    KPlug_GloamdeepFilterSignals<2, false> (lowCut + section, highCut + section, lr, kN, k);
}

/** Filters Count signals through the listed sections (signal g through section sections[g]). */
template <int Count, bool HighFirst>
__attribute__ ((always_inline)) inline void
    FilterSections (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut, const int* sections,
                    float* const* x, float k) noexcept
{
    KPlug_GloamdeepLowCut lc[Count];
    KPlug_GloamdeepHighCut hc[Count];
    for (int g = 0; g < Count; ++g)
    {
        lc[g] = lowCut[sections[g]];
        hc[g] = highCut[sections[g]];
    }
    KPlug_GloamdeepFilterSignalLanes<Count, HighFirst> (lc, hc, x, kN, k);
    for (int g = 0; g < Count; ++g)
    {
        lowCut[sections[g]].state = lc[g].state;
        highCut[sections[g]].state = hc[g].state;
    }
}

/** G lines side by side over one block on tap 0 with gain 1 and ramp 1/32: with Allpass, line l runs
    AllpassBlock (a[l], v[l], dOut[l], d[l], 32, targets[l], g, 1, 1/32); without, ReadBlockModulated
    into dOut[l] (a, v and d unused).

    Bit for bit the same as one line after another: each line keeps its own order of read, write
    and interpolation state, and the lines share nothing. Interleaving their serial recursions lets
    the CPU overlap them. */
template <int G, bool Allpass>
void LinesSideBySide (KMod_DelayLine* const* line, const float* targets, float* const* dOut,
                      const float* const* a, float* const* v, const float* const* d, float g) noexcept
{
    bool settled = true;
    for (int l = 0; l < G; ++l)
        settled = settled && line[l]->Settled();
    if (! settled)
    {
        // Cleared and not yet written all round: the lines' own block operations read what they have
        // not written since as zero.
        for (int l = 0; l < G; ++l)
        {
            if (Allpass)
                line[l]->AllpassBlock (a[l], v[l], dOut[l], d[l], kN, targets[l], g, 1.0f, 1.0f / 32.0f);
            else
                line[l]->ReadBlockModulated (dOut[l], kN, 0, targets[l], 1.0f, 1.0f / 32.0f);
        }
        return;
    }

    float state[G];
    int32_t mask[G], writePos[G];
    const float* table[G];
    float* buffer[G];
    for (int l = 0; l < G; ++l)
    {
        const KMod_DelayLine& dl = *line[l];
        mask[l] = (int32_t) dl.mask;
        writePos[l] = (int32_t) dl.writeIndex & mask[l];
        table[l] = dl.apCoefTable;
        buffer[l] = dl.buffer;
        state[l] = dl.apState[0];
    }

    // The glide, the slots and the interpolation coefficients of the whole block first.
    alignas (64) int32_t newer[kN][G];
    alignas (64) int32_t older[kN][G];
    alignas (64) int32_t entry[kN][G];
    KPlug_GloamdeepGlide<G> (line, targets, newer, older, entry);
    alignas (64) float coef[kN][G];
    for (int i = 0; i < kN; ++i)
        for (int l = 0; l < G; ++l)
            coef[i][l] = table[l][entry[i][l]];

    for (int i = 0; i < kN; ++i)
    {
        for (int l = 0; l < G; ++l)
        {
            float* const b = buffer[l];
            const float y = coef[i][l] * (b[newer[i][l]] - state[l]) + b[older[i][l]];
            state[l] = y;
            dOut[l][i] = y;
            if (Allpass)
            {
                // The input is read before the output is stored: a and v may be one buffer.
                const float in = a[l][i];
                const float t = d[l][i] - g * in;
                b[writePos[l]] = g * t + in;
                writePos[l] = (writePos[l] - 1) & mask[l];
                v[l][i] = t;
            }
        }
    }

    for (int l = 0; l < G; ++l)
    {
        line[l]->apState[0] = state[l];
        line[l]->tapDelay[0] = targets[l];
        if (Allpass)
            line[l]->Wrote (kN);
    }
}
} // namespace KPlug_GloamdeepAllpass
