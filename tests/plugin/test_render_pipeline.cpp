/*
 * Tests RenderPipeline with in-memory WAV files, comparing what it writes with a render done in
 * one piece. A caller takes chunks with next(), processes them in place and returns each with
 * done(); finish() then tells whether the reads and writes succeeded. The helpers build the input,
 * the expected samples, and a reader and a stream that fail at a chosen point. The reader and
 * writer are passed by reference, so they are declared before the pipeline or kept until finish()
 * has returned.
 */
#include "RenderPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** A WAV file in memory with a recognisable sample at every position. */
juce::MemoryBlock makeWav (int channels, int length)
{
    juce::MemoryBlock data;
    {
        // The writer owns its stream and completes the header and the block's size when destroyed,
        // so this scope must end before data is returned.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::MemoryOutputStream (data, false), 48000.0, (unsigned) channels, 32, {}, 0));
        juce::AudioBuffer<float> b (channels, length);
        // The right channel is the left times -0.5, so swapped or duplicated channels show up in
        // the comparison.
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
                b.setSample (c, n, std::sin (0.001f * (float) n) * (c == 0 ? 1.0f : -0.5f));
        writer->writeFromAudioSampleBuffer (b, 0, length);
    }
    return data;
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::MemoryBlock& data)
{
    // The stream reads the block in place without copying it, so data must outlive the returned
    // reader.
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (data, false), true));
}

/** Stands in for the plug-in: depends on the absolute position, so a chunk out of place shows. */
void process (juce::AudioBuffer<float>& b, int n, juce::int64 start)
{
    // The position term also marks silent tail samples: sample 700 gets 0.0007 in channel 0 and
    // 1.0007 in channel 1.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.5f * b.getSample (c, i) + 1.0e-6f * (float) (start + i) + (float) c);
}

/** What the pipeline must produce: the input read in one piece, padded, processed, written. */
juce::AudioBuffer<float> expected (const juce::MemoryBlock& wav, juce::int64 total)
{
    auto reader = readerFor (wav);
    juce::AudioBuffer<float> b (2, (int) total);
    b.clear();
    const int fromFile = (int) reader->lengthInSamples;
    reader->read (&b, 0, fromFile, 0, true, reader->numChannels == 2);
    // JUCE copies a mono source into both channels of a stereo target. The right channel is
    // cleared again because mono input is expected to arrive on the left only.
    if (reader->numChannels == 1)
        b.clear (1, 0, fromFile);
    process (b, (int) total, 0);
    return b;
}

juce::AudioBuffer<float> readBack (const juce::MemoryBlock& wav)
{
    auto reader = readerFor (wav);
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** The written file holds exactly what a serial render of the input would. */
void expectSerialRender (const juce::MemoryBlock& output, const juce::MemoryBlock& input, juce::int64 total)
{
    // Exact equality is possible because a 32-bit WAV stores the floats themselves, with no
    // rounding to integers.
    const auto got = readBack (output);
    const auto want = expected (input, total);
    ASSERT_EQ (got.getNumSamples(), want.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < want.getNumSamples(); ++i)
            ASSERT_EQ (got.getSample (ch, i), want.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

/** Fails every read from a given sample on. */
class FailingReader : public juce::AudioFormatReader
{
public:
    FailingReader (juce::int64 length, juce::int64 failFrom)
        : juce::AudioFormatReader (nullptr, "failing")
        , firstBad (failFrom)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        lengthInSamples = length;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::fill (dest[c] + offset, dest[c] + offset + num, 0);
        // A read that crosses the limit fails as a whole: with firstBad at 40000, 4096 samples
        // from 36864 end at 40960 and are refused.
        return start + num <= firstBad;
    }

private:
    juce::int64 firstBad;
};

/** Refuses every write once a byte limit is reached, as a full disk does. */
class LimitedStream : public juce::MemoryOutputStream
{
public:
    explicit LimitedStream (size_t limitBytes)
        : limit (limitBytes)
    {
    }

    bool write (const void* data, size_t bytes) override
    {
        // A write that would pass the limit stores nothing and leaves the position where it was;
        // one that ends exactly on the limit may still succeed.
        return getPosition() + (juce::int64) bytes <= (juce::int64) limit
               && juce::MemoryOutputStream::write (data, bytes);
    }

private:
    size_t limit;
};

struct PipelineCase
{
    // Lengths are in samples; depth is the number of chunk slots in the ring.
    int channels, inputLength, tail, chunk, depth;
};
} // namespace

TEST (RenderPipeline, WritesEveryChunkInOrderAsASerialRenderWould)
{
    const PipelineCase cases[] = {
        { 2, 10000, 0, 512, 4 },   // ends inside a chunk
        { 2, 4096, 0, 1024, 4 },   // ends on a chunk boundary
        { 1, 3000, 2500, 700, 2 }, // mono, tail longer than the rest of the last input chunk
        { 2, 100, 5000, 64, 1 },   // one slot: every read waits for the write before it
        { 2, 5, 0, 32768, 4 },     // shorter than one chunk
        { 1, 0, 1000, 128, 3 },    // empty input, tail only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, " + juce::String (c.inputLength) + " + "
                      + juce::String (c.tail) + ", chunk " + juce::String (c.chunk) + ", depth "
                      + juce::String (c.depth));
        const auto input = makeWav (c.channels, c.inputLength);
        const juce::int64 total = c.inputLength + c.tail;

        juce::MemoryBlock output;
        {
            // Destruction runs in reverse order: the pipeline goes first, while its reader and
            // writer still exist, then the writer completes output for the comparison below.
            auto reader = readerFor (input);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (output, false), 48000.0, 2, 32, {}, 0));

            RenderPipeline pipeline (*reader, *writer, reader->lengthInSamples, total, c.chunk, c.depth);
            int n = 0;
            juce::int64 start = 0, next = 0;
            while (auto* b = pipeline.next (n, start))
            {
                ASSERT_EQ (start, next);
                // Only the last chunk may be short. With 3000 + 2500 samples in chunks of 700,
                // seven full chunks cover 4900 and the eighth holds 600; the fifth mixes 200 input
                // samples with 500 of tail.
                ASSERT_EQ (n, (int) std::min<juce::int64> (c.chunk, total - start));
                process (*b, n, start);
                pipeline.done();
                next += n;
            }
            // next() returns null after a failure as well as at the end, so both the count and
            // finish() are checked.
            EXPECT_EQ (next, total);
            EXPECT_TRUE (pipeline.finish());
        }

        expectSerialRender (output, input, total);
    }
}

