#include "KestrunePresetLibrary.h"

#include "KestruneFileAccess.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace
{
const char* const kVendorFolder = "Kestrune Audio";

const char* kindFolder (eFileTypes kind) noexcept
{
    switch (kind)
    {
        case eFactory:
            return "Factory";
        case eUser:
            return "User";
        case eDesigner:
            return "Designer";
    }

    return nullptr;
}

juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

/** The folder below which "<vendor>/<plug-in>/Presets/<kind>" lies, and the path from it to the vendor
    folder. */
juce::File presetBase (juce::String& vendorPath)
{
    vendorPath = kVendorFolder;

    if (const auto root = environment ("KESTRUNE_PRESET_ROOT"); root.isNotEmpty())
        return juce::File::isAbsolutePath (root) ? juce::File (root) : juce::File();

#if JUCE_MAC
    vendorPath = juce::String ("Application Support/") + kVendorFolder;
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
#elif JUCE_LINUX || JUCE_BSD
    // A relative XDG_DATA_HOME is to be ignored.
    if (const auto xdg = environment ("XDG_DATA_HOME"); xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
#else
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
#endif
}

/** One name at one place of several roots laid over each other: the file of that name in each root
    that has it, the earliest root's first. */
struct MergedEntry
{
    juce::String name;
    bool isFolder;
    juce::Array<juce::File> files;
};

/** sortedFolderEntries over several folders at once. A name already taken by an earlier folder is
    not listed again; a folder of the same name joins the earlier one. */
std::vector<MergedEntry> mergedFolderEntries (const juce::Array<juce::File>& folders, bool foldersFirst)
{
    std::vector<MergedEntry> entries;
    std::map<juce::String, size_t> byName;

    for (const auto& folder : folders)
    {
        // Our own listing, not File::findChildFiles: names that are not UTF-8 come through whole, and
        // FIFOs, devices and broken links are left out.
        for (const auto& [f, kind] : kestrune::state::listFolder (folder))
        {
            const auto name = f.getFileName();
            const bool isFolder = kind == kestrune::state::EntryKind::folder;

            if (const auto known = byName.find (name); known != byName.end())
            {
                if (auto& earlier = entries[known->second]; earlier.isFolder && isFolder)
                    earlier.files.add (f);

                continue;
            }

            byName.emplace (name, entries.size());
            entries.push_back ({ name, isFolder, { f } });
        }
    }

    // Siblings share their parent path, so comparing names orders them as comparing full paths
    // does within one folder.
    std::stable_sort (entries.begin(), entries.end(),
                      [foldersFirst] (const MergedEntry& a, const MergedEntry& b)
                      {
                          if (foldersFirst && a.isFolder != b.isFolder)
                              return a.isFolder;

                          return a.name.compareNatural (b.name, false) < 0;
                      });

    return entries;
}

/** A folder's child named like the entry without its extension: "Pads.old" is looked up as "Pads". */
juce::File lookUpFolder (const juce::File& parent, const juce::File& entry)
{
    return kestrune::state::childOf (parent, entry.getFileNameWithoutExtension());
}

bool exists (const juce::File& file)
{
    return kestrune::state::entryKindOf (file) != kestrune::state::EntryKind::other;
}

/** Listed entries are folders or regular files already. */
bool isPresetFile (const MergedEntry& entry)
{
    return ! entry.isFolder
           && entry.files.getReference (0).hasFileExtension (kestrune::state::kPresetExtension);
}

kestrune::state::PresetNode presetNode (const juce::File& file, juce::Array<juce::File>& presetFiles)
{
    kestrune::state::PresetNode node;
    node.name = kestrune::state::displayName (file.getFileNameWithoutExtension());
    node.file = file;
    node.index = presetFiles.size();
    presetFiles.add (file);
    return node;
}

kestrune::state::PresetNode groupNode (const juce::String& name)
{
    kestrune::state::PresetNode node;
    node.name = kestrune::state::displayName (name);
    return node;
}
} // namespace

juce::File getDefaultFileLocation (eFileTypes kind, const juce::String& pluginName)
{
    juce::String vendorPath;
    const auto base = presetBase (vendorPath);

    if (base.getFullPathName().isEmpty() || ! base.exists())
        return {};

    const char* folder = kindFolder (kind);

    if (folder == nullptr)
        return base;

    return base.getChildFile (vendorPath)
        .getChildFile (pluginName)
        .getChildFile ("Presets")
        .getChildFile (folder);
}

namespace kestrune::state
{
juce::Array<juce::File> createPresetFolders (const juce::File& factoryFolder, const juce::File& userFolder,
                                             const juce::File& designerFolder)
{
    juce::Array<juce::File> created;

    for (const auto* folder : { &userFolder, &designerFolder, &factoryFolder })
        if (*folder != juce::File() && ! folder->isDirectory() && folder->createDirectory().wasOk())
            created.add (*folder);

    return created;
}

juce::Array<juce::File> sortedFolderEntries (const juce::File& folder, bool foldersFirst)
{
    auto entries = listFolder (folder);

    // JUCE's NaturalFileComparator compares case-sensitively where file names are; presets sort
    // ignoring case everywhere.
    std::stable_sort (entries.begin(), entries.end(),
                      [foldersFirst] (const FolderEntry& a, const FolderEntry& b)
                      {
                          const bool aIsFolder = a.kind == EntryKind::folder;

                          if (foldersFirst && aIsFolder != (b.kind == EntryKind::folder))
                              return aIsFolder;

                          return a.file.getFullPathName().compareNatural (b.file.getFullPathName(), false)
                                 < 0;
                      });

    juce::Array<juce::File> result;
    result.ensureStorageAllocated ((int) entries.size());

    for (const auto& e : entries)
        result.add (e.file);

    return result;
}

juce::Array<juce::File> factoryPresetFolders (const juce::File& userFactory, const juce::String& pluginName)
{
    juce::Array<juce::File> folders;

    if (userFactory != juce::File())
        folders.add (userFactory);

#if JUCE_LINUX || JUCE_BSD
    if (environment ("KESTRUNE_PRESET_ROOT").isNotEmpty())
        return folders;

    auto dataDirs = environment ("XDG_DATA_DIRS");

    if (dataDirs.isEmpty())
        dataDirs = "/usr/local/share:/usr/share";

    for (const auto& dir : juce::StringArray::fromTokens (dataDirs, ":", ""))
    {
        // Relative entries are to be ignored.
        if (! dir.startsWithChar ('/'))
            continue;

        const auto folder = juce::File (dir)
                                .getChildFile (kVendorFolder)
                                .getChildFile (pluginName)
                                .getChildFile ("Presets")
                                .getChildFile (kindFolder (eFactory));

        if (folder.isDirectory())
            folders.addIfNotAlreadyThere (folder);
    }
#else
    juce::ignoreUnused (pluginName);
#endif

    return folders;
}

std::vector<PresetNode> walkPresetSection (const juce::File& root, bool foldersFirst,
                                           juce::Array<juce::File>& presetFiles)
{
    return walkPresetSection (juce::Array<juce::File>{ root }, foldersFirst, presetFiles);
}

std::vector<PresetNode> walkPresetSection (const juce::Array<juce::File>& roots, bool foldersFirst,
                                           juce::Array<juce::File>& presetFiles)
{
    std::vector<PresetNode> nodes;

    for (const auto& entry : mergedFolderEntries (roots, foldersFirst))
    {
        const auto& first = entry.files.getReference (0);

        if (entry.isFolder)
        {
            juce::Array<juce::File> folders;

            for (const auto& e : entry.files)
                if (const auto folder = lookUpFolder (e.getParentDirectory(), e); exists (folder))
                    folders.add (folder);

            if (folders.isEmpty())
                continue;

            auto group = groupNode (first.getFileNameWithoutExtension());

            for (const auto& second : mergedFolderEntries (folders, foldersFirst))
            {
                const auto& secondFile = second.files.getReference (0);

                if (second.isFolder)
                {
                    // The third level is looked up below the first-level entries themselves.
                    juce::Array<juce::File> inner;

                    for (const auto& e : entry.files)
                        if (const auto folder = lookUpFolder (e, secondFile); exists (folder))
                            inner.add (folder);

                    if (inner.isEmpty())
                        continue;

                    auto subGroup = groupNode (secondFile.getFileNameWithoutExtension());

                    for (const auto& third : mergedFolderEntries (inner, foldersFirst))
                        if (isPresetFile (third))
                            subGroup.children.push_back (
                                presetNode (third.files.getReference (0), presetFiles));

                    group.children.push_back (std::move (subGroup));
                }
                else if (isPresetFile (second))
                {
                    group.children.push_back (presetNode (secondFile, presetFiles));
                }
            }

            nodes.push_back (std::move (group));
        }
        else if (isPresetFile (entry))
        {
            nodes.push_back (presetNode (first, presetFiles));
        }
    }

    return nodes;
}

PresetLibrary scanPresetLibrary (const juce::File& userFolder, const juce::Array<juce::File>& factoryFolders,
                                 const juce::File& designerFolder)
{
    PresetLibrary library;
    library.user = walkPresetSection (userFolder, true, library.presetFiles);
    library.factory = walkPresetSection (factoryFolders, true, library.presetFiles);
    library.designer = walkPresetSection (designerFolder, false, library.presetFiles);
    return library;
}

juce::File presetFileAt (const juce::Array<juce::File>& presetFiles, int index)
{
    return juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index)
                                                                : juce::File();
}

PresetSaveTarget presetSaveTarget (const juce::File& chosen)
{
    const int extensionLength = (int) std::char_traits<char>::length (kPresetExtension);
    PresetSaveTarget result{ chosen, chosen.getFileNameWithoutExtension() };

    if (result.name.length() > 40 - extensionLength)
    {
        result.name = result.name.substring (0, 39 - extensionLength);
        result.file = chosen.getParentDirectory().getChildFile (result.name + kPresetExtension);
    }

    if (result.file.getFullPathName().isNotEmpty())
        result.file = result.file.withFileExtension (kPresetExtension);

    return result;
}

bool saveAsPresetFile (const PluginDocument& doc, StateTarget& target, const juce::File& chosen)
{
    return saveAsPresetFileWithReason (doc, target, chosen).wasOk();
}

juce::Result saveAsPresetFileWithReason (const PluginDocument& doc, StateTarget& target,
                                         const juce::File& chosen)
{
    const auto save = presetSaveTarget (chosen);
    target.presetName = save.name;
    return writePresetFileWithReason (*createPresetElement (doc, target), save.file);
}

juce::String prepareUserPresetFolder (const juce::File& userFolder)
{
    if (userFolder == juce::File())
        return "There is no folder for user presets: the folder for application data could not be found.";

    if (entryKindOf (userFolder) == EntryKind::folder)
        return {};

    const auto path = userFolder.getFullPathName();

    // Anything else in its place stays, a broken link too: it may be what the user keeps there.
    std::error_code error;

    if (std::filesystem::exists (std::filesystem::symlink_status (nativePath (userFolder), error)))
        return "The user preset folder\n" + path + "\nis not a folder, so presets cannot be saved there. "
               + "Move or rename what is in its place, then save again.";

    if (const auto created = userFolder.createDirectory(); created.failed())
        return "The user preset folder\n" + path + "\ncould not be created: " + created.getErrorMessage();

    return entryKindOf (userFolder) == EntryKind::folder
               ? juce::String()
               : "The user preset folder\n" + path + "\nis not a folder, so presets cannot be saved there.";
}
} // namespace kestrune::state
