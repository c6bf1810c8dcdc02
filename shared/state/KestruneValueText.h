#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** A parameter's value text: fixed decimals as the host shows them, then the unit. */
juce::String formatValue (float value, int decimals, const char* suffix);
} // namespace kestrune
