#include "KestruneDriftloom.h"
#include "KestruneDriftloomLookAndFeel.h"
#include "KestruneEditorShell.h"
#include "KestruneGloamdeep.h"
#include "test_state_support.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
/** The smallest editor with a preset bar and a mix knob. */
class PresetEditor : public kestrune::KestruneEditorShell
{
public:
    explicit PresetEditor (KestruneDriftloom& p)
        : KestruneEditorShell (p, kestrune::linkTo (p), config(),
                               std::make_unique<KestruneDriftloomLookAndFeel>())
    {
        place (addKnob (0, juce::Colours::red, juce::Colours::black, "Mix"), { 20, 80, 70, 65 });
        addPresetBar (juce::Colours::white, "Presets");
        place (*getPresetsButton(), { 255, 175, 150, 22 });
        finishConstruction();
    }

    static kestrune::ShellConfig config()
    {
        kestrune::ShellConfig c;
        c.emptyPresetNameText = "Default";
        return c;
    }

    void comboBoxChanged (juce::ComboBox*) override {}
    void copyTextToClipboard (const juce::String& text) override { clipboard = text; }
    juce::String getTextFromClipboard() override { return clipboard; }
    void openSaveDialog (const juce::File& initialFolder) override { dialogsOpened.add (initialFolder); }
    void tellUser (const juce::String& title, const juce::String& message) override
    {
        told.add (title + ": " + message);
    }

    juce::String clipboard;
    juce::Array<juce::File> dialogsOpened;
    juce::StringArray told;
};

/** Every file below a folder with its contents, for checking that nothing changed. */
std::map<juce::String, juce::String> contentsBelow (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true))
        contents[f.getRelativePathFrom (folder)] = f.loadFileAsString();
    return contents;
}

/** Makes file writes fail past a few bytes, as a full disk does, for as long as it lives. */
class ScopedFullDisk
{
public:
    ScopedFullDisk()
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 16;
        setrlimit (RLIMIT_FSIZE, &small);
    }
    ~ScopedFullDisk()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

/** Runs as an unprivileged user while it lives when the tests run as root, who may write anywhere. */
class ScopedUnprivileged
{
public:
    ScopedUnprivileged()
        : wasRoot (geteuid() == 0)
    {
        if (wasRoot)
            active = setegid (65534) == 0 && seteuid (65534) == 0;
    }
    ~ScopedUnprivileged()
    {
        if (wasRoot)
        {
            EXPECT_EQ (seteuid (0), 0);
            EXPECT_EQ (setegid (0), 0);
        }
    }

    const bool wasRoot;
    bool active = false;
};

/** The menu as text: items with their numbers, sub-menus in brackets. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add ("-");
        else if (item.isSectionHeader)
            parts.add (item.text);
        else if (item.subMenu != nullptr)
            parts.add (item.text + "{" + describe (*item.subMenu) + "}");
        else
            parts.add (item.text + "=" + juce::String (item.itemID) + (item.isEnabled ? "" : "(disabled)")
                       + (item.isTicked ? "(ticked)" : ""));
    }

    return parts.joinIntoString (" ");
}

class UiPresetMenu : public ::testing::Test
{
protected:
    /** A preset whose parameters differ from the defaults, saved under its own name. */
    juce::File writePreset (const juce::File& folder, const juce::String& name, float mix, float rate)
    {
        folder.createDirectory();
        KestruneDriftloom source;
        source.setParameter (0, mix);
        source.setParameter (1, rate);
        const auto file = folder.getChildFile (name + ".kpreset");
        EXPECT_TRUE (source.saveAsPresetFile (file));
        return file;
    }

    juce::File user() const { return presets.folder ("KestruneDriftloom", "User"); }
    juce::File factory() const { return presets.folder ("KestruneDriftloom", "Factory"); }
    juce::File designer() const { return presets.folder ("KestruneDriftloom", "Designer"); }

    uitest::ScopedPresetRoot presets;
    KestruneDriftloom processor;
};
} // namespace

