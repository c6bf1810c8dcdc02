#pragma once

#include <cstdint>
#include <cstring>

/** Guards for the engines' entry points against NaN, infinities and runaway levels.

    They work on the bit patterns with branch-free integer steps, so the loops vectorise and cost a
    few instructions per sample; finite values pass through them bit for bit. */
namespace KMod_Finite
{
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

/** True when none of the n values of either of two buffers is infinite or NaN (one pass, one test). */
inline bool AllFinite (const float* a, const float* b, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
        carry |= (MagnitudeBits (a[i]) + 0x00800000u) | (MagnitudeBits (b[i]) + 0x00800000u);
    return (carry & 0x80000000u) == 0;
}

/** Flags of Scan. */
enum : uint32_t
{
    /** Some value is infinite or NaN. */
    kNonFinite = 1u,
    /** Some magnitude is at or above the level asked about (non-finite values count). */
    kReachesLevel = 2u
};

/** kNonFinite and kReachesLevel as found in n values, for a positive finite level. */
inline uint32_t Scan (const float* x, int n, float level) noexcept
{
    // Adding this carries into bit 31 exactly from the magnitudes at or above the level, NaN and
    // infinities included; only when some value gets there is a second pass needed.
    const uint32_t toLevel = 0x80000000u - MagnitudeBits (level);
    uint32_t loud = 0;
    for (int i = 0; i < n; ++i)
        loud |= MagnitudeBits (x[i]) + toLevel;
    if ((loud & 0x80000000u) == 0)
        return 0;
    return kReachesLevel | (AllFinite (x, n) ? 0u : kNonFinite);
}

/** Scan of two buffers of n values. */
inline uint32_t Scan (const float* a, const float* b, int n, float level) noexcept
{
    const uint32_t toLevel = 0x80000000u - MagnitudeBits (level);
    uint32_t loud = 0;
    for (int i = 0; i < n; ++i)
        loud |= (MagnitudeBits (a[i]) + toLevel) | (MagnitudeBits (b[i]) + toLevel);
    if ((loud & 0x80000000u) == 0)
        return 0;
    return kReachesLevel | (AllFinite (a, b, n) ? 0u : kNonFinite);
}

/** Copies n values with every infinite or NaN one replaced by +0. */
inline void CopyFinite (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, in + i, sizeof bits);
        const uint32_t finite = (((bits & 0x7fffffffu) + 0x00800000u) >> 31) ^ 1u;
        const uint32_t kept = bits & (0u - finite);
        std::memcpy (out + i, &kept, sizeof kept);
    }
}
} // namespace KMod_Finite
