#pragma once

// Parameter values as texts: what --set reads and --list prints, in the parameter's own units.

#include "KestruneProcessorCore.h"

#include <juce_core/juce_core.h>

/** The normalised value that --set text stands for: a bare number from 0 to 1 as it is, a name
    the parameter shows, or a number in the parameter's unit converted as the editor converts
    typed text. On failure returns false with a message that names the parameter and gives an
    example. */
bool valueTextToNormalised (KestruneProcessorCore& processor, int parameterIndex, const juce::String& text,
                            float& normalised, juce::String& error);

/** A text that valueTextToNormalised reads back as exactly the parameter's current normalised
    value: its name or its value in the parameter's unit where one does, else the number itself. */
juce::String normalisedToValueText (KestruneProcessorCore& processor, int parameterIndex);

namespace kestrune::render
{
/** A finite number as strtod reads it, with nothing but blanks around it. */
bool parseNumber (const juce::String& text, double& result);

/** The shortest decimal text that reads back as the same float. */
juce::String shortestText (float value);

/** value with exactly that many decimals. */
juce::String fixedText (double value, int decimals);
} // namespace kestrune::render
