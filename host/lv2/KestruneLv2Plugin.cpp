// Our LV2 wrapper: one control port per parameter, the host's tempo through time:Position, state
// through the state extension, and the editor as an X11 UI that runs JUCE's message loop from the
// host's idle calls. Built once per plug-in with KESTRUNE_LV2_PROCESSOR, its header and its URI.

#include "KestruneCBoundary.h"
#include "KestruneHostedGui.h"
#include "KestruneInPlaceInput.h"
#include "KestruneLv2Layout.h"
#include "KestruneLv2State.h"
#include "KestruneSampleRate.h"

#include KESTRUNE_LV2_PROCESSOR_HEADER

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace
{
using Processor = KESTRUNE_LV2_PROCESSOR;
namespace layout = kestrune::lv2;

constexpr int kNumParameters = Processor::kNumParameters;
constexpr const char* kPluginUri = KESTRUNE_LV2_URI;
/** Hosts that do not say how long their blocks are get this much preparation. */
constexpr int kDefaultMaxBlock = 4096;

template <typename T>
const T* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const T*> ((*f)->data);
    return nullptr;
}

/** The host tempo for one run() call: present only in a block that carried a time:Position, as the
    earlier build reported it. */
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    void invalidate() noexcept { info.reset(); }
    /** A time:Position arrived; bpm is null when it carried no tempo. */
    void setPosition (const double* bpm) noexcept
    {
        info.emplace();
        if (bpm != nullptr)
            info->setBpm (*bpm);
    }
    juce::Optional<PositionInfo> getPosition() const override { return info; }

private:
    juce::Optional<PositionInfo> info;
};

/** The URIDs the plug-in uses; all 0 when the host offers no map, so nothing the host sends can
    match them: no tempo, no options, no state. */
struct Urids
{
    explicit Urids (const LV2_URID_Map* m)
        : atomFloat (id (m, LV2_ATOM__Float))
        , atomDouble (id (m, LV2_ATOM__Double))
        , atomInt (id (m, LV2_ATOM__Int))
        , atomLong (id (m, LV2_ATOM__Long))
        , atomString (id (m, LV2_ATOM__String))
        , atomObject (id (m, LV2_ATOM__Object))
        , atomBlank (id (m, LV2_ATOM__Blank))
        , timePosition (id (m, LV2_TIME__Position))
        , timeBeatsPerMinute (id (m, LV2_TIME__beatsPerMinute))
        , maxBlockLength (id (m, LV2_BUF_SIZE__maxBlockLength))
        , nominalBlockLength (id (m, LV2_BUF_SIZE__nominalBlockLength))
        , state (id (m, layout::stateKey (kPluginUri).toRawUTF8()))
        , preset (id (m, layout::presetKey (kPluginUri).toRawUTF8()))
        , legacyState (id (m, layout::legacyStateKey (kPluginUri).toRawUTF8()))
    {
    }

    static LV2_URID id (const LV2_URID_Map* m, const char* uri)
    {
        return m != nullptr && m->map != nullptr ? m->map (m->handle, uri) : 0;
    }

    bool mapped() const noexcept { return atomString != 0; }

    LV2_URID atomFloat, atomDouble, atomInt, atomLong, atomString, atomObject, atomBlank;
    LV2_URID timePosition, timeBeatsPerMinute, maxBlockLength, nominalBlockLength;
    LV2_URID state, preset, legacyState;
};

class Plugin
{
public:
    Plugin (double sampleRate, const LV2_URID_Map* map, const LV2_Options_Option* options)
        : urids (map)
    {
        for (auto o = options; urids.mapped() && o != nullptr && o->key != 0; ++o)
            if (o->key == urids.maxBlockLength && o->type == urids.atomInt && o->size == sizeof (int32_t))
                maxBlock = juce::jmax (1, *static_cast<const int32_t*> (o->value));

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<Processor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        // The rate is one we support: only memory can be missing for its engine.
        if (! processor->tryPrepareToPlay (sampleRate, maxBlock))
            throw std::bad_alloc();
        processor->setPlayHead (&playHead);

        scratch.setSize (2, maxBlock);

        for (int i = 0; i < kNumParameters; ++i)
            lastPortValue[(size_t) i].store (processor->getParameter (i));
    }

    ~Plugin() { processor->setPlayHead (nullptr); }

