#pragma once

#include "KMod_Rotation.h"

/** Orthogonal mixers of 4, 8 and 16 block signals built from one rotation, and the
    four-signal Householder reflection. Every signal is a 32-sample block, mixed in place.

    The butterfly pairs signals at distance 1, then 2, 4 and 8; the lower index of a pair is
    the rotation's first operand. At 0 degrees every mixer is the identity.
*/
namespace KMod_Mixer
{
/** Rotates (s0, s1), (s2, s3), then (s0, s2), (s1, s3). */
inline void Mix4 (const KMod_Rotation& r, float* s0, float* s1, float* s2, float* s3) noexcept
{
    // All four rotations per sample in registers: the same products and sums as four block passes.
    const float c0 = r.c0, c1 = r.c1, c2 = r.c2;
    for (int i = 0; i < KMod_Rotation::kBlockSize; ++i)
    {
        float a = s0[i], b = s1[i], c = s2[i], d = s3[i];
        float t = b * c2 + a * c1;
        b = b * c1 + a * c0;
        a = t;
        t = d * c2 + c * c1;
        d = d * c1 + c * c0;
        c = t;
        t = c * c2 + a * c1;
        c = c * c1 + a * c0;
        a = t;
        t = d * c2 + b * c1;
        d = d * c1 + b * c0;
        b = t;
        s0[i] = a;
        s1[i] = b;
        s2[i] = c;
        s3[i] = d;
    }
}

/** Four-signal mixer on s[0..3]. */
inline void Mix4 (const KMod_Rotation& r, float* const* s) noexcept { Mix4 (r, s[0], s[1], s[2], s[3]); }

/** Three butterfly levels over s[0..7]. */
void Mix8 (const KMod_Rotation& r, float* const* s) noexcept;

/** Four butterfly levels over s[0..15]. */
void Mix16 (const KMod_Rotation& r, float* const* s) noexcept;

/** s(c) - 0.5 (s0 + s1 + s2 + s3), the sum taken in index order. */
void Householder4 (float* s0, float* s1, float* s2, float* s3) noexcept;
} // namespace KMod_Mixer
