#include "KestruneEditorShell.h"
#include "KestrunePresetLibrary.h"

namespace kestrune
{
namespace
{
enum MenuItem
{
    kCopyItem = 1,
    kPasteItem = 2,
    kSaveItem = 3,
    kFirstPresetItem = 4
};

void addPresetNodes (juce::PopupMenu& menu, const std::vector<state::PresetNode>& nodes)
{
    for (const auto& node : nodes)
    {
        if (node.isGroup())
        {
            // Filled before it is added; an empty group still shows, as its folder exists.
            juce::PopupMenu group;
            addPresetNodes (group, node.children);
            menu.addSubMenu (node.name, group, true);
        }
        else
        {
            menu.addItem (kFirstPresetItem + node.index, node.name, true, false);
        }
    }
}
} // namespace

void KestruneEditorShell::initialisePresetFolders()
{
    factoryPresetFolder = getDefaultFileLocation (eFactory, link.pluginName);
    userPresetFolder = getDefaultFileLocation (eUser, link.pluginName);
    designerPresetFolder = getDefaultFileLocation (eDesigner, link.pluginName);
    state::createPresetFolders (factoryPresetFolder, userPresetFolder, designerPresetFolder);
}

void KestruneEditorShell::updatePresetMenu()
{
    presetMenu.clear();
    presetFiles.clear();

    // Factory presets installed system-wide join the user's copies; "Save as..." stays in the user folder.
    const auto library = state::scanPresetLibrary (
        userPresetFolder, state::factoryPresetFolders (factoryPresetFolder, link.pluginName),
        designerPresetFolder);

    presetMenu.addItem (kCopyItem, "Copy to clipboard");
    presetMenu.addItem (kPasteItem, "Paste from clipboard");
    presetMenu.addItem (kSaveItem, "Save as...");

    presetMenu.addSeparator();
    presetMenu.addSectionHeader ("USER PRESETS:");
    addPresetNodes (presetMenu, library.user);

    presetMenu.addSeparator();
    presetMenu.addSectionHeader ("KESTRUNE PRESETS:");
    addPresetNodes (presetMenu, library.factory);

    presetMenu.addSeparator();
    presetMenu.addSectionHeader ("DESIGNER PRESETS:");
    addPresetNodes (presetMenu, library.designer);

    presetFiles = library.presetFiles;
}

void KestruneEditorShell::menuItemChosenCallback (int itemNumber, KestruneEditorShell* editor)
{
    if (itemNumber != 0 && editor != nullptr)
        editor->performPresetMenuItem (itemNumber);
}

void KestruneEditorShell::performPresetMenuItem (int itemNumber)
{
    switch (itemNumber)
    {
        case 0:
            return;
        case kCopyItem:
            copySettings();
            return;
        case kPasteItem:
            pasteSettings();
            return;
        case kSaveItem:
            saveSettingsAs();
            return;
        default:
            break;
    }

    if (itemNumber < kFirstPresetItem)
        return;

    currentPresetIndex = itemNumber - kFirstPresetItem;
    link.setStateFromFile (state::presetFileAt (presetFiles, currentPresetIndex));
    showPresetName();

    if (presetsButton != nullptr)
        presetsButton->repaint();
}

void KestruneEditorShell::stepPreset (int direction)
{
    const int count = presetFiles.size();
    currentPresetIndex = direction < 0 ? state::previousPresetIndex (currentPresetIndex, count)
                                       : state::nextPresetIndex (currentPresetIndex, count);

    // An index outside the list hands over an empty file, which loads nothing.
    link.setStateFromFile (state::presetFileAt (presetFiles, currentPresetIndex));
    showPresetName();
}

void KestruneEditorShell::copySettings() { copyTextToClipboard (link.getStateAsClipboardText()); }

void KestruneEditorShell::pasteSettings()
{
    // Foreign or unparsable text changes nothing; the button is refreshed either way.
    link.setStateFromClipboardText (getTextFromClipboard());
    showPresetName();
}

void KestruneEditorShell::saveSettingsAs()
{
    // The dialog would open somewhere else and the preset land where the menu never looks.
    if (const auto problem = state::prepareUserPresetFolder (userPresetFolder); problem.isNotEmpty())
    {
        tellUser ("Could not save the preset", problem);
        return;
    }

    openSaveDialog (userPresetFolder);
}

void KestruneEditorShell::openSaveDialog (const juce::File& initialFolder)
{
    saveChooser = std::make_unique<juce::FileChooser> ("Save preset as...", initialFolder,
                                                       juce::String ("*") + state::kPresetExtension, true,
                                                       false, nullptr);

    const auto chooserFlags = juce::FileBrowserComponent::saveMode
                              | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;

    saveChooser->launchAsync (chooserFlags,
                              [safeThis = juce::Component::SafePointer<KestruneEditorShell> (this)] (
                                  const juce::FileChooser& chooser)
                              {
                                  // The editor may have closed while the dialog was open; a cancel returns no
                                  // file.
                                  if (safeThis == nullptr)
                                      return;

                                  const auto chosen = chooser.getResult();

                                  if (chosen != juce::File())
                                      safeThis->saveChosenFile (chosen);
                              });
}

void KestruneEditorShell::saveChosenFile (const juce::File& chosen)
{
    const auto previousName = link.presetName;
    const auto written = link.saveAsPresetFile (chosen);
    const auto target = state::presetSaveTarget (chosen);

    if (written.failed())
    {
        // The name would stand for a preset that does not exist.
        link.presetName = previousName;
        showPresetName();
        tellUser ("Could not save the preset", "\"" + target.name + "\" could not be saved as\n"
                                                   + target.file.getFullPathName() + "\n("
                                                   + written.getErrorMessage() + "). Nothing was changed.");
        return;
    }

    showPresetName();

    if (presetsButton != nullptr)
        presetsButton->repaint();

    updatePresetMenu();

    if (! presetFiles.contains (target.file))
        tellUser ("Preset saved outside the preset folders",
                  "\"" + target.name + "\" was saved as\n" + target.file.getFullPathName()
                      + "\nThe preset menu lists only the presets in\n" + userPresetFolder.getFullPathName()
                      + "\nand the other preset folders.");
}

void KestruneEditorShell::copyTextToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String KestruneEditorShell::getTextFromClipboard()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

void KestruneEditorShell::tellUser (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, this);
}
} // namespace kestrune