    void connect (uint32_t port, void* data) noexcept
    {
        if (port < layout::kNumAudioPorts)
            audio[port] = static_cast<float*> (data);
        else if (port < layout::enabledPort (kNumParameters))
            controls[port - layout::kNumAudioPorts].store (static_cast<const float*> (data));
        else if (port == layout::enabledPort (kNumParameters))
            enabled = static_cast<const float*> (data);
        else if (port == layout::latencyPort (kNumParameters))
            latency = static_cast<float*> (data);
        else if (port == layout::timePort (kNumParameters))
            time = static_cast<const LV2_Atom_Sequence*> (data);
    }

    void activate() noexcept
    {
        // A fresh instance starts clear; a later activation forgets what ran before it.
        if (activatedBefore)
            processor->reset();
        activatedBefore = true;
        processor->processingStarts();
    }

    void run (uint32_t numFrames) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        readControls();
        readTime();

        if (latency != nullptr)
            *latency = (float) processor->getLatencySamples();

        if (audio[0] == nullptr || audio[1] == nullptr || audio[2] == nullptr || audio[3] == nullptr)
            return;

        const bool bypassed = enabled != nullptr && *enabled < 0.5f;

        for (uint32_t done = 0; done < numFrames;)
        {
            const int n = (int) juce::jmin ((uint32_t) maxBlock, numFrames - done);
            processChunk (done, n, bypassed);
            done += (uint32_t) n;
            // Tempo belongs to the block that carried it.
            playHead.invalidate();
        }
    }

    LV2_State_Status store (LV2_State_Store_Function storeFn, LV2_State_Handle handle)
    {
        if (! urids.mapped())
            return LV2_STATE_ERR_NO_FEATURE;
        // A host may change its controls and save without running a block in between.
        readControls();
        const auto text = processor->getStateDocumentText();
        storeFn (handle, urids.state, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids.atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        return LV2_STATE_SUCCESS;
    }

    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle)
    {
        if (! urids.mapped())
            return LV2_STATE_ERR_NO_FEATURE;
        struct Restore final : layout::StateRestore
        {
            explicit Restore (Processor& p)
                : processor (p)
            {
            }
            bool applyDocumentText (const juce::String& text) override
            {
                return processor.setStateFromDocumentText (text);
            }
            bool applyPresetText (const juce::String& text) override
            {
                return processor.setStateFromPresetText (text);
            }
            bool applyHostBlob (const void* data, int size) override
            {
                return processor.setStateFromHostBlob (data, size);
            }
            Processor& processor;
        } restore (*processor);

        const layout::StateKeys keys{ urids.state, urids.preset, urids.legacyState, urids.atomString };
        const auto status = layout::restoreState (keys, retrieveFn, handle, restore);
        if (status != LV2_STATE_SUCCESS)
            return status;

        // The host's controls learn of the restored values through the editor, when one is open.
        portsToSync.store ((1u << kNumParameters) - 1u);
        return LV2_STATE_SUCCESS;
    }

    Processor& getProcessor() noexcept { return *processor; }

    /** Any thread: the host's control ports as they stand, as run() would take them. */
    void readControls() noexcept
    {
        for (int i = 0; i < kNumParameters; ++i)
            if (const float* port = controls[(size_t) i].load())
                takePortValue (i, readHostFloat (port));
    }

    /** The host says control port index holds value: unless the port held it when last taken, the
        processor takes it. The port itself is taken as ever when next read. */
    void hostTold (int index, float value) noexcept
    {
        if (value != lastPortValue[(size_t) index].load())
            processor->setParameter (index, value);
    }

    /** Any thread: a value the host holds in control port index. Only a value the host changed is
        applied, so state and the editor keep theirs. */
    void takePortValue (int index, float value) noexcept
    {
        auto& last = lastPortValue[(size_t) index];
        // Looked at first: most calls find no change, and an exchange is a locked instruction.
        if (last.load() == value || last.exchange (value) == value)
            return;

        // Two threads taking values at once end on the one taken last, whichever applies first.
        for (float applied = value;;)
        {
            processor->setParameter (index, applied);
            const float latest = last.load();
            if (latest == applied)
                break;
            applied = latest;
        }
    }

    /** Parameters whose value the host's controls should be told; the UI takes them. */
    std::atomic<uint32_t> portsToSync{ 0 };

