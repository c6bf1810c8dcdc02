#include "KestruneDriftloom.h"
#include "KestruneDriftloomLookAndFeel.h"
#include "KestruneGloamdeepLookAndFeel.h"
#include "LeagueSpartanSemiBold.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
using uitest::countNear;
using uitest::maxAlpha;

constexpr float kPi = 3.14159265f;

/** Both classes share everything but their base, fonts and knobs; most tests run on both. */
template <class LookAndFeelType>
class BothLooks : public ::testing::Test
{
};

using LookTypes = ::testing::Types<KestruneDriftloomLookAndFeel, KestruneGloamdeepLookAndFeel>;
TYPED_TEST_SUITE (BothLooks, LookTypes);

juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance
           && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

::testing::AssertionResult looksLike (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "pixel " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}
} // namespace

TEST (UiLookAndFeel, EachPlugInKeepsItsOwnJuceGeneration)
{
    // Everything the classes do not draw themselves comes from these bases.
    EXPECT_TRUE ((std::is_base_of_v<juce::LookAndFeel_V3, KestruneDriftloomLookAndFeel>) );
    EXPECT_FALSE ((std::is_base_of_v<juce::LookAndFeel_V3, KestruneGloamdeepLookAndFeel>) );
    EXPECT_TRUE ((std::is_base_of_v<juce::LookAndFeel_V2, KestruneGloamdeepLookAndFeel>) );
}

TYPED_TEST (BothLooks, ColourTable)
{
    TypeParam lf;

    const struct
    {
        int id;
        juce::uint32 argb;
    } table[] = {
        { juce::TextButton::buttonColourId, 0xffccccff },
        { juce::ComboBox::buttonColourId, 0xffbbbbff },
        { juce::ComboBox::outlineColourId, 0xb2808080 },
        { juce::ScrollBar::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0xffffffff },
        { juce::Slider::backgroundColourId, 0xffffffff },
        { juce::Slider::textBoxOutlineColourId, 0x00466fb7 },
        { juce::ProgressBar::backgroundColourId, 0xffffffff },
        { juce::ProgressBar::foregroundColourId, 0xffaaaaee },
        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xe6808080 },
        { juce::TextEditor::focusedOutlineColourId, 0xffccccff },
    };

    for (const auto& row : table)
        EXPECT_EQ (lf.findColour (row.id).getARGB(), row.argb) << std::hex << "colour id 0x" << row.id;
}

TYPED_TEST (BothLooks, EveryFontGetsTheEmbeddedTypeface)
{
    TypeParam lf;
    const auto embedded = lf.getEmbeddedTypeface();
    ASSERT_NE (embedded, nullptr);

    const juce::Font fonts[] = {
        juce::Font ("FuturaTf", 20.0f, juce::Font::plain),
        juce::Font ("No Such Family Anywhere", 9.0f, juce::Font::bold | juce::Font::italic),
        juce::Font (juce::Font::getDefaultMonospacedFontName(), 40.0f, juce::Font::underlined),
        juce::Font(),
    };

    for (const auto& font : fonts)
        EXPECT_EQ (lf.getTypefaceForFont (font), embedded) << font.getTypefaceName();

    EXPECT_EQ (embedded->getName(), "League Spartan SemiBold");
    EXPECT_EQ (embedded->getStyle(), "Regular");

    // The whole Latin-1 range that the font has is there, so texts never fall back to a system font.
    for (const juce::juce_wchar c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 'z', (juce::juce_wchar) '%',
                                      (juce::juce_wchar) 0xe9, (juce::juce_wchar) 0xff })
    {
        juce::Path outline;
        embedded->getOutlineForGlyph ((int) c, outline);
        EXPECT_FALSE (outline.isEmpty()) << "character " << (int) c;
    }
}

