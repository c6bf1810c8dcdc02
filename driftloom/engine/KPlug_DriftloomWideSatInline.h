#pragma once

// The sixteen-lane saturation as inline code, for the AVX-512 loops that can take it in place of a
// call: exactly KPlug_DriftloomTanh.h's operations, in the same order, with mask registers choosing
// each lane's branch. Only code built for AVX-512 (F, DQ, VL and BW) may include this.

#include "KPlug_DriftloomWideSat.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC reports the deliberately undefined vectors inside its own AVX-512 intrinsics as uninitialised.
#if ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define KPLUG_DRIFTLOOM_WIDE                                                                                 \
    static inline __attribute__ ((always_inline, target ("avx2,avx512f,avx512dq,avx512vl,avx512bw")))

namespace KPlug_DriftloomSimd
{
namespace Wide
{
KPLUG_DRIFTLOOM_WIDE __m512i I16 (int32_t v) noexcept { return _mm512_set1_epi32 (v); }
KPLUG_DRIFTLOOM_WIDE __m512 F16 (float v) noexcept { return _mm512_set1_ps (v); }

/** With kBelowOne, for y in (-2, 0) only, where k is -3 to 0 (TanhRange::kBelowOne). */
template <bool kBelowOne>
KPLUG_DRIFTLOOM_WIDE __m512 Expm1ForTanh16 (__m512 y) noexcept
{
    const __m512 one = F16 (1.0f);
    const __m512i yi = _mm512_castps_si512 (y);
    const __m512i hy = _mm512_and_si512 (yi, I16 (0x7fffffff));
    const __m512i signBit =
        kBelowOne ? I16 ((int32_t) 0x80000000u) : _mm512_and_si512 (yi, I16 ((int32_t) 0x80000000u));
    const __mmask16 reduce = _mm512_cmpgt_epi32_mask (hy, I16 (0x3eb17218));
    const __mmask16 nearOne = reduce & _mm512_cmplt_epi32_mask (hy, I16 (0x3f851592));
    const __mmask16 general = reduce & ~nearOne;
    const __m512 half = _mm512_castsi512_ps (_mm512_or_si512 (_mm512_castps_si512 (F16 (0.5f)), signBit));
    const __m512i kGeneral =
        _mm512_cvttps_epi32 (_mm512_add_ps (_mm512_mul_ps (F16 (1.4426950216e+00f), y), half));
    const __m512i k = _mm512_mask_mov_epi32 (_mm512_maskz_mov_epi32 (general, kGeneral), nearOne, I16 (-1));
    const __m512 t = _mm512_cvtepi32_ps (k);
    const __m512 hi = _mm512_sub_ps (y, _mm512_mul_ps (t, F16 (6.9313812256e-01f)));
    const __m512 lo = _mm512_mul_ps (t, F16 (9.0580006145e-06f));
    const __m512 x = _mm512_sub_ps (hi, lo);
    const __m512 c = _mm512_sub_ps (_mm512_sub_ps (hi, x), lo);
    const __m512 hfx = _mm512_mul_ps (F16 (0.5f), x);
    const __m512 hxs = _mm512_mul_ps (x, hfx);
    __m512 p = _mm512_add_ps (F16 (4.0082177293e-06f), _mm512_mul_ps (hxs, F16 (-2.0109921195e-07f)));
    p = _mm512_add_ps (F16 (-7.9365076090e-05f), _mm512_mul_ps (hxs, p));
    p = _mm512_add_ps (F16 (1.5873016091e-03f), _mm512_mul_ps (hxs, p));
    p = _mm512_add_ps (F16 (-3.3333335072e-02f), _mm512_mul_ps (hxs, p));
    const __m512 r1 = _mm512_add_ps (one, _mm512_mul_ps (hxs, p));
    const __m512 t3 = _mm512_sub_ps (F16 (3.0f), _mm512_mul_ps (r1, hfx));
    const __m512 e = _mm512_mul_ps (
        hxs, _mm512_div_ps (_mm512_sub_ps (r1, t3), _mm512_sub_ps (F16 (6.0f), _mm512_mul_ps (x, t3))));
    const __m512 e2 = _mm512_sub_ps (_mm512_sub_ps (_mm512_mul_ps (x, _mm512_sub_ps (e, c)), c), hxs);
    const __m512 u = _mm512_sub_ps (x, e2);
    const __m512 twopk = _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_add_epi32 (k, I16 (0x7f)), 23));
    const __m512 twoMinusK = _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_sub_epi32 (I16 (0x7f), k), 23));
    const __m512 resultMinus1 = _mm512_sub_ps (_mm512_mul_ps (F16 (0.5f), u), F16 (0.5f));
    const __m512 resultWide = _mm512_sub_ps (_mm512_mul_ps (_mm512_add_ps (one, u), twopk), one);
    const __m512 resultSmallK = _mm512_mul_ps (_mm512_add_ps (_mm512_sub_ps (one, twoMinusK), u), twopk);
    __m512 r;
    if constexpr (kBelowOne)
        r = _mm512_mask_blend_ps (_mm512_cmplt_epi32_mask (k, I16 (-1)), resultSmallK, resultWide);
    else
    {
        const __m512 resultLargeK =
            _mm512_mul_ps (_mm512_add_ps (_mm512_sub_ps (x, _mm512_add_ps (e2, twoMinusK)), one), twopk);
        r = _mm512_mask_blend_ps (_mm512_cmplt_epi32_mask (k, I16 (23)), resultLargeK, resultSmallK);
        r = _mm512_mask_blend_ps (
            _mm512_cmplt_epi32_mask (k, I16 (-1)) | _mm512_cmpgt_epi32_mask (k, I16 (56)), r, resultWide);
    }
    r = _mm512_mask_blend_ps (nearOne, r, resultMinus1);
    r = _mm512_mask_blend_ps (reduce, u, r);
    if constexpr (kBelowOne)
        return r;
    return _mm512_mask_blend_ps (_mm512_cmplt_epi32_mask (hy, I16 (0x33000000)), r, y);
}

