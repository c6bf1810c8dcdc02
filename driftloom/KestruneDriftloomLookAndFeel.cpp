#include "KestruneDriftloomLookAndFeel.h"

juce::Font KestruneDriftloomStyle::buttonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ("FuturaTf", (float) buttonHeight / 24.0f * 20.0f, juce::Font::plain);
}

juce::Font KestruneDriftloomStyle::comboFont (juce::ComboBox& box)
{
    return juce::Font ("FuturaTf", (float) box.getHeight() / 22.0f * 20.0f, juce::Font::plain);
}

void KestruneDriftloomStyle::drawKnob (juce::Graphics& g, const kestrune::KnobGeometry& knob,
                                       juce::Colour body, juce::Colour pointer, bool enabled,
                                       bool highlighted)
{
    const float r = knob.radius;

    g.setColour (body);
    g.fillEllipse (knob.centreX - r, knob.centreY - r, 2.0f * r, 2.0f * r);

    // Lightening the pointer under the mouse is the only hover feedback a knob gives.
    g.setColour (enabled ? pointer.withAlpha (highlighted ? 0.7f : 1.0f) : juce::Colour (0x80808080));
    knob.fillPointer (g, 0.5f * r, r + 0.1f, 0.24f * r);
}