TEST (UiLookAndFeel, AnyFamilyNameRendersInTheEmbeddedTypefaceWhenDefault)
{
    KestruneGloamdeepLookAndFeel lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    auto render = [] (const juce::Font& font)
    {
        return uitest::draw (240, 40,
                             [&] (juce::Graphics& g)
                             {
                                 g.setColour (juce::Colours::white);
                                 g.setFont (font);
                                 g.drawText ("Kestrune 12.5 %", 0, 0, 240, 40,
                                             juce::Justification::centredLeft);
                             });
    };

    const auto viaLabelName = render (juce::Font ("EurostileTf", 24.0f, juce::Font::plain));
    const auto viaMissingFamily = render (juce::Font ("Definitely Not Installed", 24.0f, juce::Font::plain));
    const auto direct = render (juce::Font (lf.getEmbeddedTypeface()).withHeight (24.0f));

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    const auto systemFont = render (juce::Font ("DejaVu Sans", 24.0f, juce::Font::plain));
    uitest::saveSnapshot (direct, "typeface-text");

    int differentFromDirect = 0, differentFromSystem = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
        {
            differentFromDirect += viaLabelName.getPixelAt (x, y) != direct.getPixelAt (x, y) ? 1 : 0;
            differentFromDirect += viaMissingFamily.getPixelAt (x, y) != direct.getPixelAt (x, y) ? 1 : 0;
            differentFromSystem += systemFont.getPixelAt (x, y) != direct.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differentFromDirect, 0);
    EXPECT_GT (differentFromSystem, 100) << "the comparison would not notice a system font";
    EXPECT_GT (maxAlpha (direct, direct.getBounds()), 200);
}

