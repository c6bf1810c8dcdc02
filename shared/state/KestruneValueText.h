#pragma once

#include "KMod_Parameter.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrune
{
/** A parameter's value text: fixed decimals as the host shows them, then the unit. */
juce::String formatValue (float value, int decimals, const char* suffix);

/** The engine value that typed text stands for: leading blanks, the unit suffix and plus
    signs are dropped, and the number is read up to the first character that cannot belong
    to it (no number reads as 0). */
float parseTypedValue (const juce::String& text, const juce::String& unitSuffix);

/** Typed text to the normalised value sent to the host: clamped into the record's range,
    then taken back through the record's warp. */
float typedTextToNormalised (const juce::String& text, const juce::String& unitSuffix,
                             const KMod_Parameter& record);

constexpr int kNumDriftloomModes = 11;
constexpr int kNumGloamdeepModes = 22;
constexpr int kNumSyncNames = 4;
constexpr int kNumNoteNames = 7;

/** The names the processors show for their selectors, in selector order. */
extern const char* const driftloomModeNames[kNumDriftloomModes];
extern const char* const gloamdeepModeNames[kNumGloamdeepModes];
extern const char* const syncNames[kNumSyncNames];
extern const char* const noteNames[kNumNoteNames];

/** A name a parameter shows in place of a number, with the normalised value its selector sends. */
struct NamedValue
{
    const char* name;
    float normalised;
};

/** How a parameter's value text reads: a number followed by a unit, or one of a few names. */
struct ValueTextForm
{
    /** Unit after the number ("%", "Hz", "ms"), without the blank; empty for none. */
    const char* unit = "";
    /** The names shown in place of a number; empty for a numeric parameter. */
    std::vector<NamedValue> names;
};

/** The value-text form of a modulation-plug-in parameter; numeric with no unit outside 0 ... 5. */
ValueTextForm driftloomValueTextForm (int parameterIndex);
/** The value-text form of a reverb/delay-plug-in parameter; numeric with no unit outside 0 ... 17. */
ValueTextForm gloamdeepValueTextForm (int parameterIndex);

/** The normalised value of a name of the form, ignoring case and surrounding blanks; nullptr when
    no name matches. */
const NamedValue* findNamedValue (const ValueTextForm& form, const juce::String& text);
} // namespace kestrune
