#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::vst3
{
/** A .vstpreset file holding one component state. */
juce::MemoryBlock presetFile (const juce::String& classId, const juce::MemoryBlock& componentState);
} // namespace kestrune::vst3
