#include "KestruneValueText.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
bool isBlank (juce::juce_wchar c) noexcept { return (c >= 9 && c <= 13) || c == 32; }

juce::String withoutLeadingBlanks (const juce::String& s)
{
    int start = 0;

    while (start < s.length() && isBlank (s[start]))
        ++start;

    return s.substring (start);
}

} // namespace

float parseTypedValue (const juce::String& text, const juce::String& unitSuffix)
{
    auto t = withoutLeadingBlanks (text);

    if (unitSuffix.isNotEmpty() && t.endsWith (unitSuffix))
        t = t.dropLastCharacters (unitSuffix.length());

    while (t.startsWithChar ('+'))
        t = withoutLeadingBlanks (t.substring (1));

    t = t.initialSectionContainingOnly ("0123456789.,-");

    // JUCE's reader stops at the first character that cannot continue the number, so a
    // comma ends it and text with no number reads as 0.
    return (float) t.getDoubleValue();
}

float typedTextToNormalised (const juce::String& text, const juce::String& unitSuffix,
                             const KMod_Parameter& record)
{
    return record.UnwarpVSTParameter (parseTypedValue (text, unitSuffix));
}

ValueTextForm valueTextFormOf (const ParameterRow& row)
{
    ValueTextForm form;
    form.unit = row.unit;

    if (row.text == TextForm::names || row.text == TextForm::toggle)
        for (int k = 0; k < row.numNames; ++k)
            form.names.push_back ({ row.names[k], row.normalisedOfName (k) });

    return form;
}

int nameIndexOf (const ParameterRow& row, float engineValue) noexcept
{
    const int k = std::max (0, (int) std::floor (engineValue) - row.firstNamedValue);

    if (k < row.numNames)
        return k;

    return row.pastTheEnd == PastTheEnd::showsLast ? row.numNames - 1 : 0;
}

juce::String unitSuffixOf (const ParameterRow& row)
{
    return *row.unit != 0 ? juce::String (" ") + row.unit : juce::String();
}

juce::String valueTextOf (const ParameterRow& row, float engineValue)
{
    switch (row.text)
    {
        case TextForm::tensOfHertz:
        {
            const float tens = std::nearbyint (engineValue * 0.1f);
            return juce::String ((juce::int64) tens * 10) + " " + row.unit;
        }

        case TextForm::names:
            return row.names[nameIndexOf (row, engineValue)];

        case TextForm::toggle:
            if (engineValue >= 0.5f)
                return row.names[0];
            return row.offShown != nullptr ? row.offShown : row.names[1];

        case TextForm::number:
        default:
            return juce::String (engineValue, row.decimals) + unitSuffixOf (row);
    }
}

std::vector<NamedValue> choicesOf (const ParameterRow& row)
{
    if (row.control != HostControl::selector)
        return {};

    return valueTextFormOf (row).names;
}

std::vector<NamedValue> menuOf (const ParameterRow& row)
{
    if (row.menuOrder == nullptr)
        return choicesOf (row);

    std::vector<NamedValue> choices;
    const char* const* labels = row.menuLabels != nullptr ? row.menuLabels : row.names;

    for (int i = 0; i < row.menuLength; ++i)
    {
        const int value = row.menuOrder[i];
        choices.push_back (
            { labels[value - row.firstNamedValue], (float) value / (row.maximum - row.minimum) });
    }

    return choices;
}

const NamedValue* findNamedValue (const ValueTextForm& form, const juce::String& text)
{
    const auto wanted = text.trim();

    for (const auto& named : form.names)
        if (wanted.equalsIgnoreCase (named.name))
            return &named;

    return nullptr;
}
} // namespace kestrune