private:
    /** The host writes its control ports on threads of its own; a whole float is read at once. */
    static float readHostFloat (const float* port) noexcept
    {
        float value;
        __atomic_load (port, &value, __ATOMIC_RELAXED);
        return value;
    }

    void readTime() noexcept
    {
        playHead.invalidate();
        if (time == nullptr || ! urids.mapped())
            return;

        LV2_ATOM_SEQUENCE_FOREACH (time, event)
        {
            const auto type = event->body.type;
            if (type != urids.atomObject && type != urids.atomBlank)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.timePosition)
                continue;

            const LV2_Atom* bpmAtom = nullptr;
            lv2_atom_object_get (object, urids.timeBeatsPerMinute, &bpmAtom, 0);
            double bpm = 0.0;
            playHead.setPosition (readNumber (bpmAtom, bpm) ? &bpm : nullptr);
        }
    }

    /** False, leaving number alone, when the atom is absent or not a number. */
    bool readNumber (const LV2_Atom* atom, double& number) const noexcept
    {
        if (atom == nullptr)
            return false;
        if (atom->type == urids.atomFloat)
            number = (double) reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
        else if (atom->type == urids.atomDouble)
            number = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
        else if (atom->type == urids.atomInt)
            number = (double) reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
        else if (atom->type == urids.atomLong)
            number = (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
        else
            return false;
        return true;
    }

    void processChunk (uint32_t offset, int n, bool bypassed) noexcept
    {
        const float* in[2] = { audio[0] + offset, audio[1] + offset };
        float* channels[2] = { audio[2] + offset, audio[3] + offset };
        kestrune::placeInputInOutputs (in, channels, 2, 2, n, scratch);

        juce::AudioBuffer<float> buffer (channels, 2, n);

        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
    }

    const Urids urids;
    std::unique_ptr<Processor> processor;
    HostPlayHead playHead;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    int maxBlock = kDefaultMaxBlock;
    bool activatedBefore = false;

    std::array<float*, layout::kNumAudioPorts> audio{};
    std::array<std::atomic<const float*>, kNumParameters> controls{};
    /** The value each control port held when last taken. */
    std::array<std::atomic<float>, kNumParameters> lastPortValue{};
    const float* enabled = nullptr;
    float* latency = nullptr;
    const LV2_Atom_Sequence* time = nullptr;
};

//==================================================================================================
// The editor. JUCE's GUI exists only while at least one editor is open, and its message loop runs
// only from the hosts' idle calls: an instance without an editor runs no thread of its own.

class EditorWindow final : public juce::Component,
                           private juce::ComponentListener,
                           private juce::AudioProcessorListener
{
public:
    EditorWindow (Plugin& pluginToUse, LV2UI_Write_Function writeToUse, LV2UI_Controller controllerToUse,
                  void* parentWindow, const LV2UI_Resize* hostResizeToUse, const LV2UI_Touch* touchToUse)
        : plugin (pluginToUse)
        , write (writeToUse)
        , controller (controllerToUse)
        , hostResize (hostResizeToUse)
        , touch (touchToUse)
    {
        auto& processor = plugin.getProcessor();
        // The host's controls may have moved since the last block, or no block has run yet.
        plugin.readControls();
        editor = processor.createEditorIfNeeded();

        setOpaque (true);
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
            setSize (editor->getWidth(), editor->getHeight());
        }

        addToDesktop (0, parentWindow);
        setVisible (true);
        processor.addListener (this);
        requestHostResize();
    }

    ~EditorWindow() override
    {
        auto& processor = plugin.getProcessor();
        processor.removeListener (this);

        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.getComponent());
            delete editor.getComponent();
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        if (editor != nullptr && ! resizingEditor)
        {
            const juce::ScopedValueSetter<bool> scope (resizingEditor, true);
            editor->setBoundsConstrained (getLocalBounds());
        }
    }

    /** The host asks for a size. */
    int hostResized (int width, int height)
    {
        setSize (width, height);
        return 0;
    }

    /** The host tells of a control port's value: one of ours is applied, and the editor follows. */
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof (float) || buffer == nullptr || port < layout::kNumAudioPorts
            || port >= layout::enabledPort (kNumParameters))
            return;
        float value;
        std::memcpy (&value, buffer, sizeof (float));
        plugin.hostTold ((int) (port - layout::kNumAudioPorts), value);
    }

    /** From the host's idle call: runs JUCE's messages and tells the host what changed. */
    void idle()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        kestrune::dispatchHostedGuiMessages();
        syncPorts (plugin.portsToSync.exchange (0) | pendingPorts);
        pendingPorts = 0;
    }

    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! resizingEditor)
            requestHostResize();
    }

    void requestHostResize()
    {
        if (editor == nullptr)
            return;
        const juce::ScopedValueSetter<bool> scope (resizingEditor, true);
        setSize (editor->getWidth(), editor->getHeight());
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, getWidth(), getHeight());
    }

    void syncPorts (uint32_t due)
    {
        for (int i = 0; due != 0 && i < kNumParameters; ++i)
            if ((due & (1u << i)) != 0)
                writePort (i, plugin.getProcessor().getParameter (i));
    }

    void writePort (int index, float value)
    {
        write (controller, layout::parameterPort (index), sizeof (float), 0, &value);
    }

    void touchPort (int index, bool grabbed)
    {
        if (touch != nullptr && touch->touch != nullptr)
            touch->touch (touch->handle, layout::parameterPort (index), grabbed);
    }

    static bool onThisThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    // The editor's edits, preset loads and pastes reach the host as port writes, so its controls
    // and automation follow them. Calls from other threads wait for the next idle call.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (! juce::isPositiveAndBelow (index, kNumParameters))
            return;
        if (onThisThread())
            writePort (index, value);
        else
            plugin.portsToSync.fetch_or (1u << index);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (onThisThread() && juce::isPositiveAndBelow (index, kNumParameters))
            touchPort (index, true);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (onThisThread() && juce::isPositiveAndBelow (index, kNumParameters))
            touchPort (index, false);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* touch;
    uint32_t pendingPorts = 0;
    bool resizingEditor = false;
};

