#include "KestruneGloamdeepEditor.h"
#include "KestruneGloamdeepEditorLayout.h"

#include <cmath>
#include <iterator>
#include <utility>

// The juce::Font constructors used for the header and version line are marked deprecated in newer
// JUCE. The matching end macro at the bottom of the file has to stay paired with this one.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using namespace kestrune::gloamdeep_layout;

namespace
{
kestrune::ShellConfig gloamdeepShellConfig()
{
    kestrune::ShellConfig c;
    using namespace kestrune::gloamdeep::identity;
    c.baseWidth = kEditorWidth;
    c.baseHeight = kEditorHeight;
    c.scaleFrom = kestrune::ScaleFrom::height;
    c.minWidth = kEditorMinWidth;
    c.maxWidth = kEditorMaxWidth;
    c.minHeight = kEditorMinHeight;
    c.maxHeight = kEditorMaxHeight;
    c.fixedAspectRatio = (float) kEditorWidth / (float) kEditorHeight;
    c.hintArea = { 25, 290, 790, 120 };
    c.hintFontHeight = 20.0f;
    c.hintRepaintArea = { 25, 290, 790, 120 };
    c.modeRepaintArea = { 20, 290, 905, 120 };
    c.numberWhileNothingHovered = kNothingHovered;
    c.hintRepaint = kestrune::HintRepaint::onNewNumber;
    c.emptyPresetNameText = {};
    c.fontFamily = "FuturaTf";
    c.mixLockedAlpha = 0.6f;
    c.mixHelpLocked = kMixHelpLocked;
    c.mixHelpUnlocked = kMixHelpUnlocked;
    c.architectureSuffix = " Intel ";
    return c;
}

const kestrune::ParameterRow& rowOf (int parameter) { return kestrune::gloamdeep::kParameters[parameter]; }

/** A selector's items from its row: each choice's label, with the engine value it sends as its ID. */
juce::ComboBox& configureSelector (juce::ComboBox& box, const kestrune::ParameterRow& row,
                                   const juce::String& textWhenNothingSelected)
{
    const float span = row.maximum - row.minimum;
    for (const auto& choice : kestrune::menuOf (row))
        box.addItem (choice.name, (int) std::lround (choice.normalised * span));
    box.setTextWhenNothingSelected (textWhenNothingSelected);
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId })
        box.setColour (id, kInvisibleBox);
    box.setWantsKeyboardFocus (false);
    return box;
}

// Turns a normalised value into a menu ID, rounding down between steps: with factor 4, 0.75 gives
// 3 and 0.3 gives 1. It undoes the division in comboBoxChanged and menuFor, so the factors must
// agree.
int floorTimes (float factor, float normalised) noexcept { return (int) std::floor (factor * normalised); }
} // namespace

KestruneGloamdeepEditor::KestruneGloamdeepEditor (KestruneGloamdeepProcessor& p)
    : KestruneEditorShell (p, kestrune::linkTo (p), gloamdeepShellConfig(),
                           std::make_unique<KestruneGloamdeepLookAndFeel>())
    , gloamdeep (p)
{
    versionText = juce::String ("Version ") + kVersionNumber + config.architectureSuffix + p.getFormatName()
                  + "\n" + kWebAddress + "\n";

    createKnobsAndValueLabels();
    createOtherControls();
    createHoverOrder();

    modeSelector->setSelectedId (floorTimes (24.0f, processor.getParameter (P::kMode)),
                                 juce::dontSendNotification);
    delaySyncSelector->setSelectedId (floorTimes (4.0f, processor.getParameter (P::kDelaySync)),
                                      juce::dontSendNotification);
    clearButton->setToggleState (std::floor (link.engineValue (P::kClear)) != 0.0f,
                                 juce::dontSendNotification);
    updateDelayDisplay (link.engineValue (P::kDelaySync));

    // The mode description stays empty until the mode selector reports a selection.
    finishConstruction();
}

