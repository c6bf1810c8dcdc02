#include "KestruneClapState.h"

#include <algorithm>

namespace kestrune::clap
{
bool writeStateStream (const clap_ostream_t* stream, const void* data, size_t size)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < size;)
    {
        const auto written = stream->write (stream, bytes + done, size - done);
        // More than was offered is a broken stream too.
        if (written <= 0 || (size_t) written > size - done)
            return false;
        done += (size_t) written;
    }
    return true;
}

bool readStateStream (const clap_istream_t* stream, juce::MemoryBlock& bytes, size_t maxBytes)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;
    juce::MemoryOutputStream collected;
    char buffer[4096];
    for (;;)
    {
        const auto read = stream->read (stream, buffer, sizeof (buffer));
        if (read < 0 || read > (int64_t) sizeof (buffer))
            return false;
        if (read == 0)
            break;
        collected.write (buffer, (size_t) read);
        if (collected.getDataSize() > maxBytes)
            return false;
    }
    bytes = collected.getMemoryBlock();
    return true;
}

bool readState (const clap_istream_t* stream, vst3::ComponentState& state)
{
    juce::MemoryBlock bytes;
    return readStateStream (stream, bytes)
           && vst3::readComponentState (bytes.getData(), bytes.getSize(), state);
}
} // namespace kestrune::clap
