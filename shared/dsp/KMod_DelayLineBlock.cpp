#include "KMod_DelayLine.h"

#include <algorithm>
#include <cstdint>

namespace
{
/** Glides the read position from `from` by (target - from) * ramp per sample and splits each
    position into its whole part and its allpass coefficient. */
void PlanBlockRead (const float* apCoefTable, float from, float target, float ramp, int n, int32_t* whole,
                    float* coef) noexcept
{
    const float step = (target - from) * ramp;
    float p = from;

    for (int i = 0; i < n; ++i)
    {
        // Repeated addition, not from + (i + 1) * step: the glide's rounding is part of the sound.
        p = p + step;
        const int32_t q = (int32_t) p;
        const float f = p - (float) q;
        whole[i] = q;
        coef[i] = apCoefTable[(int32_t) (f * 256.0f)];
    }
}
} // namespace

void KMod_DelayLine::ReadBlockModulated (float* out, int n, int tap, float target, float gain,
                                         float ramp) noexcept
{
    int32_t whole[kScratchSize];
    float coef[kScratchSize];
    PlanBlockRead (apCoefTable, tapDelay[tap], target, ramp, n, whole, coef);

    const int64_t w = writeIndex;
    float state = apState[tap];

    if (Settled())
    {
        for (int i = 0; i < n; ++i)
        {
            const int64_t idx = (whole[i] + w - i) & mask;
            const float y = coef[i] * (buffer[idx] - state) + buffer[(idx + 1) & mask];
            out[i] = y * gain;
            state = y;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const int64_t idx = (whole[i] + w - i) & mask;
            const float y = coef[i] * (Held (idx) - state) + Held ((idx + 1) & mask);
            out[i] = y * gain;
            state = y;
        }
    }

    apState[tap] = state;
    tapDelay[tap] = target;
}

void KMod_DelayLine::AllpassBlock (const float* a, float* v, float* dOut, const float* d, int n, float target,
                                   float g, float gain, float ramp) noexcept
{
    int32_t whole[kScratchSize];
    float coef[kScratchSize];
    PlanBlockRead (apCoefTable, tapDelay[0], target, ramp, n, whole, coef);

    const int64_t w = writeIndex;
    int64_t writePos = w & mask;
    float state = apState[0];

    if (Settled())
    {
        for (int i = 0; i < n; ++i)
        {
            const int64_t idx = (whole[i] + w - i) & mask;
            const float y = coef[i] * (buffer[idx] - state) + buffer[(idx + 1) & mask];
            dOut[i] = y * gain;
            state = y;

            // The input is read before the output is stored, so a and v may share a buffer.
            const float in = a[i];
            const float t = d[i] - g * in;
            buffer[writePos] = g * t + in;
            writePos = (writePos - 1) & mask;
            v[i] = t;
        }
    }
    else
    {
        // Each sample's read sees the writes of the samples before it, as above.
        Wrote (0);
        for (int i = 0; i < n; ++i)
        {
            const int64_t idx = (whole[i] + w - i) & mask;
            const float y = coef[i] * (Held (idx) - state) + Held ((idx + 1) & mask);
            dOut[i] = y * gain;
            state = y;

            const float in = a[i];
            const float t = d[i] - g * in;
            buffer[writePos] = g * t + in;
            written = std::max (written, ((clearedAt - writePos) & mask) + 1);
            writePos = (writePos - 1) & mask;
            v[i] = t;
        }
    }

    apState[0] = state;
    tapDelay[0] = target;
    Wrote (n);
}

bool KMod_DelayLine::BlockReadHolds (int tap, float target, int n) const noexcept
{
    if (Settled())
        return true;

    const float from = tapDelay[tap];
    const float low = std::min (from, target);
    const float high = std::max (from, target);
    if (! (low >= 0.0f && high < (float) size))
        return false;

    // The glide keeps within a sample of its two ends, sample i reads i slots on from the block's
    // first, and each read takes its slot and the next. The slots written since the Clear are the
    // ages (from the write position) reached - written + 1 ... reached.
    const int64_t nearest = (int64_t) low - n - 2;
    const int64_t farthest = (int64_t) high + 3;
    const int64_t reached = (clearedAt - writeIndex) & mask;
    return nearest > reached - written && farthest <= reached;
}
