// Our VST3 wrapper: one object is the component, its audio processor and its edit controller, around
// the same processor class the other formats host. Parameter changes apply at the sample the host
// gives them, the state is the settings document, and the editor runs on the host's run loop.
// Built once per plug-in with KESTRUNE_VST3_PROCESSOR, its header and KESTRUNE_VST3_IDENTITY; the
// entry point lives in KestruneVst3Entry.cpp, so tests can link both plug-ins into one binary.

#include "KestruneVst3Plugin.h"

#include "KestruneSampleRate.h"
#include "KestruneVst3Identity.h"
#include "KestruneVst3Sdk.h"
#include "KestruneVst3State.h"
#include "KestruneVst3View.h"

#include "KestruneEventSplit.h"
#include "KestruneHostIdentifiers.h"
#include "KestruneInPlaceInput.h"

#include KESTRUNE_VST3_PROCESSOR_HEADER

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>

using namespace Steinberg;

namespace
{
using Processor = KESTRUNE_VST3_PROCESSOR;
// Read from the processor class at compile time, so it can size the identifier table, the cached
// descriptions and the per-block queues. The bypass switch is not counted in it.
constexpr int kNumParameters = Processor::kNumParameters;

/** The identifiers hosts have stored. */
constexpr Vst::ParamID kBypassId = kestrune::kBypassParameterId;
constexpr auto kParameterIds = kestrune::hostParameterIds<kNumParameters>();
constexpr Vst::ParamID parameterId (int index) noexcept { return kParameterIds[(size_t) index]; }
/** The bypass switch among the parameter indices of a block's changes. */
constexpr int kBypassIndex = kNumParameters;
/** Hosts that do not say how long their blocks are get this much preparation. */
constexpr int kDefaultMaxBlock = 4096;

/** Reads a whole host stream into memory: hosts differ in whether they tell its size. */
juce::MemoryBlock readStream (IBStream& stream)
{
    juce::MemoryOutputStream out;
    char buffer[4096];
    for (;;)
    {
        int32 read = 0;
        // A failed read and a read of nothing both count as the end, and the bytes gathered so far
        // are kept. A short read is not the end: the loop simply asks again.
        if (stream.read (buffer, (int32) sizeof (buffer), &read) != kResultOk || read <= 0)
            break;
        out.write (buffer, (size_t) read);
        // Bounds the memory a stream can claim. The test follows the write, so the buffer may pass
        // 64 MiB by up to one 4096-byte chunk before the result is dropped for an empty block;
        // exactly 64 MiB is still accepted.
        if (out.getDataSize() > 64 * 1024 * 1024)
            return {};
    }
    return out.getMemoryBlock();
}

/** A host's call that fails (memory ran out) returns an error instead of unwinding into the host,
    which cannot catch a C++ exception. */
template <typename Call>
tresult guarded (Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (...)
    {
        return kInternalError;
    }
}

// An exact match: other arrangements of two speakers do not count as stereo, and
// setBusArrangements refuses them.
bool isStereo (Vst::SpeakerArrangement a) noexcept { return a == Vst::SpeakerArr::kStereo; }
bool isMono (Vst::SpeakerArrangement a) noexcept { return a == Vst::SpeakerArr::kMono; }

class Plugin final : public kestrune::vst3::SdkObject<Vst::IComponent, Vst::IAudioProcessor,
                                                      Vst::IEditController, Vst::IProcessContextRequirements>,
                     public kestrune::vst3::ViewHost,
                     private juce::AudioProcessorListener
{
public:
    Plugin()
        : hostThread (std::this_thread::get_id())
    {
        // JUCE's AudioProcessor constructor picks up this type, so it has to be set before the
        // processor is built. It is put back to undefined afterwards, so that a processor created
        // later on this thread does not inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<Processor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        processor->setPlayHead (&playHead);
        processor->addListener (this);
        // Descriptions are fetched once. getParameterInfo takes step counts, choices and the
        // hidden flag from this copy, but asks the processor for names and defaults each time.
        for (int i = 0; i < kNumParameters; ++i)
            infos[(size_t) i] = processor->describeParameter (i);
        // Gives the processor a usable layout before the host negotiates one: stereo in and out,
        // 48000 Hz, blocks of 4096.
        applyLayout();
    }

    ~Plugin() override
    {
        // The play head is declared after the processor and so is destroyed before it. Detaching
        // the listener and the play head here leaves the processor no pointer into a
        // half-destroyed object. Clearing the handler gives back the reference held on it.
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
        setComponentHandler (nullptr);
    }

    //==============================================================================================
    // IPluginBase

    tresult PLUGIN_API initialize (FUnknown*) override
    {
        // The host may initialise on another thread than the one that built the object. Edits are
        // reported from the thread recorded last, so this replaces the constructor's choice.
        hostThread = std::this_thread::get_id();
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override { return kResultOk; }

    //==============================================================================================
    // IComponent

    tresult PLUGIN_API getControllerClassId (TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kResultOk; }

    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection) override
    {
        // One audio bus in each direction and no event buses.
        return type == Vst::kAudio ? 1 : 0;
    }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                   Vst::BusInfo& bus) override
    {
        if (type != Vst::kAudio || index != 0)
            return kInvalidArgument;

        bus.mediaType = Vst::kAudio;
        bus.direction = dir;
        // The count follows the layout accepted last, so a host has to ask again after
        // setBusArrangements.
        bus.channelCount = dir == Vst::kInput ? numInputs : numOutputs;
        kestrune::vst3::copyString (dir == Vst::kInput ? "Input" : "Output", bus.name);
        bus.busType = Vst::kMain;
        bus.flags = Vst::BusInfo::kDefaultActive;
        return kResultOk;
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override
    {
        return kNotImplemented;
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection, int32 index, TBool) override
    {
        // Switching a bus on or off is accepted but not recorded: process() goes by the buffers it
        // is given.
        return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        return guarded (
            [&]
            {
                if (state)
                {
                    applyLayout();
                    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
                    // setupProcessing took only a rate we support: only memory can be missing.
                    if (! processor->tryPrepareToPlay (sampleRate, maxBlock))
                        return kOutOfMemory;
                    scratch.setSize (2, maxBlock);
                    // A fresh instance starts clear; a later activation forgets what ran before it.
                    if (activatedBefore)
                        processor->reset();
                    activatedBefore = true;
                }
                else
                {
                    processor->releaseResources();
                }
                return kResultOk;
            });
    }

    tresult PLUGIN_API setState (IBStream* stream) override
    {
        return guarded (
            [&]
            {
                if (stream == nullptr)
                    return kInvalidArgument;

                const auto data = readStream (*stream);
                kestrune::vst3::ComponentState state;
                if (! kestrune::vst3::readComponentState (data.getData(), data.getSize(), state))
                    return kResultFalse;

                // The host reads every value after a load: nothing here reaches it as an edit.
                const juce::ScopedValueSetter<bool> quiet (inHostStateCall, true);
                if (state.kind == kestrune::vst3::ComponentState::Kind::document)
                {
                    if (! processor->setStateFromDocumentText (state.payload.toString()))
                        return kResultFalse;
                }
                else
                {
                    processor->setStateInformation (state.payload.getData(), (int) state.payload.getSize());
                }
                bypassed.store (state.bypassed);
                return kResultOk;
            });
    }

    tresult PLUGIN_API getState (IBStream* stream) override
    {
        return guarded (
            [&]
            {
                if (stream == nullptr)
                    return kInvalidArgument;

                auto block =
                    kestrune::vst3::writeComponentState (processor->getStateDocumentText(), bypassed.load());
                int32 written = 0;
                return stream->write (block.getData(), (int32) block.getSize(), &written) == kResultOk
                               && written == (int32) block.getSize()
                           ? kResultOk
                           : kResultFalse;
            });
    }

    //==============================================================================================
    // IAudioProcessor

    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return guarded (
            [&]
            {
                if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
                    return kResultFalse;

                const int in = isMono (inputs[0]) ? 1 : isStereo (inputs[0]) ? 2 : 0;
                const int out = isMono (outputs[0]) ? 1 : isStereo (outputs[0]) ? 2 : 0;
                if (in == 0 || out == 0 || ! supports (in, out))
                    return kResultFalse;

                numInputs = in;
                numOutputs = out;
                applyLayout();
                return kResultOk;
            });
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index,
                                          Vst::SpeakerArrangement& arr) override
    {
        if (index != 0)
            return kInvalidArgument;
        // Both counts start at 2 and are only ever set to 1 or 2, so whatever is not mono is
        // stereo.
        arr = (dir == Vst::kInput ? numInputs : numOutputs) == 1 ? Vst::SpeakerArr::kMono
                                                                 : Vst::SpeakerArr::kStereo;
        return kResultOk;
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override
    {
        return size == Vst::kSample32 ? kResultTrue : kResultFalse;
    }

    uint32 PLUGIN_API getLatencySamples() override
    {
        // A negative latency would turn into a huge number in the unsigned result: -1 would read
        // as 4294967295 samples.
        return (uint32) juce::jmax (0, processor->getLatencySamples());
    }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        if (setup.symbolicSampleSize != Vst::kSample32
            || ! kestrune::isSupportedSampleRate (setup.sampleRate))
            return kResultFalse;
        sampleRate = setup.sampleRate;
        maxBlock = setup.maxSamplesPerBlock > 0 ? (int) setup.maxSamplesPerBlock : kDefaultMaxBlock;
        return kResultOk;
    }

