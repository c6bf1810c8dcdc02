#pragma once

// What tests and benchmarks need to know of each plug-in to drive it through its host interface,
// taken from its engine.

#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

namespace kestrune::testsupport
{
template <typename Processor>
struct PluginTraits;

template <>
struct PluginTraits<KestruneDriftloom>
{
    using Engine = KPlug_Driftloom;
    static constexpr int kMode = Engine::kMode;
    /** No Clear switch. */
    static constexpr int kClear = -1;
    static constexpr int kNumModes = Engine::kNumModes;
    /** The normalised Mode value in the middle of mode m's step. */
    static float modeValue (int m) { return ((float) m + 1.5f) / (float) Engine::kNumModes; }
};

template <>
struct PluginTraits<KestruneGloamdeep>
{
    using Engine = KPlug_Gloamdeep;
    static constexpr int kMode = Engine::kMode;
    static constexpr int kClear = Engine::kClear;
    static constexpr int kNumModes = Engine::kNumModes;
    /** The normalised Mode value in the middle of mode m's step; the Mode record spans 0 ... 24,
        the three values past the last mode running Sagittarius. */
    static float modeValue (int m) { return ((float) m + 1.5f) / 24.0f; }
};
} // namespace kestrune::testsupport