TEST (UiLookAndFeel, ButtonAndComboBoxFontsPerPlugIn)
{
    KestruneDriftloomLookAndFeel modulation;
    KestruneGloamdeepLookAndFeel reverb;

    juce::TextButton button;
    button.setSize (150, 28);
    juce::ComboBox box;
    box.setSize (120, 22);

    // The modulation plug-in scales by the height JUCE passes in, the reverb/delay one by the button's own.
    EXPECT_FLOAT_EQ (modulation.getTextButtonFont (button, 22).getHeight(), 22.0f / 24.0f * 20.0f);
    EXPECT_FLOAT_EQ (reverb.getTextButtonFont (button, 22).getHeight(), 28.0f);
    EXPECT_FLOAT_EQ (modulation.getComboBoxFont (box).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (reverb.getComboBoxFont (box).getHeight(), 22.0f);

    for (auto font : { modulation.getTextButtonFont (button, 22), reverb.getTextButtonFont (button, 22),
                       modulation.getComboBoxFont (box), reverb.getComboBoxFont (box) })
    {
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
    }
}

TYPED_TEST (BothLooks, ButtonBackground)
{
    TypeParam lf;
    const juce::Colour blue (0xff3366cc);

    struct Case
    {
        const char* name;
        juce::Colour colour;
        bool enabled, over, down, connectedLeftRight;
        /** Expected fill at the centre, worked out from the colour steps. */
        juce::Colour centre;
        /** Expected alpha where the pill's left edge crosses the middle row (its inset at work). */
        int edgeAlpha;
    };

    const auto unfocused = blue.withMultipliedSaturation (0.9f);
    const Case cases[] = {
        { "plain", blue, true, false, false, false, unfocused, (int) (0.65f * 255) },
        { "hovered", blue, true, true, false, false, unfocused.contrasting (0.1f), (int) (0.4f * 255) },
        { "pressed", blue, true, true, true, false, unfocused.contrasting (0.2f), (int) (0.4f * 255) },
        { "disabled", blue, false, false, false, false, unfocused.withMultipliedAlpha (0.5f),
          (int) (0.8f * 0.5f * 255) },
        { "connected", blue, true, false, false, true, unfocused, (int) (0.9f * 255) },
        { "text only", juce::Colour (0x00797979), true, false, false, false, juce::Colour (0x00000000), 0 },
        { "text only, disabled", juce::Colour (0x00797979), false, false, false, false,
          juce::Colour (0x00000000), 0 },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setBounds (0, 0, 200, 40);
        button.setEnabled (c.enabled);
        button.setConnectedEdges (
            c.connectedLeftRight ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight : 0);

        const auto image = uitest::draw (200, 40,
                                         [&] (juce::Graphics& g)
                                         { lf.drawButtonBackground (g, button, c.colour, c.over, c.down); });
        uitest::saveSnapshot (image, juce::String ("button-") + c.name);

        EXPECT_TRUE (looksLike (image.getPixelAt (100, 20), c.centre)) << c.name;
        // A flat fill: no outline darkening the edge, no gradient from top to bottom.
        EXPECT_TRUE (looksLike (image.getPixelAt (100, 3), c.centre)) << c.name;
        EXPECT_TRUE (looksLike (image.getPixelAt (100, 36), c.centre)) << c.name;
        // The rounded end takes a little more off than the inset alone; the insets differ by far more.
        EXPECT_NEAR (image.getPixelAt (0, 20).getAlpha(), std::max (0, c.edgeAlpha - 12), 10) << c.name;

        if (c.centre.getAlpha() == 0)
        {
            EXPECT_EQ (maxAlpha (image, image.getBounds()), 0) << c.name;
        }
    }
}

TYPED_TEST (BothLooks, ComboBox)
{
    TypeParam lf;
    juce::ComboBox box;
    box.setBounds (0, 0, 120, 30);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff102030));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffff0000));
    box.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff2040f0));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff00ff00));

    const int bx = 90, by = 0, bw = 30, bh = 30;

    for (const bool enabled : { true, false })
    {
        box.setEnabled (enabled);
        const auto image = uitest::draw (
            120, 30, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 30, false, bx, by, bw, bh, box); });
        uitest::saveSnapshot (image, enabled ? "combo-enabled" : "combo-disabled");

        EXPECT_TRUE (looksLike (image.getPixelAt (40, 15), juce::Colour (0xff102030))) << enabled;
        // One pixel of outline, no wider focus ring.
        EXPECT_TRUE (looksLike (image.getPixelAt (40, 0), juce::Colour (0xffff0000), 20)) << enabled;
        EXPECT_TRUE (looksLike (image.getPixelAt (40, 1), juce::Colour (0xff102030))) << enabled;

        // The lozenge keeps its full alpha when disabled.
        EXPECT_EQ (image.getPixelAt (bx + 4, by + bh / 2).getAlpha(), 255) << enabled;
        EXPECT_GT (image.getPixelAt (bx + 4, by + bh / 2).getBlue(), 120) << enabled;

        // Arrow tips at (0.5, 0.3) and (0.5, 0.7) of the button only when enabled.
        const int arrows = countNear (image, { bx + 12, by + 10, 6, 2 }, juce::Colour (0xff00ff00), 40)
                           + countNear (image, { bx + 12, by + 19, 6, 2 }, juce::Colour (0xff00ff00), 40);
        if (enabled)
        {
            EXPECT_GT (arrows, 12);
        }
        else
        {
            EXPECT_EQ (arrows, 0);
        }
    }
}

