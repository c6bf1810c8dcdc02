#pragma once

// A small CLAP host of our own, as the tests, the storm test and the block bench drive a .clap:
// the library and its entry, a host that offers the extensions a plug-in may ask for and records
// what it hears, event lists in and out, streams that hand over a few bytes at a time, an
// instance activated and processed as hosts do, and a main loop over the plug-in's timers and
// descriptors, and a preset indexer as a host's browser crawls presets. Nothing here knows our
// plug-ins: the same host loads anyone's.

#include "KestruneClapExtensions.h"

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace kestrune::claptest
{
//==================================================================================================
// Events

/** Room for any event the host sends or keeps. */
union Event
{
    clap_event_header_t header;
    clap_event_param_value_t value;
    clap_event_param_mod_t mod;
    clap_event_param_gesture_t gesture;
    clap_event_transport_t transport;
    clap_event_note_t note;
};

/** Events of one block, in time order, as the plug-in reads them or pushes them. Storage is
    reserved up front, so the audio thread's reads and pushes allocate nothing; a push beyond the
    reserve is refused, as a full host queue refuses it. */
class EventList
{
public:
    explicit EventList (size_t capacity = 4096)
    {
        events.reserve (capacity);
        in.ctx = this;
        in.size = [] (const clap_input_events_t* list) -> uint32_t
        { return (uint32_t) self (list->ctx).events.size(); };
        in.get = [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t*
        {
            auto& stored = self (list->ctx).events;
            return index < stored.size() ? &stored[index].header : nullptr;
        };
        out.ctx = this;
        out.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event)
        {
            auto& stored = self (list->ctx).events;
            if (event == nullptr || event->size < sizeof (clap_event_header_t)
                || stored.size() == stored.capacity())
                return false;
            Event copy{};
            std::memcpy (&copy, event, std::min<size_t> (event->size, sizeof (Event)));
            stored.push_back (copy);
            return true;
        };
    }

    EventList (const EventList&) = delete;
    EventList& operator= (const EventList&) = delete;

    void value (clap_id id, uint32_t time, double v, void* cookie = nullptr)
    {
        Event e{};
        e.value = { header (sizeof (clap_event_param_value_t), time, CLAP_EVENT_PARAM_VALUE),
                    id,
                    cookie,
                    -1,
                    -1,
                    -1,
                    -1,
                    v };
        insert (e);
    }

    void mod (clap_id id, uint32_t time, double amount, void* cookie = nullptr)
    {
        Event e{};
        e.mod = { header (sizeof (clap_event_param_mod_t), time, CLAP_EVENT_PARAM_MOD),
                  id,
                  cookie,
                  -1,
                  -1,
                  -1,
                  -1,
                  amount };
        insert (e);
    }

    void gesture (bool begin, clap_id id, uint32_t time)
    {
        Event e{};
        e.gesture = { header (sizeof (clap_event_param_gesture_t), time,
                              begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END),
                      id };
        insert (e);
    }

    /** Any event, as some other plug-in or host might send it. */
    void raw (const Event& e) { insert (e); }

    void clear() { events.clear(); }
    size_t size() const { return events.size(); }
    const Event& operator[] (size_t i) const { return events[i]; }

    const clap_input_events_t* input() const { return &in; }
    const clap_output_events_t* output() const { return &out; }

    /** What the plug-in pushed, as text: "begin 48", "value 48 0.25", "end 48", or "type 3". */
    std::vector<std::string> describe() const
    {
        std::vector<std::string> result;
        for (const auto& e : events)
        {
            if (e.header.space_id != CLAP_CORE_EVENT_SPACE_ID)
                result.push_back ("space " + std::to_string (e.header.space_id));
            else if (e.header.type == CLAP_EVENT_PARAM_VALUE)
                result.push_back ("value " + std::to_string (e.value.param_id) + " "
                                  + std::to_string ((float) e.value.value));
            else if (e.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                result.push_back ("begin " + std::to_string (e.gesture.param_id));
            else if (e.header.type == CLAP_EVENT_PARAM_GESTURE_END)
                result.push_back ("end " + std::to_string (e.gesture.param_id));
            else
                result.push_back ("type " + std::to_string (e.header.type));
        }
        return result;
    }

private:
    static EventList& self (void* ctx) { return *static_cast<EventList*> (ctx); }

    static clap_event_header_t header (uint32_t size, uint32_t time, uint16_t type)
    {
        return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }

    /** Keeps time order, later events of the same time after earlier ones. */
    void insert (const Event& e)
    {
        auto at = std::upper_bound (events.begin(), events.end(), e.header.time,
                                    [] (uint32_t t, const Event& x) { return t < x.header.time; });
        events.insert (at, e);
    }

    std::vector<Event> events;
    clap_input_events_t in{};
    clap_output_events_t out{};
};

//==================================================================================================
// Streams

/** Takes at most `piece` bytes per write, as hosts that write to a pipe or an archive do. A limit
    makes every write after it fail. */
class OStream
{
public:
    explicit OStream (size_t pieceToUse = 7, size_t limitToUse = SIZE_MAX)
        : piece (pieceToUse)
        , limit (limitToUse)
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<OStream*> (s->ctx);
            ++self.calls;
            if (self.bytes.size() >= self.limit)
                return -1;
            const auto n = (size_t) std::min<uint64_t> ({ size, self.piece, self.limit - self.bytes.size() });
            const auto* p = static_cast<const uint8_t*> (buffer);
            self.bytes.insert (self.bytes.end(), p, p + n);
            return (int64_t) n;
        };
    }

    OStream (const OStream&) = delete;
    OStream& operator= (const OStream&) = delete;

    const clap_ostream_t* get() const { return &stream; }

    std::vector<uint8_t> bytes;
    int calls = 0;

private:
    size_t piece, limit;
    clap_ostream_t stream{};
};

