#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/** A fresh instance of the embedded typeface, read from the compiled-in data. */
juce::Typeface::Ptr createEmbeddedTypeface();

/** The default widget colours both plug-ins start from; editors override them per control. */
void applyColourTable (juce::LookAndFeel& lookAndFeel);

/** A flat pill: no outline and no gradient, so alpha-0 colours give text-only buttons. */
void drawFlatButtonBackground (juce::Graphics& g, juce::Button& button, juce::Colour backgroundColour,
                               bool isMouseOver, bool isButtonDown);

/** A flat box with a thin outline and a glass arrow button. */
void drawFlatComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box);

/** Like JUCE's label drawing, except that a disabled label keeps its full text colour. */
void drawPlainLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font);

/** A combo box's text for no selection, drawn exactly as its label draws a selected item's text.
    JUCE's own drawing takes the look-and-feel's colour at half alpha, which on our dark panels is
    unreadable or invisible. */
void drawComboBoxPlaceholder (juce::Graphics& g, juce::ComboBox& box, juce::Label& label,
                              const juce::Font& font);

/** The part of both knob drawings that is the same: the radius, the centre and the pointer. */
struct KnobGeometry
{
    KnobGeometry (int x, int y, int width, int height, float sliderPos, float startAngle,
                  float endAngle) noexcept;

    /** Filled bar from radius `inner` to `outer` along the pointer's angle. */
    void fillPointer (juce::Graphics& g, float inner, float outer, float thickness) const;

    float radius;
    float centreX;
    float centreY;
    float angle;
};

/** Both plug-ins' look-and-feel classes share this; they differ in their JUCE base (and so in
    everything they do not draw themselves), their fonts and their knobs. */
template <class Base>
class KestruneLookAndFeelBase : public Base
{
public:
    KestruneLookAndFeelBase()
    {
        applyColourTable (*this);
        this->setDefaultSansSerifTypefaceName ("Monaco");
        typeface = createEmbeddedTypeface();
    }

    /** The embedded typeface for every font: family names in the code are labels only. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override { return typeface; }

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override
    {
        drawFlatButtonBackground (g, button, backgroundColour, isMouseOver, isButtonDown);
    }

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override
    {
        drawFlatComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    }

    void drawLabel (juce::Graphics& g, juce::Label& label) override
    {
        drawPlainLabel (g, label, this->getLabelFont (label));
    }

    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box,
                                              juce::Label& label) override
    {
        drawComboBoxPlaceholder (g, box, label, this->getLabelFont (label));
    }

    /** No control of ours is a linear slider; drawn plainly in the knob colours for completeness. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                           float, const juce::Slider::SliderStyle style, juce::Slider& slider) override
    {
        const bool horizontal =
            style != juce::Slider::LinearVertical && style != juce::Slider::LinearBarVertical;
        const auto track = juce::Rectangle<int> (x, y, width, height).toFloat();
        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        g.fillRect (horizontal ? track.withSizeKeepingCentre (track.getWidth(), 4.0f)
                               : track.withSizeKeepingCentre (4.0f, track.getHeight()));
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        g.fillEllipse (horizontal
                           ? juce::Rectangle<float> (sliderPos - 5.0f, track.getCentreY() - 5.0f, 10, 10)
                           : juce::Rectangle<float> (track.getCentreX() - 5.0f, sliderPos - 5.0f, 10, 10));
    }

    /** A value box that leaves the mouse wheel to the slider. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override
    {
        auto* label = new SliderLabelComp();
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
        label->setColour (juce::Label::outlineColourId,
                          slider.findColour (juce::Slider::textBoxOutlineColourId));
        return label;
    }

    /** The typeface this object hands out. */
    const juce::Typeface::Ptr& getEmbeddedTypeface() const noexcept { return typeface; }

    class SliderLabelComp : public juce::Label
    {
    public:
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    };

private:
    juce::Typeface::Ptr typeface;
};

/** A plug-in's look: JUCE's look Base with the plug-in's own fonts and knob. Style has static
    buttonFont (TextButton&, int proposedHeight), comboFont (ComboBox&) and drawKnob (Graphics&,
    const KnobGeometry&, Colour body, Colour pointer, bool enabled, bool highlighted). */
template <class Base, class Style>
class KestruneLook : public KestruneLookAndFeelBase<Base>
{
public:
    KestruneLook() = default;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override
    {
        return Style::buttonFont (button, buttonHeight);
    }

    juce::Font getComboBoxFont (juce::ComboBox& box) override { return Style::comboFont (box); }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override
    {
        drawKnob (g, { x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle },
                  slider.findColour (juce::Slider::rotarySliderOutlineColourId),
                  slider.findColour (juce::Slider::rotarySliderFillColourId), slider.isEnabled(),
                  slider.isMouseOverOrDragging());
    }

    /** The knob in the given colours and state; drawRotarySlider takes them from the slider. */
    static void drawKnob (juce::Graphics& g, const KnobGeometry& knob, juce::Colour body,
                          juce::Colour pointer, bool enabled, bool highlighted)
    {
        Style::drawKnob (g, knob, body, pointer, enabled, highlighted);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneLook)
};
} // namespace kestrune
