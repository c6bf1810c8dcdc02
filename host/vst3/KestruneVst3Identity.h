#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kestrune::vst3
{
/** What hosts know one plug-in's VST3 by: saved projects and presets name its class ID, and the
    earlier releases' state carries the older format's ID and version. */
struct WrapperIdentity
{
    const char* pluginName;
    uint32_t manufacturerCode;
    uint32_t pluginCode;
    uint32_t vst2UniqueId;
    uint32_t versionCode;
    /** The plug-in stands in for one of the older format: its class ID derives from that one's ID. */
    bool replacesVst2;
};

WrapperIdentity driftloomIdentity();
WrapperIdentity gloamdeepIdentity();

/** The component class ID as the .vstpreset header writes it: 32 upper-case hex digits. */
juce::String componentClassId (const WrapperIdentity& identity);
} // namespace kestrune::vst3
