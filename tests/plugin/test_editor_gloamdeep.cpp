#include "KestruneGloamdeep.h"
#include "KestruneGloamdeepEditor.h"
#include "test_editor_support.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using editortest::HostRecorder;
using editortest::runMessages;
using Editor = editortest::Hoverable<KestruneGloamdeepEditor>;

enum
{
    kMix = 0,
    kDelaySync = 1,
    kDelayNote = 2,
    kDelay = 3,
    kClear = 5,
    kMode = 13
};

const char* const kMixHelpLocked =
    "MIX: controls the balance of the input signal with the reverb. Click on the mix label above the slider "
    "to lock or unlock the mix level (the mix slider is currently locked)";

class GloamdeepEditor : public ::testing::Test
{
protected:
    uitest::ScopedPresetRoot presets;
    KestruneGloamdeep processor;
};

struct Placed
{
    const char* name;
    std::function<juce::Component*(Editor&)> find;
    int x, y, w, h;
    float fontHeight; // 0: not a label
};

const std::vector<Placed>& sampleOfControls()
{
    static const std::vector<Placed> controls = {
        { "mix lock", [] (Editor& e) { return e.getMixLockButton(); }, 40, 98, 80, 22, 0 },
        { "mix knob", [] (Editor& e) { return e.getKnob (0); }, 50, 120, 60, 60, 0 },
        { "mix value", [] (Editor& e) { return e.getValueLabel (0); }, 45, 180, 70, 20, 22 },
        { "width value", [] (Editor& e) { return e.getValueLabel (8); }, 35, 295, 90, 22, 22 },
        { "delay time knob", [] (Editor& e) { return e.getKnob (3); }, 170, 123, 130, 130, 0 },
        { "delay note knob", [] (Editor& e) { return e.getKnob (2); }, 170, 123, 130, 130, 0 },
        { "delay sync", [] (Editor& e) { return &e.getDelaySyncSelector(); }, 170, 295, 130, 22, 0 },
        { "warp knob", [] (Editor& e) { return e.getKnob (4); }, 310, 123, 130, 130, 0 },
        { "CLEAR", [] (Editor& e) { return &e.getClearButton(); }, 310, 295, 130, 22, 0 },
        { "density value", [] (Editor& e) { return e.getValueLabel (7); }, 485, 295, 90, 20, 22 },
        { "mod rate knob", [] (Editor& e) { return e.getKnob (11); }, 620, 145, 50, 50, 0 },
        { "high cut value", [] (Editor& e) { return e.getValueLabel (10); }, 710, 195, 80, 20, 22 },
        { "low cut knob", [] (Editor& e) { return e.getKnob (9); }, 725, 245, 50, 50, 0 },
        { "WIDTH", [] (Editor& e) { return editortest::findLabel (e, "WIDTH"); }, 30, 215, 100, 22, 22 },
        { "MOD", [] (Editor& e) { return editortest::findLabel (e, "MOD"); }, 600, 98, 90, 22, 24 },
        { "EQ", [] (Editor& e) { return editortest::findLabel (e, "EQ"); }, 705, 98, 90, 22, 24 },
        { "Low", [] (Editor& e) { return editortest::findLabel (e, "Low"); }, 720, 224, 60, 22, 22 },
        { "MODE:", [] (Editor& e) { return editortest::findLabel (e, "MODE:"); }, 20, 340, 70, 24, 24 },
        { "mode selector", [] (Editor& e) { return &e.getModeSelector(); }, 90, 339, 250, 26, 0 },
        { "PRESET:", [] (Editor& e) { return editortest::findLabel (e, "PRESET:"); }, 385, 340, 90, 24, 24 },
        { "presets button", [] (Editor& e) { return e.getPresetsButton(); }, 470, 338, 275, 28, 0 },
        { "previous arrow", [] (Editor& e) { return e.getPreviousPresetButton(); }, 753, 344, 16, 16, 0 },
        { "next arrow", [] (Editor& e) { return e.getNextPresetButton(); }, 778, 344, 16, 16, 0 },
    };
    return controls;
}

