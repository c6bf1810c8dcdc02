#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace kestrune
{
/** One piece of an editor's header: the maker's initial, the rest of its name, the product. */
struct HeaderRun
{
    const char* text;
    juce::uint32 colour;
    /** A word space comes before the run. */
    bool newWord;
};

/** Draws the runs one after another from the area's left edge. The font shrinks when the runs
    would not end inside the area, so the names never run into the version line. */
void drawHeaderRuns (juce::Graphics&, juce::Rectangle<float> area, juce::Font font, const HeaderRun* runs,
                     size_t numRuns, juce::Justification);
} // namespace kestrune
