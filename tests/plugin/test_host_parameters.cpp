#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
/** How a host's own controls should present one parameter; every other one is a continuous,
    automatable knob. */
struct HostView
{
    int index;
    int numSteps;
    bool toggle;
    bool automatable;
};

struct PluginCase
{
    const char* name;
    std::function<std::unique_ptr<KestruneProcessorCore>()> create;
    std::vector<HostView> special;
};

const PluginCase kPlugins[] = {
    { "Driftloom", [] { return std::make_unique<KestruneDriftloom>(); }, { { 5, 12, false, true } } },
    { "Gloamdeep",
      [] { return std::make_unique<KestruneGloamdeep>(); },
      { { 1, 5, false, true },
        { 2, 8, false, true },
        { 5, 2, true, true },
        { 13, 25, false, true },
        { 14, 0, false, false },
        { 15, 0, false, false },
        { 16, 0, false, false },
        { 17, 0, false, false } } },
};

HostView expectedView (const PluginCase& c, int index)
{
    for (const auto& view : c.special)
        if (view.index == index)
            return view;
    return { index, 0, false, true };
}

std::vector<float> stepValues (int numSteps)
{
    std::vector<float> values;
    for (int s = 0; s < numSteps; ++s)
        values.push_back ((float) s / (float) (numSteps - 1));
    return values;
}

bool isStepValue (float value, int numSteps)
{
    const auto steps = stepValues (numSteps);
    return std::find (steps.begin(), steps.end(), value) != steps.end();
}

/** Everything a host text query must leave alone: the values and what the editor's display shows. */
juce::String observableState (KestruneProcessorCore& p)
{
    juce::String s;
    for (int i = 0; i < p.getNumParameters(); ++i)
        s << p.getParameter (i) << ' ';
    if (auto* g = dynamic_cast<KestruneGloamdeep*> (&p))
        s << g->getSyncModeShown() << ' ' << g->getNoteShown() << ' ' << g->getSyncSuffix();
    return s;
}
} // namespace

TEST (HostParameters, OneParameterObjectPerIndexAsHostsShouldPresentIt)
{
    for (const auto& c : kPlugins)
    {
        auto p = c.create();
        const auto& params = p->getParameters();
        // JUCE's wrappers use the objects, not legacy wrappers, only when the counts agree.
        ASSERT_EQ (params.size(), p->getNumParameters()) << c.name;

        for (int i = 0; i < p->getNumParameters(); ++i)
        {
            SCOPED_TRACE (juce::String (c.name) + " " + p->getParameterName (i));
            auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
            ASSERT_NE (param, nullptr);
            EXPECT_EQ (param->getParameterIndex(), i);
            // VST3 identifiers are the hashes of these.
            EXPECT_EQ (param->paramID, juce::String (i));
            EXPECT_EQ (param->getName (100), p->getParameterName (i));
            EXPECT_EQ (param->getDefaultValue(), p->getParameterDefaultValue (i));
            EXPECT_EQ (param->getValue(), p->getParameter (i));
            EXPECT_EQ (param->isMetaParameter(), p->isMetaParameter (i));

            const auto view = expectedView (c, i);
            EXPECT_EQ (param->isDiscrete(), view.numSteps > 0);
            EXPECT_EQ (param->getNumSteps(), view.numSteps > 0
                                                 ? view.numSteps
                                                 : juce::AudioProcessor::getDefaultNumParameterSteps());
            EXPECT_EQ (param->isBoolean(), view.toggle);
            EXPECT_EQ (param->isAutomatable(), view.automatable);

            // Writes go to the index-based interface, clamped as ever.
            param->setValue (1.5f);
            EXPECT_EQ (p->getParameter (i), 1.0f);
            EXPECT_EQ (param->getValue(), 1.0f);
        }
    }
}

TEST (HostParameters, EveryTableRowAgreesWithTheEngineAndTheSettingsDocument)
{
    // The engines keep their own records; a row that says another range or default would tell hosts,
    // the reference and the typed entry something the engine does not do.
    for (const auto& c : kPlugins)
    {
        auto p = c.create();
        EXPECT_TRUE (p->tableAgreesWithEngine()) << c.name;

        juce::XmlElement saved ("Saved");
        p->saveStateToXML (saved);
        ASSERT_EQ (saved.getNumAttributes(), 2 + p->getNumParameters()) << c.name;

        for (int i = 0; i < p->getNumParameters(); ++i)
        {
            SCOPED_TRACE (juce::String (c.name) + " " + juce::String (i));
            const auto& row = p->getParameterRow (i);
            const auto& record = p->getParameterRecord (i);
            EXPECT_EQ (record.minimum, row.minimum);
            EXPECT_EQ (record.maximum, row.maximum);
            EXPECT_EQ (record.defaultValue, row.defaultValue);
            EXPECT_EQ (record.warpType, row.warp);
            // The host name is the document's attribute, in index order after the version and name.
            EXPECT_EQ (saved.getAttributeName (2 + i), juce::String (row.hostName));
            EXPECT_EQ (p->getParameterName (i), juce::String (row.hostName));
        }
    }
}

TEST (HostParameters, LV2KeepsTheHostNamesAsIdentifiers)
{
    // JUCE's LV2 wrapper turns identifiers into port symbols, and "0", "1", ... all become "_".
    for (const auto& c : kPlugins)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        auto p = c.create();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        for (int i = 0; i < p->getNumParameters(); ++i)
            EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[i])->paramID,
                       p->getParameterName (i));
    }
}

