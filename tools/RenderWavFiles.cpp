/*
 * Moves 32-bit float samples between WAV files and separate channel arrays, reading through POSIX
 * calls and writing through a JUCE stream. The reader is made by a factory that parses the chunks
 * itself and then gives way, with nullptr, unless JUCE's reader reports the same format and
 * length. The writer puts out a header for the planned length first, and its destructor rewrites
 * that header if another number of frames arrived, which works because both header forms have the
 * same size. Sample bytes are copied unswapped in both directions, so the code relies on a
 * little-endian host.
 */
#include "RenderWavFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
uint32_t le32 (const uint8_t* p) noexcept
{
    // Bytes are combined by shifts, so neither alignment nor host byte order matters. The casts
    // come before the shifts because a byte of 128 or more shifted by 24 would overflow a signed
    // int.
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint16_t le16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] | (p[1] << 8)); }

bool readFully (int fd, void* dest, size_t bytes, juce::int64 offset) noexcept
{
    auto* out = static_cast<char*> (dest);
    while (bytes > 0)
    {
        // pread may deliver less than asked, hence the loop. It takes its own offset and leaves
        // the descriptor's position alone. A return of 0 means the file ended early and counts as
        // failure.
        const auto got = pread (fd, out, bytes, (off_t) offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        bytes -= (size_t) got;
        offset += got;
    }
    return true;
}

// The sub-format of a WAVE_FORMAT_EXTENSIBLE float file.
const uint8_t kFloatSubFormat[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
} // namespace

std::unique_ptr<RawFloatWavReader> RawFloatWavReader::open (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    // From here the reader owns the descriptor, so the early returns below close it through the
    // destructor. The 0 stands for "no data chunk found yet".
    std::unique_ptr<RawFloatWavReader> reader (new RawFloatWavReader (fd, 0));
    const auto fileSize = file.getSize();

    uint8_t riff[12];
    if (! readFully (fd, riff, sizeof (riff), 0) || std::memcmp (riff, "RIFF", 4) != 0
        || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return nullptr;

    // Walks the chunks to "data"; anything unusual is left to JUCE's reader.
    bool haveFormat = false;
    int channels = 0;
    uint32_t rate = 0;
    for (juce::int64 pos = 12; pos + 8 <= fileSize;)
    {
        uint8_t head[8];
        if (! readFully (fd, head, sizeof (head), pos))
            return nullptr;
        // Widened to 64 bits, so that adding a size near 4 GiB to pos cannot wrap.
        const juce::int64 size = le32 (head + 4);

        if (std::memcmp (head, "fmt ", 4) == 0)
        {
            uint8_t fmt[40] = {};
            // Reads at most the 40 bytes of the extensible form; a longer chunk is still skipped
            // by its full size.
            if (size < 16 || ! readFully (fd, fmt, (size_t) std::min<juce::int64> (size, 40), pos + 8))
                return nullptr;
            const auto tag = le16 (fmt);
            const bool isFloat =
                tag == 3 || (tag == 0xfffe && size >= 40 && std::memcmp (fmt + 24, kFloatSubFormat, 16) == 0);
            channels = le16 (fmt + 2);
            rate = le32 (fmt + 4);
            // The block size must agree with the channel count, 4 bytes for mono and 8 for stereo,
            // because readSamples computes its file offsets from it.
            if (! isFloat || le16 (fmt + 14) != 32 || le16 (fmt + 12) != channels * 4 || channels < 1
                || channels > 2)
                return nullptr;
            haveFormat = true;
        }
        else if (std::memcmp (head, "data", 4) == 0)
        {
            // The format has to be known before the data, since the frame count depends on the
            // channel count.
            if (! haveFormat || pos + 8 + size > fileSize)
                return nullptr;
            reader->dataStart = pos + 8;
            // 8000 bytes of stereo make 1000 frames; an incomplete last frame is dropped by the
            // division.
            reader->lengthInSamples = size / (channels * 4);
            break;
        }

        // RIFF chunks are padded to an even length: a chunk of 5 bytes advances pos by 8 + 5 + 1 =
        // 14.
        pos += 8 + size + (size & 1);
    }

    if (! haveFormat || reader->dataStart == 0)
        return nullptr;

    reader->numChannels = (unsigned) channels;
    reader->sampleRate = rate;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;

    // Only where JUCE's own reader sees the same file, so both paths give the same render.
    juce::WavAudioFormat wav;
    // The true makes JUCE delete the stream if no reader results, so releasing it here leaks
    // nothing.
    std::unique_ptr<juce::AudioFormatReader> check (
        wav.createReaderFor (file.createInputStream().release(), true));
    if (check == nullptr || check->numChannels != reader->numChannels
        || check->sampleRate != reader->sampleRate || check->lengthInSamples != reader->lengthInSamples
        || ! check->usesFloatingPointData || check->bitsPerSample != 32)
        return nullptr;

    return reader;
}

// The base class gets no stream, because the samples are read through the descriptor.
RawFloatWavReader::RawFloatWavReader (int fileDescriptor, juce::int64 start)
    : juce::AudioFormatReader (nullptr, "WAV file")
    , fd (fileDescriptor)
    , dataStart (start)
{
}

RawFloatWavReader::~RawFloatWavReader() { ::close (fd); }

bool RawFloatWavReader::readSamples (int* const* destChannels, int numDestChannels,
                                     int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                     int numSamples)
{
    // Zeroes the part of the request that lies past the end of the file and shortens numSamples to
    // match; nothing may be left to read afterwards.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    const int channels = (int) numChannels;
    interleaved.resize ((size_t) numSamples * (size_t) channels);
    // In a stereo file, frame 100 starts 800 bytes after dataStart.
    if (! readFully (fd, interleaved.data(), interleaved.size() * sizeof (float),
                     dataStart + startSampleInFile * channels * (juce::int64) sizeof (float)))
        return false;

    // Destination channels beyond the file's own are left untouched here, and a null pointer marks
    // a channel the caller does not want.
    for (int c = 0; c < std::min (numDestChannels, channels); ++c)
    {
        auto* dest = destChannels[c];
        if (dest == nullptr)
            continue;
        // The int pointers carry float bits, as JUCE expects of a reader that sets
        // usesFloatingPointData.
        auto* out = reinterpret_cast<float*> (dest + startOffsetInDestBuffer);
        const float* in = interleaved.data() + c;
        for (int i = 0; i < numSamples; ++i)
            out[i] = in[i * channels];
    }
    return true;
}

juce::MemoryBlock FloatWavWriter::header (double sampleRate, juce::int64 frames)
{
    juce::MemoryOutputStream out;
    const juce::uint64 dataBytes = (juce::uint64) frames * 8;
    const bool rf64 = dataBytes >= 0x100000000ULL;
    // Counts the bytes after the first eight: 1000 frames hold 8000 bytes, so the size is 8096 and
    // the file 8104. The terms follow the RF64 chunks, but the RIFF layout adds up to the same 104
    // header bytes.
    auto riffSize = (juce::int64) (4 + 8 + 40 + 8 + dataBytes + (dataBytes & 1) + (8 + 28));
    riffSize += riffSize & 1;

    out.write (rf64 ? "RF64" : "RIFF", 4);
    // In RF64 the 32-bit size fields hold -1, and the true sizes stand in the ds64 chunk.
    out.writeInt (rf64 ? -1 : (int) riffSize);
    out.write ("WAVE", 4);

    // The padding keeps the header one size, so a file that grows past 4 GiB can become RF64.
    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (riffSize);
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeRepeatedByte (0, 12);
        out.write ("fmt ", 4);
        out.writeInt (40);
        out.writeShort ((short) (uint16_t) 0xfffe);
    }
    else
    {
        out.write ("JUNK", 4);
        // 8 + 52 bytes here and 8 + 16 for the format equal the 8 + 28 and 8 + 40 of the other
        // branch.
        out.writeInt (52);
        out.writeRepeatedByte (0, 52);
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (3);
    }

    out.writeShort (2);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (8.0 * sampleRate));
    out.writeShort (8);
    out.writeShort (32);

    if (rf64)
    {
        // These 24 bytes extend the format chunk from 16 to the 40 announced above.
        out.writeShort (22);
        out.writeShort (32);
        out.writeInt (0);
        out.write (kFloatSubFormat, sizeof (kFloatSubFormat));
    }

    out.write ("data", 4);
    out.writeInt (rf64 ? -1 : (int) dataBytes);
    return out.getMemoryBlock();
}

