#pragma once

#include "KestruneStateDocument.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Where preset folders live, how they are walked into the preset list, and arrow stepping.

    Plain functions, so the editor calls them and tests run them without a window.
*/

/** Preset folder kinds. */
enum eFileTypes
{
    eFactory = 0,
    eUser = 1,
    eDesigner = 2
};

/** The folder of one kind for a plug-in ("KestruneDriftloom" or "KestruneGloamdeep"), or an empty File
    when the base folder is unknown or missing. Creates nothing. The base folder is
    $KESTRUNE_PRESET_ROOT when set (it must be an absolute path), else the machine-wide
    "/Library/Application Support" on macOS and the user's data folder ($XDG_DATA_HOME or
    ~/.local/share) on Linux, where the machine-wide folder is not writable for users. Any other
    kind returns the base folder. */
juce::File getDefaultFileLocation (eFileTypes kind, const juce::String& pluginName);

namespace kestrune::state
{
/** Creates the folders that are not directories yet, in the order user, designer, factory; failures are
    ignored. Returns the folders it created, in that order. */
juce::Array<juce::File> createPresetFolders (const juce::File& factoryFolder, const juce::File& userFolder,
                                             const juce::File& designerFolder);

/** One entry of a walked preset section: a preset, or a group shown as a sub-menu. */
struct PresetNode
{
    /** Display name: the file name without extension, or the group's folder name. */
    juce::String name;
    /** The preset file; empty for a group. */
    juce::File file;
    /** Position of the preset in presetFiles; -1 for a group. */
    int index = -1;
    /** Entries of a group, in walk order. */
    std::vector<PresetNode> children;

    bool isGroup() const noexcept { return index < 0; }
};

/** The factory folders of a plug-in in order of precedence: userFactory (the one in the user's data
    folder) first, then on Linux "<dir>/Kestrune Audio/<plug-in>/Presets/Factory" for each absolute
    directory of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), where packages install them.
    Only existing system folders are listed, each once. $KESTRUNE_PRESET_ROOT relocates every preset
    location, so while it is set userFactory is the only folder. */
juce::Array<juce::File> factoryPresetFolders (const juce::File& userFactory, const juce::String& pluginName);

/** Walks one section root three levels deep, appending each preset found to presetFiles as it is
    visited. foldersFirst: true for the user and factory sections, false for the designer section. */
std::vector<PresetNode> walkPresetSection (const juce::File& root, bool foldersFirst,
                                           juce::Array<juce::File>& presetFiles);

/** The same walk over several roots laid over each other as one tree: at every level the entries of
    all roots are listed and sorted together, and an entry whose name an earlier root already has at
    that place is left out, so the earlier root's preset wins and is listed once. Folders of the same
    name form one group with the contents of all of them. */
std::vector<PresetNode> walkPresetSection (const juce::Array<juce::File>& roots, bool foldersFirst,
                                           juce::Array<juce::File>& presetFiles);

/** All three sections and the flat list the menu item numbers and the arrows index into. */
struct PresetLibrary
{
    std::vector<PresetNode> user, factory, designer;
    /** User section, then factory, then designer. */
    juce::Array<juce::File> presetFiles;
};

/** The factory section is walked over all factoryFolders at once (see factoryPresetFolders); one
    folder converts to a list of one. */
PresetLibrary scanPresetLibrary (const juce::File& userFolder, const juce::Array<juce::File>& factoryFolders,
                                 const juce::File& designerFolder);

/** The files listed by a section folder, sorted: folders first when asked, then natural order of the
    full paths ignoring case ("Preset 2" before "Preset 10"). Hidden entries are skipped. */
juce::Array<juce::File> sortedFolderEntries (const juce::File& folder, bool foldersFirst);

//==================================================================================================

/** currentPresetIndex before any preset was chosen: Next then starts at the first preset, Previous at
    the last. */
constexpr int kNoPresetChosen = -1;

/** The index the previous arrow moves to, wrapping to the last entry. */
constexpr int previousPresetIndex (int current, int count) noexcept
{
    return current <= 0 ? count - 1 : current - 1;
}

/** The index the next arrow moves to, wrapping to the first entry. */
constexpr int nextPresetIndex (int current, int count) noexcept
{
    return current < count - 1 ? current + 1 : 0;
}

/** The entry at index, or an empty File (which loads nothing) when index is out of range. */
juce::File presetFileAt (const juce::Array<juce::File>& presetFiles, int index);

//==================================================================================================

/** Preset file extension, with its dot. */
constexpr const char* kPresetExtension = ".kpreset";

/** Where "Save as..." writes and the preset name it stores, for the file the user chose. */
struct PresetSaveTarget
{
    juce::File file;
    juce::String name;
};

/** The name is the chosen file's name without extension, cut to 31 characters when longer than 32;
    the file gets the ".kpreset" extension. */
PresetSaveTarget presetSaveTarget (const juce::File& chosen);

/** "Save as..." once a file was chosen: the preset name becomes the save name (kept even when the write
    fails), then the preset document is written to the save target. False when the write failed. */
bool saveAsPresetFile (const PluginDocument& doc, StateTarget& target, const juce::File& chosen);
/** The same, with the reason a failed write gives. */
juce::Result saveAsPresetFileWithReason (const PluginDocument& doc, StateTarget& target,
                                         const juce::File& chosen);

/** Makes the user folder ready for "Save as...", creating it when missing. Returns what the user must
    be told when presets cannot be saved there, or an empty text. A file in the folder's place is left
    as it is. */
juce::String prepareUserPresetFolder (const juce::File& userFolder);
} // namespace kestrune::state
