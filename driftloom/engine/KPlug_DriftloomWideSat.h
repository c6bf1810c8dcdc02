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
} // namespace KPlug_DriftloomSimd