/** Gives at most `piece` bytes per read, then 0 at the end; failAt > 0 makes the read that would pass
    that many bytes answer -1, as a broken file does. */
class IStream
{
public:
    explicit IStream (std::vector<uint8_t> bytesToUse, size_t pieceToUse = 5, size_t failAtToUse = 0)
        : bytes (std::move (bytesToUse))
        , piece (pieceToUse)
        , failAt (failAtToUse)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<IStream*> (s->ctx);
            ++self.calls;
            const auto n =
                (size_t) std::min<uint64_t> ({ size, self.piece, self.bytes.size() - self.position });
            if (self.failAt > 0 && self.position + n >= self.failAt)
                return -1;
            if (n > 0)
                std::memcpy (buffer, self.bytes.data() + self.position, n);
            self.position += n;
            return (int64_t) n;
        };
    }

    IStream (const IStream&) = delete;
    IStream& operator= (const IStream&) = delete;

    const clap_istream_t* get() const { return &stream; }

    std::vector<uint8_t> bytes;
    size_t position = 0;
    int calls = 0;

private:
    size_t piece, failAt;
    clap_istream_t stream{};
};

//==================================================================================================
// Threads

/** The role the calling thread plays for the plug-in. The tests drive both roles from one thread
    at times, so the role is set around audio calls rather than taken from the thread's identity. */
inline thread_local bool inAudioRole = false;

struct AudioRole
{
    AudioRole() noexcept
        : previous (inAudioRole)
    {
        inAudioRole = true;
    }
    ~AudioRole() { inAudioRole = previous; }
    AudioRole (const AudioRole&) = delete;
    AudioRole& operator= (const AudioRole&) = delete;
    bool previous;
};

//==================================================================================================
// The host

/** One clap_host per instance, as hosts give each instance its own. It offers what the options
    say, records the main-thread calls it receives as text ("mark_dirty", "rescan 1",
    "register_timer 16", ...) and counts calls made on a thread the headers do not allow. */
/** What a host offers besides the extensions every host has. */
struct HostOptions
{
    bool timers = true;
    bool fds = true;
    bool threadCheck = true;
    bool gui = true;
};

class Host
{
public:
    using Options = HostOptions;