FloatWavWriter::FloatWavWriter (juce::OutputStream* stream, double rate, juce::int64 plannedFrames)
    : juce::AudioFormatWriter (stream, "WAV file", rate, 2, 32)
    , planned (plannedFrames)
{
    usesFloatingPointData = true;
    const auto head = header (sampleRate, planned);
    // A header that could not be written makes later calls to write return false.
    failed = ! output->write (head.getData(), head.getSize());
}

FloatWavWriter::~FloatWavWriter()
{
    // The base class deletes the stream after this body, so it can still be used here. The samples
    // stay in place, as the new header exactly covers the old one.
    if (written != planned && output->setPosition (0))
    {
        const auto head = header (sampleRate, written);
        output->write (head.getData(), head.getSize());
    }
}

bool FloatWavWriter::write (const int** samplesToWrite, int numSamples)
{
    if (failed)
        return false;

    // A float writer is handed the floats' bits through these pointers.
    const auto* left = reinterpret_cast<const float*> (samplesToWrite[0]);
    // A null second channel means mono input, which is then written to both sides.
    const auto* right =
        samplesToWrite[1] != nullptr ? reinterpret_cast<const float*> (samplesToWrite[1]) : left;
    interleaved.resize ((size_t) numSamples * 2);
    for (int i = 0; i < numSamples; ++i)
    {
        interleaved[(size_t) (2 * i)] = left[i];
        interleaved[(size_t) (2 * i + 1)] = right[i];
    }

    if (! output->write (interleaved.data(), interleaved.size() * sizeof (float)))
    {
        failed = true;
        return false;
    }

    // Counts complete blocks alone, so the mended header never claims a block whose write failed.
    written += numSamples;
    return true;
}

bool FloatWavWriter::flush()
{
    // Every write went straight to the file; the stream's own flush would also force it to disk.
    return ! failed;
}
