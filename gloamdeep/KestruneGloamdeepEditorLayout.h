#pragma once

// Where the reverb/delay editor shows what: controls with their base rectangles (x, y, width,
// height at scale 1), panels and header. Captions, help texts, menus and mode descriptions come
// from the parameter table. Only the editor's own source includes it.

#include "KPlug_Gloamdeep.h"
#include "KestruneGloamdeepIdentity.h"
#include "KestruneGloamdeepParameters.h"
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

constexpr const char* kWebAddress = kestrune::gloamdeep::identity::kWebsite;

constexpr float kCaptionFontHeight = 22.0f;
constexpr float kHeadingFontHeight = 24.0f;
constexpr float kValueFontHeight = 22.0f;

struct KnobPlace
{
    int parameter;
    Rect knob;
    Rect valueLabel;
};

// The delay time and the delay note share one place; the delay display shows one of them.
const KnobPlace kKnobs[] = {
    { P::kMix, { 50, 120, 60, 60 }, { 45, 180, 70, 20 } },
    { P::kWidth, { 50, 235, 60, 60 }, { 35, 295, 90, 22 } },
    { P::kDelay, { 170, 123, 130, 130 }, { 170, 258, 130, 20 } },
    { P::kDelayNote, { 170, 123, 130, 130 }, { 170, 258, 130, 20 } },
    { P::kWarp, { 310, 123, 130, 130 }, { 310, 258, 130, 20 } },
    { P::kFeedback, { 500, 120, 60, 60 }, { 485, 180, 90, 20 } },
    { P::kDensity, { 500, 235, 60, 60 }, { 485, 295, 90, 20 } },
    { P::kModRate, { 620, 145, 50, 50 }, { 610, 195, 75, 20 } },
    { P::kModDepth, { 620, 245, 50, 50 }, { 610, 295, 75, 20 } },
    { P::kHighCut, { 725, 145, 50, 50 }, { 710, 195, 80, 20 } },
    { P::kLowCut, { 725, 245, 50, 50 }, { 710, 295, 80, 20 } },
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
    juce::String text;
    Rect area;
    float fontHeight;
    juce::Justification justification;
};

constexpr const char* captionOf (int parameter)
{
    return kestrune::gloamdeep::kParameters[parameter].panelCaption;
}
/** A panel's heading: its group's name in capitals. */
inline juce::String headingOf (int parameter)
{
    return juce::String (kestrune::gloamdeep::kParameters[parameter].group).toUpperCase();
}

const Caption kCaptions[] = {
    { captionOf (P::kWidth), { 30, 215, 100, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { captionOf (P::kDelay), { 170, 98, 130, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { captionOf (P::kWarp), { 310, 98, 130, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { captionOf (P::kFeedback), { 480, 98, 100, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { captionOf (P::kDensity), { 480, 215, 100, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { headingOf (P::kModRate), { 600, 98, 90, 22 }, kHeadingFontHeight, juce::Justification::centred },
    { captionOf (P::kModRate), { 615, 124, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { captionOf (P::kModDepth), { 615, 224, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { headingOf (P::kHighCut), { 705, 98, 90, 22 }, kHeadingFontHeight, juce::Justification::centred },
    { captionOf (P::kHighCut), { 720, 124, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
    { captionOf (P::kLowCut), { 720, 224, 60, 22 }, kCaptionFontHeight, juce::Justification::centred },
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
const char* const kPresetsHelp = "PRESETS: allows the user to save and recall plugin settings";

static_assert (std::size (kestrune::gloamdeep::kModeDescriptions) == KPlug_Gloamdeep::kNumModes);
static_assert (std::size (kestrune::gloamdeep::kModeMenu) == KPlug_Gloamdeep::kNumModes);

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