    explicit Host (Options optionsToUse = {})
        : options (optionsToUse)
        , mainThread (std::this_thread::get_id())
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Kestrune test host";
        host.vendor = "Kestrune Audio";
        host.url = "";
        host.version = "1.0.0";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        { return self (h).extension (id); };
        host.request_restart = [] (const clap_host_t* h) { self (h).restartRequested.store (true); };
        host.request_process = [] (const clap_host_t* h) { self (h).processRequested.store (true); };
        host.request_callback = [] (const clap_host_t* h) { self (h).callbackRequested.store (true); };
    }

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    const clap_host_t* get() const { return &host; }

    /** The plug-in whose timers, descriptors and main-thread callbacks pump() runs. */
    void attach (const clap_plugin_t* p)
    {
        plugin = p;
        timerSupport = p != nullptr ? static_cast<const clap_plugin_timer_support_t*> (
                           p->get_extension (p, CLAP_EXT_TIMER_SUPPORT))
                                    : nullptr;
        fdSupport = p != nullptr ? static_cast<const clap_plugin_posix_fd_support_t*> (
                        p->get_extension (p, CLAP_EXT_POSIX_FD_SUPPORT))
                                 : nullptr;
    }

    bool onMainThread() const { return std::this_thread::get_id() == mainThread && ! inAudioRole; }

    /** Runs what is due for about ms milliseconds on this thread, as a host's main loop would:
        timers, descriptors with input, and the callback the plug-in asked for. */
    void pump (int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            pollDescriptors (5);
            const auto now = std::chrono::steady_clock::now();
            const auto due = timers;
            for (const auto& t : due)
                if (now - t.last >= std::chrono::milliseconds (t.period))
                {
                    for (auto& u : timers)
                        if (u.id == t.id)
                            u.last = now;
                    if (timerSupport != nullptr && timerRegistered (t.id))
                        timerSupport->on_timer (plugin, t.id);
                }
            if (callbackRequested.exchange (false) && plugin != nullptr)
                plugin->on_main_thread (plugin);
        } while (std::chrono::steady_clock::now() < until);
    }

    bool timerRegistered (clap_id id) const
    {
        return std::any_of (timers.begin(), timers.end(), [id] (const Timer& t) { return t.id == id; });
    }

    /** Calls the headers bind to the main thread, as text, in order. */
    std::vector<std::string> calls;
    /** Main-thread calls that came on another thread or in the audio role, and the latest's name. */
    std::atomic<int> wrongThread{ 0 };
    std::atomic<const char*> wrongCall{ nullptr };
    std::atomic<bool> restartRequested{ false }, processRequested{ false }, callbackRequested{ false },
        flushRequested{ false };

    struct Timer
    {
        clap_id id;
        uint32_t period;
        std::chrono::steady_clock::time_point last;
    };
    std::vector<Timer> timers;
    /** Descriptors the plug-in watches, with their flags. */
    std::vector<std::pair<int, int>> fds;

    Options options;

protected:
    /** Waits up to ms for a watched descriptor and hands the plug-in those that are ready. */
    void pollDescriptors (int ms)
    {
        if (fds.empty())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
            return;
        }
        std::vector<pollfd> polled;
        for (const auto& [fd, flags] : fds)
            polled.push_back ({ fd,
                                (short) (((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0)
                                         | ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)),
                                0 });
        poll (polled.data(), (nfds_t) polled.size(), ms);
        for (const auto& p : polled)
        {
            int ready = 0;
            if ((p.revents & POLLIN) != 0)
                ready |= CLAP_POSIX_FD_READ;
            if ((p.revents & POLLOUT) != 0)
                ready |= CLAP_POSIX_FD_WRITE;
            if ((p.revents & (POLLERR | POLLHUP)) != 0)
                ready |= CLAP_POSIX_FD_ERROR;
            const bool stillWatched =
                std::any_of (fds.begin(), fds.end(), [&] (const auto& f) { return f.first == p.fd; });
            if (ready != 0 && stillWatched && fdSupport != nullptr)
                fdSupport->on_fd (plugin, p.fd, ready);
        }
    }

    static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

    /** Records a main-thread call as its name and parts separated by blanks; false (counted, and
        the name kept in wrongCall) when it came on the wrong thread, where it builds no text. */
    template <typename... Parts>
    bool note (const char* what, const Parts&... parts)
    {
        if (! onMainThread())
        {
            ++wrongThread;
            wrongCall.store (what);
            return false;
        }
        std::string call (what);
        ((call += " ", call += text (parts)), ...);
        calls.push_back (std::move (call));
        return true;
    }

    static std::string text (const char* s) { return s != nullptr ? std::string (s) : std::string ("null"); }
    template <typename Number>
    static std::string text (Number n)
    {
        return std::to_string (n);
    }

    const clap_plugin_t* plugin = nullptr;

