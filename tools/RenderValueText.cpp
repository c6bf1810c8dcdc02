/*
 * Converts parameter values between text and the normalised 0 to 1 scale, in both directions.
 * Reading tries a bare normalised number, then a named value, then a number in the parameter's
 * unit. Printing proposes candidate texts in the unit and takes the first that the reader turns
 * back into exactly the same float. The two directions are therefore coupled: a change in what the
 * reader accepts also changes what the printer can choose.
 */
#include "RenderValueText.h"

#include "KestruneValueText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrune::render
{
bool parseNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;

    const auto utf8 = t.toStdString();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "3 dB" leaves end at the blank and is
    // refused, though result already holds 3. Callers must not use result after false. "inf",
    // "nan" and overflowing numbers parse but fail the isfinite test.
    result = std::strtod (utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (result);
}

juce::String shortestText (float value)
{
    char text[32] = {};
    // Adds a digit per round until strtof returns the same float: 0.25 prints as "0.2" with one
    // digit, which differs, and as "0.25" with two, which ends the loop.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);
        if (std::strtof (text, nullptr) == value)
            break;
    }
    return text;
}

juce::String fixedText (double value, int decimals)
{
    // Room for any finite float at nine decimals: a sign, 39 digits, the point and nine decimals
    // make 50 characters. snprintf cuts anything longer than the buffer.
    char text[64] = {};
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

} // namespace kestrune::render

using kestrune::render::fixedText;
using kestrune::render::parseNumber;
using kestrune::render::shortestText;

namespace
{
/** The fewest decimals that read back as the same float, never in exponent form. */
juce::String plainText (float value)
{
    // 0.5 fails as "0" and passes as "0.5". A value too small for nine decimals, such as 1e-12,
    // falls through to shortestText.
    for (int decimals = 0; decimals <= 9; ++decimals)
        if (const auto text = fixedText (value, decimals); std::strtof (text.toRawUTF8(), nullptr) == value)
            return text;
    return shortestText (value);
}

// Codes 9 to 13 run from tab to carriage return; 32 is the space.
bool isBlank (juce::juce_wchar c) noexcept { return (c >= 9 && c <= 13) || c == 32; }

/** Whether text is a plain decimal number, optionally followed by the unit (with or without a
    blank, any case): the texts whose meaning typed value entry reads without guessing. */
bool isTypedNumber (const juce::String& text, const juce::String& unit)
{
    auto p = text.getCharPointer();

    // Plus signs and blanks may lead in any mix, but a minus has to stand directly before the
    // number.
    while (*p == '+' || isBlank (*p))
        ++p;
    if (*p == '-')
        ++p;

    int digits = 0;
    bool point = false;
    // A second point ends the number and stays in the rest, so "1.2.3" is refused.
    for (; (*p >= '0' && *p <= '9') || (*p == '.' && ! point); ++p)
    {
        if (*p == '.')
            point = true;
        else
            ++digits;
    }

    // "5." and ".5" have digits and pass; "-" and "." do not.
    if (digits == 0)
        return false;

    while (isBlank (*p))
        ++p;

    const juce::String rest (p);
    // With the unit "dB", "-6 dB" leaves "dB" and passes, while "1e3" leaves "e3" and fails.
    return rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit));
}

juce::String withUnit (const juce::String& number, const char* unit)
{
    return *unit != 0 ? number + " " + unit : number;
}

/** A typical value text of the parameter, for error messages. */
juce::String exampleText (const kestrune::ValueTextForm& form, const KMod_Parameter& record)
{
    // Takes the middle name, such as index 2 of five.
    if (! form.names.empty())
        return form.names[form.names.size() / 2].name;

    return withUnit (plainText (record.defaultValue), form.unit);
}
} // namespace