//==================================================================================================
// Entry points.

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    if (! kestrune::isSupportedSampleRate (rate))
        return nullptr;

    // Every feature is optional: some hosts pass none at all. An instance that cannot get its
    // memory is refused: an exception would end the host.
    try
    {
        return new Plugin (rate, findFeature<LV2_URID_Map> (features, LV2_URID__map),
                           findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options));
    }
    catch (...)
    {
        return nullptr;
    }
}

using kestrune::orOnFailure;

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state{
        [] (LV2_Handle h, LV2_State_Store_Function fn, LV2_State_Handle sh, uint32_t,
            const LV2_Feature* const*) {
            return orOnFailure (LV2_STATE_ERR_UNKNOWN,
                                [&] { return static_cast<Plugin*> (h)->store (fn, sh); });
        },
        [] (LV2_Handle h, LV2_State_Retrieve_Function fn, LV2_State_Handle sh, uint32_t,
            const LV2_Feature* const*) {
            return orOnFailure (LV2_STATE_ERR_UNKNOWN,
                                [&] { return static_cast<Plugin*> (h)->retrieve (fn, sh); });
        }
    };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor descriptor{
    kPluginUri,
    instantiate,
    [] (LV2_Handle h, uint32_t port, void* data) { static_cast<Plugin*> (h)->connect (port, data); },
    [] (LV2_Handle h) { static_cast<Plugin*> (h)->activate(); },
    [] (LV2_Handle h, uint32_t n) { static_cast<Plugin*> (h)->run (n); },
    [] (LV2_Handle) {},
    [] (LV2_Handle h) { delete static_cast<Plugin*> (h); },
    extensionData,
};

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    auto* handle = findFeature<void> (features, LV2_INSTANCE_ACCESS_URI);
    void* parent = const_cast<void*> (findFeature<void> (features, LV2_UI__parent));
    if (handle == nullptr || parent == nullptr || write == nullptr)
        return nullptr;

    kestrune::openHostedGui();
    try
    {
        auto* window =
            new EditorWindow (*static_cast<Plugin*> (const_cast<void*> (handle)), write, controller, parent,
                              findFeature<LV2UI_Resize> (features, LV2_UI__resize),
                              findFeature<LV2UI_Touch> (features, LV2_UI__touch));
        *widget = (LV2UI_Widget) window->getWindowHandle();
        return window;
    }
    catch (...)
    {
        kestrune::closeHostedGui();
        return nullptr;
    }
}

void cleanupUi (LV2UI_Handle ui)
{
    delete static_cast<EditorWindow*> (ui);
    kestrune::closeHostedGui();
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle{ [] (LV2UI_Handle ui)
                                            {
                                                return orOnFailure (
                                                    0,
                                                    [&]
                                                    {
                                                        static_cast<EditorWindow*> (ui)->idle();
                                                        return 0;
                                                    });
                                            } };
    static const LV2UI_Resize resize{ nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) {
                                         return static_cast<EditorWindow*> (ui)->hostResized (width, height);
                                     } };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}

const juce::String& uiUriText()
{
    static const juce::String uri = layout::uiUri (kPluginUri);
    return uri;
}
} // namespace

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        return index == 0 ? &descriptor : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        static const LV2UI_Descriptor ui{
            uiUriText().toRawUTF8(), instantiateUi, cleanupUi,
            [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
            { static_cast<EditorWindow*> (handle)->portEvent (port, size, format, buffer); },
            uiExtensionData
        };
        return index == 0 ? &ui : nullptr;
    }
}