private:
    clap_host_t host{};
    const std::thread::id mainThread;
    const clap_plugin_timer_support_t* timerSupport = nullptr;
    const clap_plugin_posix_fd_support_t* fdSupport = nullptr;
    clap_id nextTimer = 1;

    const void* extension (const char* id) const
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &paramsExtension;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &stateExtension;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &latencyExtension;
        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPortsExtension;
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return options.threadCheck ? &threadCheckExtension : nullptr;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return options.timers ? &timerExtension : nullptr;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return options.gui ? &guiExtension : nullptr;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return options.fds ? &fdExtension : nullptr;
        if (std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp (id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
            return &presetLoadExtension;
        return nullptr;
    }

    /** Drops the entries that match; whether there was one, as an unregister call answers. */
    template <typename List, typename Match>
    static bool removeWhere (List& list, Match&& match)
    {
        const auto before = list.size();
        list.erase (std::remove_if (list.begin(), list.end(), match), list.end());
        return list.size() < before;
    }

    static std::string orNull (const char* s)
    {
        return s != nullptr ? std::string (s) : std::string ("null");
    }

    static inline const clap_host_posix_fd_support_t fdExtension{
        [] (const clap_host_t* h, int fd, int flags)
        {
            auto& host = self (h);
            const bool known = std::any_of (host.fds.begin(), host.fds.end(),
                                            [fd] (const auto& f) { return f.first == fd; });
            if (! host.note ("register_fd") || fd < 0 || known)
                return false;
            host.fds.emplace_back (fd, flags);
            return true;
        },
        [] (const clap_host_t* h, int fd, int flags)
        {
            auto& host = self (h);
            if (! host.note ("modify_fd"))
                return false;
            for (auto& f : host.fds)
                if (f.first == fd)
                {
                    f.second = flags;
                    return true;
                }
            return false;
        },
        [] (const clap_host_t* h, int fd)
        {
            auto& host = self (h);
            return host.note ("unregister_fd")
                   && removeWhere (host.fds, [fd] (const auto& f) { return f.first == fd; });
        }
    };

    static inline const clap_host_preset_load_t presetLoadExtension{
        [] (const clap_host_t* h, uint32_t kind, const char* location, const char* key, int32_t, const char*)
        { self (h).note ("preset_error", kind, location, key); },
        [] (const clap_host_t* h, uint32_t kind, const char* location, const char* key)
        { self (h).note ("preset_loaded", kind, location, key); }
    };

    static inline const clap_host_params_t paramsExtension{
        [] (const clap_host_t* h, clap_param_rescan_flags flags) { self (h).note ("rescan", flags); },
        [] (const clap_host_t* h, clap_id id, clap_param_clear_flags flags)
        { self (h).note ("clear", id, flags); },
        // Thread-safe, but not on the audio thread.
        [] (const clap_host_t* h)
        {
            if (inAudioRole)
                ++self (h).wrongThread;
            self (h).flushRequested.store (true);
        }
    };

    static inline const clap_host_state_t stateExtension{ [] (const clap_host_t* h)
                                                          { self (h).note ("mark_dirty"); } };

    static inline const clap_host_latency_t latencyExtension{ [] (const clap_host_t* h)
                                                              { self (h).note ("latency_changed"); } };

    static inline const clap_host_audio_ports_t audioPortsExtension{
        [] (const clap_host_t* h, uint32_t)
        {
            self (h).note ("audio_ports_flag_query");
            return true;
        },
        [] (const clap_host_t* h, uint32_t flags) { self (h).note ("audio_ports_rescan", flags); }
    };

    static inline const clap_host_thread_check_t threadCheckExtension{ [] (const clap_host_t* h)
                                                                       { return self (h).onMainThread(); },
                                                                       [] (const clap_host_t*)
                                                                       { return inAudioRole; } };

    static inline const clap_host_timer_support_t timerExtension{
        [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& host = self (h);
            if (! host.note ("register_timer", period) || id == nullptr)
                return false;
            *id = host.nextTimer++;
            host.timers.push_back ({ *id, std::max<uint32_t> (period, 1), std::chrono::steady_clock::now() });
            return true;
        },
        [] (const clap_host_t* h, clap_id id)
        {
            auto& host = self (h);
            return host.note ("unregister_timer")
                   && removeWhere (host.timers, [id] (const Timer& t) { return t.id == id; });
        }
    };

    static inline const clap_host_gui_t guiExtension{
        [] (const clap_host_t* h) { self (h).note ("resize_hints_changed"); },
        [] (const clap_host_t* h, uint32_t w, uint32_t hgt)
        {
            // Thread-safe: recorded only when it comes on the main thread.
            if (self (h).onMainThread())
                self (h).calls.push_back ("request_resize " + std::to_string (w) + "x"
                                          + std::to_string (hgt));
            return true;
        },
        [] (const clap_host_t*) { return false; }, [] (const clap_host_t*) { return false; },
        [] (const clap_host_t* h, bool destroyed)
        { self (h).note (destroyed ? "closed destroyed" : "closed"); }
    };
};