bool valueTextToNormalised (KestruneProcessorCore& processor, int parameterIndex, const juce::String& text,
                            float& normalised, juce::String& error)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const auto name = processor.getParameterName (parameterIndex);
    if (! juce::isPositiveAndBelow (parameterIndex, processor.getNumParameters()))
    {
        error =
            "no value texts for parameter " + juce::String (parameterIndex) + " of " + processor.getName();
        return false;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const auto form = processor.getValueTextForm (parameterIndex);
    const auto& record = processor.getParameterRecord (parameterIndex);
    const auto example = "; for example " + name + "=" + exampleText (form, record);

    double bare = 0.0;
    // The normalised reading comes first, so "0.5" means half the range even where the unit's own
    // range includes 0.5. Writing the unit, as in "0.5 s", makes parseNumber fail and leads to the
    // unit reading below; so does a bare number above 1.
    if (parseNumber (text, bare) && bare >= 0.0 && bare <= 1.0)
    {
        normalised = (float) bare;
        return true;
    }

    if (const auto* named = kestrune::findNamedValue (form, text))
    {
        normalised = named->normalised;
        return true;
    }

    // A parameter with names takes no number in a unit, so a text that got this far is an error.
    if (! form.names.empty())
    {
        juce::StringArray names;
        for (const auto& named : form.names)
            names.add (named.name);
        error = "value of " + name + ": cannot read \"" + text
                + "\"; it takes a normalised value from 0 to 1 or " + "one of " + names.joinIntoString (", ")
                + example;
        return false;
    }

    const auto range = plainText (record.minimum) + " to " + withUnit (plainText (record.maximum), form.unit);

    if (! isTypedNumber (text, form.unit))
    {
        error = "value of " + name + ": cannot read \"" + text
                + "\"; it takes a normalised value from 0 to 1 or " + "a value from " + range + example;
        return false;
    }

    // The editor clamps typed values silently; here a value out of range is more likely a slip.
    const auto suffix = juce::String (" ") + form.unit;
    // The value serves the range test alone, in which both limits are allowed; the conversion
    // below starts from the text again.
    const float value = kestrune::parseTypedValue (text, suffix);
    if (value < record.minimum || value > record.maximum)
    {
        error = "value of " + name + ": " + text.trim() + " lies outside " + range + example;
        return false;
    }

    normalised = kestrune::typedTextToNormalised (text, suffix, record);
    return true;
}

juce::String normalisedToValueText (KestruneProcessorCore& processor, int parameterIndex)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const float current = processor.getParameter (parameterIndex);
    if (! juce::isPositiveAndBelow (parameterIndex, processor.getNumParameters()))
        return shortestText (current);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const auto form = processor.getValueTextForm (parameterIndex);

    // Compares floats exactly, so a text that lands on a neighbouring float is rejected.
    auto readsBack = [&] (const juce::String& text)
    {
        float n = 0.0f;
        juce::String error;
        return valueTextToNormalised (processor, parameterIndex, text, n, error) && n == current;
    };

    for (const auto& named : form.names)
        if (named.normalised == current)
            return named.name;

    if (form.names.empty())
    {
        // A copy, so putting the current value in and warping it leaves the processor's own record
        // alone.
        KMod_Parameter record = processor.getParameterRecord (parameterIndex);
        record.vstValue = current;
        record.WarpVSTParameter (record.warpType);

        // The engine value in as few decimals as read back exactly, or a neighbouring float that does:
        // warp and unwarp are not exact inverses in single precision.
        for (int step = 0; step <= 16; ++step)
        {
            // Step 0 tries the value itself, steps 1 and 2 one float up and one down, steps 3 and
            // 4 two up and two down, and so on to eight either side.
            float candidate = record.value;
            for (int k = 0; k < (step + 1) / 2; ++k)
                candidate = std::nextafter (candidate, step % 2 == 1 ? HUGE_VALF : -HUGE_VALF);

            for (int decimals = 0; decimals <= 9; ++decimals)
            {
                const auto text = withUnit (fixedText (candidate, decimals), form.unit);
                // Also drops texts the reader would take in another sense: without a unit, an
                // engine value of 0.5 would read as a normalised 0.5.
                if (readsBack (text))
                    return text;
            }
        }
    }

    // Nine significant digits single out every float.
    return shortestText (current);
}
