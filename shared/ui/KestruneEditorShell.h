#pragma once

#include "KMod_Parameter.h"
#include "KestruneProcessorCore.h"
#include "KestruneSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune
{
/** What the editor shell reads and writes in its plug-in's processor besides JUCE's parameter
    interface. The processor outlives the editor, so references stay valid; linkTo() fills it
    from a processor of either plug-in. */
struct ProcessorLink
{
    juce::ChangeBroadcaster& changes;
    bool& mixLock;
    int32_t& uiWidth;
    int32_t& uiHeight;
    juce::String& presetName;
    /** One record per parameter: ranges and warps for typed values. */
    const KMod_Parameter* records;
    int numParameters;
    /** The plug-in's parameter table: units, captions and help texts. */
    const ParameterRow* rows;
    /** Names the preset folders. */
    juce::String pluginName;

    /** The engine value of a parameter as last recorded. */
    std::function<float (int)> engineValue;
    /** Polled by the editor's timer: true when parameters changed off the message thread. */
    std::function<bool()> takeChanges;
    /** Applies a preset file with the preset rules; an empty File loads nothing. */
    std::function<bool (const juce::File&)> setStateFromFile;
    /** The settings as one line of clipboard text. */
    std::function<juce::String()> getStateAsClipboardText;
    /** Applies pasted text with the preset rules; foreign or unparsable text changes nothing. */
    std::function<bool (const juce::String&)> setStateFromClipboardText;
    /** Names the preset after the chosen file and writes it; the reason when the write failed. */
    std::function<juce::Result (const juce::File&)> saveAsPresetFile;
};

/** The link to a processor of either plug-in. */
ProcessorLink linkTo (KestruneProcessorCore& p);

/** Which dimension a resize compares with the stored size and derives the scale from. */
enum class ScaleFrom
{
    width,
    height,
};

/** When a hover over the same entry repaints the hint strip. */
enum class HintRepaint
{
    /** Only when the hover number changes. */
    onNewNumber,
    /** Also when the hint text changes under an unchanged number. */
    onNewNumberOrText,
};

/** Per-editor constants of the shell. Rectangles are in base coordinates (scale 1). */
struct ShellConfig
{
    /** Size at scale 1; the defaults are the modulation editor's. */
    int baseWidth = 470;
    int baseHeight = 260;
    ScaleFrom scaleFrom = ScaleFrom::width;
    int minWidth = 313, maxWidth = 5405, minHeight = 173, maxHeight = 2990;
    float fixedAspectRatio = 1.8461538f;

    juce::Rectangle<float> hintArea;
    float hintFontHeight = 18.5f;
    /** Repainted when the hover changes. */
    juce::Rectangle<float> hintRepaintArea;
    /** Repainted when the mode description changes. */
    juce::Rectangle<float> modeRepaintArea;
    /** Hover number while nothing is under the mouse; none keeps the last hit's number. */
    std::optional<int> numberWhileNothingHovered;
    HintRepaint hintRepaint = HintRepaint::onNewNumberOrText;

    /** Shown on the presets button instead of an empty preset name; empty shows the name as is. */
    juce::String emptyPresetNameText;
    /** Family name of the label fonts (every font renders in the embedded typeface). */
    juce::String fontFamily = "FuturaTf";
    float mixLockedAlpha = 0.6f;
    /** The mix knob's help once the lock has been switched on or off by a click. */
    juce::String mixHelpLocked;
    juce::String mixHelpUnlocked;
    /** Appended to the version string on the editor's version line. */
    juce::String architectureSuffix;
};

/** The pattern both editors follow: proportional scaling with a resize corner, the hint strip
    that replaces tooltip windows, refresh from the processor, knobs and typed values, the mix
    lock, the preset bar and the preset menu.

    A concrete editor passes its look-and-feel to the constructor, creates its controls through
    the add... functions (the shell owns them, so they are destroyed before the look-and-feel),
    places them, lists its hover order and then calls finishConstruction(). */
class KestruneEditorShell : public juce::AudioProcessorEditor,
                            public juce::ChangeListener,
                            public juce::Slider::Listener,
                            public juce::ComboBox::Listener,
                            public juce::Button::Listener,
                            public juce::Label::Listener
{
public:
    static constexpr const char* kResizeCornerHint = "Click and drag on corner to resize plugin window";
    static constexpr const char* kPreviousPresetHint =
        "Click to select the previous preset in the preset list";
    static constexpr const char* kNextPresetHint = "Click to select the next preset in the preset list";

    ~KestruneEditorShell() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;

    /** Places every control at its base rectangle times the scale, each coordinate truncated. */
    void setBoundsControls();
    /** Copies values and texts from the processor, then sets the controls. */
    void updateParametersFromFilter();

    /** Rebuilds presetMenu and presetFiles from the three preset folders. */
    void updatePresetMenu();
    /** Copy (1), paste (2), save as (3) or load preset n - 4 (n >= 4); 0 does nothing. */
    void performPresetMenuItem (int itemNumber);
    /** Where a chosen menu item arrives; editor is null when the editor has gone meanwhile. */
    static void menuItemChosenCallback (int itemNumber, KestruneEditorShell* editor);
    /** What "Save as..." does once the dialog has returned a file: the preset name becomes the
        file's (cut to 31 characters when longer than 32), the preset is written, and the menu is
        rebuilt. A failed write is reported and leaves the name as it was; a preset saved where the
        menu does not look is reported too. */
    void saveChosenFile (const juce::File& chosen);

    float getScale() const noexcept { return scale; }
    /** Base coordinates to the current size, each coordinate truncated on its own. */
    juce::Rectangle<int> scaled (juce::Rectangle<float> base) const noexcept;

    /** Works out the hint text and hover number for where the mouse is now; true when the strip
        must be repainted. paint() calls it. */
    bool refreshHint();
    const juce::String& getHintText() const noexcept { return hintText; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    const juce::String& getModeDescription() const noexcept { return modeDescription; }
    /** Sets the text the hint strip shows when no control is hovered; a new mode index repaints
        the strip. */
    void setModeDescription (const juce::String& text, int modeIndex);

    KestruneSlider* getKnob (int index) const noexcept;
    juce::Label* getValueLabel (int index) const noexcept;
    juce::TextButton* getMixLockButton() const noexcept { return mixLockButton; }
    juce::TextButton* getPresetsButton() const noexcept { return presetsButton; }
    juce::ShapeButton* getPreviousPresetButton() const noexcept { return previousPresetButton; }
    juce::ShapeButton* getNextPresetButton() const noexcept { return nextPresetButton; }
    juce::ResizableCornerComponent& getResizeCorner() const noexcept { return *resizeCorner; }
    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }
    juce::LookAndFeel& getEditorLookAndFeel() const noexcept { return *lookAndFeel; }

    juce::File factoryPresetFolder, userPresetFolder, designerPresetFolder;
    juce::PopupMenu presetMenu;
    juce::Array<juce::File> presetFiles;
    int currentPresetIndex = -1;

protected:
    /** Everything a concrete editor passes in; lookAndFeel becomes JUCE's default at once. */
    KestruneEditorShell (juce::AudioProcessor& processor, ProcessorLink link, ShellConfig config,
                         std::unique_ptr<juce::LookAndFeel> lookAndFeel);

    /** Preset menu, resize corner, size, layout, change listening and value texts. */
    void finishConstruction();

    /** Takes ownership of a control, adds it, makes it visible and gives it the look-and-feel. */
    template <class ComponentType>
    ComponentType& addControl (std::unique_ptr<ComponentType> control)
    {
        auto& c = *control;
        addOwned (std::move (control));
        return c;
    }

    KestruneSlider& addKnob (int parameterIndex, juce::Colour body, juce::Colour pointer,
                             const juce::String& helpText);
    juce::Label& addValueLabel (int parameterIndex, juce::Colour textColour);
    juce::Label& addCaption (const juce::String& text, juce::Justification justification,
                             juce::Colour colour);
    /** The mix lock: a text-only toggle whose state starts from the processor's mixLock. */
    juce::TextButton& addMixLockButton (const juce::String& caption, juce::Colour textOn,
                                        juce::Colour textOff, const juce::String& helpText);
    /** The presets button and the two arrows. */
    void addPresetBar (juce::Colour textColour, const juce::String& helpText);

    /** Lays a control out at base rectangle times the scale; a label also gets its font height. */
    void place (juce::Component& control, juce::Rectangle<float> base, float labelFontHeight = 0.0f);
    /** Appends to the hover order of the hint strip. */
    void addHoverEntry (juce::Component& control, int number, bool withChildren);

    /** The presets button shows the processor's preset name. */
    void showPresetName();

    /** Unit stripped from typed values of a value label: the blank and the row's unit. */
    virtual juce::String getUnitSuffix (int parameterIndex) const;
    /** Everything an editor draws under its controls: background, header, version line. */
    virtual void paintBackground (juce::Graphics&) {}
    /** Sets the editor's own controls after knobs and value labels have been refreshed. */
    virtual void refreshControls (const std::vector<float>& values, const std::vector<float>& engineValues)
    {
        juce::ignoreUnused (values, engineValues);
    }
    /** A click on a button the shell does not handle. */
    virtual void otherButtonClicked (juce::Button*) {}
    /** Whether the mouse is over a control; tests without a display replace it. */
    virtual bool isUnderMouse (juce::Component& control, bool withChildren) const;
    /** The system clipboard as plain text; tests without a display replace both. */
    virtual void copyTextToClipboard (const juce::String& text);
    virtual juce::String getTextFromClipboard();
    /** Opens the save dialog in the folder; its choice goes to saveChosenFile. Tests replace it. */
    virtual void openSaveDialog (const juce::File& initialFolder);
    /** Tells the user something went wrong, without waiting for them. Tests replace it. */
    virtual void tellUser (const juce::String& title, const juce::String& message);

    juce::AudioProcessor& processor;
    ProcessorLink link;
    const ShellConfig config;

private:
    void addOwned (std::unique_ptr<juce::Component> control);
    void initialisePresetFolders();
    void mixLockClicked();
    void stepPreset (int direction);
    void copySettings();
    void pasteSettings();
    void saveSettingsAs();

    struct Placement
    {
        juce::Component* control;
        juce::Rectangle<float> base;
        float labelFontHeight;
    };

    struct HoverEntry
    {
        juce::Component* control;
        int number;
        bool withChildren;
    };

    // Declared first so that it is destroyed last, after every control drawn with it.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;

    juce::OwnedArray<juce::Component> controls;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;

    std::vector<KestruneSlider*> knobs;
    std::vector<juce::Label*> valueLabels;
    juce::TextButton* mixLockButton = nullptr;
    juce::TextButton* presetsButton = nullptr;
    juce::ShapeButton* previousPresetButton = nullptr;
    juce::ShapeButton* nextPresetButton = nullptr;

    std::vector<Placement> placements;
    std::vector<HoverEntry> hoverOrder;

    float scale = 1.0f;

    juce::String hintText;
    juce::String lastHintText;
    int hoverIndex = 0;
    int lastHoverIndex = -1;
    juce::String modeDescription;
    int lastModeIndex = -1;

    std::unique_ptr<juce::FileChooser> saveChooser;

    /** Host automation on the audio thread posts no change message; this timer looks for it. */
    class ChangePoller final : public juce::Timer
    {
    public:
        explicit ChangePoller (KestruneEditorShell& shellToPoll)
            : shell (shellToPoll)
        {
        }
        void timerCallback() override;

    private:
        KestruneEditorShell& shell;
    };

    ChangePoller changePoller{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneEditorShell)
};
} // namespace kestrune
