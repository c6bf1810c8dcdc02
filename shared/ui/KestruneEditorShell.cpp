#include "KestruneEditorShell.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace kestrune
{
KestruneEditorShell::KestruneEditorShell (juce::AudioProcessor& processorToEdit, ProcessorLink linkToUse,
                                          ShellConfig configToUse, std::unique_ptr<juce::LookAndFeel> laf)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , link (std::move (linkToUse))
    , config (std::move (configToUse))
    , lookAndFeel (std::move (laf))
    , knobs ((size_t) link.numParameters, nullptr)
    , valueLabels ((size_t) link.numParameters, nullptr)
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    setLookAndFeel (lookAndFeel.get());

    initialisePresetFolders();

    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
}

KestruneEditorShell::~KestruneEditorShell()
{
    changePoller.stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();
    link.changes.removeChangeListener (this);

    saveChooser.reset();
    resizeCorner.reset();
    controls.clear();

    setLookAndFeel (nullptr);
}

void KestruneEditorShell::finishConstruction()
{
    updatePresetMenu();

    addAndMakeVisible (*resizeCorner);
    constrainer.setSizeLimits (config.minWidth, config.minHeight, config.maxWidth, config.maxHeight);
    constrainer.setFixedAspectRatio ((double) config.fixedAspectRatio);

    // A stored size is applied as it is; only the corner enforces the limits.
    setSize (link.uiWidth, link.uiHeight);
    scale = (float) getWidth() / (float) config.baseWidth;
    setBoundsControls();

    link.changes.addChangeListener (this);
    changePoller.startTimerHz (30);

    for (size_t i = 0; i < valueLabels.size(); ++i)
        if (valueLabels[i] != nullptr)
            valueLabels[i]->setText (processor.getParameterText ((int) i), juce::dontSendNotification);
}

void KestruneEditorShell::addOwned (std::unique_ptr<juce::Component> control)
{
    control->setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (*control);
    controls.add (control.release());
}

KestruneSlider& KestruneEditorShell::addKnob (int parameterIndex, juce::Colour body, juce::Colour pointer,
                                              const juce::String& helpText)
{
    jassert (juce::isPositiveAndBelow (parameterIndex, link.numParameters));

    auto& knob = addControl (std::make_unique<KestruneSlider> (juce::String (parameterIndex)));
    knob.addListener (this);
    configureKnob (knob, parameterIndex, processor.getParameter (parameterIndex),
                   processor.getParameterDefaultValue (parameterIndex), *lookAndFeel);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, body);
    knob.setColour (juce::Slider::rotarySliderFillColourId, pointer);
    knob.setTooltip (helpText);

    knobs[(size_t) parameterIndex] = &knob;
    return knob;
}

juce::Label& KestruneEditorShell::addValueLabel (int parameterIndex, juce::Colour textColour)
{
    jassert (juce::isPositiveAndBelow (parameterIndex, link.numParameters));

    auto& label = addControl (std::make_unique<juce::Label> ("new label", "label text"));
    configureValueLabel (label, parameterIndex, processor.getParameterText (parameterIndex), textColour,
                         *lookAndFeel);
    label.addListener (this);

    valueLabels[(size_t) parameterIndex] = &label;
    return label;
}

juce::Label& KestruneEditorShell::addCaption (const juce::String& text, juce::Justification justification,
                                              juce::Colour colour)
{
    auto& label = addControl (std::make_unique<juce::Label> (juce::String(), text));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    label.setEditable (false, false, false);
    return label;
}

juce::TextButton& KestruneEditorShell::addMixLockButton (const juce::String& caption, juce::Colour textOn,
                                                         juce::Colour textOff, const juce::String& helpText)
{
    auto& button = addControl (std::make_unique<juce::TextButton> ("mixLockButton"));
    button.setButtonText (caption);
    button.setTooltip (helpText);
    button.setClickingTogglesState (true);
    button.setToggleState (link.mixLock, juce::dontSendNotification);
    // Text only: the pill is drawn with alpha 0.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00797979));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00797979));
    button.setColour (juce::TextButton::textColourOnId, textOn);
    button.setColour (juce::TextButton::textColourOffId, textOff);
    button.setWantsKeyboardFocus (false);
    button.addListener (this);

    mixLockButton = &button;
    return button;
}

void KestruneEditorShell::addPresetBar (juce::Colour textColour, const juce::String& helpText)
{
    auto& button = addControl (std::make_unique<juce::TextButton> ("presetsSelect"));
    button.setTooltip (helpText);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00797979));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00797979));
    button.setColour (juce::TextButton::textColourOnId, textColour);
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setWantsKeyboardFocus (false);
    button.addListener (this);
    presetsButton = &button;
    showPresetName();

    auto makeArrow = [this] (const juce::Path& shape) -> juce::ShapeButton&
    {
        auto& arrow = addControl (std::make_unique<juce::ShapeButton> (
            "maximize", juce::Colours::white, juce::Colours::white, juce::Colours::white));
        arrow.setShape (shape, true, true, false);
        arrow.addListener (this);
        return arrow;
    };

    juce::Path previous;
    previous.addTriangle (0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f);
    previousPresetButton = &makeArrow (previous);

    juce::Path next;
    next.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    nextPresetButton = &makeArrow (next);
}