TYPED_TEST (BothLooks, Label)
{
    TypeParam lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    juce::Label label ("0", "12.5 %");
    label.setBounds (0, 0, 120, 24);
    label.setFont (juce::Font (20.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setLookAndFeel (&lf);

    auto render = [&]
    { return uitest::draw (120, 24, [&] (juce::Graphics& g) { lf.drawLabel (g, label); }); };

    const auto enabled = render();
    label.setEnabled (false);
    const auto disabled = render();

    // Disabled text keeps full opacity (JUCE would halve it).
    EXPECT_GT (maxAlpha (enabled, enabled.getBounds()), 250);
    EXPECT_GT (maxAlpha (disabled, disabled.getBounds()), 250);

    // The outline is transparent unless someone sets it.
    EXPECT_EQ (maxAlpha (enabled, { 0, 0, 120, 1 }), 0);
    label.setEnabled (true);
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
    const auto outlined = render();
    EXPECT_TRUE (looksLike (outlined.getPixelAt (60, 0), juce::Colour (0xffff0000), 20));

    // While being edited only background and outline are drawn, never the text.
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    const auto editing = render();
    EXPECT_EQ (maxAlpha (editing, editing.getBounds()), 0);
    label.hideEditor (true);

    label.setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (UiLookAndFeel, KnobGeometry)
{
    // A 70 x 65 knob: the radius comes from the integer halves of its sides.
    const kestrune::KnobGeometry knob (10, 20, 70, 65, 0.25f, 0.0f, 2.0f * kPi);
    EXPECT_EQ (knob.radius, 30.0f);
    EXPECT_EQ (knob.centreX, 45.0f);
    EXPECT_EQ (knob.centreY, 52.5f);
    EXPECT_FLOAT_EQ (knob.angle, 0.5f * kPi);

    const kestrune::KnobGeometry odd (0, 0, 61, 61, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ (odd.radius, 28.0f);
}

TEST (UiLookAndFeel, ModulationKnob)
{
    const juce::Colour body (0xffff0586);
    const juce::Colour black (0xff000000);

    auto render = [&] (float pos, bool enabled, bool highlighted)
    {
        return uitest::draw (200, 200,
                             [&] (juce::Graphics& g)
                             {
                                 KestruneDriftloomLookAndFeel::drawKnob (g,
                                                                         { 0, 0, 200, 200, pos, 0.0f, kPi },
                                                                         body, black, enabled, highlighted);
                             });
    };

    // r = 98 around (100, 100); the pointer runs from 0.5 r to r + 0.1, 0.24 r thick.
    const auto up = render (0.0f, true, false);
    const auto right = render (0.5f, true, false);
    uitest::saveSnapshot (right, "knob-modulation");

    EXPECT_TRUE (looksLike (pixel (up, 100, 100 - 75), black));
    EXPECT_TRUE (looksLike (pixel (up, 100 + 75, 100), body));
    EXPECT_TRUE (looksLike (pixel (right, 100 + 75, 100), black));
    EXPECT_TRUE (looksLike (pixel (right, 100, 100 - 75), body));
    EXPECT_TRUE (looksLike (pixel (right, 100 + 30, 100), body)) << "the pointer starts at half the radius";
    EXPECT_TRUE (looksLike (pixel (right, 100 + 75, 100 + 10), black)) << "0.24 r wide";
    EXPECT_TRUE (looksLike (pixel (right, 100 + 75, 100 + 13), body));
    EXPECT_EQ (pixel (right, 100 - 99.5f, 100).getAlpha(), 0) << "nothing outside the body";

    EXPECT_TRUE (
        looksLike (pixel (render (0.5f, true, true), 175, 100), body.interpolatedWith (black, 0.7f)));
    EXPECT_TRUE (looksLike (pixel (render (0.5f, false, true), 175, 100),
                            body.interpolatedWith (juce::Colour (0xff808080), 128.0f / 255.0f)));
}

TEST (UiLookAndFeel, ReverbKnob)
{
    const juce::Colour white (0xffffffff);
    const juce::Colour black (0xff000000);

    auto render = [&] (float pos, bool enabled, bool highlighted)
    {
        return uitest::draw (200, 200,
                             [&] (juce::Graphics& g)
                             {
                                 KestruneGloamdeepLookAndFeel::drawKnob (g,
                                                                         { 0, 0, 200, 200, pos, 0.0f, kPi },
                                                                         black, white, enabled, highlighted);
                             });
    };

    // r = 98; the body is inset by r / 32 (about 3 pixels), leaving the halo as a ring around it.
    const auto still = render (0.5f, true, false);
    uitest::saveSnapshot (uitest::draw (420, 200,
                                        [&] (juce::Graphics& g)
                                        {
                                            g.fillAll (juce::Colour (0xff3e3eb7));
                                            g.drawImageAt (still, 0, 0);
                                            g.drawImageAt (render (0.8f, true, true), 210, 0);
                                        }),
                          "knob-reverb-on-panel");

    EXPECT_NEAR (pixel (still, 100 + 96.5f, 100).getAlpha(), 0x26, 2);
    EXPECT_NEAR (pixel (render (0.5f, true, true), 196.5f, 100).getAlpha(), 0x59, 2);
    EXPECT_NEAR (pixel (render (0.5f, false, true), 196.5f, 100).getAlpha(), 0x26, 2) << "disabled stays dim";
    EXPECT_TRUE (looksLike (pixel (still, 100 + 80, 100 + 20), black));

    // Pointer from 0.25 r to 0.95 r, 0.14 r thick, opaque white whatever the colour's alpha.
    const auto pointerFrom = [&] (const juce::Image& image, float d, float across)
    { return pixel (image, 100 + d, 100 + across); };
    EXPECT_TRUE (looksLike (pointerFrom (still, 60, 0), white));
    EXPECT_TRUE (looksLike (pointerFrom (still, 60, 5), white));
    EXPECT_TRUE (looksLike (pointerFrom (still, 92, 0), white));
    EXPECT_TRUE (looksLike (pointerFrom (still, 60, 8.5f), black));
    EXPECT_TRUE (looksLike (pointerFrom (still, 20, 0), black)) << "starts at a quarter of the radius";
    EXPECT_LT (pointerFrom (still, 94, 0).getRed(), 60) << "ends short of the body's edge";

    const auto translucent =
        uitest::draw (200, 200,
                      [&] (juce::Graphics& g)
                      {
                          KestruneGloamdeepLookAndFeel::drawKnob (g, { 0, 0, 200, 200, 0.5f, 0.0f, kPi },
                                                                  black, white.withAlpha (0.3f), true, false);
                      });
    EXPECT_TRUE (looksLike (pointerFrom (translucent, 60, 0), white));

    const auto disabled = render (0.5f, false, false);
    EXPECT_TRUE (looksLike (pointerFrom (disabled, 60, 0),
                            black.interpolatedWith (juce::Colour (0xff808080), 128.0f / 255.0f)));
}

TEST (UiLookAndFeel, DrawRotarySliderReadsTheSlider)
{
    KestruneDriftloomLookAndFeel modulation;
    KestruneGloamdeepLookAndFeel reverb;

    juce::Slider slider;
    slider.setBounds (0, 0, 70, 65);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff2673f2));
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white);

    // Pointer straight down at position 0.5 of a 0 ... 2 pi sweep.
    const auto a =
        uitest::draw (70, 65,
                      [&] (juce::Graphics& g)
                      { modulation.drawRotarySlider (g, 0, 0, 70, 65, 0.5f, 0.0f, 2.0f * kPi, slider); });
    EXPECT_TRUE (looksLike (pixel (a, 35, 32.5f + 24), juce::Colours::white));
    EXPECT_TRUE (looksLike (pixel (a, 35, 32.5f - 24), juce::Colour (0xff2673f2)));

    slider.setEnabled (false);
    const auto b =
        uitest::draw (70, 65,
                      [&] (juce::Graphics& g)
                      { reverb.drawRotarySlider (g, 0, 0, 70, 65, 0.5f, 0.0f, 2.0f * kPi, slider); });
    EXPECT_TRUE (
        looksLike (pixel (b, 35, 32.5f + 20),
                   juce::Colour (0xff2673f2).interpolatedWith (juce::Colour (0xff808080), 128.0f / 255.0f)));
}

TEST (UiLookAndFeel, ModulationEditorInstallsItsLookAsDefault)
{
    auto isModulationLook = []
    {
        return dynamic_cast<KestruneDriftloomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel())
               != nullptr;
    };

    KestruneDriftloom processor;
    // Building a processor touches no GUI singleton, the default look included.
    EXPECT_FALSE (isModulationLook());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_TRUE (isModulationLook());
    }

    // Gone with its editor, and no longer the default.
    EXPECT_FALSE (isModulationLook());
}

