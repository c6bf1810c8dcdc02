#include "KestruneDriftloom.h"
#include "KestruneDriftloomLookAndFeel.h"
#include "KestruneGloamdeep.h"
#include "KestruneSlider.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (UiSlider, Mappings)
{
    struct Case
    {
        double minimum, maximum, skew;
        int mode;
        double proportion, value;
    };

    const double half = std::sqrt (0.5);
    const Case cases[] = {
        // Linear whatever the mode while the skew is 1, as both editors use it.
        { 0.0, 1.0, 1.0, 0, 0.3, 0.3 },
        { -100.0, 100.0, 1.0, 0, 0.75, 50.0 },
        { -10.0, 10.0, 1.0, 1, 0.25, -5.0 },
        // Standard mapping with a skew: p' = p^(1 / k).
        { 0.0, 100.0, 2.0, 0, 0.25, 50.0 },
        { 10.0, 110.0, 0.5, 0, 0.5, 35.0 },
        { 0.0, 100.0, 2.0, 0, 0.0, 0.0 },
        // Centre-symmetric: only the maximum counts.
        { -5.0, 10.0, 2.0, 1, 0.75, 10.0 * half },
        { -5.0, 10.0, 2.0, 1, 0.25, -10.0 * half },
        { -5.0, 10.0, 2.0, 1, 0.5, 0.0 },
        { 0.0, 10.0, 2.0, 1, 1.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        KestruneSlider slider ("0");
        slider.setRange (c.minimum, c.maximum);
        slider.setSkewFactor (c.skew);
        slider.mappingMode = c.mode;

        EXPECT_NEAR (slider.proportionOfLengthToValue (c.proportion), c.value, 1e-9)
            << c.minimum << ".." << c.maximum << " skew " << c.skew << " mode " << c.mode << " p "
            << c.proportion;
        EXPECT_NEAR (slider.valueToProportionOfLength (c.value), c.proportion, 1e-9)
            << c.minimum << ".." << c.maximum << " skew " << c.skew << " mode " << c.mode << " v " << c.value;
    }
}

TEST (UiSlider, KnobAndLabelConfiguration)
{
    KestruneDriftloomLookAndFeel lf;
    KestruneSlider knob ("x");
    kestrune::configureKnob (knob, 3, 0.25f, 0.5f, lf);

    EXPECT_EQ (knob.getName(), "3");
    EXPECT_EQ (knob.getComponentID(), "KParam3");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.001);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), 0.5);
    EXPECT_EQ (knob.mappingMode, 0);
    EXPECT_EQ (knob.getSkewFactor(), 1.0);
    EXPECT_EQ (&knob.getLookAndFeel(), &lf);

    juce::Label label ("new label", "label text");
    kestrune::configureValueLabel (label, 11, "2.00 Hz", juce::Colour (0xa6ffffff), lf);

    EXPECT_EQ (label.getName(), "11");
    EXPECT_EQ (label.getText(), "2.00 Hz");
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::horizontallyCentred));
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_TRUE (label.doesLossOfFocusDiscardChanges());

    for (const int id : { (int) juce::Label::textColourId, (int) juce::TextEditor::textColourId,
                          (int) juce::TextEditor::highlightedTextColourId })
        EXPECT_EQ (label.findColour (id).getARGB(), 0xa6ffffffu) << std::hex << id;

    knob.setLookAndFeel (nullptr);
    label.setLookAndFeel (nullptr);
}

TEST (UiSlider, ParameterIndexFromNamesAndIds)
{
    const struct
    {
        const char* text;
        int fromName;
        int fromId;
    } cases[] = {
        { "3", 3, -1 },       { "KParam3", 0, 3 },   { "KParam12", 0, 12 }, { "KParam", 0, 0 },
        { "KParam 7", 0, 7 }, { "KParam-2", 0, -2 }, { "kparam3", 0, -1 },  { "Param3", 0, -1 },
        { " 17abc", 17, -1 }, { "", 0, -1 },         { "KParam5x", 0, 5 },  { "-4", -4, -1 },
    };

    for (const auto& c : cases)
    {
        juce::Component control (c.text);
        EXPECT_EQ (kestrune::parameterIndexOf (control), c.fromName) << '"' << c.text << '"';
        EXPECT_EQ (kestrune::parameterIndexFromComponentID (c.text), c.fromId) << '"' << c.text << '"';
    }
}

