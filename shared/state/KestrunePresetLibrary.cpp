#include "KestrunePresetLibrary.h"

#include <algorithm>
#include <cstdlib>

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

struct Entry
{
    juce::File file;
    bool isFolder;
};

/** A folder's child named like the entry without its extension: "Pads.old" is looked up as "Pads". */
juce::File lookUpFolder (const juce::File& parent, const juce::File& entry)
{
    return parent.getChildFile (entry.getFileNameWithoutExtension());
}

bool isPresetFile (const juce::File& file)
{
    return file.hasFileExtension (kestrune::state::kPresetExtension);
}

kestrune::state::PresetNode presetNode (const juce::File& file, juce::Array<juce::File>& presetFiles)
{
    kestrune::state::PresetNode node;
    node.name = file.getFileNameWithoutExtension();
    node.file = file;
    node.index = presetFiles.size();
    presetFiles.add (file);
    return node;
}

kestrune::state::PresetNode groupNode (const juce::String& name)
{
    kestrune::state::PresetNode node;
    node.name = name;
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
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    std::vector<Entry> entries;

    for (const auto& f : folder.findChildFiles (
             juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        entries.push_back ({ f, f.isDirectory() });

    // JUCE's NaturalFileComparator compares case-sensitively where file names are; presets sort
    // ignoring case everywhere.
    std::stable_sort (entries.begin(), entries.end(),
                      [foldersFirst] (const Entry& a, const Entry& b)
                      {
                          if (foldersFirst && a.isFolder != b.isFolder)
                              return a.isFolder;

                          return a.file.getFullPathName().compareNatural (b.file.getFullPathName(), false)
                                 < 0;
                      });

    juce::Array<juce::File> result;
    result.ensureStorageAllocated ((int) entries.size());

    for (const auto& e : entries)
        result.add (e.file);

    return result;
}

std::vector<PresetNode> walkPresetSection (const juce::File& root, bool foldersFirst,
                                           juce::Array<juce::File>& presetFiles)
{
    std::vector<PresetNode> nodes;

    for (const auto& entry : sortedFolderEntries (root, foldersFirst))
    {
        if (entry.isDirectory())
        {
            const auto folder = lookUpFolder (root, entry);

            if (! folder.exists())
                continue;

            auto group = groupNode (entry.getFileNameWithoutExtension());

            for (const auto& second : sortedFolderEntries (folder, foldersFirst))
            {
                if (second.isDirectory())
                {
                    // The third level is looked up below the first-level entry itself.
                    const auto inner = lookUpFolder (entry, second);

                    if (! inner.exists())
                        continue;

                    auto subGroup = groupNode (second.getFileNameWithoutExtension());

                    for (const auto& third : sortedFolderEntries (inner, foldersFirst))
                        if (! third.isDirectory() && isPresetFile (third))
                            subGroup.children.push_back (presetNode (third, presetFiles));

                    group.children.push_back (std::move (subGroup));
                }
                else if (isPresetFile (second))
                {
                    group.children.push_back (presetNode (second, presetFiles));
                }
            }

            nodes.push_back (std::move (group));
        }
        else if (isPresetFile (entry))
        {
            nodes.push_back (presetNode (entry, presetFiles));
        }
    }

    return nodes;
}

PresetLibrary scanPresetLibrary (const juce::File& userFolder, const juce::File& factoryFolder,
                                 const juce::File& designerFolder)
{
    PresetLibrary library;
    library.user = walkPresetSection (userFolder, true, library.presetFiles);
    library.factory = walkPresetSection (factoryFolder, true, library.presetFiles);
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
    const auto save = presetSaveTarget (chosen);
    target.presetName = save.name;
    return writePresetFile (*createPresetElement (doc, target), save.file);
}
} // namespace kestrune::state
