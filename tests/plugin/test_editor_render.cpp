// Both editors drawn into images at their default size and at twice that, checked for what a user
// would see: every control inside the window where the layout puts it, the backgrounds, panels,
// knob bodies, header and hint strip in their places. Set KESTRUNE_UI_SNAPSHOT_DIR to keep the
// images as PNG files for looking at them.

#include "KestruneDriftloom.h"
#include "KestruneDriftloomEditor.h"
#include "KestruneGloamdeep.h"
#include "KestruneGloamdeepEditor.h"
#include "test_editor_support.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

namespace
{
/** A point given in base coordinates, and the colour expected there. */
struct Probe
{
    const char* what;
    float x, y;
    juce::uint32 colour;
};

/** Everything a shown control must satisfy: inside the window and not empty. */
void expectLaidOut (juce::Component& editor, const char* size)
{
    int shown = 0;

    for (auto* child : editor.getChildren())
    {
        if (! child->isVisible())
            continue;

        ++shown;
        const auto b = child->getBounds();
        EXPECT_FALSE (b.isEmpty()) << child->getName() << " " << size;
        EXPECT_TRUE (editor.getLocalBounds().contains (b))
            << child->getName() << " " << b.toString() << " " << size;

        // Labels are tall enough for their font.
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_GE ((float) b.getHeight() + 1.0f, label->getFont().getHeight() * 0.9f)
                << label->getText() << " " << size;
        }
    }

    EXPECT_GT (shown, 10) << size;
}

void expectProbes (const juce::Image& image, float s, const std::vector<Probe>& probes, const char* size)
{
    for (const auto& p : probes)
    {
        const auto c = image.getPixelAt ((int) (p.x * s), (int) (p.y * s));
        const auto want = juce::Colour (p.colour);
        EXPECT_NEAR (c.getRed(), want.getRed(), 6) << p.what << " " << size;
        EXPECT_NEAR (c.getGreen(), want.getGreen(), 6) << p.what << " " << size;
        EXPECT_NEAR (c.getBlue(), want.getBlue(), 6) << p.what << " " << size;
    }
}

/** Some white text inside a region given in base coordinates. */
int whiteIn (const juce::Image& image, float s, juce::Rectangle<float> base)
{
    return uitest::countNear (image, (base * s).toNearestInt(), juce::Colours::white, 60);
}

class EditorImages : public ::testing::Test
{
protected:
    uitest::ScopedPresetRoot presets;
};
} // namespace

TEST_F (EditorImages, Driftloom)
{
    KestruneDriftloom processor;
    editortest::Hoverable<KestruneDriftloomEditor> editor (processor);

    const std::vector<Probe> probes = {
        { "background", 5, 250, 0xff170000 },
        { "background between knobs", 100, 110, 0xff170000 },
        // Pointers point up at mid values, so the lower half of each knob shows its body.
        { "mix knob body", 55, 130, 0xffff0586 },
        { "rate knob body", 145, 130, 0xfff76336 },
        { "depth knob body", 235, 130, 0xfff7c736 },
        { "feedback knob body", 325, 130, 0xff2673f2 },
        { "manual knob body", 415, 130, 0xff55c728 },
    };

    for (const float s : { 1.0f, 2.0f })
    {
        const auto size = s == 1.0f ? "default" : "scale 2";
        editor.setSize ((int) (470 * s), (int) (260 * s));
        editor.hovered = &editor.getResizeCorner();

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        uitest::saveSnapshot (image, juce::String ("driftloom-") + (s == 1.0f ? "default" : "scale2"));

        ASSERT_EQ (image.getWidth(), (int) (470 * s));
        ASSERT_EQ (image.getHeight(), (int) (260 * s));
        expectLaidOut (editor, size);
        expectProbes (image, s, probes, size);

        EXPECT_GT (whiteIn (image, s, { 20, 0, 250, 50 }), 100 * s * s) << "header " << size;
        EXPECT_GT (whiteIn (image, s, { 300, 0, 150, 45 }), 40 * s * s) << "version line " << size;
        EXPECT_GT (whiteIn (image, s, { 25, 200, 420, 42 }), 50 * s * s) << "hint strip " << size;
        EXPECT_GT (whiteIn (image, s, { 20, 145, 430, 20 }), 60 * s * s) << "value labels " << size;
        EXPECT_GT (whiteIn (image, s, { 20, 175, 420, 22 }), 60 * s * s) << "mode and preset bar " << size;
    }
}

