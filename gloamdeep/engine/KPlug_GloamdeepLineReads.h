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

/** The glide of tap 0 over one 32-sample block on G lines, worked out as the lines' own block reads
    do it (repeated addition from tapDelay[0] towards targets[g]): read i of line g interpolates
    between slots newer[i][g] and older[i][g], with the table entry entry[i][g] of its fraction. */
template <int G>
inline void KPlug_GloamdeepGlide (KMod_DelayLine* const* lines, const float* targets, int32_t (&newer)[32][G],
                                  int32_t (&older)[32][G], int32_t (&entry)[32][G]) noexcept
{
    float pos[G], step[G];
    int32_t base[G], mask[G];
    for (int g = 0; g < G; ++g)
    {
        const KMod_DelayLine& l = *lines[g];
        pos[g] = l.tapDelay[0];
        step[g] = (targets[g] - l.tapDelay[0]) * (1.0f / 32.0f);
        // Lines are far shorter than 2^31, so 32-bit index arithmetic wraps the same under the mask.
        base[g] = (int32_t) l.writeIndex;
        mask[g] = (int32_t) l.mask;
    }
    for (int i = 0; i < 32; ++i)
    {
        for (int g = 0; g < G; ++g)
        {
            const float p = pos[g] + step[g];
            pos[g] = p;
            const int32_t q = (int32_t) p;
            const float f = p - (float) q;
            const int32_t k = (q + base[g] - i) & mask[g];
            newer[i][g] = k;
            older[i][g] = (k + 1) & mask[g];
            entry[i][g] = (int32_t) (f * 256.0f);
        }
    }
}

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
