#include "KestruneGloamdeepLookAndFeel.h"

juce::Font KestruneGloamdeepStyle::buttonFont (juce::TextButton& button, int)
{
    // As tall as the button itself, whatever height JUCE proposes.
    return juce::Font ("EurostileTf", (float) button.getHeight() / 24.0f * 24.0f, juce::Font::plain);
}

juce::Font KestruneGloamdeepStyle::comboFont (juce::ComboBox& box)
{
    return juce::Font ("EurostileTf", (float) box.getHeight() / 24.0f * 24.0f, juce::Font::plain);
}

void KestruneGloamdeepStyle::drawKnob (juce::Graphics& g, const kestrune::KnobGeometry& knob,
                                       juce::Colour body, juce::Colour fill, bool enabled, bool highlighted)
{
    const float r = knob.radius;

    // The halo brightens under the mouse; a disabled knob keeps the dim one.
    g.setColour (fill.withAlpha ((juce::uint8) (enabled && highlighted ? 0x59 : 0x26)));
    g.fillEllipse (knob.centreX - r, knob.centreY - r, 2.0f * r, 2.0f * r);

    const float inset = r / 32.0f;
    g.setColour (body);
    g.fillEllipse (knob.centreX - r + inset, knob.centreY - r + inset, 2.0f * (r - inset),
                   2.0f * (r - inset));

    g.setColour (enabled ? fill.withAlpha (1.0f) : juce::Colour (0x80808080));
    knob.fillPointer (g, 0.25f * r, 0.95f * r, 0.14f * r);
}
