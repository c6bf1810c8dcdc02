// The CLAP wrapper's own parts that a host sees only indirectly: the identifiers of the extensions
// we declare ourselves, the rule that places a block's events, and the editor's refusal when the
// host cannot run it. Both plug-ins' wrappers are linked in, as the host loads them.

#include "HostTestSupport.h"
#include "KestruneClapExtensions.h"
#include "KestruneEventSplit.h"

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

const clap_plugin_entry_t& kestruneDriftloomClapEntry();
const clap_plugin_entry_t& kestruneGloamdeepClapEntry();

namespace
{
/** A host that offers the extensions a test chooses and ignores every request. */
struct TestHost
{
    bool timers = false;
    bool descriptors = false;

    clap_host_t host{ CLAP_VERSION_INIT,
                      this,
                      "kestrune-test",
                      "Kestrune Audio",
                      "",
                      "1",
                      [] (const clap_host_t* h, const char* id) -> const void*
                      { return static_cast<const TestHost*> (h->host_data)->extension (id); },
                      [] (const clap_host_t*) {},
                      [] (const clap_host_t*) {},
                      [] (const clap_host_t*) {} };

    clap_host_timer_support_t timerSupport{ [] (const clap_host_t*, uint32_t, clap_id* id)
                                            {
                                                *id = 1;
                                                return true;
                                            },
                                            [] (const clap_host_t*, clap_id) { return true; } };
    clap_host_posix_fd_support_t fdSupport{ [] (const clap_host_t*, int, int) { return true; },
                                            [] (const clap_host_t*, int, int) { return true; },
                                            [] (const clap_host_t*, int) { return true; } };

    const void* extension (const char* id) const
    {
        if (timers && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timerSupport;
        if (descriptors && std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return &fdSupport;
        return nullptr;
    }
};

struct Instance
{
    Instance (const clap_plugin_entry_t& entry, const char* id, const TestHost& host)
    {
        const auto* factory =
            static_cast<const clap_plugin_factory_t*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        plugin = factory != nullptr ? factory->create_plugin (factory, &host.host, id) : nullptr;
        if (plugin != nullptr && ! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            plugin = nullptr;
        }
    }
    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }
    const clap_plugin_t* plugin = nullptr;
};

struct PluginUnderTest
{
    const char* name;
    const clap_plugin_entry_t& (*entry)();
    const char* id;
};

const PluginUnderTest kPlugins[] = {
    { "Driftloom", kestruneDriftloomClapEntry, "com.kestrune.driftloom" },
    { "Gloamdeep", kestruneGloamdeepClapEntry, "com.kestrune.gloamdeep" },
};
} // namespace

TEST (ClapWrapper, DeclaresTheNewerExtensionsUnderTheirPublishedIds)
{
    // Written out as the format's documentation spells them: a typo in our header would make
    // hosts never find the extension, and our own test host reads the same header.
    EXPECT_STREQ (CLAP_EXT_TAIL, "clap.tail");
    EXPECT_STREQ (CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support");
    EXPECT_STREQ (CLAP_PRESET_DISCOVERY_FACTORY_ID, "clap.preset-discovery-factory/2");
    EXPECT_STREQ (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT, "clap.preset-discovery-factory/draft-2");
    EXPECT_STREQ (CLAP_EXT_PRESET_LOAD, "clap.preset-load/2");
    EXPECT_STREQ (CLAP_EXT_PRESET_LOAD_COMPAT, "clap.preset-load.draft/2");
    EXPECT_EQ ((uint32_t) CLAP_PARAM_IS_ENUM, 1u << 16);
    EXPECT_EQ ((uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_FILE, 0u);
    EXPECT_EQ ((uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 1u);
    EXPECT_EQ ((int) CLAP_POSIX_FD_READ, 1);
}

TEST (ClapWrapper, EachPluginAnswersExactlyTheExtensionsAndFactoriesItImplements)
{
    struct Case
    {
        const char* id;
        bool offered;
    };
    const Case extensions[] = {
        { "clap.params", true },        { "clap.state", true },
        { "clap.audio-ports", true },   { "clap.latency", true },
        { "clap.tail", true },          { "clap.gui", true },
        { "clap.timer-support", true }, { "clap.posix-fd-support", true },
        { "clap.preset-load/2", true }, { "clap.preset-load.draft/2", true },
        { "clap.note-ports", false },   { "clap.audio-ports-config", false },
        { "clap.tail/2", false },       { "", false },
    };
    const Case factories[] = {
        { "clap.plugin-factory", true },
        { "clap.preset-discovery-factory/2", true },
        { "clap.preset-discovery-factory/draft-2", true },
        { "clap.plugin-invalidation-factory/draft0", false },
        { "clap.preset-discovery-factory", false },
    };

    TestHost host;
    for (const auto& p : kPlugins)
    {
        SCOPED_TRACE (p.name);
        const auto& entry = p.entry();
        for (const auto& f : factories)
            EXPECT_EQ (entry.get_factory (f.id) != nullptr, f.offered) << f.id;

        Instance instance (entry, p.id, host);
        ASSERT_NE (instance.plugin, nullptr);
        for (const auto& e : extensions)
            EXPECT_EQ (instance.plugin->get_extension (instance.plugin, e.id) != nullptr, e.offered) << e.id;

        // Another plug-in's id, or none, creates nothing.
        const auto* factory =
            static_cast<const clap_plugin_factory_t*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        EXPECT_EQ (factory->create_plugin (factory, &host.host,
                                           &p == &kPlugins[0] ? kPlugins[1].id : kPlugins[0].id),
                   nullptr);
        EXPECT_EQ (factory->create_plugin (factory, &host.host, "com.kestrune"), nullptr);
    }
}

TEST (ClapWrapper, RefusesTheEditorUnlessTheHostRunsBothTimerAndDescriptors)
{
    struct Case
    {
        bool timers, descriptors, created;
    };
    const Case cases[] = {
        { false, false, false },
        { true, false, false },
        { false, true, false },
        { true, true, true },
    };

    for (const auto& p : kPlugins)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (p.name) + (c.timers ? " timers" : "") + (c.descriptors ? " fds" : ""));
            TestHost host;
            host.timers = c.timers;
            host.descriptors = c.descriptors;
            Instance instance (p.entry(), p.id, host);
            ASSERT_NE (instance.plugin, nullptr);
            const auto* gui = static_cast<const clap_plugin_gui_t*> (
                instance.plugin->get_extension (instance.plugin, CLAP_EXT_GUI));
            ASSERT_NE (gui, nullptr);

            const int threadsBefore = kestrune::hosttest::numThreads();
            EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));
            EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, true));
            EXPECT_EQ (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false), c.created);
            uint32_t w = 0, h = 0;
            EXPECT_EQ (gui->get_size (instance.plugin, &w, &h), c.created);
            if (c.created)
            {
                EXPECT_GT (w, 100u);
                EXPECT_GT (h, 100u);
                gui->destroy (instance.plugin);
            }
            // Refused or not yet embedded: JUCE's GUI never came up.
            EXPECT_EQ (kestrune::hosttest::numThreads(), threadsBefore);
        }
}

