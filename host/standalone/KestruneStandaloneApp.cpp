// The Standalone application of either plug-in: JUCE's window and plug-in holder, with our own
// reader behind "Load a saved state...". JUCE's reads any file whole, so a FIFO or a huge file
// picked there hangs the application.

#include "KestruneSavedStateFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
enum OptionsItem
{
    kAudioSettingsItem = 1,
    kSaveStateItem = 2,
    kLoadStateItem = 3,
    kResetItem = 4
};

class KestruneStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    ~KestruneStandaloneWindow() override { loadChooser.reset(); }

private:
    // The options button's menu, with the items JUCE's window offers.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (kAudioSettingsItem, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (kSaveStateItem, TRANS ("Save current state..."));
        menu.addItem (kLoadStateItem, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (kResetItem, TRANS ("Reset to default state"));
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            juce::ModalCallbackFunction::forComponent (menuChosen, this));
    }

    static void menuChosen (int item, KestruneStandaloneWindow* window)
    {
        if (window == nullptr || item == 0)
            return;

        if (item == kLoadStateItem)
            window->askForStateToLoad();
        else
            window->handleMenuResult (item);
    }

    void askForStateToLoad()
    {
        loadChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"),
                                                           pluginHolder->getLastFile(), juce::String());

        loadChooser->launchAsync (
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [safeThis = juce::Component::SafePointer<KestruneStandaloneWindow> (this)] (
                const juce::FileChooser& chooser)
            {
                const auto chosen = chooser.getResult();

                if (safeThis == nullptr || chosen == juce::File() || safeThis->getAudioProcessor() == nullptr)
                    return;

                safeThis->pluginHolder->setLastFile (chooser);
                const auto result = kestrune::loadSavedStateFile (*safeThis->getAudioProcessor(), chosen);

                if (result != kestrune::SavedStateLoad::loaded)
                    juce::AlertWindow::showMessageBoxAsync (
                        juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                        kestrune::describeSavedStateLoad (result, chosen));
            });
    }

    std::unique_ptr<juce::FileChooser> loadChooser;
};

class KestruneStandaloneApp final : public juce::JUCEApplication
{
public:
    KestruneStandaloneApp()
    {
        // Where earlier releases kept the Standalone's settings, so they carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<KestruneStandaloneWindow> (getApplicationName(), background,
                                                             settings.getUserSettings(), false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open dialog closes first; the quit is asked again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
            return;
        }

        quit();
    }

private:
    juce::ApplicationProperties settings;
    std::unique_ptr<KestruneStandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new KestruneStandaloneApp(); }