TEST_F (UiPresetMenu, NumbersFollowTheWalkAcrossSectionsAndSubMenus)
{
    writePreset (user(), "Alpha", 0.1f, 0.1f);
    writePreset (user().getChildFile ("Zeta"), "Z1", 0.2f, 0.2f);
    writePreset (user().getChildFile ("Zeta").getChildFile ("Deep"), "D1", 0.3f, 0.3f);
    user().getChildFile ("Empty").createDirectory();
    writePreset (factory(), "F1", 0.4f, 0.4f);
    writePreset (designer(), "Alpha", 0.5f, 0.5f);
    writePreset (designer().getChildFile ("Group"), "G1", 0.6f, 0.6f);

    PresetEditor editor (processor);

    EXPECT_EQ (
        describe (editor.presetMenu),
        "Copy to clipboard=1 Paste from clipboard=2 Save as...=3 - USER PRESETS: Empty{} "
        "Zeta{Deep{D1=4} Z1=5} Alpha=6 - KESTRUNE PRESETS: F1=7 - DESIGNER PRESETS: Alpha=8 Group{G1=9}");

    ASSERT_EQ (editor.presetFiles.size(), 6);
    EXPECT_EQ (editor.presetFiles[0], user().getChildFile ("Zeta/Deep/D1.kpreset"));
    EXPECT_EQ (editor.presetFiles[3], factory().getChildFile ("F1.kpreset"));
    EXPECT_EQ (editor.presetFiles[4], designer().getChildFile ("Alpha.kpreset"));
}

TEST_F (UiPresetMenu, ChoosingAPresetLoadsIt)
{
    writePreset (user(), "Slow", 0.2f, 0.3f);
    writePreset (factory(), "Fast", 0.7f, 0.9f);
    PresetEditor editor (processor);

    kestrune::KestruneEditorShell::menuItemChosenCallback (5, &editor);
    EXPECT_EQ (editor.currentPresetIndex, 1);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.7f);
    EXPECT_FLOAT_EQ (processor.getParameter (1), 0.9f);
    EXPECT_EQ (processor.presetName, "Fast");
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Fast");

    // Dismissing the menu, or a menu whose editor has gone, does nothing.
    kestrune::KestruneEditorShell::menuItemChosenCallback (0, &editor);
    kestrune::KestruneEditorShell::menuItemChosenCallback (4, nullptr);
    EXPECT_EQ (editor.currentPresetIndex, 1);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.7f);

    // A number past the list loads nothing but still moves the index.
    editor.performPresetMenuItem (9);
    EXPECT_EQ (editor.currentPresetIndex, 5);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.7f);
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Fast");
}

TEST_F (UiPresetMenu, ArrowsStepThroughEverySectionAndWrap)
{
    writePreset (user(), "U1", 0.1f, 0.1f);
    writePreset (factory(), "F1", 0.2f, 0.2f);
    writePreset (designer(), "D1", 0.3f, 0.3f);
    PresetEditor editor (processor);
    auto& next = *editor.getNextPresetButton();
    auto& previous = *editor.getPreviousPresetButton();

    const struct
    {
        juce::Button* arrow;
        int index;
        const char* name;
        float mix;
    } steps[] = {
        { &next, 0, "U1", 0.1f }, { &next, 1, "F1", 0.2f },     { &next, 2, "D1", 0.3f },
        { &next, 0, "U1", 0.1f }, { &previous, 2, "D1", 0.3f }, { &previous, 1, "F1", 0.2f },
    };

    for (const auto& step : steps)
    {
        editor.buttonClicked (step.arrow);
        EXPECT_EQ (editor.currentPresetIndex, step.index) << step.name;
        EXPECT_EQ (editor.getPresetsButton()->getButtonText(), step.name);
        EXPECT_FLOAT_EQ (processor.getParameter (0), step.mix) << step.name;
    }

    // From no choice at all, previous starts at the last preset.
    PresetEditor fresh (processor);
    fresh.buttonClicked (fresh.getPreviousPresetButton());
    EXPECT_EQ (fresh.currentPresetIndex, 2);
}

