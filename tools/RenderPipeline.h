#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/** Reads the input ahead and writes the output behind on a thread of its own, so that on a
    machine with a spare core a render takes little more than the plug-in's processing.

    The render is cut into chunks of whole host blocks. The caller takes each chunk in order with
    next(), processes it in place and hands it back with done(); the chunk then goes to the writer
    while the next ones are already read. Past the end of the input a chunk holds silence, and a
    mono input leaves the right channel silent.

    One pipeline serves the files of a batch one after another. Its thread starts, and fills its
    chunk memory, as soon as it is made, so made before the plug-in is built that work is done on
    the other core. */
class RenderPipeline
{
public:
    /** Starts the thread, which waits for begin(). */
    explicit RenderPipeline (int chunkSize, int depth = 4);

    /** Convenience for one render: the pipeline begun with these. */
    RenderPipeline (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer, juce::int64 inputLength,
                    juce::int64 totalLength, int chunkSize, int depth = 4);

    /** Stops the thread; what was not written by finish() is dropped. */
    ~RenderPipeline();

    /** Starts a render. The reader and writer belong to the thread until finish() returns. */
    void begin (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer, juce::int64 inputLength,
                juce::int64 totalLength);

    /** The next chunk and where it starts in the render, or nullptr at the end or after a failed
        read or write. */
    juce::AudioBuffer<float>* next (int& numSamples, juce::int64& start);

    /** Hands the chunk from the last next() back to be written. */
    void done();

    /** Waits until every chunk handed back is written and ends the render, after which begin() may
        start another; false if a read or a write failed. */
    bool finish();

    RenderPipeline (const RenderPipeline&) = delete;
    RenderPipeline& operator= (const RenderPipeline&) = delete;

private:
    void run();
    bool readChunk (juce::int64 index);
    bool writeChunk (juce::int64 index);
    int samplesIn (juce::int64 index) const noexcept;

    const int chunk, depth;
    std::vector<juce::AudioBuffer<float>> slots;

    std::mutex lock;
    std::condition_variable changed;

    // The render under way, set by begin() and cleared by finish().
    juce::AudioFormatReader* reader = nullptr;
    juce::AudioFormatWriter* writer = nullptr;
    juce::int64 inputLength = 0, totalLength = 0, numChunks = 0;
    // Chunks read, handed back by the caller and written, in order; a chunk's slot is index % depth.
    juce::int64 readCount = 0, processedCount = 0, writtenCount = 0;
    bool failed = false, stopping = false;
    /** The thread is reading or writing outside the lock. */
    bool busy = false;

    std::thread thread;
};
