#pragma once

#include <cstdint>

namespace kestrune::vst3
{
/** What JUCE's VST3 wrapper of one plug-in is built with, as far as its saved state depends on it. */
struct WrapperIdentity
{
    const char* pluginName;
    uint32_t manufacturerCode;
    uint32_t pluginCode;
    uint32_t vst2UniqueId;
    uint32_t versionCode;
    /** The wrapper reads and writes the older format's chunk layout and takes its class ID from it. */
    bool replacesVst2;
};

WrapperIdentity driftloomIdentity();
WrapperIdentity gloamdeepIdentity();
} // namespace kestrune::vst3