namespace
{
/** The rows of an edge table that have any coverage, and the coverage of every pixel. */
struct Coverage
{
    void setEdgeTableYPos (int yToUse) noexcept { y = yToUse; }
    void handleEdgeTablePixel (int x, int alpha) { add (x, 1, alpha); }
    void handleEdgeTablePixelFull (int x) { add (x, 1, 255); }
    void handleEdgeTableLine (int x, int width, int alpha) { add (x, width, alpha); }
    void handleEdgeTableLineFull (int x, int width) { add (x, width, 255); }

    void add (int x, int width, int alpha)
    {
        if (alpha <= 0)
            return;

        lowestRow = juce::jmax (lowestRow, y);
        for (int i = 0; i < width; ++i)
            pixels.push_back ({ x + i, y, alpha });
    }

    int y = 0;
    int lowestRow = std::numeric_limits<int>::min();
    std::vector<std::array<int, 3>> pixels;
};

Coverage coverageOf (const juce::EdgeTable& table)
{
    Coverage c;
    table.iterate (c);
    return c;
}
} // namespace

TEST (UiLookAndFeel, LargeGlyphsKeepAnEmptyLastRowAndDrawAsBefore)
{
    // Glyphs and heights at which JUCE's own table for our outlines has a full last line, which its
    // line clipping then copies over itself.
    struct Case
    {
        juce::juce_wchar character;
        float height;
    } const cases[] = { { 'U', 146.5f }, { 'U', 153.0f }, { 'J', 212.5f }, { 'u', 221.0f }, { 'C', 221.5f } };

    const auto ours = kestrune::createEmbeddedTypeface();
    juce::MemoryInputStream data (kestrune::league_spartan_semibold_data,
                                  (size_t) kestrune::league_spartan_semibold_dataSize, false);
    const juce::Typeface::Ptr plain (new juce::CustomTypeface (data));

    for (const auto& c : cases)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        ours->getGlyphPositions (juce::String::charToString (c.character), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);

        const auto transform = juce::AffineTransform::scale (c.height);
        const std::unique_ptr<juce::EdgeTable> padded (
            ours->getEdgeTableForGlyph (glyphs[0], transform, c.height));
        const std::unique_ptr<juce::EdgeTable> juces (
            plain->getEdgeTableForGlyph (glyphs[0], transform, c.height));
        ASSERT_NE (padded, nullptr);
        ASSERT_NE (juces, nullptr);

        const auto mine = coverageOf (*padded);
        EXPECT_LT (mine.lowestRow, padded->getMaximumBounds().getBottom() - 1)
            << (char) c.character << " at " << c.height << ": the last row holds nothing";
        EXPECT_EQ (mine.pixels, coverageOf (*juces).pixels) << (char) c.character << " at " << c.height;

        // What reached JUCE's faulty copy: the glyph drawn with a clip that cuts through its bottom
        // row (the sanitizer build reports the overlap there).
        const auto bounds = padded->getMaximumBounds();
        const juce::Point<int> origin (2 - bounds.getX(), 2 - bounds.getY());
        juce::Image image (juce::Image::ARGB, bounds.getWidth() + 4, bounds.getHeight() + 4, true);
        {
            juce::Graphics g (image);
            g.excludeClipRegion ({ origin.x + bounds.getCentreX(), origin.y + mine.lowestRow, 2, 2 });
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (ours).withHeight (c.height));
            g.drawSingleLineText (juce::String::charToString (c.character), origin.x, origin.y);
        }
        EXPECT_GT (countNear (image, image.getBounds(), juce::Colours::white, 0), 100);
    }
}
