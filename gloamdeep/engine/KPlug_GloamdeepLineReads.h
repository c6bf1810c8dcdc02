#pragma once

#include "KMod_DelayLine.h"

/** Reads tap 0 of `count` lines over one 32-sample block, all lines in lockstep.

    Bit for bit the same as ReadBlockModulated (out[c], 32, 0, targets[c], 1, 1/32) on each line in
    turn: each line's allpass recursion is serial, so running independent lines side by side lets
    the CPU overlap them.
*/
void KPlug_GloamdeepReadLines (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                               int count) noexcept;

/** The same without the vector path that KPlug_GloamdeepReadLines takes where the CPU has AVX2. */
void KPlug_GloamdeepReadLinesScalar (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                                     int count) noexcept;
