#pragma once

#include "KestruneEditorShell.h"
#include "KestruneGloamdeep.h"
#include "KestruneGloamdeepLookAndFeel.h"

/** The reverb/delay plug-in's editor: five coloured panels of knobs, the delay time that turns
    into a note value while the delay is synced, the CLEAR button, the mode and delay sync
    selectors, the preset bar, the header and the version line. */
class KestruneGloamdeepEditor : public kestrune::KestruneEditorShell
{
public:
    static constexpr const char* kVersionNumber = kestrune::gloamdeep::identity::kVersion;

    explicit KestruneGloamdeepEditor (KestruneGloamdeepProcessor&);
    ~KestruneGloamdeepEditor() override;

    void comboBoxChanged (juce::ComboBox*) override;

    /** Describes the mode the processor is in; a change of mode repaints the hint strip. */
    void setModModeString();

    /** The description of engine mode m; 21 and above share one. */
    static juce::String describeMode (int m);

    juce::ComboBox& getModeSelector() const noexcept { return *modeSelector; }
    juce::ComboBox& getDelaySyncSelector() const noexcept { return *delaySyncSelector; }
    juce::TextButton& getClearButton() const noexcept { return *clearButton; }
    /** "Version " and the version, " Intel " with the hosting format, our web address, each on its own line.
     */
    const juce::String& getVersionText() const noexcept { return versionText; }

protected:
    void paintBackground (juce::Graphics&) override;
    void refreshControls (const std::vector<float>& values, const std::vector<float>& engineValues) override;
    void otherButtonClicked (juce::Button*) override;

private:
    void createKnobsAndValueLabels();
    void createOtherControls();
    void createHoverOrder();

    /** Shows the delay time in milliseconds, or the note value while the delay is synced. */
    void updateDelayDisplay (float delaySyncEngineValue);
    void clearClicked();
    void drawHeader (juce::Graphics&, float scale) const;
    /** Sends a value inside its own change gesture, as a user's edit. */
    void sendEdit (int parameterIndex, float value);

    KestruneGloamdeepProcessor& gloamdeep;
    juce::ComboBox* modeSelector = nullptr;
    juce::ComboBox* delaySyncSelector = nullptr;
    juce::TextButton* clearButton = nullptr;
    juce::String versionText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneGloamdeepEditor)
};
