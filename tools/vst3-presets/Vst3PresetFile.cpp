#include "Vst3PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace kestrune::vst3
{
namespace
{
/** Upper-case hex digits, zero-padded to digits. */
juce::String hex (uint32_t value, int digits)
{
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', digits).toUpperCase();
}

/** Four characters as the older format's big-endian magic numbers hold them. */
void writeMagic (juce::OutputStream& out, const char* fourCharacters) { out.write (fourCharacters, 4); }

/** The state JUCE's wrapper keeps beside the processor's: a trailer with the bypass, found again
    from the end by its identifier. */
void writePrivateData (juce::OutputStream& out)
{
    static constexpr const char* kIdentifier = "JUCEPrivateData";

    juce::MemoryOutputStream data;
    data.writeInt64 (0);
    juce::ValueTree privateData (kIdentifier);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (data);
    const auto size = (juce::int64) (data.getDataSize() - sizeof (juce::int64));
    data.writeInt64 (size);
    data << kIdentifier;

    out << data.getMemoryBlock();
}
} // namespace

juce::String componentClassId (const WrapperIdentity& identity)
{
    if (! identity.replacesVst2)
        return "ABCDEF019182FAEB" + hex (identity.manufacturerCode, 8) + hex (identity.pluginCode, 8);

    // Derived from the older format's ID, so that hosts take the VST3 for the plug-in it replaces:
    // "VST", the ID, then the name's first nine bytes with capitals lowered, all as hex.
    auto id = "565354" + hex (identity.vst2UniqueId, 8);
    const auto length = std::strlen (identity.pluginName);

    for (size_t i = 0; i < 9; ++i)
    {
        auto c = i < length ? (uint8_t) identity.pluginName[i] : (uint8_t) 0;
        if (c >= 'A' && c <= 'Z')
            c = (uint8_t) (c + 'a' - 'A');
        id << hex (c, 2);
    }

    return id;
}

juce::MemoryBlock componentState (const WrapperIdentity& identity, const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream state;
    state << processorState;
    writePrivateData (state);

    if (! identity.replacesVst2)
        return state.getMemoryBlock();

    const auto size = (int) state.getDataSize();
    constexpr int kBankHeaderSize = 160;

    juce::MemoryOutputStream out;
    writeMagic (out, "VstW");
    out.writeIntBigEndian (8); // header size
    out.writeIntBigEndian (1); // version
    out.writeIntBigEndian (0); // not bypassed

    writeMagic (out, "CcnK");
    out.writeIntBigEndian (kBankHeaderSize - 8 + size);
    writeMagic (out, "FBCh"); // a bank with an opaque chunk
    out.writeIntBigEndian (2);
    out.writeIntBigEndian ((int) identity.vst2UniqueId);
    out.writeIntBigEndian ((int) identity.versionCode);
    out.writeRepeatedByte (0, 4 + 128); // no programs, reserved bytes
    out.writeIntBigEndian (size);
    jassert (out.getDataSize() == 16 + kBankHeaderSize);

    out << state.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock presetFile (const juce::String& classId, const juce::MemoryBlock& componentState)
{
    jassert (classId.length() == 32);
    constexpr juce::int64 kHeaderSize = 48;

    // Little-endian throughout: header, the component state, then the list of chunks.
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (kHeaderSize + (juce::int64) componentState.getSize());
    out << componentState;

    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (kHeaderSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}
} // namespace kestrune::vst3
