// The built bundles open their own editors in a host: each at its default size, again after
// closing, side by side in two instances, and while the host processes audio and moves
// parameters.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace
{
struct EditorCase
{
    const char* name;
    const char* vst3Bundle;
    int defaultWidth, defaultHeight;
    /** The mode parameter, which the host moves while it holds an editor it has not shown... */
    const char* modeParameter;
    /** ... to this value, and what it reads afterwards. The plug-ins' editors exist only while
        the host has attached their view to a window, so nothing refreshes the value here; the
        attached editor's refresh is the VST3 host test's. */
    float hostValue, afterRefresh;
};

const EditorCase kDriftloom{ "driftloom", KESTRUNE_DRIFTLOOM_VST3, 470, 260, "Mode", 0.52f, 0.52f };
const EditorCase kGloamdeep{ "gloamdeep", KESTRUNE_GLOAMDEEP_VST3, 820, 435, "Mode", 0.52f, 0.52f };

/** Settings of a state the host restores, each on a value of the editor's menus. Restoring a
    note-synced delay writes the synced time back to Delay_Ms inside the plug-in. */
std::vector<std::pair<const char*, float>> restoredSettings (const EditorCase& c)
{
    if (&c == &kGloamdeep)
        return { { "DelaySync", 0.5f }, { "DelayNote", 4.0f / 7.0f }, { "Mix", 0.4f } };
    return { { "Mode", 3.0f / 11.0f }, { "depth", 0.75f } };
}

juce::AudioPluginFormat& vst3Format()
{
    static juce::AudioPluginFormatManager manager;
    if (manager.getNumFormats() == 0)
        manager.addDefaultFormats();
    for (int i = 0; i < manager.getNumFormats(); ++i)
        if (manager.getFormat (i)->getName() == "VST3")
            return *manager.getFormat (i);
    throw std::runtime_error ("no VST3 hosting");
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (const EditorCase& c)
{
    juce::OwnedArray<juce::PluginDescription> types;
    vst3Format().findAllTypesForFile (types, c.vst3Bundle);
    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = vst3Format().createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

void runMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

/** The gestures a plug-in opens at its host: each one reads as an edit made by the user. */
struct GestureRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begun.push_back (index);
    }

    std::vector<int> begun;
};

class HostedEditor : public ::testing::TestWithParam<const EditorCase*>
{
protected:
    const EditorCase& plugin() const { return *GetParam(); }
};
} // namespace

TEST_P (HostedEditor, OpensAtItsDefaultSizeAndAgainAfterClosing)
{
    auto instance = instantiate (plugin());
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr) << opening;
        runMessages();

        // The generic editor would size itself to its parameter list; ours has a fixed size.
        EXPECT_EQ (editor->getWidth(), plugin().defaultWidth) << opening;
        EXPECT_EQ (editor->getHeight(), plugin().defaultHeight) << opening;
    }
}

TEST_P (HostedEditor, TwoInstancesKeepTheirEditorsApart)
{
    auto first = instantiate (plugin());
    auto second = instantiate (plugin());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> firstEditor (first->createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second->createEditor());
    ASSERT_NE (firstEditor, nullptr);
    ASSERT_NE (secondEditor, nullptr);
    runMessages();

    // Each editor makes its look the default; closing one must leave the other intact.
    firstEditor.reset();
    first.reset();
    runMessages();

    EXPECT_EQ (secondEditor->getWidth(), plugin().defaultWidth);
    auto image = secondEditor->createComponentSnapshot (secondEditor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), plugin().defaultWidth);

    secondEditor.reset();
    runMessages();
}

TEST_P (HostedEditor, AnOpenEditorFollowsHostAutomation)
{
    auto instance = instantiate (plugin());
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessorParameter* mode = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (100) == plugin().modeParameter)
            mode = p;
    ASSERT_NE (mode, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);

    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    mode->setValueNotifyingHost (plugin().hostValue);

    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        instance->processBlock (buffer, midi);
        runMessages();
    }

    EXPECT_NEAR (mode->getValue(), plugin().afterRefresh, 1e-6f);

    instance->releaseResources();
    editor.reset();
    runMessages();
}

TEST_P (HostedEditor, RestoredStateReachesTheHostAsNoEditWhenTheEditorOpens)
{
    auto source = instantiate (plugin());
    ASSERT_NE (source, nullptr);
    for (const auto& [name, value] : restoredSettings (plugin()))
    {
        auto* p = parameterNamed (*source, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }
    juce::MemoryBlock state;
    source->getStateInformation (state);
    source.reset();

    auto instance = instantiate (plugin());
    ASSERT_NE (instance, nullptr);
    GestureRecorder host;
    instance->addListener (&host);

    instance->setStateInformation (state.getData(), (int) state.getSize());
    runMessages();

    // The editor's timer sends what changes off the message thread left waiting for the host.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);
    for (int i = 0; i < 4; ++i)
        runMessages();
    editor.reset();
    runMessages();
    instance->removeListener (&host);

    for (const auto& [name, value] : restoredSettings (plugin()))
        EXPECT_NEAR (parameterNamed (*instance, name)->getValue(), value, 1e-6f) << name;
    EXPECT_EQ (host.begun, std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P (Plugins, HostedEditor, ::testing::Values (&kDriftloom, &kGloamdeep),
                          [] (const ::testing::TestParamInfo<const EditorCase*>& p)
                          { return p.param->name; });
