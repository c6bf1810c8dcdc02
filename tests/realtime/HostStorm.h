#pragma once

// A storm on a wrapper, the same in every format: an audio thread running blocks of noise while the
// host's main thread makes its own calls.

#include "CallCounters.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace realtime
{
/** What a storm leaves to check, besides what each format adds. */
struct StormCounts
{
    int nonFinite = 0;
    int blocks = 0;
    callcounters::Counts audio;
};

/** On an audio thread, blocks of blockSize samples of seeded noise, each handed to
    audioBlock (block, channels, random), which processes it in place under a call watch; on this
    thread, steps calls of hostStep (step, random), yielding after each. The audio thread gets a few
    blocks in after the storm before it is stopped. Its non-finite samples, blocks and calls land in
    counts. */
template <typename AudioBlock, typename HostStep>
void storm (int blockSize, int steps, AudioBlock&& audioBlock, HostStep&& hostStep, StormCounts& counts)
{
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
            float* channels[2] = { left.data(), right.data() };
            juce::Random r (1);
            int block = 0;
            while (running.load())
            {
                for (size_t n = 0; n < (size_t) blockSize; ++n)
                {
                    left[n] = r.nextFloat() - 0.5f;
                    right[n] = r.nextFloat() - 0.5f;
                }
                audioBlock (block, channels, r);
                for (size_t n = 0; n < (size_t) blockSize; ++n)
                    if (! std::isfinite (left[n]) || ! std::isfinite (right[n]))
                        ++counts.nonFinite;
                blocks.store (++block);
            }
            counts.audio = callcounters::snapshot();
        });

    juce::Random r (2);
    for (int step = 0; step < steps; ++step)
    {
        hostStep (step, r);
        std::this_thread::yield();
    }

    const int seen = blocks.load();
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    running.store (false);
    audio.join();
    counts.blocks = blocks.load();
}

/** What every storm must leave: blocks run past it, every sample finite, no allocation or lock on the
    audio thread (where the counters work), and the values the host sent last held. */
inline void expectAStormWithoutHarm (const StormCounts& counts, const std::vector<double>& finalValues,
                                     const std::vector<double>& held)
{
    EXPECT_GT (counts.blocks, 4);
    EXPECT_EQ (counts.nonFinite, 0);
    if (callcounters::available())
    {
        EXPECT_EQ (counts.audio.allocations, 0u);
        EXPECT_EQ (counts.audio.locks, 0u);
    }
    ASSERT_EQ (held.size(), finalValues.size());
    for (size_t p = 0; p < held.size(); ++p)
        EXPECT_FLOAT_EQ ((float) held[p], (float) finalValues[p]) << "parameter " << p;
}
} // namespace realtime
