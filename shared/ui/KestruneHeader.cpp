#include "KestruneHeader.h"

namespace kestrune
{
void drawHeaderRuns (juce::Graphics& g, juce::Rectangle<float> area, juce::Font font, const HeaderRun* runs,
                     size_t numRuns, juce::Justification justification)
{
    const auto widthOf = [&] (const juce::Font& f)
    {
        float w = 0;
        for (size_t i = 0; i < numRuns; ++i)
            w +=
                f.getStringWidthFloat (runs[i].text) + (runs[i].newWord ? f.getStringWidthFloat (" ") : 0.0f);
        return w;
    };

    if (const float w = widthOf (font); w > area.getWidth())
        font.setHeight (font.getHeight() * area.getWidth() / w);

    g.setFont (font);
    float x = area.getX();

    for (size_t i = 0; i < numRuns; ++i)
    {
        const auto& run = runs[i];
        if (run.newWord)
            x += font.getStringWidthFloat (" ");

        const float w = font.getStringWidthFloat (run.text);
        g.setColour (juce::Colour (run.colour));
        g.drawText (run.text, juce::Rectangle<float> (x, area.getY(), w + 2.0f, area.getHeight()),
                    justification, true);
        x += w;
    }
}
} // namespace kestrune
