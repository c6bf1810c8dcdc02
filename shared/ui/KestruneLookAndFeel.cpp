#include "KestruneLookAndFeel.h"

#include "LeagueSpartanSemiBold.h"

namespace kestrune
{
namespace
{
/** The embedded glyphs, each drawn from an edge table with one empty row below the glyph.

    JUCE clips an edge table line by line and, for the last line, copies one int past its edges into
    the scratch line that follows the table. When that line holds as many edges as a line can, the
    copy overlaps itself (undefined behaviour, reported by AddressSanitizer). Our glyph outlines are
    fine polylines, so at about 146 pixels and up the bottom line of round letters fills up exactly
    like that. The extra row is empty, so it is never copied and draws nothing. */
class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    using juce::CustomTypeface::CustomTypeface;

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override
    {
        // Small sizes may be hinted (glyphs from a fallback font); their tables never fill up.
        if (fontHeight < kSmallestPaddedHeight)
            return juce::CustomTypeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

        juce::Path outline;

        if (! getOutlineForGlyph (glyphNumber, outline) || outline.isEmpty())
            return nullptr;

        const auto area =
            outline.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0);
        return new juce::EdgeTable (area.withHeight (area.getHeight() + 1), outline, transform);
    }

    /** JUCE hints outlines below this height. */
    static constexpr float kSmallestPaddedHeight = 25.0f;
};
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface()
{
    // Read in place: the data lives as long as the program.
    juce::MemoryInputStream stream (league_spartan_semibold_data, (size_t) league_spartan_semibold_dataSize,
                                    false);
    return juce::Typeface::Ptr (new EmbeddedTypeface (stream));
}

void applyColourTable (juce::LookAndFeel& lf)
{
    lf.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffccccff));
    lf.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffbbbbff));
    lf.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff808080).withAlpha ((juce::uint8) 0xb2));
    lf.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
    lf.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffffffff));
    lf.setColour (juce::Slider::backgroundColourId, juce::Colour (0xffffffff));
    lf.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00466fb7));
    lf.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffffffff));
    lf.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xffaaaaee));
    lf.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffffffff));
    lf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId,
                  juce::Colour (0xff808080).withAlpha ((juce::uint8) 0xe6));
    lf.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffccccff));
}

void drawFlatButtonBackground (juce::Graphics& g, juce::Button& button, juce::Colour backgroundColour,
                               bool isMouseOver, bool isButtonDown)
{
    const bool enabled = button.isEnabled();
    const float half = ! enabled ? 0.2f : ((isButtonDown || isMouseOver) ? 0.6f : 0.35f);

    const float left = button.isConnectedOnLeft() ? 0.1f : half;
    const float top = button.isConnectedOnTop() ? 0.1f : half;
    const float right = button.isConnectedOnRight() ? 0.1f : half;
    const float bottom = button.isConnectedOnBottom() ? 0.1f : half;

    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f);

    if (isButtonDown)
        colour = colour.contrasting (0.2f);
    else if (isMouseOver)
        colour = colour.contrasting (0.1f);

    colour = colour.withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    g.setColour (colour);
    g.fillRoundedRectangle (left, top, width - left - right, height - top - bottom, height * 0.5f);
}

void drawFlatComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0.0f, 0.0f, (float) width, (float) height, 1.0f);

    const bool enabled = box.isEnabled();
    const float t = enabled ? (isButtonDown ? 1.2f : 0.5f) : 0.3f;

    auto colour = box.findColour (juce::ComboBox::buttonColourId)
                      .withMultipliedSaturation (box.hasKeyboardFocus (true) ? 1.3f : 0.9f);

    if (isButtonDown)
        colour = colour.contrasting (0.2f);

    const auto bx = (float) buttonX;
    const auto by = (float) buttonY;
    const auto bw = (float) buttonW;
    const auto bh = (float) buttonH;

    juce::LookAndFeel_V2::drawGlassLozenge (g, bx + t, by + t, bw - 2.0f * t, bh - 2.0f * t, colour, t, -1.0f,
                                            true, true, true, true);

    if (enabled)
    {
        juce::Path arrows;
        arrows.addTriangle (bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw,
                            by + 0.45f * bh);
        arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw,
                            by + 0.55f * bh);

        g.setColour (box.findColour (juce::ComboBox::arrowColourId));
        g.fillPath (arrows);
    }
}

namespace
{
/** A label's text in its colour, justification and minimum scale, fitted into area. */
void drawLabelText (juce::Graphics& g, const juce::Label& label, const juce::String& text,
                    const juce::Font& font, juce::Rectangle<int> area)
{
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    g.drawFittedText (text, area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}
} // namespace

void drawPlainLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        drawLabelText (g, label, label.getText(), font,
                       label.getBorderSize().subtractedFrom (label.getLocalBounds()));

        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
}

void drawComboBoxPlaceholder (juce::Graphics& g, juce::ComboBox& box, juce::Label& label,
                              const juce::Font& font)
{
    // The box paints this under its label, so the label's own place is in the box's coordinates.
    drawLabelText (g, label, box.getTextWhenNothingSelected(), font,
                   label.getBorderSize().subtractedFrom (label.getBounds()));
}

KnobGeometry::KnobGeometry (int x, int y, int width, int height, float sliderPos, float startAngle,
                            float endAngle) noexcept
    : radius ((float) juce::jmin (width / 2, height / 2) - 2.0f)
    , centreX ((float) x + (float) width * 0.5f)
    , centreY ((float) y + (float) height * 0.5f)
    , angle (startAngle + sliderPos * (endAngle - startAngle))
{
}

void KnobGeometry::fillPointer (juce::Graphics& g, float inner, float outer, float thickness) const
{
    juce::Path pointer;
    pointer.addLineSegment (juce::Line<float> (0.0f, -inner, 0.0f, -outer), thickness);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    g.fillPath (pointer);
}
} // namespace kestrune