/** tanh for 2^-26 <= |v| < 1 (TanhRange::kBelowOne): Tanh16's operations for those lanes alone. */
KPLUG_DRIFTLOOM_WIDE __m512 Tanh16BelowOne (__m512 v) noexcept
{
    const __m512i bits = _mm512_castps_si512 (v);
    const __m512i ix = _mm512_and_si512 (bits, I16 (0x7fffffff));
    const __m512i sign = _mm512_and_si512 (bits, I16 ((int32_t) 0x80000000u));
    const __m512i twoA = _mm512_castps_si512 (_mm512_mul_ps (F16 (2.0f), _mm512_castsi512_ps (ix)));
    const __m512 t =
        Expm1ForTanh16<true> (_mm512_castsi512_ps (_mm512_xor_si512 (twoA, I16 ((int32_t) 0x80000000u))));
    const __m512 minusT =
        _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (t), I16 ((int32_t) 0x80000000u)));
    const __m512 q = _mm512_div_ps (minusT, _mm512_add_ps (t, F16 (2.0f)));
    return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (q), sign));
}

KPLUG_DRIFTLOOM_WIDE __m512 Tanh16 (__m512 v) noexcept
{
    const __m512 one = F16 (1.0f);
    const __m512i bits = _mm512_castps_si512 (v);
    const __m512i ix = _mm512_and_si512 (bits, I16 (0x7fffffff));
    const __m512i sign = _mm512_and_si512 (bits, I16 ((int32_t) 0x80000000u));
    const __mmask16 midRange =
        _mm512_cmpge_epi32_mask (ix, I16 (0x24000000)) & _mm512_cmplt_epi32_mask (ix, I16 (0x41b00000));
    const __m512 a = _mm512_mask_blend_ps (midRange, one, _mm512_castsi512_ps (ix));
    const __mmask16 large = _mm512_cmpge_epi32_mask (ix, I16 (0x3f800000));
    const __m512i twoA = _mm512_castps_si512 (_mm512_mul_ps (F16 (2.0f), a));
    const __m512 y = _mm512_castsi512_ps (
        _mm512_mask_xor_epi32 (twoA, (__mmask16) ~large, twoA, I16 ((int32_t) 0x80000000u)));
    const __m512 t = Expm1ForTanh16<false> (y);
    const __m512 minusT =
        _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (t), I16 ((int32_t) 0x80000000u)));
    const __m512 q =
        _mm512_div_ps (_mm512_mask_blend_ps (large, minusT, F16 (2.0f)), _mm512_add_ps (t, F16 (2.0f)));
    const __m512 z = _mm512_mask_blend_ps (large, q, _mm512_sub_ps (one, q));
    __m512 r = _mm512_mask_blend_ps (midRange, one, z);
    r = _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (r), sign));
    r = _mm512_mask_blend_ps (_mm512_cmplt_epi32_mask (ix, I16 (0x24000000)), r,
                              _mm512_mul_ps (v, _mm512_add_ps (one, v)));
    return _mm512_mask_blend_ps (_mm512_cmpgt_epi32_mask (ix, I16 (0x7f800000)), r, _mm512_add_ps (v, v));
}

