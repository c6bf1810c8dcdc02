#pragma once

#include "KestruneClapExtensions.h"

#include <juce_core/juce_core.h>

/** The factory presets as a CLAP host's browser lists them, apart from the plug-in instance, so the
    discovery runs in a host's indexer without a processor, and tests and fuzzers reach it alone. */
namespace kestrune::clap
{
/** What discovery says about the plug-in its presets belong to. */
struct PresetOwner
{
    /** "KestruneDriftloom": the presets' element name and the name of their folders. */
    const char* pluginName;
    /** The plug-in's CLAP id. */
    const char* pluginId;
    /** The provider's own id and name. */
    const char* providerId;
    const char* providerName;
    const char* vendor;
};

/** The preset discovery factory of one plug-in, with one provider. Hold one per plug-in for the
    library's lifetime; every call is thread-safe, as indexers ask from any thread. */
struct PresetDiscovery
{
    explicit PresetDiscovery (const PresetOwner& owner);

    /** What clap_entry.get_factory returns for the preset discovery factory's ids. */
    const clap_preset_discovery_factory_t* factory() const noexcept { return &base; }

    clap_preset_discovery_factory_t base;
    PresetOwner owner;
    clap_preset_discovery_provider_descriptor_t descriptor;
};

/** The factory folders the plug-in's preset menu reads, those that exist. */
juce::Array<juce::File> factoryPresetFolders (const char* pluginName);

/** The preset file a preset-load request names: the FILE kind, an absolute path to a regular
    .kpreset file and no key. An empty File for anything else. */
juce::File presetFileFor (uint32_t locationKind, const char* location, const char* loadKey);
} // namespace kestrune::clap
