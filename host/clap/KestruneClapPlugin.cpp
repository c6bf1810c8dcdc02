// Our CLAP wrapper: the same processor class the other formats host, its parameters with the VST3
// wrapper's identifiers, changes applied at their sample, modulation that leaves the stored values
// alone, the settings document as state, the factory presets in the host's browser and the editor
// on the host's timer and file descriptors. Built once per plug-in with KESTRUNE_CLAP_PROCESSOR, its
// header, KESTRUNE_CLAP_IDENTITY_HEADER and KESTRUNE_CLAP_ENTRY; the exported symbol lives in
// KestruneClapEntry.cpp, so tests can link both plug-ins into one binary.

#include "KestruneClapPlugin.h"

#include "KestruneCBoundary.h"
#include "KestruneClapExtensions.h"
#include "KestruneClapGui.h"
#include "KestruneClapPresets.h"
#include "KestruneClapState.h"
#include "KestruneEventSplit.h"
#include "KestruneHostIdentifiers.h"
#include "KestruneInPlaceInput.h"
#include "KestruneSampleRate.h"
#include "KestruneStateDocument.h"
#include "KestruneVst3State.h"

#include KESTRUNE_CLAP_PROCESSOR_HEADER
#include KESTRUNE_CLAP_IDENTITY_HEADER

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin-factory.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace
{
using Processor = KESTRUNE_CLAP_PROCESSOR;
constexpr int kNumParameters = Processor::kNumParameters;
namespace identity = kestrune::clap::identity;

/** The VST3 wrapper's identifiers, so one automation scheme serves both formats. */
constexpr clap_id kBypassId = kestrune::kBypassParameterId;
constexpr auto kParameterIds = kestrune::hostParameterIds<kNumParameters>();
/** The bypass among the parameter indices. */
constexpr int kBypassIndex = kNumParameters;
/** Plug-in edits that can wait for the host's next process or flush call. */
constexpr size_t kOutgoingCapacity = 1024;

/** The parameter index of id, kBypassIndex for the bypass, -1 for an unknown id. */
int indexOf (clap_id id) noexcept
{
    return id == kBypassId ? kBypassIndex : kestrune::hostParameterIndex (kParameterIds, id);
}

using kestrune::ignoringFailure;
using kestrune::orOnFailure;

void copyText (const juce::String& text, char* destination, size_t size)
{
    if (destination == nullptr || size == 0)
        return;
    // Whole characters only: a cut never leaves half of one.
    const auto utf8 = text.toUTF8();
    size_t n = std::min (std::strlen (utf8.getAddress()), size - 1);
    while (n > 0 && n < std::strlen (utf8.getAddress()) && (utf8.getAddress()[n] & 0xc0) == 0x80)
        --n;
    std::memcpy (destination, utf8.getAddress(), n);
    destination[n] = 0;
}

/** Plug-in edits on their way from the host's main thread to its next process or flush call: one
    writer, one reader, no lock. */
class Outgoing
{
public:
    struct Edit
    {
        uint16_t type;
        int16_t index;
        float value;
    };

    /** Main thread. False when full; the host then hears of every value at the next drain. */
    bool push (Edit edit) noexcept
    {
        const auto w = written.load (std::memory_order_relaxed);
        if (w - read.load (std::memory_order_acquire) >= kOutgoingCapacity)
        {
            overflowed.store (true);
            return false;
        }
        edits[w % kOutgoingCapacity] = edit;
        written.store (w + 1, std::memory_order_release);
        return true;
    }

    /** Process or flush: hands the host what waits, as long as it takes events. */
    template <typename Send>
    void drain (Send&& send) noexcept
    {
        auto r = read.load (std::memory_order_relaxed);
        const auto w = written.load (std::memory_order_acquire);
        for (; r != w; ++r)
            if (! send (edits[r % kOutgoingCapacity]))
                break;
        read.store (r, std::memory_order_release);
    }

    bool takeOverflow() noexcept { return overflowed.load() && overflowed.exchange (false); }

private:
    std::array<Edit, kOutgoingCapacity> edits{};
    std::atomic<size_t> written{ 0 }, read{ 0 };
    std::atomic<bool> overflowed{ false };
};

class Plugin final : private juce::AudioProcessorListener
{
public:
    explicit Plugin (const clap_host_t* hostToUse)
        : host (hostToUse)
    {
        plugin.desc = &descriptor();
        plugin.plugin_data = this;
        plugin.init = [] (const clap_plugin_t* p)
        { return orOnFailure (false, [&] { return self (p).init(); }); };
        plugin.destroy = [] (const clap_plugin_t* p) { ignoringFailure ([&] { delete &self (p); }); };
        plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        { return orOnFailure (false, [&] { return self (p).activate (rate, minFrames, maxFrames); }); };
        plugin.deactivate = [] (const clap_plugin_t* p) { ignoringFailure ([&] { self (p).deactivate(); }); };
        plugin.start_processing = [] (const clap_plugin_t* p)
        {
            // The values in place at the first block apply at once there; later changes glide.
            self (p).processor->processingStarts();
            return true;
        };
        plugin.stop_processing = [] (const clap_plugin_t*) {};
        plugin.reset = [] (const clap_plugin_t* p)
        { ignoringFailure ([&] { self (p).processor->reset(); }); };
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) {
            return orOnFailure<clap_process_status> (CLAP_PROCESS_ERROR,
                                                     [&] { return self (p).process (process); });
        };
        plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
        { return orOnFailure<const void*> (nullptr, [&] { return self (p).extension (id); }); };
        plugin.on_main_thread = [] (const clap_plugin_t* p)
        { ignoringFailure ([&] { self (p).onMainThread(); }); };
    }

    ~Plugin() override
    {
        gui.reset();
        if (processor != nullptr)
            processor->removeListener (this);
    }

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    static const clap_plugin_descriptor_t& descriptor()
    {
        static const clap_plugin_descriptor_t d{ CLAP_VERSION_INIT,
                                                 identity::kId,
                                                 JucePlugin_Name,
                                                 JucePlugin_Manufacturer,
                                                 JucePlugin_ManufacturerWebsite,
                                                 "",
                                                 JucePlugin_ManufacturerWebsite,
                                                 JucePlugin_VersionString,
                                                 identity::kDescription,
                                                 identity::kFeatures };
        return d;
    }

private:
    static Plugin& self (const clap_plugin_t* p) { return *static_cast<Plugin*> (p->plugin_data); }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id))
                                              : nullptr;
    }

    //==============================================================================================
    // Life cycle: main thread

    bool init()
    {
        mainThread = std::this_thread::get_id();
        hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
        hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
        hostThreads = hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);
        hostPresetLoad = hostExtension<clap_host_preset_load_t> (CLAP_EXT_PRESET_LOAD);
        if (hostPresetLoad == nullptr)
            hostPresetLoad = hostExtension<clap_host_preset_load_t> (CLAP_EXT_PRESET_LOAD_COMPAT);

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor = std::make_unique<Processor>();
        processor->setFormatName ("CLAP");
        processor->setPlayHead (&playHead);
        processor->addListener (this);
        for (int i = 0; i < kNumParameters; ++i)
        {
            auto& d = infos[(size_t) i];
            d = processor->describeParameter (i);
            // A selector offers its menu's steps: those outside it repeat a name and read back as another.
            auto& range = stepRanges[(size_t) i];
            range = { 0, std::max (0, d.numSteps - 1) };
            if (! d.choices.empty() && d.numSteps > 1)
            {
                range = { d.numSteps - 1, 0 };
                for (const auto& choice : d.choices)
                {
                    const int step = (int) std::round (choice.normalised * (float) (d.numSteps - 1));
                    range = { std::min (range.first, step), std::max (range.second, step) };
                }
            }
        }
        processor->setPlayConfigDetails (2, 2, sampleRate, maxBlock);
        gui = std::make_unique<kestrune::clap::Gui> (*processor, host);
        return true;
    }

    bool activate (double rate, uint32_t, uint32_t maxFrames)
    {
        if (processor == nullptr || ! kestrune::isSupportedSampleRate (rate) || maxFrames == 0
            || maxFrames > (1u << 20))
            return false;

        sampleRate = rate;
        maxBlock = (int) maxFrames;
        processor->setPlayConfigDetails (2, 2, sampleRate, maxBlock);
        // The rate is one we take: only memory can be missing.
        if (! processor->tryPrepareToPlay (sampleRate, maxBlock))
            return false;
        scratch.setSize (2, maxBlock);
        // The engine may be new: it runs the recorded values, and modulation starts again from 0.
        for (int i = 0; i < kNumParameters; ++i)
            processor->setModulation (i, 0.0f);
        // A fresh instance starts clear; a later activation forgets what ran before it.
        if (activatedBefore)
            processor->reset();
        activatedBefore = true;
        active.store (true);
        return true;
    }

    void deactivate()
    {
        if (! active.exchange (false))
            return;
        processor->releaseResources();
    }

    void onMainThread()
    {
        passChangesToHost();
        if (outgoing.takeOverflow())
            if (hostParams != nullptr)
                hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    }

    const void* extension (const char* id)
    {
        // Hosts may not ask before init; one that does gets nothing to call into a half-made instance.
        if (id == nullptr || processor == nullptr)
            return nullptr;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &paramsExtension;
        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPortsExtension;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &stateExtension;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &latencyExtension;
        if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
            return &tailExtension;
        if (std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp (id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
            return &presetLoadExtension;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &guiExtension;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timerExtension;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return &fdExtension;
        return nullptr;
    }

    //==============================================================================================
    // Audio

    /** The host's events of one block in time order, for processAtEventOffsets. */
    class Events
    {
    public:
        Events (const clap_input_events_t* listToUse, Plugin& pluginToUse) noexcept
            : list (listToUse)
            , plugin (pluginToUse)
            , count (list != nullptr && list->size != nullptr && list->get != nullptr ? list->size (list)
                                                                                      : 0u)
        {
            seek();
        }

        int nextOffset() const noexcept { return nextTime; }

        int take (int limit) noexcept
        {
            first = next;
            int latest = 0;
            while (nextTime < limit)
            {
                latest = std::max (latest, nextTime);
                ++next;
                seek();
            }
            return latest;
        }

        void applyTaken()
        {
            for (uint32_t i = first; i < next; ++i)
                plugin.apply (list->get (list, i));
            first = next;
        }

    private:
        /** Moves next to the next event that touches one of our parameters. */
        void seek() noexcept
        {
            nextTime = std::numeric_limits<int>::max();
            for (; next < count; ++next)
                if (const auto* e = list->get (list, next); isOurs (e))
                {
                    nextTime =
                        (int) std::min<uint32_t> (e->time, (uint32_t) std::numeric_limits<int>::max() - 1);
                    return;
                }
        }

        static bool isOurs (const clap_event_header_t* e) noexcept
        {
            return e != nullptr && e->space_id == CLAP_CORE_EVENT_SPACE_ID
                   && ((e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof (clap_event_param_value_t))
                       || (e->type == CLAP_EVENT_PARAM_MOD && e->size >= sizeof (clap_event_param_mod_t)));
        }

        const clap_input_events_t* list;
        Plugin& plugin;
        const uint32_t count;
        uint32_t next = 0, first = 0;
        int nextTime = std::numeric_limits<int>::max();
    };

    /** A host event at its point in the block (or a flush). */
    void apply (const clap_event_header_t* e)
    {
        if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return;

        if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof (clap_event_param_value_t))
        {
            const auto& ev = *reinterpret_cast<const clap_event_param_value_t*> (e);
            const int index = indexOf (ev.param_id);
            if (index < 0 || ! std::isfinite (ev.value))
                return;
            if (index == kBypassIndex)
                bypassed.store (ev.value >= 0.5);
            else
                processor->setParameter (index, toNormalised (index, ev.value));
            hostEventApplied = true;
        }
        else if (e->type == CLAP_EVENT_PARAM_MOD && e->size >= sizeof (clap_event_param_mod_t))
        {
            const auto& ev = *reinterpret_cast<const clap_event_param_mod_t*> (e);
            const int index = indexOf (ev.param_id);
            // Only the whole plug-in's modulation: there are no notes, ports or channels of its own.
            if (index < 0 || index == kBypassIndex || ! isModulatable (index) || ev.note_id >= 0
                || ev.key >= 0 || ev.channel >= 0 || ev.port_index >= 0 || ! std::isfinite (ev.amount))
                return;
            processor->setModulation (index, (float) ev.amount);
        }
    }

    clap_process_status process (const clap_process_t* data)
    {
        juce::ScopedNoDenormals noDenormals;
        if (data == nullptr || ! active.load())
            return CLAP_PROCESS_ERROR;

        const auto* transport = data->transport;
        playHead.setBpm (transport != nullptr && (transport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0
                             ? juce::Optional<double> (transport->tempo)
                             : juce::Optional<double>());

        Events events (data->in_events, *this);
        const int numSamples =
            (int) std::min<uint32_t> (data->frames_count, (uint32_t) std::numeric_limits<int>::max());

        if (numSamples <= 0 || ! hasOutputs (*data))
            kestrune::applyAllEvents (events);
        else
            kestrune::processAtEventOffsets (numSamples, events,
                                             [&] (int start, int end) { processUpTo (*data, start, end); });

        sendOutgoing (data->out_events);
        // A reverb rings on after its input falls silent: the host keeps calling.
        return CLAP_PROCESS_CONTINUE;
    }

    static bool hasOutputs (const clap_process_t& data) noexcept
    {
        if (data.audio_outputs_count < 1 || data.audio_outputs == nullptr)
            return false;
        const auto& out = data.audio_outputs[0];
        return out.data32 != nullptr && out.channel_count >= 2 && out.data32[0] != nullptr
               && out.data32[1] != nullptr;
    }

    static bool hasInputs (const clap_process_t& data) noexcept
    {
        if (data.audio_inputs_count < 1 || data.audio_inputs == nullptr)
            return false;
        const auto& in = data.audio_inputs[0];
        if (in.data32 == nullptr || in.channel_count < 1)
            return false;
        for (uint32_t c = 0; c < std::min (in.channel_count, 2u); ++c)
            if (in.data32[c] == nullptr)
                return false;
        return true;
    }

    void processUpTo (const clap_process_t& data, int start, int end) noexcept
    {
        for (; start < end; start += maxBlock)
            processSegment (data, start, std::min (maxBlock, end - start));
    }

    void processSegment (const clap_process_t& data, int offset, int n) noexcept
    {
        const auto& outPort = data.audio_outputs[0];
        float* out[2] = { outPort.data32[0] + offset, outPort.data32[1] + offset };
        const float* in[2] = { out[0], out[1] };

        if (hasInputs (data))
        {
            // A mono input feeds both channels, as in the other formats.
            const auto& inPort = data.audio_inputs[0];
            const bool monoIn = inPort.channel_count < 2;
            in[0] = inPort.data32[0] + offset;
            in[1] = inPort.data32[monoIn ? 0 : 1] + offset;
        }
        else
        {
            // No input from the host is silence in: a reverb still rings out.
            std::fill (out[0], out[0] + n, 0.0f);
            std::fill (out[1], out[1] + n, 0.0f);
        }

        kestrune::placeInputInOutputs (in, out, 2, 2, n, scratch);

        juce::AudioBuffer<float> buffer (out, 2, n);
        if (bypassed.load())
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
    }

    //==============================================================================================
    // Parameters

    bool isStepped (int index) const noexcept { return infos[(size_t) index].numSteps > 1; }
    bool isModulatable (int index) const noexcept
    {
        return ! isStepped (index) && ! infos[(size_t) index].hidden && ! infos[(size_t) index].toggle;
    }

    /** Stepped parameters count their steps 0, 1, ... as VST3 hosts step through them, over the
        steps the editor's menu holds; the others are their normalised values. */
    double toPlain (int index, float normalised) const noexcept
    {
        if (index == kBypassIndex)
            return normalised >= 0.5f ? 1.0 : 0.0;
        if (! isStepped (index))
            return (double) normalised;
        const auto [first, last] = stepRanges[(size_t) index];
        const int step = (int) std::round ((double) normalised * (infos[(size_t) index].numSteps - 1));
        return (double) juce::jlimit (first, last, step);
    }

    float toNormalised (int index, double plain) const noexcept
    {
        if (index == kBypassIndex || ! isStepped (index))
            return juce::jlimit (0.0f, 1.0f, (float) plain);
        const auto [first, last] = stepRanges[(size_t) index];
        const int step = juce::jlimit (first, last, (int) std::round (plain));
        return (float) step / (float) (infos[(size_t) index].numSteps - 1);
    }

    bool parameterInfo (uint32_t position, clap_param_info_t* info) const
    {
        if (info == nullptr || position > (uint32_t) kNumParameters)
            return false;
        *info = {};
        if (position == (uint32_t) kBypassIndex)
        {
            info->id = kBypassId;
            info->flags = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_AUTOMATABLE;
            copyText ("Bypass", info->name, sizeof (info->name));
            info->min_value = 0.0;
            info->max_value = 1.0;
            info->default_value = 0.0;
            return true;
        }

        const int index = (int) position;
        const auto& d = infos[(size_t) index];
        info->id = kParameterIds[(size_t) index];
        if (d.hidden)
            info->flags = CLAP_PARAM_IS_HIDDEN;
        else if (isStepped (index))
            info->flags = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE
                          | (d.choices.empty() ? 0u : (uint32_t) CLAP_PARAM_IS_ENUM);
        else
            info->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
        copyText (d.label, info->name, sizeof (info->name));
        copyText (d.group, info->module, sizeof (info->module));
        info->min_value = isStepped (index) ? (double) stepRanges[(size_t) index].first : 0.0;
        info->max_value = isStepped (index) ? (double) stepRanges[(size_t) index].second : 1.0;
        info->default_value = toPlain (index, processor->getParameterDefaultValue (index));
        return true;
    }

    bool parameterValue (clap_id id, double* value) const
    {
        const int index = indexOf (id);
        if (value == nullptr || index < 0)
            return false;
        *value = index == kBypassIndex ? (bypassed.load() ? 1.0 : 0.0)
                                       : toPlain (index, processor->getParameter (index));
        return true;
    }

    bool valueToText (clap_id id, double value, char* text, uint32_t size) const
    {
        const int index = indexOf (id);
        if (index < 0 || text == nullptr || size == 0 || ! std::isfinite (value))
            return false;
        if (index == kBypassIndex)
            copyText (value >= 0.5 ? "On" : "Off", text, size);
        else
            copyText (processor->getTextForValue (index, toNormalised (index, value)), text, size);
        return true;
    }

    bool textToValue (clap_id id, const char* text, double* value) const
    {
        const int index = indexOf (id);
        if (index < 0 || text == nullptr || value == nullptr)
            return false;
        // JUCE reads past the end of malformed UTF-8: no value's text is that.
        const auto length = std::strlen (text);
        if (length > 4096 || ! kestrune::state::isStrictUtf8 (text, length))
            return false;
        const auto s = juce::String::fromUTF8 (text, (int) length).trim();
        if (index == kBypassIndex)
        {
            if (s.equalsIgnoreCase ("On") || s == "1")
                *value = 1.0;
            else if (s.equalsIgnoreCase ("Off") || s == "0")
                *value = 0.0;
            else
                return false;
            return true;
        }
        const float v = processor->getValueForText (index, s);
        if (! std::isfinite (v))
            return false;
        *value = toPlain (index, juce::jlimit (0.0f, 1.0f, v));
        return true;
    }

    void flush (const clap_input_events_t* in, const clap_output_events_t* out)
    {
        Events events (in, *this);
        kestrune::applyAllEvents (events);
        if (isMainThread())
            passChangesToHost();
        sendOutgoing (out);
    }

    //==============================================================================================
    // The plug-in's own edits (editor, preset menu, paste, preset load) as host gestures.

    bool isMainThread() const noexcept
    {
        if (hostThreads != nullptr && hostThreads->is_main_thread != nullptr)
            return hostThreads->is_main_thread (host);
        return std::this_thread::get_id() == mainThread;
    }

    /** Main thread: edits left waiting off the message thread reach the listener, once no editor
        does that from its timer. */
    void passChangesToHost()
    {
        if (processor->getActiveEditor() == nullptr && processor->hostNotificationsPending())
            processor->takeChangesForEditor();
    }

    void queueEdit (uint16_t type, int index, float value)
    {
        if (inHostStateCall || ! isMainThread() || ! juce::isPositiveAndBelow (index, kNumParameters))
            return;
        if (! outgoing.push ({ type, (int16_t) index, value }) && hostParams != nullptr)
            host->request_callback (host);
        if (type == CLAP_EVENT_PARAM_VALUE && hostState != nullptr)
            hostState->mark_dirty (host);
        // One request stands for every edit until the host next takes them.
        if (hostParams != nullptr && ! inMainThreadFlush && ! flushRequested.exchange (true))
            hostParams->request_flush (host);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        queueEdit (CLAP_EVENT_PARAM_VALUE, index, value);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        queueEdit (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        queueEdit (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** Process or flush: the edits waiting, as the host's events; what arrived from the host on
        the audio thread may have left write-backs for the main thread. */
    void sendOutgoing (const clap_output_events_t* out) noexcept
    {
        if (out != nullptr && out->try_push != nullptr)
        {
            flushRequested.store (false);
            outgoing.drain (
                [&] (const Outgoing::Edit& edit)
                {
                    const auto id = kParameterIds[(size_t) edit.index];
                    if (edit.type == CLAP_EVENT_PARAM_VALUE)
                    {
                        clap_event_param_value_t ev{};
                        ev.header = { sizeof (ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                        ev.param_id = id;
                        ev.note_id = -1;
                        ev.port_index = ev.channel = ev.key = -1;
                        ev.value = toPlain (edit.index, edit.value);
                        return out->try_push (out, &ev.header);
                    }
                    clap_event_param_gesture_t ev{};
                    ev.header = { sizeof (ev), 0, CLAP_CORE_EVENT_SPACE_ID, edit.type, 0 };
                    ev.param_id = id;
                    return out->try_push (out, &ev.header);
                });
        }

        if (hostEventApplied)
        {
            hostEventApplied = false;
            if (processor->hostNotificationsPending())
                host->request_callback (host);
        }
    }

    //==============================================================================================
    // State: main thread

    bool saveState (const clap_ostream_t* stream)
    {
        const auto block =
            kestrune::vst3::writeComponentState (processor->getStateDocumentText(), bypassed.load());
        return kestrune::clap::writeStateStream (stream, block.getData(), block.getSize());
    }

    bool loadState (const clap_istream_t* stream)
    {
        kestrune::vst3::ComponentState state;
        if (! kestrune::clap::readState (stream, state))
            return false;

        // The host reads every value after a load: nothing here reaches it as an edit.
        const juce::ScopedValueSetter<bool> quiet (inHostStateCall, true);
        const bool applied =
            state.kind == kestrune::vst3::ComponentState::Kind::document
                ? processor->setStateFromDocumentText (state.payload.toString())
                : processor->setStateFromHostBlob (state.payload.getData(), (int) state.payload.getSize());
        if (applied)
            bypassed.store (state.bypassed);
        return applied;
    }

    bool loadPreset (uint32_t kind, const char* location, const char* key)
    {
        const auto file = kestrune::clap::presetFileFor (kind, location, key);
        const bool loaded = file != juce::File() && processor->setStateFromFile (file);
        if (loaded)
        {
            passChangesToHost();
            if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
                hostPresetLoad->loaded (host, kind, location, nullptr);
        }
        else if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
        {
            hostPresetLoad->on_error (host, kind, location != nullptr ? location : "", key, 0,
                                      "not a preset of this plug-in");
        }
        return loaded;
    }

    uint32_t tailSamples() const noexcept
    {
        const double seconds = processor->getTailLengthSeconds();
        constexpr auto infinite = (uint32_t) std::numeric_limits<int32_t>::max();
        if (! (seconds < (double) infinite / sampleRate))
            return infinite;
        return seconds > 0.0 ? (uint32_t) std::ceil (seconds * sampleRate) : 0u;
    }

    //==============================================================================================

    static const Plugin& constSelf (const clap_plugin_t* p)
    {
        return *static_cast<const Plugin*> (p->plugin_data);
    }

    const clap_plugin_params_t paramsExtension{
        [] (const clap_plugin_t*) -> uint32_t { return (uint32_t) kNumParameters + 1; },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
        { return orOnFailure (false, [&] { return constSelf (p).parameterInfo (index, info); }); },
        [] (const clap_plugin_t* p, clap_id id, double* value)
        { return orOnFailure (false, [&] { return constSelf (p).parameterValue (id, value); }); },
        [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
        { return orOnFailure (false, [&] { return constSelf (p).valueToText (id, value, text, size); }); },
        [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
        { return orOnFailure (false, [&] { return constSelf (p).textToValue (id, text, value); }); },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
        {
            ignoringFailure (
                [&]
                {
                    auto& s = self (p);
                    // Only a flush on the main thread drains what the main thread adds meanwhile.
                    const juce::ScopedValueSetter<bool> inside (s.inMainThreadFlush,
                                                                s.inMainThreadFlush || s.isMainThread());
                    s.flush (in, out);
                });
        },
    };

    const clap_plugin_audio_ports_t audioPortsExtension{
        [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
        [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        { return orOnFailure (false, [&] { return portInfo (index, isInput, info); }); },
    };

    static bool portInfo (uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        copyText (isInput ? "Input" : "Output", info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    }

    const clap_plugin_state_t stateExtension{
        [] (const clap_plugin_t* p, const clap_ostream_t* stream)
        { return orOnFailure (false, [&] { return self (p).saveState (stream); }); },
        [] (const clap_plugin_t* p, const clap_istream_t* stream)
        { return orOnFailure (false, [&] { return self (p).loadState (stream); }); },
    };

    const clap_plugin_latency_t latencyExtension{ [] (const clap_plugin_t* p) -> uint32_t {
        return (uint32_t) std::max (0, constSelf (p).processor->getLatencySamples());
    } };

    const clap_plugin_tail_t tailExtension{ [] (const clap_plugin_t* p)
                                            { return constSelf (p).tailSamples(); } };

    const clap_plugin_preset_load_t presetLoadExtension{
        [] (const clap_plugin_t* p, uint32_t kind, const char* location, const char* key)
        { return orOnFailure (false, [&] { return self (p).loadPreset (kind, location, key); }); },
    };

    static kestrune::clap::Gui& guiOf (const clap_plugin_t* p) { return *self (p).gui; }

    const clap_plugin_gui_t guiExtension{
        [] (const clap_plugin_t*, const char* api, bool isFloating)
        { return kestrune::clap::Gui::isApiSupported (api, isFloating); },
        [] (const clap_plugin_t*, const char** api, bool* isFloating)
        {
            if (api == nullptr || isFloating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *isFloating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool isFloating)
        { return orOnFailure (false, [&] { return guiOf (p).create (api, isFloating); }); },
        [] (const clap_plugin_t* p) { ignoringFailure ([&] { guiOf (p).destroy(); }); },
        [] (const clap_plugin_t* p, double scale)
        { return orOnFailure (false, [&] { return guiOf (p).setScale (scale); }); },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        { return orOnFailure (false, [&] { return guiOf (p).getSize (w, h); }); },
        [] (const clap_plugin_t*) { return true; },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        { return orOnFailure (false, [&] { return guiOf (p).getResizeHints (hints); }); },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        { return orOnFailure (false, [&] { return guiOf (p).adjustSize (w, h); }); },
        [] (const clap_plugin_t* p, uint32_t w, uint32_t h)
        { return orOnFailure (false, [&] { return guiOf (p).setSize (w, h); }); },
        [] (const clap_plugin_t* p, const clap_window_t* window)
        { return orOnFailure (false, [&] { return guiOf (p).setParent (window); }); },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p) { return orOnFailure (false, [&] { return guiOf (p).show(); }); },
        [] (const clap_plugin_t* p) { return orOnFailure (false, [&] { return guiOf (p).hide(); }); },
    };

    const clap_plugin_timer_support_t timerExtension{ [] (const clap_plugin_t* p, clap_id timer) {
        ignoringFailure ([&] { guiOf (p).onTimer (timer); });
    } };

    const clap_plugin_posix_fd_support_t fdExtension{ [] (const clap_plugin_t* p, int fd, int flags) {
        ignoringFailure ([&] { guiOf (p).onFd (fd, flags); });
    } };

    clap_plugin_t plugin{};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_thread_check_t* hostThreads = nullptr;
    const clap_host_preset_load_t* hostPresetLoad = nullptr;
    std::thread::id mainThread;

    std::unique_ptr<Processor> processor;
    std::unique_ptr<kestrune::clap::Gui> gui;
    std::array<KestruneProcessorCore::HostParameterInfo, kNumParameters> infos;
    /** The first and last step of each stepped parameter. */
    std::array<std::pair<int, int>, kNumParameters> stepRanges{};
    kestrune::HostTempo playHead;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    Outgoing outgoing;
    std::atomic<bool> bypassed{ false };
    std::atomic<bool> active{ false };
    /** The host was asked for a flush and has not called one since. */
    std::atomic<bool> flushRequested{ false };
    /** Audio thread (or flush): a host value was applied in this call. */
    bool hostEventApplied = false;
    bool inHostStateCall = false;
    /** Main thread: inside the host's flush call, which sends what is added meanwhile. */
    bool inMainThreadFlush = false;
    bool activatedBefore = false;
    double sampleRate = 48000.0;
    int maxBlock = 4096;
};

//==================================================================================================

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (host == nullptr || id == nullptr || std::strcmp (id, identity::kId) != 0
        || ! clap_version_is_compatible (host->clap_version))
        return nullptr;
    return orOnFailure<const clap_plugin_t*> (nullptr, [&] { return (new Plugin (host))->clapPlugin(); });
}

const clap_plugin_factory_t kFactory{
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &Plugin::descriptor() : nullptr; },
    createPlugin,
};

const kestrune::clap::PresetDiscovery& presetDiscovery()
{
    static const kestrune::clap::PresetDiscovery discovery (
        kestrune::clap::PresetOwner{ JucePlugin_Name, identity::kId, identity::kPresetProviderId,
                                     JucePlugin_Name " factory presets", JucePlugin_Manufacturer });
    return discovery;
}

const void* getFactory (const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &kFactory;
    if (std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0
        || std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return orOnFailure<const void*> (nullptr, [] { return presetDiscovery().factory(); });
    return nullptr;
}
} // namespace

const clap_plugin_entry_t& KESTRUNE_CLAP_ENTRY()
{
    // Nothing to set up: the processor and the GUI are built with the first instance and editor.
    static const clap_plugin_entry_t entry{ CLAP_VERSION_INIT, [] (const char*) { return true; }, [] {},
                                            getFactory };
    return entry;
}