KestruneGloamdeepEditor::~KestruneGloamdeepEditor() = default;

void KestruneGloamdeepEditor::createKnobsAndValueLabels()
{
    for (int i = 0; i < KestruneGloamdeep::kNumParameters; ++i)
    {
        const auto* where = findKnobPlace (i);
        const char* help = where != nullptr && rowOf (i).help != nullptr ? rowOf (i).help : "";
        auto& knob = addKnob (i, juce::Colours::black, kWhite, help);
        auto& label = addValueLabel (i, kValueText);
        // The widest texts ("20000 Hz", "-100.0 %") need the whole width to show without an ellipsis.
        label.setBorderSize ({ 1, 0, 1, 0 });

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
                            rowOf (P::kDelaySync), kestrune::gloamdeep::kSyncNames[0]);
    delaySyncSelector->setColour (juce::ComboBox::arrowColourId, kWhite);
    delaySyncSelector->setColour (juce::ComboBox::textColourId, kWhite);
    delaySyncSelector->setJustificationType (juce::Justification::centred);
    delaySyncSelector->setComponentID (kestrune::kParameterIdPrefix + juce::String ((int) P::kDelaySync));
    delaySyncSelector->setTooltip (rowOf (P::kDelaySync).help);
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
    clearButton->setTooltip (rowOf (P::kClear).help);
    clearButton->addListener (this);
    place (*clearButton, { 310, 295, 130, 22 });

    // No component ID: hosts get no parameter for the mode selector.
    modeSelector = &configureSelector (addControl (std::make_unique<juce::ComboBox> ("modeComboBox")),
                                       rowOf (P::kMode), kestrune::gloamdeep::kModeNames[0]);
    modeSelector->setColour (juce::ComboBox::arrowColourId, kInvisibleBox);
    modeSelector->setColour (juce::ComboBox::textColourId, kAccent);
    modeSelector->setJustificationType (juce::Justification::centredLeft);
    modeSelector->setTooltip (rowOf (P::kMode).help);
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

    // These numbers start at 19, clear of the knobs' 0 to 17. The pointers are dereferenced below,
    // so createOtherControls has to run first.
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

    using namespace kestrune::gloamdeep;
    return m < (int) std::size (kModeDescriptions) ? kModeDescriptions[m] : kModeDescriptionPastTheEnd;
}

void KestruneGloamdeepEditor::setModModeString()
{
    // Menu ID 1 is mode 0, so a parameter at 5/24 gives 5 and then mode 4. IDs 0 and 1 both end up
    // as mode 0.
    const int m = juce::jmax (0, (int) (std::floor (24.0f * processor.getParameter (P::kMode)) - 1.0f));
    setModeDescription (describeMode (m), m);
}

void KestruneGloamdeepEditor::sendEdit (int parameterIndex, float value)
{
    // The begin and end calls must stay paired around the change, so that the host sees one
    // complete gesture.
    processor.beginParameterChangeGesture (parameterIndex);
    processor.setParameterNotifyingHost (parameterIndex, value);
    processor.endParameterChangeGesture (parameterIndex);
}

// Runs for the user's choices and for selections moved by refreshControls. The edit is sent first,
// because the description and the delay display are then read back from the parameters.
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
        updateDelayDisplay (link.engineValue (P::kDelaySync));
    }
}

void KestruneGloamdeepEditor::updateDelayDisplay (float delaySyncEngineValue)
{
    auto& timeKnob = *getKnob (P::kDelay);
    auto& timeLabel = *getValueLabel (P::kDelay);
    auto& noteKnob = *getKnob (P::kDelayNote);
    auto& noteLabel = *getValueLabel (P::kDelayNote);
    // An engine value of 1.0 still means milliseconds; 2.0 is the first synced item.
    const bool synced = delaySyncEngineValue > 1.0f;

    if (synced)
    {
        // Asking for the sync text records the suffix ("." or "T") that the note text carries.
        processor.getParameterText (P::kDelaySync);
        noteKnob.setValue (processor.getParameter (P::kDelayNote), juce::dontSendNotification);
        noteLabel.setText (processor.getParameterText (P::kDelayNote), juce::dontSendNotification);
    }

    // The two pairs always get opposite visibility, so the time and the note never show together.
    timeKnob.setVisible (! synced);
    timeLabel.setVisible (! synced);
    noteKnob.setVisible (synced);
    noteLabel.setVisible (synced);
}

