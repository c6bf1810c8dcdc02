#include "KestruneGloamdeepEditor.h"

#include <cmath>
#include <iterator>
#include <utility>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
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

const KnobPlace* findKnobPlace (int parameter)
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

struct HeaderRun
{
    const char* text;
    float x, width;
    juce::uint32 colour;
};

// The maker's initial, the rest of its name, and the product name.
const HeaderRun kHeader[] = {
    { "K", 21, 30, 0xffffffff },
    { "estrune", 42, 115, 0xffffffff },
    { "Gloamdeep", 155, 250, 0xff7878ff },
};

/** The header is drawn larger than the rest, by this factor on top of the scale. */
constexpr float kHeaderScale = 1.2666667f;
constexpr float kHeaderFontHeight = 44.0f, kHeaderY = 10.0f, kHeaderHeight = 55.0f;

constexpr float kVersionFontHeight = 18.0f;
const Rect kVersionArea{ 420, 10, 370, 60 };

// Number of the hover entry that stands for nothing under the mouse.
constexpr int kNothingHovered = 13;

kestrune::ShellConfig gloamdeepShellConfig()
{
    kestrune::ShellConfig c;
    c.baseWidth = 820;
    c.baseHeight = 435;
    c.scaleFollowsHeight = true;
    c.minWidth = 546;
    c.maxWidth = 2460;
    c.minHeight = 290;
    c.maxHeight = 1305;
    c.fixedAspectRatio = 820.0f / 435.0f;
    c.hintArea = { 25, 290, 790, 120 };
    c.hintFontHeight = 20.0f;
    c.hintRepaintArea = { 25, 290, 790, 120 };
    c.modeRepaintArea = { 20, 290, 905, 120 };
    c.nothingHoveredNumber = kNothingHovered;
    c.compareHintTexts = false;
    c.emptyPresetNameText = {};
    c.fontFamily = "FuturaTf";
    c.mixLockedAlpha = 0.6f;
    c.mixHelpLocked = kMixHelpLocked;
    c.mixHelpUnlocked = kMixHelpUnlocked;
    c.architectureSuffix = " Intel ";
    return c;
}

juce::ComboBox& configureSelector (juce::ComboBox& box, const Item* items, size_t numItems,
                                   const juce::String& textWhenNothingSelected)
{
    for (size_t i = 0; i < numItems; ++i)
        box.addItem (items[i].text, items[i].id);
    box.setTextWhenNothingSelected (textWhenNothingSelected);
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId })
        box.setColour (id, kInvisibleBox);
    box.setWantsKeyboardFocus (false);
    return box;
}

int floorTimes (float factor, float normalised) noexcept { return (int) std::floor (factor * normalised); }
} // namespace

KestruneGloamdeepEditor::KestruneGloamdeepEditor (KestruneGloamdeep& p)
    : KestruneEditorShell (p, kestrune::linkTo (p, p.getEngine().params), gloamdeepShellConfig(),
                           std::make_unique<KestruneGloamdeepLookAndFeel>())
    , gloamdeep (p)
{
    versionText = juce::String ("Version ") + kVersionNumber + config.architectureSuffix
                  + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType) + "\n"
                  + kWebAddress + "\n";

    createKnobsAndValueLabels();
    createOtherControls();
    createHoverOrder();

    modeSelector->setSelectedId (floorTimes (24.0f, processor.getParameter (P::kMode)),
                                 juce::dontSendNotification);
    delaySyncSelector->setSelectedId (floorTimes (4.0f, processor.getParameter (P::kDelaySync)),
                                      juce::dontSendNotification);
    clearButton->setToggleState (std::floor (link.records[P::kClear].value) != 0.0f,
                                 juce::dontSendNotification);
    updateDelayDisplay (link.records[P::kDelaySync].value);

    // The mode description stays empty until the mode selector reports a selection.
    finishConstruction();
}

KestruneGloamdeepEditor::~KestruneGloamdeepEditor() = default;

void KestruneGloamdeepEditor::createKnobsAndValueLabels()
{
    for (int i = 0; i < KestruneGloamdeep::kNumParameters; ++i)
    {
        const auto* where = findKnobPlace (i);
        const char* help = where != nullptr && where->help != nullptr ? where->help : "";
        auto& knob = addKnob (i, juce::Colours::black, kWhite, help);
        auto& label = addValueLabel (i, kValueText);

        if (where != nullptr)
        {
            place (knob, where->knob);
            place (label, where->valueLabel, kValueFontHeight);
        }
        else
        {
            // Edited through the selectors and CLEAR, or not at all: never laid out, never shown.
            knob.setVisible (false);
            label.setVisible (false);
        }
    }
}

