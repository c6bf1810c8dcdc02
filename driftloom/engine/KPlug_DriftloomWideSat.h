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
    sa = Sat<8> (a);
    sb = Sat<8> (b);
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
    for (int k = 0; k < 4; ++k)
        s[k] = Sat<8> (x[k]);
}
} // namespace KPlug_DriftloomSimd
