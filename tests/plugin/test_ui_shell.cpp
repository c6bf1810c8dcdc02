#include "HostRecorder.h"
#include "KestruneDriftloom.h"
#include "KestruneDriftloomLookAndFeel.h"
#include "KestruneEditorShell.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
const juce::Colour kWhite (0xffffffff);

const char* const kMixHelp = "Mix: controls the wet/dry balance";
const char* const kMixLocked = "Mix help while locked";
const char* const kMixUnlocked = "Mix help while unlocked";

kestrune::ShellConfig modulationLikeConfig()
{
    kestrune::ShellConfig c;
    c.baseWidth = 470;
    c.baseHeight = 260;
    c.scaleFrom = kestrune::ScaleFrom::width;
    c.minWidth = 313;
    c.maxWidth = 5405;
    c.minHeight = 173;
    c.maxHeight = 2990;
    c.fixedAspectRatio = 1.8461538f;
    c.hintArea = { 25, 200, 420, 42 };
    c.hintFontHeight = 18.5f;
    c.hintRepaintArea = { 25, 200, 500, 42 };
    c.modeRepaintArea = { 25, 200, 500, 42 };
    c.hintRepaint = kestrune::HintRepaint::onNewNumberOrText;
    c.emptyPresetNameText = "Default";
    c.mixHelpLocked = kMixLocked;
    c.mixHelpUnlocked = kMixUnlocked;
    c.architectureSuffix = " Intel";
    return c;
}

/** The other editor's way: height decides the scale, a fixed number while nothing is hovered, and
    no text comparison. */
kestrune::ShellConfig reverbLikeConfig()
{
    auto c = modulationLikeConfig();
    c.baseWidth = 820;
    c.baseHeight = 435;
    c.scaleFrom = kestrune::ScaleFrom::height;
    c.minWidth = 546;
    c.maxWidth = 2460;
    c.minHeight = 290;
    c.maxHeight = 1305;
    c.fixedAspectRatio = 820.0f / 435.0f;
    c.numberWhileNothingHovered = 13;
    c.hintRepaint = kestrune::HintRepaint::onNewNumber;
    c.emptyPresetNameText = {};
    return c;
}

/** A small editor on the modulation processor: three knobs with value labels, a caption, a mode
    selector, the mix lock and the preset bar, laid out like the real one. */
class TestEditor : public kestrune::KestruneEditorShell
{
public:
    explicit TestEditor (KestruneDriftloom& p, kestrune::ShellConfig shellConfig = modulationLikeConfig())
        : KestruneEditorShell (p, kestrune::linkTo (p), std::move (shellConfig),
                               std::make_unique<KestruneDriftloomLookAndFeel>())
    {
        auto& lock = addMixLockButton ("Mix", kWhite, juce::Colour (0xfff5f5f5), "MIX lock help");
        place (lock, { 20, 59, 70, 22 });

        const juce::Colour bodies[] = { juce::Colour (0xffff0586), juce::Colour (0xfff76336),
                                        juce::Colour (0xfff7c736) };
        const char* const help[] = { kMixHelp, "Rate help", "Depth help" };

        for (int i = 0; i < 3; ++i)
        {
            const float x = 20.0f + 90.0f * (float) i;
            place (addKnob (i, bodies[i], juce::Colours::black, help[i]), { x, 80, 70, 65 });
            place (addValueLabel (i, kWhite), { x, 145, 70, 20 }, 20.0f);
        }

        place (addCaption ("Rate", juce::Justification::centred, kWhite), { 105, 60, 80, 20 }, 20.0f);

        mode = &addControl (std::make_unique<juce::ComboBox> ("modeComboBox"));
        mode->addItem ("Up", 1);
        mode->addItem ("Up/Down", 2);
        mode->setTextWhenNothingSelected ("Up");
        mode->setComponentID ("KParam5");
        mode->setTooltip ("Mode help");
        mode->setWantsKeyboardFocus (false);
        mode->addListener (this);
        for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                         juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
            mode->setColour (id, juce::Colour (0x00466fb7));
        mode->setColour (juce::ComboBox::textColourId, kWhite);
        place (*mode, { 73, 175, 120, 22 });

        addPresetBar (kWhite, "Presets help");
        place (*getPresetsButton(), { 255, 175, 150, 22 });
        place (*getPreviousPresetButton(), { 410, 180, 12, 12 });
        place (*getNextPresetButton(), { 430, 180, 12, 12 });

        int number = 0;
        for (int i = 0; i < 3; ++i)
            addHoverEntry (*getKnob (i), number++, false);
        addHoverEntry (*mode, number++, false);
        addHoverEntry (*getPresetsButton(), number++, false);
        addHoverEntry (*getMixLockButton(), number++, true);
        addHoverEntry (getResizeCorner(), number++, true);
        addHoverEntry (*getPreviousPresetButton(), number++, true);
        addHoverEntry (*getNextPresetButton(), number++, true);

        finishConstruction();
        setModeDescription ("Mode 0 description", 0);
    }

