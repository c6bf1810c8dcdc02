#pragma once

#include "KMod_Parameter.h"
#include "KestruneValueText.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The rotary knob of both editors. Its value is the parameter's normalised value. */
class KestruneSlider : public juce::Slider
{
public:
    /** Mapping mode that makes a skewed range symmetric about its centre. */
    static constexpr int kCentreSymmetric = 1;

    explicit KestruneSlider (const juce::String& nameOfComponent);
    ~KestruneSlider() override;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    /** kCentreSymmetric, or anything else for the standard mapping. */
    int mappingMode = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneSlider)
};

namespace kestrune
{
/** The parameter index a knob or value label stands for, read from its component name. */
int parameterIndexOf (const juce::Component& control);

/** Prefix of the component IDs that tell hosts which parameter a control edits. */
inline constexpr const char* kParameterIdPrefix = "KParam";

/** The parameter index in a "KParam<n>" component ID, or -1 for any other ID. */
int parameterIndexFromComponentID (const juce::String& componentID);

/** Knob set-up shared by both editors. The knob is not added to a parent here. */
void configureKnob (KestruneSlider& knob, int parameterIndex, float value, float defaultValue,
                    juce::LookAndFeel& lookAndFeel);

/** Value-label set-up shared by both editors; textColour also colours the text while editing. */
void configureValueLabel (juce::Label& label, int parameterIndex, const juce::String& text,
                          juce::Colour textColour, juce::LookAndFeel& lookAndFeel);
} // namespace kestrune
