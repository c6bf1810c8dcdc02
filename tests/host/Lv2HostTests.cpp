// The built LV2 bundles as an LV2 host sees them, through lilv, the library Linux LV2 hosts use:
// the control ports with their ranges, defaults, steps and menus; audio through the control ports
// against the render tool; factory presets through the host's preset mechanism against loading
// the preset file; state saved by a host, and by the earlier build, restored into a fresh
// instance; and the editor opened and closed as a host embeds it.

#include "CallCounters.h"
#include "HostTestAudio.h"
#include "HostTestSupport.h"
#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "TestRates.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include "XTestDrag.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <cmath>
#include <ctime>
#include <map>
#include <thread>

namespace
{
using kestrune::hosttest::firstDifference;
using kestrune::hosttest::numThreads;
using kestrune::hosttest::testSignal;

// Must stay equal to the rate renderWithTool() writes into its input file, or the two renders
// would not be comparable.
constexpr double kRate = 48000.0;
// The block length for audio, and the limit an instance is told unless the test passes another.
constexpr int kBlock = 512;

// Has the same name as a struct in HostTests.cpp, which is fine because each sits in its file's
// unnamed namespace.
struct PluginCase
{
    const char* name;
    const char* uri;
    const char* bundle;
    const char* renderName;
    // Builds the processor class directly in the test process. The tests use it to learn parameter
    // names and descriptions, and as the reference for factory presets.
    std::unique_ptr<KestruneProcessorCore> (*create)();
};

// The address is the plug-in's identity: tests compare &plugin() with &kDriftloom to choose
// tables, symbols and mouse positions.
const PluginCase kDriftloom{ "KestruneDriftloom", "urn:kestrune:driftloom", KESTRUNE_DRIFTLOOM_LV2,
                             "driftloom", [] {
                                 return std::unique_ptr<KestruneProcessorCore> (new KestruneDriftloom());
                             } };
const PluginCase kGloamdeep{ "KestruneGloamdeep", "urn:kestrune:gloamdeep", KESTRUNE_GLOAMDEEP_LV2,
                             "gloamdeep", [] {
                                 return std::unique_ptr<KestruneProcessorCore> (new KestruneGloamdeep());
                             } };

//==================================================================================================
// A small LV2 host.

class UridMap
{
public:
    // Fills the two C structs whose callbacks find their way back through the handle. The handle
    // is this object's address, so the object must not be copied or moved once its structs are in
    // use.
    UridMap()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri)
        { return static_cast<UridMap*> (h)->lookUp (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid)
        {
            auto& known = static_cast<UridMap*> (h)->uris;
            // The reverse of lookUp(): id 1 is entry 0. Zero and ids not yet given out yield null.
            return urid > 0 && urid <= known.size() ? known[urid - 1].c_str() : nullptr;
        };
    }

