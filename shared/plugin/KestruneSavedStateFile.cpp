#include "KestruneSavedStateFile.h"

#include "KestruneFileAccess.h"
#include "KestruneStateDocument.h"

namespace kestrune
{
size_t maxSavedStateFileBytes() noexcept { return 8 + state::DocumentLimits::maxTextBytes + 1; }

SavedStateLoad loadSavedStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;

    switch (state::readRegularFile (file, maxSavedStateFileBytes(), data))
    {
        case state::ReadResult::ok:
            break;
        case state::ReadResult::notFound:
            return SavedStateLoad::missing;
        case state::ReadResult::notARegularFile:
            return SavedStateLoad::notARegularFile;
        case state::ReadResult::tooLarge:
            return SavedStateLoad::tooLarge;
        case state::ReadResult::unreadable:
            return SavedStateLoad::unreadable;
    }

    // Checked here as well so that the user hears why nothing happened; the processor's reader
    // checks the same again.
    const auto element = state::readHostBlob (data.getData(), (int) data.getSize());

    if (element == nullptr)
        return SavedStateLoad::notAState;

    if (! element->getTagName().equalsIgnoreCase (processor.getName()))
        return SavedStateLoad::otherPlugIn;

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return SavedStateLoad::loaded;
}

juce::String describeSavedStateLoad (SavedStateLoad result, const juce::File& file)
{
    const auto name = state::displayName (file.getFullPathName());

    switch (result)
    {
        case SavedStateLoad::loaded:
            return {};
        case SavedStateLoad::missing:
            return name + "\ndoes not exist.";
        case SavedStateLoad::notARegularFile:
            return name + "\nis not a file (a folder, a device or a pipe), so it was not read.";
        case SavedStateLoad::tooLarge:
            return name + "\nis far larger than any saved state, so it was not read.";
        case SavedStateLoad::unreadable:
            return name + "\ncould not be read.";
        case SavedStateLoad::notAState:
            return name + "\nis not a saved state. Nothing was changed.";
        case SavedStateLoad::otherPlugIn:
            return name + "\nis the saved state of another plug-in. Nothing was changed.";
    }

    return {};
}
} // namespace kestrune
