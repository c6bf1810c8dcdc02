#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrune
{
/** How loading a saved state file ended. */
enum class SavedStateLoad
{
    loaded,
    missing,
    /** A folder, FIFO, device or socket: never read. */
    notARegularFile,
    /** Larger than any state our plug-ins write. */
    tooLarge,
    unreadable,
    /** Not a saved state at all. */
    notAState,
    /** The other plug-in's state. */
    otherPlugIn
};

/** The largest saved state file: the blob's header, the longest settings document and its end byte. */
size_t maxSavedStateFileBytes() noexcept;

/** What the Standalone's "Load a saved state..." does with the chosen file: reads it as the preset
    reader reads presets (regular files only, within the size limit, without blocking) and hands a
    state of this plug-in to the processor's own state reader. Anything else changes nothing. */
SavedStateLoad loadSavedStateFile (juce::AudioProcessor& processor, const juce::File& file);

/** What the user is told when a load did not happen. */
juce::String describeSavedStateLoad (SavedStateLoad result, const juce::File& file);
} // namespace kestrune