/** The values the editor sent for the mode parameter, each inside its own gesture. */
std::vector<float> modeValuesSent (const HostRecorder& host)
{
    std::vector<float> sent;
    const auto& e = host.events;

    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].index == kMode && e[i].kind == 'c')
        {
            EXPECT_TRUE (i > 0 && e[i - 1].kind == 'b' && e[i - 1].index == kMode) << "no gesture opened";
            EXPECT_TRUE (i + 1 < e.size() && e[i + 1].kind == 'e' && e[i + 1].index == kMode)
                << "no gesture closed";
            sent.push_back (e[i].value);
        }
    return sent;
}
} // namespace

TEST_F (GloamdeepEditor, TheProcessorOpensIt)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (dynamic_cast<KestruneGloamdeepEditor*> (editor.get()), nullptr);
}

TEST_F (GloamdeepEditor, OpensAtTheDefaultSizeWithTheDelayTimeShowing)
{
    Editor editor (processor);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 820, 435));
    EXPECT_EQ (editor.getScale(), 1.0f);

    const auto& c = editor.getConstrainer();
    EXPECT_EQ (c.getFixedAspectRatio(), (double) 1.8850574f);
    using namespace kestrune::gloamdeep::identity;
    EXPECT_EQ (c.getMinimumWidth(), kEditorMinWidth);
    EXPECT_EQ (c.getMaximumWidth(), kEditorMaxWidth);
    EXPECT_EQ (c.getMinimumHeight(), kEditorMinHeight);
    EXPECT_EQ (c.getMaximumHeight(), kEditorMaxHeight);

    EXPECT_TRUE (editor.getKnob (kDelay)->isVisible());
    EXPECT_TRUE (editor.getValueLabel (kDelay)->isVisible());
    EXPECT_FALSE (editor.getKnob (kDelayNote)->isVisible());
    EXPECT_FALSE (editor.getValueLabel (kDelayNote)->isVisible());

    EXPECT_EQ (editor.getModeSelector().getSelectedId(), 1);
    EXPECT_EQ (editor.getModeSelector().getText(), "Gemini");
    EXPECT_EQ (editor.getDelaySyncSelector().getSelectedId(), 1);
    EXPECT_EQ (editor.getDelaySyncSelector().getText(), "Msec");
    EXPECT_TRUE (editor.getClearButton().getToggleState()) << "Clear's default engine value is 1";
    EXPECT_EQ (editor.getClearButton().getButtonText(), "CLEAR");
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Default");

    // The hint strip starts empty; the mode description waits for a selection change.
    editor.refreshHint();
    EXPECT_EQ (editor.getHintText(), "");
    EXPECT_EQ (editor.getHoverIndex(), 13);

    const auto version = juce::String ("Version ") + kestrune::gloamdeep::identity::kVersion + " Intel ";
    EXPECT_TRUE (editor.getVersionText().startsWith (version));
    EXPECT_TRUE (editor.getVersionText().endsWith ("\nhttps://kestrune.example\n"));
    EXPECT_EQ (editor.getVersionText().upToFirstOccurrenceOf ("\n", false, false),
               version + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType));
}

TEST_F (GloamdeepEditor, HeaderNamesAFormatJuceHasNoWrapperTypeFor)
{
    // The CLAP wrapper names its format: JUCE would call it "Undefined".
    processor.setFormatName ("CLAP");
    Editor editor (processor);
    EXPECT_EQ (editor.getVersionText().upToFirstOccurrenceOf ("\n", false, false),
               "Version 4.0.0 Intel CLAP");
}