void KestruneGloamdeepEditor::createOtherControls()
{
    for (const auto& caption : kCaptions)
        place (addCaption (caption.text, caption.justification, kWhite), caption.area, caption.fontHeight);

    place (addMixLockButton ("MIX", juce::Colour (0x99ffffff), kWhite, kMixLockHelp), { 40, 98, 80, 22 });

    delaySyncSelector =
        &configureSelector (addControl (std::make_unique<juce::ComboBox> ("DelaySyncComboBox")),
                            kDelaySyncItems, std::size (kDelaySyncItems), "Msec");
    delaySyncSelector->setColour (juce::ComboBox::arrowColourId, kWhite);
    delaySyncSelector->setColour (juce::ComboBox::textColourId, kWhite);
    delaySyncSelector->setJustificationType (juce::Justification::centred);
    delaySyncSelector->setComponentID (kestrune::kParameterIdPrefix + juce::String ((int) P::kDelaySync));
    delaySyncSelector->setTooltip (kDelaySyncHelp);
    delaySyncSelector->addListener (this);
    place (*delaySyncSelector, { 170, 295, 130, 22 });

    clearButton = &addControl (std::make_unique<juce::TextButton> ("Clear"));
    clearButton->setButtonText ("CLEAR");
    clearButton->setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    clearButton->setColour (juce::TextButton::buttonOnColourId, kWhite);
    clearButton->setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    clearButton->setColour (juce::TextButton::textColourOffId, kWhite);
    clearButton->setClickingTogglesState (true);
    clearButton->setWantsKeyboardFocus (false);
    clearButton->setComponentID (kestrune::kParameterIdPrefix + juce::String ((int) P::kClear));
    clearButton->setTooltip (kClearHelp);
    clearButton->addListener (this);
    place (*clearButton, { 310, 295, 130, 22 });

    // No component ID: hosts get no parameter for the mode selector.
    modeSelector = &configureSelector (addControl (std::make_unique<juce::ComboBox> ("modeComboBox")),
                                       kModeItems, std::size (kModeItems), "Gemini");
    modeSelector->setColour (juce::ComboBox::arrowColourId, kInvisibleBox);
    modeSelector->setColour (juce::ComboBox::textColourId, kAccent);
    modeSelector->setJustificationType (juce::Justification::centredLeft);
    modeSelector->setTooltip (kModeHelp);
    modeSelector->addListener (this);
    place (*modeSelector, { 90, 339, 250, 26 });

    addPresetBar (kAccent, kPresetsHelp);
    place (*getPresetsButton(), { 470, 338, 275, 28 });
    place (*getPreviousPresetButton(), { 753, 344, 16, 16 });
    place (*getNextPresetButton(), { 778, 344, 16, 16 });
}

void KestruneGloamdeepEditor::createHoverOrder()
{
    // A knob's number is its parameter index; hidden knobs are never under the mouse.
    for (int i = 0; i < KestruneGloamdeep::kNumParameters; ++i)
        addHoverEntry (*getKnob (i), i, false);

    const std::pair<juce::Component*, int> others[] = {
        { delaySyncSelector, 19 },         { modeSelector, 21 },          { clearButton, 23 },
        { getMixLockButton(), 28 },        { getPresetsButton(), 29 },    { &getResizeCorner(), 30 },
        { getPreviousPresetButton(), 31 }, { getNextPresetButton(), 32 },
    };

    for (const auto& [control, number] : others)
        addHoverEntry (*control, number, true);
}

juce::String KestruneGloamdeepEditor::describeMode (int m)
{
    if (m < 0)
        m = 0;

    return m < (int) std::size (kModeDescriptions) ? kModeDescriptions[m] : kBeyondTheTableDescription;
}

void KestruneGloamdeepEditor::setModModeString()
{
    const int m = juce::jmax (0, (int) (std::floor (24.0f * processor.getParameter (P::kMode)) - 1.0f));
    setModeDescription (describeMode (m), m);
}

void KestruneGloamdeepEditor::sendEdit (int parameterIndex, float value)
{
    processor.beginParameterChangeGesture (parameterIndex);
    processor.setParameterNotifyingHost (parameterIndex, value);
    processor.endParameterChangeGesture (parameterIndex);
}

void KestruneGloamdeepEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box == modeSelector)
    {
        // An ID with no item (a mode beyond the menu) reads as 0 and sends mode 0.
        sendEdit (P::kMode, (float) modeSelector->getSelectedId() / 24.0f);
        setModModeString();
    }
    else if (box == delaySyncSelector)
    {
        sendEdit (P::kDelaySync, (float) delaySyncSelector->getSelectedId() * 0.25f);
        updateDelayDisplay (link.records[P::kDelaySync].value);
    }
}

void KestruneGloamdeepEditor::updateDelayDisplay (float delaySyncEngineValue)
{
    auto& timeKnob = *getKnob (P::kDelay);
    auto& timeLabel = *getValueLabel (P::kDelay);
    auto& noteKnob = *getKnob (P::kDelayNote);
    auto& noteLabel = *getValueLabel (P::kDelayNote);
    const bool synced = delaySyncEngineValue > 1.0f;

    if (synced)
    {
        // Asking for the sync text records the suffix ("." or "T") that the note text carries.
        processor.getParameterText (P::kDelaySync);
        noteKnob.setValue (processor.getParameter (P::kDelayNote), juce::dontSendNotification);
        noteLabel.setText (processor.getParameterText (P::kDelayNote), juce::dontSendNotification);
    }

    timeKnob.setVisible (! synced);
    timeLabel.setVisible (! synced);
    noteKnob.setVisible (synced);
    noteLabel.setVisible (synced);
}

void KestruneGloamdeepEditor::refreshControls (const std::vector<float>& values,
                                               const std::vector<float>& engineValues)
{
    updateDelayDisplay (engineValues[P::kDelaySync]);
    clearButton->setToggleState (std::floor (engineValues[P::kClear]) != 0.0f, juce::dontSendNotification);

    // With notification: a selection moved from outside reaches comboBoxChanged, which sends the
    // item's own value back to the host. An unchanged selection reports nothing.
    modeSelector->setSelectedId (floorTimes (24.0f, values[P::kMode]), juce::sendNotification);
    delaySyncSelector->setSelectedId (floorTimes (4.0f, values[P::kDelaySync]), juce::sendNotification);
}

void KestruneGloamdeepEditor::otherButtonClicked (juce::Button* button)
{
    if (button == clearButton)
        clearClicked();
}

void KestruneGloamdeepEditor::clearClicked()
{
    sendEdit (P::kClear, clearButton->getToggleState() ? 1.0f : 0.0f);

    // Turning a button that was just switched off back on reports a second click, which sends 1.0,
    // so the button always ends lit.
    clearButton->setToggleState (true, juce::sendNotification);
}

juce::String KestruneGloamdeepEditor::getUnitSuffix (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case P::kMix:
        case P::kWarp:
        case P::kFeedback:
        case P::kDensity:
        case P::kModDepth:
            return " %";
        case P::kDelay:
            // The unit goes once the delay shows a dotted or triplet note.
            return gloamdeep.getSyncModeShown() < 2 ? " ms" : "";
        case P::kLowCut:
        case P::kHighCut:
        case P::kModRate:
            return " Hz";
        default:
            return {};
    }
}

void KestruneGloamdeepEditor::paintBackground (juce::Graphics& g)
{
    const float s = getScale();

    g.fillAll (kBackground);

    const auto panelArea = [s] (const Panel& panel)
    { return Rect (panel.x * s, kPanelY * s, panel.width * s, kPanelHeight * s); };

    for (const auto& panel : kPanels)
    {
        g.setColour (juce::Colour (panel.fill));
        g.fillRoundedRectangle (panelArea (panel), kPanelCorner * s);
    }

    g.setColour (kPanelOutline);
    for (const auto& panel : kPanels)
        g.drawRoundedRectangle (panelArea (panel), kPanelCorner * s, kPanelOutlineThickness * s);

    const float c = kHeaderScale * s;
    g.setFont (juce::Font (config.fontFamily, kHeaderFontHeight * c, juce::Font::plain));

    for (const auto& run : kHeader)
    {
        g.setColour (juce::Colour (run.colour));
        g.drawText (run.text,
                    juce::Rectangle<int> ((int) (run.x * c), (int) (kHeaderY * c), (int) (run.width * c),
                                          (int) (kHeaderHeight * c)),
                    juce::Justification (juce::Justification::left), true);
    }

    g.setColour (kWhite);
    g.setFont (juce::Font (config.fontFamily, kVersionFontHeight * s, juce::Font::plain));
    g.drawFittedText (versionText, scaled (kVersionArea), juce::Justification::bottomRight, 3, 1.0f);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
