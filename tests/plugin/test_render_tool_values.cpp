// Value texts of the render tool's --set and --list, checked against the processors themselves.
#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "KestruneValueText.h"
#include "RenderSession.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

int indexOf (juce::AudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumParameters(); ++i)
        if (p.getParameterName (i) == name)
            return i;
    return -1;
}

/** The processor's own text for a normalised value, as the editor would show it. */
juce::String textAfterSetting (juce::AudioProcessor& p, int index, float normalised)
{
    p.setParameter (index, normalised);
    return p.getParameterText (index);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

struct TextCase
{
    const char* plugin;
    const char* name;
    const char* text;
    /** The processor's value text once the converted value is set. */
    const char* shows;
};
} // namespace

TEST (RenderToolValues, TypedTextsSetWhatTheProcessorThenShows)
{
    const TextCase cases[] = {
        { "driftloom", "Mode", "Ocho", "Ocho" },
        { "driftloom", "Mode", "  ensemble360 ", "Ensemble360" }, // case and blanks do not matter
        { "driftloom", "Mode", "0.5454545", "TriFlange" },        // a bare number stays normalised
        { "driftloom", "rate", "2.5 Hz", "2.50 Hz" },
        { "driftloom", "rate", "-2.5hz", "-2.50 Hz" },
        { "driftloom", "rate", "0.5", "0.00 Hz" },
        { "driftloom", "depth", "12.5 ms", "12.50 ms" },
        { "driftloom", "feedback", "-50 %", "-50.0 %" },
        { "driftloom", "manual", "+ -3 ms", "-3.00 ms" },
        { "driftloom", "wetDry", "35%", "35.0 %" },
        { "driftloom", "wetDry", "1", "100.0 %" },
        { "gloamdeep", "Mode", "Great Annihilator", "Great Annihilator" },
        { "gloamdeep", "Mode", "Large Magellanic Cloud", "Large Magellanic Cloud" },
        { "gloamdeep", "Delay_Ms", "450 ms", "450.0 ms" },
        { "gloamdeep", "Delay_Ms", "1750", "1750.0 ms" }, // above 1: a value in the unit
        { "gloamdeep", "Mix", "35 %", "35.0 %" },
        { "gloamdeep", "Width", "-40 %", "-40.0 %" },
        { "gloamdeep", "LowCut", "250 Hz", "250 Hz" },
        { "gloamdeep", "HighCut", "8000 Hz", "8000 Hz" },
        { "gloamdeep", "ModRate", "2 Hz", "2.00 Hz" },
        { "gloamdeep", "DelaySync", "Dotted", "Dotted" },
        { "gloamdeep", "DelaySync", "msec", "Msec" },
        { "gloamdeep", "Clear", "ClearedAgain", "ClearedAgain " },
        { "gloamdeep", "Reserved2", "0.25 %", "0.2 %" },
    };

    for (const auto& c : cases)
    {
        auto p = createRenderProcessor (c.plugin);
        const int index = indexOf (*p, c.name);
        ASSERT_GE (index, 0) << c.name;

        float normalised = -1.0f;
        juce::String error;
        ASSERT_TRUE (valueTextToNormalised (*p, index, c.text, normalised, error)) << c.text << ": " << error;
        EXPECT_EQ (textAfterSetting (*p, index, normalised), c.shows)
            << c.plugin << " " << c.name << "=" << c.text;
    }
}

TEST (RenderToolValues, NumbersInTheUnitFollowTheWarpCurves)
{
    // Expected values from the curves by hand: breakpoints 300 ms at 0.5 and 600 ms at 0.76,
    // the bipolar rate curve 0.3 and the linear mix.
    struct Case
    {
        const char* plugin;
        const char* name;
        const char* text;
        double normalised;
    } const cases[] = {
        { "gloamdeep", "Delay_Ms", "450 ms", 0.5 + 0.26 * 150.0 / 300.0 },
        { "gloamdeep", "Delay_Ms", "150 ms", 0.25 },
        { "gloamdeep", "Mix", "35 %", 0.35 },
        { "driftloom", "rate", "5 Hz", 0.5 + 0.5 * std::pow (0.5, 0.3) },
        { "driftloom", "rate", "-5 Hz", 0.5 - 0.5 * std::pow (0.5, 0.3) },
        { "driftloom", "Mode", "Ocho", 6.0 / 11.0 },
        { "gloamdeep", "DelayNote", "1/8", 3.0 / 7.0 },
    };

    for (const auto& c : cases)
    {
        auto p = createRenderProcessor (c.plugin);
        float normalised = -1.0f;
        juce::String error;
        ASSERT_TRUE (valueTextToNormalised (*p, indexOf (*p, c.name), c.text, normalised, error)) << error;
        EXPECT_NEAR (normalised, c.normalised, 2e-6) << c.name << "=" << c.text;
    }

    // Ocho is exactly what the editor's mode menu sends, which is what the users had to type.
    auto p = createRenderProcessor ("driftloom");
    float ocho = 0.0f;
    juce::String error;
    ASSERT_TRUE (valueTextToNormalised (*p, 5, "Ocho", ocho, error));
    EXPECT_EQ (ocho, 6.0f / 11.0f);
}