TEST_F (GloamdeepEditor, ControlsSitAtTheirBaseRectanglesTimesTheScale)
{
    Editor editor (processor);

    // The scale follows the height; at 1.2 most coordinates are truncated.
    for (const int height : { 435, 522, 870 })
    {
        const float s = (float) height / 435.0f;
        editor.setSize ((int) (820 * s), height);
        ASSERT_EQ (editor.getScale(), s);

        for (const auto& c : sampleOfControls())
        {
            auto* control = c.find (editor);
            ASSERT_NE (control, nullptr) << c.name;
            EXPECT_EQ (control->getBounds(), editortest::scaledRect (c.x, c.y, c.w, c.h, s))
                << c.name << " at " << s;

            if (c.fontHeight > 0)
            {
                EXPECT_FLOAT_EQ (static_cast<juce::Label*> (control)->getFont().getHeight(), c.fontHeight * s)
                    << c.name;
            }
        }
    }

    EXPECT_EQ (editor.getKnob (kMix)->getBounds(), juce::Rectangle<int> (100, 240, 120, 120));

    // Parameters without a control of their own never get bounds and never show.
    for (int i : { 1, 5, 13, 14, 15, 16, 17 })
    {
        EXPECT_FALSE (editor.getKnob (i)->isVisible()) << i;
        EXPECT_TRUE (editor.getKnob (i)->getBounds().isEmpty()) << i;
        EXPECT_FALSE (editor.getValueLabel (i)->isVisible()) << i;
    }
}

TEST_F (GloamdeepEditor, ControlsCarryTheirIdsAndColours)
{
    Editor editor (processor);

    for (int i : { 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12 })
    {
        EXPECT_EQ (editor.getControlParameterIndex (*editor.getKnob (i)), i);
        EXPECT_EQ (editor.getKnob (i)->findColour (juce::Slider::rotarySliderFillColourId),
                   juce::Colours::white);
        EXPECT_EQ (editor.getKnob (i)->findColour (juce::Slider::rotarySliderOutlineColourId),
                   juce::Colours::black);
        EXPECT_EQ (editor.getValueLabel (i)->findColour (juce::Label::textColourId).getARGB(), 0xa6ffffffu);
    }

    EXPECT_EQ (editor.getControlParameterIndex (editor.getDelaySyncSelector()), 1);
    EXPECT_EQ (editor.getControlParameterIndex (editor.getClearButton()), 5);
    EXPECT_EQ (editor.getControlParameterIndex (editor.getModeSelector()), -1) << "hosts get no mode control";

    EXPECT_EQ (editor.getModeSelector().getName(), "modeComboBox");
    EXPECT_EQ (editor.getDelaySyncSelector().getName(), "DelaySyncComboBox");
    EXPECT_EQ (editor.getClearButton().getName(), "Clear");
    EXPECT_EQ (editor.getModeSelector().findColour (juce::ComboBox::textColourId).getARGB(), 0xff7878ffu);
    EXPECT_EQ (editor.getPresetsButton()->findColour (juce::TextButton::textColourOffId).getARGB(),
               0xff7878ffu);
    EXPECT_EQ (editor.getMixLockButton()->findColour (juce::TextButton::textColourOnId).getARGB(),
               0x99ffffffu);
    EXPECT_EQ (editor.getMixLockButton()->getButtonText(), "MIX");

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &editor.getModeSelector(), &editor.getDelaySyncSelector(), &editor.getClearButton(),
             editor.getMixLockButton(), editor.getPresetsButton() })
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << c->getName();
}

TEST_F (GloamdeepEditor, SelectorMenusInTheirOrder)
{
    Editor editor (processor);

    const std::vector<std::pair<std::string, int>> modes = {
        { "Gemini", 1 },
        { "Hydra", 2 },
        { "Centaurus", 3 },
        { "Sagittarius", 4 },
        { "Great Annihilator", 5 },
        { "Andromeda", 6 },
        { "Large Magellanic Cloud", 10 },
        { "Triangulum", 9 },
        { "Lyra", 7 },
        { "Capricorn", 8 },
        { "Cirrus Major", 11 },
        { "Cirrus Minor", 12 },
        { "Cassiopeia", 13 },
        { "Orion", 14 },
        { "Aquarius", 15 },
        { "Pisces", 16 },
        { "Scorpio", 17 },
        { "Libra", 18 },
        { "Leo", 19 },
        { "Virgo", 20 },
        { "Pleiades", 21 },
    };
    EXPECT_EQ (editortest::itemsOf (editor.getModeSelector()), modes);
    EXPECT_EQ (editor.getModeSelector().getTextWhenNothingSelected(), "Gemini");

    const std::vector<std::pair<std::string, int>> syncs = {
        { "Msec", 1 }, { "Note", 2 }, { "Dotted", 3 }, { "Triplet", 4 }
    };
    EXPECT_EQ (editortest::itemsOf (editor.getDelaySyncSelector()), syncs);
    EXPECT_EQ (editor.getDelaySyncSelector().getTextWhenNothingSelected(), "Msec");
}

