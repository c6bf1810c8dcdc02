#include "RenderWavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
juce::AudioBuffer<float> testSignal (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            b.setSample (c, n,
                         0.7f * std::sin (0.0123f * (float) n * (float) (c + 1)) + 1.0e-30f * (float) n);
    return b;
}

/** What the writer under test, or JUCE's, makes of the signal written in pieces of 1000 frames. */
juce::MemoryBlock writeWith (bool ours, double rate, int frames)
{
    juce::MemoryBlock data;
    auto* stream = new juce::MemoryOutputStream (data, false);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (ours)
        writer = std::make_unique<FloatWavWriter> (stream, rate, frames);
    else
        writer.reset (juce::WavAudioFormat().createWriterFor (stream, rate, 2, 32, {}, 0));

    const auto signal = testSignal (2, frames);
    for (int start = 0; start < frames; start += 1000)
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (signal, start, std::min (1000, frames - start)));
    writer.reset();
    return data;
}

std::unique_ptr<juce::AudioFormatReader> juceReader (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}

class RawReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile ("kestrune-wav-test");
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeFile (const juce::String& name, int channels, int bits, int length,
                          const juce::StringPairArray& metadata = {})
    {
        auto file = dir.getChildFile (name);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (file), 44100.0, (unsigned) channels, bits, metadata, 0));
        writer->writeFromAudioSampleBuffer (testSignal (channels, length), 0, length);
        return file;
    }

    juce::File dir;
};
} // namespace

TEST (FloatWavWriter, FilesAreByteForByteWhatJuceWrites)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int frames : { 0, 1, 999, 1000, 25001 })
        {
            const auto ours = writeWith (true, rate, frames);
            const auto theirs = writeWith (false, rate, frames);
            EXPECT_EQ (ours.getSize(), 104 + 8 * (size_t) frames);
            EXPECT_TRUE (ours == theirs) << rate << " Hz, " << frames << " frames";
        }
}

TEST (FloatWavWriter, HeaderFollowsWhatWasWrittenWhenThePlanFails)
{
    // Fewer frames than planned, as when a render stops early: the file still reads as what it holds.
    juce::MemoryBlock data;
    {
        FloatWavWriter writer (new juce::MemoryOutputStream (data, false), 48000.0, 5000);
        const auto signal = testSignal (2, 1200);
        ASSERT_TRUE (writer.writeFromAudioSampleBuffer (signal, 0, 1200));
    }
    auto reader = std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (data, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1200);
    EXPECT_TRUE (data == writeWith (false, 48000.0, 1200));
    juce::AudioBuffer<float> back (2, 1200);
    reader->read (&back, 0, 1200, 0, true, true);
    EXPECT_EQ (back.getSample (1, 1199), testSignal (2, 1200).getSample (1, 1199));
}

TEST (FloatWavWriter, FilesOfFourGigabytesAndMoreGetAnRf64HeaderJuceReads)
{
    // Just below the limit the sizes still fit the plain header's 32-bit fields.
    const juce::int64 largestPlain = 0x1fffffff;
    const auto plain = FloatWavWriter::header (96000.0, largestPlain);
    ASSERT_EQ (plain.getSize(), 104u);
    EXPECT_EQ (std::memcmp (plain.getData(), "RIFF", 4), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (plain.getData()) + 96, "data", 4), 0);
    EXPECT_EQ (
        (juce::uint32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (plain.getData()) + 100),
        (juce::uint32) (largestPlain * 8));

    for (juce::int64 frames : { largestPlain + 1, (juce::int64) 3000000000 })
    {
        const auto head = FloatWavWriter::header (96000.0, frames);
        ASSERT_EQ (head.getSize(), 104u);
        EXPECT_EQ (std::memcmp (head.getData(), "RF64", 4), 0) << frames;

        auto reader = std::unique_ptr<juce::AudioFormatReader> (
            juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (head, true), true));
        ASSERT_NE (reader, nullptr) << frames;
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 96000.0);
        EXPECT_TRUE (reader->usesFloatingPointData);
    }
}

TEST_F (RawReaderTest, ReadsFloatFilesExactlyAsJuceDoes)
{
    juce::StringPairArray withChunks;
    withChunks.set (juce::WavAudioFormat::bwavDescription, "a chunk before the samples");

    struct Case
    {
        const char* name;
        int channels;
        juce::StringPairArray metadata;
    };
    for (const auto& c :
         { Case{ "stereo.wav", 2, {} }, Case{ "mono.wav", 1, {} }, Case{ "bext.wav", 2, withChunks } })
    {
        const auto file = writeFile (c.name, c.channels, 32, 7000, c.metadata);
        auto ours = RawFloatWavReader::open (file);
        auto theirs = juceReader (file);
        ASSERT_NE (ours, nullptr) << c.name;
        EXPECT_EQ (ours->numChannels, theirs->numChannels);
        EXPECT_EQ (ours->sampleRate, theirs->sampleRate);
        EXPECT_EQ (ours->lengthInSamples, theirs->lengthInSamples);

        // Reads from the middle, across the end and wholly past it.
        for (juce::int64 start :
             { (juce::int64) 0, (juce::int64) 1234, (juce::int64) 6500, (juce::int64) 9000 })
        {
            juce::AudioBuffer<float> a (2, 1000), b (2, 1000);
            a.clear();
            b.clear();
            EXPECT_TRUE (ours->read (&a, 0, 1000, start, true, true));
            EXPECT_TRUE (theirs->read (&b, 0, 1000, start, true, true));
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 1000 * sizeof (float)),
                           0)
                    << c.name << " from " << start << ", channel " << ch;
        }
    }
}

TEST_F (RawReaderTest, LeavesEverythingElseToJuce)
{
    const auto pcm = writeFile ("pcm24.wav", 2, 24, 1000);
    EXPECT_EQ (RawFloatWavReader::open (pcm), nullptr) << "24-bit integer";

    // Cut inside the samples: JUCE's reader decides what such a file holds.
    const auto whole = writeFile ("whole.wav", 2, 32, 1000);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = dir.getChildFile ("cut.wav");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() - 100));
    EXPECT_EQ (RawFloatWavReader::open (cut), nullptr) << "truncated";

    const auto text = dir.getChildFile ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("RIFF, but not really"));
    EXPECT_EQ (RawFloatWavReader::open (text), nullptr) << "not a WAV file";
    EXPECT_EQ (RawFloatWavReader::open (dir.getChildFile ("missing.wav")), nullptr) << "missing";
}