    // Returns the URI's id, adding it when it is new. Ids are the position plus one because LV2
    // keeps 0 for "no id", and nothing is ever removed, so an id stays the same for the whole run.
    // A new URI allocates memory, which matters to the allocation test.
    LV2_URID lookUp (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID_Map map;
    LV2_URID_Unmap unmap;

private:
    std::vector<std::string> uris;
};

/** One lilv world over this build's two bundles and the system's LV2 vocabulary bundles only. */
class World
{
public:
    // Builds a folder of links to the bundles wanted, points LV2_PATH at it and lets lilv load
    // what it finds there.
    World()
    {
        folder = juce::File::createTempFile ("kestrune-lv2-world");
        folder.createDirectory();
        for (const auto* c : { &kDriftloom, &kGloamdeep })
            juce::File (c->bundle).createSymbolicLink (
                folder.getChildFile (juce::File (c->bundle).getFileName()), true);
        // Installed bundles whose names begin with "Kestrune" are left out, so they cannot take
        // the place of the ones under test.
        for (const auto& spec :
             juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (! spec.getFileName().startsWith ("Kestrune"))
                spec.createSymbolicLink (folder.getChildFile (spec.getFileName()), true);

        // Has to come before the load, which takes its search path from this variable.
        setenv ("LV2_PATH", folder.getFullPathName().toRawUTF8(), 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
    }

    ~World()
    {
        // The world goes first and its folder after it. The folder holds links, so the bundles
        // themselves remain.
        lilv_world_free (world);
        folder.deleteRecursively();
    }

    // The node is needed for the search alone and is freed here, while the returned plug-in
    // belongs to the world and must not be freed. Null when the URI is unknown.
    const LilvPlugin* plugin (const char* uri) const
    {
        LilvNode* node = lilv_new_uri (world, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return p;
    }

    // The caller owns the returned node; the tests hand it to a Node.
    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }

    LilvWorld* world = nullptr;
    // Shared by all instances and saved states, so that an id written by one means the same URI to
    // another.
    UridMap urids;

private:
    juce::File folder;
};

// Built on the first call, which comes from within a test and so after main() has replaced HOME.
World& world()
{
    static World w;
    return w;
}

/** A lilv node freed when it goes. */
struct Node
{
    // Null is allowed, since lilv answers a missing property with null and lilv_node_free()
    // accepts it.
    explicit Node (LilvNode* n = nullptr)
        : node (n)
    {
    }
    ~Node() { lilv_node_free (node); }
    // A copy would free the same node twice.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    // Lets a Node be passed straight to lilv functions that read a node without taking it over.
    operator const LilvNode*() const { return node; }
    LilvNode* node;
};

/** A running instance with every port connected as a host connects them. */
class Instance
{
public:
    /** hostFeatures false: instantiated as some hosts do, with no feature at all. */
    explicit Instance (const PluginCase& c, int maxBlock = kBlock, bool hostFeatures = true,
                       double rate = kRate)
        : plugin (world().plugin (c.uri))
    {
        auto& map = world().urids;
        maxBlockLength = maxBlock;
        options[0] = { LV2_OPTIONS_INSTANCE,
                       0,
                       map.lookUp (LV2_BUF_SIZE__maxBlockLength),
                       sizeof (int32_t),
                       map.lookUp (LV2_ATOM__Int),
                       &maxBlockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        if (! hostFeatures)
            features = { nullptr };
        if (plugin == nullptr)
            return;

        seed = (uint32_t) std::time (nullptr);
        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        if (instance == nullptr)
            return;

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        values.assign (numPorts, 0.0f);
        audio.assign (4, std::vector<float> ((size_t) maxBlock));
        atomBuffer.assign (4096, 0);

        Node audioClass (world().uri (LV2_CORE__AudioPort));
        Node controlClass (world().uri (LV2_CORE__ControlPort));
        Node atomClass (world().uri (LV2_ATOM__AtomPort));
        std::vector<float> defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        int audioIndex = 0;
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const juce::String symbol (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                audioPorts.push_back (i);
                lilv_instance_connect_port (instance, i, audio[(size_t) audioIndex++].data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                values[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                symbols[symbol] = i;
                lilv_instance_connect_port (instance, i, &values[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
                lilv_instance_connect_port (instance, i, atomBuffer.data());
        }
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool ok() const { return instance != nullptr; }

    // Changes the host's side of the port; the plug-in sees it in the next run(). An unknown
    // symbol fails the test but returns from this method only.
    void set (const juce::String& symbol, float value)
    {
        ASSERT_TRUE (symbols.count (symbol) == 1) << symbol;
        values[symbols[symbol]] = value;
    }

    // Throws for an unknown symbol, unlike set(), which records a failure.
    float get (const juce::String& symbol) { return values[symbols.at (symbol)]; }

    /** Runs one block of input; a positive bpm sends the host's tempo with it. */
    void run (const float* inL, const float* inR, float* outL, float* outR, int n, double bpm = 0.0)
    {
        // n must not exceed the block length the instance was built with, because the four buffers
        // have just that size.
        std::copy (inL, inL + n, audio[0].begin());
        std::copy (inR, inR + n, audio[1].begin());
        // Rewritten before every block so that the plug-in reads a well-formed sequence for this
        // block, an empty one when there is no tempo.
        writeTimeSequence (bpm);
        lilv_instance_run (instance, (uint32_t) n);
        std::copy (audio[2].begin(), audio[2].begin() + n, outL);
        std::copy (audio[3].begin(), audio[3].begin() + n, outR);
    }

    // Splits the input into blocks and joins the outputs; 12000 samples in blocks of 512 make 23
    // full blocks and one of 224. The instance keeps its state between calls, so a second call
    // continues where the first ended.
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int block = kBlock,
                                      double bpm = 0.0)
    {
        juce::AudioBuffer<float> out (2, input.getNumSamples());
        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            const int n = std::min (block, input.getNumSamples() - start);
            run (input.getReadPointer (0, start), input.getReadPointer (1, start),
                 out.getWritePointer (0, start), out.getWritePointer (1, start), n, bpm);
        }
        return out;
    }

    /** What a host saves: port values and the plug-in's state. */
    LilvState* save()
    {
        // lilv gathers the plug-in's state itself and asks the callback for the port values. The
        // caller owns the result and frees it with lilv_state_free().
        auto& map = world().urids;
        return lilv_state_new_from_instance (
            plugin, instance, &map.map, nullptr, nullptr, nullptr, nullptr,
            [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
            {
                auto& me = *static_cast<Instance*> (self);
                const auto it = me.symbols.find (symbol);
                // A null answer tells lilv that there is no value for this port.
                if (it == me.symbols.end())
                    return nullptr;
                *size = sizeof (float);
                *type = world().urids.lookUp (LV2_ATOM__Float);
                return &me.values[it->second];
            },
            this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    /** Restores the plug-in's state and, unless stateOnly, the port values with it. */
    void restore (const LilvState* state, bool stateOnly = false)
    {
        if (stateOnly)
        {
            lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
            return;
        }
        lilv_state_restore (
            state, instance,
            [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
            {
                auto& me = *static_cast<Instance*> (self);
                const auto it = me.symbols.find (symbol);
                if (it != me.symbols.end() && size == sizeof (float)
                    && type == world().urids.lookUp (LV2_ATOM__Float))
                    me.values[it->second] = *static_cast<const float*> (value);
            },
            this, 0, features.data());
    }

    /** The plug-in's own document, as it hands it to a host that saves its state. */
    std::unique_ptr<juce::XmlElement> savedDocument (const PluginCase& c)
    {
        // Calls the plug-in's state interface without lilv in between and keeps the one property
        // stored under "#state". The tests use it to see which values the plug-in itself holds,
        // apart from the host's port values. Null when there is no state interface or the text
        // does not parse.
        const auto* state = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (state == nullptr)
            return nullptr;

        struct Saved
        {
            LV2_URID key;
            juce::String text;
        } saved{ world().urids.lookUp ((juce::String (c.uri) + "#state").toRawUTF8()), {} };

        state->save (
            handle(),
            [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
            {
                auto& s = *static_cast<Saved*> (h);
                // The size counts the terminating zero byte, which is left out of the text.
                if (key == s.key)
                    s.text = juce::String::fromUTF8 (static_cast<const char*> (value), (int) size - 1);
                // Properties under other keys are accepted too, so the plug-in carries on saving
                // instead of stopping at an error.
                return LV2_STATE_SUCCESS;
            },
            &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        return juce::XmlDocument::parse (saved.text);
    }

    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }

    /** Runs one block on whatever buffers the audio ports are connected to now. */
    void runConnected (int n)
    {
        writeTimeSequence (0.0);
        lilv_instance_run (instance, (uint32_t) n);
    }

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    uint32_t seed = 0;
    std::vector<float> values;
    std::map<juce::String, uint32_t> symbols;
    /** The audio ports' indices, inputs first. */
    std::vector<uint32_t> audioPorts;

private:
    // Writes the event input for one block: a sequence that holds nothing, or one position event
    // with the tempo when bpm is positive.
    void writeTimeSequence (double bpm)
    {
        auto& map = world().urids;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map.map);
        lv2_atom_forge_set_buffer (&forge, atomBuffer.data(), atomBuffer.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (bpm > 0.0)
        {
            LV2_Atom_Forge_Frame object;
            // The event stands at frame 0, so the tempo applies from the start of the block.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.lookUp (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map.lookUp (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, (float) bpm);
            lv2_atom_forge_key (&forge, map.lookUp (LV2_TIME__speed));
            // A speed of 1 says that the transport is rolling.
            lv2_atom_forge_float (&forge, 1.0f);
            // Frames close in the reverse of the order they were opened, the object before the
            // sequence around it, so that both sizes come out right.
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    int32_t maxBlockLength;
    LV2_Options_Option options[2];
    LV2_Feature mapFeature{ LV2_URID__map, &world().urids.map };
    LV2_Feature unmapFeature{ LV2_URID__unmap, &world().urids.unmap };
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, options };
    // Promises that no block will be longer than the length given in the options; the feature
    // itself carries no data.
    LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<LV2_Feature*> features;
    std::vector<std::vector<float>> audio;
    std::vector<uint8_t> atomBuffer;
};

/** The same input through the render tool with the same normalised values. */
juce::AudioBuffer<float> render (const PluginCase& c, const juce::AudioBuffer<float>& input,
                                 const std::vector<std::pair<juce::String, float>>& settings, uint32_t seed,
                                 double bpm = 0.0)
{
    // The seed makes the tool repeat the random numbers of the instance it is compared with.
    juce::StringArray arguments{ "--seed", juce::String (seed) };
    for (const auto& [name, value] : settings)
    {
        char text[32];
        // Nine significant digits bring any float back unchanged, so fractions such as 3/11 reach
        // the tool with the value the port has.
        std::snprintf (text, sizeof (text), "%.9g", (double) value);
        arguments.addArray ({ "--set", name + "=" + juce::String (text) });
    }
    // Without a positive tempo the option is left out, just as run() then sends no position event.
    if (bpm > 0.0)
        arguments.addArray ({ "--bpm", juce::String (bpm) });
    return kestrune::hosttest::renderWithTool (c.renderName, input, arguments);
}

/** The seed a fresh instance took from the clock, or a new instance when the second turned over
    while it was built (the render tool then reproduces it with --seed). */
std::unique_ptr<Instance> instanceWithKnownSeed (const PluginCase& c, bool hostFeatures = true,
                                                 int maxBlock = kBlock)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        auto instance = std::make_unique<Instance> (c, maxBlock, hostFeatures);
        if (instance->ok() && (uint32_t) std::time (nullptr) == instance->seed)
            return instance;
    }
    return nullptr;
}

// Runs a test once for each bundle; the parameter is a pointer so that the identity checks work.
class Lv2Plugin : public ::testing::TestWithParam<const PluginCase*>
{
protected:
    const PluginCase& plugin() const { return *GetParam(); }
};

std::string caseName (const ::testing::TestParamInfo<const PluginCase*>& p) { return p.param->renderName; }
} // namespace

//==================================================================================================

TEST_P (Lv2Plugin, EveryParameterIsAControlPortAsTheProcessorDescribesIt)
{
    // Compares the bundle's metadata as lilv reads it with what the processor class says of the
    // same parameter.
    const LilvPlugin* p = world().plugin (plugin().uri);
    ASSERT_NE (p, nullptr) << "lilv does not find " << plugin().uri;

    auto processor = plugin().create();
    Node enumeration (world().uri (LV2_CORE__enumeration));
    Node toggled (world().uri (LV2_CORE__toggled));
    Node notOnGui (world().uri (LV2_PORT_PROPS__notOnGUI));
    Node notAutomatic (world().uri (LV2_PORT_PROPS__notAutomatic));
    Node rangeSteps (world().uri (LV2_PORT_PROPS__rangeSteps));
    Node unit (world().uri (LV2_UNITS__unit));
    Node comment (world().uri ("http://www.w3.org/2000/01/rdf-schema#comment"));

    for (int i = 0; i < processor->getNumParameters(); ++i)
    {
        // The processor's parameter name doubles as the port symbol, so renaming a parameter
        // breaks hosts' stored port values as well as this lookup.
        const auto symbol = processor->getParameterName (i);
        Node symbolNode (lilv_new_string (world().world, symbol.toRawUTF8()));
        const LilvPort* port = lilv_plugin_get_port_by_symbol (p, symbolNode);
        ASSERT_NE (port, nullptr) << symbol;
        const auto info = processor->describeParameter (i);

        // These three nodes are new copies owned by the caller, hence the three frees below.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (p, port, &def, &min, &max);
        EXPECT_EQ (lilv_node_as_float (min), 0.0f) << symbol;
        EXPECT_EQ (lilv_node_as_float (max), 1.0f) << symbol;
        EXPECT_EQ (lilv_node_as_float (def), processor->getParameterDefaultValue (i)) << symbol;
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);

        Node name (lilv_port_get_name (p, port));
        EXPECT_EQ (juce::String (lilv_node_as_string (name)), info.label) << symbol;
        EXPECT_EQ (lilv_port_get (p, port, unit), nullptr) << symbol << ": a unit on a normalised value";
        Node hint (lilv_port_get (p, port, comment));
        // Every parameter port needs a comment, even when the processor has no hint; the text is
        // compared only when there is one.
        ASSERT_NE (hint.node, nullptr) << symbol;
        if (info.hint.isNotEmpty())
        {
            EXPECT_EQ (juce::String::fromUTF8 (lilv_node_as_string (hint)), info.hint) << symbol;
        }

        EXPECT_EQ (lilv_port_has_property (p, port, enumeration), ! info.choices.empty()) << symbol;
        EXPECT_EQ (lilv_port_has_property (p, port, toggled), info.toggle) << symbol;
        EXPECT_EQ (lilv_port_has_property (p, port, notOnGui), info.hidden) << symbol;
        EXPECT_EQ (lilv_port_has_property (p, port, notAutomatic), info.hidden) << symbol;

        Node steps (lilv_port_get (p, port, rangeSteps));
        // A missing rangeSteps counts as 0, which is what a parameter with fewer than two steps
        // should give.
        EXPECT_EQ (steps.node != nullptr ? lilv_node_as_int (steps) : 0,
                   info.numSteps > 1 ? info.numSteps : 0)
            << symbol;

        // Each menu entry is a scale point that selects what the editor's menu selects.
        LilvScalePoints* points = lilv_port_get_scale_points (p, port);
        // Keyed by label, so two scale points with the same label fall together and the count
        // below no longer fits.
        std::map<juce::String, float> found;
        LILV_FOREACH (scale_points, it, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get (points, it);
            found[lilv_node_as_string (lilv_scale_point_get_label (point))] =
                lilv_node_as_float (lilv_scale_point_get_value (point));
        }
        lilv_scale_points_free (points);
        ASSERT_EQ (found.size(), info.choices.size()) << symbol;
        for (const auto& choice : info.choices)
        {
            ASSERT_EQ (found.count (choice.name), 1u) << symbol << " " << choice.name;
            // Exact equality: the decimal text in the bundle has to read back as the very float
            // the processor uses.
            EXPECT_EQ (found[choice.name], choice.normalised) << symbol << " " << choice.name;
            // A host that steps on the grid lands on every choice.
            const float onGrid = std::round (choice.normalised * (float) (info.numSteps - 1));
            // With 12 steps, a choice at 3/11 becomes 3 on the grid and 3/11 again on the way
            // back.
            EXPECT_NEAR (onGrid / (float) (info.numSteps - 1), choice.normalised, 1e-6f) << choice.name;
        }
    }

    // Audio, bypass, latency and the host's tempo, besides one port per parameter.
    EXPECT_EQ ((int) lilv_plugin_get_num_ports (p), 4 + processor->getNumParameters() + 3);
    Node latency (world().uri (LV2_CORE__reportsLatency));
    EXPECT_TRUE (lilv_plugin_has_latency (p));
}

TEST (Lv2Ports, SelectorsListEveryNameTheirTextShows)
{
    struct Expected
    {
        const PluginCase* plugin;
        const char* symbol;
        size_t numChoices;
        const char* first;
        const char* last;
    };
    const Expected table[] = {
        { &kDriftloom, "Mode", 11, "Up", "Symphonic" },
        { &kGloamdeep, "Mode", 22, "Gemini", "Polaris" },
        { &kGloamdeep, "DelaySync", 4, "Msec", "Triplet" },
        { &kGloamdeep, "DelayNote", 7, "1/64", "4/4" },
    };

    for (const auto& e : table)
    {
        const LilvPlugin* p = world().plugin (e.plugin->uri);
        ASSERT_NE (p, nullptr);
        Node symbol (lilv_new_string (world().world, e.symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol (p, symbol);
        ASSERT_NE (port, nullptr) << e.symbol;
        LilvScalePoints* points = lilv_port_get_scale_points (p, port);
        ASSERT_NE (points, nullptr) << e.symbol;
        std::vector<std::pair<float, juce::String>> byValue;
        LILV_FOREACH (scale_points, it, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get (points, it);
            byValue.emplace_back (lilv_node_as_float (lilv_scale_point_get_value (point)),
                                  lilv_node_as_string (lilv_scale_point_get_label (point)));
        }
        lilv_scale_points_free (points);
        std::sort (byValue.begin(), byValue.end());
        ASSERT_EQ (byValue.size(), e.numChoices) << e.symbol;
        EXPECT_EQ (byValue.front().second, e.first) << e.symbol;
        EXPECT_EQ (byValue.back().second, e.last) << e.symbol;

        // Each label is what the processor, and so the other formats and the render tool, show there.
        auto processor = e.plugin->create();
        int index = 0;
        while (processor->getParameterName (index) != e.symbol)
            ++index;
        for (const auto& [value, label] : byValue)
            EXPECT_EQ (label, processor->getTextForValue (index, value)) << e.symbol << " " << value;
    }
}

// Runs several settings through the control ports and through the render tool, with equal seeds,
// and expects identical samples.
TEST_P (Lv2Plugin, ControlPortsChangeTheOutputAsTheRenderToolDoes)
{
    using Settings = std::vector<std::pair<juce::String, float>>;
    // The empty first row tests the defaults, where any disagreement about a default value would
    // show in the audio.
    const std::vector<Settings> driftloomTable = {
        {},
        { { "wetDry", 1.0f }, { "depth", 0.6f }, { "rate", 0.8f }, { "feedback", 0.7f } },
        { { "Mode", 3.0f / 11.0f }, { "manual", 0.3f } },
        { { "Mode", 6.0f / 11.0f }, { "rate", 0.2f }, { "feedback", 0.2f } },
        { { "Mode", 10.0f / 11.0f }, { "wetDry", 0.8f } },
    };
    // The last row is the tempo-synced one: 0.75 is step 3 of DelaySync, "Dotted", and 3/7 is
    // "1/8". It must stay last, because the loop sends a tempo with the last row alone.
    const std::vector<Settings> gloamdeepTable = {
        {},
        { { "Mix", 0.8f }, { "Delay_Ms", 0.2f }, { "Density", 0.5f }, { "Feedback", 0.6f } },
        { { "Mode", 5.0f / 24.0f }, { "Width", 0.3f }, { "LowCut", 0.4f }, { "HighCut", 0.5f } },
        { { "Mode", 21.0f / 24.0f }, { "ModRate", 0.9f }, { "ModDepth", 1.0f }, { "DelayWarp", 0.7f } },
        { { "DelaySync", 0.75f }, { "DelayNote", 3.0f / 7.0f }, { "Mix", 0.6f } },
    };
    const auto& table = &plugin() == &kDriftloom ? driftloomTable : gloamdeepTable;
    const auto input = testSignal (24000);

    for (size_t k = 0; k < table.size(); ++k)
    {
        // A new instance for each row, so that no delay line or random state carries over from the
        // row before.
        auto instance = instanceWithKnownSeed (plugin());
        ASSERT_NE (instance, nullptr);
        for (const auto& [symbol, value] : table[k])
            instance->set (symbol, value);

        // Tempo-synced delays follow the host's tempo in both.
        const double bpm = k == table.size() - 1 ? 100.0 : 0.0;
        const auto hosted = instance->process (input, kBlock, bpm);
        const auto reference = render (plugin(), input, table[k], instance->seed, bpm);

        // Guards against two silent renders passing as equal.
        EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f) << "case " << k;
        EXPECT_EQ (firstDifference (hosted, reference), -1) << "case " << k;
    }
}

TEST_P (Lv2Plugin, OutputsOnTheOtherChannelsInputRunAsTheRenderToolDoes)
{
    // A host running in place with its channels swapped: each output is the other channel's input.
    auto instance = instanceWithKnownSeed (plugin());
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->audioPorts.size(), 4u);
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);
    lilv_instance_connect_port (instance->instance, instance->audioPorts[0], left.data());
    lilv_instance_connect_port (instance->instance, instance->audioPorts[1], right.data());
    lilv_instance_connect_port (instance->instance, instance->audioPorts[2], right.data());
    lilv_instance_connect_port (instance->instance, instance->audioPorts[3], left.data());

    const auto input = testSignal (kBlock * 8);
    juce::AudioBuffer<float> hosted (2, input.getNumSamples());
    for (int start = 0; start < input.getNumSamples(); start += kBlock)
    {
        std::copy (input.getReadPointer (0, start), input.getReadPointer (0, start) + kBlock, left.begin());
        std::copy (input.getReadPointer (1, start), input.getReadPointer (1, start) + kBlock, right.begin());
        instance->runConnected (kBlock);
        std::copy (right.begin(), right.end(), hosted.getWritePointer (0, start));
        std::copy (left.begin(), left.end(), hosted.getWritePointer (1, start));
    }

    const auto reference = render (plugin(), input, {}, instance->seed);
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
    EXPECT_EQ (firstDifference (hosted, reference), -1);
}

TEST_P (Lv2Plugin, RunsAsTheRenderToolDoesWithNoHostFeatures)
{
    // Some hosts offer no feature at all: no URID map, no options, no block-length bound.
    const std::vector<std::pair<juce::String, float>> settings =
        &plugin() == &kDriftloom ? std::vector<std::pair<juce::String, float>>{ { "Mode", 5.0f / 11.0f },
                                                                                { "wetDry", 0.7f },
                                                                                { "depth", 0.6f } }
                                 : std::vector<std::pair<juce::String, float>>{ { "Mode", 14.0f / 24.0f },
                                                                                { "Mix", 0.4f },
                                                                                { "Feedback", 0.7f } };
    auto instance = instanceWithKnownSeed (plugin(), false, 6000);
    ASSERT_NE (instance, nullptr) << "instantiate refused a host with no features";
    for (const auto& [symbol, value] : settings)
        instance->set (symbol, value);

    // Longer than the blocks the plug-in prepares for when the host names none.
    const auto input = testSignal (12000);
    const auto hosted = instance->process (input, 6000);
    const auto reference = render (plugin(), input, settings, instance->seed);
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
    EXPECT_EQ (firstDifference (hosted, reference), -1);

    // Without a map there is no state to hand over, and saying so is all that happens.
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance->instance, LV2_STATE__interface));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->save (
                   instance->handle(),
                   [] (LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t)
                   { return LV2_STATE_SUCCESS; },
                   nullptr, 0, nullptr),
               LV2_STATE_ERR_NO_FEATURE);
}

TEST_P (Lv2Plugin, StateSavedBeforeARunHoldsTheHostsLatestControls)
{
    // A host with its engine stopped: controls change and the session is saved with no run().
    auto processor = plugin().create();
    const std::vector<std::pair<juce::String, float>> changes =
        &plugin() == &kDriftloom
            ? std::vector<std::pair<juce::String, float>>{ { "wetDry", 0.8f }, { "Mode", 0.9f } }
            : std::vector<std::pair<juce::String, float>>{ { "Mix", 0.8f },
                                                           { "Mode", 0.9f },
                                                           { "Feedback", 0.25f } };
    for (const bool ranBefore : { false, true })
    {
        SCOPED_TRACE (ranBefore ? "after a run" : "before any run");
        Instance first (plugin());
        ASSERT_TRUE (first.ok());
        if (ranBefore)
            first.process (testSignal (kBlock));
        for (const auto& [symbol, value] : changes)
            first.set (symbol, value);

        LilvState* state = first.save();
        ASSERT_NE (state, nullptr);
        const auto saved = first.savedDocument (plugin());
        ASSERT_NE (saved, nullptr);
        for (const auto& [symbol, value] : changes)
            EXPECT_EQ ((float) saved->getDoubleAttribute (symbol), value) << symbol;

        // Reopened, the host's controls and the plug-in's own state agree.
        Instance second (plugin());
        second.restore (state);
        lilv_state_free (state);
        const auto restored = second.savedDocument (plugin());
        ASSERT_NE (restored, nullptr);
        for (const auto& [symbol, value] : changes)
        {
            EXPECT_EQ (second.get (symbol), value) << symbol;
            EXPECT_EQ ((float) restored->getDoubleAttribute (symbol), value) << symbol;
        }
    }
}

// Moves every parameter on each of 200 blocks while a counter watches this thread. The host's own
// work inside run() is counted too, so it must be free of allocations as well.
TEST_P (Lv2Plugin, RunNeitherAllocatesNorLocks)
{
    if (! callcounters::available())
        GTEST_SKIP() << "call counting is off in sanitizer builds";

    Instance instance (plugin(), 64);
    ASSERT_TRUE (instance.ok());
    auto processor = plugin().create();
    const auto input = testSignal (64);
    juce::AudioBuffer<float> out (2, 64);
    // Warms this host's own URID map up with the tempo's URIs.
    instance.run (input.getReadPointer (0), input.getReadPointer (1), out.getWritePointer (0),
                  out.getWritePointer (1), 64, 120.0);

    // Port numbers are looked up before the watch begins. Inside it the values are written
    // directly, since set() takes a juce::String that would have to be built.
    std::vector<uint32_t> ports;
    for (int i = 0; i < processor->getNumParameters(); ++i)
        ports.push_back (instance.symbols.at (processor->getParameterName (i)));

    // Every control moved on every block, modes and Clear included, with the host's tempo.
    callcounters::Counts counts;
    {
        callcounters::WatchThisThread watch;
        for (int block = 0; block < 200; ++block)
        {
            // Runs through tenths from 0.0 to 1.0: block 1 and parameter 2 give (7 + 6) % 11 = 2,
            // so 0.2. As 7 is no multiple of 11, each parameter changes from one block to the
            // next.
            for (size_t i = 0; i < ports.size(); ++i)
                instance.values[ports[i]] = (float) ((block * 7 + (int) i * 3) % 11) / 10.0f;
            instance.run (input.getReadPointer (0), input.getReadPointer (1), out.getWritePointer (0),
                          out.getWritePointer (1), 64, 90.0 + block);
        }
        // Taken while the watch is still on and before the checks, whose messages may allocate.
        counts = callcounters::snapshot();
    }
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
}

namespace
{
/** The plug-in's own descriptor from its library, for calls the host library would wrap. */
const LV2_Descriptor* descriptorOf (const PluginCase& c)
{
    const auto* plugin = world().plugin (c.uri);
    if (plugin == nullptr)
        return nullptr;
    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
    void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    lilv_free (path);
    auto entry = library != nullptr ? (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor") : nullptr;
    return entry != nullptr ? entry (0) : nullptr;
}
} // namespace

TEST_P (Lv2Plugin, InstantiateRefusesRatesOutsideTheRangeWithoutAllocatingAndTakesItsEnds)
{
    const auto* descriptor = descriptorOf (plugin());
    ASSERT_NE (descriptor, nullptr);
    LV2_Feature map{ LV2_URID__map, &world().urids.map };
    const LV2_Feature* features[] = { &map, nullptr };

    for (const double rate : kestrune::testsupport::kRefusedRates)
    {
        const auto before = callcounters::snapshot().allocations;
        LV2_Handle handle = &map;
        {
            callcounters::WatchThisThread watch;
            handle = descriptor->instantiate (descriptor, rate, plugin().bundle, features);
        }
        EXPECT_EQ (handle, nullptr) << rate;
        if (callcounters::available())
        {
            EXPECT_EQ (callcounters::snapshot().allocations, before) << rate;
        }
    }

    const auto input = testSignal (kBlock);
    for (const double rate : kestrune::testsupport::kEndRates)
    {
        Instance instance (plugin(), kBlock, true, rate);
        ASSERT_TRUE (instance.ok()) << rate;
        juce::AudioBuffer<float> out (2, kBlock);
        instance.run (input.getReadPointer (0), input.getReadPointer (1), out.getWritePointer (0),
                      out.getWritePointer (1), kBlock);
        EXPECT_GT (out.getMagnitude (0, kBlock), 0.0f) << rate;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < kBlock; ++n)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, n))) << rate;
    }
}

TEST (Lv2Memory, AnInstanceThatCannotGetItsMemoryIsRefused)
{
    if (! callcounters::available())
        GTEST_SKIP() << "address-space limits are left to plain builds";

    // The plug-in whose delay memory grows with the rate.
    const auto* descriptor = descriptorOf (kGloamdeep);
    ASSERT_NE (descriptor, nullptr);
    LV2_Feature map{ LV2_URID__map, &world().urids.map };
    const LV2_Feature* features[] = { &map, nullptr };

    struct Case
    {
        double rate;
        rlim_t headroom;
    };
    // 768 kHz needs 128 MB of delay lines, 48 kHz 8 MB.
    for (const auto c : { Case{ 768000.0, 48u << 20 }, Case{ 48000.0, 4u << 20 } })
    {
        LV2_Handle handle = &map;
        {
            kestrune::testsupport::TightAddressSpace limit (c.headroom);
            ASSERT_TRUE (limit.applied);
            handle = descriptor->instantiate (descriptor, c.rate, kGloamdeep.bundle, features);
        }
        EXPECT_EQ (handle, nullptr) << c.rate;
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    // With the memory back, the same rate works.
    auto* handle = descriptor->instantiate (descriptor, 768000.0, kGloamdeep.bundle, features);
    EXPECT_NE (handle, nullptr);
    if (handle != nullptr)
        descriptor->cleanup (handle);
}

// Loads each factory preset twice, through lilv's preset mechanism into an instance and from the
// .kpreset file into the processor class, then compares port values, preset name and audio.
TEST_P (Lv2Plugin, FactoryPresetsLoadThroughTheHostAsFromTheEditor)
{
    const LilvPlugin* p = world().plugin (plugin().uri);
    ASSERT_NE (p, nullptr);

    auto files = juce::File (KESTRUNE_FACTORY_PRESETS)
                     .getChildFile (plugin().name)
                     .findChildFiles (juce::File::findFiles, true, "*.kpreset");
    ASSERT_FALSE (files.isEmpty());

    Node presetClass (world().uri (LV2_PRESETS__Preset));
    Node label (world().uri ("http://www.w3.org/2000/01/rdf-schema#label"));
    LilvNodes* presets = lilv_plugin_get_related (p, presetClass);
    // The values point into the presets collection, which is therefore freed only at the end of
    // the test.
    std::map<juce::String, const LilvNode*> byLabel;
    LILV_FOREACH (nodes, it, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, it);
        // Discovery learns of a preset but not of its contents; its label can be found only after
        // the resource is loaded.
        lilv_world_load_resource (world().world, preset);
        LilvNodes* labels = lilv_world_find_nodes (world().world, preset, label, nullptr);
        if (labels != nullptr && lilv_nodes_size (labels) > 0)
            byLabel[lilv_node_as_string (lilv_nodes_get_first (labels))] = preset;
        lilv_nodes_free (labels);
    }
    // Also fails when two presets share a label, as they would take one entry in the map.
    EXPECT_EQ (byLabel.size(), (size_t) files.size());

    const auto input = testSignal (12000);
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        ASSERT_EQ (byLabel.count (name), 1u) << name;
        LilvState* state = lilv_state_new_from_world (world().world, &world().urids.map, byLabel[name]);
        ASSERT_NE (state, nullptr) << name;

        auto instance = instanceWithKnownSeed (plugin());
        ASSERT_NE (instance, nullptr);
        auto reference = plugin().create();
        // Uses the instance's seed and comes before the preset is loaded and the processor
        // prepared, so that both sides draw the same random numbers.
        reference->seedRandom (instance->seed);
        instance->restore (state);
        lilv_state_free (state);
        ASSERT_TRUE (reference->setStateFromFile (file)) << name;

        // The host's controls show the preset's values, the plug-in holds them and names the preset.
        for (int i = 0; i < reference->getNumParameters(); ++i)
            EXPECT_EQ (instance->get (reference->getParameterName (i)), reference->getParameter (i))
                << name << " " << reference->getParameterName (i);
        // Read before any block has run, so the plug-in must hold the preset as soon as the
        // restore is done.
        const auto document = instance->savedDocument (plugin());
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("presetName"), reference->presetName) << name;

