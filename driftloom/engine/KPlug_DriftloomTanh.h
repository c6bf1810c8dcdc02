#pragma once

// tanh for a vector of floats that returns exactly what the C library's scalar tanhf
// returns on our platform (glibc, x86-64): the same argument reduction, the same
// expm1 polynomial and the same operation order, with every branch computed for all
// lanes and each lane's own branch selected. A sample's saturations then cost one
// call instead of one library call each. Checked bit for bit against tanhf over
// every float.

#include "KPlug_DriftloomSimd.h"

namespace KPlug_DriftloomSimd
{
/** The arguments v of a tanh call, as far as its caller knows them. A narrower range lets the
    call skip the branches its lanes cannot take; every lane still runs its own branch's
    operations unchanged, so the results are the same bits. */
enum class TanhRange
{
    kAny,
    /** 2^-26 <= |v| < 22: no tiny, saturated or NaN lanes. */
    kMid,
    /** 2^-26 <= |v| < 1: as kMid, and expm1 only runs on y in (-2, 0), where k is -3 to 0. */
    kBelowOne,
};

/** The float whose exponent field is bias + sign * k, lane by lane, for 2^k and 2^-k. Lanes whose
    branch is not selected may hold any k, so the arithmetic is unsigned: the same bits, with the
    overflow of those lanes defined. */
template <typename F, typename I>
KPLUG_DRIFTLOOM_INLINE F PowerOfTwo (I k, bool negate) noexcept
{
    typedef uint32_t U __attribute__ ((vector_size (sizeof (I))));
    const U bias = (U) Splat<I> (0x7f);
    return (F) ((negate ? bias - (U) k : bias + (U) k) << 23);
}

/** e^y - 1 for the arguments tanh passes: y in (-2, 0) and y in [2, 44]. (Positive y below 2
    would need the k = 1 branch, which tanh never reaches.) */
template <typename F, typename I, TanhRange kRange = TanhRange::kAny>
KPLUG_DRIFTLOOM_INLINE F Expm1ForTanh (F y) noexcept
{
    constexpr bool kNegative = kRange == TanhRange::kBelowOne;
    const F one = Splat<F> (1.0f);
    const I hy = (I) y & Splat<I> (0x7fffffff);
    const I signBit = kNegative ? Splat<I> ((int32_t) 0x80000000u) : (I) y & Splat<I> ((int32_t) 0x80000000u);

    // Reduction y = k ln2 + x: none up to 0.5 ln2, k = -1 up to 1.5 ln2, else k = y / ln2 rounded
    // half away from zero. With t = k as float the three share one form: y - t * ln2_hi is exact.
    const I reduce = hy > Splat<I> (0x3eb17218);
    const I nearOne = reduce & (hy < Splat<I> (0x3f851592));
    const I general = reduce & ~nearOne;
    const F half = (F) ((I) Splat<F> (0.5f) | signBit);
    const I kGeneral = __builtin_convertvector(Splat<F> (1.4426950216e+00f) * y + half, I);
    const I k = (general & kGeneral) | nearOne; // nearOne lanes are -1
    const F t = __builtin_convertvector(k, F);
    const F hi = y - t * Splat<F> (6.9313812256e-01f);
    const F lo = t * Splat<F> (9.0580006145e-06f);
    const F x = hi - lo;
    const F c = (hi - x) - lo;

    const F hfx = Splat<F> (0.5f) * x;
    const F hxs = x * hfx;
    const F r1 = one
                 + hxs
                       * (Splat<F> (-3.3333335072e-02f)
                          + hxs
                                * (Splat<F> (1.5873016091e-03f)
                                   + hxs
                                         * (Splat<F> (-7.9365076090e-05f)
                                            + hxs
                                                  * (Splat<F> (4.0082177293e-06f)
                                                     + hxs * Splat<F> (-2.0109921195e-07f)))));
    const F t3 = Splat<F> (3.0f) - r1 * hfx;
    const F e = hxs * ((r1 - t3) / (Splat<F> (6.0f) - x * t3));

    // With c = 0 (k = 0) e2 is x * e - hxs exactly, so every branch can use it; u = x - e2 is
    // the exact negation of e2 - x.
    const F e2 = (x * (e - c) - c) - hxs;
    const F u = x - e2;
    const F twopk = PowerOfTwo<F> (k, false);
    const F twoMinusK = PowerOfTwo<F> (k, true);

    const F resultMinus1 = Splat<F> (0.5f) * u - Splat<F> (0.5f);
    const F resultWide = (one + u) * twopk - one;
    // 1 - 2^-k is exact for k < 23.
    const F resultSmallK = ((one - twoMinusK) + u) * twopk;

    F r;
    if constexpr (kNegative)
        r = Select (k < Splat<I> (-1), resultWide, resultSmallK);
    else
    {
        const F resultLargeK = ((x - (e2 + twoMinusK)) + one) * twopk;
        r = Select (k < Splat<I> (23), resultSmallK, resultLargeK);
        r = Select ((k < Splat<I> (-1)) | (k > Splat<I> (56)), resultWide, r);
    }
    r = Select (nearOne, resultMinus1, r);
    r = Select (reduce, r, u);
    if constexpr (kRange != TanhRange::kAny)
        return r;
    // Below 2^-25 expm1 returns its argument.
    return Select (hy < Splat<I> (0x33000000), y, r);
}

template <typename F, typename I, TanhRange kRange = TanhRange::kAny>
KPLUG_DRIFTLOOM_INLINE F Tanh (F v) noexcept
{
    const F one = Splat<F> (1.0f);
    const I bits = (I) v;
    const I ix = bits & Splat<I> (0x7fffffff);
    const I sign = bits & Splat<I> ((int32_t) 0x80000000u);
    const I signBit = Splat<I> ((int32_t) 0x80000000u);

    if constexpr (kRange == TanhRange::kBelowOne)
    {
        const F t = Expm1ForTanh<F, I, kRange> ((F) ((I) (Splat<F> (2.0f) * (F) ix) ^ signBit));
        const F q = -t / (t + Splat<F> (2.0f));
        return (F) ((I) q ^ sign);
    }

    // Lanes that take other branches get a harmless stand-in argument.
    const I midRange = (ix >= Splat<I> (0x24000000)) & (ix < Splat<I> (0x41b00000));
    const F a = kRange == TanhRange::kMid ? (F) ix : Select (midRange, (F) ix, one);
    const I large = ix >= Splat<I> (0x3f800000);
    // 2a for |x| >= 1, -2a below.
    const F y = (F) ((I) (Splat<F> (2.0f) * a) ^ (~large & signBit));
    const F t = Expm1ForTanh<F, I, kRange> (y);
    // One division: 2 / (t + 2) for |x| >= 1, -t / (t + 2) below.
    const F q = Select (large, Splat<F> (2.0f), -t) / (t + Splat<F> (2.0f));
    const F z = Select (large, one - q, q);
    if constexpr (kRange == TanhRange::kMid)
        return (F) ((I) z ^ sign);

    F r = Select (midRange, z, one); // |x| >= 22 and infinities saturate
    r = (F) ((I) r ^ sign);
    r = Select (ix < Splat<I> (0x24000000), v * (one + v), r); // tiny values and zeros
    return Select (ix > Splat<I> (0x7f800000), v + v, r);      // NaN stays NaN
}

/** 0.5 * tanh(2 * x), lane by lane: the engine's saturation. */
template <int N, TanhRange kRange = TanhRange::kAny>
KPLUG_DRIFTLOOM_INLINE FloatN<N> Sat (FloatN<N> x) noexcept
{
    using F = FloatN<N>;
    return Splat<F> (0.5f) * Tanh<F, IntN<N>, kRange> (Splat<F> (2.0f) * x);
}

/** The narrowest TanhRange that holds the saturation's arguments 2 x in the lanes of kUsed (bit k for
    lane k), for one vector of four or eight lanes, in code for any instruction set. */
template <int N, int kUsed = (1 << N) - 1>
KPLUG_DRIFTLOOM_INLINE TanhRange SatRangeOf (FloatN<N> x) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    using I = IntN<N>;
    // The magnitudes' bit patterns order as the magnitudes do; unused lanes count as 0.25.
    I a = (I) x & 0x7fffffff;
    if constexpr (kUsed != (1 << N) - 1)
    {
        I used = {};
        for (int k = 0; k < N; ++k)
            used[k] = (kUsed >> k) & 1 ? -1 : 0;
        a = (a & used) | (Splat<I> (0x3e800000) & ~used);
    }
    const I low = a < 0x32000000; // 2^-27
    const I aboveHalf = low | (a > 0x3effffff);
    const I aboveEleven = low | (a > 0x412fffff);
    const auto anyLane = [] (I v) noexcept
    {
        if constexpr (N == 8)
            return _mm_movemask_ps ((__m128) (Low (v) | High (v))) != 0;
        else
            return _mm_movemask_ps ((__m128) v) != 0;
    };
    if (! anyLane (aboveHalf))
        return TanhRange::kBelowOne;
    return anyLane (aboveEleven) ? TanhRange::kAny : TanhRange::kMid;
#else
    (void) x;
    return TanhRange::kAny;
#endif
}

/** Sat<N> on one vector, skipping the tanh branches none of the lanes of kUsed takes; the other
    lanes hold no defined value. */
template <int N, int kUsed = (1 << N) - 1>
KPLUG_DRIFTLOOM_INLINE FloatN<N> SatChecked (FloatN<N> x) noexcept
{
    switch ((TanhRange) __builtin_expect ((int) SatRangeOf<N, kUsed> (x), (int) TanhRange::kBelowOne))
    {
        case TanhRange::kBelowOne:
            return Sat<N, TanhRange::kBelowOne> (x);
        case TanhRange::kMid:
            return Sat<N, TanhRange::kMid> (x);
        case TanhRange::kAny:
        default:
            return Sat<N> (x);
    }
}
} // namespace KPlug_DriftloomSimd
