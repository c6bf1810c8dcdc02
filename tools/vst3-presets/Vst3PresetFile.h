#pragma once

#include "KestruneVst3Identity.h"

#include <juce_core/juce_core.h>

namespace kestrune::vst3
{
/** The component state JUCE's VST3 wrapper writes for a processor state, not bypassed: what the
    macOS build, which keeps that wrapper, reads. */
juce::MemoryBlock juceComponentState (const WrapperIdentity& identity,
                                      const juce::MemoryBlock& processorState);

/** A .vstpreset file holding one component state. */
juce::MemoryBlock presetFile (const juce::String& classId, const juce::MemoryBlock& componentState);
} // namespace kestrune::vst3
