// Every selector of both editors across its whole range: at 0, at each step and at 1 it shows the
// text a user can read. Where no item matches the value, the selector draws its text for no
// selection exactly as it draws the item of that name: same colour, font and place, pixel for pixel.

#include "KestruneDriftloom.h"
#include "KestruneDriftloomEditor.h"
#include "KestruneGloamdeep.h"
#include "KestruneGloamdeepEditor.h"
#include "test_editor_support.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using editortest::runMessages;

struct Selector
{
    const char* name;
    int parameter;
    int steps;
    /** Item texts by ID; IDs not listed have no item. */
    std::map<int, const char*> items;
    const char* nothingSelected;
    /** The ID whose item carries the same text as the no-selection text. */
    int sameTextId;
};

/** How many pixels of the image are close to the colour. */
int pixelsNear (const juce::Image& image, juce::Colour colour)
{
    return uitest::countNear (image, image.getBounds(), colour, 40);
}

/** Where the two images differ, as "x,y" of the first differing pixel, or empty when they are equal. */
std::string firstDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return "size";

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return std::to_string (x) + "," + std::to_string (y);

    return {};
}

/** Sets the selector's parameter as a host would, lets the editor refresh, and snaps the selector. */
juce::Image showValue (juce::AudioProcessor& processor, juce::ComboBox& box, int parameter, float value)
{
    processor.setParameter (parameter, value);
    runMessages();
    return box.createComponentSnapshot (box.getLocalBounds());
}

/** Every value k / steps for k = 0 ... steps, which includes both ends. */
void checkEveryStep (juce::AudioProcessor& processor, juce::ComboBox& box, const Selector& s,
                     const juce::String& snapshotPrefix)
{
    const auto textColour = box.findColour (juce::ComboBox::textColourId);
    const auto reference = showValue (processor, box, s.parameter, (float) s.sameTextId / (float) s.steps);
    ASSERT_EQ (box.getText(), s.nothingSelected) << s.name << ": the reference item";
    ASSERT_GT (pixelsNear (reference, textColour), 20) << s.name << ": the reference item shows";

    for (int k = 0; k <= s.steps; ++k)
    {
        const float value = (float) k / (float) s.steps;
        const auto image = showValue (processor, box, s.parameter, value);
        const int id = (int) std::floor (value * (float) s.steps);
        const auto item = s.items.find (id);
        const auto where =
            std::string (s.name) + " at " + std::to_string (k) + "/" + std::to_string (s.steps);

        EXPECT_GT (pixelsNear (image, textColour), 20) << where << ": text in the selector's colour";

        if (item != s.items.end())
        {
            EXPECT_EQ (box.getText(), item->second) << where;
            continue;
        }

        EXPECT_EQ (box.getSelectedId(), 0) << where;
        EXPECT_EQ (box.getText(), "") << where;
        EXPECT_EQ (firstDifference (image, reference), "")
            << where << ": drawn as \"" << s.nothingSelected << "\" is when selected";
        uitest::saveSnapshot (image, snapshotPrefix + juce::String (k));
    }
}

class EditorSelectors : public ::testing::Test
{
protected:
    uitest::ScopedPresetRoot presets;
};
} // namespace

TEST_F (EditorSelectors, DriftloomModeIsReadableAtEveryValue)
{
    const Selector mode{ "Driftloom mode",
                         5,
                         11,
                         { { 1, "Up" },
                           { 2, "Up/Down" },
                           { 3, "TZF+" },
                           { 4, "TZF-" },
                           { 5, "Tri" },
                           { 6, "Ocho" },
                           { 7, "Doubler" },
                           { 8, "VariUp" },
                           { 9, "VariUpDown" },
                           { 10, "Ensemble360" },
                           { 11, "Symphonic" } },
                         "Up",
                         1 };

    KestruneDriftloom processor;
    editortest::Hoverable<KestruneDriftloomEditor> editor (processor);
    editortest::HostRecorder host (processor);

    checkEveryStep (processor, editor.getModeSelector(), mode, "driftloom-mode-");

    // Showing a value sends nothing back.
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorSelectors, GloamdeepSelectorsAreReadableAtEveryValue)
{
    const Selector mode{ "Gloamdeep mode",
                         13,
                         24,
                         { { 1, "Gemini" },
                           { 2, "Hydra" },
                           { 3, "Centaurus" },
                           { 4, "Sagittarius" },
                           { 5, "Great Annihilator" },
                           { 6, "Andromeda" },
                           { 7, "Lyra" },
                           { 8, "Capricorn" },
                           { 9, "Triangulum" },
                           { 10, "Large Magellanic Cloud" },
                           { 11, "Cirrus Major" },
                           { 12, "Cirrus Minor" },
                           { 13, "Cassiopeia" },
                           { 14, "Orion" },
                           { 15, "Aquarius" },
                           { 16, "Pisces" },
                           { 17, "Scorpio" },
                           { 18, "Libra" },
                           { 19, "Leo" },
                           { 20, "Virgo" },
                           { 21, "Pleiades" } },
                         "Gemini",
                         1 };
    const Selector sync{ "Gloamdeep delay sync",
                         1,
                         4,
                         { { 1, "Msec" }, { 2, "Note" }, { 3, "Dotted" }, { 4, "Triplet" } },
                         "Msec",
                         1 };

    KestruneGloamdeep processor;
    editortest::Hoverable<KestruneGloamdeepEditor> editor (processor);

    checkEveryStep (processor, editor.getModeSelector(), mode, "gloamdeep-mode-");
    checkEveryStep (processor, editor.getDelaySyncSelector(), sync, "gloamdeep-sync-");
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
