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
void Mix4 (const KMod_Rotation& r, float* s0, float* s1, float* s2, float* s3) noexcept;

/** Four-signal mixer on s[0..3]. */
inline void Mix4 (const KMod_Rotation& r, float* const* s) noexcept { Mix4 (r, s[0], s[1], s[2], s[3]); }

/** Three butterfly levels over s[0..7]. */
void Mix8 (const KMod_Rotation& r, float* const* s) noexcept;

/** Four butterfly levels over s[0..15]. */
void Mix16 (const KMod_Rotation& r, float* const* s) noexcept;

/** s(c) - 0.5 (s0 + s1 + s2 + s3), the sum taken in index order. */
void Householder4 (float* s0, float* s1, float* s2, float* s3) noexcept;
} // namespace KMod_Mixer
