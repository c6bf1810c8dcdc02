// Host state, preset files and clipboard text applied to the two processors.

#include "test_state_support.h"

#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using namespace statetest;

namespace
{
struct FixedTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm = 120.0;
};

template <typename Processor>
void processSome (Processor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 256; ++n)
                buffer.setSample (c, n, 0.25f * std::sin (0.05f * (float) (b * 256 + n)));
        p.processBlock (buffer, midi);
    }
}

template <typename Processor>
void scramble (Processor& p, float seed)
{
    for (int i = 0; i < p.getNumParameters(); ++i)
        p.setParameter (i, std::fmod (seed + 0.377f * (float) i, 1.0f));
    p.presetName = "Scrambled " + juce::String (seed);
    p.mixLock = true;
    p.uiWidth = 700;
    p.uiHeight = 380;
}

const char* const kDriftloomName = "KestruneDriftloom";

juce::String driftloomDoc (const juce::String& attributes, const juce::String& name = kDriftloomName)
{
    return "<" + name + " " + attributes + "/>";
}
} // namespace

template <typename Processor>
class StateRoundTrip : public ::testing::Test
{
};

using Processors = ::testing::Types<KestruneDriftloom, KestruneGloamdeep>;
TYPED_TEST_SUITE (StateRoundTrip, Processors);

TYPED_TEST (StateRoundTrip, HostStateReproducesEverythingInAnotherInstance)
{
    TypeParam source;
    // Sync stays on "Msec" so no tempo-derived delay replaces the stored one.
    scramble (source, 0.1f);
    source.setParameter (1, source.getName() == "KestruneGloamdeep" ? 0.1f : 0.3f);
    const auto saved = stateOf (source);

    TypeParam restored;
    setState (restored, saved);

    EXPECT_EQ (settingsOf (restored), settingsOf (source));
    EXPECT_TRUE (stateOf (restored) == saved);
}

