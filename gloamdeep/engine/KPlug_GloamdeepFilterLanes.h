#pragma once

// Engine-internal: the in-loop filters of many signals at once, one signal per vector lane.
// Included by the engine's sources only.

#include "KPlug_GloamdeepFilters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
namespace KPlug_GloamdeepFilterLanes
{
/** Filters Count signals of n samples (n a multiple of 4, at most 32) in place, signal g through
    lowCut[g] and highCut[g], four signals to a vector. A lane computes exactly what the scalar
    filters compute, in the same order: only the signals are side by side, not the samples, so the
    results are bit for bit those of one signal after another. Four samples of four signals are
    loaded, transposed so that each vector holds one sample, stepped through both recursions and
    transposed back. Lanes past Count run on silence and are dropped. Always inlined, so that a
    caller's AVX2 copy runs it in its own encoding. */
template <int Count, bool HighFirst>
__attribute__ ((always_inline)) inline void FilterSignals (KPlug_GloamdeepLowCut* lowCut,
                                                           KPlug_GloamdeepHighCut* highCut, float* const* x,
                                                           int n, float k) noexcept
{
    constexpr int kVectors = (Count + 3) / 4;
    constexpr int kLanes = 4 * kVectors;

    alignas (16) float b0[kLanes] = {}, b1[kLanes] = {}, a[kLanes] = {}, s0[kLanes] = {}, z0[kLanes] = {};
    alignas (16) float silence[32] = {};
    float* signal[kLanes];
    for (int g = 0; g < kLanes; ++g)
    {
        if (g < Count)
        {
            b0[g] = lowCut[g].b0;
            b1[g] = lowCut[g].b1;
            a[g] = lowCut[g].a;
            s0[g] = lowCut[g].state;
            z0[g] = highCut[g].state;
            signal[g] = x[g];
        }
        else
        {
            signal[g] = silence;
        }
    }

    const __m128 keep = _mm_set1_ps (1.0f - k);
    const __m128 gain = _mm_set1_ps (k);
    __m128 s[kVectors], z[kVectors];
    for (int v = 0; v < kVectors; ++v)
    {
        s[v] = _mm_load_ps (s0 + 4 * v);
        z[v] = _mm_load_ps (z0 + 4 * v);
    }

    for (int i = 0; i < n; i += 4)
    {
        for (int v = 0; v < kVectors; ++v)
        {
            float* const* p = signal + 4 * v;
            __m128 r0 = _mm_loadu_ps (p[0] + i);
            __m128 r1 = _mm_loadu_ps (p[1] + i);
            __m128 r2 = _mm_loadu_ps (p[2] + i);
            __m128 r3 = _mm_loadu_ps (p[3] + i);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            __m128 r[4] = { r0, r1, r2, r3 };

            const __m128 vb0 = _mm_load_ps (b0 + 4 * v);
            const __m128 vb1 = _mm_load_ps (b1 + 4 * v);
            const __m128 va = _mm_load_ps (a + 4 * v);
            for (int j = 0; j < 4; ++j)
            {
                __m128 u = r[j];
                if (HighFirst)
                {
                    z[v] = _mm_add_ps (_mm_mul_ps (z[v], keep), _mm_mul_ps (u, gain));
                    u = z[v];
                }
                const __m128 y = _mm_add_ps (_mm_mul_ps (vb0, u), s[v]);
                s[v] = _mm_sub_ps (_mm_mul_ps (vb1, u), _mm_mul_ps (va, y));
                u = y;
                if (! HighFirst)
                {
                    z[v] = _mm_add_ps (_mm_mul_ps (z[v], keep), _mm_mul_ps (u, gain));
                    u = z[v];
                }
                r[j] = u;
            }

            _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
            _mm_storeu_ps (p[0] + i, r[0]);
            _mm_storeu_ps (p[1] + i, r[1]);
            _mm_storeu_ps (p[2] + i, r[2]);
            _mm_storeu_ps (p[3] + i, r[3]);
        }
    }

    for (int v = 0; v < kVectors; ++v)
    {
        _mm_store_ps (s0 + 4 * v, s[v]);
        _mm_store_ps (z0 + 4 * v, z[v]);
    }
    for (int g = 0; g < Count; ++g)
    {
        lowCut[g].state = s0[g];
        highCut[g].state = z0[g];
    }
}
} // namespace KPlug_GloamdeepFilterLanes
#endif

/** KPlug_GloamdeepFilterSignals with the signals in vector lanes where the block allows it; the
    results are the same either way. */
template <int Count, bool HighFirst>
__attribute__ ((always_inline)) inline void
    KPlug_GloamdeepFilterSignalLanes (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut,
                                      float* const* x, int n, float k) noexcept
{
#if defined(__SSE2__)
    if (n % 4 == 0 && n <= 32)
    {
        KPlug_GloamdeepFilterLanes::FilterSignals<Count, HighFirst> (lowCut, highCut, x, n, k);
        return;
    }
#endif
    KPlug_GloamdeepFilterSignals<Count, HighFirst> (lowCut, highCut, x, n, k);
}
