#include "Vst3PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kestrune::vst3
{
namespace
{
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

juce::MemoryBlock juceComponentState (const WrapperIdentity& identity,
                                      const juce::MemoryBlock& processorState)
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
