#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads a WAV file of 32-bit float samples with one large read per call, straight from the file
    into the caller's channels: the samples are the file's bits, exactly as JUCE's reader gives them,
    without its small intermediate copies. */
class RawFloatWavReader : public juce::AudioFormatReader
{
public:
    /** A reader for a plain RIFF WAV file of one or two channels of 32-bit floats whose header JUCE
        reads the same way, else nullptr (the caller then uses JUCE's readers). */
    static std::unique_ptr<RawFloatWavReader> open (const juce::File& file);

    ~RawFloatWavReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    RawFloatWavReader (int fileDescriptor, juce::int64 dataStart);

    int fd;
    juce::int64 dataStart;
    std::vector<float> interleaved;
};

/** Writes a stereo WAV file of 32-bit floats whose length is known before the first sample: the
    header is written first with its final sizes, and each block is interleaved and written in one
    call. The file is byte for byte what JUCE's WAV writer makes of the same samples. */
class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    /** Takes ownership of the stream, which must be empty and able to seek. */
    FloatWavWriter (juce::OutputStream* stream, double rate, juce::int64 plannedFrames);

    /** Mends the header if fewer or more frames than planned were written. */
    ~FloatWavWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;
    bool flush() override;

    /** The 104 header bytes JUCE's writer puts before the samples of a stereo float file. */
    static juce::MemoryBlock header (double sampleRate, juce::int64 frames);

private:
    juce::int64 planned, written = 0;
    bool failed = false;
    std::vector<float> interleaved;
};