TEST_F (UiPresetMenu, CopyThenPasteRestoresTheSettings)
{
    PresetEditor editor (processor);
    processor.setParameter (0, 0.25f);
    processor.setParameter (3, 0.8f);
    processor.presetName = "Copied";

    editor.performPresetMenuItem (1);
    EXPECT_EQ (editor.clipboard, processor.getStateAsClipboardText());
    EXPECT_TRUE (editor.clipboard.startsWith ("<KestruneDriftloom "));

    processor.setParameter (0, 0.9f);
    processor.setParameter (3, 0.1f);
    processor.presetName = "Other";

    editor.performPresetMenuItem (2);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (processor.getParameter (3), 0.8f);
    EXPECT_EQ (processor.presetName, "Copied");
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Copied");

    // The mix lock keeps the mix through a paste.
    processor.mixLock = true;
    processor.setParameter (0, 0.6f);
    processor.setParameter (3, 0.2f);
    editor.performPresetMenuItem (2);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.6f);
    EXPECT_FLOAT_EQ (processor.getParameter (3), 0.8f);
}

TEST_F (UiPresetMenu, ForeignOrBrokenClipboardTextChangesNothing)
{
    KestruneGloamdeep other;
    const juce::String texts[] = {
        other.getStateAsClipboardText(),
        "not a document at all",
        "<KestruneDriftloom wetDry=\"0.9\"",
        "",
    };

    PresetEditor editor (processor);
    processor.setParameter (0, 0.33f);
    processor.presetName = "Kept";

    for (const auto& text : texts)
    {
        editor.clipboard = text;
        editor.performPresetMenuItem (2);
        EXPECT_FLOAT_EQ (processor.getParameter (0), 0.33f) << text;
        EXPECT_EQ (processor.presetName, "Kept") << text;
        EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Kept") << text;
    }
}

TEST_F (UiPresetMenu, SystemWideFactoryPresetsJoinTheMenuOnce)
{
    // As installed from a package: no preset root, a user data folder and a system data folder.
    statetest::ScopedEnvironment noRoot ("KESTRUNE_PRESET_ROOT", nullptr);
    const auto home = presets.root.getChildFile ("home");
    const auto system = presets.root.getChildFile ("system");
    home.createDirectory();
    statetest::ScopedEnvironment dataHome ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8());
    statetest::ScopedEnvironment dataDirs ("XDG_DATA_DIRS", system.getFullPathName().toRawUTF8());
    const auto below = [] (const juce::File& data, const char* kind)
    { return data.getChildFile ("Kestrune Audio/KestruneDriftloom/Presets").getChildFile (kind); };

    writePreset (below (home, "Factory"), "Shared", 0.2f, 0.2f);
    writePreset (below (system, "Factory"), "Shared", 0.9f, 0.9f);
    writePreset (below (system, "Factory").getChildFile ("Bank"), "Boxed", 0.3f, 0.3f);
    writePreset (below (home, "User"), "Mine", 0.4f, 0.4f);

    PresetEditor editor (processor);
    EXPECT_EQ (
        describe (editor.presetMenu),
        "Copy to clipboard=1 Paste from clipboard=2 Save as...=3 - USER PRESETS: Mine=4 - KESTRUNE PRESETS: "
        "Bank{Boxed=5} Shared=6 - DESIGNER PRESETS:");

    editor.performPresetMenuItem (6);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.2f) << "the user's copy wins";
    editor.performPresetMenuItem (5);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.3f);

    // The editor's folders, and so "Save as...", stay in the user's data folder.
    EXPECT_EQ (editor.userPresetFolder, below (home, "User"));
    EXPECT_TRUE (below (home, "Designer").isDirectory());
    EXPECT_FALSE (below (system, "User").exists() || below (system, "Designer").exists());
}

