#include "KestruneValueText.h"

namespace kestrune
{
juce::String formatValue (float value, int decimals, const char* suffix)
{
    return juce::String (value, decimals) + suffix;
}
} // namespace kestrune
