#include "KPlug_GloamdeepLineReads.h"

#include <cstdint>

namespace
{
constexpr int kN = 32;

template <int G>
void ReadGroup (KMod_DelayLine* const* lines, float* const* out, const float* targets) noexcept
{
    float pos[G], step[G];
    int32_t base[G], mask[G];
    const float* table[G];
    const float* buffer[G];
    float state[G];

    for (int g = 0; g < G; ++g)
    {
        const KMod_DelayLine& l = *lines[g];
        pos[g] = l.tapDelay[0];
        step[g] = (targets[g] - l.tapDelay[0]) * (1.0f / 32.0f);
        // Lines are far shorter than 2^31, so 32-bit index arithmetic wraps the same under the mask.
        base[g] = (int32_t) l.writeIndex;
        mask[g] = (int32_t) l.mask;
        table[g] = l.apCoefTable;
        buffer[g] = l.buffer;
        state[g] = l.apState[0];
    }

    // Phase 1, vectorised across the lines: positions, slots and table entries of the whole block.
    alignas (64) int32_t newer[kN][G];
    alignas (64) int32_t older[kN][G];
    alignas (64) int32_t entry[kN][G];
    for (int i = 0; i < kN; ++i)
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

    // Phase 2: the serial allpass recursions, G of them interleaved.
    for (int i = 0; i < kN; ++i)
    {
        for (int g = 0; g < G; ++g)
        {
            const float c = table[g][entry[i][g]];
            const float y = c * (buffer[g][newer[i][g]] - state[g]) + buffer[g][older[i][g]];
            out[g][i] = y;
            state[g] = y;
        }
    }

    for (int g = 0; g < G; ++g)
    {
        lines[g]->apState[0] = state[g];
        lines[g]->tapDelay[0] = targets[g];
    }
}
} // namespace

void KPlug_GloamdeepReadLines (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                               int count) noexcept
{
    int c = 0;
    for (; c + 8 <= count; c += 8)
        ReadGroup<8> (lines + c, out + c, targets + c);
    for (; c + 4 <= count; c += 4)
        ReadGroup<4> (lines + c, out + c, targets + c);
    for (; c < count; ++c)
        ReadGroup<1> (lines + c, out + c, targets + c);
}