    ~TestEditor() override = default;

    void comboBoxChanged (juce::ComboBox*) override {}

    juce::String getUnitSuffix (int index) const override
    {
        static const char* const suffixes[] = { " %", " Hz", " %" };
        return juce::isPositiveAndBelow (index, 3) ? suffixes[index] : "";
    }

    void paintBackground (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff170000)); }

    void refreshControls (const std::vector<float>& values, const std::vector<float>&) override
    {
        ++refreshes;
        modeValue = values[5];

        if (onRefresh)
            onRefresh();
    }

    bool isUnderMouse (juce::Component& control, bool withChildren) const override
    {
        return hovered != nullptr && (hovered == &control || (withChildren && control.isParentOf (hovered)));
    }

    void copyTextToClipboard (const juce::String& text) override { clipboard = text; }
    juce::String getTextFromClipboard() override { return clipboard; }

    juce::Label* findCaption (const juce::String& text)
    {
        for (auto* child : getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child);
                label != nullptr && label->getText() == text)
                return label;
        return nullptr;
    }

    juce::ComboBox* mode = nullptr;
    juce::Component* hovered = nullptr;
    juce::String clipboard;
    int refreshes = 0;
    float modeValue = -1.0f;
    std::function<void()> onRefresh;
};

using kestrune::testsupport::HostRecorder;

void runMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

/** Delivers a click as a user's would: toggling first where the button toggles, then the listener. */
void click (juce::Button& button)
{
    button.triggerClick();
    runMessages();
}

class UiShell : public ::testing::Test
{
protected:
    uitest::ScopedPresetRoot presets;
    KestruneDriftloom processor;
};
} // namespace

TEST_F (UiShell, OpensAtTheStoredSizeWithScaleOne)
{
    TestEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 470);
    EXPECT_EQ (editor.getHeight(), 260);
    EXPECT_EQ (editor.getScale(), 1.0f);
    EXPECT_EQ (editor.getKnob (0)->getBounds(), juce::Rectangle<int> (20, 80, 70, 65));
    EXPECT_EQ (editor.getValueLabel (2)->getBounds(), juce::Rectangle<int> (200, 145, 70, 20));
    EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (454, 244, 16, 16));
    EXPECT_FLOAT_EQ (editor.getValueLabel (0)->getFont().getHeight(), 20.0f);

    // Every control is the editor's child and carries the editor's look; the labels show the processor's
    // texts.
    EXPECT_EQ (&editor.getKnob (1)->getLookAndFeel(), &editor.getEditorLookAndFeel());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor.getEditorLookAndFeel());
    EXPECT_EQ (editor.getValueLabel (0)->getText(), "50.0 %");
    EXPECT_EQ (editor.getValueLabel (1)->getText(), processor.getParameterText (1));
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Default");

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    uitest::saveSnapshot (image, "shell-default");
    EXPECT_EQ (image.getWidth(), 470);
}

