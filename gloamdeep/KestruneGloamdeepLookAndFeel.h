#pragma once

#include "KestruneLookAndFeel.h"

/** The reverb/delay plug-in's fonts and knob: a dark knob inside a soft halo that brightens under
    the mouse. */
struct KestruneGloamdeepStyle
{
    static juce::Font buttonFont (juce::TextButton&, int proposedHeight);
    static juce::Font comboFont (juce::ComboBox&);
    static void drawKnob (juce::Graphics&, const kestrune::KnobGeometry&, juce::Colour body,
                          juce::Colour fill, bool enabled, bool highlighted);
};

/** The reverb/delay plug-in's drawing, on JUCE's V2 look. */
using KestruneGloamdeepLookAndFeel = kestrune::KestruneLook<juce::LookAndFeel_V2, KestruneGloamdeepStyle>;