    tresult PLUGIN_API setProcessing (TBool state) override
    {
        if (state)
            processor->processingStarts();
        return kResultOk;
    }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        juce::ScopedNoDenormals noDenormals;

        const auto* context = data.processContext;
        playHead.setBpm (context != nullptr && (context->state & Vst::ProcessContext::kTempoValid) != 0
                             ? juce::Optional<double> (context->tempo)
                             : juce::Optional<double>());

        Changes changes (data.inputParameterChanges, *this);
        const int numSamples = data.numSamples;

        if (numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1 || data.inputs == nullptr
            || data.outputs == nullptr || ! hasBuffers (data))
        {
            // A flush: only the values, with no audio to split.
            kestrune::applyAllEvents (changes);
            return kResultOk;
        }

        kestrune::processAtEventOffsets (numSamples, changes,
                                         [&] (int start, int end) { processUpTo (data, start, end); });
        return kResultOk;
    }

    uint32 PLUGIN_API getTailSamples() override
    {
        const double seconds = processor->getTailLengthSeconds();
        // Tested before the conversion below, since a double too large for uint32 must not be
        // cast. An endless tail and one merely too long to count get the same answer.
        if (seconds >= std::numeric_limits<double>::max()
            || seconds * sampleRate >= (double) Vst::kInfiniteTail)
            return Vst::kInfiniteTail;
        // Rounded up so that the end of the tail is not cut: 2.5 s at 48000 Hz gives 120000, and a
        // tail of 0.48 samples gives 1.
        return seconds > 0.0 ? (uint32) std::ceil (seconds * sampleRate) : Vst::kNoTail;
    }

    uint32 PLUGIN_API getProcessContextRequirements() override
    {
        return Vst::IProcessContextRequirements::kNeedTempo;
    }

    //==============================================================================================
    // IEditController

    tresult PLUGIN_API setComponentState (IBStream*) override
    {
        // The component is this object: its setState has already applied the state.
        return kResultOk;
    }

    // One more than the processor has: the bypass switch comes last in the list.
    int32 PLUGIN_API getParameterCount() override { return kNumParameters + 1; }

    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        return guarded (
            [&]
            {
                if (index == kNumParameters)
                {
                    info = {};
                    info.id = kBypassId;
                    kestrune::vst3::copyString ("Bypass", info.title);
                    kestrune::vst3::copyString ("Bypass", info.shortTitle);
                    info.stepCount = 1;
                    info.defaultNormalizedValue = 0.0;
                    info.unitId = Vst::kRootUnitId;
                    info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass;
                    return kResultOk;
                }
                if (! juce::isPositiveAndBelow (index, kNumParameters))
                    return kInvalidArgument;

                const auto& d = infos[(size_t) index];
                info = {};
                info.id = parameterId (index);
                kestrune::vst3::copyString (processor->getParameterName (index), info.title);
                kestrune::vst3::copyString (processor->getParameterName (index), info.shortTitle);
                info.stepCount = d.numSteps > 1 ? d.numSteps - 1 : 0;
                info.defaultNormalizedValue = processor->getParameterDefaultValue (index);
                info.unitId = Vst::kRootUnitId;
                if (d.hidden)
                    info.flags = Vst::ParameterInfo::kIsHidden;
                else
                    info.flags = Vst::ParameterInfo::kCanAutomate
                                 | (d.choices.empty() ? 0 : Vst::ParameterInfo::kIsList);
                return kResultOk;
            });
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value,
                                              Vst::String128 text) override
    {
        return guarded (
            [&]
            {
                if (! std::isfinite (value))
                    return kInvalidArgument;
                const float v = juce::jlimit (0.0f, 1.0f, (float) value);
                if (id == kBypassId)
                {
                    kestrune::vst3::copyString (v >= 0.5f ? "On" : "Off", text);
                    return kResultOk;
                }
                const int index = indexOf (id);
                if (index < 0)
                    return kInvalidArgument;
                kestrune::vst3::copyString (processor->getTextForValue (index, v), text);
                return kResultOk;
            });
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text,
                                              Vst::ParamValue& value) override
    {
        return guarded (
            [&]
            {
                const auto s = kestrune::vst3::fromString (text).trim();
                if (id == kBypassId)
                {
                    value = (s.equalsIgnoreCase ("On") || s.getFloatValue() >= 0.5f) ? 1.0 : 0.0;
                    return kResultOk;
                }
                const int index = indexOf (id);
                if (index < 0)
                    return kInvalidArgument;
                const float v = processor->getValueForText (index, s);
                if (! std::isfinite (v))
                    return kResultFalse;
                value = juce::jlimit (0.0f, 1.0f, v);
                return kResultOk;
            });
    }

    // Plain values are the normalised ones, lists included, as in every other format: hosts that
    // show plain values (Ardour does) then take the same numbers as presets and automation.
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue value) override
    {
        return value;
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue plain) override
    {
        return plain;
    }

    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override
    {
        if (id == kBypassId)
            return bypassed.load() ? 1.0 : 0.0;
        const int index = indexOf (id);
        // An unknown identifier reads as 0, as this call has no way to report an error.
        return index >= 0 ? (Vst::ParamValue) processor->getParameter (index) : 0.0;
    }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return guarded (
            [&]
            {
                if (! std::isfinite (value))
                    return kInvalidArgument;
                // A value the processor adjusts (a selector snapping to its menu) goes back to the host.
                if (id == kBypassId)
                {
                    bypassed.store (value >= 0.5);
                    return kResultOk;
                }
                const int index = indexOf (id);
                if (index < 0)
                    return kInvalidArgument;
                processor->setParameter (index, (float) value);
                return kResultOk;
            });
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* newHandler) override
    {
        // The new handler is retained before the old one is released. If the host sets the same
        // handler again, releasing first could drop its last reference. Null clears the handler,
        // as the destructor does.
        if (newHandler != nullptr)
            newHandler->addRef();
        if (handler != nullptr)
            handler->release();
        handler = newHandler;
        return kResultOk;
    }

    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        if (name == nullptr || std::strcmp (name, Vst::ViewType::kEditor) != 0)
            return nullptr;
        try
        {
            return kestrune::vst3::createView (*this);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    //==============================================================================================
    // ViewHost: what the editor's view needs of us, on the host's UI thread.

    KestruneProcessorCore& getProcessor() override { return *processor; }
    // Several bases each carry their own FUnknown, so a direct conversion would be ambiguous;
    // going through IComponent picks one.
    FUnknown& getOwner() override { return *static_cast<Vst::IComponent*> (this); }

private:
    //==============================================================================================
    /** The host's points of one block, taken in time order across all parameters. Each point is
        read from its queue once, as the next one of its queue. */
    class Changes
    {
    public:
        Changes (Vst::IParameterChanges* list, Plugin& pluginToUse) noexcept
            : plugin (pluginToUse)
        {
            if (list == nullptr)
                return;
            const int32 count = list->getParameterCount();
            for (int32 q = 0; q < count && numQueues < (int) queues.size(); ++q)
            {
                auto* queue = list->getParameterData (q);
                if (queue == nullptr)
                    continue;
                const auto id = queue->getParameterId();
                const int index = id == kBypassId ? kBypassIndex : indexOf (id);
                const int32 points = queue->getPointCount();
                if (points <= 0 || index < 0)
                    continue;
                auto& entry = queues[(size_t) numQueues++];
                entry = { queue, index, points, 0, 0, 0, 0.0, 0.0 };
                load (entry);
            }
        }

        /** Offset of the earliest point not yet taken; the largest int when none is left. */
        int nextOffset() const noexcept
        {
            // A used-up queue holds the largest int and so cannot win the minimum.
            int best = std::numeric_limits<int>::max();
            for (int i = 0; i < numQueues; ++i)
                best = juce::jmin (best, queues[(size_t) i].offset);
            return best;
        }

        /** Takes the points below limit, for applyTaken; returns the latest offset among them. */
        int take (int limit) noexcept
        {
            int latest = 0;
            for (int i = 0; i < numQueues; ++i)
            {
                auto& q = queues[(size_t) i];
                // The points from first up to next are those taken but not yet applied. With
                // points at 100, 120 and 300 and a limit of 132, first is 0, next becomes 2, the
                // loaded offset is 300 and 120 is returned.
                q.first = q.next;
                // A used-up queue stops the loop by itself: its offset is the largest int, which
                // is not below any limit, not even the one applyAll passes.
                while (q.offset < limit)
                {
                    latest = juce::jmax (latest, q.offset);
                    // Saved before load overwrites value with that of the following point.
                    q.lastValue = q.value;
                    ++q.next;
                    load (q);
                }
            }
            return latest;
        }

        /** Every point taken, in each queue's order. */
        void applyTaken() noexcept
        {
            for (int i = 0; i < numQueues; ++i)
            {
                auto& q = queues[(size_t) i];
                if (q.next - q.first == 1)
                    plugin.applyFromHost (q.index, q.lastValue);
                else
                    for (int32 p = q.first; p < q.next; ++p)
                    {
                        int32 offset = 0;
                        Vst::ParamValue value = 0;
                        if (q.queue->getPoint (p, offset, value) == kResultOk)
                            plugin.applyFromHost (q.index, value);
                    }
                q.first = q.next;
            }
        }

    private:
        struct Queue
        {
            // Belongs to the host and is used only during the process() call that supplied it.
            Vst::IParamValueQueue* queue;
            /** The parameter's index, or kBypassIndex. */
            int index;
            // count is the queue's total. Points below first are applied, those from first up to
            // next are taken, and next is the one now loaded.
            int32 count, next, first;
            /** The next point's offset (the largest int past the last) and value. */
            int offset;
            Vst::ParamValue value, lastValue;
        };

        static void load (Queue& q) noexcept
        {
            int32 offset = 0;
            // Set before the read, so that a point the host fails to deliver ends the queue just
            // as running out does. A negative offset is raised to 0, the start of the block.
            q.offset = std::numeric_limits<int>::max();
            if (q.next < q.count && q.queue->getPoint (q.next, offset, q.value) == kResultOk)
                q.offset = juce::jmax (0, (int) offset);
        }

        Plugin& plugin;
        // A fixed array, so collecting a block's changes needs no allocation on the audio thread.
        std::array<Queue, kNumParameters + 1> queues{};
        int numQueues = 0;
    };

    /** Audio thread: a value at its point in the block. */
    void applyFromHost (int index, Vst::ParamValue value) noexcept
    {
        // NaN or infinity from the host is dropped here and the parameter keeps its value.
        if (! std::isfinite (value))
            return;
        if (index == kBypassIndex)
            bypassed.store (value >= 0.5);
        else
            processor->setParameter (index, (float) value);
    }

    bool hasBuffers (const Vst::ProcessData& data) const noexcept
    {
        const auto& in = data.inputs[0];
        const auto& out = data.outputs[0];
        // The two sides differ: the input may have fewer channels than the layout, since
        // processSegment can use one for both, but the output needs every channel of it.
        if (in.channelBuffers32 == nullptr || out.channelBuffers32 == nullptr || in.numChannels < 1
            || out.numChannels < numOutputs)
            return false;
        for (int c = 0; c < juce::jmin ((int) in.numChannels, numInputs); ++c)
            if (in.channelBuffers32[c] == nullptr)
                return false;
        for (int c = 0; c < numOutputs; ++c)
            if (out.channelBuffers32[c] == nullptr)
                return false;
        return true;
    }

    void processUpTo (Vst::ProcessData& data, int start, int end) noexcept
    {
        // Hosts may send more than they announced, and the processor was prepared for maxBlock. A
        // stretch of 10000 samples with a maxBlock of 4096 runs as 4096, 4096 and 1808.
        for (; start < end; start += maxBlock)
            processSegment (data, start, juce::jmin (maxBlock, end - start));
    }

    void processSegment (Vst::ProcessData& data, int offset, int n) noexcept
    {
        const auto& inBus = data.inputs[0];
        auto& outBus = data.outputs[0];
        const int inChannels = juce::jmin ((int) inBus.numChannels, numInputs);

        const float* in[2] = { inBus.channelBuffers32[0] + offset,
                               inBus.channelBuffers32[inChannels > 1 ? 1 : 0] + offset };
        float* out[2] = { outBus.channelBuffers32[0] + offset,
                          outBus.channelBuffers32[numOutputs > 1 ? 1 : 0] + offset };

        kestrune::placeInputInOutputs (in, out, numInputs, numOutputs, n, scratch);

        juce::AudioBuffer<float> buffer (out, numOutputs, n);
        if (bypassed.load())
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        outBus.silenceFlags = 0;
    }

    bool supports (int in, int out) const
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
        // Only asks whether the layout would do; the processor's current layout is not changed.
        return processor->checkBusesLayoutSupported (layout);
    }

    // Called whenever the counts change and again on activation, so the processor's view follows
    // the members.
    void applyLayout() { processor->setPlayConfigDetails (numInputs, numOutputs, sampleRate, maxBlock); }

    static int indexOf (Vst::ParamID id) noexcept { return kestrune::hostParameterIndex (kParameterIds, id); }

    bool onHostThread() const noexcept { return std::this_thread::get_id() == hostThread; }

    /** The plug-in's own edits (its editor, preset menu and paste) reach the host as gestures. */
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Keeps the host's own changes from echoing: a state load is muted by the flag, and
        // automation applied on an audio thread fails the thread test. What remains is reported by
        // identifier, not by index.
        if (handler != nullptr && ! inHostStateCall && onHostThread()
            && juce::isPositiveAndBelow (index, kNumParameters))
            handler->performEdit (parameterId (index), value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // Uses the same conditions as the edit and the end of the gesture, as the host expects
        // each edit between a begin and an end.
        if (handler != nullptr && ! inHostStateCall && onHostThread()
            && juce::isPositiveAndBelow (index, kNumParameters))
            handler->beginEdit (parameterId (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (handler != nullptr && ! inHostStateCall && onHostThread()
            && juce::isPositiveAndBelow (index, kNumParameters))
            handler->endEdit (parameterId (index));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::unique_ptr<Processor> processor;
    std::array<KestruneProcessorCore::HostParameterInfo, kNumParameters> infos;
    kestrune::HostTempo playHead;
    // There is no event bus, so nothing from the host goes in; the processor's calls just require
    // a buffer.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    // Holds a counted reference, taken and given back in setComponentHandler.
    Vst::IComponentHandler* handler = nullptr;
    std::thread::id hostThread;
    // Atomic because host calls set and read it while the audio thread does the same.
    std::atomic<bool> bypassed{ false };
    bool inHostStateCall = false;
    bool activatedBefore = false;
    double sampleRate = 48000.0;
    int maxBlock = kDefaultMaxBlock;
    int numInputs = 2;
    int numOutputs = 2;
};

//==================================================================================================

class Factory final : public IPluginFactory3
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        // The interfaces extend one another in a single line, so one pointer serves all four. No
        // reference is counted, since addRef and release do nothing here.
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginFactory::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginFactory2::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginFactory3::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // One factory lives as long as the library.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        *info = PFactoryInfo (JucePlugin_Manufacturer, JucePlugin_ManufacturerWebsite,
                              JucePlugin_ManufacturerEmail, Vst::kDefaultFactoryFlags);
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        *info = PClassInfo (classId(), PClassInfo::kManyInstances, kVstAudioEffectClass, JucePlugin_Name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        *info = PClassInfo2 (classId(), PClassInfo::kManyInstances, kVstAudioEffectClass, JucePlugin_Name, 0,
                             kSubCategories, JucePlugin_Manufacturer, JucePlugin_VersionString,
                             kVstVersionString);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        *info = PClassInfoW (classId(), PClassInfo::kManyInstances, kVstAudioEffectClass, nullptr, 0,
                             kSubCategories, nullptr, nullptr, nullptr);
        // The constructor was given null for these wide-character fields, so they are filled in
        // afterwards from the narrow strings.
        kestrune::vst3::copyString (JucePlugin_Name, reinterpret_cast<Vst::TChar*> (info->name));
        kestrune::vst3::copyString (JucePlugin_Manufacturer, reinterpret_cast<Vst::TChar*> (info->vendor));
        kestrune::vst3::copyString (JucePlugin_VersionString, reinterpret_cast<Vst::TChar*> (info->version));
        kestrune::vst3::copyString (kVstVersionString, reinterpret_cast<Vst::TChar*> (info->sdkVersion));
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || interfaceId == nullptr || ! FUnknownPrivate::iidEqual (cid, classId()))
            return kInvalidArgument;

        Plugin* plugin = nullptr;
        try
        {
            plugin = new Plugin();
        }
        catch (...)
        {
            return kOutOfMemory;
        }
        const auto result = plugin->queryInterface (interfaceId, obj);
        plugin->release();
        return result;
    }

    tresult PLUGIN_API setHostContext (FUnknown*) override { return kResultOk; }

private:
    static constexpr const char* kSubCategories = JucePlugin_Vst3Category;

    static const TUID& classId()
    {
        static TUID id{};
        // A static initialiser runs once, even if several threads ask at the same time, so id is
        // complete before anyone reads it. The bytes come from the same text componentClassId
        // gives for preset headers, so the two cannot drift apart.
        static const bool filled = []
        {
            kestrune::vst3::classIdFromHex (
                kestrune::vst3::componentClassId (kestrune::vst3::KESTRUNE_VST3_IDENTITY()), id);
            return true;
        }();
        juce::ignoreUnused (filled);
        return id;
    }
};
} // namespace

IPluginFactory* KESTRUNE_VST3_FACTORY()
{
    // Built on the first call and shared by later ones. The function's name is set per plug-in,
    // which lets two plug-ins in one binary each have their own factory.
    static Factory factory;
    return &factory;
}