//==================================================================================================
// The library

/** A .clap opened and its entry initialised; closed in the destructor. */
class Library
{
public:
    explicit Library (const std::string& pathToUse)
        : path (pathToUse)
    {
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version))
        {
            error = "no compatible clap_entry";
            entry = nullptr;
            return;
        }
        if (! entry->init (path.c_str()))
        {
            error = "clap_entry.init failed";
            entry = nullptr;
            return;
        }
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    /** An entry linked into this binary, as the storm test and the bench take it. */
    explicit Library (const clap_plugin_entry_t& linked)
        : path ("linked")
    {
        if (! clap_version_is_compatible (linked.clap_version) || ! linked.init (path.c_str()))
        {
            error = "clap_entry.init failed";
            return;
        }
        entry = &linked;
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    ~Library()
    {
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr && ! keepLoaded)
            dlclose (handle);
    }

    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    bool ok() const { return factory != nullptr; }

    template <typename Factory>
    const Factory* getFactory (const char* id) const
    {
        return entry != nullptr ? static_cast<const Factory*> (entry->get_factory (id)) : nullptr;
    }

    std::vector<const clap_plugin_descriptor_t*> descriptors() const
    {
        std::vector<const clap_plugin_descriptor_t*> result;
        for (uint32_t i = 0; factory != nullptr && i < factory->get_plugin_count (factory); ++i)
            result.push_back (factory->get_plugin_descriptor (factory, i));
        return result;
    }

    const std::string path;
    /** Left loaded after deinit, as many hosts leave a library: what it never freed stays
        traceable to it. */
    bool keepLoaded = false;
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;
};

/** The one Library of each path in this process: the entry may be initialised only once. They
    stay open until closeSharedLibraries(), which a test binary calls before its exit, while the
    libraries' own static objects still exist. */
inline std::vector<std::unique_ptr<Library>>& sharedLibraries()
{
    static auto* libraries = new std::vector<std::unique_ptr<Library>>();
    return *libraries;
}

inline const Library& sharedLibrary (const std::string& path, bool keepLoaded = false)
{
    auto& libraries = sharedLibraries();
    for (const auto& l : libraries)
        if (l->path == path)
            return *l;
    libraries.push_back (std::make_unique<Library> (path));
    libraries.back()->keepLoaded = keepLoaded;
    return *libraries.back();
}

/** deinit and dlclose in the reverse order of opening. */
inline void closeSharedLibraries()
{
    auto& libraries = sharedLibraries();
    while (! libraries.empty())
        libraries.pop_back();
}

//==================================================================================================
// One instance

/** An instance made, initialised and (by activate) activated and started as hosts do, stereo
    32-bit float. Audio goes out of place unless inPlace is set: the plug-in reads a copy of the
    input and writes the host's buffers. */
template <typename HostType = Host>
class BasicInstance
{
public:
    explicit BasicInstance (const Library& library, const char* pluginId = nullptr,
                            typename HostType::Options options = {})
        : host (options)
    {
        if (! library.ok())
            return;
        const auto ids = library.descriptors();
        if (pluginId == nullptr && ! ids.empty() && ids.front() != nullptr)
            pluginId = ids.front()->id;
        if (pluginId == nullptr)
            return;
        plugin = library.factory->create_plugin (library.factory, host.get(), pluginId);
        if (plugin == nullptr)
            return;
        if (! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            plugin = nullptr;
            return;
        }
        host.attach (plugin);
        params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
        gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        audioPorts = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        latency = extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
        timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        fdSupport = extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
        tail = extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
        presetLoad = extension<clap_plugin_preset_load_t> (CLAP_EXT_PRESET_LOAD);
    }

    ~BasicInstance()
    {
        if (plugin == nullptr)
            return;
        deactivate();
        host.attach (nullptr);
        plugin->destroy (plugin);
    }

    BasicInstance (const BasicInstance&) = delete;
    BasicInstance& operator= (const BasicInstance&) = delete;

