#include "KestruneDriftloom.h"
#include "KestruneDriftloomEditor.h"
#include "test_editor_support.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using editortest::HostRecorder;
using editortest::runMessages;
using Editor = editortest::Hoverable<KestruneDriftloomEditor>;

const char* const kMixHelp = "Mix: controls the wet/dry balance";
const char* const kMixHelpLocked =
    "Mix: controls the balance of the input signal with the mod. Click on the mix label above the slider to "
    "lock or unlock the mix level (the mix slider is currently locked)";
const char* const kMixHelpUnlocked =
    "Mix: controls the balance of the input signal with the mod. Click on the mix label above the slider to "
    "lock or unlock the mix level (the mix slider is currently unlocked)";

class DriftloomEditor : public ::testing::Test
{
protected:
    uitest::ScopedPresetRoot presets;
    KestruneDriftloom processor;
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
        { "mix lock", [] (Editor& e) { return e.getMixLockButton(); }, 20, 59, 70, 22, 0 },
        { "mix knob", [] (Editor& e) { return e.getKnob (0); }, 20, 80, 70, 65, 0 },
        { "rate knob", [] (Editor& e) { return e.getKnob (1); }, 110, 80, 70, 65, 0 },
        { "manual knob", [] (Editor& e) { return e.getKnob (4); }, 380, 80, 70, 65, 0 },
        { "feedback value", [] (Editor& e) { return e.getValueLabel (3); }, 290, 145, 70, 20, 20 },
        { "depth caption", [] (Editor& e) { return editortest::findLabel (e, "Depth"); }, 195, 60, 80, 20,
          20 },
        { "manual caption", [] (Editor& e) { return editortest::findLabel (e, "Manual"); }, 375, 60, 80, 20,
          20 },
        { "mode caption", [] (Editor& e) { return editortest::findLabel (e, "Mode: "); }, 20, 175, 60, 22,
          20 },
        { "mode selector", [] (Editor& e) { return &e.getModeSelector(); }, 73, 175, 120, 22, 0 },
        { "presets caption", [] (Editor& e) { return editortest::findLabel (e, "PRESETS: "); }, 180, 175, 75,
          22, 20 },
        { "presets button", [] (Editor& e) { return e.getPresetsButton(); }, 255, 175, 150, 22, 0 },
        { "previous arrow", [] (Editor& e) { return e.getPreviousPresetButton(); }, 410, 180, 12, 12, 0 },
        { "next arrow", [] (Editor& e) { return e.getNextPresetButton(); }, 430, 180, 12, 12, 0 },
    };
    return controls;
}
} // namespace

TEST_F (DriftloomEditor, TheProcessorOpensIt)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (dynamic_cast<KestruneDriftloomEditor*> (editor.get()), nullptr);
}

TEST_F (DriftloomEditor, OpensAtTheDefaultSizeWithItsLimits)
{
    Editor editor (processor);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 470, 260));
    EXPECT_EQ (editor.getScale(), 1.0f);
    EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (454, 244, 16, 16));

    const auto& c = editor.getConstrainer();
    EXPECT_EQ (c.getFixedAspectRatio(), (double) 1.8461538f) << "24/13, not 470/260";
    using namespace kestrune::driftloom::identity;
    EXPECT_EQ (c.getMinimumWidth(), kEditorMinWidth);
    EXPECT_EQ (c.getMaximumWidth(), kEditorMaxWidth);
    EXPECT_EQ (c.getMinimumHeight(), kEditorMinHeight);
    EXPECT_EQ (c.getMaximumHeight(), kEditorMaxHeight);

    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Default") << "the processor starts with no name";
    EXPECT_EQ (editor.getVersionText(),
               juce::String ("Version ") + kVersion + " Intel\nhttps://kestrune.example");
}

TEST_F (DriftloomEditor, ControlsSitAtTheirBaseRectanglesTimesTheScale)
{
    Editor editor (processor);

    // 705 wide gives s = 1.5, where each coordinate is truncated on its own.
    for (const float s : { 1.0f, 1.5f, 2.0f })
    {
        editor.setSize ((int) (470 * s), (int) (260 * s));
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

    EXPECT_EQ (editor.getKnob (0)->getBounds(), juce::Rectangle<int> (40, 160, 140, 130));
    EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (924, 504, 16, 16))
        << "never scaled";
}