void KestruneEditorShell::place (juce::Component& control, juce::Rectangle<float> base, float labelFontHeight)
{
    placements.push_back ({ &control, base, labelFontHeight });
}

void KestruneEditorShell::addHoverEntry (juce::Component& control, int number, bool withChildren)
{
    hoverOrder.push_back ({ &control, number, withChildren });
}

KestruneSlider* KestruneEditorShell::getKnob (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) knobs.size()) ? knobs[(size_t) index] : nullptr;
}

juce::Label* KestruneEditorShell::getValueLabel (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) valueLabels.size()) ? valueLabels[(size_t) index] : nullptr;
}

juce::Rectangle<int> KestruneEditorShell::scaled (juce::Rectangle<float> base) const noexcept
{
    return { (int) (base.getX() * scale), (int) (base.getY() * scale), (int) (base.getWidth() * scale),
             (int) (base.getHeight() * scale) };
}

void KestruneEditorShell::setBoundsControls()
{
    for (const auto& p : placements)
    {
        p.control->setBounds (scaled (p.base));

        if (p.labelFontHeight > 0.0f)
            if (auto* label = dynamic_cast<juce::Label*> (p.control))
                label->setFont (juce::Font (config.fontFamily, p.labelFontHeight * scale, juce::Font::plain));
    }
}

void KestruneEditorShell::resized()
{
    // The corner keeps its size at every scale.
    resizeCorner->setBounds (getWidth() - 16, getHeight() - 16, 16, 16);

    const bool changed =
        (config.scaleFrom == ScaleFrom::height) ? getHeight() != link.uiHeight : getWidth() != link.uiWidth;

    if (! changed)
        return;

    link.uiWidth = getWidth();
    link.uiHeight = getHeight();
    scale = (config.scaleFrom == ScaleFrom::height) ? (float) getHeight() / (float) config.baseHeight
                                                    : (float) getWidth() / (float) config.baseWidth;
    setBoundsControls();
}

int KestruneEditorShell::getControlParameterIndex (juce::Component& control)
{
    return parameterIndexFromComponentID (control.getComponentID());
}

void KestruneEditorShell::changeListenerCallback (juce::ChangeBroadcaster*) { updateParametersFromFilter(); }

void KestruneEditorShell::ChangePoller::timerCallback()
{
    if (shell.link.takeChanges())
        shell.updateParametersFromFilter();
}

ProcessorLink linkTo (KestruneProcessorCore& p)
{
    return { p,
             p.mixLock,
             p.uiWidth,
             p.uiHeight,
             p.presetName,
             &p.getParameterRecord (0),
             p.getNumParameters(),
             &p.getParameterRow (0),
             p.getName(),
             [&p] (int index) { return p.getEngineValue (index); },
             [&p] { return p.takeChangesForEditor(); },
             [&p] (const juce::File& file) { return p.setStateFromFile (file); },
             [&p] { return p.getStateAsClipboardText(); },
             [&p] (const juce::String& text) { return p.setStateFromClipboardText (text); },
             [&p] (const juce::File& chosen) { return p.saveAsPresetFileWithReason (chosen); } };
}

void KestruneEditorShell::updateParametersFromFilter()
{
    const auto n = (size_t) link.numParameters;
    std::vector<float> values (n), engineValues (n);
    std::vector<juce::String> texts (n);

    // Values and texts are the processor's recorded ones, held in atomics: no lock is needed, and
    // taking the host's callback lock would make the audio thread wait for the editor.
    for (size_t i = 0; i < n; ++i)
    {
        values[i] = processor.getParameter ((int) i);
        engineValues[i] = link.engineValue ((int) i);

        if (valueLabels[i] != nullptr)
            texts[i] = processor.getParameterText ((int) i);
    }

    for (size_t i = 0; i < n; ++i)
    {
        if (knobs[i] != nullptr)
            knobs[i]->setValue (values[i], juce::dontSendNotification);

        if (valueLabels[i] != nullptr)
            valueLabels[i]->setText (texts[i], juce::dontSendNotification);
    }

    refreshControls (values, engineValues);
}

void KestruneEditorShell::sliderValueChanged (juce::Slider* slider)
{
    const int i = parameterIndexOf (*slider);

    if (! juce::isPositiveAndBelow (i, link.numParameters))
        return;

    processor.setParameterNotifyingHost (i, (float) slider->getValue());

    if (auto* label = getValueLabel (i))
        label->setText (processor.getParameterText (i), juce::dontSendNotification);
}