TEST_F (UiShell, AStoredSizeOffTheAspectRatioIsAppliedUnchanged)
{
    processor.uiWidth = 1000;
    processor.uiHeight = 300;
    TestEditor editor (processor);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1000, 300));
    EXPECT_FLOAT_EQ (editor.getScale(), 1000.0f / 470.0f);
    EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (984, 284, 16, 16));
}

TEST_F (UiShell, EachCoordinateIsScaledAndTruncatedOnItsOwn)
{
    TestEditor editor (processor);
    editor.setSize (600, 325);

    const float s = 600.0f / 470.0f;
    ASSERT_FLOAT_EQ (editor.getScale(), s);

    // The mix knob's bottom edge would be at (int) (145 s) = 185, but y and height are truncated
    // separately: 102 + 82.
    EXPECT_EQ (editor.getKnob (0)->getBounds(), juce::Rectangle<int> (25, 102, 89, 82));
    EXPECT_EQ (editor.getKnob (2)->getBounds(), juce::Rectangle<int> ((int) (200 * s), 102, 89, 82));
    EXPECT_FLOAT_EQ (editor.getValueLabel (1)->getFont().getHeight(), 20.0f * s);
    EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (584, 309, 16, 16))
        << "never scaled";

    // The stored size follows every accepted change.
    EXPECT_EQ (processor.uiWidth, 600);
    EXPECT_EQ (processor.uiHeight, 325);

    editor.setSize (940, 520);
    EXPECT_EQ (editor.getScale(), 2.0f);
    EXPECT_EQ (editor.getKnob (0)->getBounds(), juce::Rectangle<int> (40, 160, 140, 130));

    uitest::saveSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()), "shell-scale-2");
}

TEST_F (UiShell, OnlyTheComparedDimensionRescales)
{
    {
        TestEditor editor (processor);
        editor.setSize (470, 400);
        EXPECT_EQ (editor.getScale(), 1.0f);
        EXPECT_EQ (processor.uiHeight, 260) << "a height change alone is not stored";
        EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (454, 384, 16, 16));
    }

    processor.uiWidth = 820;
    processor.uiHeight = 435;
    TestEditor editor (processor, reverbLikeConfig());
    EXPECT_EQ (editor.getScale(), 1.0f);

    editor.setSize (1000, 435);
    EXPECT_EQ (editor.getScale(), 1.0f);
    EXPECT_EQ (processor.uiWidth, 820);

    editor.setSize (1640, 870);
    EXPECT_EQ (editor.getScale(), 2.0f);
    EXPECT_EQ (processor.uiWidth, 1640);
    EXPECT_EQ (editor.getKnob (0)->getBounds(), juce::Rectangle<int> (40, 160, 140, 130));

    // Off the aspect ratio the two ways differ: the scale follows the height alone.
    editor.setSize (1000, 522);
    EXPECT_FLOAT_EQ (editor.getScale(), 522.0f / 435.0f);
}

TEST_F (UiShell, TheResizeCornerKeepsTheAspectRatioAndLimits)
{
    TestEditor editor (processor);
    const auto& constrainer = editor.getConstrainer();

    EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), (double) 1.8461538f);
    EXPECT_EQ (constrainer.getMinimumWidth(), 313);
    EXPECT_EQ (constrainer.getMaximumWidth(), 5405);
    EXPECT_EQ (constrainer.getMinimumHeight(), 173);
    EXPECT_EQ (constrainer.getMaximumHeight(), 2990);

    struct Drag
    {
        int width, height;
    } drags[] = { { 940, 700 }, { 200, 100 }, { 9000, 9000 }, { 700, 380 } };

    for (const auto& d : drags)
    {
        // What the corner does while dragged towards the bottom right.
        auto bounds = juce::Rectangle<int> (0, 0, d.width, d.height);
        const_cast<juce::ComponentBoundsConstrainer&> (constrainer)
            .setBoundsForComponent (&editor, bounds, false, false, true, true);

        const int w = editor.getWidth(), h = editor.getHeight();
        EXPECT_NEAR ((double) w / (double) h, 1.8461538, 0.01) << d.width << " x " << d.height;
        EXPECT_GE (w, 313);
        EXPECT_LE (w, 5405);
        EXPECT_FLOAT_EQ (editor.getScale(), (float) w / 470.0f);
        EXPECT_EQ (processor.uiWidth, w);
        EXPECT_EQ (editor.getKnob (1)->getX(), (int) (110.0f * editor.getScale()));
    }
}