TEST_F (GloamdeepEditor, HostModeValuesAreSelectedAndWrittenBack)
{
    struct Case
    {
        const char* name;
        float before; // the value when the editor opens
        float hostValue;
        int selected;
        const char* shown;
        std::vector<float> sentBack;
        float after;
        const char* description;
    };

    const char* const cirrusMinor =
        "Cirrus Minor: longer predelay, strange shorter echo pattern, low density";
    const char* const gemini = "Gemini: single echoes, high density";

    const Case cases[] = {
        { "0.5 selects Cirrus Minor", 1.0f / 24.0f, 0.5f, 12, "Cirrus Minor", { 0.5f }, 0.5f, cirrusMinor },
        { "0.52 from another mode", 1.0f / 24.0f, 0.52f, 12, "Cirrus Minor", { 0.5f }, 0.5f, cirrusMinor },
        { "0.52 keeping the item", 0.5f, 0.52f, 12, "Cirrus Minor", {}, 0.52f, "" },
        { "22/24 has no item", 0.5f, 22.0f / 24.0f, 0, "", { 0.0f }, 0.0f, gemini },
        { "1.0 has no item", 0.5f, 1.0f, 0, "", { 0.0f }, 0.0f, gemini },
        { "below 1/24", 0.5f, 0.02f, 0, "", { 0.0f }, 0.0f, gemini },
        { "Pleiades",
          0.5f,
          21.0f / 24.0f,
          21,
          "Pleiades",
          { 21.0f / 24.0f },
          21.0f / 24.0f,
          "Pleiades: dense reverb/short echoes/filtered decay/fast attack" },
    };

    for (const auto& c : cases)
    {
        KestruneGloamdeep p;
        p.setParameter (kMode, c.before);
        Editor editor (p);
        HostRecorder host (p);

        p.setParameter (kMode, c.hostValue);
        runMessages();
        runMessages();

        EXPECT_EQ (editor.getModeSelector().getSelectedId(), c.selected) << c.name;
        EXPECT_EQ (editor.getModeSelector().getText(), c.shown) << c.name;

        // The write-back of a selection without an item is itself a change, which the next refresh
        // reports once more with the same value.
        auto sent = modeValuesSent (host);
        sent.erase (std::unique (sent.begin(), sent.end()), sent.end());
        EXPECT_EQ (sent, c.sentBack) << c.name;
        EXPECT_EQ (p.getParameter (kMode), c.after) << c.name;
        EXPECT_EQ (editor.getModeDescription(), c.description) << c.name;
    }
}

TEST_F (GloamdeepEditor, ModeBeyondTheMenuHasItsOwnDescription)
{
    EXPECT_EQ (KestruneGloamdeepEditor::describeMode (21), "Sagittarius: long reverb/repeating echoes");
    EXPECT_EQ (KestruneGloamdeepEditor::describeMode (23), "Sagittarius: long reverb/repeating echoes");
    EXPECT_EQ (KestruneGloamdeepEditor::describeMode (9),
               "Large Magellanic Cloud: long reverb/LOOOONG repeating echoes/long decay/medium attack");
}

TEST_F (GloamdeepEditor, ChoosingAModeSendsItsValueAndDescribesIt)
{
    Editor editor (processor);
    HostRecorder host (processor);

    // Downwards, so that every choice moves the selection away from the default item 1.
    for (int id = 21; id >= 1; --id)
    {
        host.events.clear();
        editor.getModeSelector().setSelectedId (id, juce::sendNotificationSync);

        EXPECT_EQ (modeValuesSent (host), std::vector<float>{ (float) id / 24.0f }) << id;
        runMessages();
        EXPECT_EQ (editor.getModeSelector().getSelectedId(), id) << "read back as itself";
        EXPECT_EQ (modeValuesSent (host).size(), 1u) << "nothing written back after the editor's own choice";
        EXPECT_EQ (editor.getModeDescription(), KestruneGloamdeepEditor::describeMode (id - 1));
    }

    // Triangulum, ID 9, is engine mode 8.
    editor.getModeSelector().setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (editor.getModeDescription(),
               "Triangulum: long reverb/VERY LONG repeating echoes/long decay/slow attack");
    EXPECT_EQ (processor.getParameterText (kMode), "Triangulum");

    editor.refreshHint();
    EXPECT_EQ (editor.getHintText(), editor.getModeDescription()) << "shown once a selection has changed";
}

