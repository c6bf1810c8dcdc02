#pragma once

#include "KMod_Parameter.h"
#include "KestruneParameterTable.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrune
{

/** The engine value that typed text stands for: leading blanks, the unit suffix and plus
    signs are dropped, and the number is read up to the first character that cannot belong
    to it (no number reads as 0). */
float parseTypedValue (const juce::String& text, const juce::String& unitSuffix);

/** Typed text to the normalised value sent to the host: clamped into the record's range,
    then taken back through the record's warp. */
float typedTextToNormalised (const juce::String& text, const juce::String& unitSuffix,
                             const KMod_Parameter& record);

/** How a parameter's value text reads: a number followed by a unit, or one of a few names. */
struct ValueTextForm
{
    /** Unit after the number ("%", "Hz", "ms"), without the blank; empty for none. */
    const char* unit = "";
    /** The names shown in place of a number; empty for a numeric parameter. */
    std::vector<NamedValue> names;
};

/** The value-text form of a table row: its unit, and its names with the normalised values they
    stand for. */
ValueTextForm valueTextFormOf (const ParameterRow& row);

/** What follows a row's number: a blank and the unit, or nothing for a row without one. */
juce::String unitSuffixOf (const ParameterRow& row);

/** The text a row shows at an engine value. */
juce::String valueTextOf (const ParameterRow& row, float engineValue);

/** The name a names row shows at an engine value, as an index into its names. */
int nameIndexOf (const ParameterRow& row, float engineValue) noexcept;

/** The choices hosts list for a selector: every name the value text shows, with the normalised value
    it stands for; empty for a knob or a switch. */
std::vector<NamedValue> choicesOf (const ParameterRow& row);

/** The editor's menu of a selector in menu order, each label with the normalised value it sends:
    the row's menu, or the host choices when it has none. */
std::vector<NamedValue> menuOf (const ParameterRow& row);

/** The normalised value of a name of the form, ignoring case and surrounding blanks; nullptr when
    no name matches. */
const NamedValue* findNamedValue (const ValueTextForm& form, const juce::String& text);
} // namespace kestrune
