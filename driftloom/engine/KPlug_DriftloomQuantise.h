#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** Coarse requantisation of the glitch modes, as its defining steps: split x into a mantissa
    in [0.5, 1) and an exponent, truncate the mantissa times 65536 toward zero, clear the low 12
    bits in two's complement, scale back. That keeps four mantissa bits: positive values round
    toward zero and most negative ones away from zero; a negative value whose bits below the
    sixteenth are the only ones set is first truncated and so rounds toward zero.
    Infinities and NaN are returned unchanged: there is no mantissa to mask. */
inline float KPlug_DriftloomQuantiseSteps (float x) noexcept
{
    if (! std::isfinite (x))
        return x;

    int exponent = 0;
    const float mantissa = std::frexp (x, &exponent);
    const int32_t k = (int32_t) (mantissa * 65536.0f);
    const int32_t masked = (int32_t) ((uint32_t) k & ~uint32_t (4095));
    return std::ldexp ((float) masked * 0x1p-16f, exponent);
}

/** The same result computed on the bit pattern for normal numbers: keep sign, exponent and the
    top three stored mantissa bits, and for a negative value add one step when any of the next
    twelve bits is set (a carry into the exponent is the step into the next binade). */
inline float KPlug_DriftloomQuantise (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const uint32_t exponentField = (bits >> 23) & 0xffu;
    if (exponentField - 1u >= 254u)
        return KPlug_DriftloomQuantiseSteps (x); // zeros, subnormals, infinities, NaN

    uint32_t q = bits & 0xfff00000u;
    if ((bits & 0x80000000u) != 0 && (bits & 0x000fff00u) != 0)
        q += 0x00100000u;
    float r;
    std::memcpy (&r, &q, sizeof r);
    return r;
}