TEST (RenderToolValues, EveryNameReadsBackAsItself)
{
    // The tool's name tables must match what the processors show, name for name.
    auto checkNames = [] (const char* plugin, auto formOf, std::initializer_list<int> indices)
    {
        for (const int index : indices)
        {
            const auto form = formOf (index);
            ASSERT_FALSE (form.names.empty()) << plugin << " " << index;
            for (const auto& named : form.names)
            {
                auto p = createRenderProcessor (plugin);
                float normalised = -1.0f;
                juce::String error;
                ASSERT_TRUE (valueTextToNormalised (*p, index, named.name, normalised, error)) << error;
                EXPECT_EQ (textAfterSetting (*p, index, normalised).trimEnd(), named.name)
                    << plugin << " " << index;
            }
        }
    };

    const auto driftloom = createRenderProcessor ("driftloom");
    const auto gloamdeep = createRenderProcessor ("gloamdeep");
    const auto formsOf = [] (const KestruneProcessorCore& p)
    { return [&p] (int index) { return p.getValueTextForm (index); }; };
    checkNames ("driftloom", formsOf (*driftloom), { 5 });
    checkNames ("gloamdeep", formsOf (*gloamdeep), { 1, 2, 5, 13 });
    EXPECT_EQ (driftloom->getValueTextForm (5).names.size(), 11u);
    EXPECT_EQ (gloamdeep->getValueTextForm (13).names.size(), 22u);
}

TEST (RenderToolValues, ListTextsReadBackAsTheSameNormalisedValue)
{
    // The fifth --list column must give the value back exactly, for any value a host or preset may
    // have set, including both ends. Typed text cannot reach every float, so some come out as numbers.
    std::mt19937 random (15);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

    for (const auto& plugin : renderPluginNames())
    {
        auto p = createRenderProcessor (plugin);
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        for (int index = 0; index < p->getNumParameters(); ++index)
        {
            for (int k = 0; k < 300; ++k)
            {
                p->setParameter (index, k == 0 ? 0.0f : (k == 1 ? 1.0f : uniform (random)));
                const float current = p->getParameter (index);
                const auto text = normalisedToValueText (*p, index);

                float back = -1.0f;
                juce::String error;
                ASSERT_TRUE (valueTextToNormalised (*p, index, text, back, error)) << text << ": " << error;
                ASSERT_EQ (back, current) << plugin << " " << p->getParameterName (index) << " " << text;
            }
        }
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

TEST (RenderToolValues, ListShowsTypedValuesInTheirUnit)
{
    // A value that came from a typed text is listed as a text in the unit, with as few decimals as
    // read back exactly: twenty-one steps across every numeric parameter's range.
    for (const auto& plugin : renderPluginNames())
    {
        auto p = createRenderProcessor (plugin);
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        for (int index = 0; index < p->getNumParameters(); ++index)
        {
            const auto form = p->getValueTextForm (index);
            if (*form.unit == 0)
                continue;

            // The ends of the range, read from the processor's own texts at 0 and 1.
            p->setParameter (index, 0.0f);
            const float lo = (float) p->getParameterText (index).getDoubleValue();
            p->setParameter (index, 1.0f);
            const float hi = (float) p->getParameterText (index).getDoubleValue();

            for (int step = 0; step <= 20; ++step)
            {
                float normalised = 0.0f;
                juce::String error;
                // Two decimals, as the knobs' labels show them.
                const auto number = juce::String (lo + (hi - lo) * (float) step / 20.0f, 2);
                const auto typed = number + " " + form.unit;
                ASSERT_TRUE (valueTextToNormalised (*p, index, typed, normalised, error))
                    << typed << ": " << error;
                p->setParameter (index, normalised);
                const auto listed = normalisedToValueText (*p, index);
                EXPECT_TRUE (listed.endsWith (juce::String (" ") + form.unit))
                    << typed << " listed as " << listed;
                EXPECT_EQ (listed.getDoubleValue(), number.getDoubleValue())
                    << typed << " listed as " << listed;
            }
        }
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

TEST (RenderToolValues, TextsThatCannotBeConvertedNameTheParameterAndGiveAnExample)
{
    struct Case
    {
        const char* plugin;
        const char* name;
        const char* text;
        const char* mentions;
    } const cases[] = {
        { "driftloom", "rate", "fast", "for example rate=0.2 Hz" },
        { "driftloom", "rate", "2.5 ms", "-10 to 10 Hz" }, // another parameter's unit
        { "driftloom", "rate", "11 Hz", "lies outside -10 to 10 Hz" },
        { "driftloom", "wetDry", "1,5", "value of wetDry" }, // no decimal commas
        { "driftloom", "wetDry", "1e2", "value of wetDry" }, // no exponents outside 0..1
        { "driftloom", "wetDry", "", "value of wetDry" },
        { "driftloom", "Mode", "Ochoo", "for example Mode=Ocho" },
        { "driftloom", "Mode", "5", "one of Up, Up/Down," }, // a number above 1 is no mode
        { "gloamdeep", "Mix", "150 %", "lies outside 0 to 100 %" },
        { "gloamdeep", "LowCut", "5 Hz", "10 to 2000 Hz" },
        { "gloamdeep", "DelayNote", "1/8.", "1/64, 1/32" }, // the dot belongs to DelaySync
        { "gloamdeep", "Mode", "Andromedaa", "Great Annihilator" },
    };

    for (const auto& c : cases)
    {
        auto p = createRenderProcessor (c.plugin);
        float normalised = -1.0f;
        juce::String error;
        EXPECT_FALSE (valueTextToNormalised (*p, indexOf (*p, c.name), c.text, normalised, error))
            << c.name << "=" << c.text;
        EXPECT_TRUE (error.contains (c.mentions)) << error;
        EXPECT_TRUE (error.contains (juce::String (c.name) + "=")) << error;
    }
}