        reference->prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> expected (input);
        juce::MidiBuffer midi;
        // Uses the block length that process() uses by default, so both sides see the same block
        // boundaries.
        for (int start = 0; start < expected.getNumSamples(); start += kBlock)
        {
            juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start,
                                            std::min (kBlock, expected.getNumSamples() - start));
            reference->processBlock (block, midi);
        }
        EXPECT_EQ (firstDifference (instance->process (input), expected), -1) << name;
    }
    lilv_nodes_free (presets);
}

// Saves an instance's state, passes it through text, restores it into a second instance and
// compares both the documents and the port values.
TEST_P (Lv2Plugin, StateSavedByTheHostRestoresIntoAFreshInstance)
{
    Instance first (plugin());
    ASSERT_TRUE (first.ok());
    auto processor = plugin().create();
    const int n = processor->getNumParameters();
    // Gives each parameter a value of its own, so swapped values would be noticed: with 6
    // parameters, number 3 gets 0.1 + 0.8 * 3 / 6 = 0.5. Hidden parameters and Clear keep their
    // defaults.
    for (int i = 0; i < n; ++i)
        if (! processor->describeParameter (i).hidden && processor->getParameterName (i) != "Clear")
            first.set (processor->getParameterName (i), 0.1f + 0.8f * (float) i / (float) n);
    // The plug-in reads its ports while running, so without this block the saved document would
    // lack the new values.
    first.process (testSignal (kBlock));

    LilvState* state = first.save();
    ASSERT_NE (state, nullptr);
    const auto before = first.savedDocument (plugin());
    ASSERT_NE (before, nullptr);

    // A new process would read the state back from text.
    char* text = lilv_state_to_string (world().world, &world().urids.map, &world().urids.unmap, state,
                                       "urn:kestrune:test-state", nullptr);
    lilv_state_free (state);
    // Only the text links this state to the first one, which has already been freed.
    LilvState* reread = lilv_state_new_from_string (world().world, &world().urids.map, text);
    lilv_free (text);
    ASSERT_NE (reread, nullptr);

    Instance second (plugin());
    second.restore (reread);
    lilv_state_free (reread);
    second.process (testSignal (kBlock));
    const auto after = second.savedDocument (plugin());
    ASSERT_NE (after, nullptr);
    // With false, the order of the attributes has to agree as well as their values.
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << before->toString().toStdString() << "\n"
                                                              << after->toString().toStdString();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (second.get (processor->getParameterName (i)), first.get (processor->getParameterName (i)));
}

