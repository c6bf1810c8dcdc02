#pragma once

// Four single-precision tanh evaluations at once that return exactly what the C
// library's scalar tanhf returns on our platform (glibc, x86-64): the same
// argument reduction, the same expm1 polynomial and the same operation order, with
// every branch computed for all lanes and each lane's own branch selected. A
// sample's saturations cost one call instead of one library call each.
// Checked bit for bit against tanhf over every float.

#include <cstdint>

namespace KPlug_DriftloomSimd
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));

constexpr Float4 Splat (float v) noexcept { return Float4{ v, v, v, v }; }
constexpr Int4 SplatInt (int32_t v) noexcept { return Int4{ v, v, v, v }; }

inline Int4 Bits (Float4 x) noexcept { return (Int4) x; }
inline Float4 FromBits (Int4 b) noexcept { return (Float4) b; }
/** 2^n for whole n in the normal exponent range. */
inline Float4 Pow2 (Int4 n) noexcept { return FromBits ((n + SplatInt (0x7f)) << 23); }
/** mask ? a : b, lane by lane. */
inline Float4 Select (Int4 mask, Float4 a, Float4 b) noexcept
{
    return FromBits ((mask & Bits (a)) | (~mask & Bits (b)));
}

/** e^y - 1 for the arguments tanh passes: y in (-2, 0) and y in [2, 44]. (Positive y below 2
    would need the k = 1 branch, which tanh never reaches.) */
inline Float4 Expm1ForTanh (Float4 y) noexcept
{
    const Float4 one = Splat (1.0f);
    const Int4 hy = Bits (y) & SplatInt (0x7fffffff);
    const Int4 signBit = Bits (y) & SplatInt ((int32_t) 0x80000000u);

    // Reduction y = k ln2 + x: none up to 0.5 ln2, k = -1 up to 1.5 ln2, else k = y / ln2 rounded
    // half away from zero. With t = k as float the three share one form: y - t * ln2_hi is exact.
    const Int4 reduce = hy > SplatInt (0x3eb17218);
    const Int4 nearOne = reduce & (hy < SplatInt (0x3f851592));
    const Int4 general = reduce & ~nearOne;
    const Float4 half = FromBits (Bits (Splat (0.5f)) | signBit);
    const Int4 kGeneral = __builtin_convertvector(Splat (1.4426950216e+00f) * y + half, Int4);
    const Int4 k = (general & kGeneral) | nearOne; // nearOne lanes are -1
    const Float4 t = __builtin_convertvector(k, Float4);
    const Float4 hi = y - t * Splat (6.9313812256e-01f);
    const Float4 lo = t * Splat (9.0580006145e-06f);
    const Float4 x = hi - lo;
    const Float4 c = (hi - x) - lo;

    const Float4 hfx = Splat (0.5f) * x;
    const Float4 hxs = x * hfx;
    const Float4 r1 =
        one
        + hxs
              * (Splat (-3.3333335072e-02f)
                 + hxs
                       * (Splat (1.5873016091e-03f)
                          + hxs
                                * (Splat (-7.9365076090e-05f)
                                   + hxs * (Splat (4.0082177293e-06f) + hxs * Splat (-2.0109921195e-07f)))));
    const Float4 t3 = Splat (3.0f) - r1 * hfx;
    const Float4 e = hxs * ((r1 - t3) / (Splat (6.0f) - x * t3));

    // With c = 0 (k = 0) e2 is x * e - hxs exactly, so every branch can use it; u = x - e2 is
    // the exact negation of e2 - x.
    const Float4 e2 = (x * (e - c) - c) - hxs;
    const Float4 u = x - e2;
    const Float4 twopk = Pow2 (k);
    const Float4 twoMinusK = Pow2 (-k);

    const Float4 resultMinus1 = Splat (0.5f) * u - Splat (0.5f);
    const Float4 resultWide = (one + u) * twopk - one;
    // 1 - 2^-k is exact for k < 23.
    const Float4 resultSmallK = ((one - twoMinusK) + u) * twopk;
    const Float4 resultLargeK = ((x - (e2 + twoMinusK)) + one) * twopk;

    Float4 r = Select (k < SplatInt (23), resultSmallK, resultLargeK);
    r = Select ((k < SplatInt (-1)) | (k > SplatInt (56)), resultWide, r);
    r = Select (nearOne, resultMinus1, r);
    r = Select (reduce, r, u);
    // Below 2^-25 expm1 returns its argument.
    return Select (hy < SplatInt (0x33000000), y, r);
}

inline Float4 Tanh4 (Float4 v) noexcept
{
    const Float4 one = Splat (1.0f);
    const Int4 bits = Bits (v);
    const Int4 ix = bits & SplatInt (0x7fffffff);
    const Int4 sign = bits & SplatInt ((int32_t) 0x80000000u);

    // Lanes that take other branches get a harmless stand-in argument.
    const Int4 midRange = (ix >= SplatInt (0x24000000)) & (ix < SplatInt (0x41b00000));
    const Float4 a = Select (midRange, FromBits (ix), one);
    const Int4 large = ix >= SplatInt (0x3f800000);
    // 2a for |x| >= 1, -2a below.
    const Float4 y = FromBits (Bits (Splat (2.0f) * a) ^ (~large & SplatInt ((int32_t) 0x80000000u)));
    const Float4 t = Expm1ForTanh (y);
    const Float4 z = Select (large, one - Splat (2.0f) / (t + Splat (2.0f)), -t / (t + Splat (2.0f)));

    Float4 r = Select (midRange, z, one); // |x| >= 22 and infinities saturate
    r = FromBits (Bits (r) ^ sign);
    r = Select (ix < SplatInt (0x24000000), v * (one + v), r); // tiny values and zeros
    return Select (ix > SplatInt (0x7f800000), v + v, r);      // NaN stays NaN
}

/** 0.5 * tanh(2 * x) for four values. */
inline Float4 Sat4 (Float4 x) noexcept { return Splat (0.5f) * Tanh4 (Splat (2.0f) * x); }
} // namespace KPlug_DriftloomSimd
