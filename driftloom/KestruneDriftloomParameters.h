#pragma once

#include "KestruneParameterTable.h"

namespace kestrune::state
{
struct PluginDocument;
}

/** The modulation plug-in's parameters: one row per host index, in host order, and the modes.
    Host names are also the settings document's attributes; reordering or renaming a row breaks
    every stored session, preset and LV2 port. */
namespace kestrune::driftloom
{
/** By engine mode: the name hosts and value texts show, the shorter label of the editor's menu, and
    the description the editor's hint strip shows. */
inline constexpr const char* kModeNames[] = { "Up",         "Up/Down",     "TZFlange+", "TZFlange-",
                                              "TriFlange",  "Ocho",        "Doubler",   "VariUp",
                                              "VariUpDown", "Ensemble360", "Symphonic" };

inline constexpr const char* kModeMenuLabels[] = { "Up",         "Up/Down",     "TZF+",     "TZF-",
                                                   "Tri",        "Ocho",        "Doubler",  "VariUp",
                                                   "VariUpDown", "Ensemble360", "Symphonic" };

inline constexpr const char* kModeDescriptions[] = {
    "Up: unidirectional barberpole flanging / pitch shift",
    "Up/Down: barberpole flanging / pitch shift, with different shift direction in each output channel",
    "TZF+: random through zero flanging, with delay signals added together",
    "TZF-: random through zero flanging, with delay signals subtracted from each other",
    "Tri: antiphase triange wave modulation",
    "Ocho: 8-phase unidirectional barberpole flanging / pitch shift",
    "Doubler: 2 detuned voices with wide stereo spread",
    "VariUp: unidirectional barberpole flanging / glitch shifting",
    "VariUpDown: glitch shifting, with different shift direction in each output channel ",
    "Ensemble360: diffuse ensemble modulation\nmanual delay is 10X displayed value",
    "Symphonic: complex modulation with diffuse feedback\nmanual delay is 10X displayed value",
};

/** The mode menu as engine values (mode + 1): the two Vari modes sit before Ocho and Doubler. */
inline constexpr int kModeMenu[] = { 1, 2, 3, 4, 5, 8, 9, 6, 7, 10, 11 };

// The menu sends k / 11 for mode k - 1.
inline constexpr ParameterRow kParameters[] = {
    row ("wetDry", "Mix")
        .range (0.0f, 100.0f, 50.0f, kWarpLinear)
        .hostDefaultOf (0.5f)
        .number ("%", 1)
        .helpText ("Mix: controls the wet/dry balance"),
    row ("rate", "Rate")
        .range (-10.0f, 10.0f, 0.2f, kWarpBipolarPower)
        .hostDefaultOf (0.626f)
        .number ("Hz", 2)
        .captioned ("Rate")
        .helpText ("Rate: sets the modulation rate in Hertz"),
    row ("depth", "Depth")
        .range (0.0f, 50.0f, 10.0f, kWarpPower)
        .hostDefaultOf (0.5f)
        .number ("ms", 2)
        .captioned ("Depth")
        .helpText ("Depth: sets the depth of the modulated signal in milliseconds"),
    row ("feedback", "Feedback")
        .range (-100.0f, 100.0f, 0.0f, kWarpLinear)
        .hostDefaultOf (0.5f)
        .number ("%", 1)
        .captioned ("Feedback")
        .helpText ("Feedback: controls feedback around the modulated signal"),
    row ("manual", "Manual")
        .range (-50.0f, 50.0f, 0.0f, kWarpBipolarPower)
        .hostDefaultOf (0.5f)
        .number ("ms", 2)
        .captioned ("Manual")
        .helpText ("Manual: adds fixed pre-delay to modulated signal"),
    row ("Mode", "Mode")
        .range (1.0f, 12.0f, 1.0f, kWarpSpan)
        .hostDefaultOf (1.0f / 11.0f)
        .named (kModeNames, 1, PastTheEnd::showsFirst)
        .menu (kModeMenu, kModeMenuLabels)
        .selector (12)
        .helpText ("Mode: selects the modulation algorithm to use"),
};

inline constexpr ParameterTable kTable{ kParameters, (int) std::size (kParameters) };

/** What the settings document of this plug-in holds, and how it is read. */
const state::PluginDocument& document();
} // namespace kestrune::driftloom
