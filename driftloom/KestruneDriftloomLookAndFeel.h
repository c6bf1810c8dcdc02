#pragma once

#include "KestruneLookAndFeel.h"

/** The modulation plug-in's fonts and knob: a solid coloured knob with a dark pointer. */
struct KestruneDriftloomStyle
{
    static juce::Font buttonFont (juce::TextButton&, int proposedHeight);
    static juce::Font comboFont (juce::ComboBox&);
    static void drawKnob (juce::Graphics&, const kestrune::KnobGeometry&, juce::Colour body,
                          juce::Colour pointer, bool enabled, bool highlighted);
};

/** The modulation plug-in's drawing, on JUCE's V3 look. */
using KestruneDriftloomLookAndFeel = kestrune::KestruneLook<juce::LookAndFeel_V3, KestruneDriftloomStyle>;
