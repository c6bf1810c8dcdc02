#pragma once

#include "KMod_Constants.h"

#include <cstdint>

/** Wavetable LFO: one 32-bit phase accumulator read at any number of phase offsets. */
class KMod_MultiOsc
{
public:
    static constexpr int kTableSize = 256;

    KMod_MultiOsc() noexcept;

    /** Sets the rate in Hz for a step rate in steps per second (sample or block rate). */
    void SetRate (float rate, float stepRate) noexcept
    {
        radiansPerStep = rate * KMod_Constants::kTwoPi / stepRate;
        phaseIncrementFloat = rate * 256.0f / stepRate * 16777216.0f;
        phaseIncrement = (int32_t) phaseIncrementFloat;
    }

    /** Interpolated table value at the current phase plus offset table steps (64 = 90 degrees). */
    float Lookup (const float* table, int offset) const noexcept
    {
        const uint32_t i = ((phase >> 24) + (uint32_t) offset) & 255u;
        const float f = (float) (phase & 0xffffffu) * 5.9604645e-8f;
        return table[i] * (1.0f - f) + table[i + 1] * f;
    }

    /** Advances the phase by one step, wrapping modulo 2^32. */
    void Step() noexcept { phase += (uint32_t) phaseIncrement; }

    /** Phase increment in radians per step. */
    float radiansPerStep = 0.0f;
    /** Phase accumulator; a full cycle is 2^32. */
    uint32_t phase = 0;
    /** Added to the phase per step; negative for negative rates. */
    int32_t phaseIncrement = 0;
    /** The increment before truncation. */
    float phaseIncrementFloat = 0.0f;

    float sineTable[kTableSize + 1];
    float triangleTable[kTableSize + 1];
    float rampTable[kTableSize + 1];
    float hannTable[kTableSize + 1];
};
