#pragma once

// A small VST3 host on the SDK's interfaces, as the tests, the storm test and the block bench drive
// our wrapper: a module, an instance with its processor and controller, parameter changes with
// sample offsets, memory streams, the host application, a component handler that records what it
// hears, and a Linux run loop over poll().

#include "KestruneVst3Sdk.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::vst3test
{
using namespace Steinberg;

/** Reference counting for objects a test owns on its stack: the count is kept but never frees. */
#define KESTRUNE_TEST_REFCOUNT                                                                               \
    uint32 PLUGIN_API addRef() override { return (uint32) ++refs; }                                          \
    uint32 PLUGIN_API release() override { return (uint32) --refs; }                                         \
    int refs = 1;

template <typename Interface>
bool is (const TUID iid) noexcept
{
    return FUnknownPrivate::iidEqual (iid, Interface::iid);
}

/** One parameter's points in a block, in offset order. */
class Queue final : public Vst::IParamValueQueue
{
public:
    explicit Queue (Vst::ParamID idToUse = 0, size_t capacity = 1024)
        : id (idToUse)
    {
        points.reserve (capacity);
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        *obj = is<FUnknown> (queried) || is<Vst::IParamValueQueue> (queried) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    KESTRUNE_TEST_REFCOUNT

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kInvalidArgument;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        points.emplace_back (offset, value);
        index = (int32) points.size() - 1;
        return kResultOk;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

/** The changes of one block. Queues live in reserved storage, so the audio thread's reads of them
    allocate nothing, nor do writes within the room made up front. */
class Changes final : public Vst::IParameterChanges
{
public:
    /** Room for maxQueues parameters with maxPoints points each. */
    explicit Changes (size_t maxQueues = 64, size_t maxPoints = 1024)
    {
        queues.reserve (maxQueues);
        for (size_t q = 0; q < maxQueues; ++q)
            queues.emplace_back (0, maxPoints);
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        *obj = is<FUnknown> (queried) || is<Vst::IParameterChanges> (queried) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    KESTRUNE_TEST_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return (int32) used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) used ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < used; ++i)
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        if (used == queues.size())
            queues.emplace_back();
        queues[used].id = id;
        queues[used].points.clear();
        index = (int32) used;
        return &queues[used++];
    }

    void add (Vst::ParamID id, int offset, double value)
    {
        int32 index = 0;
        addParameterData (id, index)->addPoint (offset, value, index);
    }

    void clear() { used = 0; }

private:
    std::vector<Queue> queues;
    size_t used = 0;
};

/** A growable in-memory stream, as hosts hand states to plug-ins. */
class Stream final : public IBStream
{
public:
    Stream() = default;
    Stream (const void* data, size_t size)
        : bytes (static_cast<const char*> (data), static_cast<const char*> (data) + size)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        *obj = is<FUnknown> (queried) || is<IBStream> (queried) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    KESTRUNE_TEST_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<size_t> ((size_t) std::max (0, numBytes), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += (size_t) n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (position + (size_t) numBytes > bytes.size())
            bytes.resize (position + (size_t) numBytes);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet   ? 0
                           : mode == kIBSeekCur ? (int64) position
                                                : (int64) bytes.size();
        position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;
        return kResultOk;
    }

    std::vector<char> bytes;
    size_t position = 0;
};

/** The host as the plug-in sees it: a name, and no objects made on the plug-in's behalf. */
class HostApplication final : public Vst::IHostApplication
{
public:
    explicit HostApplication (std::string nameToUse = "kestrune-test-host")
        : name (std::move (nameToUse))
    {
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        *obj = is<FUnknown> (queried) || is<Vst::IHostApplication> (queried) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    KESTRUNE_TEST_REFCOUNT

    tresult PLUGIN_API getName (Vst::String128 text) override
    {
        size_t i = 0;
        for (; i < name.size() && i < 127; ++i)
            text[i] = (Vst::TChar) name[i];
        text[i] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

private:
    std::string name;
};

/** A VST3 UTF-16 string as UTF-8 (characters outside ASCII become '?'). */
inline std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;
    for (; text != nullptr && *text != 0; ++text)
        result += *text < 0x80 ? (char) *text : '?';
    return result;
}

/** What a plug-in tells its host, in order, as text: "begin 48", "perform 48 0.5", "end 48",
    "restart 1". */
class Handler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        *obj = is<FUnknown> (queried) || is<Vst::IComponentHandler> (queried) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    KESTRUNE_TEST_REFCOUNT

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return note ("begin " + std::to_string (id)); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        last[id] = value;
        return note ("perform " + std::to_string (id));
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return note ("end " + std::to_string (id)); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        return note ("restart " + std::to_string (flags));
    }

    std::vector<std::string> calls;
    std::map<Vst::ParamID, Vst::ParamValue> last;

private:
    tresult note (std::string call)
    {
        calls.push_back (std::move (call));
        return kResultOk;
    }
};