    bool ok() const { return plugin != nullptr; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    /** Channels of the first (main) port, input or output; 0 without one. */
    uint32_t portChannels (bool input) const
    {
        clap_audio_port_info_t info{};
        if (audioPorts == nullptr || audioPorts->count (plugin, input) == 0
            || ! audioPorts->get (plugin, 0, input, &info))
            return 0;
        return info.channel_count;
    }

    /** Activates at rate for blocks of 1 ... maxBlock and starts processing (in the audio role).
        inputs: the channels the host feeds the main input; 0 for what the port says. */
    bool activate (double rate = 48000.0, uint32_t maxBlockToUse = 512, uint32_t inputs = 0)
    {
        if (! plugin->activate (plugin, rate, 1, maxBlockToUse))
            return false;
        active = true;
        sampleRate = rate;
        maxBlock = maxBlockToUse;
        numInputs = std::min<uint32_t> (inputs > 0 ? inputs : portChannels (true), 2);
        numOutputs = std::min<uint32_t> (portChannels (false), 2);
        for (auto& c : inputCopy)
            c.assign (maxBlock, 0.0f);
        AudioRole audio;
        processing = plugin->start_processing (plugin);
        return processing;
    }

    void deactivate()
    {
        if (processing)
        {
            AudioRole audio;
            plugin->stop_processing (plugin);
            processing = false;
        }
        if (active)
            plugin->deactivate (plugin);
        active = false;
    }

    /** One block: io's channels are the input and receive the output (as many as the ports
        have, at most two); in and out are the
        block's events (either may be nullptr for none); the transport carries tempo bpm (0: no
        transport). Allocates nothing. */
    clap_process_status process (float* const* io, uint32_t n, const EventList* in = nullptr,
                                 const EventList* out = nullptr, double bpm = 120.0)
    {
        float* inChannels[2] = { io[0], numInputs > 1 ? io[1] : nullptr };
        if (! inPlace)
        {
            for (uint32_t c = 0; c < numInputs; ++c)
                std::memcpy (inputCopy[c].data(), io[c], n * sizeof (float));
            inChannels[0] = inputCopy[0].data();
            inChannels[1] = inputCopy[1].data();
        }
        float* outChannels[2] = { io[0], numOutputs > 1 ? io[1] : nullptr };
        clap_audio_buffer_t inBuffer{ inChannels, nullptr, numInputs, 0, 0 };
        clap_audio_buffer_t outBuffer{ outChannels, nullptr, numOutputs, 0, 0 };

        clap_event_transport_t transport{};
        transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        transport.flags =
            CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
        transport.tempo = bpm;
        transport.tsig_num = 4;
        transport.tsig_denom = 4;

        clap_process_t p{};
        p.steady_time = steadyTime;
        p.frames_count = n;
        p.transport = bpm > 0.0 ? &transport : nullptr;
        p.audio_inputs = &inBuffer;
        p.audio_outputs = &outBuffer;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = (in != nullptr ? in : &noEvents)->input();
        p.out_events = (out != nullptr ? out : &discarded)->output();
        steadyTime += n;

        AudioRole audio;
        const auto status = plugin->process (plugin, &p);
        if (out == nullptr)
            discarded.clear();
        return status;
    }

    // --- Parameters ---------------------------------------------------------------------------
    std::vector<clap_param_info_t> parameters() const
    {
        std::vector<clap_param_info_t> result;
        for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
        {
            clap_param_info_t info{};
            if (params->get_info (plugin, i, &info))
                result.push_back (info);
        }
        return result;
    }

    /** get_value, or NaN when the plug-in refuses. */
    double value (clap_id id) const
    {
        double v = 0.0;
        return params->get_value (plugin, id, &v) ? v : std::nan ("");
    }

    /** value_to_text, or "<none>" when the plug-in refuses. */
    std::string text (clap_id id, double v) const
    {
        char s[CLAP_NAME_SIZE] = {};
        if (! params->value_to_text (plugin, id, v, s, sizeof (s)))
            return "<none>";
        return std::string (s, strnlen (s, sizeof (s)));
    }

    /** text_to_value into v; false when the plug-in refuses. */
    bool fromText (clap_id id, const std::string& t, double& v) const
    {
        return params->text_to_value (plugin, id, t.c_str(), &v);
    }

    /** params.flush with these events, on the main thread when inactive, in the audio role when
        active, as the headers ask. */
    void flush (const EventList& in, const EventList& out)
    {
        if (processing)
        {
            AudioRole audio;
            params->flush (plugin, in.input(), out.output());
        }
        else
            params->flush (plugin, in.input(), out.output());
    }

    // --- State --------------------------------------------------------------------------------
    /** The state as saved through a stream taking `piece` bytes a write; empty when save fails. */
    std::vector<uint8_t> save (size_t piece = 7) const
    {
        OStream s (piece);
        if (state == nullptr || ! state->save (plugin, s.get()))
            return {};
        return s.bytes;
    }

    bool load (std::vector<uint8_t> bytes, size_t piece = 5, size_t failAt = 0) const
    {
        IStream s (std::move (bytes), piece, failAt);
        return state != nullptr && state->load (plugin, s.get());
    }

    HostType host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_timer_support_t* timerSupport = nullptr;
    const clap_plugin_posix_fd_support_t* fdSupport = nullptr;
    const clap_plugin_tail_t* tail = nullptr;
    const clap_plugin_preset_load_t* presetLoad = nullptr;
    double sampleRate = 48000.0;
    uint32_t maxBlock = 0, numInputs = 2, numOutputs = 2;
    bool active = false, processing = false;
    /** The input buffers are the output ones, as hosts that process in place hand them over. */
    bool inPlace = false;

private:
    std::vector<float> inputCopy[2];
    EventList noEvents{ 1 };
    EventList discarded{ 256 };
    int64_t steadyTime = 0;
};

using Instance = BasicInstance<Host>;

//==================================================================================================
// Preset discovery

/** One preset as a host's browser lists it. */
struct FoundPreset
{
    uint32_t kind = 0;
    std::string location, name, loadKey, soundpack, description;
    bool hasLoadKey = false;
    uint32_t flags = 0;
    bool flagsSet = false;
    std::vector<std::string> pluginIds, creators, features;
};

/** Crawls a library's presets as a host's indexer does: every provider of the discovery factory is
    made and initialised, declares its file types, locations and sound packs, and is asked for the
    metadata of each preset file found in its locations (folders walked recursively) or of the
    plug-in itself for the PLUGIN kind. */
class PresetIndexer
{
public:
    struct Location
    {
        uint32_t flags, kind;
        std::string name, location;
        bool hasLocation;
    };