TEST_F (EditorImages, Gloamdeep)
{
    KestruneGloamdeep processor;
    editortest::Hoverable<KestruneGloamdeepEditor> editor (processor);

    const std::vector<Probe> probes = {
        { "background", 5, 430, 0xff0a0922 },           { "background between panels", 142, 200, 0xff0a0922 },
        { "mix and width panel", 30, 200, 0xff4d4ddb }, { "delay panel", 160, 280, 0xff3e3eb7 },
        { "feedback panel", 480, 200, 0xff313193 },     { "modulation panel", 605, 200, 0xff252575 },
        { "filter panel", 710, 220, 0xff1f1b59 },       { "delay knob body", 235, 215, 0xff000000 },
        { "warp knob body", 375, 215, 0xff000000 },     { "CLEAR lit", 320, 306, 0xffffffff },
    };

    for (const float s : { 1.0f, 2.0f })
    {
        const auto size = s == 1.0f ? "default" : "scale 2";
        editor.setSize ((int) (820 * s), (int) (435 * s));
        editor.hovered = &editor.getResizeCorner();

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        uitest::saveSnapshot (image, juce::String ("gloamdeep-") + (s == 1.0f ? "default" : "scale2"));

        ASSERT_EQ (image.getWidth(), (int) (820 * s));
        ASSERT_EQ (image.getHeight(), (int) (435 * s));
        expectLaidOut (editor, size);
        expectProbes (image, s, probes, size);

        EXPECT_GT (whiteIn (image, s, { 25, 10, 190, 70 }), 100 * s * s) << "maker's name " << size;
        EXPECT_GT (uitest::countNear (image, (juce::Rectangle<float> (200, 10, 300, 70) * s).toNearestInt(),
                                      juce::Colour (0xff7878ff), 40),
                   100 * s * s)
            << "product name " << size;
        EXPECT_GT (whiteIn (image, s, { 420, 10, 370, 60 }), 60 * s * s) << "version line " << size;
        EXPECT_GT (whiteIn (image, s, { 25, 370, 790, 40 }), 50 * s * s) << "hint strip " << size;
    }

    // A synced delay shows the note knob in the delay time's place.
    processor.setParameter (1, 0.5f);
    editortest::runMessages();
    EXPECT_TRUE (editor.getKnob (2)->isVisible());
    EXPECT_FALSE (editor.getKnob (3)->isVisible());
    expectLaidOut (editor, "synced");
    uitest::saveSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()), "gloamdeep-synced");
}

namespace
{
/** A label's text fits its width, squeezed at most as far as drawing allows (no ellipsis). */
void expectTextFits (juce::Label& label, const char* when)
{
    const float available = (float) (label.getWidth() - label.getBorderSize().getLeftAndRight());
    const float minimumScale = label.getMinimumHorizontalScale() > 0.0f
                                   ? label.getMinimumHorizontalScale()
                                   : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    EXPECT_LE (label.getFont().getStringWidthFloat (label.getText()) * minimumScale, available)
        << label.getName() << " \"" << label.getText() << "\" " << when;
}

template <class Processor, class Editor>
void expectValueTextsFitAtBothEnds (const char* name)
{
    Processor processor;
    editortest::Hoverable<Editor> editor (processor);

    for (const float end : { 0.0f, 1.0f })
    {
        for (int i = 0; i < processor.getNumParameters(); ++i)
            processor.setParameter (i, end);
        editortest::runMessages();
        editortest::runMessages();

        for (int i = 0; i < processor.getNumParameters(); ++i)
            if (auto* label = editor.getValueLabel (i); label != nullptr && label->isVisible())
                expectTextFits (*label, end == 0.0f ? "at 0" : "at 1");

        uitest::saveSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()),
                              juce::String (name) + (end == 0.0f ? "-all-0" : "-all-1"));
    }
}
} // namespace

TEST_F (EditorImages, TheWidestValueTextsFit)
{
    expectValueTextsFitAtBothEnds<KestruneDriftloom, KestruneDriftloomEditor> ("driftloom");
    expectValueTextsFitAtBothEnds<KestruneGloamdeep, KestruneGloamdeepEditor> ("gloamdeep");
}

namespace
{
/** Every text the hint strip can show: each control's help while hovered, both mix lock help
    texts, and every mode description. */
template <class Editor>
juce::StringArray everyHint (editortest::Hoverable<Editor>& editor, int numModes)
{
    juce::StringArray hints;
    const auto collect = [&]
    {
        for (auto* child : editor.getChildren())
        {
            editor.hovered = child;
            editor.refreshHint();
            hints.addIfNotAlreadyThere (editor.getHintText());
        }
        editor.hovered = nullptr;
    };

    collect();
    editortest::click (*editor.getMixLockButton());
    collect();
    editortest::click (*editor.getMixLockButton());
    collect();

    for (int m = 0; m <= numModes; ++m)
        hints.addIfNotAlreadyThere (Editor::describeMode (m));

    hints.removeEmptyStrings();
    return hints;
}

/** Text broken into lines by its own line breaks is laid out without any line limit, so each of
    its lines must fit the strip on its own, and all of them its height. */
template <class Editor>
void expectHintsFitTheStrip (editortest::Hoverable<Editor>& editor, int numModes)
{
    const auto& config = editor.shellConfig();
    const juce::Font font (config.fontFamily, config.hintFontHeight, juce::Font::plain);
    const auto hints = everyHint (editor, numModes);
    EXPECT_GT (hints.size(), numModes + 8);

    for (const auto& hint : hints)
    {
        if (! hint.containsChar ('\n'))
            continue; // fitted by JUCE into at most two lines, shortened with an ellipsis beyond them

        const auto lines = juce::StringArray::fromLines (hint);
        EXPECT_LE ((float) lines.size() * font.getHeight(), config.hintArea.getHeight() + 1.0f) << hint;

        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line.trimEnd()), config.hintArea.getWidth()) << line;
    }
}
} // namespace

TEST_F (EditorImages, EveryHintFitsTheStrip)
{
    {
        KestruneDriftloom processor;
        editortest::Hoverable<KestruneDriftloomEditor> editor (processor);
        expectHintsFitTheStrip (editor, KestruneDriftloomEditor::kNumModes);
    }
    {
        KestruneGloamdeep processor;
        editortest::Hoverable<KestruneGloamdeepEditor> editor (processor);
        expectHintsFitTheStrip (editor, 21);
    }
}