/** The host's frame and Linux run loop: descriptors and timers run from pump(), on this thread. */
class Frame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (is<FUnknown> (queried) || is<IPlugFrame> (queried))
            *obj = static_cast<IPlugFrame*> (this);
        else if (is<Linux::IRunLoop> (queried) && offersRunLoop)
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
            *obj = nullptr;
        if (*obj == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    KESTRUNE_TEST_REFCOUNT

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        resizes.emplace_back (newSize->getWidth(), newSize->getHeight());
        return view->onSize (newSize);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                        [&] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, ms, std::chrono::steady_clock::now() });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [&] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    /** Runs what is due for about ms milliseconds, as a host's loop would. */
    void pump (int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back ({ h.second, POLLIN, 0 });
            poll (fds.data(), (nfds_t) fds.size(), 5);
            const auto ready = handlers;
            for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    ready[i].first->onFDIsSet (ready[i].second);

            const auto now = std::chrono::steady_clock::now();
            const auto due = timers;
            for (const auto& t : due)
                if (now - t.last >= std::chrono::milliseconds (t.ms))
                {
                    for (auto& u : timers)
                        if (u.handler == t.handler)
                            u.last = now;
                    t.handler->onTimer();
                }
        } while (std::chrono::steady_clock::now() < until);
    }

    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval ms;
        std::chrono::steady_clock::time_point last;
    };

    bool offersRunLoop = true;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
    std::vector<std::pair<int, int>> resizes;
};

/** A plug-in's module, opened from its bundle. */
class Module
{
public:
    explicit Module (const std::string& bundle)
    {
        const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
        const auto binary = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.size() - 5) + ".so";
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto entry = (bool (*) (void*)) dlsym (library, "ModuleEntry");
        auto get = (IPluginFactory * (PLUGIN_API*) ()) dlsym (library, "GetPluginFactory");
        if (entry != nullptr && get != nullptr && entry (library))
            factory = get();
    }

    ~Module()
    {
        if (library == nullptr)
            return;
        if (auto exit = (bool (*)()) dlsym (library, "ModuleExit"))
            exit();
        dlclose (library);
    }

    void* library = nullptr;
    IPluginFactory* factory = nullptr;
};

/** One instance with its interfaces, set up and activated as hosts do, 32-bit stereo by default. */
class Instance
{
public:
    Instance (IPluginFactory& factory, double rate = 48000.0, int maxBlock = 512, int inputs = 2)
    {
        PClassInfo info;
        if (factory.getClassInfo (0, &info) != kResultOk)
            return;
        void* obj = nullptr;
        if (factory.createInstance (info.cid, Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr)
            return;
        component = static_cast<Vst::IComponent*> (obj);
        component->initialize (nullptr);
        component->queryInterface (Vst::IAudioProcessor::iid, &obj);
        processor = static_cast<Vst::IAudioProcessor*> (obj);
        component->queryInterface (Vst::IEditController::iid, &obj);
        controller = static_cast<Vst::IEditController*> (obj);
        if (processor == nullptr || controller == nullptr)
            return;

        Vst::SpeakerArrangement in = inputs == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        Vst::SpeakerArrangement out = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&in, 1, &out, 1);
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        numInputs = inputs;
        sampleRate = rate;
    }

    ~Instance()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        if (controller != nullptr)
            controller->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool ok() const { return processor != nullptr && controller != nullptr; }

    /** One block in place in out (stereo), with changes at their offsets and the host's tempo. */
    void process (float* const* out, int n, Changes* changes = nullptr, double bpm = 120.0)
    {
        Vst::AudioBusBuffers inBus{}, outBus{};
        float* in[2] = { out[0], out[1] };
        inBus.numChannels = numInputs;
        inBus.channelBuffers32 = in;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = const_cast<float**> (out);

        Vst::ProcessContext context{};
        context.state = Vst::ProcessContext::kTempoValid;
        context.tempo = bpm;
        context.sampleRate = sampleRate;

        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        data.processContext = &context;
        processor->process (data);
    }

    std::vector<char> getState() const
    {
        Stream s;
        component->getState (&s);
        return s.bytes;
    }

    tresult setState (const std::vector<char>& bytes)
    {
        Stream s (bytes.data(), bytes.size());
        const auto result = component->setState (&s);
        Stream again (bytes.data(), bytes.size());
        controller->setComponentState (&again);
        return result;
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    int numInputs = 2;
    double sampleRate = 48000.0;
};
} // namespace kestrune::vst3test
