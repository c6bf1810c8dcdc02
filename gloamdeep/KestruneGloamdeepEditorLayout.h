#pragma once

// What the reverb/delay editor shows and where: controls with their base rectangles (x, y, width,
// height at scale 1), help texts, selector items, mode descriptions, panels and header. Only the
// editor's own source includes it.

#include "KPlug_Gloamdeep.h"
#include "KestruneHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>

namespace kestrune::gloamdeep_layout
{
using Rect = juce::Rectangle<float>;
using P = KPlug_Gloamdeep::Parameter;

const juce::Colour kWhite (0xffffffff);
const juce::Colour kBackground (0xff0a0922);
const juce::Colour kAccent (0xff7878ff);
const juce::Colour kValueText (0xa6ffffff);
const juce::Colour kPanelOutline (0x4cffffff);
/** Text-only selectors: their boxes, outlines and buttons are drawn with alpha 0. */
const juce::Colour kInvisibleBox (0x00466fb7);

constexpr const char* kWebAddress = "https://kestrune.example";

constexpr float kCaptionFontHeight = 22.0f;
constexpr float kHeadingFontHeight = 24.0f;
constexpr float kValueFontHeight = 22.0f;

struct KnobPlace
{
    int parameter;
    Rect knob;
    Rect valueLabel;
    /** Null: the strip shows an empty text while the knob is hovered. */
    const char* help;
};

// The delay time and the delay note share one place; the delay display shows one of them.
const KnobPlace kKnobs[] = {
    { P::kMix,
      { 50, 120, 60, 60 },
      { 45, 180, 70, 20 },
      "MIX: controls the balance of the input signal with the chorus\nclick on the mix label above the "
      "slider "
      "to lock or unlock the mix level" },
    { P::kWidth, { 50, 235, 60, 60 }, { 35, 295, 90, 22 }, "WIDTH: controls the width of the stereo image" },
    { P::kDelay,
      { 170, 123, 130, 130 },
      { 170, 258, 130, 20 },
      "DELAY: sets the delay time in milliseconds" },
    { P::kDelayNote, { 170, 123, 130, 130 }, { 170, 258, 130, 20 }, nullptr },
    { P::kWarp,
      { 310, 123, 130, 130 },
      { 310, 258, 130, 20 },
      "WARP: adjusts the delay lengths relative to the DELAY setting. 0% = all delays are the same length" },
    { P::kFeedback,
      { 500, 120, 60, 60 },
      { 485, 180, 90, 20 },
      "FEEDBACK: controls the amount of feedback around the delays" },
    { P::kDensity,
      { 500, 235, 60, 60 },
      { 485, 295, 90, 20 },
      "DENSITY: controls density of echoes when feedback is turned up. 0% = discrete echoes. 100% = echoes "
      "quickly turn to reverb" },
    { P::kModRate,
      { 620, 145, 50, 50 },
      { 610, 195, 75, 20 },
      "Mod Rate: controls the rate of the delay modulation, in Hertz" },
    { P::kModDepth,
      { 620, 245, 50, 50 },
      { 610, 295, 75, 20 },
      "Mod Depth: controls the depth of the delay modulation" },
    { P::kHighCut,
      { 725, 145, 50, 50 },
      { 710, 195, 80, 20 },
      "High Cut: controls the cutoff frequency of a high cut filter on the outputs" },
    { P::kLowCut,
      { 725, 245, 50, 50 },
      { 710, 295, 80, 20 },
      "Low Cut: controls the cutoff frequency of a low cut filter on the outputs" },
};

inline const KnobPlace* findKnobPlace (int parameter)
{
    for (const auto& k : kKnobs)
        if (k.parameter == parameter)
            return &k;
    return nullptr;
}

struct Caption
{
    const char* text;
    Rect area;
    float fontHeight;
    juce::Justification justification;
};

const Caption kCaptions[] = {
    { "WIDTH", { 30, 215, 100, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "DELAY", { 170, 98, 130, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "WARP", { 310, 98, 130, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "FEEDBACK", { 480, 98, 100, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "DENSITY", { 480, 215, 100, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "MOD", { 600, 98, 90, 22 }, kHeadingFontHeight, juce::Justification::centred },
    { "Rate", { 615, 124, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "Depth", { 615, 224, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "EQ", { 705, 98, 90, 22 }, kHeadingFontHeight, juce::Justification::centred },
    { "High", { 720, 124, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "Low", { 720, 224, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { "MODE:", { 20, 340, 70, 24 }, kHeadingFontHeight, juce::Justification::centredLeft },
    { "PRESET:", { 385, 340, 90, 24 }, kHeadingFontHeight, juce::Justification::centredLeft },
};

const char* const kMixLockHelp =
    "MIX lock: click to lock and unlock the mix slider \nthe slider will be a faded blue/grey when locked.";
const char* const kMixHelpLocked =
    "MIX: controls the balance of the input signal with the reverb. Click on the mix label above the slider "
    "to lock or unlock the mix level (the mix slider is currently locked)";
const char* const kMixHelpUnlocked =
    "MIX: controls the balance of the input signal with the reverb. Click on the mix label above the slider "
    "to lock or unlock the mix level (the mix slider is currently unlocked)";
const char* const kModeHelp = "MODE: selects the type of delay that is being modeled";
const char* const kDelaySyncHelp = "DELAY SYNC: select what tempo subdivision is used for the delay time";
const char* const kPresetsHelp = "PRESETS: allows the user to save and recall plugin settings";
const char* const kClearHelp = "CLEAR: clears the delay buffers";

struct Item
{
    const char* text;
    int id;
};

// Menu order is not ID order: 10, 9, 7 and 8 follow 6. Engine mode 21 has no item.
const Item kModeItems[] = {
    { "Gemini", 1 },
    { "Hydra", 2 },
    { "Centaurus", 3 },
    { "Sagittarius", 4 },
    { "Great Annihilator", 5 },
    { "Andromeda", 6 },
    { "Large Magellanic Cloud", 10 },
    { "Triangulum", 9 },
    { "Lyra", 7 },
    { "Capricorn", 8 },
    { "Cirrus Major", 11 },
    { "Cirrus Minor", 12 },
    { "Cassiopeia", 13 },
    { "Orion", 14 },
    { "Aquarius", 15 },
    { "Pisces", 16 },
    { "Scorpio", 17 },
    { "Libra", 18 },
    { "Leo", 19 },
    { "Virgo", 20 },
    { "Pleiades", 21 },
};

const Item kDelaySyncItems[] = { { "Msec", 1 }, { "Note", 2 }, { "Dotted", 3 }, { "Triplet", 4 } };

// By engine mode, which is item ID - 1.
const char* const kModeDescriptions[] = {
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

static_assert (std::size (kModeDescriptions) == KPlug_Gloamdeep::kNumModes);
static_assert (std::size (kModeItems) == KPlug_Gloamdeep::kNumModes);

const char* const kBeyondTheTableDescription = "Sagittarius: long reverb/repeating echoes";

struct Panel
{
    float x, width;
    juce::uint32 fill;
};

// Mix and width; delay, warp, sync and CLEAR; feedback and density; modulation; filters.
const Panel kPanels[] = {
    { 25, 110, 0xff4d4ddb }, { 150, 310, 0xff3e3eb7 }, { 475, 110, 0xff313193 },
    { 600, 90, 0xff252575 }, { 705, 90, 0xff1f1b59 },
};

constexpr float kPanelY = 85, kPanelHeight = 240, kPanelCorner = 20.5f, kPanelOutlineThickness = 1.5f;

// The maker's initial, the rest of its name, and the product name, drawn one after another from
// the header's left edge so the names read whole.
const kestrune::HeaderRun kHeader[] = {
    { "K", 0xffffffff, false },
    { "estrune", 0xffffffff, false },
    { "Gloamdeep", 0xff7878ff, true },
};

/** The header is drawn larger than the rest, by this factor on top of the scale; its area is in
    those larger units and ends well before the version line. */
constexpr float kHeaderScale = 1.2666667f;
const Rect kHeaderArea{ 21, 10, 350, 55 };
constexpr float kHeaderFontHeight = 44.0f;

constexpr float kVersionFontHeight = 18.0f;
const Rect kVersionArea{ 420, 10, 370, 60 };

// Number of the hover entry that stands for nothing under the mouse.
constexpr int kNothingHovered = 13;
} // namespace kestrune::gloamdeep_layout
