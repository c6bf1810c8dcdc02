#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The LV2 face of both plug-ins, shared by the wrapper and the generator of its Turtle, so the two
    cannot disagree on a port index or a state key. */
namespace kestrune::lv2
{
/** Stereo in and out, as the processors start; a mono host connects the same buffer twice. */
constexpr uint32_t kNumAudioPorts = 4;
constexpr const char* kAudioSymbols[kNumAudioPorts] = { "audio_in_1", "audio_in_2", "audio_out_1",
                                                        "audio_out_2" };
constexpr const char* kAudioNames[kNumAudioPorts] = { "Audio In 1", "Audio In 2", "Audio Out 1",
                                                      "Audio Out 2" };

/** One control port per parameter, in parameter order, after the audio ports. */
constexpr uint32_t parameterPort (int parameterIndex) noexcept
{
    return kNumAudioPorts + (uint32_t) parameterIndex;
}
constexpr uint32_t enabledPort (int numParameters) noexcept
{
    return kNumAudioPorts + (uint32_t) numParameters;
}
constexpr uint32_t latencyPort (int numParameters) noexcept { return enabledPort (numParameters) + 1; }
constexpr uint32_t timePort (int numParameters) noexcept { return enabledPort (numParameters) + 2; }
constexpr uint32_t numPorts (int numParameters) noexcept { return enabledPort (numParameters) + 3; }

/** Host state: the same document as the other formats' state, as text. */
inline juce::String stateKey (const juce::String& pluginUri) { return pluginUri + "#state"; }
/** A factory preset's own document, applied as loading its preset file does. */
inline juce::String presetKey (const juce::String& pluginUri) { return pluginUri + "#preset"; }
/** What the earlier LV2 build stored: JUCE's base64 text of the host-state blob. */
inline juce::String legacyStateKey (const juce::String& pluginUri) { return pluginUri + ":StateString"; }

inline juce::String uiUri (const juce::String& pluginUri) { return pluginUri + "#ui"; }

/** The stereo groups of the audio ports: hosts that build one stream from a group (and only take a
    plug-in with one input and one output stream) need them. */
inline juce::String inputGroupUri (const juce::String& pluginUri) { return pluginUri + "#in"; }
inline juce::String outputGroupUri (const juce::String& pluginUri) { return pluginUri + "#out"; }

/** The file name of the plug-in binary inside its bundle. */
inline juce::String binaryName (const juce::String& pluginName) { return "lib" + pluginName + ".so"; }
} // namespace kestrune::lv2
