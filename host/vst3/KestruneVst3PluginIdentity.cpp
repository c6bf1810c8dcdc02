// Compiled once per plug-in with that plug-in's definitions, so the identity is the one its earlier
// releases were built with. KESTRUNE_VST3_IDENTITY names the function.
#include "KestruneVst3Identity.h"

#ifndef JUCE_VST3_CAN_REPLACE_VST2
#define JUCE_VST3_CAN_REPLACE_VST2 1
#endif

namespace kestrune::vst3
{
WrapperIdentity KESTRUNE_VST3_IDENTITY()
{
    return { JucePlugin_Name,        JucePlugin_ManufacturerCode, JucePlugin_PluginCode,
             JucePlugin_VSTUniqueID, JucePlugin_VersionCode,      JUCE_VST3_CAN_REPLACE_VST2 != 0 };
}
} // namespace kestrune::vst3
