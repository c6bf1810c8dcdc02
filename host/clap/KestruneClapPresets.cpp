#include "KestruneClapPresets.h"

#include "KestruneCBoundary.h"

#include "KestrunePresetLibrary.h"
#include "KestruneStateDocument.h"

#include <clap/version.h>

#include <cstring>
#include <limits>

namespace kestrune::clap
{
namespace
{
struct Provider
{
    clap_preset_discovery_provider_t base;
    const PresetDiscovery* discovery;
    const clap_preset_discovery_indexer_t* indexer;
};

const Provider& providerOf (const clap_preset_discovery_provider_t* p)
{
    return *static_cast<const Provider*> (p->provider_data);
}

const PresetDiscovery& discoveryOf (const clap_preset_discovery_factory_t* f)
{
    // The factory is the first member of its PresetDiscovery.
    return *reinterpret_cast<const PresetDiscovery*> (f);
}

bool declareLocations (const clap_preset_discovery_provider_t* p)
{
    const auto& provider = providerOf (p);
    const auto* indexer = provider.indexer;
    if (indexer == nullptr || indexer->declare_filetype == nullptr || indexer->declare_location == nullptr)
        return false;

    // The extension without its dot.
    const clap_preset_discovery_filetype_t type{ "Kestrune preset", "Settings of a Kestrune Audio plug-in",
                                                 state::kPresetExtension + 1 };
    indexer->declare_filetype (indexer, &type);

    for (const auto& folder : factoryPresetFolders (provider.discovery->owner.pluginName))
    {
        const auto path = folder.getFullPathName();
        const clap_preset_discovery_location_t location{ CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
                                                         "Factory presets",
                                                         CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                         path.toRawUTF8() };
        indexer->declare_location (indexer, &location);
    }
    return true;
}

/** The folder of file below the factory folder that holds it ("Delays"), or "" at its top. */
juce::String categoryOf (const juce::File& file, const char* pluginName)
{
    const auto parent = file.getParentDirectory();
    for (const auto& folder : factoryPresetFolders (pluginName))
        if (file.isAChildOf (folder))
            return parent == folder ? juce::String() : parent.getRelativePathFrom (folder);
    return {};
}

bool readMetadata (const clap_preset_discovery_provider_t* p, uint32_t kind, const char* location,
                   const clap_preset_discovery_metadata_receiver_t* receiver)
{
    if (receiver == nullptr || receiver->begin_preset == nullptr)
        return false;

    const auto file = presetFileFor (kind, location, nullptr);
    const auto& owner = providerOf (p).discovery->owner;
    const auto element = file == juce::File() ? nullptr : state::readPresetFile (file);
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (owner.pluginName))
    {
        if (receiver->on_error != nullptr)
            receiver->on_error (receiver, 0, "not a preset of this plug-in");
        return false;
    }

    const auto name = file.getFileNameWithoutExtension();
    if (! receiver->begin_preset (receiver, name.toRawUTF8(), nullptr))
        return true;

    const clap_universal_plugin_id_t id{ "clap", owner.pluginId };
    if (receiver->add_plugin_id != nullptr)
        receiver->add_plugin_id (receiver, &id);
    if (receiver->set_flags != nullptr)
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    if (receiver->add_creator != nullptr)
        receiver->add_creator (receiver, owner.vendor);
    const auto category = categoryOf (file, owner.pluginName);
    if (receiver->add_feature != nullptr && category.isNotEmpty())
        receiver->add_feature (receiver, category.toRawUTF8());
    return true;
}

const clap_preset_discovery_provider_t* createProvider (const clap_preset_discovery_factory_t* f,
                                                        const clap_preset_discovery_indexer_t* indexer,
                                                        const char* providerId)
{
    const auto& discovery = discoveryOf (f);
    if (indexer == nullptr || providerId == nullptr
        || std::strcmp (providerId, discovery.owner.providerId) != 0)
        return nullptr;

    auto* provider = new Provider{};
    provider->discovery = &discovery;
    provider->indexer = indexer;
    provider->base.desc = &discovery.descriptor;
    provider->base.provider_data = provider;
    provider->base.init = [] (const clap_preset_discovery_provider_t* p)
    { return orOnFailure (false, [&] { return declareLocations (p); }); };
    provider->base.destroy = [] (const clap_preset_discovery_provider_t* p)
    { delete static_cast<const Provider*> (p->provider_data); };
    provider->base.get_metadata = [] (const clap_preset_discovery_provider_t* p, uint32_t kind,
                                      const char* location,
                                      const clap_preset_discovery_metadata_receiver_t* receiver)
    { return orOnFailure (false, [&] { return readMetadata (p, kind, location, receiver); }); };
    provider->base.get_extension = [] (const clap_preset_discovery_provider_t*, const char*) -> const void*
    { return nullptr; };
    return &provider->base;
}
} // namespace

PresetDiscovery::PresetDiscovery (const PresetOwner& ownerToUse)
    : owner (ownerToUse)
{
    base.count = [] (const clap_preset_discovery_factory_t*) -> uint32_t { return 1; };
    base.get_descriptor = [] (const clap_preset_discovery_factory_t* f,
                              uint32_t index) -> const clap_preset_discovery_provider_descriptor_t*
    { return index == 0 ? &discoveryOf (f).descriptor : nullptr; };
    base.create = [] (const clap_preset_discovery_factory_t* f,
                      const clap_preset_discovery_indexer_t* indexer,
                      const char* providerId) -> const clap_preset_discovery_provider_t*
    {
        return orOnFailure<const clap_preset_discovery_provider_t*> (
            nullptr, [&] { return createProvider (f, indexer, providerId); });
    };
    descriptor = { CLAP_VERSION_INIT, owner.providerId, owner.providerName, owner.vendor };
}

juce::Array<juce::File> factoryPresetFolders (const char* pluginName)
{
    juce::Array<juce::File> existing;
    for (const auto& folder :
         state::factoryPresetFolders (getDefaultFileLocation (eFactory, pluginName), pluginName))
        if (folder.isDirectory())
            existing.add (folder);
    return existing;
}

juce::File presetFileFor (uint32_t locationKind, const char* location, const char* loadKey)
{
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr
        || (loadKey != nullptr && *loadKey != 0))
        return {};

    // JUCE reads past the end of malformed UTF-8: such a path is no file of ours anyway.
    const auto length = std::strlen (location);
    if (length > (size_t) std::numeric_limits<int>::max() || ! state::isStrictUtf8 (location, length))
        return {};
    const auto path = juce::String::fromUTF8 (location, (int) length);
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    if (! file.existsAsFile() || ! file.hasFileExtension (state::kPresetExtension))
        return {};
    return file;
}
} // namespace kestrune::clap
