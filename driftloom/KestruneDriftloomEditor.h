#pragma once

#include "KestruneDriftloom.h"
#include "KestruneEditorShell.h"

/** The modulation plug-in's editor: a row of five knobs, the mode selector with a description
    of the current mode in the hint strip, the mix lock, the preset bar, the header and the
    version line. Everything but the data below comes from the shell. */
class KestruneDriftloomEditor : public kestrune::KestruneEditorShell
{
public:
    /** The version the editor shows; the processor reports the same one to hosts. */
    static constexpr const char* driftloomVersionNumber = kestrune::driftloom::identity::kVersion;
    static constexpr int kModeParameter = KPlug_Driftloom::kMode;
    static constexpr int kNumModes = KPlug_Driftloom::kNumModes;

    explicit KestruneDriftloomEditor (KestruneDriftloomProcessor&);
    ~KestruneDriftloomEditor() override;

    void comboBoxChanged (juce::ComboBox*) override;

    /** Describes the mode the processor is in; a change of mode repaints the hint strip. */
    void setModModeString();

    /** The description of engine mode m (0 ... 10); modes beyond the table describe mode 0. */
    static juce::String describeMode (int m);

    /** The selector item that a normalised mode value stands for: floor (11 p), 0 for none. */
    static int modeItemFor (float normalisedMode) noexcept;

    juce::ComboBox& getModeSelector() const noexcept { return *modeSelector; }
    /** "Version " and the version, " Intel", a line break and our web address. */
    const juce::String& getVersionText() const noexcept { return versionText; }

protected:
    void paintBackground (juce::Graphics&) override;
    void refreshControls (const std::vector<float>& values, const std::vector<float>& engineValues) override;

private:
    void createControls();
    void selectModeItem (float normalisedMode);
    void applyStoredSize();
    void drawHeader (juce::Graphics&, float scale) const;

    juce::ComboBox* modeSelector = nullptr;
    juce::String versionText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneDriftloomEditor)
};
