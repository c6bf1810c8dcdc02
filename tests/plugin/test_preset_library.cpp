// Preset folders, the walk into the preset list, and arrow stepping, without an editor.

#include "KestruneFileAccess.h"
#include "KestrunePresetLibrary.h"
#include "test_state_support.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace statetest;
using kestrune::state::PresetNode;

namespace
{
/** The walk as text: groups in brackets, presets by name and list index. */
juce::String describe (const std::vector<PresetNode>& nodes)
{
    juce::StringArray parts;
    for (const auto& n : nodes)
        parts.add (n.isGroup() ? n.name + "[" + describe (n.children) + "]"
                               : n.name + "#" + juce::String (n.index));
    return parts.joinIntoString (" ");
}

juce::String relativeNames (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));
    return names.joinIntoString (", ");
}
} // namespace

TEST (PresetLocations, FoldersLieBelowTheRootAndNothingIsCreated)
{
    TempFolder dir;
    ScopedEnvironment root ("KESTRUNE_PRESET_ROOT", dir.folder.getFullPathName().toRawUTF8());

    struct Case
    {
        eFileTypes kind;
        const char* plugin;
        const char* path;
    };
    const Case cases[] = {
        { eFactory, "KestruneDriftloom", "Kestrune Audio/KestruneDriftloom/Presets/Factory" },
        { eUser, "KestruneDriftloom", "Kestrune Audio/KestruneDriftloom/Presets/User" },
        { eDesigner, "KestruneDriftloom", "Kestrune Audio/KestruneDriftloom/Presets/Designer" },
        { eFactory, "KestruneGloamdeep", "Kestrune Audio/KestruneGloamdeep/Presets/Factory" },
        { eUser, "KestruneGloamdeep", "Kestrune Audio/KestruneGloamdeep/Presets/User" },
        { eDesigner, "KestruneGloamdeep", "Kestrune Audio/KestruneGloamdeep/Presets/Designer" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getDefaultFileLocation (c.kind, c.plugin), dir.folder.getChildFile (c.path)) << c.path;

    EXPECT_EQ (getDefaultFileLocation ((eFileTypes) 3, "KestruneDriftloom"), dir.folder);
    EXPECT_EQ (getDefaultFileLocation ((eFileTypes) -1, "KestruneDriftloom"), dir.folder);
    EXPECT_EQ (dir.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PresetLocations, UnusableRootsGiveNoFolder)
{
    TempFolder dir;
    for (const auto* value :
         { "relative/path", dir.folder.getChildFile ("missing").getFullPathName().toRawUTF8() })
    {
        ScopedEnvironment root ("KESTRUNE_PRESET_ROOT", value);
        EXPECT_EQ (getDefaultFileLocation (eUser, "KestruneDriftloom"), juce::File()) << value;
    }
}

#if JUCE_LINUX
TEST (PresetLocations, LinuxUsesTheUserDataFolder)
{
    TempFolder dir;
    ScopedEnvironment noRoot ("KESTRUNE_PRESET_ROOT", nullptr);
    {
        ScopedEnvironment xdg ("XDG_DATA_HOME", dir.folder.getFullPathName().toRawUTF8());
        EXPECT_EQ (getDefaultFileLocation (eFactory, "KestruneGloamdeep"),
                   dir.folder.getChildFile ("Kestrune Audio/KestruneGloamdeep/Presets/Factory"));
    }

    // Without XDG_DATA_HOME, or with a relative one, the default below the home folder.
    ScopedEnvironment home ("HOME", dir.folder.getFullPathName().toRawUTF8());
    dir.folder.getChildFile (".local/share").createDirectory();
    for (const auto* value : { (const char*) nullptr, "relative" })
    {
        ScopedEnvironment xdg ("XDG_DATA_HOME", value);
        EXPECT_EQ (getDefaultFileLocation (eUser, "KestruneGloamdeep"),
                   dir.folder.getChildFile (".local/share/Kestrune Audio/KestruneGloamdeep/Presets/User"));
    }
}
#endif

#if JUCE_LINUX
TEST (PresetLocations, SystemFactoryFoldersFollowXdgDataDirs)
{
    TempFolder dir;
    ScopedEnvironment noRoot ("KESTRUNE_PRESET_ROOT", nullptr);
    const juce::String plugin = "KestruneDriftloom";
    const auto factoryBelow = [&] (const char* data) {
        return dir.folder.getChildFile (data).getChildFile (
            "Kestrune Audio/KestruneDriftloom/Presets/Factory");
    };
    const auto user = factoryBelow ("home");
    for (const auto* data : { "a", "b", "c" })
        factoryBelow (data).createDirectory();
    dir.folder.getChildFile ("empty").createDirectory(); // a data folder without our presets

    const auto path = [&] (const char* data) { return dir.folder.getChildFile (data).getFullPathName(); };
    const auto dirs = path ("b") + ":relative/a:" + path ("empty") + ":" + path ("a") + "/:" + path ("b")
                      + ":" + path ("missing") + "::" + path ("c");
    {
        // In the listed order, each once; relative, empty and presetless entries are skipped.
        ScopedEnvironment xdg ("XDG_DATA_DIRS", dirs.toRawUTF8());
        EXPECT_EQ (
            kestrune::state::factoryPresetFolders (user, plugin),
            (juce::Array<juce::File>{ user, factoryBelow ("b"), factoryBelow ("a"), factoryBelow ("c") }));
        EXPECT_EQ (kestrune::state::factoryPresetFolders ({}, plugin),
                   (juce::Array<juce::File>{ factoryBelow ("b"), factoryBelow ("a"), factoryBelow ("c") }));
        EXPECT_EQ (kestrune::state::factoryPresetFolders (factoryBelow ("a"), plugin),
                   (juce::Array<juce::File>{ factoryBelow ("a"), factoryBelow ("b"), factoryBelow ("c") }));
        EXPECT_EQ (kestrune::state::factoryPresetFolders (user, "KestruneGloamdeep"),
                   (juce::Array<juce::File>{ user }));

        // A relocated preset root stands for every location.
        ScopedEnvironment root ("KESTRUNE_PRESET_ROOT", path ("home").toRawUTF8());
        EXPECT_EQ (kestrune::state::factoryPresetFolders (user, plugin), (juce::Array<juce::File>{ user }));
    }

    // Unset and empty both mean the default list.
    ScopedEnvironment unset ("XDG_DATA_DIRS", nullptr);
    const auto defaults = kestrune::state::factoryPresetFolders (user, plugin);
    ScopedEnvironment empty ("XDG_DATA_DIRS", "");
    EXPECT_EQ (kestrune::state::factoryPresetFolders (user, plugin), defaults);
    ScopedEnvironment spelledOut ("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    EXPECT_EQ (kestrune::state::factoryPresetFolders (user, plugin), defaults);
}
#endif

TEST (PresetLocations, MissingFoldersAreCreatedUserDesignerFactory)
{
    TempFolder dir;
    const auto factory = dir.folder.getChildFile ("a/Factory");
    const auto user = dir.folder.getChildFile ("a/User");
    const auto designer = dir.folder.getChildFile ("a/Designer");

    EXPECT_EQ (kestrune::state::createPresetFolders (factory, user, designer),
               (juce::Array<juce::File>{ user, designer, factory }));
    EXPECT_TRUE (factory.isDirectory() && user.isDirectory() && designer.isDirectory());

    // Existing folders are left alone, and failures and empty references are ignored.
    designer.deleteRecursively();
    const auto blocked = dir.file ("file-in-the-way");
    EXPECT_EQ (kestrune::state::createPresetFolders (blocked.getChildFile ("x"), user, designer),
               (juce::Array<juce::File>{ designer }));
    EXPECT_TRUE (kestrune::state::createPresetFolders ({}, {}, {}).isEmpty());
}

TEST (PresetWalk, OrderFoldersFirstAndNaturalNumbers)
{
    TempFolder dir;
    for (const char* path : { "Alpha.kpreset", "Zeta/Inside.kpreset", "Preset 10.kpreset", "Preset 2.kpreset",
                              "beta.KPRESET", "Notes.txt", "Old.kpreset.bak", ".Hidden.kpreset", "kpreset" })
        dir.file (path);

    juce::Array<juce::File> files;
    EXPECT_EQ (describe (kestrune::state::walkPresetSection (dir.folder, true, files)),
               "Zeta[Inside#0] Alpha#1 beta#2 Preset 2#3 Preset 10#4");
    EXPECT_EQ (relativeNames (files, dir.folder),
               "Zeta/Inside.kpreset, Alpha.kpreset, beta.KPRESET, Preset 2.kpreset, Preset 10.kpreset");

    // The designer section sorts folders among the files.
    files.clear();
    EXPECT_EQ (describe (kestrune::state::walkPresetSection (dir.folder, false, files)),
               "Alpha#0 beta#1 Preset 2#2 Preset 10#3 Zeta[Inside#4]");
}

TEST (PresetWalk, NamesThatAreNotUtf8AreShownWholeAndLoad)
{
    TempFolder dir;
    const std::string root = kestrune::state::nativePath (dir.folder) + "/";
    const auto write = [&] (const std::string& name, float rate)
    { std::ofstream (root + name) << "<KestruneDriftloom presetName=\"p\" rate=\"" << rate << "\"/>"; };

    // Bytes as other systems and old tools leave them: Latin-1, stray bytes, an overlong zero, a
    // truncated sequence at the end of the name.
    write ("A caf\xe9.kpreset", 0.1f);
    write ("\xff\xfe bad.kpreset", 0.2f);
    write ("Overlong \xc0\x80 zero.kpreset", 0.3f);
    write ("Cut short \xe2\x82.kpreset", 0.4f);
    write ("~Tilde \xe2\x82\xac.kpreset", 0.5f);
    std::filesystem::create_directory (root + "Gr\xfcppe");
    write ("Gr\xfcppe/Inner \xa0.kpreset", 0.6f);

    juce::Array<juce::File> files;
    const auto shown = describe (kestrune::state::walkPresetSection (dir.folder, true, files));
    const juce::String replacement = juce::String::charToString (0xfffd);
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    EXPECT_EQ (shown, "Gr" + replacement + "ppe[Inner " + replacement + "#0] ~Tilde " + euro + "#1 "
                          + replacement + replacement + " bad#2 A caf" + replacement + "#3 Cut short "
                          + replacement + replacement + "#4 Overlong " + replacement + replacement
                          + " zero#5");

    // Every listed preset is the file of that name: it loads.
    const float rates[] = { 0.6f, 0.5f, 0.2f, 0.1f, 0.4f, 0.3f };
    ASSERT_EQ (files.size(), 6);
    for (int i = 0; i < files.size(); ++i)
    {
        KestruneDriftloom p;
        EXPECT_TRUE (p.setStateFromFile (files[i])) << shown << " #" << i;
        EXPECT_FLOAT_EQ (p.getParameter (1), rates[i]) << shown << " #" << i;
    }

    std::filesystem::remove_all (kestrune::state::nativePath (dir.folder));
}

TEST (PresetWalk, OnlyRegularFilesAreListed)
{
    TempFolder dir;
    const auto preset = "<KestruneDriftloom presetName=\"Real\"/>";
    dir.file ("Real.kpreset", preset);
    dir.file ("Folder/Inside.kpreset", preset);
    const std::string root = kestrune::state::nativePath (dir.folder) + "/";

    // A FIFO would block the reader, a device never ends, a broken or looping link names nothing.
    ASSERT_EQ (mkfifo ((root + "Pipe.kpreset").c_str(), 0644), 0);
    ASSERT_EQ (mkfifo ((root + "Folder/Pipe.kpreset").c_str(), 0644), 0);
    std::filesystem::create_symlink ("/dev/null", root + "Device.kpreset");
    std::filesystem::create_symlink (root + "nowhere.kpreset", root + "Broken.kpreset");
    std::filesystem::create_symlink (root + "Loop.kpreset", root + "Loop.kpreset");
    std::filesystem::create_symlink (root + "Real.kpreset", root + "Link.kpreset");
    std::filesystem::create_symlink (root + "Folder", root + "Linked folder");

    juce::Array<juce::File> files;
    EXPECT_EQ (describe (kestrune::state::walkPresetSection (dir.folder, true, files)),
               "Folder[Inside#0] Linked folder[Inside#1] Link#2 Real#3");

    EXPECT_EQ (relativeNames (kestrune::state::sortedFolderEntries (dir.folder, true), dir.folder),
               "Folder, Linked folder, Link.kpreset, Real.kpreset");

    // Asked for by name, the reader refuses them too, without blocking.
    for (const char* name : { "Pipe.kpreset", "Device.kpreset", "Broken.kpreset", "Loop.kpreset" })
    {
        KestruneDriftloom p;
        EXPECT_FALSE (p.setStateFromFile (dir.folder.getChildFile (name))) << name;
    }
}

TEST (PresetWalk, FoldersAreLookedUpWithoutExtensionAndEmptyGroupsKept)
{
    TempFolder dir;
    dir.file ("Pads/Warm.kpreset");
    dir.file ("Pads.old/Stale.kpreset");
    dir.file ("Leads.v2/Orphan.kpreset"); // no "Leads" folder: skipped
    dir.folder.getChildFile ("Empty").createDirectory();

    juce::Array<juce::File> files;
    EXPECT_EQ (describe (kestrune::state::walkPresetSection (dir.folder, true, files)),
               "Empty[] Pads[Warm#0] Pads[Warm#1]");
    EXPECT_EQ (files[0], files[1]);
}

TEST (PresetWalk, SecondLevelFoldersAreLookedUpBelowTheFirstLevelEntry)
{
    // "Inner.x" is looked up as "Inner", and below the first-level entry that was listed: for
    // "Pads.old" that is Pads.old/Inner, although the entries came from Pads.
    TempFolder dir;
    dir.file ("Pads/Inner/a.kpreset");
    dir.folder.getChildFile ("Pads/Inner.x").createDirectory();
    dir.file ("Pads.old/Inner/b.kpreset");

    juce::Array<juce::File> files;
    EXPECT_EQ (describe (kestrune::state::walkPresetSection (dir.folder, true, files)),
               "Pads[Inner[a#0] Inner[a#1]] Pads[Inner[b#2] Inner[b#3]]");
}

TEST (PresetWalk, ThreeLevelsDeepAndNoFurther)
{
    TempFolder dir;
    dir.file ("Top.kpreset");
    dir.file ("A/Second.kpreset");
    dir.file ("A/B/Third.kpreset");
    dir.file ("A/B/Also third.KPreset");
    dir.file ("A/B/C/Fourth.kpreset");
    dir.file ("A/B/skip.txt");
    dir.folder.getChildFile ("A/B/Folder.kpreset").createDirectory();

    juce::Array<juce::File> files;
    EXPECT_EQ (describe (kestrune::state::walkPresetSection (dir.folder, true, files)),
               "A[B[Also third#0 Third#1] Second#2] Top#3");
}

TEST (PresetWalk, SectionsFormOneListUserFactoryDesigner)
{
    TempFolder dir;
    const auto user = dir.folder.getChildFile ("User");
    const auto factory = dir.folder.getChildFile ("Factory");
    const auto designer = dir.folder.getChildFile ("Designer");
    dir.file ("User/Mine.kpreset");
    dir.file ("Factory/Shipped.kpreset");
    dir.file ("Factory/Group/Grouped.kpreset");
    dir.file ("Designer/Theirs.kpreset");
    dir.file ("Designer/Mine.kpreset"); // the same name in two sections: two entries

    const auto library = kestrune::state::scanPresetLibrary (user, factory, designer);
    EXPECT_EQ (describe (library.user), "Mine#0");
    EXPECT_EQ (describe (library.factory), "Group[Grouped#1] Shipped#2");
    EXPECT_EQ (describe (library.designer), "Mine#3 Theirs#4");
    EXPECT_EQ (relativeNames (library.presetFiles, dir.folder),
               "User/Mine.kpreset, Factory/Group/Grouped.kpreset, Factory/Shipped.kpreset, "
               "Designer/Mine.kpreset, Designer/Theirs.kpreset");

    // Missing or unresolved folders contribute nothing.
    const auto empty = kestrune::state::scanPresetLibrary ({}, dir.folder.getChildFile ("none"), {});
    EXPECT_TRUE (empty.presetFiles.isEmpty());
    EXPECT_TRUE (empty.user.empty() && empty.factory.empty() && empty.designer.empty());
}

TEST (PresetWalk, FactoryFoldersMergeWithTheEarlierCopyWinning)
{
    TempFolder dir;
    for (const char* path :
         { "user/Warm.kpreset", "user/Pads/Soft.kpreset", "user/Pads.old/Deep/Kept.kpreset",
           "sys1/Warm.kpreset", "sys1/Alpha.kpreset", "sys1/Pads/Soft.kpreset", "sys1/Pads/Hard.kpreset",
           "sys1/Pads.old/Deep/Kept.kpreset", "sys1/Leads/Deep/Bright.kpreset", "sys2/Alpha.kpreset",
           "sys2/zed.kpreset", "sys2/Leads/Deep/Bright.kpreset", "sys2/Leads/Deep/Dark.kpreset",
           "sys2/Leads/Notes.txt", "sys2/Warm.kpreset/Inside.kpreset" })
        dir.file (path);
    dir.folder.getChildFile ("sys1/Pads/Deep").createDirectory();
    dir.folder.getChildFile ("user/Leads").createDirectory();

    const juce::Array<juce::File> roots{ dir.folder.getChildFile ("user"), dir.folder.getChildFile ("sys1"),
                                         dir.folder.getChildFile ("missing"),
                                         dir.folder.getChildFile ("sys2") };
    juce::Array<juce::File> files;

    // One tree in the usual order; same-named folders join, and a folder named like an earlier preset
    // is left out. "Pads.old" is looked up as "Pads" and its third level below "Pads.old" in each root,
    // as within one root.
    EXPECT_EQ (
        describe (kestrune::state::walkPresetSection (roots, true, files)),
        "Leads[Deep[Bright#0 Dark#1]] Pads[Deep[] Hard#2 Soft#3] Pads[Deep[Kept#4] Hard#5 Soft#6] Alpha#7 "
        "Warm#8 zed#9");
    EXPECT_EQ (relativeNames (files, dir.folder),
               "sys1/Leads/Deep/Bright.kpreset, sys2/Leads/Deep/Dark.kpreset, sys1/Pads/Hard.kpreset, "
               "user/Pads/Soft.kpreset, user/Pads.old/Deep/Kept.kpreset, sys1/Pads/Hard.kpreset, "
               "user/Pads/Soft.kpreset, sys1/Alpha.kpreset, user/Warm.kpreset, sys2/zed.kpreset");

    // The scan takes the merged factory section between the user's and the designer's.
    dir.file ("own/Mine.kpreset");
    const auto library = kestrune::state::scanPresetLibrary (
        dir.folder.getChildFile ("own"), juce::Array<juce::File>{ roots[1], roots[3] }, {});
    EXPECT_EQ (describe (library.user), "Mine#0");
    ASSERT_EQ (library.presetFiles.size(), 11);
    EXPECT_EQ (library.presetFiles[1], dir.folder.getChildFile ("sys1/Leads/Deep/Bright.kpreset"));
    EXPECT_EQ (library.presetFiles[9], dir.folder.getChildFile ("sys1/Warm.kpreset"));
}

TEST (PresetStepping, ArrowsWrapAroundTheWholeList)
{
    using kestrune::state::kNoPresetChosen;
    using kestrune::state::nextPresetIndex;
    using kestrune::state::previousPresetIndex;

    struct Case
    {
        int current, count, previous, next;
    };
    const Case cases[] = {
        { kNoPresetChosen, 0, -1, 0 }, // nothing to load either way
        { 0, 0, -1, 0 },
        { kNoPresetChosen, 3, 2, 0 },
        { 0, 3, 2, 1 },
        { 1, 3, 0, 2 },
        { 2, 3, 1, 0 },
        { 0, 1, 0, 0 },
        { 7, 3, 6, 0 }, // the list shrank since: previous loads nothing, next starts over
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (previousPresetIndex (c.current, c.count), c.previous) << c.current << "/" << c.count;
        EXPECT_EQ (nextPresetIndex (c.current, c.count), c.next) << c.current << "/" << c.count;
    }

    const juce::Array<juce::File> files{ juce::File ("/a.kpreset"), juce::File ("/b.kpreset") };
    EXPECT_EQ (kestrune::state::presetFileAt (files, 1), files[1]);
    for (int index : { -1, 2, 6 })
        EXPECT_EQ (kestrune::state::presetFileAt (files, index), juce::File()) << index;
}

TEST (PresetStepping, StepThroughAFolderLoadsEachPresetInTurn)
{
    TempFolder dir;
    for (const char* name : { "One", "Two", "Three" })
        dir.file (juce::String (name) + ".kpreset",
                  "<KestruneDriftloom presetName=\"" + juce::String (name) + "\"/>");

    const auto library = kestrune::state::scanPresetLibrary (dir.folder, {}, {});
    KestruneDriftloom p;
    int current = kestrune::state::kNoPresetChosen;
    juce::StringArray seen;

    for (int step = 0; step < 4; ++step)
    {
        current = kestrune::state::nextPresetIndex (current, library.presetFiles.size());
        p.setStateFromFile (kestrune::state::presetFileAt (library.presetFiles, current));
        seen.add (p.presetName);
    }
    current = kestrune::state::previousPresetIndex (current, library.presetFiles.size());
    p.setStateFromFile (kestrune::state::presetFileAt (library.presetFiles, current));
    seen.add (p.presetName);

    EXPECT_EQ (seen.joinIntoString (","), "One,Three,Two,One,Two");
}
