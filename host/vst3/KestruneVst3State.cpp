#include "KestruneVst3State.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <string_view>

namespace kestrune::vst3
{
namespace
{
constexpr const char* kJuceTrailer = "JUCEPrivateData";
/** JUCE's binary XML: this, the text's length with its zero byte, the text, a zero byte. */
constexpr const char* kBlobMagic = "VC2!";
/** Our bypass, as a processing instruction in front of the settings element. */
constexpr const char* kBypassInstruction = "kestrune-vst3";
/** The older format's bank header in front of the blob, after its own 16-byte preamble. */
constexpr size_t kBankHeaderSize = 160;
/** Where the blob's size sits in that bank header. */
constexpr size_t kBankChunkSizeOffset = 156;

uint32_t bigEndianAt (const char* p) noexcept { return juce::ByteOrder::bigEndianInt (p); }

bool startsWith (const char* data, size_t size, const char* magic) noexcept
{
    const auto n = std::strlen (magic);
    return size >= n && std::memcmp (data, magic, n) == 0;
}

/** A '<' cannot stand in an attribute value, so the instruction is found only where written. */
bool hasBypassInstruction (const char* data, size_t size)
{
    return std::string_view (data, size).find (std::string ("<?") + kBypassInstruction + " bypassed=\"1\"?>")
           != std::string_view::npos;
}

bool hasJuceTrailer (const char* data, size_t size) noexcept
{
    const auto nameLength = std::strlen (kJuceTrailer);
    return size >= nameLength && std::memcmp (data + size - nameLength, kJuceTrailer, nameLength) == 0;
}

/** The bypass in JUCE's private-data tree (its binary ValueTree form: type name, property count, then
    name, value size, type marker and value per property). Walked by hand and only as far as the
    bypass: the tree's own reader trusts the counts it reads, so a forged count makes it loop for as
    long as the count says. */
bool bypassFromJuceTree (const char* data, size_t size)
{
    constexpr int kVarInt = 1, kVarTrue = 2;
    juce::MemoryInputStream in (data, size, false);
    if (in.readString() != kJuceTrailer)
        return false;

    const int numProperties = in.readCompressedInt();
    for (int i = 0; i < numProperties && ! in.isExhausted(); ++i)
    {
        const auto name = in.readString();
        const int valueSize = in.readCompressedInt();
        if (valueSize <= 0 || (juce::int64) valueSize > in.getNumBytesRemaining())
            return false;
        const int marker = in.readByte();
        if (name == "Bypass")
            return marker == kVarTrue || (marker == kVarInt && valueSize == 5 && in.readInt() != 0);
        in.skipNextBytes (valueSize - 1);
    }
    return false;
}

/** JUCE's wrapper's own layout: the blob, eight zero bytes, a ValueTree with the bypass, the tree's
    size as a 64-bit number, then the trailer's name. */
bool readJuceBlob (const char* data, size_t size, ComponentState& result)
{
    result = {};
    result.kind = ComponentState::Kind::processorBlob;

    const auto nameLength = std::strlen (kJuceTrailer);
    if (size >= nameLength + 2 * sizeof (juce::int64)
        && std::memcmp (data + size - nameLength, kJuceTrailer, nameLength) == 0)
    {
        const auto treeSize =
            (juce::uint64) juce::ByteOrder::littleEndianInt64 (data + size - nameLength - 8);
        const auto framing = (juce::uint64) nameLength + 2 * sizeof (juce::int64);
        if (treeSize > size - framing)
            return false;

        const auto treeStart = size - nameLength - 8 - (size_t) treeSize;
        result.bypassed = bypassFromJuceTree (data + treeStart, (size_t) treeSize);
        size = treeStart - sizeof (juce::int64);
    }

    // The processor's blob is JUCE's binary XML; anything else is not a state of ours.
    if (! startsWith (data, size, kBlobMagic))
        return false;
    result.payload.replaceAll (data, size);
    return true;
}

bool readBank (const char* data, size_t size, ComponentState& result)
{
    if (size < kBankHeaderSize || ! startsWith (data, size, "CcnK") || std::memcmp (data + 8, "FBCh", 4) != 0)
        return false;

    const auto declared = (size_t) bigEndianAt (data + kBankChunkSizeOffset);
    return readJuceBlob (data + kBankHeaderSize, std::min (declared, size - kBankHeaderSize), result);
}

bool readWrapped (const char* data, size_t size, ComponentState& result)
{
    if (startsWith (data, size, "VstW"))
    {
        if (size < 8)
            return false;
        const auto headerSize = (size_t) bigEndianAt (data + 4) + 8;
        return headerSize <= size && readBank (data + headerSize, size - headerSize, result);
    }

    if (startsWith (data, size, "CcnK"))
        return readBank (data, size, result);

    return false;
}

/** The component state inside a whole .vstpreset file. */
bool readPresetFile (const char* data, size_t size, ComponentState& result)
{
    constexpr size_t kHeaderSize = 48;
    if (size < kHeaderSize)
        return false;

    const auto list = (juce::uint64) juce::ByteOrder::littleEndianInt64 (data + 40);
    if (list < kHeaderSize || list > size - 8 || std::memcmp (data + list, "List", 4) != 0)
        return false;

    const auto count = (juce::uint64) juce::ByteOrder::littleEndianInt (data + list + 4);
    for (juce::uint64 i = 0; i < count && list + 8 + 20 * (i + 1) <= size; ++i)
    {
        const char* entry = data + list + 8 + 20 * i;
        const auto offset = (juce::uint64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::uint64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        if (std::memcmp (entry, "Comp", 4) == 0 && offset <= size && length <= size - offset
            && ! startsWith (data + offset, (size_t) length, "VST3"))
            return readComponentState (data + offset, (size_t) length, result);
    }
    return false;
}
} // namespace

juce::MemoryBlock writeComponentState (const juce::String& documentText, bool bypassed)
{
    // After the XML declaration, where every XML reader takes a processing instruction.
    const juce::String instruction =
        juce::String ("<?") + kBypassInstruction + " bypassed=\"" + (bypassed ? "1" : "0") + "\"?>";
    const bool declared = documentText.startsWith ("<?xml");
    const int at = declared ? documentText.indexOf ("?>") + 2 : 0;
    const auto text = documentText.substring (0, at) + instruction + documentText.substring (at);

    // JUCE's binary framing of XML, as the processors' own host state has it.
    const auto length = text.getNumBytesAsUTF8() + 1;
    juce::MemoryOutputStream out;
    out.write (kBlobMagic, 4);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), length);
    return out.getMemoryBlock();
}

bool readComponentState (const void* data, size_t size, ComponentState& result)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || size == 0)
        return false;

    if (bytes[0] == '<')
    {
        result = {};
        result.payload.replaceAll (bytes, size);
        result.bypassed = hasBypassInstruction (bytes, size);
        return true;
    }

    if (startsWith (bytes, size, kBlobMagic) && ! hasJuceTrailer (bytes, size))
    {
        result = {};
        result.kind = ComponentState::Kind::processorBlob;
        result.payload.replaceAll (bytes, size);
        result.bypassed = hasBypassInstruction (bytes, size);
        return true;
    }

    if (startsWith (bytes, size, "VST3"))
        return readPresetFile (bytes, size, result);

    if (readWrapped (bytes, size, result))
        return true;

    return readJuceBlob (bytes, size, result);
}
} // namespace kestrune::vst3