TEST (HostParameters, TextForAValueIsWhatSettingItWouldShowAndChangesNothing)
{
    // Gloamdeep's note and delay texts depend on the sync mode: free, and synced to dotted notes.
    struct Context
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
    };
    const Context contexts[] = { { "defaults", {} },
                                 { "dotted quarter", { { 1, 0.75f }, { 2, 4.0f / 7.0f } } } };
    const float probes[] = { 0.0f, 0.05f, 0.25f, 1.0f / 3.0f, 0.5f, 0.77f, 0.999f, 1.0f };

    for (const auto& c : kPlugins)
        for (const auto& context : contexts)
        {
            auto probe = c.create();
            for (const auto& [index, value] : context.settings)
                probe->setParameter (index, value);
            // What the editor's display last showed must survive the queries.
            for (int i = 0; i < probe->getNumParameters(); ++i)
                probe->getParameterText (i);
            const auto before = observableState (*probe);

            for (int i = 0; i < probe->getNumParameters(); ++i)
            {
                std::vector<float> values (std::begin (probes), std::end (probes));
                values.push_back (probe->getParameter (i));
                if (const int n = probe->getParameters()[i]->getNumSteps();
                    probe->getParameters()[i]->isDiscrete())
                    for (float v : stepValues (n))
                        values.push_back (v);

                auto reference = c.create();
                for (const auto& [index, value] : context.settings)
                    reference->setParameter (index, value);
                // The note text takes its suffix from the sync text shown last.
                reference->getParameterText (1);

                for (float v : values)
                {
                    reference->setParameter (i, v);
                    EXPECT_EQ (probe->getParameters()[i]->getText (v, 1024), reference->getParameterText (i))
                        << c.name << ", " << context.name << ": " << probe->getParameterName (i) << " at "
                        << v;
                }
            }

            EXPECT_EQ (observableState (*probe), before) << c.name << ", " << context.name;
        }
}

TEST (HostParameters, StepsAreTheFewestThatHoldEveryValueTheEditorSends)
{
    for (const auto& c : kPlugins)
    {
        auto p = c.create();
        for (const auto& view : c.special)
        {
            if (view.numSteps == 0)
                continue;

            const int i = view.index;
            SCOPED_TRACE (juce::String (c.name) + " " + p->getParameterName (i));
            auto* param = p->getParameters()[i];

            // What the editor sends: its menu, or the names its value entry reads.
            std::vector<kestrune::NamedValue> sent = p->describeParameter (i).choices;
            const auto form = p->getValueTextForm (i);
            sent.insert (sent.end(), form.names.begin(), form.names.end());
            ASSERT_FALSE (sent.empty());

            std::set<juce::String> names;
            for (const auto& named : form.names)
                names.insert (juce::String (named.name).trim());

            for (const auto& named : sent)
            {
                EXPECT_TRUE (isStepValue (named.normalised, view.numSteps)) << named.name;
                EXPECT_EQ (names.count (param->getText (named.normalised, 1024).trim()), 1u) << named.name;
            }

            // Every step shows one of the names, and every name has a step.
            std::set<juce::String> shown;
            for (float v : stepValues (view.numSteps))
                shown.insert (param->getText (v, 1024).trim());
            EXPECT_EQ (shown, names);

            for (int fewer = 2; fewer < view.numSteps; ++fewer)
                EXPECT_FALSE (std::all_of (sent.begin(), sent.end(),
                                           [&] (const auto& named)
                                           { return isStepValue (named.normalised, fewer); }))
                    << fewer << " steps would do";
        }
    }
}

TEST (HostParameters, ValueTextsReadBackAsTheirValue)
{
    const float probes[] = { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f };

    for (const auto& c : kPlugins)
    {
        auto p = c.create();
        // Dotted notes: the note texts carry a suffix.
        if (juce::String (c.name) == "Gloamdeep")
            p->setParameter (1, 0.75f);

        for (auto* param : p->getParameters())
        {
            std::vector<float> values (std::begin (probes), std::end (probes));
            if (param->isDiscrete())
                values = stepValues (param->getNumSteps());

            for (float v : values)
            {
                const auto text = param->getText (v, 1024);
                EXPECT_EQ (param->getText (param->getValueForText (text), 1024), text)
                    << c.name << " " << param->getName (100) << " at " << v;
            }
        }
    }
}

TEST (HostParameters, HostNotificationsReachTheParameterObjectsListeners)
{
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override
        {
            events.add ("change " + juce::String (value));
        }
        void parameterGestureChanged (int, bool starting) override
        {
            events.add (starting ? "begin" : "end");
        }
        juce::StringArray events;
    };

    KestruneGloamdeep p;
    Recorder delay;
    p.getParameters()[3]->addListener (&delay);

    // A sync change writes the synced delay back as a gesture of the Delay parameter...
    p.setParameterNotifyingHost (1, 0.5f);
    const float synced = p.getParameter (3);
    EXPECT_EQ (delay.events, juce::StringArray ("begin", "change " + juce::String (synced), "end"));

    // ... and off the message thread, when the message thread next passes by.
    delay.events.clear();
    std::thread ([&] { p.setParameter (1, 0.75f); }).join();
    EXPECT_TRUE (delay.events.isEmpty());
    p.takeChangesForEditor();
    EXPECT_EQ (delay.events,
               juce::StringArray ("begin", "change " + juce::String (p.getParameter (3)), "end"));
    EXPECT_NE (p.getParameter (3), synced);

    p.getParameters()[3]->removeListener (&delay);
}