TEST_F (UiShell, HintStrip)
{
    TestEditor editor (processor);
    auto* corner = &editor.getResizeCorner();

    struct Step
    {
        const char* name;
        juce::Component* hovered;
        const char* hint;
        int hoverIndex;
        bool repaint;
    };

    // The text comparison runs only when the number stays, against the text of the last
    // comparison, so a move to a new control is followed by one more repaint.
    const Step steps[] = {
        { "first paint", nullptr, "Mode 0 description", 0, true },
        { "text cache catches up", nullptr, "Mode 0 description", 0, true },
        { "nothing changed", nullptr, "Mode 0 description", 0, false },
        { "mix knob", editor.getKnob (0), kMixHelp, 0, true }, // same number, new text
        { "rate knob", editor.getKnob (1), "Rate help", 1, true },
        { "still there", editor.getKnob (1), "Rate help", 1, true },
        { "settled", editor.getKnob (1), "Rate help", 1, false },
        { "corner", corner, kestrune::KestruneEditorShell::kResizeCornerHint, 6, true },
        { "previous arrow", editor.getPreviousPresetButton(),
          kestrune::KestruneEditorShell::kPreviousPresetHint, 7, true },
        { "next arrow", editor.getNextPresetButton(), kestrune::KestruneEditorShell::kNextPresetHint, 8,
          true },
        { "presets", editor.getPresetsButton(), "Presets help", 4, true },
        // Leaving every control shows the mode description again but keeps the last number.
        { "left", nullptr, "Mode 0 description", 4, true },
    };

    for (const auto& step : steps)
    {
        editor.hovered = step.hovered;
        EXPECT_EQ (editor.refreshHint(), step.repaint) << step.name;
        EXPECT_EQ (editor.getHintText(), step.hint) << step.name;
        EXPECT_EQ (editor.getHoverIndex(), step.hoverIndex) << step.name;
    }

    // A child of an entry that counts its children, such as the mix lock's, shows the entry's text.
    juce::Component child;
    editor.getMixLockButton()->addAndMakeVisible (child);
    editor.hovered = &child;
    editor.refreshHint();
    EXPECT_EQ (editor.getHintText(), "MIX lock help");
    editor.getMixLockButton()->removeChildComponent (&child);
}

TEST_F (UiShell, HintStripWithAFixedNumberForNothing)
{
    processor.uiWidth = 820;
    processor.uiHeight = 435;
    TestEditor editor (processor, reverbLikeConfig());

    editor.refreshHint();
    EXPECT_EQ (editor.getHoverIndex(), 13);

    editor.hovered = editor.getKnob (0);
    EXPECT_TRUE (editor.refreshHint());
    EXPECT_EQ (editor.getHoverIndex(), 0);

    // Same number, different text: this editor does not compare texts.
    editor.getKnob (0)->setTooltip ("changed");
    EXPECT_FALSE (editor.refreshHint());
    EXPECT_EQ (editor.getHintText(), "changed");

    editor.hovered = nullptr;
    EXPECT_TRUE (editor.refreshHint());
    EXPECT_EQ (editor.getHoverIndex(), 13);
}

