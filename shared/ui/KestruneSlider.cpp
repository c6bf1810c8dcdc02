#include "KestruneSlider.h"

#include <cmath>
#include <cstring>

KestruneSlider::KestruneSlider (const juce::String& nameOfComponent)
    : juce::Slider (nameOfComponent)
{
}

KestruneSlider::~KestruneSlider() = default;

double KestruneSlider::proportionOfLengthToValue (double p)
{
    const double lo = getMinimum();
    const double hi = getMaximum();
    const double k = getSkewFactor();

    if (k == 1.0)
        return lo + (hi - lo) * p;

    if (mappingMode == kCentreSymmetric)
    {
        // Only the maximum counts: the range is taken as -max ... +max.
        if (p > 0.5)
            return hi * std::exp (std::log (2.0 * (p - 0.5)) / k);
        if (p < 0.5)
            return -hi * std::exp (std::log (2.0 * (0.5 - p)) / k);
        return 0.0;
    }

    const double warped = p > 0.0 ? std::exp (std::log (p) / k) : p;
    return lo + (hi - lo) * warped;
}

double KestruneSlider::valueToProportionOfLength (double v)
{
    const double lo = getMinimum();
    const double hi = getMaximum();
    const double k = getSkewFactor();

    if (k == 1.0)
        return (v - lo) / (hi - lo);

    if (mappingMode == kCentreSymmetric)
    {
        if (v < 0.0)
            return 0.5 - 0.5 * std::pow (-v / hi, k);
        return 0.5 + 0.5 * std::pow (v / hi, k);
    }

    return std::pow ((v - lo) / (hi - lo), k);
}

namespace kestrune
{
int parameterIndexOf (const juce::Component& control) { return control.getName().getIntValue(); }

int parameterIndexFromComponentID (const juce::String& componentID)
{
    if (! componentID.startsWith (kParameterIdPrefix))
        return -1;

    return componentID.substring ((int) std::strlen (kParameterIdPrefix)).getIntValue();
}

void configureKnob (KestruneSlider& knob, int parameterIndex, float value, float defaultValue,
                    juce::LookAndFeel& lookAndFeel)
{
    knob.setName (juce::String (parameterIndex));
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0, 0.001);
    knob.setPopupMenuEnabled (false);
    knob.setValue (value, juce::dontSendNotification);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    knob.setComponentID (kParameterIdPrefix + juce::String (parameterIndex));
}

void configureValueLabel (juce::Label& label, int parameterIndex, const juce::String& text,
                          juce::Colour textColour, juce::LookAndFeel& lookAndFeel)
{
    label.setName (juce::String (parameterIndex));
    label.setJustificationType (juce::Justification::horizontallyCentred);
    label.setColour (juce::Label::textColourId, textColour);
    label.setColour (juce::TextEditor::textColourId, textColour);
    label.setColour (juce::TextEditor::highlightedTextColourId, textColour);
    label.setLookAndFeel (&lookAndFeel);
    label.setEditable (true, true, true);
    label.setText (text, juce::dontSendNotification);
}
} // namespace kestrune
