#include "KestruneDriftloomEditor.h"

#include "KestruneDriftloomLookAndFeel.h"
#include "KestruneDriftloomParameters.h"
#include "KestruneHeader.h"

#include <cmath>
#include <iterator>
#include <utility>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using Rect = juce::Rectangle<float>;

const juce::Colour kWhite (0xffffffff);
const juce::Colour kBackground (0xff170000);
/** Text-only selectors: their boxes, outlines and buttons are drawn with alpha 0. */
const juce::Colour kInvisibleBox (0x00466fb7);

constexpr const char* kWebAddress = kestrune::driftloom::identity::kWebsite;
constexpr float kLabelFontHeight = 20.0f;

struct KnobRow
{
    int parameter;
    float x;
    juce::uint32 body;
};

// The mix knob's caption is the mix lock button.
const KnobRow kKnobs[] = {
    { 0, 20, 0xffff0586 },  { 1, 110, 0xfff76336 }, { 2, 200, 0xfff7c736 },
    { 3, 290, 0xff2673f2 }, { 4, 380, 0xff55c728 },
};

const kestrune::ParameterRow& rowOf (int parameter) { return kestrune::driftloom::kParameters[parameter]; }

constexpr float kKnobY = 80, kKnobWidth = 70, kKnobHeight = 65;
constexpr float kValueLabelY = 145, kValueLabelHeight = 20;
constexpr float kCaptionY = 60, kCaptionWidth = 80, kCaptionHeight = 20;
/** Captions are centred over their knobs, 5 further left and 10 wider. */
constexpr float kCaptionOffset = -5;

const char* const kMixLockHelp =
    "MIX lock: click to lock and unlock the mix knob.\nthe knob will fade in color when muted";
const char* const kMixHelpLocked =
    "Mix: controls the balance of the input signal with the mod. Click on the mix label above the slider to "
    "lock or unlock the mix level (the mix slider is currently locked)";
const char* const kMixHelpUnlocked =
    "Mix: controls the balance of the input signal with the mod. Click on the mix label above the slider to "
    "lock or unlock the mix level (the mix slider is currently unlocked)";
const char* const kPresetsHelp = "PRESETS: displays name of currently active preset \nclick on preset name "
                                 "to bring up preset menu/library";

static_assert (std::size (kestrune::driftloom::kModeDescriptions) == KestruneDriftloomEditor::kNumModes);
static_assert (std::size (kestrune::driftloom::kModeMenu) == KestruneDriftloomEditor::kNumModes);

// The maker's initial, the rest of its name, and the product name split after its fifth letter,
// drawn one after another from the header's left edge so the names read whole.
const kestrune::HeaderRun kHeader[] = { { "K", 0xffffffff, false },
                                        { "estrune", 0xffffffff, false },
                                        { "Drift", 0xffffffff, true },
                                        { "loom", 0xffffffff, false } };

const Rect kHeaderArea{ 20, 0, 235, 50 };
constexpr float kHeaderFontHeight = 30.0f;
constexpr float kVersionFontHeight = 14.0f;
const Rect kVersionArea{ 265, 0, 185, 45 };

