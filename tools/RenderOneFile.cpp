#include "RenderOneFile.h"

#include "RenderPipeline.h"
#include "RenderWavFiles.h"

#include "KestruneSampleRate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace
{
/** Reports a fixed tempo, so tempo-synced delays have something to follow. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double bpmToReport)
        : bpm (bpmToReport)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (samplePosition);
        info.setIsPlaying (true);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }

private:
    double bpm;
    juce::int64 samplePosition = 0;
};

class ProgressLine
{
public:
    ProgressLine (std::ostream& stream, juce::int64 total, juce::String prefixToShow)
        : err (stream)
        , totalSamples (total)
        , prefix (std::move (prefixToShow))
        , enabled (total > 0 && isatty (STDERR_FILENO) != 0)
    {
    }

    void update (juce::int64 done)
    {
        if (! enabled)
            return;

        const int percent = (int) (100 * done / totalSamples);
        if (percent != lastPercent)
        {
            lastPercent = percent;
            err << '\r' << prefix << percent << " %" << std::flush;
        }
    }

    void finish()
    {
        if (enabled && lastPercent >= 0)
            err << '\r' << std::string ((size_t) prefix.length() + 6, ' ') << '\r' << std::flush;
    }

private:
    std::ostream& err;
    juce::int64 totalSamples;
    juce::String prefix;
    bool enabled;
    int lastPercent = -1;
};

double threadCpuSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

} // namespace

namespace kestrune::render
{
double wallSeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Files are read and written in chunks of whole host blocks, so small blocks cost no extra I/O
// and the blocks the plug-in sees are the same whatever the chunk size.
int chunkFrames (int block) noexcept { return block * std::max (1, 32768 / block); }

bool renderFile (KestruneProcessorCore& processor, RenderPipeline& pipeline, const RenderOptions& options,
                 const std::vector<RenderChange>& changes, const juce::File& input, const juce::File& target,
                 const juce::String& failurePrefix, const juce::String& progressPrefix, std::ostream& err,
                 RenderTimes& times)
{
    const auto renderStart = wallSeconds();

    auto fail = [&] (const juce::String& message)
    {
        err << "kestrune-render: " << failurePrefix << message << '\n';
        return false;
    };

    if (! input.existsAsFile())
        return fail ("cannot read input " + input.getFullPathName());

    // Float WAV, what renders are usually made of, is read in large pieces; the rest through JUCE.
    std::unique_ptr<juce::AudioFormatReader> reader = RawFloatWavReader::open (input);
    if (reader == nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The readers ask for a few kilobytes at a time; unbuffered, each would be a system call.
        reader.reset (formats.createReaderFor (
            std::make_unique<juce::BufferedInputStream> (new juce::FileInputStream (input), 1 << 18, true)));
    }

    if (reader == nullptr)
        return fail ("not an audio file JUCE can read: " + input.getFullPathName());

    const int inChannels = (int) reader->numChannels;
    const double rate = reader->sampleRate;

    if (inChannels < 1 || inChannels > 2)
        return fail ("input must be mono or stereo, it has " + juce::String (inChannels) + " channels");
    if (! kestrune::isSupportedSampleRate (rate))
        return fail ("unsupported sample rate "
                     + (std::abs (rate) < 1e15 && rate == std::floor (rate)
                            ? juce::String ((juce::int64) rate)
                            : juce::String (rate))
                     + " Hz in " + input.getFullPathName() + "; the plug-ins run at "
                     + juce::String ((int) kestrune::kMinSampleRate) + " to "
                     + juce::String ((int) kestrune::kMaxSampleRate) + " Hz");

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 totalLength = inputLength + (juce::int64) std::llround (options.tailSeconds * rate);

    // Where each timed change lands; past the end of the render it could never apply.
    std::vector<juce::int64> changeAt;
    for (const auto& change : changes)
    {
        const auto at =
            change.seconds < 0.0 ? juce::int64 (-1) : (juce::int64) std::llround (change.seconds * rate);
        if (at > totalLength)
            return fail (change.text + " lies after the end of the render at "
                         + juce::String ((double) totalLength / rate, 3) + " s (input plus --tail)");
        changeAt.push_back (at);
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    if (! processor.setBusesLayout (layout))
        return fail (juce::String ("the plug-in refuses a ") + (inChannels == 1 ? "mono" : "stereo")
                     + " input with a stereo output");

    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return fail ("cannot write output " + target.getFullPathName());

    // Written beside the target and moved over it at the end: a failed run leaves no partial file.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".part");
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        // Unbuffered: the writer hands over large blocks. A stale part file from a run that was killed
        // is removed first, so nothing needs truncating: truncating, like flushing, forces the file to
        // disk, which for an offline render that can be made again costs more than the render itself.
        temp.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (temp, 0);
        if (! stream->openedOk() || stream->getPosition() != 0)
        {
            stream.reset();
            temp.deleteFile();
            return fail ("cannot write output " + target.getFullPathName());
        }

        writer = std::make_unique<FloatWavWriter> (stream.release(), rate, totalLength);
    }

    const int block = options.blockSize;
    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.bpm > 0.0)
    {
        playHead = std::make_unique<FixedTempoPlayHead> (options.bpm);
        processor.setPlayHead (playHead.get());
    }

    // Reading starts while the plug-in prepares, which at a new rate means new delay memory.
    pipeline.begin (*reader, *writer, inputLength, totalLength);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::MidiBuffer midi;
    ProgressLine progress (err, totalLength, progressPrefix);
    size_t nextChange = 0;
    bool ok = true;
    {
        int n = 0;
        juce::int64 chunkStart = 0;

        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        while (auto* chunkBuffer = pipeline.next (n, chunkStart))
        {
            // Timed per chunk: a clock read per block would cost more than a one-sample block.
            const auto chunkWall = wallSeconds();
            const auto chunkCpu = threadCpuSeconds();

            for (int offset = 0; offset < n; offset += block)
            {
                const juce::int64 pos = chunkStart + offset;

                // Host automation lands between blocks: before the first block at or after its sample.
                for (; nextChange < changes.size() && changeAt[nextChange] <= pos; ++nextChange)
                    if (changeAt[nextChange] >= 0)
                        processor.setParameter (changes[nextChange].index, changes[nextChange].normalised);

                juce::AudioBuffer<float> hostBlock (chunkBuffer->getArrayOfWritePointers(), 2, offset,
                                                    std::min (block, n - offset));
                if (options.bypass)
                    processor.processBlockBypassed (hostBlock, midi);
                else
                    processor.processBlock (hostBlock, midi);

                if (playHead != nullptr)
                    playHead->advance (hostBlock.getNumSamples());
            }

            times.pluginSeconds += wallSeconds() - chunkWall;
            times.pluginCpuSeconds += threadCpuSeconds() - chunkCpu;
            pipeline.done();
            progress.update (chunkStart + n);
        }
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        ok = pipeline.finish();
    }

    progress.finish();
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    ok = writer->flush() && ok;
    writer.reset();

    if (! ok || ! temp.moveFileTo (target))
    {
        temp.deleteFile();
        return fail ("failed while writing " + target.getFullPathName());
    }

    times.audioSeconds = (double) totalLength / rate;
    times.wallSeconds = wallSeconds() - renderStart;
    return true;
}
} // namespace kestrune::render
