#include "RenderPipeline.h"

#include <algorithm>

RenderPipeline::RenderPipeline (juce::AudioFormatReader& source, juce::AudioFormatWriter& target,
                                juce::int64 inputSamples, juce::int64 totalSamples, int chunkSize, int depth)
    : reader (source)
    , writer (target)
    , inputLength (inputSamples)
    , totalLength (totalSamples)
    , chunk (chunkSize)
    , numChunks ((totalSamples + chunkSize - 1) / chunkSize)
{
    slots.reserve ((size_t) depth);
    for (int i = 0; i < depth; ++i)
        slots.emplace_back (2, chunk);

    thread = std::thread ([this] { run(); });
}

RenderPipeline::~RenderPipeline()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    changed.notify_all();

    if (thread.joinable())
        thread.join();
}

int RenderPipeline::samplesIn (juce::int64 index) const noexcept
{
    return (int) std::min<juce::int64> (chunk, totalLength - index * chunk);
}

juce::AudioBuffer<float>* RenderPipeline::next (int& numSamples, juce::int64& start)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard,
                  [this] { return failed || processedCount == numChunks || processedCount < readCount; });

    if (failed || processedCount == numChunks)
        return nullptr;

    numSamples = samplesIn (processedCount);
    start = processedCount * chunk;
    return &slots[(size_t) (processedCount % (juce::int64) slots.size())];
}

void RenderPipeline::done()
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++processedCount;

        // Waking the I/O thread is a system call that costs as much as reading a chunk, so it is
        // woken for half a ring of writes at a time, unless the caller is about to run dry.
        const auto depth = (juce::int64) slots.size();
        const auto toWrite = processedCount - writtenCount, readAhead = readCount - processedCount;
        wake = 2 * toWrite >= depth || readAhead <= 1 || processedCount == numChunks;
    }

    if (wake)
        changed.notify_all();
}

bool RenderPipeline::finish()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return failed || writtenCount == processedCount; });
    return ! failed;
}

bool RenderPipeline::readChunk (juce::int64 index)
{
    auto& buffer = slots[(size_t) (index % (juce::int64) slots.size())];
    const auto start = index * chunk;
    const int n = samplesIn (index);
    buffer.clear();

    if (start >= inputLength)
        return true;

    const int fromFile = (int) std::min<juce::int64> (n, inputLength - start);
    const bool stereo = reader.numChannels == 2;
    const bool ok = reader.read (&buffer, 0, fromFile, start, true, stereo);

    // A mono input feeds the left channel only.
    if (! stereo)
        buffer.clear (1, 0, fromFile);

    return ok;
}

bool RenderPipeline::writeChunk (juce::int64 index)
{
    return writer.writeFromAudioSampleBuffer (slots[(size_t) (index % (juce::int64) slots.size())], 0,
                                              samplesIn (index));
}

void RenderPipeline::run()
{
    const auto depth = (juce::int64) slots.size();

    for (;;)
    {
        juce::int64 toWrite = -1, toRead = -1;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard,
                          [&]
                          {
                              return stopping || failed || writtenCount < processedCount
                                     || (readCount < numChunks && readCount - writtenCount < depth);
                          });

            if (stopping || failed)
                return;

            // Writing first frees a slot for the next read.
            if (writtenCount < processedCount)
                toWrite = writtenCount;
            else
                toRead = readCount;
        }

        const bool ok = toWrite >= 0 ? writeChunk (toWrite) : readChunk (toRead);
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! ok)
                failed = true;
            else if (toWrite >= 0)
                ++writtenCount;
            else
                ++readCount;
        }
        changed.notify_all();
    }
}