template <bool kBelowOne>
KPLUG_DRIFTLOOM_WIDE __m512 Sat16 (__m512 x) noexcept
{
    const __m512 v = _mm512_mul_ps (F16 (2.0f), x);
    return _mm512_mul_ps (F16 (0.5f), kBelowOne ? Tanh16BelowOne (v) : Tanh16 (v));
}

/** SatWide's pass on a and b. */
KPLUG_DRIFTLOOM_WIDE void SatPair (FloatN<8> a, FloatN<8> b, FloatN<8>& sa, FloatN<8>& sb) noexcept
{
    const __m512 x = _mm512_insertf32x8 (_mm512_castps256_ps512 ((__m256) a), (__m256) b, 1);
    const FloatN<8> both[2] = { a, b };
    const __m512 s = SatRange (both) == TanhRange::kBelowOne ? Sat16<true> (x) : Sat16<false> (x);
    sa = (FloatN<8>) _mm512_castps512_ps256 (s);
    sb = (FloatN<8>) _mm512_extractf32x8_ps (s, 1);
}

/** Sixteen-lane passes on x[0] and x[1] and on x[2] and x[3], all in one range (kBelowOne: where
    SatRange puts them in TanhRange::kBelowOne). */
template <bool kBelowOne>
KPLUG_DRIFTLOOM_WIDE void SatQuadIn (const FloatN<8> (&x)[4], FloatN<8> (&s)[4]) noexcept
{
    const __m512 s0 =
        Sat16<kBelowOne> (_mm512_insertf32x8 (_mm512_castps256_ps512 ((__m256) x[0]), (__m256) x[1], 1));
    const __m512 s1 =
        Sat16<kBelowOne> (_mm512_insertf32x8 (_mm512_castps256_ps512 ((__m256) x[2]), (__m256) x[3], 1));
    s[0] = (FloatN<8>) _mm512_castps512_ps256 (s0);
    s[1] = (FloatN<8>) _mm512_extractf32x8_ps (s0, 1);
    s[2] = (FloatN<8>) _mm512_castps512_ps256 (s1);
    s[3] = (FloatN<8>) _mm512_extractf32x8_ps (s1, 1);
}

/** SatWide's two passes on the four vectors of x. */
KPLUG_DRIFTLOOM_WIDE void SatQuad (const FloatN<8> (&x)[4], FloatN<8> (&s)[4]) noexcept
{
    if (SatRange (x) == TanhRange::kBelowOne)
        SatQuadIn<true> (x, s);
    else
        SatQuadIn<false> (x, s);
}
} // namespace Wide
} // namespace KPlug_DriftloomSimd
#endif