TYPED_TEST (StateRoundTrip, PresetFileRestoresParametersAndNameButNotHostOnlyState)
{
    TempFolder dir;
    TypeParam source;
    scramble (source, 0.6f);
    source.setParameter (1, 0.2f);
    ASSERT_TRUE (source.saveAsPresetFile (dir.folder.getChildFile ("Round Trip.txt")));
    const auto file = dir.folder.getChildFile ("Round Trip.kpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (file.loadFileAsString().contains ("mixLock"));
    EXPECT_FALSE (file.loadFileAsString().contains ("uiWidth"));

    TypeParam restored;
    restored.uiWidth = 640;
    const auto before = settingsOf (restored);
    ASSERT_TRUE (restored.setStateFromFile (file));

    auto expected = settingsOf (source);
    expected.presetName = "Round Trip";
    expected.mixLock = before.mixLock;
    expected.uiWidth = before.uiWidth;
    expected.uiHeight = before.uiHeight;
    EXPECT_EQ (settingsOf (restored), expected);
}

TYPED_TEST (StateRoundTrip, CopyThenPasteRestoresAndForeignTextChangesNothing)
{
    TypeParam source;
    scramble (source, 0.35f);
    source.setParameter (1, 0.2f);
    const auto text = source.getStateAsClipboardText();

    TypeParam target;
    ASSERT_TRUE (target.setStateFromClipboardText (text));
    EXPECT_EQ (settingsOf (target).values, settingsOf (source).values);
    EXPECT_EQ (target.presetName, source.presetName);

    // Copy then paste in the same instance changes nothing.
    const auto before = settingsOf (target);
    EXPECT_TRUE (target.setStateFromClipboardText (target.getStateAsClipboardText()));
    EXPECT_EQ (settingsOf (target), before);

    // The other plug-in's text, and text that is no document at all.
    KestruneDriftloom driftloom;
    KestruneGloamdeep gloamdeep;
    const auto other = source.getName() == "KestruneDriftloom" ? gloamdeep.getStateAsClipboardText()
                                                               : driftloom.getStateAsClipboardText();
    for (const auto& paste : { other, juce::String ("hello"), juce::String(), text.dropLastCharacters (3) })
    {
        EXPECT_FALSE (target.setStateFromClipboardText (paste)) << paste;
        EXPECT_EQ (settingsOf (target), before) << paste;
    }
}

TEST (DriftloomState, ElementNameIgnoresCaseAndAttributesReadAsJuceDoes)
{
    KestruneDriftloom p;
    p.presetName = "Old";
    p.mixLock = true;
    p.setParameter (2, 0.8f);
    p.setParameter (4, 0.7f);
    p.uiWidth = 500;
    p.uiHeight = 300;

    setStateText (p, driftloomDoc ("wetDry=\"abc\" rate=\"  0.25xyz\" feedback=\"1e999\" Mode=\"-3\" "
                                   "manual=\"nan\" mixLock=\" yes\"",
                                   "kestruneDRIFTLOOM"));

    EXPECT_EQ (p.presetName, "");      // absent: empty
    EXPECT_EQ (p.getParameter (0), 0); // no number: 0
    EXPECT_EQ (p.getParameter (1), 0.25f);
    EXPECT_EQ (p.getParameter (2), 0.8f); // absent: kept
    EXPECT_EQ (p.getParameter (3), 0.5f); // infinite: ignored
    EXPECT_EQ (p.getParameter (4), 0.7f); // not a number: ignored
    EXPECT_EQ (p.getParameter (5), 0.0f); // clamped
    EXPECT_TRUE (p.mixLock);
    EXPECT_EQ (p.uiWidth, 500); // absent: kept
    EXPECT_EQ (p.uiHeight, 300);
}

TEST (DriftloomState, ParameterTextsReadAsNumbersFromTheirStart)
{
    struct Case
    {
        const char* text;
        float expected; // the parameter starts at 0.8
    };
    const Case cases[] = {
        { "0.25", 0.25f },
        { "+.75", 0.75f },
        { "2.5e-1", 0.25f },
        { "2.5e-0000000001", 0.25f },
        { "0.3abc", 0.3f },
        { "", 0.0f },
        { "abc", 0.0f },
        { "0x1p-2", 0.0f },
        { "1.5", 1.0f },
        { "-0.3", 0.0f },
        { "5e-99999999999", 0.0f },
        // Not a finite number: ignored.
        { "nan", 0.8f },
        { "-inf", 0.8f },
        { "1e999", 0.8f },
        { "1e99999999999", 0.8f },
        { "-1e99999999999999999999", 0.8f },
    };

    for (const auto& c : cases)
    {
        KestruneDriftloom p;
        p.setParameter (2, 0.8f);
        setStateText (p, driftloomDoc (juce::String ("depth=\"") + c.text + "\""));
        EXPECT_EQ (p.getParameter (2), c.expected) << c.text;
    }
}

TEST (DriftloomState, MixLockAndEditorSizeFollowTheHostState)
{
    struct Case
    {
        const char* attributes;
        bool mixLock;
        int width, height;
    };
    const Case cases[] = {
        { "", false, 500, 300 },
        { "mixLock=\"1\"", true, 500, 300 },
        { "mixLock=\"true\"", true, 500, 300 },
        { "mixLock=\"Y\"", true, 500, 300 },
        { "mixLock=\"0\"", false, 500, 300 },
        { "mixLock=\"2\"", false, 500, 300 },
        { "mixLock=\"on\"", false, 500, 300 },
        { "uiWidth=\"640\" uiHeight=\"354\"", false, 640, 354 },
        { "uiWidth=\" 640px\"", false, 640, 300 },
        // Sizes the editor cannot show are brought into its range.
        { "uiWidth=\"0\" uiHeight=\"-5\"", false, 313, 173 },
        { "uiWidth=\"99999999999\" uiHeight=\"-2147483648\"", false, 5405, 173 },
        { "uiWidth=\"2147483647\" uiHeight=\"4000\"", false, 5405, 2990 },
    };

    for (const auto& c : cases)
    {
        KestruneDriftloom p;
        p.mixLock = true;
        p.uiWidth = 500;
        p.uiHeight = 300;
        setStateText (p, driftloomDoc (c.attributes));
        EXPECT_EQ (p.mixLock, c.mixLock) << c.attributes;
        EXPECT_EQ (p.uiWidth, c.width) << c.attributes;
        EXPECT_EQ (p.uiHeight, c.height) << c.attributes;
    }
}

TEST (DriftloomState, ForeignElementRestoresOnlyMixLockAndEditorSize)
{
    KestruneDriftloom p;
    p.presetName = "Mine";
    p.setParameter (0, 0.2f);
    const auto values = settingsOf (p).values;

    setStateText (p, driftloomDoc ("presetName=\"Theirs\" wetDry=\"0.9\" mixLock=\"1\" uiWidth=\"800\" "
                                   "uiHeight=\"400\"",
                                   "SomeOtherPlugin"));

    EXPECT_EQ (p.presetName, "Mine");
    EXPECT_EQ (settingsOf (p).values, values);
    EXPECT_TRUE (p.mixLock);
    EXPECT_EQ (p.uiWidth, 800);
    EXPECT_EQ (p.uiHeight, 400);
}

TEST (GloamdeepState, ForeignElementAlsoTakesPresetNameAndSnapsSmoothing)
{
    struct Case
    {
        const char* element;
        const char* expectedName;
    };
    const Case cases[] = {
        { "<Other presetName=\"Theirs\" Mix=\"0.9\" Delay_Ms=\"0.9\" mixLock=\"1\" uiWidth=\"900\"/>",
          "Theirs" },
        { "<Other Mix=\"0.9\" mixLock=\"1\" uiWidth=\"900\"/>", "" },
    };

    for (const auto& c : cases)
    {
        KestruneGloamdeep p;
        processSome (p, 4);
        p.setParameter (3, 0.8f); // the smoothed delay now lags behind
        settle (p);
        const auto values = settingsOf (p).values;
        ASSERT_NE (p.getEngine().smoothDelay, p.getEngine().delaySamples);

        setStateText (p, c.element);
        settle (p);

        EXPECT_EQ (settingsOf (p).values, values) << c.element;
        EXPECT_EQ (p.presetName, c.expectedName) << c.element;
        EXPECT_TRUE (p.mixLock);
        EXPECT_EQ (p.uiWidth, 900);
        EXPECT_EQ (p.uiHeight, 435);
        EXPECT_EQ (p.getEngine().smoothDelay, p.getEngine().delaySamples);
    }
}

TEST (GloamdeepState, RestoredDelayAndSpacingDoNotGlideButTheLfoKeepsRunning)
{
    KestruneGloamdeep source;
    source.setParameter (3, 0.9f);
    source.setParameter (4, 0.6f);
    const auto saved = stateOf (source);

    KestruneGloamdeep p;
    processSome (p, 20);
    const auto& engine = p.getEngine();
    const float sinBefore = engine.smoothSin, cosBefore = engine.smoothCos, depthBefore = engine.smoothDepth;
    ASSERT_NE (sinBefore, 0.0f);

    setState (p, saved);
    settle (p);

    EXPECT_EQ (engine.smoothDelay, engine.delaySamples);
    EXPECT_EQ (engine.smoothWarp, engine.warpFactor);
    EXPECT_NE (engine.warpFactor, 1.0f);
    // Only the delay and spacing jump; the modulation smoothers are left alone.
    EXPECT_EQ (engine.smoothSin, sinBefore);
    EXPECT_EQ (engine.smoothCos, cosBefore);
    EXPECT_EQ (engine.smoothDepth, depthBefore);
}

TEST (GloamdeepState, SyncedNoteWinsOverStoredDelayWhateverTheAttributeOrder)
{
    // DelaySync 0.5 is "Note", DelayNote 0.6 a quarter note: 500 ms at 120 BPM.
    const char* const documents[] = {
        "<KestruneGloamdeep DelaySync=\"0.5\" DelayNote=\"0.6\" Delay_Ms=\"0.95\"/>",
        "<KestruneGloamdeep Delay_Ms=\"0.95\" DelaySync=\"0.5\" DelayNote=\"0.6\"/>",
        "<KestruneGloamdeep DelayNote=\"0.6\" Delay_Ms=\"0.95\" DelaySync=\"0.5\"/>",
    };

    for (const char* doc : documents)
    {
        for (bool asPreset : { false, true })
        {
            KestruneGloamdeep p;
            FixedTempo tempo;
            p.setPlayHead (&tempo);
            processSome (p, 1);

            if (asPreset)
            {
                TempFolder dir;
                ASSERT_TRUE (p.setStateFromFile (dir.file ("x.kpreset", doc)));
            }
            else
            {
                setStateText (p, doc);
            }
            settle (p);

            const auto& engine = p.getEngine();
            EXPECT_EQ (engine.delayMs, 500.0f) << doc << asPreset;
            EXPECT_EQ (p.getParameter (3), engine.params[3].UnwarpVSTParameter (500.0f)) << doc << asPreset;
            EXPECT_EQ (engine.smoothDelay, engine.delaySamples) << doc << asPreset;
            p.setPlayHead (nullptr);
        }
    }
}

TEST (GloamdeepState, RestoringTheHostStateSendsTheHostNoEdits)
{
    // Restoring DelaySync and DelayNote writes the synced time back to Delay_Ms inside the plug-in.
    const char* const doc = "<KestruneGloamdeep DelaySync=\"0.5\" DelayNote=\"0.6\" Delay_Ms=\"0.95\"/>";

    for (bool onMessageThread : { true, false })
    {
        KestruneGloamdeep p;
        HostRecorder host;
        p.addListener (&host);

        if (onMessageThread)
        {
            setStateText (p, doc);
        }
        else
        {
            // VST3 hosts restore on their own thread, JUCE's message thread being the plug-in's.
            std::thread hostThread ([&p, doc] { setStateText (p, doc); });
            hostThread.join();
        }

        // What the editor's timer would send later must not hold the write-back either.
        p.takeChangesForEditor();
        p.removeListener (&host);

        EXPECT_EQ (p.getParameter (3), p.getEngine().params[3].UnwarpVSTParameter (500.0f))
            << onMessageThread;
        EXPECT_EQ (host.gestureOrder(), std::vector<int>{}) << onMessageThread;
        EXPECT_EQ (host.events.size(), 0u) << onMessageThread;
    }
}

TEST (PresetLoad, DriftloomAppliesMixLastAndOnlyWhenUnlocked)
{
    TempFolder dir;
    const auto file =
        dir.file ("Renamed File.kpreset",
                  driftloomDoc ("presetName=\"Stored Name\" wetDry=\"0.25\" rate=\"0.25\" "
                                "depth=\"0.75\" feedback=\"0.125\" manual=\"0.375\" Mode=\"0.5\" "
                                "mixLock=\"0\" uiWidth=\"999\" uiHeight=\"999\""));

    for (bool locked : { false, true })
    {
        KestruneDriftloom p;
        p.mixLock = locked;
        HostRecorder host;
        p.addListener (&host);
        ASSERT_TRUE (p.setStateFromFile (file));
        p.removeListener (&host);

        EXPECT_EQ (p.presetName, "Stored Name");
        EXPECT_EQ (p.getParameter (0), locked ? 0.5f : 0.25f);
        EXPECT_EQ (p.getParameter (2), 0.75f);
        EXPECT_EQ (p.getParameter (5), 0.5f);
        // Never read from a preset.
        EXPECT_EQ (p.mixLock, locked);
        EXPECT_EQ (p.uiWidth, 470);
        EXPECT_EQ (p.uiHeight, 260);

        auto expectedOrder = std::vector<int>{ 1, 2, 3, 4, 5 };
        if (! locked)
            expectedOrder.push_back (0);
        EXPECT_EQ (host.gestureOrder(), expectedOrder);

        // Each value inside its own gesture.
        ASSERT_EQ (host.events.size(), 3 * expectedOrder.size());
        for (size_t k = 0; k < expectedOrder.size(); ++k)
        {
            const int i = expectedOrder[k];
            EXPECT_EQ (host.events[3 * k], (HostRecorder::Event{ 'b', i, 0.0f }));
            EXPECT_EQ (host.events[3 * k + 1], (HostRecorder::Event{ 'c', i, p.getParameter (i) }));
            EXPECT_EQ (host.events[3 * k + 2], (HostRecorder::Event{ 'e', i, 0.0f }));
        }
    }
}

TEST (PresetLoad, GloamdeepAppliesMixFirstThenDelayBeforeSync)
{
    TempFolder dir;
    const auto file =
        dir.file ("g.kpreset", "<KestruneGloamdeep Mix=\"0.25\" Feedback=\"0.75\" DelaySync=\"0.5\" "
                               "DelayNote=\"0.6\"/>");

    for (bool locked : { false, true })
    {
        KestruneGloamdeep p;
        p.mixLock = locked;
        HostRecorder host;
        p.addListener (&host);
        ASSERT_TRUE (p.setStateFromFile (file));
        p.removeListener (&host);

        EXPECT_EQ (p.getParameter (0), locked ? 0.5f : 0.25f);
        EXPECT_EQ (p.getParameter (6), 0.75f);
        EXPECT_EQ (p.presetName, ""); // absent in the file

        // Changing DelaySync and DelayNote writes the delay back in a gesture of its own.
        std::vector<int> expected;
        if (! locked)
            expected.push_back (0);
        for (int i : { 3, 1, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 })
            expected.push_back (i);
        EXPECT_EQ (host.gestureOrder(), expected);
    }
}

TEST (PresetLoad, UntrustedValuesReachTheHostClampedAndNonNumbersAreSkipped)
{
    TempFolder dir;
    const auto file =
        dir.file ("v.kpreset", driftloomDoc ("rate=\"1.5\" depth=\"-2\" feedback=\"nan\" manual=\"inf\""));

    KestruneDriftloom p;
    HostRecorder host;
    p.addListener (&host);
    ASSERT_TRUE (p.setStateFromFile (file));
    p.removeListener (&host);

    EXPECT_EQ (host.gestureOrder(), (std::vector<int>{ 1, 2, 5, 0 }));
    for (const auto& e : host.events)
    {
        if (e.kind == 'c')
        {
            EXPECT_TRUE (e.value >= 0.0f && e.value <= 1.0f) << e.index << " " << e.value;
        }
    }
    EXPECT_EQ (p.getParameter (1), 1.0f);
    EXPECT_EQ (p.getParameter (2), 0.0f);
    EXPECT_EQ (p.getParameter (3), 0.5f);
    EXPECT_EQ (p.getParameter (4), 0.5f);
}

TEST (PresetLoad, PasteHonoursMixLockButDoesNotSnapTheDelay)
{
    KestruneGloamdeep p;
    processSome (p, 2);
    p.mixLock = true;
    const float smoothBefore = p.getEngine().smoothDelay;

    ASSERT_TRUE (p.setStateFromClipboardText ("<KestruneGloamdeep presetName=\"Pasted\" Mix=\"0.1\" "
                                              "Delay_Ms=\"0.9\"/>"));
    settle (p);

    EXPECT_EQ (p.presetName, "Pasted");
    EXPECT_EQ (p.getParameter (0), 0.5f);
    EXPECT_EQ (p.getParameter (3), 0.9f);
    EXPECT_EQ (p.getEngine().smoothDelay, smoothBefore);
    EXPECT_NE (p.getEngine().delaySamples, smoothBefore);

    // A preset file does snap.
    TempFolder dir;
    ASSERT_TRUE (p.setStateFromFile (dir.file ("s.kpreset", "<KestruneGloamdeep Delay_Ms=\"0.7\"/>")));
    settle (p);
    EXPECT_EQ (p.getEngine().smoothDelay, p.getEngine().delaySamples);
}

TEST (PresetSave, SaveAsNamesThePresetAfterTheFile)
{
    TempFolder dir;
    KestruneDriftloom p;

    struct Case
    {
        const char* chosen;
        const char* stored;
        const char* name;
    };
    const Case cases[] = {
        { "Warm.txt", "Warm.kpreset", "Warm" },
        { "Plain", "Plain.kpreset", "Plain" },
        { "Exactly thirty-two characters!!!.kpreset", "Exactly thirty-two characters!!!.kpreset",
          "Exactly thirty-two characters!!!" },
        { "Thirty-three characters, one over.txt", "Thirty-three characters, one ov.kpreset",
          "Thirty-three characters, one ov" },
        { "A name of forty characters, far too long.kpreset", "A name of forty characters, far.kpreset",
          "A name of forty characters, far" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (p.saveAsPresetFile (dir.folder.getChildFile (c.chosen))) << c.chosen;
        EXPECT_EQ (p.presetName, c.name);
        const auto stored = dir.folder.getChildFile (c.stored);
        ASSERT_TRUE (stored.existsAsFile()) << c.stored;

        KestruneDriftloom reader;
        ASSERT_TRUE (reader.setStateFromFile (stored));
        EXPECT_EQ (reader.presetName, c.name);
    }

    // A failed write keeps the new name and reports the failure.
    EXPECT_FALSE (p.saveAsPresetFile (dir.folder.getChildFile ("no/such/folder/Lost.kpreset")));
    EXPECT_EQ (p.presetName, "Lost");
}