TEST_F (GloamdeepEditor, DelaySyncSwapsTheDelayKnobs)
{
    Editor editor (processor);
    HostRecorder host (processor);
    auto& sync = editor.getDelaySyncSelector();

    struct Step
    {
        int id;
        bool noteShown;
        const char* noteText;
    };

    // The default note value is 1/16; dotted and triplet carry their suffix.
    const Step steps[] = {
        { 2, true, "1/16" },   { 3, true, "1/16." }, { 4, true, "1/16T" },
        { 1, false, nullptr }, { 3, true, "1/16." },
    };

    for (const auto& step : steps)
    {
        host.events.clear();
        sync.setSelectedId (step.id, juce::sendNotificationSync);

        const float sent = (float) step.id * 0.25f;
        EXPECT_EQ (host.of (kDelaySync),
                   (std::vector<std::string>{ "b", "c" + juce::String (sent, 6).toStdString(), "e" }))
            << step.id;

        EXPECT_EQ (editor.getKnob (kDelayNote)->isVisible(), step.noteShown) << step.id;
        EXPECT_EQ (editor.getValueLabel (kDelayNote)->isVisible(), step.noteShown) << step.id;
        EXPECT_EQ (editor.getKnob (kDelay)->isVisible(), ! step.noteShown) << step.id;
        EXPECT_EQ (editor.getValueLabel (kDelay)->isVisible(), ! step.noteShown) << step.id;
        EXPECT_TRUE (editortest::findLabel (editor, "DELAY")->isVisible());

        if (step.noteText != nullptr)
        {
            EXPECT_EQ (editor.getValueLabel (kDelayNote)->getText(), step.noteText) << step.id;
        }

        runMessages();
        EXPECT_EQ (sync.getSelectedId(), step.id) << "read back as itself";
    }

    // Hovering the note knob empties the strip: it has no help text.
    editor.hovered = editor.getKnob (kDelayNote);
    editor.refreshHint();
    EXPECT_EQ (editor.getHintText(), "");
    EXPECT_EQ (editor.getHoverIndex(), kDelayNote);
}

TEST_F (GloamdeepEditor, ADelaySyncFromTheHostSwapsTheKnobsToo)
{
    Editor editor (processor);
    HostRecorder host (processor);

    processor.setParameter (kDelaySync, 0.75f);
    runMessages();

    EXPECT_TRUE (editor.getKnob (kDelayNote)->isVisible());
    EXPECT_FALSE (editor.getKnob (kDelay)->isVisible());
    EXPECT_EQ (editor.getDelaySyncSelector().getSelectedId(), 3);
    EXPECT_EQ (editor.getValueLabel (kDelayNote)->getText(), "1/16.");
    EXPECT_EQ (host.of (kDelaySync), (std::vector<std::string>{ "b", "c0.750000", "e" }))
        << "the moved selection is sent back";

    processor.setParameter (kDelaySync, 0.25f);
    runMessages();
    EXPECT_TRUE (editor.getKnob (kDelay)->isVisible());
    EXPECT_FALSE (editor.getKnob (kDelayNote)->isVisible());
}

TEST_F (GloamdeepEditor, ClearAlwaysEndsLit)
{
    Editor editor (processor);
    HostRecorder host (processor);
    auto& clear = editor.getClearButton();
    ASSERT_TRUE (clear.getToggleState());

    editortest::click (clear);
    EXPECT_EQ (host.of (kClear), (std::vector<std::string>{ "b", "c0.000000", "e", "b", "c1.000000", "e" }));
    EXPECT_TRUE (clear.getToggleState());
    EXPECT_EQ (processor.getParameter (kClear), 1.0f);
    EXPECT_EQ (clear.getButtonText(), "CLEAR");

    // A host that switches Clear off leaves the button unlit; a click then sends 1.0 alone.
    processor.setParameter (kClear, 0.0f);
    runMessages();
    ASSERT_FALSE (clear.getToggleState());

    host.events.clear();
    editortest::click (clear);
    EXPECT_EQ (host.of (kClear), (std::vector<std::string>{ "b", "c1.000000", "e" }));
    EXPECT_TRUE (clear.getToggleState());
}

