#pragma once

#include "KPlug_DriftloomSimd.h"
#include "KPlug_DriftloomTanh.h"

namespace KPlug_DriftloomSimd
{
#if defined(__x86_64__) || defined(__i386__)
/** sa = Sat<8> (a) and sb = Sat<8> (b), bit for bit, in one sixteen-lane pass. Only for processors
    with AVX-512 (F, DQ, VL and BW). Call it through SatTwo: the vectors pass in registers, which
    only code built with AVX does (through memory, the two halves would stall the call). */
__attribute__ ((noinline)) void SatWide (FloatN<8> a, FloatN<8> b, FloatN<8>& sa, FloatN<8>& sb) noexcept;
/** SatWide on a and b and on c and d: two independent passes in one call. */
__attribute__ ((noinline)) void SatWide (FloatN<8> a, FloatN<8> b, FloatN<8> c, FloatN<8> d, FloatN<8>& sa,
                                         FloatN<8>& sb, FloatN<8>& sc, FloatN<8>& sd) noexcept;
#endif

#if defined(__x86_64__) || defined(__i386__)
/** The magnitudes a in the lanes of kUsed, 0.25 (inside every range) in the others. */
template <int kUsed>
KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE __m256i UsedLanes (__m256i a) noexcept
{
    if constexpr (kUsed == 0xff)
        return a;
    else
        return _mm256_blend_epi32 (_mm256_set1_epi32 (0x3e800000), a, kUsed);
}
#endif

/** The narrowest TanhRange that holds the saturation's arguments 2 x[k] in all lanes of all n vectors
    (in the lanes of kUsed, bit j for lane j, when the caller drops the others' results).
    Feedback at ordinary levels stays below 0.5, where tanh's larger half is never needed. */
template <int n, int kUsed = 0xff>
KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE TanhRange SatRange (const FloatN<8> (&x)[n]) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The magnitudes' bit patterns order as the magnitudes do; their extremes bound every lane.
    const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff);
    __m256i lowest = UsedLanes<kUsed> (_mm256_and_si256 ((__m256i) x[0], magnitude));
    __m256i highest = lowest;
    for (int k = 1; k < n; ++k)
    {
        const __m256i a = UsedLanes<kUsed> (_mm256_and_si256 ((__m256i) x[k], magnitude));
        lowest = _mm256_min_epi32 (lowest, a);
        highest = _mm256_max_epi32 (highest, a);
    }
    const __m256i low = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (0x32000000), lowest); // 2^-27
    if (! _mm256_movemask_ps ((__m256) _mm256_or_si256 (
            low, _mm256_cmpgt_epi32 (highest, _mm256_set1_epi32 (0x3effffff))))) // 0.5
        return TanhRange::kBelowOne;
    return _mm256_movemask_ps ((__m256) _mm256_or_si256 (
               low, _mm256_cmpgt_epi32 (highest, _mm256_set1_epi32 (0x412fffff)))) // 11
               ? TanhRange::kAny
               : TanhRange::kMid;
#else
    (void) x;
    return TanhRange::kAny;
#endif
}

/** Sat<8> on each of n vectors, skipping the tanh branches none of their lanes (of kUsed) takes.
    Lanes outside kUsed hold no defined value. */
template <int n, int kUsed = 0xff>
KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatEach (const FloatN<8> (&x)[n], FloatN<8> (&s)[n]) noexcept
{
    // The common case inline: left to guess, the compiler may move it out of the loop's path.
    switch ((TanhRange) __builtin_expect ((int) SatRange<n, kUsed> (x), (int) TanhRange::kBelowOne))
    {
        case TanhRange::kBelowOne:
            for (int k = 0; k < n; ++k)
                s[k] = Sat<8, TanhRange::kBelowOne> (x[k]);
            break;
        case TanhRange::kMid:
            for (int k = 0; k < n; ++k)
                s[k] = Sat<8, TanhRange::kMid> (x[k]);
            break;
        case TanhRange::kAny:
            for (int k = 0; k < n; ++k)
                s[k] = Sat<8> (x[k]);
            break;
    }
}

/** Two eight-lane saturations, as one AVX-512 pass when `wide`. */
KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatTwo (bool wide, FloatN<8> a, FloatN<8> b, FloatN<8>& sa,
                                                         FloatN<8>& sb) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide)
    {
        SatWide (a, b, sa, sb);
        return;
    }
#else
    (void) wide;
#endif
    const FloatN<8> x[2] = { a, b };
    FloatN<8> s[2];
    SatEach (x, s);
    sa = s[0];
    sb = s[1];
}

/** Four eight-lane saturations, as two AVX-512 passes when `wide`. */
KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatFour (bool wide, const FloatN<8> (&x)[4],
                                                          FloatN<8> (&s)[4]) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide)
    {
        SatWide (x[0], x[1], x[2], x[3], s[0], s[1], s[2], s[3]);
        return;
    }
#else
    (void) wide;
#endif
    SatEach (x, s);
}
} // namespace KPlug_DriftloomSimd
