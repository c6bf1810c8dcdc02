#pragma once

#include <cstdint>
#include <cstring>

/** Guards for the engines' entry points against NaN, infinities and runaway levels.

    They work on the bit patterns with branch-free integer steps, so the loops vectorise and cost a
    few instructions per sample; finite values pass through them bit for bit. */
namespace KMod_Finite
{
/** Magnitude bits of +infinity: any magnitude at or above it is infinite or NaN. */
constexpr uint32_t kInfinityBits = 0x7f800000u;

/** The bits of x with the sign cleared; for finite values they order like |x|. */
inline uint32_t MagnitudeBits (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits & 0x7fffffffu;
}

/** True when none of the n values is infinite or NaN. */
inline bool AllFinite (const float* x, int n) noexcept
{
    // Adding one exponent step carries into bit 31 only from an all-ones exponent.
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
        carry |= MagnitudeBits (x[i]) + 0x00800000u;
    return (carry & 0x80000000u) == 0;
}

/** The largest magnitude of the n values as bits: kInfinityBits or more when any is not finite. */
inline uint32_t PeakBits (const float* x, int n) noexcept
{
    uint32_t peak = 0;
    for (int i = 0; i < n; ++i)
    {
        const uint32_t m = MagnitudeBits (x[i]);
        peak = m > peak ? m : peak;
    }
    return peak;
}

/** Copies n values with every infinite or NaN one replaced by +0; returns the copy's PeakBits. */
inline uint32_t CopyFinite (const float* in, float* out, int n) noexcept
{
    uint32_t peak = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, in + i, sizeof bits);
        const uint32_t finite = (((bits & 0x7fffffffu) + 0x00800000u) >> 31) ^ 1u;
        const uint32_t kept = bits & (0u - finite);
        std::memcpy (out + i, &kept, sizeof kept);
        const uint32_t m = kept & 0x7fffffffu;
        peak = m > peak ? m : peak;
    }
    return peak;
}
} // namespace KMod_Finite