TEST_F (UiShell, HintStripIsDrawnInItsArea)
{
    TestEditor editor (processor);
    const juce::Rectangle<int> strip (25, 200, 420, 42);

    editor.hovered = &editor.getResizeCorner();
    auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    uitest::saveSnapshot (image, "shell-hint-corner");
    EXPECT_GT (uitest::countNear (image, strip, kWhite, 40), 50);
    EXPECT_EQ (uitest::countNear (image, { 0, 242, 440, 18 }, kWhite, 40), 0) << "nothing below the strip";

    editor.setModeDescription ({}, 3);
    editor.hovered = nullptr;
    image = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (uitest::countNear (image, strip, kWhite, 40), 0);
}

TEST_F (UiShell, MixLock)
{
    processor.mixLock = true;
    TestEditor editor (processor);
    auto& button = *editor.getMixLockButton();
    auto& mix = *editor.getKnob (0);

    // Taken from the processor at construction only; fade and help change on clicks.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (mix.getAlpha(), 1.0f);
    EXPECT_EQ (mix.getTooltip(), kMixHelp);
    EXPECT_EQ (button.getName(), "mixLockButton");
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    click (button);
    EXPECT_FALSE (processor.mixLock);
    EXPECT_EQ (mix.getAlpha(), 1.0f);
    EXPECT_EQ (mix.getTooltip(), kMixUnlocked);

    click (button);
    EXPECT_TRUE (processor.mixLock);
    EXPECT_FLOAT_EQ (mix.getAlpha(), 0.6f);
    EXPECT_EQ (mix.getTooltip(), kMixLocked);
    uitest::saveSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()), "shell-mix-locked");

    click (button);
    EXPECT_FALSE (processor.mixLock);
    EXPECT_EQ (mix.getAlpha(), 1.0f);
}

TEST_F (UiShell, HostChangesRefreshWithoutSendingAnythingBack)
{
    TestEditor editor (processor);
    HostRecorder host;
    processor.addListener (&host);

    processor.setParameter (1, 0.25f);
    processor.setParameter (5, 0.5f);
    runMessages();

    EXPECT_EQ (editor.refreshes, 1) << "changes before the message thread runs collapse into one refresh";
    EXPECT_DOUBLE_EQ (editor.getKnob (1)->getValue(), 0.25);
    EXPECT_EQ (editor.getValueLabel (1)->getText(), processor.getParameterText (1));
    EXPECT_FLOAT_EQ (editor.modeValue, 0.5f);
    EXPECT_TRUE (host.events.empty());

    processor.removeListener (&host);
}

TEST_F (UiShell, RefreshNeverWaitsForTheAudioCallbackLock)
{
    TestEditor editor (processor);
    processor.setParameter (1, 0.375f);

    // The audio side holds the host's callback lock; a refresh reads the recorded values without
    // it, so the audio thread is never made to wait for the editor either.
    std::atomic<bool> locked{ false }, refreshed{ false }, releasedBeforeRefresh{ false };
    std::thread audio (
        [&]
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            locked = true;
            for (int wait = 0; wait < 200 && ! refreshed; ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            releasedBeforeRefresh = ! refreshed;
        });

    while (! locked)
        std::this_thread::yield();

    editor.updateParametersFromFilter();
    refreshed = true;
    audio.join();

    EXPECT_FALSE (releasedBeforeRefresh) << "the refresh waited for the lock";
    EXPECT_DOUBLE_EQ (editor.getKnob (1)->getValue(), 0.375);
}