TEST_P (Lv2Plugin, RandomStatesComeBackBitForBitIntoAFreshAndADifferentlySetInstance)
{
    // Gloamdeep's synced delay follows the receiver's own sync settings and tempo, so the states
    // saved here keep sync off ("Msec", below 0.5); receivers may have it on.
    auto processor = plugin().create();
    const bool hasSync = processor->getNumParameters() > 6;
    const auto input = testSignal (64);
    juce::AudioBuffer<float> out (2, 64);
    const auto runBlock = [&] (Instance& instance)
    {
        instance.run (input.getReadPointer (0), input.getReadPointer (1), out.getWritePointer (0),
                      out.getWritePointer (1), 64);
    };
    juce::Random r (36);
    const auto setRandomly = [&] (Instance& instance, bool freeDelay)
    {
        for (int i = 0; i < processor->getNumParameters(); ++i)
            instance.set (processor->getParameterName (i),
                          r.nextBool() ? r.nextFloat() : r.nextInt (25) / 24.0f);
        runBlock (instance);
        if (hasSync && freeDelay)
            instance.set ("DelaySync", r.nextFloat() * 0.49f);
        runBlock (instance);
        // A delay time automated last, after the sync settings.
        if (hasSync)
            instance.set ("Delay_Ms", r.nextFloat());
        runBlock (instance);
    };
    const auto document = [&] (Instance& instance) { return instance.savedDocument (plugin())->toString(); };

    for (int round = 0; round < 40; ++round)
    {
        Instance original (plugin());
        ASSERT_TRUE (original.ok());
        setRandomly (original, true);
        const auto saved = document (original);
        LilvState* state = original.save();
        ASSERT_NE (state, nullptr);

        // Hosts restore the port values with the state; the state alone must hold every value too.
        Instance fresh (plugin()), other (plugin()), freshStateOnly (plugin()), otherStateOnly (plugin());
        ASSERT_TRUE (fresh.ok() && other.ok() && freshStateOnly.ok() && otherStateOnly.ok());
        setRandomly (other, r.nextBool());
        setRandomly (otherStateOnly, r.nextBool());
        for (auto* receiver : { &fresh, &other, &freshStateOnly, &otherStateOnly })
        {
            receiver->restore (state, receiver == &freshStateOnly || receiver == &otherStateOnly);
            runBlock (*receiver);
            EXPECT_EQ (document (*receiver), saved) << "round " << round;
        }
        lilv_state_free (state);
    }
}