namespace
{
/** Events at fixed offsets, recording where the audio was cut and what was applied after each cut. */
struct RecordedEvents
{
    std::vector<int> offsets;
    size_t next = 0, first = 0;
    std::vector<std::pair<int, int>> ranges;
    /** For each applyTaken with events: the offsets applied. */
    std::vector<std::vector<int>> applied;

    int nextOffset() const { return next < offsets.size() ? offsets[next] : std::numeric_limits<int>::max(); }
    int take (int limit)
    {
        first = next;
        int latest = 0;
        while (next < offsets.size() && offsets[next] < limit)
            latest = std::max (latest, offsets[next++]);
        return latest;
    }
    void applyTaken()
    {
        if (first < next)
            applied.emplace_back (offsets.begin() + (long) first, offsets.begin() + (long) next);
        first = next;
    }
};
} // namespace

TEST (EventSplit, EachRunOfEventsWithin32SamplesLandsAtItsLastOffset)
{
    using Ranges = std::vector<std::pair<int, int>>;
    using Applied = std::vector<std::vector<int>>;
    struct Case
    {
        const char* name;
        std::vector<int> offsets;
        Ranges ranges;
        Applied applied;
    };
    const Case cases[] = {
        { "none", {}, { { 0, 512 } }, {} },
        { "at the start", { 0 }, { { 0, 0 }, { 0, 512 } }, { { 0 } } },
        { "one sample in", { 1 }, { { 0, 1 }, { 1, 512 } }, { { 1 } } },
        { "inside", { 200 }, { { 0, 200 }, { 200, 512 } }, { { 200 } } },
        { "last sample", { 511 }, { { 0, 511 }, { 511, 512 } }, { { 511 } } },
        { "run merged", { 10, 20, 41 }, { { 0, 41 }, { 41, 512 } }, { { 10, 20, 41 } } },
        { "run ends 32 after its first",
          { 10, 20, 42 },
          { { 0, 20 }, { 20, 42 }, { 42, 512 } },
          { { 10, 20 }, { 42 } } },
        { "31 apart merge, 32 apart split",
          { 100, 131, 163 },
          { { 0, 131 }, { 131, 163 }, { 163, 512 } },
          { { 100, 131 }, { 163 } } },
        { "same offset twice", { 300, 300 }, { { 0, 300 }, { 300, 512 } }, { { 300, 300 } } },
        { "past the end", { 400, 700 }, { { 0, 400 }, { 400, 512 } }, { { 400 }, { 700 } } },
        { "every 32 samples",
          { 0, 32, 64 },
          { { 0, 0 }, { 0, 32 }, { 32, 64 }, { 64, 512 } },
          { { 0 }, { 32 }, { 64 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordedEvents events;
        events.offsets = c.offsets;
        kestrune::processAtEventOffsets (
            512, events, [&] (int start, int end) { events.ranges.emplace_back (start, end); });
        EXPECT_EQ (events.ranges, c.ranges);
        EXPECT_EQ (events.applied, c.applied);
    }
}
