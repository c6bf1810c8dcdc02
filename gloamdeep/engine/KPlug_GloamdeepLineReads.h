#pragma once

#include "KMod_DelayLine.h"
#include "KPlug_GloamdeepFilters.h"

#include <cstdint>

/** In-loop filters applied to reads as they are made: read c passes lowCut[c] and highCut[c] in the
    order given, or no filter. Each filter sees exactly the samples it would see after the read. */
struct KPlug_GloamdeepReadFilters
{
    enum Order : uint8_t
    {
        kNone,
        kHighFirst,
        kLowFirst
    };

    Order order[16] = {};
    KPlug_GloamdeepLowCut* lowCut[16] = {};
    KPlug_GloamdeepHighCut* highCut[16] = {};
    /** The high cut coefficient. */
    float k = 1.0f;
};

/** Reads tap 0 of `count` lines over one 32-sample block, all lines in lockstep. Lines cleared since
    they were last written all round read their cleared slots as zero.

    Bit for bit the same as ReadBlockModulated (out[c], 32, 0, targets[c], 1, 1/32) on each line in
    turn: each line's allpass recursion is serial, so running independent lines side by side lets
    the CPU overlap them.
*/
void KPlug_GloamdeepReadLines (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                               int count) noexcept;

/** The same, each read then filtered as `filters` says (count at most 16). Meant for eight lines or
    more: below that, the lines are read and then filtered one at a time. */
void KPlug_GloamdeepReadLines (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                               int count, const KPlug_GloamdeepReadFilters& filters) noexcept;

/** The same without the vector path that KPlug_GloamdeepReadLines takes where the CPU has AVX2. */
void KPlug_GloamdeepReadLinesScalar (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                                     int count) noexcept;
