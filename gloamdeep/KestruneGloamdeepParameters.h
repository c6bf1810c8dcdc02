#pragma once

#include "KestruneParameterTable.h"

namespace kestrune::state
{
struct PluginDocument;
}

/** The reverb/delay plug-in's parameters: one row per host index, in host order, and the modes.
    Host names are also the settings document's attributes; reordering or renaming a row breaks
    every stored session, preset and LV2 port. A new parameter takes a Reserved row. */
namespace kestrune::gloamdeep
{
/** The networks by engine mode: the name hosts, value texts and the menu show, and the description
    the editor's hint strip shows. Mode 21 has neither an item in the editor's menu nor a description;
    hosts list it with the rest. */
inline constexpr const char* kModeNames[] = {
    "Gemini",       "Hydra",        "Centaurus",  "Sagittarius", "Great Annihilator",
    "Andromeda",    "Lyra",         "Capricorn",  "Triangulum",  "Large Magellanic Cloud",
    "Cirrus Major", "Cirrus Minor", "Cassiopeia", "Orion",       "Aquarius",
    "Pisces",       "Scorpio",      "Libra",      "Leo",         "Virgo",
    "Pleiades",     "Polaris"
};

inline constexpr const char* kModeDescriptions[] = {
    "Gemini: single echoes, high density",
    "Hydra: double echoes/long decay",
    "Centaurus: repeating echoes that can become a longer reverb",
    "Sagittarius: long reverb/repeating echoes/slow attack",
    "Great Annihilator: repeating echoes, with HUGE reverb",
    "Andromeda: long reverb/repeating echoes/long decay/slow attack",
    "Lyra: single echoes, low density",
    "Capricorn: single echoes, medium density",
    "Triangulum: long reverb/VERY LONG repeating echoes/long decay/slow attack",
    "Large Magellanic Cloud: long reverb/LOOOONG repeating echoes/long decay/medium attack",
    "Cirrus Major: longer predelay, strange long echo pattern, medium density",
    "Cirrus Minor: longer predelay, strange shorter echo pattern, low density",
    "Cassiopeia: sparse initial echoes, fast attack, high echo density over time",
    "Orion: fast attack, sparse initial echoes that build up quickly, long decays with higher Density "
    "settings",
    "Aquarius: a combination delay/reverb mode, where the Density setting determines the level of the reverb",
    "Pisces: a combination delay & high density reverb mode, where the Density setting determines the level "
    "of the reverb",
    "Scorpio: single echoes, sparse randomized echo density, filtered decay",
    "Libra: long reverb/long repeating echoes/filtered decay/medium attack",
    "Leo: very long reverb/very long repeating echoes/filtered decay/slow attack",
    "Virgo: sparse filtered echoes, very low density",
    "Pleiades: dense reverb/short echoes/filtered decay/fast attack",
};

/** What the hint strip shows for a mode past the descriptions. */
inline constexpr const char* kModeDescriptionPastTheEnd = "Sagittarius: long reverb/repeating echoes";

/** The mode menu as engine values (mode + 1): not mode order, 10, 9, 7 and 8 follow 6. */
inline constexpr int kModeMenu[] = {
    1, 2, 3, 4, 5, 6, 10, 9, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21
};

inline constexpr const char* kSyncNames[] = { "Msec", "Note", "Dotted", "Triplet" };
inline constexpr const char* kNoteNames[] = { "1/64", "1/32", "1/16", "1/8", "1/4", "2/4", "4/4" };
inline constexpr const char* kClearNames[] = { "Cleared", "ClearedAgain" };

inline constexpr const char* kReservedHelp = "Reserved: not used by any mode";

// Menus send engine value / span: id / 24 for a network, a quarter per sync step, n / 7 for note n.
inline constexpr ParameterRow kParameters[] = {
    row ("Mix", "Mix")
        .range (0.0f, 100.0f, 50.0f, kWarpLinear)
        .number ("%", 1)
        .panel ("Mix", nullptr)
        .helpText (
            "MIX: controls the balance of the input signal with the chorus\nclick on the mix label above "
            "the slider to lock or unlock the mix level"),
    row ("DelaySync", "Delay Sync")
        .range (0.0f, 4.0f, 1.0f, kWarpSpan)
        .named (kSyncNames, 1, PastTheEnd::showsLast)
        .selector (5)
        .panel ("Delay", nullptr)
        .helpText ("DELAY SYNC: select what tempo subdivision is used for the delay time"),
    // Shown on the delay knob while the delay is synced; hosts get the delay's help.
    row ("DelayNote", "Delay Note")
        .range (0.0f, 7.0f, 2.0f, kWarpLinear)
        .named (kNoteNames, 0, PastTheEnd::showsLast)
        .selector (8)
        .panel ("Delay", nullptr),
    row ("Delay_Ms", "Delay")
        .range (0.0f, 2000.0f, 300.0f, kWarpBreakpoints)
        .number ("ms", 1)
        .panel ("Delay", "DELAY")
        .helpText ("DELAY: sets the delay time in milliseconds"),
    row ("DelayWarp", "Warp")
        .range (0.0f, 100.0f, 0.0f, kWarpLinear)
        .number ("%", 1)
        .panel ("Delay", "WARP")
        .helpText (
            "WARP: adjusts the delay lengths relative to the DELAY setting. 0% = all delays are the same "
            "length"),
    // The button sends 1 when lit and 0 when not.
    row ("Clear", "Clear")
        .range (0.0f, 1.0f, 1.0f, kWarpSpan)
        .toggle (kClearNames, "ClearedAgain ")
        .panel ("Delay", nullptr)
        .helpText ("CLEAR: clears the delay buffers"),
    row ("Feedback", "Feedback")
        .range (0.0f, 100.0f, 50.0f, kWarpLinear)
        .number ("%", 1)
        .panel ("Feedback", "FEEDBACK")
        .helpText ("FEEDBACK: controls the amount of feedback around the delays"),
    row ("Density", "Density")
        .range (0.0f, 100.0f, 0.0f, kWarpLinear)
        .number ("%", 1)
        .panel ("Feedback", "DENSITY")
        .helpText (
            "DENSITY: controls density of echoes when feedback is turned up. 0% = discrete echoes. 100% = "
            "echoes quickly turn to reverb"),
    row ("Width", "Width")
        .range (-100.0f, 100.0f, 100.0f, kWarpLinear)
        .number ("%", 1)
        .panel ("Mix", "WIDTH")
        .helpText ("WIDTH: controls the width of the stereo image"),
    row ("LowCut", "Low Cut")
        .range (10.0f, 2000.0f, 10.0f, kWarpLinear)
        .tensOfHertz()
        .panel ("EQ", "Low")
        .helpText ("Low Cut: controls the cutoff frequency of a low cut filter on the outputs"),
    row ("HighCut", "High Cut")
        .range (200.0f, 20000.0f, 20000.0f, kWarpPower)
        .tensOfHertz()
        .panel ("EQ", "High")
        .helpText ("High Cut: controls the cutoff frequency of a high cut filter on the outputs"),
    row ("ModRate", "Mod Rate")
        .range (0.01f, 10.0f, 0.5f, kWarpPower)
        .number ("Hz", 2)
        .panel ("Mod", "Rate")
        .helpText ("Mod Rate: controls the rate of the delay modulation, in Hertz"),
    row ("ModDepth", "Mod Depth")
        .range (0.0f, 100.0f, 50.0f, kWarpLinear)
        .number ("%", 1)
        .panel ("Mod", "Depth")
        .helpText ("Mod Depth: controls the depth of the delay modulation"),
    row ("Mode", "Mode")
        .range (0.0f, 24.0f, 1.0f, kWarpSpan)
        .named (kModeNames, 1, PastTheEnd::showsFirst)
        .menu (kModeMenu, nullptr)
        .selector (25)
        .helpText ("MODE: selects the type of delay that is being modeled"),
    row ("Reserved1", "Reserved 1").range (0.0f, 1.0f, 0.0f, kWarpSpan).hidden().helpText (kReservedHelp),
    row ("Reserved2", "Reserved 2")
        .range (0.0f, 1.0f, 0.0f, kWarpSpan)
        .number ("%", 1)
        .hidden()
        .helpText (kReservedHelp),
    row ("Reserved3", "Reserved 3").range (0.0f, 1.0f, 0.0f, kWarpSpan).hidden().helpText (kReservedHelp),
    row ("Reserved4", "Reserved 4").range (0.0f, 1.0f, 0.0f, kWarpSpan).hidden().helpText (kReservedHelp),
};

inline constexpr ParameterTable kTable{ kParameters, (int) std::size (kParameters) };

/** What the settings document of this plug-in holds, and how it is read. */
const state::PluginDocument& document();
} // namespace kestrune::gloamdeep
