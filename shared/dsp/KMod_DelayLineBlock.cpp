#include "KMod_DelayLine.h"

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

    for (int i = 0; i < n; ++i)
    {
        const int64_t idx = (whole[i] + w - i) & mask;
        const float y = coef[i] * (buffer[idx] - state) + buffer[(idx + 1) & mask];
        out[i] = y * gain;
        state = y;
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

    apState[0] = state;
    tapDelay[0] = target;
}