TEST (RenderPipeline, AFailedReadOrWriteEndsTheRenderAndIsReported)
{
    // A read that fails partway.
    {
        FailingReader reader (100000, 40000);
        juce::MemoryBlock output;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (output, false), 48000.0, 2, 32, {}, 0));
        RenderPipeline pipeline (reader, *writer, 100000, 100000, 4096, 4);
        int n = 0;
        juce::int64 start = 0, reached = 0;
        while (pipeline.next (n, start) != nullptr)
        {
            reached = start + n;
            pipeline.done();
        }
        EXPECT_LE (reached, 40000);
        EXPECT_FALSE (pipeline.finish());
    }

    // A write that fails partway, as on a full disk.
    {
        const auto input = makeWav (2, 100000);
        auto reader = readerFor (input);
        juce::WavAudioFormat wav;
        // At 8 bytes a stereo frame, 200000 bytes hold fewer than 25000 of the 100000 frames once
        // the header is counted, which leaves plenty for the failure to show up in next() before
        // the input ends.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new LimitedStream (200000), 48000.0, 2, 32, {}, 0));
        RenderPipeline pipeline (*reader, *writer, 100000, 100000, 4096, 4);
        int n = 0;
        juce::int64 start = 0, taken = 0;
        while (pipeline.next (n, start) != nullptr)
        {
            taken += n;
            pipeline.done();
        }
        EXPECT_LT (taken, 100000);
        EXPECT_FALSE (pipeline.finish());
    }
}

TEST (RenderPipeline, StopsCleanlyWhenTheCallerGivesUpEarly)
{
    const auto input = makeWav (2, 200000);
    auto reader = readerFor (input);
    juce::MemoryBlock output;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (output, false), 48000.0, 2, 32, {}, 0));

    for (int taken = 0; taken < 3; ++taken)
    {
        // Destroyed with chunks read ahead and, from the second round on, one taken but not handed back.
        RenderPipeline pipeline (*reader, *writer, 200000, 200000, 1024, 4);
        int n = 0;
        juce::int64 start = 0;
        // Round 0 takes nothing, round 1 holds one chunk, and round 2 returns one and holds the
        // second.
        for (int i = 0; i < taken; ++i)
        {
            ASSERT_NE (pipeline.next (n, start), nullptr);
            if (i + 1 < taken)
                pipeline.done();
        }
    }
    // Getting here is the test: a destructor that waited for the held chunk would hang.
    SUCCEED();
}

TEST (RenderPipeline, ServesTheFilesOfABatchOneAfterAnother)
{
    // One thread and ring for every file, whatever became of the file before.
    RenderPipeline pipeline (512, 3);
    juce::WavAudioFormat wav;

    // Reader and writer live only for this call while the pipeline goes on, so it must not touch
    // them once finish() has returned.
    auto renderAll = [&] (const juce::MemoryBlock& input, juce::int64 total)
    {
        juce::MemoryBlock output;
        {
            auto reader = readerFor (input);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (output, false), 48000.0, 2, 32, {}, 0));
            pipeline.begin (*reader, *writer, reader->lengthInSamples, total);
            int n = 0;
            juce::int64 start = 0;
            while (auto* b = pipeline.next (n, start))
            {
                process (*b, n, start);
                pipeline.done();
            }
            EXPECT_TRUE (pipeline.finish());
        }

        expectSerialRender (output, input, total);
    };

    {
        SCOPED_TRACE ("after a failed read");
        FailingReader failing (20000, 3000);
        juce::MemoryBlock output;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (output, false), 48000.0, 2, 32, {}, 0));
        pipeline.begin (failing, *writer, 20000, 20000);
        int n = 0;
        juce::int64 start = 0;
        while (pipeline.next (n, start) != nullptr)
            pipeline.done();
        // The failure belongs to this file alone: renderAll expects finish() to return true for
        // the next one.
        EXPECT_FALSE (pipeline.finish());
        renderAll (makeWav (2, 7000), 7000);
    }

    {
        SCOPED_TRACE ("after a render given up early");
        const auto input = makeWav (2, 50000);
        auto reader = readerFor (input);
        juce::MemoryBlock output;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (output, false), 48000.0, 2, 32, {}, 0));
        pipeline.begin (*reader, *writer, 50000, 50000);
        int n = 0;
        juce::int64 start = 0;
        ASSERT_NE (pipeline.next (n, start), nullptr);
        pipeline.done();
        ASSERT_NE (pipeline.next (n, start), nullptr);
        // One chunk is still held and most of the input has not been taken, yet stopping early
        // counts as success, not as an error.
        EXPECT_TRUE (pipeline.finish());
        // A mono file with 1200 samples of tail has silent stretches where samples left in the
        // ring by the stereo render would show.
        renderAll (makeWav (1, 3000), 4200);
    }
}
