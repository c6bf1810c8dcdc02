#pragma once

#include "KestruneLookAndFeel.h"

/** The reverb/delay plug-in's drawing, on JUCE's V2 look: dark knobs inside a soft halo that
    brightens under the mouse. */
class KestruneGloamdeepLookAndFeel : public kestrune::KestruneLookAndFeelBase<juce::LookAndFeel_V2>
{
public:
    KestruneGloamdeepLookAndFeel() = default;
    ~KestruneGloamdeepLookAndFeel() override = default;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The knob in the given colours and state; drawRotarySlider takes them from the slider. */
    static void drawKnob (juce::Graphics&, const kestrune::KnobGeometry&, juce::Colour body,
                          juce::Colour pointer, bool enabled, bool highlighted);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneGloamdeepLookAndFeel)
};
