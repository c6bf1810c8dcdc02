#pragma once

#include <cstdint>

/** Uniform 31-bit integers for the audio thread: lock-free, allocation-free and cheap.

    A Weyl counter run through an integer mixer. Each draw depends only on the counter,
    so a run of draws can be computed side by side and still match a one-at-a-time
    sequence exactly. Over the counter's full period of 2^32 every 32-bit mix appears
    once, so the top 31 bits are exactly uniform.
*/
class KPlug_DriftloomRandom
{
public:
    static constexpr uint32_t kStep = 0x9e3779b9u;

    void Seed (uint32_t seed) noexcept { counter = seed; }

    /** The next integer in [0, 2^31 - 1]. */
    uint32_t Next() noexcept
    {
        counter += kStep;
        return Mix (counter) >> 1;
    }

    /** The draw that Next() would return after `ahead` further calls (0 = the next one). */
    uint32_t Peek (uint32_t ahead) const noexcept { return Mix (counter + (ahead + 1u) * kStep) >> 1; }

    /** Skips n draws. */
    void Skip (uint32_t n) noexcept { counter += n * kStep; }

    static uint32_t Mix (uint32_t x) noexcept
    {
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        return x;
    }

    uint32_t counter = 0;
};
