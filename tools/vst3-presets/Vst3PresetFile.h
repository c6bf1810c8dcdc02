#pragma once

#include "Vst3Identity.h"

#include <juce_core/juce_core.h>

namespace kestrune::vst3
{
/** The wrapper's component class ID as the .vstpreset header writes it: 32 upper-case hex digits. */
juce::String componentClassId (const WrapperIdentity& identity);

/** The component state the wrapper writes for a processor state, not bypassed. */
juce::MemoryBlock componentState (const WrapperIdentity& identity, const juce::MemoryBlock& processorState);

/** A .vstpreset file holding one component state. */
juce::MemoryBlock presetFile (const juce::String& classId, const juce::MemoryBlock& componentState);
} // namespace kestrune::vst3