// Restores a stored state file into a new instance and compares the plug-in's document with the
// expected values kept beside it.
TEST_P (Lv2Plugin, StateSavedByTheEarlierBuildStillLoads)
{
    // Saved by Ardour 7.3 with the earlier build, which kept the state under JUCE's key in JUCE's
    // own base64; the .xml beside it is that state decoded by a separate reader.
    const auto fixtures = juce::File (KESTRUNE_LV2_FIXTURES);
    const auto fixture = fixtures.getChildFile (juce::String (plugin().renderName) + "-juce-state.ttl");
    ASSERT_TRUE (fixture.existsAsFile()) << fixture.getFullPathName();
    LilvState* state = lilv_state_new_from_file (world().world, &world().urids.map, nullptr,
                                                 fixture.getFullPathName().toRawUTF8());
    ASSERT_NE (state, nullptr);

    Instance instance (plugin());
    instance.restore (state);
    lilv_state_free (state);
    // One block follows the restore, so the values must also survive a run with the ports as the
    // host now has them.
    instance.process (testSignal (kBlock));
    const auto document = instance.savedDocument (plugin());
    ASSERT_NE (document, nullptr);

    const auto expected =
        juce::parseXML (fixtures.getChildFile (juce::String (plugin().renderName) + "-juce-state.xml"));
    ASSERT_NE (expected, nullptr);
    // Goes through the attributes of the expected document, so attributes that only the new
    // document has are not an error. The value of pluginVersion is left out of the comparison.
    for (int i = 0; i < expected->getNumAttributes(); ++i)
    {
        const auto name = expected->getAttributeName (i);
        if (name == "presetName")
        {
            EXPECT_EQ (document->getStringAttribute (name), expected->getAttributeValue (i));
        }
        else if (name != "pluginVersion")
        {
            // Both are narrowed to float, so a different spelling of the same number is accepted.
            EXPECT_EQ ((float) document->getDoubleAttribute (name),
                       (float) expected->getDoubleAttribute (name))
                << name;
        }
    }
}