    explicit PresetIndexer (const Library& library, const char* factoryId = CLAP_PRESET_DISCOVERY_FACTORY_ID)
    {
        indexer.clap_version = CLAP_VERSION;
        indexer.name = "Kestrune test indexer";
        indexer.vendor = "Kestrune Audio";
        indexer.url = "";
        indexer.version = "1.0.0";
        indexer.indexer_data = this;
        indexer.declare_filetype =
            [] (const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_filetype_t* type)
        {
            if (type == nullptr || type->name == nullptr)
                return false;
            self (i).extensions.push_back (type->file_extension != nullptr ? type->file_extension : "");
            return true;
        };
        indexer.declare_location =
            [] (const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l)
        {
            if (l == nullptr || l->name == nullptr
                || (l->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) != (l->location != nullptr))
                return false;
            self (i).locations.push_back ({ l->flags, l->kind, l->name,
                                            l->location != nullptr ? l->location : "",
                                            l->location != nullptr });
            return true;
        };
        indexer.declare_soundpack =
            [] (const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_soundpack_t* pack)
        {
            if (pack == nullptr || pack->id == nullptr || pack->name == nullptr)
                return false;
            self (i).soundpacks.emplace_back (pack->id, pack->name);
            return true;
        };
        indexer.get_extension = [] (const clap_preset_discovery_indexer_t*, const char*) -> const void*
        { return nullptr; };

        receiver.receiver_data = this;
        receiver.on_error =
            [] (const clap_preset_discovery_metadata_receiver_t* r, int32_t, const char* message)
        { self (r).errors.push_back (self (r).current + ": " + (message != nullptr ? message : "")); };
        receiver.begin_preset =
            [] (const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key)
        {
            auto& s = self (r);
            FoundPreset found;
            found.kind = s.currentKind;
            found.location = s.current;
            found.name = name != nullptr ? name : "";
            found.hasLoadKey = key != nullptr;
            found.loadKey = key != nullptr ? key : "";
            s.presets.push_back (found);
            return true;
        };
        receiver.add_plugin_id =
            [] (const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id)
        {
            if (auto* p = self (r).last();
                p != nullptr && id != nullptr && id->abi != nullptr && id->id != nullptr)
                p->pluginIds.push_back (std::string (id->abi) + ":" + id->id);
        };
        receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver_t* r, const char* id)
        {
            if (auto* p = self (r).last(); p != nullptr && id != nullptr)
                p->soundpack = id;
        };
        receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags)
        {
            if (auto* p = self (r).last())
            {
                p->flags = flags;
                p->flagsSet = true;
            }
        };
        receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver_t* r, const char* creator)
        {
            if (auto* p = self (r).last(); p != nullptr && creator != nullptr)
                p->creators.push_back (creator);
        };
        receiver.set_description = [] (const clap_preset_discovery_metadata_receiver_t* r, const char* d)
        {
            if (auto* p = self (r).last(); p != nullptr && d != nullptr)
                p->description = d;
        };
        receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver_t*, clap_timestamp_t,
                                      clap_timestamp_t) {};
        receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver_t* r, const char* feature)
        {
            if (auto* p = self (r).last(); p != nullptr && feature != nullptr)
                p->features.push_back (feature);
        };
        receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver_t*, const char*,
                                      const char*) {};

        factory = library.getFactory<clap_preset_discovery_factory_t> (factoryId);
        if (factory == nullptr)
            return;
        for (uint32_t i = 0; i < factory->count (factory); ++i)
        {
            const auto* d = factory->get_descriptor (factory, i);
            if (d == nullptr || d->id == nullptr)
                continue;
            providerIds.push_back (d->id);
            const auto* provider = factory->create (factory, &indexer, d->id);
            if (provider == nullptr)
                continue;
            const auto declaredBefore = locations.size();
            if (provider->init (provider))
                crawl (*provider, declaredBefore);
            else
                errors.push_back (std::string (d->id) + ": init failed");
            provider->destroy (provider);
        }
    }

    PresetIndexer (const PresetIndexer&) = delete;
    PresetIndexer& operator= (const PresetIndexer&) = delete;

    /** Asks provider about one location again, as a host does when a file changed. False when the
        provider refuses it. */
    bool metadataOf (const clap_preset_discovery_provider_t& provider, uint32_t kind, const char* location)
    {
        currentKind = kind;
        current = location != nullptr ? location : "";
        return provider.get_metadata (&provider, kind, location, &receiver);
    }

    const clap_preset_discovery_factory_t* factory = nullptr;
    clap_preset_discovery_indexer_t indexer{};
    std::vector<std::string> providerIds, extensions, errors;
    std::vector<Location> locations;
    std::vector<std::pair<std::string, std::string>> soundpacks;
    std::vector<FoundPreset> presets;