kestrune::ShellConfig driftloomShellConfig()
{
    kestrune::ShellConfig c;
    using namespace kestrune::driftloom::identity;
    c.baseWidth = kEditorWidth;
    c.baseHeight = kEditorHeight;
    c.scaleFrom = kestrune::ScaleFrom::width;
    c.minWidth = kEditorMinWidth;
    c.maxWidth = kEditorMaxWidth;
    c.minHeight = kEditorMinHeight;
    c.maxHeight = kEditorMaxHeight;
    // 24/13, not the default size's 470/260.
    c.fixedAspectRatio = 24.0f / 13.0f;
    c.hintArea = { 25, 200, 420, 42 };
    // Hints with line breaks are laid out line by line without the two-line limit, and at 18.5 the
    // longest lines of this typeface ("Symphonic: ... diffuse feedback") wrap into a third line
    // that covers the mode row. At 16.5 every line fits the strip's width.
    c.hintFontHeight = 16.5f;
    c.hintRepaintArea = { 25, 200, 500, 42 };
    c.modeRepaintArea = { 25, 200, 500, 42 };
    c.hintRepaint = kestrune::HintRepaint::onNewNumberOrText;
    // The processor starts without a preset name.
    c.emptyPresetNameText = "Default";
    c.fontFamily = "FuturaTf";
    c.mixLockedAlpha = 0.6f;
    c.mixHelpLocked = kMixHelpLocked;
    c.mixHelpUnlocked = kMixHelpUnlocked;
    c.architectureSuffix = " Intel";
    return c;
}
} // namespace

KestruneDriftloomEditor::KestruneDriftloomEditor (KestruneDriftloomProcessor& p)
    : KestruneEditorShell (p, kestrune::linkTo (p), driftloomShellConfig(),
                           std::make_unique<KestruneDriftloomLookAndFeel>())
{
    versionText =
        juce::String ("Version ") + driftloomVersionNumber + config.architectureSuffix + "\n" + kWebAddress;

    createControls();
    selectModeItem (processor.getParameter (kModeParameter));

    finishConstruction();
    setModModeString();
}

KestruneDriftloomEditor::~KestruneDriftloomEditor() = default;

void KestruneDriftloomEditor::createControls()
{
    auto& lock = addMixLockButton ("Mix", kWhite, juce::Colour (0xfff5f5f5), kMixLockHelp);
    place (lock, { 20, 59, 70, 22 });

    for (const auto& row : kKnobs)
    {
        if (const char* caption = rowOf (row.parameter).panelCaption)
            place (addCaption (caption, juce::Justification::centred, kWhite),
                   { row.x + kCaptionOffset, kCaptionY, kCaptionWidth, kCaptionHeight }, kLabelFontHeight);
    }

    for (const auto& row : kKnobs)
    {
        auto& knob = addKnob (row.parameter, juce::Colour (row.body), juce::Colours::black,
                              rowOf (row.parameter).help);
        place (knob, { row.x, kKnobY, kKnobWidth, kKnobHeight });
    }

    for (const auto& row : kKnobs)
    {
        auto& label = addValueLabel (row.parameter, kWhite);
        // The widest texts ("10.00 Hz") need the whole width to show without an ellipsis.
        label.setBorderSize ({ 1, 0, 1, 0 });
        place (label, { row.x, kValueLabelY, kKnobWidth, kValueLabelHeight }, kLabelFontHeight);
    }

    place (addCaption ("Mode: ", juce::Justification::centredLeft, kWhite), { 20, 175, 60, 22 },
           kLabelFontHeight);

    modeSelector = &addControl (std::make_unique<juce::ComboBox> ("modeComboBox"));
    // Each item's ID is the engine value it sends: mode + 1.
    for (const auto& choice : kestrune::menuOf (rowOf (kModeParameter)))
        modeSelector->addItem (choice.name, (int) std::lround (choice.normalised * 11.0f));
    modeSelector->setTextWhenNothingSelected (kestrune::driftloom::kModeMenuLabels[0]);
    modeSelector->setJustificationType (juce::Justification::centredLeft);
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        modeSelector->setColour (id, kInvisibleBox);
    modeSelector->setColour (juce::ComboBox::textColourId, kWhite);
    modeSelector->setWantsKeyboardFocus (false);
    modeSelector->setComponentID (kestrune::kParameterIdPrefix + juce::String (kModeParameter));
    modeSelector->setTooltip (rowOf (kModeParameter).help);
    modeSelector->addListener (this);
    place (*modeSelector, { 73, 175, 120, 22 });

    place (addCaption ("PRESETS: ", juce::Justification::centredLeft, kWhite), { 180, 175, 75, 22 },
           kLabelFontHeight);

    addPresetBar (kWhite, kPresetsHelp);
    place (*getPresetsButton(), { 255, 175, 150, 22 });
    place (*getPreviousPresetButton(), { 410, 180, 12, 12 });
    place (*getNextPresetButton(), { 430, 180, 12, 12 });

    // Depth comes before rate here; an entry's number is its position in this list.
    const std::pair<juce::Component*, bool> entries[] = {
        { getKnob (0), false },          { getKnob (2), false },
        { getKnob (1), false },          { getKnob (3), false },
        { getKnob (4), false },          { modeSelector, false },
        { getPresetsButton(), false },   { getMixLockButton(), true },
        { &getResizeCorner(), true },    { getPreviousPresetButton(), true },
        { getNextPresetButton(), true },
    };
    int number = 0;

    for (const auto& [control, withChildren] : entries)
        addHoverEntry (*control, number++, withChildren);
}