void KestruneGloamdeepEditor::refreshControls (const std::vector<float>& values,
                                               const std::vector<float>& engineValues)
{
    updateDelayDisplay (engineValues[P::kDelaySync]);
    // Without notification, because a reported click would run clearClicked, which sends an edit
    // and leaves the button lit whatever the host had set.
    clearButton->setToggleState (std::floor (engineValues[P::kClear]) != 0.0f, juce::dontSendNotification);

    // With notification: a selection moved from outside reaches comboBoxChanged, which sends the
    // item's own value back to the host. An unchanged selection reports nothing.
    modeSelector->setSelectedId (floorTimes (24.0f, values[P::kMode]), juce::sendNotification);
    // A sync value of 0.3 lands on ID 1; if that moves the selection, the host gets 0.25 back.
    delaySyncSelector->setSelectedId (floorTimes (4.0f, values[P::kDelaySync]), juce::sendNotification);
}

void KestruneGloamdeepEditor::otherButtonClicked (juce::Button* button)
{
    if (button == clearButton)
        clearClicked();
}

void KestruneGloamdeepEditor::clearClicked()
{
    // Clicking a lit button sends 0.0 here, then the line below triggers a second pass that sends
    // 1.0. That pass finds the button already on, so nothing more is reported and the recursion
    // ends. Each value crosses 0.5, which is what makes the processor request a reset.
    sendEdit (P::kClear, clearButton->getToggleState() ? 1.0f : 0.0f);

    // Turning a button that was just switched off back on reports a second click, which sends 1.0,
    // so the button always ends lit.
    clearButton->setToggleState (true, juce::sendNotification);
}

void KestruneGloamdeepEditor::drawHeader (juce::Graphics& g, float s) const
{
    const float c = kHeaderScale * s;
    // The casts cut the scaled area to whole pixels, so 10.7 becomes 10, while the font height
    // below keeps its fraction.
    const juce::Rectangle<float> area (
        (float) (int) (kHeaderArea.getX() * c), (float) (int) (kHeaderArea.getY() * c),
        (float) (int) (kHeaderArea.getWidth() * c), (float) (int) (kHeaderArea.getHeight() * c));
    juce::Font font (config.fontFamily, kHeaderFontHeight * c, juce::Font::plain);

    kestrune::drawHeaderRuns (g, area, font, kHeader, std::size (kHeader),
                              juce::Justification (juce::Justification::left));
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

    // Outlines get a pass of their own after all the fills, so no panel's fill can cover a
    // neighbour's outline.
    g.setColour (kPanelOutline);
    for (const auto& panel : kPanels)
        g.drawRoundedRectangle (panelArea (panel), kPanelCorner * s, kPanelOutlineThickness * s);

    drawHeader (g, s);

    g.setColour (kWhite);
    g.setFont (juce::Font (config.fontFamily, kVersionFontHeight * s, juce::Font::plain));
    // A minimum scale of 1.0 keeps the letters from being squeezed; three lines leave room for
    // both lines of text and the closing line break.
    g.drawFittedText (versionText, scaled (kVersionArea), juce::Justification::bottomRight, 3, 1.0f);
}

KestruneGloamdeep::~KestruneGloamdeep() { closeEditor(); }

juce::AudioProcessorEditor* KestruneGloamdeep::createEditor() { return new KestruneGloamdeepEditor (*this); }

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