// Offers the plug-in state properties it cannot use and expects its document to be the same
// afterwards as before.
TEST_P (Lv2Plugin, StateTheHostGarblesIsRefusedAndTheSettingsStay)
{
    const juce::String uri = plugin().uri;
    // 100 * 1024 makes 102400 characters.
    const juce::String longText = juce::String::repeatedString ("x", 100 * 1024);
    // Keys are completed from the plug-in's URI, and values are written as Turtle literals with
    // their quotes. The two large counts lie on either side of the int limit: 4000000000 is above
    // 2147483647, the other is that limit itself.
    const struct
    {
        const char* what;
        juce::String key, value;
    } cases[] = {
        { "state as a number", uri + "#state", "\"42\"^^<http://www.w3.org/2001/XMLSchema#int>" },
        { "state that is no document", uri + "#state", "\"not a document\"" },
        { "state longer than any document", uri + "#state", "\"" + longText + "\"" },
        { "another plug-in's preset", uri + "#preset", "\"<KestruneOther presetName='x'/>\"" },
        { "JUCE text without a count", uri + ":StateString", "\"VMjLg3P....O+fWarAhckI2bo8la8\"" },
        { "JUCE text counting past an int", uri + ":StateString", "\"4000000000.VMjLg3P....O+fWa\"" },
        { "JUCE text counting more than a blob", uri + ":StateString", "\"2147483647.VMjLg3P....O+fWa\"" },
        { "JUCE text that decodes to no blob", uri + ":StateString", "\"279.zzzzzzzzzzzzzzzzzzzzzzzz\"" },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own instance, so one bad state cannot influence the next result.
        Instance instance (plugin());
        ASSERT_TRUE (instance.ok());
        auto processor = plugin().create();
        // 0.3 is no default in the tables of HostTests.cpp, so falling back to the defaults would
        // show as a change.
        for (int i = 0; i < processor->getNumParameters(); ++i)
            if (! processor->describeParameter (i).hidden && processor->getParameterName (i) != "Clear")
                instance.set (processor->getParameterName (i), 0.3f);
        instance.process (testSignal (kBlock));
        const auto before = instance.savedDocument (plugin());
        ASSERT_NE (before, nullptr);

        // The preset holds no port values, so whatever changes after the restore can come from the
        // state property alone.
        const auto turtle = "<urn:kestrune:test-state> a <http://lv2plug.in/ns/ext/presets#Preset> ;"
                            " <http://lv2plug.in/ns/lv2core#appliesTo> <"
                            + uri + "> ; <http://lv2plug.in/ns/ext/state#state> [ <" + c.key + "> " + c.value
                            + " ] .";
        LilvState* state = lilv_state_new_from_string (world().world, &world().urids.map, turtle.toRawUTF8());
        // lilv itself must accept the text; otherwise nothing would reach the plug-in and the test
        // would prove nothing.
        ASSERT_NE (state, nullptr) << c.what;
        instance.restore (state);
        lilv_state_free (state);
        // Gives a change that takes effect during a run the chance to appear before the second
        // look.
        instance.process (testSignal (kBlock));

        const auto after = instance.savedDocument (plugin());
        ASSERT_NE (after, nullptr) << c.what;
        EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << c.what;
    }
}