TEST (UiSlider, TypedTextIsReadAsANumber)
{
    const struct
    {
        const char* text;
        const char* suffix;
        float value;
    } cases[] = {
        { "+ 12", " %", 12.0f },  // a plus sign and a blank
        { "12 %", " %", 12.0f },  // the unit with its blank
        { "12%", " %", 12.0f },   // the unit without the blank
        { "12", " %", 12.0f },    // no unit
        { "12 % ", " %", 12.0f }, // trailing blank: the unit stays but the number still reads
        { " \t-3.5 Hz", " Hz", -3.5f },
        { "++ +7", "", 7.0f },
        { "\n+\t4.25", "", 4.25f },
        { "1,5", "", 1.0f }, // a comma ends the number
        { "1.2.3", "", 1.2f },
        { ".5", "", 0.5f },
        { "abc", " %", 0.0f }, // no number
        { "", " ms", 0.0f },
        { "-", "", 0.0f },
        { "5 ms", " %", 5.0f }, // another unit: reading stops at the blank
        { "1e3", "", 1.0f },    // no exponents
        { "300 ms", " ms", 300.0f },
        { "-+5", "", 0.0f }, // a plus after the sign is not skipped
        { "1 000", "", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (kestrune::parseTypedValue (c.text, c.suffix), c.value)
            << '"' << c.text << "\" with suffix \"" << c.suffix << '"';
}

namespace
{
struct TypedCase
{
    int index;
    const char* text;
    const char* suffix;
    double normalised;
};

void checkTypedValues (const KMod_Parameter* records, const TypedCase* begin, const TypedCase* end)
{
    for (auto* c = begin; c != end; ++c)
        EXPECT_NEAR (kestrune::typedTextToNormalised (c->text, c->suffix, records[c->index]), c->normalised,
                     2e-6)
            << "parameter " << c->index << " typed \"" << c->text << '"';
}
} // namespace

TEST (UiSlider, TypedValuesForModulationParameters)
{
    KestruneDriftloom processor;
    const auto* records = processor.getEngine().parameters;

    const double rate5 = 0.5 + 0.5 * std::pow (0.5, 0.3);     // 5 of 10 Hz on the bipolar curve 0.3
    const double manual25 = 0.5 + 0.5 * std::pow (0.5, 0.25); // 25 of 50 ms on the bipolar curve 0.25

    const TypedCase cases[] = {
        { 0, "+ 12", " %", 0.12 },
        { 0, "50 %", " %", 0.5 },
        { 0, "abc", " %", 0.0 }, // letters read as 0, the minimum
        { 0, "150", " %", 1.0 }, // above the maximum
        { 0, "-5", " %", 0.0 },
        { 0, "1,5 %", " %", 0.01 }, // read as 1
        { 1, "5 Hz", " Hz", rate5 },
        { 1, "-5Hz", " Hz", 1.0 - rate5 },
        { 1, "0", " Hz", 0.5 },
        { 1, "abc", " Hz", 0.5 }, // 0 is the middle of -10 ... 10
        { 1, "20", " Hz", 1.0 },
        { 1, "-20 Hz", " Hz", 0.0 },
        { 2, "10", " %", 0.5 }, // 10 ms is the middle of the depth curve
        { 2, "10 ms", " %", 0.5 },
        { 2, "50", " %", 1.0 },
        { 3, "abc", " %", 0.5 },
        { 3, "50 %", " %", 0.75 },
        { 3, "-100", " %", 0.0 },
        { 4, "25", " %", manual25 },
        { 4, "-25", " %", 1.0 - manual25 },
        { 4, "-80", " %", 0.0 },
    };

    checkTypedValues (records, std::begin (cases), std::end (cases));
}

TEST (UiSlider, TypedValuesForReverbParameters)
{
    KestruneGloamdeep processor;
    const auto* records = processor.getEngine().params;

    const double modRate2 = std::pow (1.99 / 9.99, 0.42960563); // about the middle of the control

    const TypedCase cases[] = {
        { 0, "+ 12", " %", 0.12 },
        { 0, "abc", " %", 0.0 },
        { 2, "3.5", "", 0.5 },
        // The delay time's breakpoints: 300, 600, 900, 1200 and 1500 ms at 0.5, 0.76, 0.82, 0.88, 0.94.
        { 3, "150 ms", " ms", 0.25 },
        { 3, "300", " ms", 0.5 },
        { 3, "450 ms", " ms", 0.63 },
        { 3, "600", " ms", 0.76 },
        { 3, "1050", " ms", 0.85 },
        { 3, "1500 ms", " ms", 0.94 },
        { 3, "1750", " ms", 0.97 },
        { 3, "2500", " ms", 1.0 },
        { 3, "abc", " ms", 0.0 },
        { 3, "1,5 ms", " ms", 0.5 / 300.0 },
        { 4, "25 %", " %", 0.25 },
        { 6, "+100", " %", 1.0 },
        { 7, "-3", " %", 0.0 },
        { 8, "abc", "", 0.5 }, // width runs from -100 to 100
        { 8, "-100 %", "", 0.0 },
        { 9, "5 Hz", " Hz", 0.0 }, // below the low cut's 10 Hz minimum
        { 9, "1005Hz", " Hz", 0.5 },
        { 10, "10100 Hz", " Hz", 0.5 },
        { 10, "30000", " Hz", 1.0 },
        { 11, "2 Hz", " Hz", modRate2 },
        { 11, "0", " Hz", 0.0 },
        { 12, "75", " %", 0.75 },
        { 13, "12", "", 0.5 },
    };

    checkTypedValues (records, std::begin (cases), std::end (cases));
}
