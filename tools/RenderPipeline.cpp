#include "RenderPipeline.h"

#include <algorithm>

RenderPipeline::RenderPipeline (int chunkSize, int ringDepth)
    : chunk (chunkSize)
    , depth (ringDepth)
{
    // Allocated here, from the caller's heap (huge pages in the tool), but first touched on the thread.
    slots.reserve ((size_t) depth);
    for (int i = 0; i < depth; ++i)
        slots.emplace_back (2, chunk);

    thread = std::thread ([this] { run(); });
}

RenderPipeline::RenderPipeline (juce::AudioFormatReader& source, juce::AudioFormatWriter& target,
                                juce::int64 inputSamples, juce::int64 totalSamples, int chunkSize,
                                int ringDepth)
    : RenderPipeline (chunkSize, ringDepth)
{
    begin (source, target, inputSamples, totalSamples);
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

void RenderPipeline::begin (juce::AudioFormatReader& source, juce::AudioFormatWriter& target,
                            juce::int64 inputSamples, juce::int64 totalSamples)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        jassert (reader == nullptr);
        reader = &source;
        writer = &target;
        inputLength = inputSamples;
        totalLength = totalSamples;
        numChunks = (totalSamples + chunk - 1) / chunk;
        readCount = processedCount = writtenCount = 0;
        failed = false;
    }
    changed.notify_all();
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
    return &slots[(size_t) (processedCount % depth)];
}

void RenderPipeline::done()
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++processedCount;

        // Waking the I/O thread is a system call that costs as much as reading a chunk, so it is
        // woken for half a ring of writes at a time, unless the caller is about to run dry.
        const auto toWrite = processedCount - writtenCount, readAhead = readCount - processedCount;
        wake = 2 * toWrite >= depth || readAhead <= 1 || processedCount == numChunks;
    }

    if (wake)
        changed.notify_all();
}

bool RenderPipeline::finish()
{
    std::unique_lock<std::mutex> guard (lock);
    // done() may have left the last writes to a later wake-up.
    changed.notify_all();
    changed.wait (guard, [this] { return (failed || writtenCount == processedCount) && ! busy; });

    // Chunks read ahead of a render given up early are dropped with it.
    reader = nullptr;
    writer = nullptr;
    return ! failed;
}

bool RenderPipeline::readChunk (juce::int64 index)
{
    auto& buffer = slots[(size_t) (index % depth)];
    const auto start = index * chunk;
    const int n = samplesIn (index);
    buffer.clear();

    if (start >= inputLength)
        return true;

    const int fromFile = (int) std::min<juce::int64> (n, inputLength - start);
    const bool stereo = reader->numChannels == 2;
    const bool ok = reader->read (&buffer, 0, fromFile, start, true, stereo);

    // A mono input feeds the left channel only.
    if (! stereo)
        buffer.clear (1, 0, fromFile);

    return ok;
}

bool RenderPipeline::writeChunk (juce::int64 index)
{
    return writer->writeFromAudioSampleBuffer (slots[(size_t) (index % depth)], 0, samplesIn (index));
}

void RenderPipeline::run()
{
    // Filled here, so that their first touch is paid on this thread while the caller builds the
    // plug-in. The caller sees them only through chunks read after this, under the lock.
    for (auto& slot : slots)
        for (int c = 0; c < 2; ++c)
            std::fill_n (slot.getWritePointer (c), chunk, 0.0f);

    for (;;)
    {
        juce::int64 toWrite = -1, toRead = -1;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard,
                          [&]
                          {
                              return stopping
                                     || (reader != nullptr && ! failed
                                         && (writtenCount < processedCount
                                             || (readCount < numChunks && readCount - writtenCount < depth)));
                          });

            if (stopping)
                return;

            // Writing first frees a slot for the next read.
            if (writtenCount < processedCount)
                toWrite = writtenCount;
            else
                toRead = readCount;

            busy = true;
        }

        const bool ok = toWrite >= 0 ? writeChunk (toWrite) : readChunk (toRead);
        {
            const std::lock_guard<std::mutex> guard (lock);
            busy = false;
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