TEST_P (Lv2Plugin, EditorOpensAndClosesWithoutLeavingThreads)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    // Xlib's own error handler stays, as in a plain host: any X error the editor causes on the bare
    // server ends this test.

    Instance instance (plugin());
    ASSERT_TRUE (instance.ok());
    const int threadsBefore = numThreads();

    Node uiUri (world().uri ((juce::String (plugin().uri) + "#ui").toRawUTF8()));
    LilvUIs* uis = lilv_plugin_get_uis (instance.plugin);
    const LilvUI* ui = lilv_uis_get_by_uri (uis, uiUri);
    ASSERT_NE (ui, nullptr);
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    void* library = dlopen (binary, RTLD_NOW);
    lilv_free (binary);
    ASSERT_NE (library, nullptr) << dlerror();
    auto getDescriptor = (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor");
    ASSERT_NE (getDescriptor, nullptr);
    const LV2UI_Descriptor* descriptor = getDescriptor (0);
    ASSERT_NE (descriptor, nullptr);

    struct Writes
    {
        std::map<uint32_t, float> last;
    } writes;
    const auto write =
        [] (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        if (protocol == 0 && size == sizeof (float))
            static_cast<Writes*> (c)->last[port] = *static_cast<const float*> (data);
    };

    const juce::String symbol = &plugin() == &kDriftloom ? "wetDry" : "Mix";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    for (int round = 0; round < 2; ++round)
    {
        const Window parent =
            XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 500, 0, 0, 0);
        XMapWindow (display, parent);
        XFlush (display);

        LV2_Feature parentFeature{ LV2_UI__parent, (void*) parent };
        LV2_Feature accessFeature{ LV2_INSTANCE_ACCESS_URI, instance.handle() };
        LV2_Feature idleFeature{ LV2_UI__idleInterface, nullptr };
        LV2_Feature mapFeature{ LV2_URID__map, &world().urids.map };
        const LV2_Feature* features[] = { &parentFeature, &accessFeature, &idleFeature, &mapFeature,
                                          nullptr };

        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle =
            descriptor->instantiate (descriptor, plugin().uri, "", write, &writes, &widget, features);
        ASSERT_NE (handle, nullptr);
        EXPECT_NE (widget, nullptr);
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
        for (int k = 0; k < 20; ++k)
        {
            EXPECT_EQ (idle->idle (handle), 0);
            instance.process (testSignal (kBlock));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // A drag on the mix knob, as a user's mouse makes it: the host's control follows the editor.
        ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));
        {
            const auto [x, y] = &plugin() == &kDriftloom ? std::pair (55, 112) : std::pair (80, 150);
            const uint32_t mixPort = instance.symbols.at (symbol);
            writes.last.clear();
            const auto step = [&]
            {
                XFlush (display);
                for (int k = 0; k < 5; ++k)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                    idle->idle (handle);
                }
            };
            kestrune::hosttest::dragUpFrom (display, x, y, step);
            step();

            ASSERT_EQ (writes.last.count (mixPort), 1u) << "the drag reached no port";
            EXPECT_NE (writes.last[mixPort], instance.get (symbol));
            instance.set (symbol, writes.last[mixPort]);
            instance.process (testSignal (kBlock));
            const auto document = instance.savedDocument (plugin());
            ASSERT_NE (document, nullptr);
            EXPECT_EQ ((float) document->getDoubleAttribute (symbol), writes.last[mixPort]);
        }

        // The host's generic controls move with its engine stopped and tell the editor: the
        // plug-in follows the host's word (its state too), and nothing goes back to the host.
        {
            const float value = 0.3f + 0.2f * (float) round;
            writes.last.clear();
            descriptor->port_event (handle, instance.symbols.at (symbol), sizeof (float), 0, &value);
            idle->idle (handle);
            EXPECT_TRUE (writes.last.empty());
            const auto document = instance.savedDocument (plugin());
            ASSERT_NE (document, nullptr);
            EXPECT_EQ ((float) document->getDoubleAttribute (symbol), value);
        }

        // State restored while the editor is open: the host's controls are told the new values.
        {
            Instance other (plugin());
            other.set (symbol, 0.125f + 0.5f * (float) round);
            other.process (testSignal (kBlock));
            LilvState* state = other.save();
            lilv_state_restore (state, instance.instance, nullptr, nullptr, 0, nullptr);
            lilv_state_free (state);
            writes.last.clear();
            idle->idle (handle);
            const auto port = instance.symbols.at (symbol);
            ASSERT_EQ (writes.last.count (port), 1u) << "round " << round;
            EXPECT_EQ (writes.last[port], 0.125f + 0.5f * (float) round);
        }
        descriptor->cleanup (handle);
        XDestroyWindow (display, parent);
        XFlush (display);

        EXPECT_EQ (numThreads(), threadsBefore) << "round " << round;

        // With no editor open, a control still reaches the audio and the state.
        const float value = round == 0 ? 0.25f : 0.75f;
        instance.set (symbol, value);
        instance.process (testSignal (kBlock));
        const auto document = instance.savedDocument (plugin());
        ASSERT_NE (document, nullptr);
        EXPECT_EQ ((float) document->getDoubleAttribute (symbol), value);
    }

    dlclose (library);
    lilv_uis_free (uis);
    XCloseDisplay (display);
}

INSTANTIATE_TEST_SUITE_P (Bundles, Lv2Plugin, ::testing::Values (&kDriftloom, &kGloamdeep), caseName);
