#include "KestruneValueText.h"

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

ValueTextForm unitForm (const char* unit) { return { unit, {} }; }
} // namespace

// The names the processors show, with the values their editors' selectors send: k / 11 for the
// k-th modulation mode, (m + 1) / 24 for reverb/delay mode m, a quarter per sync step.
const char* const driftloomModeNames[kNumDriftloomModes] = { "Up",          "Up/Down",   "TZFlange+",
                                                             "TZFlange-",   "TriFlange", "Ocho",
                                                             "Doubler",     "VariUp",    "VariUpDown",
                                                             "Ensemble360", "Symphonic" };

const char* const gloamdeepModeNames[kNumGloamdeepModes] = {
    "Gemini",       "Hydra",        "Centaurus",  "Sagittarius", "Great Annihilator",
    "Andromeda",    "Lyra",         "Capricorn",  "Triangulum",  "Large Magellanic Cloud",
    "Cirrus Major", "Cirrus Minor", "Cassiopeia", "Orion",       "Aquarius",
    "Pisces",       "Scorpio",      "Libra",      "Leo",         "Virgo",
    "Pleiades",     "Polaris"
};

const char* const syncNames[kNumSyncNames] = { "Msec", "Note", "Dotted", "Triplet" };
const char* const noteNames[kNumNoteNames] = { "1/64", "1/32", "1/16", "1/8", "1/4", "2/4", "4/4" };

juce::String formatValue (float value, int decimals, const char* suffix)
{
    return juce::String (value, decimals) + suffix;
}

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

ValueTextForm driftloomValueTextForm (int parameterIndex)
{
    switch (parameterIndex)
    {
        case 0:
        case 3:
            return unitForm ("%");
        case 1:
            return unitForm ("Hz");
        case 2:
        case 4:
            return unitForm ("ms");
        case 5:
        {
            ValueTextForm form;
            for (int k = 1; k <= (int) std::size (driftloomModeNames); ++k)
                form.names.push_back ({ driftloomModeNames[k - 1], (float) k / 11.0f });
            return form;
        }
        default:
            return {};
    }
}

ValueTextForm gloamdeepValueTextForm (int parameterIndex)
{
    switch (parameterIndex)
    {
        case 0:
        case 4:
        case 6:
        case 7:
        case 8:
        case 12:
        case 15:
            return unitForm ("%");
        case 1:
        {
            ValueTextForm form;
            for (int s = 0; s < (int) std::size (syncNames); ++s)
                form.names.push_back ({ syncNames[s], (float) (s + 1) * 0.25f });
            return form;
        }
        case 2:
        {
            // The note knob's own value for the note, which reads back as that note.
            ValueTextForm form;
            for (int n = 0; n < (int) std::size (noteNames); ++n)
                form.names.push_back ({ noteNames[n], (float) n / 7.0f });
            return form;
        }
        case 3:
            return unitForm ("ms");
        case 5:
            // The clear button sends 1 when lit and 0 when not.
            return { "", { { "Cleared", 1.0f }, { "ClearedAgain", 0.0f } } };
        case 9:
        case 10:
        case 11:
            return unitForm ("Hz");
        case 13:
        {
            ValueTextForm form;
            for (int m = 0; m < (int) std::size (gloamdeepModeNames); ++m)
                form.names.push_back ({ gloamdeepModeNames[m], (float) (m + 1) / 24.0f });
            return form;
        }
        default:
            return {};
    }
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