TEST_F (DriftloomEditor, ControlsCarryTheirNamesIdsAndColours)
{
    Editor editor (processor);

    const juce::uint32 bodies[] = { 0xffff0586, 0xfff76336, 0xfff7c736, 0xff2673f2, 0xff55c728 };

    for (int i = 0; i < 5; ++i)
    {
        auto& knob = *editor.getKnob (i);
        EXPECT_EQ (knob.getName(), juce::String (i));
        EXPECT_EQ (knob.getComponentID(), "KParam" + juce::String (i));
        EXPECT_EQ (editor.getControlParameterIndex (knob), i);
        EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), bodies[i]) << i;
        EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colours::black);
        EXPECT_EQ (editor.getValueLabel (i)->getName(), juce::String (i));
        EXPECT_EQ (editor.getValueLabel (i)->getText(), processor.getParameterText (i));
    }

    auto& mode = editor.getModeSelector();
    EXPECT_EQ (mode.getName(), "modeComboBox");
    EXPECT_EQ (editor.getControlParameterIndex (mode), 5);
    EXPECT_FALSE (mode.getWantsKeyboardFocus());
    EXPECT_EQ (mode.findColour (juce::ComboBox::backgroundColourId).getAlpha(), 0);
    EXPECT_EQ (mode.findColour (juce::ComboBox::textColourId), juce::Colours::white);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.getPresetsButton()), -1);

    auto& lock = *editor.getMixLockButton();
    EXPECT_EQ (lock.getButtonText(), "Mix");
    EXPECT_EQ (lock.findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff5f5f5u);

    for (const char* caption : { "Rate", "Depth", "Feedback", "Manual" })
        EXPECT_EQ (editortest::findLabel (editor, caption)->getJustificationType(),
                   juce::Justification::centred);
    EXPECT_EQ (editortest::findLabel (editor, "Mode: ")->getJustificationType(),
               juce::Justification::centredLeft);
}

TEST_F (DriftloomEditor, ModeMenuOrderDiffersFromIdOrder)
{
    Editor editor (processor);

    const std::vector<std::pair<std::string, int>> expected = {
        { "Up", 1 },      { "Up/Down", 2 },      { "TZF+", 3 },       { "TZF-", 4 },
        { "Tri", 5 },     { "VariUp", 8 },       { "VariUpDown", 9 }, { "Ocho", 6 },
        { "Doubler", 7 }, { "Ensemble360", 10 }, { "Symphonic", 11 },
    };
    EXPECT_EQ (editortest::itemsOf (editor.getModeSelector()), expected);
    EXPECT_EQ (editor.getModeSelector().getTextWhenNothingSelected(), "Up");
}

TEST_F (DriftloomEditor, HostModeValuesSelectTheirItemWithoutSendingBack)
{
    struct Case
    {
        float value;
        int id;
        const char* shown;
        const char* description;
    };

    const Case cases[] = {
        { 1.0f / 11.0f, 1, "Up", "Up: unidirectional barberpole flanging / pitch shift" },
        { 0.0f, 0, "", "Up: unidirectional barberpole flanging / pitch shift" },
        { 0.5f, 5, "Tri", "Tri: antiphase triange wave modulation" },
        { 6.0f / 11.0f, 6, "Ocho", "Ocho: 8-phase unidirectional barberpole flanging / pitch shift" },
        { 8.0f / 11.0f, 8, "VariUp", "VariUp: unidirectional barberpole flanging / glitch shifting" },
        { 1.0f, 11, "Symphonic",
          "Symphonic: complex modulation with diffuse feedback\nmanual delay is 10X displayed value" },
    };

    Editor editor (processor);
    HostRecorder host (processor);

    for (const auto& c : cases)
    {
        processor.setParameter (5, c.value);
        runMessages();

        EXPECT_EQ (editor.getModeSelector().getSelectedId(), c.id) << c.value;
        EXPECT_EQ (editor.getModeSelector().getText(), c.shown) << c.value;
        EXPECT_EQ (editor.getModeDescription(), c.description) << c.value;
    }

    EXPECT_TRUE (host.events.empty()) << "a refresh never writes back";

    // The same mapping holds when the editor opens on a value.
    processor.setParameter (5, 0.5f);
    Editor reopened (processor);
    EXPECT_EQ (reopened.getModeSelector().getSelectedId(), 5);
    EXPECT_EQ (reopened.getModeDescription(), "Tri: antiphase triange wave modulation");
}

TEST_F (DriftloomEditor, EveryChosenItemReachesTheHostAndReadsBackAsItself)
{
    Editor editor (processor);
    HostRecorder host (processor);

    // Engine modes are item IDs minus one: Ocho (6) is mode 5, VariUp (8) is mode 7.
    const std::map<int, const char*> descriptions = {
        { 6, "Ocho: 8-phase unidirectional barberpole flanging / pitch shift" },
        { 8, "VariUp: unidirectional barberpole flanging / glitch shifting" },
        { 9, "VariUpDown: glitch shifting, with different shift direction in each output channel " },
        { 10, "Ensemble360: diffuse ensemble modulation\nmanual delay is 10X displayed value" },
    };

    // Downwards, so that every choice moves the selection away from the default item 1.
    for (int id = 11; id >= 1; --id)
    {
        host.events.clear();
        editor.getModeSelector().setSelectedId (id, juce::sendNotificationSync);

        const float sent = (float) id / 11.0f;
        EXPECT_EQ (host.of (5),
                   (std::vector<std::string>{ "b", "c" + juce::String (sent, 6).toStdString(), "e" }))
            << id;
        EXPECT_EQ (processor.getParameter (5), sent);

        runMessages();
        EXPECT_EQ (editor.getModeSelector().getSelectedId(), id) << "the refresh keeps the choice";
        EXPECT_EQ (host.events.size(), 3u) << id;

        if (const auto d = descriptions.find (id); d != descriptions.end())
        {
            EXPECT_EQ (editor.getModeDescription(), d->second) << id;
        }
    }
}