TEST_F (GloamdeepEditor, HintStripNumbers)
{
    Editor editor (processor);

    struct Step
    {
        const char* name;
        juce::Component* hovered;
        juce::String hint;
        int number;
    };

    const Step steps[] = {
        { "nothing", nullptr, "", 13 },
        { "mix knob", editor.getKnob (0),
          "MIX: controls the balance of the input signal with the chorus\nclick on the mix label above the "
          "slider "
          "to lock or unlock the mix level",
          0 },
        { "low cut", editor.getKnob (9),
          "Low Cut: controls the cutoff frequency of a low cut filter on the outputs", 9 },
        { "mod depth", editor.getKnob (12), "Mod Depth: controls the depth of the delay modulation", 12 },
        { "delay sync", &editor.getDelaySyncSelector(),
          "DELAY SYNC: select what tempo subdivision is used for the delay time", 19 },
        { "mode", &editor.getModeSelector(), "MODE: selects the type of delay that is being modeled", 21 },
        { "CLEAR", &editor.getClearButton(), "CLEAR: clears the delay buffers", 23 },
        { "mix lock", editor.getMixLockButton(),
          "MIX lock: click to lock and unlock the mix slider \nthe slider will be a faded blue/grey when "
          "locked.",
          28 },
        { "presets", editor.getPresetsButton(), "PRESETS: allows the user to save and recall plugin settings",
          29 },
        { "resize corner", &editor.getResizeCorner(), "Click and drag on corner to resize plugin window",
          30 },
        { "previous", editor.getPreviousPresetButton(),
          "Click to select the previous preset in the preset list", 31 },
        { "next", editor.getNextPresetButton(), "Click to select the next preset in the preset list", 32 },
        { "a caption", editortest::findLabel (editor, "WARP"), "", 13 },
    };

    for (const auto& step : steps)
    {
        editor.hovered = step.hovered;
        editor.refreshHint();
        EXPECT_EQ (editor.getHintText(), step.hint) << step.name;
        EXPECT_EQ (editor.getHoverIndex(), step.number) << step.name;
    }
}

TEST_F (GloamdeepEditor, MixLockIsReadAtConstructionOnly)
{
    processor.mixLock = true;
    Editor editor (processor);
    auto& mix = *editor.getKnob (kMix);

    EXPECT_TRUE (editor.getMixLockButton()->getToggleState());
    EXPECT_EQ (mix.getAlpha(), 1.0f);
    EXPECT_TRUE (
        mix.getTooltip().startsWith ("MIX: controls the balance of the input signal with the chorus"));

    editortest::click (*editor.getMixLockButton());
    editortest::click (*editor.getMixLockButton());
    EXPECT_TRUE (processor.mixLock);
    EXPECT_FLOAT_EQ (mix.getAlpha(), 0.6f);
    EXPECT_EQ (mix.getTooltip(), kMixHelpLocked);
}

TEST_F (GloamdeepEditor, AResizeByHeightRescalesAndAWidthAloneDoesNot)
{
    Editor editor (processor);

    editor.setSize (1640, 870);
    EXPECT_EQ (editor.getScale(), 2.0f);
    EXPECT_EQ (editor.getKnob (kMix)->getBounds(), juce::Rectangle<int> (100, 240, 120, 120));

    editor.setSize (1000, 870);
    EXPECT_EQ (editor.getScale(), 2.0f);
    EXPECT_EQ (processor.uiWidth, 1640) << "a width change alone is not stored";

    // A refresh never resizes this editor.
    processor.uiWidth = 820;
    processor.uiHeight = 435;
    processor.setParameter (kMix, 0.3f);
    runMessages();
    EXPECT_EQ (editor.getHeight(), 870);
}