private:
    template <typename T>
    static PresetIndexer& self (const T* t)
    {
        if constexpr (std::is_same_v<T, clap_preset_discovery_indexer_t>)
            return *static_cast<PresetIndexer*> (t->indexer_data);
        else
            return *static_cast<PresetIndexer*> (t->receiver_data);
    }

    FoundPreset* last() { return presets.empty() ? nullptr : &presets.back(); }

    bool matches (const std::string& file) const
    {
        for (const auto& e : extensions)
            if (e.empty()
                || (file.size() > e.size() + 1 && file[file.size() - e.size() - 1] == '.'
                    && file.compare (file.size() - e.size(), e.size(), e) == 0))
                return true;
        return false;
    }

    void crawl (const clap_preset_discovery_provider_t& provider, size_t firstLocation)
    {
        for (size_t i = firstLocation; i < locations.size(); ++i)
        {
            const auto l = locations[i];
            if (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                metadataOf (provider, l.kind, nullptr);
            else
                walk (provider, l.location);
        }
    }

    void walk (const clap_preset_discovery_provider_t& provider, const std::string& path)
    {
        struct stat info
        {
        };
        if (stat (path.c_str(), &info) != 0)
            return;
        if (! S_ISDIR (info.st_mode))
        {
            if (matches (path) && ! metadataOf (provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str()))
                errors.push_back (path + ": refused");
            return;
        }
        std::vector<std::string> entries;
        if (auto* dir = opendir (path.c_str()))
        {
            while (auto* e = readdir (dir))
                if (e->d_name[0] != '.')
                    entries.push_back (path + "/" + e->d_name);
            closedir (dir);
        }
        std::sort (entries.begin(), entries.end());
        for (const auto& e : entries)
            walk (provider, e);
    }

    clap_preset_discovery_metadata_receiver_t receiver{};
    uint32_t currentKind = 0;
    std::string current;
};
} // namespace kestrune::claptest
