// The Standalone's "Load a saved state...": only a saved state of this plug-in, in a regular file
// within the size limit, reaches the processor; anything else is refused without being read whole
// (or at all) and changes nothing.

#include "KestruneFileAccess.h"
#include "KestruneSavedStateFile.h"
#include "test_state_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using kestrune::SavedStateLoad;
using statetest::TempFolder;

namespace
{
/** What JUCE's Standalone writes for "Save current state...": the processor's state as it is. */
juce::File saveState (juce::AudioProcessor& p, const juce::File& file)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    return file;
}
} // namespace

TEST (SavedStateFile, ASavedStateLoadsBack)
{
    TempFolder dir;
    KestruneGloamdeep source;
    source.setParameter (6, 0.25f);
    source.presetName = "Saved";
    const auto file = saveState (source, dir.folder.getChildFile ("session.state"));

    KestruneGloamdeep target;
    EXPECT_EQ (kestrune::loadSavedStateFile (target, file), SavedStateLoad::loaded);
    EXPECT_FLOAT_EQ (target.getParameter (6), 0.25f);
    EXPECT_EQ (target.presetName, "Saved");
    EXPECT_EQ (kestrune::describeSavedStateLoad (SavedStateLoad::loaded, file), "");

    // A name that is not UTF-8 still names the file.
    const auto raw = kestrune::state::nativePath (dir.folder) + "/Sitzung \xfc.state";
    ASSERT_TRUE (std::filesystem::copy_file (kestrune::state::nativePath (file), raw));
    KestruneGloamdeep second;
    EXPECT_EQ (kestrune::loadSavedStateFile (
                   second, kestrune::state::childOf (
                               dir.folder, kestrune::state::nameFromNativeBytes ("Sitzung \xfc.state"))),
               SavedStateLoad::loaded);
    EXPECT_FLOAT_EQ (second.getParameter (6), 0.25f);
    std::filesystem::remove (raw);
}

TEST (SavedStateFile, EverythingElseIsRefusedAndChangesNothing)
{
    TempFolder dir;
    const std::string root = kestrune::state::nativePath (dir.folder) + "/";

    KestruneDriftloom other;
    const auto otherState = saveState (other, dir.folder.getChildFile ("driftloom.state"));

    KestruneGloamdeep gloamdeep;
    juce::MemoryBlock valid;
    gloamdeep.getStateInformation (valid);

    // A valid state padded past the limit: refused by its size, before anything is parsed.
    juce::MemoryBlock padded (valid);
    padded.setSize (kestrune::maxSavedStateFileBytes() + 1, true);
    const auto oversized = dir.folder.getChildFile ("oversized.state");
    ASSERT_TRUE (oversized.replaceWithData (padded.getData(), padded.getSize()));

    ASSERT_EQ (mkfifo ((root + "pipe.state").c_str(), 0644), 0);
    std::filesystem::create_symlink ("/dev/zero", root + "endless.state");
    std::filesystem::create_symlink (root + "nowhere", root + "broken.state");
    dir.file ("folder.state/inside.txt", "x");

    struct Case
    {
        const char* what;
        juce::File file;
        SavedStateLoad expected;
        const char* told;
    } const cases[] = {
        { "a FIFO", dir.folder.getChildFile ("pipe.state"), SavedStateLoad::notARegularFile,
          "is not a file" },
        { "a device that never ends", dir.folder.getChildFile ("endless.state"),
          SavedStateLoad::notARegularFile, "is not a file" },
        { "a folder", dir.folder.getChildFile ("folder.state"), SavedStateLoad::notARegularFile,
          "is not a file" },
        { "a broken link", dir.folder.getChildFile ("broken.state"), SavedStateLoad::missing,
          "does not exist" },
        { "an oversized file", oversized, SavedStateLoad::tooLarge, "far larger" },
        { "a preset file",
          dir.file ("preset.kpreset", "<KestruneGloamdeep presetName=\"P\" Feedback=\"0.9\"/>"),
          SavedStateLoad::notAState, "not a saved state" },
        { "text", dir.file ("notes.txt", "just some words"), SavedStateLoad::notAState, "not a saved state" },
        { "an empty file", dir.file ("empty.state"), SavedStateLoad::notAState, "not a saved state" },
        { "a truncated state",
          dir.file ("truncated.state", juce::String::fromUTF8 ((const char*) valid.getData(), 12)),
          SavedStateLoad::notAState, "not a saved state" },
        { "the other plug-in's state", otherState, SavedStateLoad::otherPlugIn, "another plug-in" },
    };

    KestruneGloamdeep target;
    target.setParameter (6, 0.75f);
    target.uiWidth = 1000;
    target.mixLock = true;
    juce::MemoryBlock before;
    target.getStateInformation (before);

    for (const auto& c : cases)
    {
        EXPECT_EQ (kestrune::loadSavedStateFile (target, c.file), c.expected) << c.what;
        EXPECT_TRUE (kestrune::describeSavedStateLoad (c.expected, c.file).contains (c.told)) << c.what;

        juce::MemoryBlock after;
        target.getStateInformation (after);
        EXPECT_EQ (after, before) << c.what << " changed the settings";
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
