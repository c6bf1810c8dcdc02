/*
 * Stress-tests two processors by processing noise on one thread while the test's own thread
 * changes parameters, reads their texts and resets. Besides the processor, the threads share only
 * three atomics: a stop flag, a count of non-finite samples and a count of blocks. The audio
 * thread is joined before the counts are judged, and before the locals it captured by reference go
 * away.
 */
#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
/** Runs the audio thread while another thread sweeps every parameter, modes included, and a
    third resets the processor: nothing may crash and the output must stay finite. */
template <typename Processor>
void stress (int blockSize)
{
    Processor p;
    p.setRateAndBufferSizeDetails (48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running{ true };
    std::atomic<int> nonFinite{ 0 };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random r (1);
            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        b.setSample (c, n, r.nextFloat() * 2.0f - 1.0f);
                p.processBlock (b, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        if (! std::isfinite (b.getSample (c, n)))
                            ++nonFinite;
                ++blocks;
            }
        });

    // Each thread has its own generator, since juce::Random changes its state on every draw
    // without synchronisation.
    juce::Random r (2);
    for (int step = 0; step < 3000; ++step)
    {
        const int index = r.nextInt (p.getNumParameters());
        p.setParameter (index, r.nextFloat());
        p.getParameterText (index);
        if (step % 500 == 0)
            p.reset();
        if (step % 50 == 0)
            std::this_thread::yield();
    }

    // Let the audio thread catch up with the last changes before stopping.
    const int seen = blocks.load();
    // The count rises after a block ends, so block seen + 1 may have started before the last
    // change. Waiting for four more leaves at least three that ran wholly after it.
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocks.load(), 4);
}
} // namespace

TEST (ProcessorStress, DriftloomParametersFromAnotherThread)
{
    for (int blockSize : { 1, 33, 512 })
        stress<KestruneDriftloom> (blockSize);
}

TEST (ProcessorStress, GloamdeepParametersFromAnotherThread)
{
    for (int blockSize : { 31, 512 })
        stress<KestruneGloamdeep> (blockSize);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
