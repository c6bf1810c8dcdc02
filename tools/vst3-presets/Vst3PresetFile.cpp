#include "Vst3PresetFile.h"

namespace kestrune::vst3
{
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