TEST_F (DriftloomEditor, HintStrip)
{
    Editor editor (processor);
    const juce::String upDescription = "Up: unidirectional barberpole flanging / pitch shift";

    struct Step
    {
        const char* name;
        juce::Component* hovered;
        juce::String hint;
        int number;
    };

    const Step steps[] = {
        { "nothing", nullptr, upDescription, 0 },
        { "mix knob", editor.getKnob (0), kMixHelp, 0 },
        { "depth knob", editor.getKnob (2), "Depth: sets the depth of the modulated signal in milliseconds",
          1 },
        { "rate knob", editor.getKnob (1), "Rate: sets the modulation rate in Hertz", 2 },
        { "manual knob", editor.getKnob (4), "Manual: adds fixed pre-delay to modulated signal", 4 },
        { "mode selector", &editor.getModeSelector(), "Mode: selects the modulation algorithm to use", 5 },
        { "presets", editor.getPresetsButton(),
          "PRESETS: displays name of currently active preset \nclick on preset name to bring up preset "
          "menu/library",
          6 },
        { "mix lock", editor.getMixLockButton(),
          "MIX lock: click to lock and unlock the mix knob.\nthe knob will fade in color when muted", 7 },
        { "resize corner", &editor.getResizeCorner(), "Click and drag on corner to resize plugin window", 8 },
        { "previous arrow", editor.getPreviousPresetButton(),
          "Click to select the previous preset in the preset list", 9 },
        { "next arrow", editor.getNextPresetButton(), "Click to select the next preset in the preset list",
          10 },
        { "caption", editortest::findLabel (editor, "Rate"), upDescription, 10 },
    };

    for (const auto& step : steps)
    {
        editor.hovered = step.hovered;
        editor.refreshHint();
        EXPECT_EQ (editor.getHintText(), step.hint) << step.name;
        EXPECT_EQ (editor.getHoverIndex(), step.number) << step.name;
    }
}

TEST_F (DriftloomEditor, TheHintIsDrawnInTheStrip)
{
    Editor editor (processor);
    editor.hovered = &editor.getResizeCorner();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    EXPECT_GT (uitest::countNear (image, { 25, 200, 420, 42 }, juce::Colours::white, 40), 50);
    EXPECT_EQ (uitest::countNear (image, { 0, 242, 450, 18 }, juce::Colours::white, 40), 0);
}

TEST_F (DriftloomEditor, MixLockIsReadAtConstructionOnly)
{
    processor.mixLock = true;
    Editor editor (processor);
    auto& lock = *editor.getMixLockButton();
    auto& mix = *editor.getKnob (0);

    EXPECT_TRUE (lock.getToggleState());
    EXPECT_EQ (mix.getAlpha(), 1.0f);
    EXPECT_EQ (mix.getTooltip(), kMixHelp);

    editortest::click (lock);
    EXPECT_FALSE (processor.mixLock);
    EXPECT_EQ (mix.getAlpha(), 1.0f);
    EXPECT_EQ (mix.getTooltip(), kMixHelpUnlocked);

    editortest::click (lock);
    EXPECT_TRUE (processor.mixLock);
    EXPECT_FLOAT_EQ (mix.getAlpha(), 0.6f);
    EXPECT_EQ (mix.getTooltip(), kMixHelpLocked);

    editor.hovered = &mix;
    editor.refreshHint();
    EXPECT_EQ (editor.getHintText(), kMixHelpLocked);
}

TEST_F (DriftloomEditor, ARefreshTakesTheStoredSize)
{
    Editor editor (processor);

    // What a restored state does while the editor is open: the size arrives with a parameter.
    processor.uiWidth = 940;
    processor.uiHeight = 520;
    processor.setParameter (1, 0.3f);
    runMessages();

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 940, 520));
    EXPECT_EQ (editor.getScale(), 2.0f);
    EXPECT_EQ (editor.getKnob (0)->getBounds(), juce::Rectangle<int> (40, 160, 140, 130));

    // Off the aspect ratio, the size is applied as it is.
    processor.uiWidth = 600;
    processor.uiHeight = 200;
    processor.setParameter (1, 0.4f);
    runMessages();

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 600, 200));
    EXPECT_FLOAT_EQ (editor.getScale(), 600.0f / 470.0f);
    EXPECT_EQ (processor.uiWidth, 600);
    EXPECT_EQ (processor.uiHeight, 200);
}

TEST_F (DriftloomEditor, AStoredSizeOffTheAspectRatioOpensUnchanged)
{
    processor.uiWidth = 1000;
    processor.uiHeight = 300;
    Editor editor (processor);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1000, 300));
    EXPECT_FLOAT_EQ (editor.getScale(), 1000.0f / 470.0f);
}