TEST_F (UiPresetMenu, SaveAs)
{
    PresetEditor editor (processor);
    processor.setParameter (2, 0.75f);

    const juce::String forty = "A preset name that is forty letters long";
    ASSERT_EQ (forty.length(), 40);
    const juce::String thirtyTwo = forty.substring (0, 32);

    struct Case
    {
        juce::String chosen;
        juce::String name;
        juce::String file;
    } cases[] = {
        { forty + ".kpreset", forty.substring (0, 31), forty.substring (0, 31) + ".kpreset" },
        { thirtyTwo, thirtyTwo, thirtyTwo + ".kpreset" },
        { "Short.txt", "Short", "Short.kpreset" },
    };

    for (const auto& c : cases)
    {
        editor.saveChosenFile (user().getChildFile (c.chosen));

        const auto written = user().getChildFile (c.file);
        EXPECT_TRUE (written.existsAsFile()) << c.chosen;
        EXPECT_EQ (processor.presetName, c.name);
        EXPECT_EQ (editor.getPresetsButton()->getButtonText(), c.name);
        EXPECT_TRUE (editor.presetFiles.contains (written)) << "the menu was rebuilt";
        EXPECT_TRUE (describe (editor.presetMenu).contains (c.name));
    }

    // Saving over an existing preset lists it once.
    const int before = editor.presetFiles.size();
    editor.saveChosenFile (user().getChildFile ("Short.kpreset"));
    EXPECT_EQ (editor.presetFiles.size(), before);

    // The saved file loads back as it was.
    processor.setParameter (2, 0.1f);
    editor.performPresetMenuItem (4 + editor.presetFiles.indexOf (user().getChildFile ("Short.kpreset")));
    EXPECT_FLOAT_EQ (processor.getParameter (2), 0.75f);
}

TEST_F (UiPresetMenu, AFailedSaveIsToldAndChangesNothing)
{
    writePreset (user(), "One", 0.1f, 0.1f);
    PresetEditor editor (processor);
    processor.presetName = "Before";
    const auto menuBefore = describe (editor.presetMenu);

    editor.saveChosenFile (presets.root.getChildFile ("no such folder/deeper/Lost.kpreset"));

    EXPECT_EQ (processor.presetName, "Before");
    EXPECT_EQ (editor.getPresetsButton()->getButtonText(), "Before");
    EXPECT_EQ (describe (editor.presetMenu), menuBefore);
    EXPECT_EQ (editor.presetFiles.size(), 1);
    ASSERT_EQ (editor.told.size(), 1);
    EXPECT_TRUE (editor.told[0].startsWith ("Could not save the preset: \"Lost\" could not be saved as"))
        << editor.told[0];
}

TEST_F (UiPresetMenu, SaveOpensInTheUserFolderOrSaysWhyItCannot)
{
    // The normal case: the dialog opens where the menu lists the presets.
    {
        PresetEditor editor (processor);
        editor.performPresetMenuItem (3);
        EXPECT_EQ (editor.dialogsOpened, (juce::Array<juce::File>{ user() }));
        EXPECT_TRUE (editor.told.isEmpty());
    }

    // A user folder deleted meanwhile is made again.
    {
        PresetEditor editor (processor);
        user().deleteRecursively();
        editor.performPresetMenuItem (3);
        EXPECT_TRUE (user().isDirectory());
        EXPECT_EQ (editor.dialogsOpened.size(), 1);
    }

    // A file, or a link to one, where the folder should be: nothing is opened, written or moved.
    for (const bool asLink : { false, true })
    {
        user().deleteRecursively();
        const auto kept = presets.root.getChildFile ("kept.txt");
        kept.replaceWithText ("the user's own notes");
        if (asLink)
            ASSERT_TRUE (kept.createSymbolicLink (user(), true));
        else
            ASSERT_TRUE (kept.copyFileTo (user()));
        const auto before = contentsBelow (presets.root);

        PresetEditor editor (processor);
        processor.presetName = "Mine";
        editor.performPresetMenuItem (3);

        EXPECT_TRUE (editor.dialogsOpened.isEmpty()) << asLink;
        ASSERT_EQ (editor.told.size(), 1) << asLink;
        EXPECT_TRUE (editor.told[0].contains (user().getFullPathName() + "\nis not a folder"))
            << editor.told[0];
        EXPECT_EQ (contentsBelow (presets.root), before) << asLink;
        EXPECT_EQ (processor.presetName, "Mine");
        user().deleteFile();
    }
}