TEST_F (UiShell, KnobMovesReachTheHostInsideGestures)
{
    TestEditor editor (processor);
    HostRecorder host;
    processor.addListener (&host);
    auto& knob = *editor.getKnob (0);

    editor.sliderDragStarted (&knob);
    knob.setValue (0.25, juce::sendNotificationSync);
    editor.sliderDragEnded (&knob);

    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].kind, 'b');
    EXPECT_EQ (host.events[1].kind, 'c');
    EXPECT_FLOAT_EQ (host.events[1].value, 0.25f);
    EXPECT_EQ (host.events[2].kind, 'e');
    for (const auto& e : host.events)
        EXPECT_EQ (e.index, 0);

    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_EQ (editor.getValueLabel (0)->getText(), "25.0 %");

    processor.removeListener (&host);
}

TEST_F (UiShell, TypedValuesGoThroughTheProcessor)
{
    TestEditor editor (processor);
    HostRecorder host;
    processor.addListener (&host);

    const struct
    {
        int index;
        const char* typed;
        float normalised;
        const char* shown;
    } cases[] = {
        { 0, "+ 12", 0.12f, "12.0 %" },
        { 0, "150%", 1.0f, "100.0 %" },
        { 1, "abc", 0.5f, "0.00 Hz" },
        { 2, "10", 0.5f, "10.00 ms" },
    };

    for (const auto& c : cases)
    {
        host.events.clear();
        auto& label = *editor.getValueLabel (c.index);
        label.setText (c.typed, juce::sendNotificationSync);

        EXPECT_NEAR (processor.getParameter (c.index), c.normalised, 1e-6f) << c.typed;
        EXPECT_NEAR (editor.getKnob (c.index)->getValue(), c.normalised, 1e-3) << c.typed;
        EXPECT_EQ (label.getText(), c.shown) << "the typed text gives way to the processor's";

        ASSERT_EQ (host.events.size(), 1u) << c.typed;
        EXPECT_EQ (host.events[0].kind, 'c') << "no gesture around a typed value";
    }

    // Committing the text it already shows sends nothing.
    host.events.clear();
    editor.getValueLabel (0)->setText ("100.0 %", juce::sendNotificationSync);
    EXPECT_TRUE (host.events.empty());

    processor.removeListener (&host);
}

TEST_F (UiShell, ControlsMapToHostParameters)
{
    TestEditor editor (processor);

    EXPECT_EQ (editor.getControlParameterIndex (*editor.getKnob (2)), 2);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.mode), 5);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.getPresetsButton()), -1);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.getMixLockButton()), -1);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.findCaption ("Rate")), -1);
}

TEST_F (UiShell, ArrowsWithNoPresetsLoadNothing)
{
    processor.presetName = "Mine";
    TestEditor editor (processor);
    ASSERT_TRUE (editor.presetFiles.isEmpty());
    EXPECT_EQ (editor.currentPresetIndex, -1);

    click (*editor.getNextPresetButton());
    EXPECT_EQ (editor.currentPresetIndex, 0);
    click (*editor.getPreviousPresetButton());
    EXPECT_EQ (editor.currentPresetIndex, -1);
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Mine");
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.5f);
}

TEST_F (UiShell, PresetFoldersAreCreatedAndTheMenuIsEmpty)
{
    TestEditor editor (processor);

    for (const char* kind : { "Factory", "User", "Designer" })
        EXPECT_TRUE (presets.folder ("KestruneDriftloom", kind).isDirectory()) << kind;

    EXPECT_EQ (editor.userPresetFolder, presets.folder ("KestruneDriftloom", "User"));

    juce::StringArray shape;
    for (juce::PopupMenu::MenuItemIterator it (editor.presetMenu); it.next();)
    {
        const auto& item = it.getItem();
        shape.add (item.isSeparator ? juce::String ("---")
                                    : (item.isSectionHeader ? "[" + item.text + "]"
                                                            : item.text + " " + juce::String (item.itemID)));
    }

    EXPECT_EQ (shape.joinIntoString ("|"), "Copy to clipboard 1|Paste from clipboard 2|Save as... 3|---|"
                                           "[USER PRESETS:]|---|[KESTRUNE PRESETS:]|---|[DESIGNER PRESETS:]");
}
