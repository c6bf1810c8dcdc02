#pragma once

#include <cmath>
#include <cstdint>

/** Coarse requantisation of the glitch modes: keeps four mantissa bits.

    Masking the truncated mantissa in two's complement rounds positive values toward
    zero and most negative ones away from zero; a negative value whose bits below the
    sixteenth are the only ones set is first truncated and so rounds toward zero.
    Infinities and NaN are returned unchanged: there is no mantissa to mask.
*/
inline float KPlug_DriftloomQuantise (float x) noexcept
{
    if (! std::isfinite (x))
        return x;

    int exponent = 0;
    const float mantissa = std::frexp (x, &exponent);
    const int32_t k = (int32_t) (mantissa * 65536.0f);
    const int32_t masked = (int32_t) ((uint32_t) k & ~uint32_t (4095));
    return std::ldexp ((float) masked * 0x1p-16f, exponent);
}