void KestruneEditorShell::sliderDragStarted (juce::Slider* slider)
{
    const int i = parameterIndexOf (*slider);

    if (juce::isPositiveAndBelow (i, link.numParameters))
        processor.beginParameterChangeGesture (i);
}

void KestruneEditorShell::sliderDragEnded (juce::Slider* slider)
{
    const int i = parameterIndexOf (*slider);

    if (juce::isPositiveAndBelow (i, link.numParameters))
        processor.endParameterChangeGesture (i);
}

juce::String KestruneEditorShell::getUnitSuffix (int parameterIndex) const
{
    if (! juce::isPositiveAndBelow (parameterIndex, link.numParameters))
        return {};
    return unitSuffixOf (link.rows[parameterIndex]);
}

void KestruneEditorShell::labelTextChanged (juce::Label* label)
{
    const int i = parameterIndexOf (*label);

    // Typed text is untrusted: only a parameter of ours, clamped into its range, is touched.
    if (! juce::isPositiveAndBelow (i, link.numParameters))
        return;

    const float normalised = typedTextToNormalised (label->getText(), getUnitSuffix (i), link.records[i]);
    processor.setParameterNotifyingHost (i, normalised);

    if (auto* knob = getKnob (i))
        knob->setValue (processor.getParameter (i), juce::dontSendNotification);

    label->setText (processor.getParameterText (i), juce::dontSendNotification);
}

void KestruneEditorShell::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    if (button == mixLockButton)
        mixLockClicked();
    else if (button == presetsButton)
        presetMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (presetsButton),
                                  juce::ModalCallbackFunction::forComponent (menuItemChosenCallback, this));
    else if (button == previousPresetButton)
        stepPreset (-1);
    else if (button == nextPresetButton)
        stepPreset (1);
    else
        otherButtonClicked (button);
}

void KestruneEditorShell::mixLockClicked()
{
    const bool locked = mixLockButton->getToggleState();
    link.mixLock = locked;

    if (auto* mix = getKnob (0))
    {
        mix->setAlpha (locked ? config.mixLockedAlpha : 1.0f);
        mix->setTooltip (locked ? config.mixHelpLocked : config.mixHelpUnlocked);
    }
}

void KestruneEditorShell::showPresetName()
{
    if (presetsButton == nullptr)
        return;

    const auto& name = link.presetName;
    presetsButton->setButtonText (
        name.isEmpty() && config.emptyPresetNameText.isNotEmpty() ? config.emptyPresetNameText : name);
}

void KestruneEditorShell::setModeDescription (const juce::String& text, int modeIndex)
{
    modeDescription = text;

    if (modeIndex != lastModeIndex)
        repaint (scaled (config.modeRepaintArea).getIntersection (getLocalBounds()));

    lastModeIndex = modeIndex;
}

bool KestruneEditorShell::isUnderMouse (juce::Component& control, bool withChildren) const
{
    return control.isMouseOver (withChildren);
}

bool KestruneEditorShell::refreshHint()
{
    hintText = modeDescription;
    bool hit = false;

    for (const auto& entry : hoverOrder)
    {
        if (! entry.control->isVisible() || ! isUnderMouse (*entry.control, entry.withChildren))
            continue;

        if (entry.control == resizeCorner.get())
            hintText = kResizeCornerHint;
        else if (entry.control == previousPresetButton)
            hintText = kPreviousPresetHint;
        else if (entry.control == nextPresetButton)
            hintText = kNextPresetHint;
        else if (auto* client = dynamic_cast<juce::TooltipClient*> (entry.control))
            hintText = client->getTooltip();
        else
            hintText = {};

        hoverIndex = entry.number;
        hit = true;
        break;
    }

    if (! hit && config.numberWhileNothingHovered.has_value())
        hoverIndex = *config.numberWhileNothingHovered;

    if (hoverIndex != lastHoverIndex)
    {
        lastHoverIndex = hoverIndex;
        return true;
    }

    if (config.hintRepaint == HintRepaint::onNewNumberOrText && hintText != lastHintText)
    {
        lastHintText = hintText;
        return true;
    }

    return false;
}

void KestruneEditorShell::paint (juce::Graphics& g)
{
    paintBackground (g);

    const bool changed = refreshHint();

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (config.fontFamily, config.hintFontHeight * scale, juce::Font::plain));
    g.drawFittedText (hintText, scaled (config.hintArea), juce::Justification::bottomLeft, 2, 1.0f);

    // Controls repaint themselves as the mouse crosses them; the strip follows one frame later.
    if (changed)
        repaint (scaled (config.hintRepaintArea).getIntersection (getLocalBounds()));
}
} // namespace kestrune

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