int KestruneDriftloomEditor::modeItemFor (float normalisedMode) noexcept
{
    // Single precision: k / 11 then reads back as k for every item.
    return (int) std::floor (normalisedMode * 11.0f);
}

void KestruneDriftloomEditor::selectModeItem (float normalisedMode)
{
    // ID 0 matches no item, and the selector then shows "Up".
    modeSelector->setSelectedId (modeItemFor (normalisedMode), juce::dontSendNotification);
}

juce::String KestruneDriftloomEditor::describeMode (int m)
{
    return kestrune::driftloom::kModeDescriptions[juce::isPositiveAndBelow (m, kNumModes) ? m : 0];
}

void KestruneDriftloomEditor::setModModeString()
{
    const int m = juce::jmax (0, (int) (std::floor (processor.getParameter (kModeParameter) * 11.0f) - 1.0f));
    setModeDescription (describeMode (m), m);
}

void KestruneDriftloomEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != modeSelector)
        return;

    processor.beginParameterChangeGesture (kModeParameter);
    processor.setParameterNotifyingHost (kModeParameter, (float) modeSelector->getSelectedId() / 11.0f);
    processor.endParameterChangeGesture (kModeParameter);

    setModModeString();
}

void KestruneDriftloomEditor::refreshControls (const std::vector<float>& values, const std::vector<float>&)
{
    selectModeItem (values[(size_t) kModeParameter]);
    setModModeString();
    applyStoredSize();
}

void KestruneDriftloomEditor::applyStoredSize()
{
    const int width = link.uiWidth, height = link.uiHeight;

    if (width == getWidth() && height == getHeight())
        return;

    // A restored state has already written the new size into uiWidth, and resized() rescales only
    // when the width differs from the stored one; the current width stands in until then.
    link.uiWidth = getWidth();
    link.uiHeight = getHeight();
    setSize (width, height);
    link.uiWidth = width;
    link.uiHeight = height;
}

void KestruneDriftloomEditor::drawHeader (juce::Graphics& g, float s) const
{
    kestrune::drawHeaderRuns (g, kHeaderArea * s,
                              juce::Font (config.fontFamily, kHeaderFontHeight * s, juce::Font::plain),
                              kHeader, std::size (kHeader), juce::Justification::bottomLeft);
}

void KestruneDriftloomEditor::paintBackground (juce::Graphics& g)
{
    const float s = getScale();

    g.fillAll (kBackground);

    g.setColour (kWhite);
    drawHeader (g, s);

    g.setFont (juce::Font (config.fontFamily, kVersionFontHeight * s, juce::Font::plain));
    g.drawFittedText (versionText, scaled (kVersionArea), juce::Justification::bottomRight, 2, 0.7f);
}

KestruneDriftloom::~KestruneDriftloom() { closeEditor(); }

juce::AudioProcessorEditor* KestruneDriftloom::createEditor() { return new KestruneDriftloomEditor (*this); }

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