TEST_F (UiPresetMenu, APresetSavedWhereTheMenuDoesNotLookIsTold)
{
    PresetEditor editor (processor);
    const auto outside = presets.root.getChildFile ("Elsewhere.kpreset");

    editor.saveChosenFile (outside);

    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (processor.presetName, "Elsewhere");
    ASSERT_EQ (editor.told.size(), 1);
    EXPECT_TRUE (editor.told[0].startsWith ("Preset saved outside the preset folders")) << editor.told[0];

    // Inside the folders nothing needs saying.
    editor.told.clear();
    editor.saveChosenFile (user().getChildFile ("Pads/Inside"));
    EXPECT_TRUE (editor.told.size() == 1 && editor.told[0].startsWith ("Could not save"))
        << "no Pads folder yet";
    user().getChildFile ("Pads").createDirectory();
    editor.told.clear();
    editor.saveChosenFile (user().getChildFile ("Pads/Inside"));
    EXPECT_TRUE (editor.told.isEmpty()) << editor.told.joinIntoString ("|");
    EXPECT_TRUE (editor.presetFiles.contains (user().getChildFile ("Pads/Inside.kpreset")));
}

TEST_F (UiPresetMenu, AnUnwritableFolderOrAFullDiskLosesNothing)
{
    const auto old = writePreset (user(), "Old", 0.25f, 0.5f);
    const auto oldText = old.loadFileAsString();
    PresetEditor editor (processor);
    processor.setParameter (0, 0.9f);
    processor.presetName = "Current";

    struct Case
    {
        const char* what;
        const char* chosen;
    } const cases[] = { { "a new preset", "New.kpreset" }, { "over the old one", "Old.kpreset" } };

    // No permission to write in the folder.
    ASSERT_TRUE (user().setReadOnly (true));
    for (const auto& c : cases)
    {
        editor.told.clear();
        {
            ScopedUnprivileged unprivileged;
            ASSERT_TRUE (unprivileged.active || ! unprivileged.wasRoot);
            editor.saveChosenFile (user().getChildFile (c.chosen));
        }
        ASSERT_EQ (editor.told.size(), 1) << c.what;
        EXPECT_TRUE (editor.told[0].contains ("Nothing was changed")) << editor.told[0];
        EXPECT_EQ (processor.presetName, "Current") << c.what;
        EXPECT_EQ (contentsBelow (user()),
                   (std::map<juce::String, juce::String>{ { "Old.kpreset", oldText } }))
            << c.what;
    }
    ASSERT_TRUE (user().setReadOnly (false));

    // A full disk: the write stops part way, the old preset stays whole and no scrap is left.
    for (const auto& c : cases)
    {
        editor.told.clear();
        {
            ScopedFullDisk full;
            editor.saveChosenFile (user().getChildFile (c.chosen));
        }
        ASSERT_EQ (editor.told.size(), 1) << c.what;
        EXPECT_EQ (processor.presetName, "Current") << c.what;
        EXPECT_EQ (contentsBelow (user()),
                   (std::map<juce::String, juce::String>{ { "Old.kpreset", oldText } }))
            << c.what;
        EXPECT_EQ (user().findChildFiles (juce::File::findFiles, false, "*").size(), 1) << c.what;
    }

    // With room again the save goes through.
    editor.told.clear();
    editor.saveChosenFile (user().getChildFile ("Old.kpreset"));
    EXPECT_TRUE (editor.told.isEmpty()) << editor.told.joinIntoString ("|");
    EXPECT_NE (old.loadFileAsString(), oldText);
    EXPECT_EQ (processor.presetName, "Old");
}

TEST_F (UiPresetMenu, AFileAddedMeanwhileIsListedOnlyAfterARebuild)
{
    PresetEditor editor (processor);
    writePreset (user(), "Later", 0.5f, 0.5f);

    EXPECT_TRUE (editor.presetFiles.isEmpty());
    editor.updatePresetMenu();
    EXPECT_EQ (editor.presetFiles.size(), 1);
}
