// Writes the parameter reference page from the processors' own parameter tables, the ones the LV2
// bundle and the VST3 wrapper read, so the page can never drift from what hosts are told.
//
//   kestrune-parameter-reference PAGE          writes PAGE
//   kestrune-parameter-reference --check PAGE  exits 1, naming the first difference, when PAGE is stale

#include "KestruneDriftloomProcessor.h"
#include "KestruneGloamdeepProcessor.h"

#include <cstdio>
#include <memory>

namespace
{
/** A table cell: pipes would end the cell and line breaks the row. */
juce::String cell (const juce::String& text)
{
    return text.replace ("|", "\\|").replace ("\r", "").replace ("\n", " ").trim();
}

juce::String number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", (double) value);
    return text;
}

/** The names hosts show at each step, runs of one name folded: "0–1 Up · 2 Up/Down · ...". */
juce::String stepNames (KestruneProcessorCore& p, int index, int numSteps)
{
    const auto nameAt = [&] (int k)
    { return p.getTextForValue (index, (float) k / (float) (numSteps - 1)).trim(); };
    juce::StringArray runs;
    int first = 0;
    for (int k = 0; k < numSteps; ++k)
    {
        if (k + 1 < numSteps && nameAt (k + 1) == nameAt (k))
            continue;
        const auto steps = first == k ? juce::String (k) : juce::String (first) + "–" + juce::String (k);
        runs.add (steps + " " + nameAt (k));
        first = k + 1;
    }
    return runs.joinIntoString (" · ");
}

juce::String table (KestruneProcessorCore& p)
{
    juce::String t;
    t << "## " << p.getName() << "\n\n"
      << "| Host name | Caption | Range | Default | Steps | Automatable | Help |\n"
      << "|---|---|---|---|---|---|---|\n";

    for (int i = 0; i < p.getNumParameters(); ++i)
    {
        const auto info = p.describeParameter (i);
        const float fallback = p.getParameterDefaultValue (i);
        const bool stepped = info.numSteps > 1;

        const auto range = stepped ? juce::String (info.toggle ? "switch" : "menu")
                                   : p.getTextForValue (i, 0.0f) + " … " + p.getTextForValue (i, 1.0f);
        const auto steps = stepped ? juce::String (info.numSteps) + ": " + stepNames (p, i, info.numSteps)
                                   : juce::String ("continuous");

        t << "| `" << p.getParameterName (i) << "` | " << cell (info.label) << " | " << cell (range) << " | "
          << cell (p.getTextForValue (i, fallback)) << " (" << number (fallback) << ") | " << cell (steps)
          << " | " << (info.hidden ? "no, hidden" : "yes") << " | " << cell (info.hint) << " |\n";
    }
    return t + "\n";
}

juce::String page()
{
    juce::String t;
    t << "# Parameter reference\n\n"
      << "<!-- Written by kestrune-parameter-reference from the processors; "
         "`cmake --build build --target parameter-reference` writes it again. -->\n\n"
      << "Every parameter as hosts see it, in host order. **Host name** is the name VST3 hosts show "
         "for the control, and what automation, LV2 port symbols (GStreamer's property names), "
         "`kestrune-render --set` and scripts use; **Caption** is the editor's label, which LV2 and "
         "CLAP hosts show as the control's name. Hosts send every value normalised to 0 ... 1: **Range** "
         "gives the value texts at 0 and at 1, **Default** the value text with its normalised value "
         "in brackets. Stepped parameters list their evenly spaced steps with the name each one shows; "
         "neighbouring steps with the same name are folded into one entry. VST3 and CLAP hosts know the "
         "parameters, in this order, by the identifiers 48 ... 57, then 1567 ... 1574, and the bypass "
         "by 1652125811. CLAP hosts see a continuous parameter's value as the normalised one and a "
         "stepped parameter's as the number of its step, counted from 0 over every step, folded or not; "
         "CLAP offers only the steps the editor's menu holds.\n\n";

    KestruneDriftloomProcessor driftloom;
    KestruneGloamdeepProcessor gloamdeep;
    t << table (driftloom) << table (gloamdeep);
    return t.trimEnd() + "\n";
}

/** The first line where two texts part, counting from 1; 0 when they are the same. */
int firstDifferentLine (const juce::String& a, const juce::String& b)
{
    const auto linesA = juce::StringArray::fromLines (a);
    const auto linesB = juce::StringArray::fromLines (b);
    for (int i = 0; i < juce::jmax (linesA.size(), linesB.size()); ++i)
        if (i >= linesA.size() || i >= linesB.size() || linesA[i] != linesB[i])
            return i + 1;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const bool check = argc == 3 && juce::String (argv[1]) == "--check";
    if (argc != 2 && ! check)
    {
        std::fprintf (stderr, "usage: kestrune-parameter-reference [--check] PAGE\n");
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));
    const auto text = page();

    if (check)
    {
        const auto committed = file.loadFileAsString();
        if (committed == text)
            return 0;
        const int line = firstDifferentLine (committed, text);
        std::fprintf (stderr,
                      "%s differs from the parameters in the code from line %d:\n  page: %s\n  code: %s\n"
                      "Write it again with: cmake --build build --target parameter-reference\n",
                      file.getFullPathName().toRawUTF8(), line,
                      juce::StringArray::fromLines (committed)[line - 1].toRawUTF8(),
                      juce::StringArray::fromLines (text)[line - 1].toRawUTF8());
        return 1;
    }

    if (! file.replaceWithText (text, false, false, "\n"))
    {
        std::fprintf (stderr, "kestrune-parameter-reference: cannot write %s\n",
                      file.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
