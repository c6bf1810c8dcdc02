// Our .clap files through our own CLAP host: what the entry and every parameter say against the
// processor's description, the audio against the render tool and the processor, changes at their
// sample, modulation that leaves the stored value alone, state both ways and from the other
// formats, the factory presets through discovery and preset-load, and the editor on the host's
// timers and descriptors with no thread of ours while none is open.

#include "ClapTestHost.h"
#include "HostTestAudio.h"
#include "HostTestSupport.h"
#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "Vst3TestHost.h"

#include "XTestDrag.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <set>

namespace
{
using namespace kestrune::claptest;
using kestrune::hosttest::firstDifference;
using kestrune::hosttest::numThreads;
using kestrune::hosttest::testSignal;

constexpr uint32_t kBlock = 512;
constexpr clap_id kBypassId = 1652125811;

using Settings = std::vector<std::pair<const char*, float>>;

struct PluginCase
{
    const char* name;
    const char* file;
    const char* lv2;
    const char* lv2Uri;
    const char* renderName;
    const char* id;
    const char* version;
    std::vector<std::string> features;
    const char* vst3;
    std::function<std::unique_ptr<KestruneProcessorCore>()> create;
    /** The identifiers hosts have stored for the VST3 builds, by parameter index. */
    std::vector<clap_id> ids;
    /** Settings the output is compared under, by host name, as normalised values. */
    std::vector<Settings> settings;
    /** A continuous parameter, and where its knob sits in the editor. */
    const char* knob;
    int knobX, knobY;
};

const PluginCase kDriftloom{
    "KestruneDriftloom",
    KESTRUNE_DRIFTLOOM_CLAP,
    KESTRUNE_DRIFTLOOM_LV2,
    "urn:kestrune:driftloom",
    "driftloom",
    "com.kestrune.driftloom",
    "1.2.8",
    { "audio-effect", "stereo", "chorus", "flanger" },
    KESTRUNE_DRIFTLOOM_VST3,
    [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneDriftloom()); },
    { 48, 49, 50, 51, 52, 53 },
    { {},
      { { "wetDry", 0.9f }, { "depth", 0.7f }, { "rate", 0.3f }, { "feedback", 0.2f } },
      { { "Mode", 3.0f / 11.0f }, { "wetDry", 0.6f }, { "manual", 0.8f } },
      { { "Mode", 9.0f / 11.0f }, { "feedback", 0.85f }, { "rate", 0.7f } } },
    "wetDry",
    55,
    112
};

const PluginCase kGloamdeep{
    "KestruneGloamdeep",
    KESTRUNE_GLOAMDEEP_CLAP,
    KESTRUNE_GLOAMDEEP_LV2,
    "urn:kestrune:gloamdeep",
    "gloamdeep",
    "com.kestrune.gloamdeep",
    "4.0.0",
    { "audio-effect", "stereo", "reverb", "delay" },
    KESTRUNE_GLOAMDEEP_VST3,
    [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneGloamdeep()); },
    { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 1567, 1568, 1569, 1570, 1571, 1572, 1573, 1574 },
    { {},
      { { "Mix", 0.7f }, { "Delay_Ms", 0.3f }, { "Density", 0.6f }, { "Feedback", 0.4f } },
      { { "Mode", 8.0f / 24.0f }, { "Mix", 0.35f }, { "Width", 0.2f }, { "HighCut", 0.4f } },
      { { "DelaySync", 0.75f },
        { "DelayNote", 4.0f / 7.0f },
        { "Mode", 17.0f / 24.0f },
        { "LowCut", 0.3f } } },
    "Mix",
    80,
    150
};

const Library& libraryOf (const PluginCase& c) { return sharedLibrary (c.file); }

int indexOf (KestruneProcessorCore& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumParameters(); ++i)
        if (p.getParameterName (i) == name)
            return i;
    return -1;
}

/** The steps a stepped parameter offers hosts: a selector's menu's, all of them for a switch. */
std::pair<int, int> stepRange (KestruneProcessorCore& p, int index)
{
    const auto d = p.describeParameter (index);
    if (d.choices.empty())
        return { 0, std::max (0, d.numSteps - 1) };
    std::pair<int, int> range{ d.numSteps, -1 };
    for (const auto& choice : d.choices)
    {
        const int step = (int) std::round (choice.normalised * (float) (d.numSteps - 1));
        range = { std::min (range.first, step), std::max (range.second, step) };
    }
    return range;
}

/** Stepped parameters count their steps; the others' plain values are their normalised ones. */
double plainOf (KestruneProcessorCore& p, int index, float normalised)
{
    const int steps = p.describeParameter (index).numSteps;
    if (steps <= 1)
        return (double) normalised;
    const auto [first, last] = stepRange (p, index);
    return (double) juce::jlimit (first, last, (int) std::round ((double) normalised * (steps - 1)));
}

/** The normalised value a plain value stands for. */
float normalisedOf (KestruneProcessorCore& p, int index, double plain)
{
    const int steps = p.describeParameter (index).numSteps;
    return steps > 1 ? (float) std::round (plain) / (float) (steps - 1) : (float) plain;
}

/** A made and activated instance, or nullptr. */
std::unique_ptr<Instance> activeInstance (const PluginCase& c, HostOptions options = {})
{
    auto instance = std::make_unique<Instance> (libraryOf (c), c.id, options);
    if (! instance->ok() || ! instance->activate (48000.0, kBlock))
        return nullptr;
    return instance;
}

/** An active instance and whatever else must share its clock second (see madeInOneSecond). */
template <typename Also>
std::unique_ptr<Instance> activeInOneSecond (const PluginCase& c, Also&& also, std::time_t& second)
{
    return kestrune::hosttest::madeInOneSecond ([&] { return activeInstance (c); }, also, second);
}

/** An active instance and the processor it is held to, built in one clock second so that both
    draw the same random seed; the reference is prepared as the host runs the instance, on tempo. */
std::unique_ptr<Instance> activeWithReference (const PluginCase& c, juce::AudioPlayHead& tempo,
                                               std::unique_ptr<KestruneProcessorCore>& reference)
{
    std::time_t second = 0;
    auto instance = activeInOneSecond (
        c, [&] { reference = c.create(); }, second);
    if (instance != nullptr)
        kestrune::hosttest::prepareReference (*reference, tempo, (int) kBlock);
    return instance;
}

/** The signal through an instance in blocks of kBlock; first gets the events of the first block. */
juce::AudioBuffer<float> run (Instance& instance, const juce::AudioBuffer<float>& input,
                              const EventList* first = nullptr, const EventList* out = nullptr)
{
    juce::AudioBuffer<float> result (input);
    for (int start = 0; start < result.getNumSamples(); start += (int) kBlock)
    {
        const auto n = (uint32_t) std::min ((int) kBlock, result.getNumSamples() - start);
        float* channels[2] = { result.getWritePointer (0, start), result.getWritePointer (1, start) };
        EXPECT_EQ (instance.process (channels, n, start == 0 ? first : nullptr, out), CLAP_PROCESS_CONTINUE);
    }
    return result;
}

/** Every parameter's value, the bypass last. */
std::vector<double> valuesOf (const Instance& instance)
{
    std::vector<double> values;
    for (const auto& info : instance.parameters())
        values.push_back (instance.value (info.id));
    return values;
}

/** The settings as value events at time 0, in plain values. */
void addSettings (EventList& events, const PluginCase& c, KestruneProcessorCore& p, const Settings& settings)
{
    for (const auto& [name, value] : settings)
    {
        const int index = indexOf (p, name);
        ASSERT_GE (index, 0) << name;
        events.value (c.ids[(size_t) index], 0, plainOf (p, index, value));
    }
}

class ClapPlugin : public ::testing::TestWithParam<const PluginCase*>
{
protected:
    const PluginCase& plugin() const { return *GetParam(); }

    void SetUp() override { ASSERT_TRUE (libraryOf (plugin()).ok()) << libraryOf (plugin()).error; }
};

std::string caseName (const ::testing::TestParamInfo<const PluginCase*>& p) { return p.param->renderName; }
} // namespace

//==================================================================================================

TEST_P (ClapPlugin, TheEntryAndTheInstanceSayWhatHostsList)
{
    const auto& library = libraryOf (plugin());
    const auto descriptors = library.descriptors();
    ASSERT_EQ (descriptors.size(), 1u);
    const auto& d = *descriptors[0];
    EXPECT_TRUE (clap_version_is_compatible (d.clap_version));
    EXPECT_STREQ (d.id, plugin().id);
    EXPECT_STREQ (d.name, plugin().name);
    EXPECT_STREQ (d.vendor, "Kestrune Audio");
    EXPECT_STREQ (d.version, plugin().version);
    EXPECT_GT (std::strlen (d.url), 0u);
    EXPECT_GT (std::strlen (d.description), 10u);
    std::vector<std::string> features;
    for (auto f = d.features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, plugin().features);
    EXPECT_EQ (library.factory->get_plugin_descriptor (library.factory, 1), nullptr);

    // Only our own id makes an instance, and only for a host that says which version it speaks.
    Host host;
    EXPECT_EQ (library.factory->create_plugin (library.factory, host.get(), "com.kestrune.other"), nullptr);
    EXPECT_EQ (library.factory->create_plugin (library.factory, host.get(), nullptr), nullptr);
    EXPECT_EQ (library.factory->create_plugin (library.factory, nullptr, plugin().id), nullptr);
    EXPECT_EQ (library.entry->get_factory ("clap.no-such-factory"), nullptr);

    Instance instance (library, plugin().id);
    ASSERT_TRUE (instance.ok());
    EXPECT_EQ (instance.plugin->desc, &d);
    for (const auto* id : { CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_LATENCY,
                            CLAP_EXT_TAIL, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT,
                            CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT })
        EXPECT_NE (instance.extension<void> (id), nullptr) << id;
    for (const auto* id : { "clap.note-ports", "clap.no-such-extension" })
        EXPECT_EQ (instance.extension<void> (id), nullptr) << id;

    // One stereo port each way, 32-bit float.
    for (const bool input : { true, false })
    {
        ASSERT_EQ (instance.audioPorts->count (instance.plugin, input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE (instance.audioPorts->get (instance.plugin, 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.flags & (CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS),
                   (uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_FALSE (instance.audioPorts->get (instance.plugin, 1, input, &info));
    }

    // No latency; the reverb/delay rings on for ever, and keeps being called after silence.
    auto processor = plugin().create();
    ASSERT_TRUE (instance.activate (48000.0, kBlock));
    EXPECT_EQ (instance.latency->get (instance.plugin), (uint32_t) processor->getLatencySamples());
    const auto tail = instance.tail->get (instance.plugin);
    if (processor->getTailLengthSeconds() == std::numeric_limits<double>::max())
        EXPECT_GE (tail, (uint32_t) INT32_MAX);
    else
        EXPECT_EQ (tail, (uint32_t) std::ceil (processor->getTailLengthSeconds() * 48000.0));
    juce::AudioBuffer<float> silence (2, (int) kBlock);
    silence.clear();
    run (instance, silence);

    // The file exports its entry and nothing else that a host or another plug-in could bind to.
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray{ "nm", "-D", "--defined-only", plugin().file }));
    const auto exported = juce::StringArray::fromLines (nm.readAllProcessOutput().trim());
    ASSERT_EQ (exported.size(), 1) << exported.joinIntoString ("\n");
    EXPECT_TRUE (exported[0].endsWith (" D clap_entry")) << exported[0];

    // A rate no entry point takes is refused.
    Instance odd (library, plugin().id);
    EXPECT_FALSE (odd.activate (1000.0, kBlock));
    EXPECT_EQ (instance.host.wrongThread.load(), 0);
}

TEST_P (ClapPlugin, EveryParameterIsWhatTheProcessorDescribes)
{
    Instance instance (libraryOf (plugin()), plugin().id);
    ASSERT_TRUE (instance.ok());
    auto processor = plugin().create();
    const int n = processor->getNumParameters();
    const auto listed = instance.parameters();
    ASSERT_EQ (listed.size(), (size_t) n + 1);

    for (int i = 0; i < n; ++i)
    {
        const auto d = processor->describeParameter (i);
        const auto& info = listed[(size_t) i];
        SCOPED_TRACE (processor->getParameterName (i).toStdString());
        const bool stepped = d.numSteps > 1;

        EXPECT_EQ (info.id, plugin().ids[(size_t) i]);
        EXPECT_EQ (juce::String (info.name), d.label);
        EXPECT_EQ (juce::String (info.module), d.group);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_HIDDEN) != 0, d.hidden);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, ! d.hidden);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped && ! d.hidden);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_ENUM) != 0, ! d.choices.empty());
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0, ! stepped && ! d.hidden && ! d.toggle);
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_PERIODIC), 0u);
        const auto [first, last] = stepRange (*processor, i);
        EXPECT_EQ (info.min_value, stepped ? (double) first : 0.0);
        EXPECT_EQ (info.max_value, stepped ? (double) last : 1.0);
        EXPECT_EQ (info.default_value, plainOf (*processor, i, processor->getParameterDefaultValue (i)));
        // Right after creation the value is the advertised default.
        EXPECT_EQ (instance.value (info.id), info.default_value);

        // Every step, or a spread of a knob's values with its ends and default, shows the
        // processor's text, and each text typed back lands on the same value.
        // A selector offers its menu's steps, each with a name of its own; steps of a switch that show
        // the same text read back as one of them.
        std::map<std::string, int> stepsShowing;
        for (int s = first; stepped && s <= last; ++s)
            ++stepsShowing[instance.text (info.id, s)];
        if (! d.choices.empty())
        {
            EXPECT_EQ (stepsShowing.size(), (size_t) (last - first + 1));
        }
        std::vector<double> plains;
        if (stepped)
            for (int s = first; s <= last; ++s)
                plains.push_back (s);
        else
            for (int s = 0; s <= 8; ++s)
                plains.push_back (s / 8.0);
        plains.push_back (info.default_value);
        for (const double v : plains)
        {
            const auto shown = instance.text (info.id, v);
            EXPECT_EQ (juce::String (shown), processor->getTextForValue (i, normalisedOf (*processor, i, v)))
                << "value " << v;
            double back = -1.0;
            ASSERT_TRUE (instance.fromText (info.id, shown, back)) << shown;
            EXPECT_EQ (back, plainOf (*processor, i, processor->getValueForText (i, shown))) << shown;
            if (stepped && stepsShowing[shown] == 1)
            {
                EXPECT_EQ (back, v) << shown;
            }
            EXPECT_EQ (instance.text (info.id, back), shown) << "value " << v;
        }
    }

    const auto& bypass = listed.back();
    EXPECT_EQ (bypass.id, kBypassId);
    EXPECT_EQ (bypass.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE),
               (uint32_t) (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE));
    EXPECT_EQ (bypass.min_value, 0.0);
    EXPECT_EQ (bypass.max_value, 1.0);
    EXPECT_EQ (bypass.default_value, 0.0);
    EXPECT_EQ (instance.value (kBypassId), 0.0);
    for (const double v : { 0.0, 1.0 })
    {
        double back = -1.0;
        ASSERT_TRUE (instance.fromText (kBypassId, instance.text (kBypassId, v), back));
        EXPECT_EQ (back, v);
    }

    // What is not ours is refused.
    clap_param_info_t none{};
    EXPECT_FALSE (instance.params->get_info (instance.plugin, (uint32_t) n + 1, &none));
    double v = 0.0;
    EXPECT_FALSE (instance.params->get_value (instance.plugin, 12345, &v));
    char text[64];
    EXPECT_FALSE (instance.params->value_to_text (instance.plugin, 12345, 0.5, text, sizeof (text)));
    EXPECT_FALSE (instance.params->value_to_text (instance.plugin, plugin().ids[0], std::nan (""), text,
                                                  sizeof (text)));
    EXPECT_FALSE (instance.params->text_to_value (instance.plugin, 12345, "1", &v));
    EXPECT_FALSE (instance.fromText (kBypassId, "perhaps", v));
    // Text that is no UTF-8, as a careless host may pass it.
    EXPECT_FALSE (instance.fromText (plugin().ids[0], "\xc0\xaf 50 %", v));
}

TEST_P (ClapPlugin, OutputMatchesTheRenderToolForEachSetting)
{
    const auto input = testSignal (24000);
    for (const auto& settings : plugin().settings)
    {
        SCOPED_TRACE (settings.empty() ? "defaults" : settings.front().first);
        std::time_t seed = 0;
        auto instance = activeInOneSecond (
            plugin(), [] {}, seed);
        ASSERT_NE (instance, nullptr);

        auto processor = plugin().create();
        EventList events;
        addSettings (events, plugin(), *processor, settings);
        juce::StringArray options;
        for (const auto& [name, value] : settings)
            options.addArray (
                { "--set",
                  juce::String (name) + "="
                      + juce::String (normalisedOf (*processor, indexOf (*processor, name),
                                                    plainOf (*processor, indexOf (*processor, name), value)),
                                      9) });

        kestrune::hosttest::expectTheRenderToolsOutput (run (*instance, input, &events), plugin().renderName,
                                                        input, seed, options);
    }
}

TEST_P (ClapPlugin, AChangeInsideABlockLandsAtItsSample)
{
    const auto input = testSignal (4 * (int) kBlock);
    kestrune::hosttest::FixedTempo tempo (120.0);

    auto cases = kestrune::hosttest::splitCases (plugin().knob);
    // Past the block's end (which no host should send): after its last sample.
    cases.push_back ({ "late", { { plugin().knob, 900, 0.3f } }, { { plugin().knob, (int) kBlock, 0.3f } } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<KestruneProcessorCore> reference;
        auto instance = activeWithReference (plugin(), tempo, reference);
        ASSERT_NE (instance, nullptr);

        // The changes land in the third block of four.
        juce::AudioBuffer<float> hosted (input), expected (input);
        for (int block = 0; block < 4; ++block)
        {
            const int start = block * (int) kBlock;
            EventList events;
            std::vector<std::tuple<const char*, int, float>> applied;
            if (block == 2)
            {
                for (const auto& [name, offset, value] : c.points)
                {
                    const int index = indexOf (*reference, name);
                    events.value (plugin().ids[(size_t) index], (uint32_t) offset,
                                  plainOf (*reference, index, value));
                }
                applied = c.applied;
            }

            float* channels[2] = { hosted.getWritePointer (0, start), hosted.getWritePointer (1, start) };
            instance->process (channels, kBlock, &events);

            kestrune::hosttest::processSplitAt (
                *reference, expected, start, (int) kBlock, applied,
                [&] (const char* name, float value)
                {
                    const int index = indexOf (*reference, name);
                    reference->setParameter (
                        index, normalisedOf (*reference, index, plainOf (*reference, index, value)));
                });
        }

        EXPECT_EQ (firstDifference (hosted, expected), -1);
        reference->setPlayHead (nullptr);
    }
}

TEST_P (ClapPlugin, ModulationMovesTheEngineAndLeavesTheValueAlone)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        float base, amount;
        uint32_t at;
    };
    // The engine runs base + amount within 0 ... 1; a selector is never modulated.
    const std::vector<Case> cases{
        { "up", plugin().knob, 0.3f, 0.4f, 0 },
        { "down, mid block", plugin().knob, 0.6f, -0.25f, 200 },
        { "clamped at the top", plugin().knob, 0.8f, 0.7f, 0 },
        { "clamped at the bottom", plugin().knob, 0.2f, -1.0f, 100 },
        { "a selector", "Mode", 0.5f, 0.3f, 0 },
    };
    const auto input = testSignal (6 * (int) kBlock);
    kestrune::hosttest::FixedTempo tempo (120.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<KestruneProcessorCore> reference;
        auto instance = activeWithReference (plugin(), tempo, reference);
        ASSERT_NE (instance, nullptr);

        const int index = indexOf (*reference, c.parameter);
        const auto id = plugin().ids[(size_t) index];
        const bool modulatable = reference->describeParameter (index).numSteps <= 1;
        const double basePlain = plainOf (*reference, index, c.base);
        const float base = normalisedOf (*reference, index, basePlain);
        const float modulated = modulatable ? juce::jlimit (0.0f, 1.0f, base + c.amount) : base;

        // Blocks 0-1 at the base, 2-3 modulated from `at` on, 4-5 after the host sent 0.
        juce::AudioBuffer<float> hosted (input), expected (input);
        juce::MidiBuffer midi;
        std::vector<uint8_t> stateBefore;
        for (int block = 0; block < 6; ++block)
        {
            const int start = block * (int) kBlock;
            EventList events, out;
            int split = 0;
            float valueAtSplit = 0.0f;
            if (block == 0)
            {
                events.value (id, 0, basePlain);
                valueAtSplit = base;
            }
            else if (block == 2)
            {
                events.mod (id, c.at, c.amount);
                split = (int) c.at;
                valueAtSplit = modulated;
                stateBefore = instance->save();
            }
            else if (block == 4)
            {
                events.mod (id, 0, 0.0);
                valueAtSplit = base;
            }

            float* channels[2] = { hosted.getWritePointer (0, start), hosted.getWritePointer (1, start) };
            instance->process (channels, kBlock, &events, &out);
            EXPECT_EQ (out.describe(), std::vector<std::string>{}) << "block " << block;

            if (block == 0 || block == 2 || block == 4)
            {
                if (split > 0)
                {
                    juce::AudioBuffer<float> part (expected.getArrayOfWritePointers(), 2, start, split);
                    reference->processBlock (part, midi);
                }
                reference->setParameter (index, valueAtSplit);
            }
            juce::AudioBuffer<float> part (expected.getArrayOfWritePointers(), 2, start + split,
                                           (int) kBlock - split);
            reference->processBlock (part, midi);

            // What the host reads stays the base value, and the state does not move.
            EXPECT_EQ (instance->value (id), basePlain) << "block " << block;
            if (block == 2 || block == 3)
            {
                EXPECT_EQ (instance->save(), stateBefore) << "block " << block;
            }
        }

        EXPECT_EQ (firstDifference (hosted, expected), -1);
        EXPECT_TRUE (instance->host.calls.empty());
        reference->setPlayHead (nullptr);
    }
}

TEST_P (ClapPlugin, StateRestoresIntoAFreshInstanceAndTellsTheHostNothing)
{
    auto first = activeInstance (plugin());
    ASSERT_NE (first, nullptr);
    auto processor = plugin().create();
    EventList events;
    addSettings (events, plugin(), *processor, plugin().settings.back());
    events.value (kBypassId, 0, 1.0);
    run (*first, testSignal ((int) kBlock), &events);

    // Saved through a stream that takes a few bytes at a time, loaded through one that gives a
    // few; the same from whole pieces and from single bytes.
    const auto state = first->save (7);
    ASSERT_GT (state.size(), 8u);
    EXPECT_EQ (first->save (1 << 20), state);

    for (const size_t piece : { (size_t) 1, (size_t) 5, (size_t) 1 << 20 })
    {
        SCOPED_TRACE (piece);
        auto second = activeInstance (plugin());
        ASSERT_NE (second, nullptr);
        ASSERT_TRUE (second->load (state, piece));
        EXPECT_EQ (valuesOf (*second), valuesOf (*first));
        EXPECT_EQ (second->value (kBypassId), 1.0);
        for (const auto& [name, value] : plugin().settings.back())
        {
            const int index = indexOf (*processor, name);
            EXPECT_EQ (second->value (plugin().ids[(size_t) index]), plainOf (*processor, index, value))
                << name;
        }

        // Bypassed: the input comes through.
        const auto input = testSignal (2 * (int) kBlock);
        EventList out;
        EXPECT_EQ (firstDifference (run (*second, input, nullptr, &out), input), -1);

        // The host reads the values itself after a load: neither an edit nor a dirty project.
        EXPECT_EQ (out.describe(), std::vector<std::string>{});
        EXPECT_EQ (second->host.calls, std::vector<std::string>{});
        EXPECT_FALSE (second->host.flushRequested.load());

        // Saved again, the same bytes.
        EXPECT_EQ (second->save (3), state);
    }
}

TEST_P (ClapPlugin, WhatIsNoStateIsRefusedAndEverySettingStays)
{
    auto instance = activeInstance (plugin());
    ASSERT_NE (instance, nullptr);
    auto processor = plugin().create();
    EventList events;
    addSettings (events, plugin(), *processor, plugin().settings[1]);
    run (*instance, testSignal ((int) kBlock), &events);
    const auto state = instance->save();
    const auto values = valuesOf (*instance);
    ASSERT_GT (state.size(), 16u);

    auto other = activeInstance (plugin());
    ASSERT_NE (other, nullptr);
    EventList otherEvents;
    addSettings (otherEvents, plugin(), *processor, plugin().settings[2]);
    otherEvents.value (kBypassId, 0, 1.0);
    run (*other, testSignal ((int) kBlock), &otherEvents);
    const auto otherState = other->save();

    struct Bad
    {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t failAt;
    };
    std::vector<Bad> bad{
        { "empty", {}, 0 },
        { "garbage", { 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' }, 0 },
        { "header only", { otherState.begin(), otherState.begin() + 8 }, 0 },
        { "cut in half",
          { otherState.begin(), otherState.begin() + (std::ptrdiff_t) otherState.size() / 2 },
          0 },
        { "the end of its element missing", { otherState.begin(), otherState.end() - 4 }, 0 },
        { "the stream fails half way", otherState, otherState.size() / 2 },
        { "the stream fails at its end", otherState, otherState.size() },
    };
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        EXPECT_FALSE (instance->load (b.bytes, 5, b.failAt));
        EXPECT_EQ (valuesOf (*instance), values);
        EXPECT_EQ (instance->save(), state);
    }
    EXPECT_EQ (instance->host.calls, std::vector<std::string>{});

    // And a real state still loads afterwards.
    EXPECT_TRUE (instance->load (otherState));
    EXPECT_EQ (valuesOf (*instance), valuesOf (*other));
}

TEST_P (ClapPlugin, StateOfTheVst3BuildLoadsWithEverySettingAndTheBypass)
{
    auto processor = plugin().create();
    const int n = processor->getNumParameters();
    kestrune::vst3test::Module module (plugin().vst3);
    ASSERT_NE (module.factory, nullptr);

    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "on");
        kestrune::vst3test::Instance vst3 (*module.factory);
        ASSERT_TRUE (vst3.ok());
        kestrune::vst3test::Changes changes;
        for (const auto& [name, value] : plugin().settings[2])
            changes.add (plugin().ids[(size_t) indexOf (*processor, name)], 0, value);
        changes.add (kBypassId, 0, bypassed ? 1.0 : 0.0);
        juce::AudioBuffer<float> block = testSignal ((int) kBlock);
        float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };
        vst3.process (channels, (int) kBlock, &changes);
        const auto saved = vst3.getState();

        auto instance = activeInstance (plugin());
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->load ({ saved.begin(), saved.end() }));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (instance->value (plugin().ids[(size_t) i]),
                       plainOf (*processor, i,
                                (float) vst3.controller->getParamNormalized (plugin().ids[(size_t) i])))
                << processor->getParameterName (i);
        EXPECT_EQ (instance->value (kBypassId), bypassed ? 1.0 : 0.0);

        // The same document both ways: what the CLAP build saves, the VST3 build loads.
        const auto back = instance->save();
        kestrune::vst3test::Instance again (*module.factory);
        ASSERT_EQ (again.setState ({ back.begin(), back.end() }), Steinberg::kResultOk);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (again.controller->getParamNormalized (plugin().ids[(size_t) i]),
                       vst3.controller->getParamNormalized (plugin().ids[(size_t) i]));
        EXPECT_EQ (again.controller->getParamNormalized (kBypassId), bypassed ? 1.0 : 0.0);
    }
}

TEST_P (ClapPlugin, StatesOfTheJuceWrappedVst3ReleaseLoadWithEverySettingAndTheBypass)
{
    // A host that moves a project from the VST3 release to CLAP hands over what it kept.
    const kestrune::hosttest::ReleaseStates release (juce::File (KESTRUNE_VST3_FIXTURES),
                                                     plugin().renderName);
    const auto& settings = release.settings;
    ASSERT_NE (settings, nullptr);
    auto processor = plugin().create();
    for (const auto* kind : release.kinds)
    {
        SCOPED_TRACE (kind);
        juce::MemoryBlock block;
        ASSERT_TRUE (release.file (kind).loadFileAsData (block));
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        auto instance = activeInstance (plugin());
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->load ({ bytes, bytes + block.getSize() }, 11));
        for (int i = 0; i < processor->getNumParameters(); ++i)
        {
            const auto name = processor->getParameterName (i);
            EXPECT_EQ (instance->value (plugin().ids[(size_t) i]),
                       plainOf (*processor, i, (float) settings->getDoubleAttribute (name)))
                << name;
        }
        EXPECT_EQ (instance->value (kBypassId), release.bypassed (kind) ? 1.0 : 0.0);
        EXPECT_EQ (instance->host.calls, std::vector<std::string>{});
    }
}

namespace
{
/** Our LV2 build as a bare LV2 host runs it: ports at the values given, one block, then the state
    it hands a host that saves it (the document as text, with its closing NUL). */
class Lv2Writer
{
public:
    Lv2Writer (const PluginCase& c, const juce::String& restoreFirst, const std::vector<float>& portValues)
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
        {
            auto& known = static_cast<Lv2Writer*> (h)->uris;
            for (size_t i = 0; i < known.size(); ++i)
                if (known[i] == uri)
                    return (LV2_URID) i + 1;
            known.emplace_back (uri);
            return (LV2_URID) known.size();
        };
        const auto name = juce::File (c.lv2).getFileNameWithoutExtension();
        library =
            dlopen (juce::File (c.lv2).getChildFile ("lib" + name + ".so").getFullPathName().toRawUTF8(),
                    RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto descriptorOf = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
        for (uint32_t i = 0; descriptorOf != nullptr && (descriptor = descriptorOf (i)) != nullptr; ++i)
            if (std::strcmp (descriptor->URI, c.lv2Uri) == 0)
                break;
        if (descriptor == nullptr)
            return;

        options[0] = { LV2_OPTIONS_INSTANCE,
                       0,
                       map.map (this, LV2_BUF_SIZE__maxBlockLength),
                       sizeof (int32_t),
                       map.map (this, LV2_ATOM__Int),
                       &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        const auto bundle = juce::File (c.lv2).getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, 48000.0, bundle.toRawUTF8(), features);
        if (handle == nullptr)
            return;
        const auto* stateInterface =
            static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

        if (restoreFirst.isNotEmpty())
        {
            restoreText = restoreFirst;
            stateInterface->restore (
                handle,
                [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                    uint32_t* flags) -> const void*
                {
                    auto& self = *static_cast<Lv2Writer*> (h);
                    if (self.uris[key - 1].find ("#state") == std::string::npos)
                        return nullptr;
                    *size = self.restoreText.getNumBytesAsUTF8() + 1;
                    *type = self.map.map (&self, LV2_ATOM__String);
                    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                    return self.restoreText.toRawUTF8();
                },
                this, 0, features);
        }

        std::vector<std::vector<float>> audio (4, std::vector<float> (512, 0.1f));
        controls.assign (portValues.begin(), portValues.end());
        std::vector<float> extra (3, 1.0f);
        LV2_Atom_Sequence sequence{};
        sequence.atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence.atom.type = map.map (this, LV2_ATOM__Sequence);
        uint32_t port = 0;
        for (auto& a : audio)
            descriptor->connect_port (handle, port++, a.data());
        for (auto& v : controls)
            descriptor->connect_port (handle, port++, &v);
        descriptor->connect_port (handle, port++, &extra[0]);
        descriptor->connect_port (handle, port++, &extra[1]);
        descriptor->connect_port (handle, port++, &sequence);
        if (descriptor->activate != nullptr)
            descriptor->activate (handle);
        descriptor->run (handle, 512);

        stateInterface->save (
            handle,
            [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
            {
                auto& self = *static_cast<Lv2Writer*> (h);
                if (type == self.map.map (&self, LV2_ATOM__String))
                    self.saved.assign (static_cast<const uint8_t*> (value),
                                       static_cast<const uint8_t*> (value) + size);
                return (LV2_State_Status) LV2_STATE_SUCCESS;
            },
            this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    ~Lv2Writer()
    {
        if (handle != nullptr)
        {
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        // The library stays loaded: its JUCE objects may outlive the instance until exit.
    }

    std::vector<uint8_t> saved;

private:
    std::vector<std::string> uris;
    LV2_URID_Map map{};
    int32_t maxBlock = 512;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{ LV2_URID__map, &map };
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    juce::String restoreText;
    std::vector<float> controls;
};
} // namespace

TEST_P (ClapPlugin, StateOfTheLv2BuildLoadsWithEverySetting)
{
    auto processor = plugin().create();
    const int n = processor->getNumParameters();
    // What no port carries comes in through a state the LV2 build restored first.
    auto document = std::make_unique<juce::XmlElement> (plugin().name);
    document->setAttribute ("presetName", "From LV2");
    document->setAttribute ("mixLock", 1);
    document->setAttribute ("uiWidth", processor->uiWidth + 60);
    document->setAttribute ("uiHeight", processor->uiHeight + 30);
    std::vector<float> ports;
    for (int i = 0; i < n; ++i)
        ports.push_back (processor->getParameterDefaultValue (i));
    for (const auto& [name, value] : plugin().settings[2])
        ports[(size_t) indexOf (*processor, name)] = value;

    Lv2Writer lv2 (plugin(), document->toString(), ports);
    ASSERT_GT (lv2.saved.size(), 8u);
    ASSERT_EQ (lv2.saved.back(), 0) << "the LV2 state is its text with the closing NUL";
    const std::vector<uint8_t> withoutNul (lv2.saved.begin(), lv2.saved.end() - 1);

    // As a host that moves a project over hands it on: with the NUL, and without.
    for (const auto& state : { lv2.saved, withoutNul })
    {
        auto instance = activeInstance (plugin());
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->load (state));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (instance->value (plugin().ids[(size_t) i]), plainOf (*processor, i, ports[(size_t) i]))
                << processor->getParameterName (i);
        EXPECT_EQ (instance->value (kBypassId), 0.0);

        const auto saved = instance->save();
        ASSERT_GT (saved.size(), 8u);
        const auto reread =
            juce::parseXML (juce::String::fromUTF8 ((const char*) saved.data() + 8, (int) saved.size() - 9));
        ASSERT_NE (reread, nullptr);
        for (const auto* attribute : { "presetName", "mixLock", "uiWidth", "uiHeight" })
            EXPECT_EQ (reread->getStringAttribute (attribute), document->getStringAttribute (attribute))
                << attribute;
    }
}

/** Where the plug-ins find their factory presets in this test (see ClapTestMain.cpp). */
juce::File factoryFolder (const PluginCase& c)
{
    return juce::File (std::getenv ("KESTRUNE_PRESET_ROOT"))
        .getChildFile ("Kestrune Audio")
        .getChildFile (c.name)
        .getChildFile ("Presets/Factory");
}

TEST_P (ClapPlugin, EveryFactoryPresetIsFoundAndLoadsItsSettings)
{
    const auto source = juce::File (KESTRUNE_FACTORY_PRESETS).getChildFile (plugin().name);
    const auto files = source.findChildFiles (juce::File::findFiles, true, "*.kpreset");
    ASSERT_FALSE (files.isEmpty());

    PresetIndexer indexer (libraryOf (plugin()));
    ASSERT_NE (indexer.factory, nullptr);
    EXPECT_EQ (indexer.providerIds,
               std::vector<std::string>{ std::string (plugin().id) + ".factory-presets" });
    EXPECT_EQ (indexer.extensions, std::vector<std::string>{ "kpreset" });
    EXPECT_EQ (indexer.errors, std::vector<std::string>{});
    // The discovery answers under its draft's name too.
    EXPECT_EQ (libraryOf (plugin()).getFactory<void> (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT),
               static_cast<const void*> (indexer.factory));

    std::map<std::string, const FoundPreset*> byPath;
    for (const auto& p : indexer.presets)
        byPath[juce::File (p.location).getRelativePathFrom (factoryFolder (plugin())).toStdString()] = &p;
    ASSERT_EQ (byPath.size(), (size_t) files.size());

    for (const auto& file : files)
    {
        const auto relative = file.getRelativePathFrom (source).toStdString();
        SCOPED_TRACE (relative);
        ASSERT_EQ (byPath.count (relative), 1u);
        const auto& found = *byPath[relative];
        EXPECT_EQ (found.kind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_FILE);
        EXPECT_EQ (found.name, file.getFileNameWithoutExtension().toStdString());
        EXPECT_FALSE (found.hasLoadKey);
        EXPECT_EQ (found.pluginIds, std::vector<std::string>{ std::string ("clap:") + plugin().id });
        EXPECT_TRUE (found.flagsSet && (found.flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) != 0);
        // Its folder is its category.
        EXPECT_EQ (found.features,
                   std::vector<std::string>{ file.getParentDirectory().getFileName().toStdString() });

        auto reference = plugin().create();
        ASSERT_TRUE (reference->setStateFromFile (file));
        auto instance = activeInstance (plugin());
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->presetLoad->from_location (instance->plugin, found.kind,
                                                          found.location.c_str(), nullptr));
        EXPECT_EQ (instance->host.calls.back(), "preset_loaded 0 " + found.location + " null");

        // The host hears the new values at its next flush, and the project is dirty.
        EventList noEvents, out;
        instance->flush (noEvents, out);
        std::map<clap_id, double> announced;
        for (size_t e = 0; e < out.size(); ++e)
            if (out[e].header.type == CLAP_EVENT_PARAM_VALUE)
                announced[out[e].value.param_id] = out[e].value.value;
        for (int i = 0; i < reference->getNumParameters(); ++i)
        {
            const auto id = plugin().ids[(size_t) i];
            const auto expected = plainOf (*reference, i, reference->getParameter (i));
            EXPECT_EQ (instance->value (id), expected) << reference->getParameterName (i);
            if (expected != plainOf (*reference, i, reference->getParameterDefaultValue (i)))
            {
                EXPECT_EQ (announced.count (id) == 1 ? announced[id] : -1.0, expected)
                    << reference->getParameterName (i);
            }
        }
        EXPECT_NE (std::find (instance->host.calls.begin(), instance->host.calls.end(), "mark_dirty"),
                   instance->host.calls.end());
        EXPECT_EQ (instance->host.wrongThread.load(), 0);
    }
}

TEST_P (ClapPlugin, PresetLoadRefusesWhatIsNoPresetOfOursAndChangesNothing)
{
    auto instance = activeInstance (plugin());
    ASSERT_NE (instance, nullptr);
    const auto values = valuesOf (*instance);
    const auto state = instance->save();

    const auto dir = juce::File::createTempFile ("kestrune-clap-presets");
    dir.createDirectory();
    const auto foreign = dir.getChildFile ("Foreign.kpreset");
    foreign.replaceWithText ("<?xml version=\"1.0\"?>\n<SomeoneElse Mix=\"0.1\"/>\n");
    const auto broken = dir.getChildFile ("Broken.kpreset");
    broken.replaceWithText ("<KestruneD");
    const auto other =
        juce::File (KESTRUNE_FACTORY_PRESETS)
            .getChildFile (&plugin() == &kDriftloom ? "KestruneGloamdeep" : "KestruneDriftloom")
            .findChildFiles (juce::File::findFiles, true, "*.kpreset")[0];
    const auto ours = juce::File (KESTRUNE_FACTORY_PRESETS)
                          .getChildFile (plugin().name)
                          .findChildFiles (juce::File::findFiles, true, "*.kpreset")[0];
    const std::string oursPath = ours.getFullPathName().toStdString();

    struct Bad
    {
        const char* name;
        uint32_t kind;
        std::string location;
        bool hasLocation;
        const char* key;
    };
    const std::vector<Bad> bad{
        { "no location", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "", false, nullptr },
        { "missing file", CLAP_PRESET_DISCOVERY_LOCATION_FILE,
          dir.getChildFile ("None.kpreset").getFullPathName().toStdString(), true, nullptr },
        { "a folder", CLAP_PRESET_DISCOVERY_LOCATION_FILE, dir.getFullPathName().toStdString(), true,
          nullptr },
        { "another element", CLAP_PRESET_DISCOVERY_LOCATION_FILE, foreign.getFullPathName().toStdString(),
          true, nullptr },
        { "broken", CLAP_PRESET_DISCOVERY_LOCATION_FILE, broken.getFullPathName().toStdString(), true,
          nullptr },
        { "the other plug-in's", CLAP_PRESET_DISCOVERY_LOCATION_FILE, other.getFullPathName().toStdString(),
          true, nullptr },
        { "a relative path", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "presets/x.kpreset", true, nullptr },
        { "a key into a plain file", CLAP_PRESET_DISCOVERY_LOCATION_FILE, oursPath, true, "1" },
        { "the plug-in kind", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", false, "0" },
        { "an unknown kind", 7, oursPath, true, nullptr },
    };
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        instance->host.calls.clear();
        EXPECT_FALSE (instance->presetLoad->from_location (
            instance->plugin, b.kind, b.hasLocation ? b.location.c_str() : nullptr, b.key));
        EXPECT_EQ (valuesOf (*instance), values);
        EXPECT_EQ (instance->save(), state);
        ASSERT_EQ (instance->host.calls.size(), 1u);
        EXPECT_EQ (instance->host.calls[0].rfind ("preset_error ", 0), 0u) << instance->host.calls[0];
    }

    // A provider refuses to describe the same files.
    PresetIndexer indexer (libraryOf (plugin()));
    const auto* factory = indexer.factory;
    ASSERT_NE (factory, nullptr);
    const auto* provider = factory->create (factory, &indexer.indexer, indexer.providerIds[0].c_str());
    ASSERT_NE (provider, nullptr);
    ASSERT_TRUE (provider->init (provider));
    indexer.presets.clear();
    for (const auto& b : bad)
        if (b.kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && b.hasLocation && b.location != oursPath)
        {
            EXPECT_FALSE (indexer.metadataOf (*provider, b.kind, b.location.c_str())) << b.name;
        }
    EXPECT_TRUE (indexer.presets.empty());
    provider->destroy (provider);
    EXPECT_EQ (factory->create (factory, &indexer.indexer, "com.kestrune.nobody"), nullptr);
    dir.deleteRecursively();
}

TEST_P (ClapPlugin, FlushAppliesValuesWhileNothingIsProcessed)
{
    Instance instance (libraryOf (plugin()), plugin().id);
    ASSERT_TRUE (instance.ok());
    auto processor = plugin().create();
    const int index = indexOf (*processor, plugin().knob);
    const auto id = plugin().ids[(size_t) index];

    // Inactive: on the main thread; the host's gesture around its value is the host's own, and
    // comes back as nothing.
    EventList in, out;
    in.gesture (true, id, 0);
    in.value (id, 0, 0.25);
    in.gesture (false, id, 0);
    in.value (kBypassId, 0, 1.0);
    instance.flush (in, out);
    EXPECT_EQ (instance.value (id), 0.25);
    EXPECT_EQ (instance.value (kBypassId), 1.0);
    EXPECT_EQ (out.describe(), std::vector<std::string>{});

    // Active: in the audio role, between process calls; and a gesture with its values in a block.
    ASSERT_TRUE (instance.activate (48000.0, kBlock));
    in.clear();
    in.value (id, 0, 0.75);
    instance.flush (in, out);
    EXPECT_EQ (instance.value (id), 0.75);
    in.clear();
    in.gesture (true, id, 10);
    in.value (id, 10, 0.5);
    in.value (id, 300, 0.625);
    in.gesture (false, id, 300);
    juce::AudioBuffer<float> block = testSignal ((int) kBlock);
    float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };
    EXPECT_EQ (instance.process (channels, kBlock, &in, &out), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (instance.value (id), 0.625);
    EXPECT_EQ (out.describe(), std::vector<std::string>{});
    EXPECT_EQ (instance.host.wrongThread.load(), 0);
    EXPECT_TRUE (instance.host.calls.empty());
}

namespace
{
/** The editor of an instance in a window of ours, on the host's loop. */
struct OpenEditor
{
    OpenEditor (Display* d, Instance& i)
        : display (d)
        , instance (i)
    {
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 600, 0, 0, 0);
        XMapWindow (display, parent);
        XFlush (display);
        created = instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, false);
        if (! created)
            return;
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        parented = instance.gui->set_parent (instance.plugin, &window);
        shown = instance.gui->show (instance.plugin);
        instance.host.pump (200);
    }

    ~OpenEditor()
    {
        if (created)
        {
            instance.gui->hide (instance.plugin);
            instance.gui->destroy (instance.plugin);
        }
        XDestroyWindow (display, parent);
        XFlush (display);
        instance.host.pump (50);
    }

    Display* display;
    Instance& instance;
    Window parent = 0;
    bool created = false, parented = false, shown = false;
};
} // namespace

TEST_P (ClapPlugin, TheEditorRunsOnTheHostsLoopAndLeavesNoThreadBehind)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    // Xlib's own error handler stays, as in a plain host: any X error the editor causes on the bare
    // server ends this test.
    const int threadsBefore = numThreads();

    // Without the host's timer or its descriptor watch there is no editor, and no thread of ours
    // stands in for them.
    for (const auto& [timers, fds] : std::vector<std::pair<bool, bool>>{ { false, true }, { true, false } })
    {
        HostOptions options;
        options.timers = timers;
        options.fds = fds;
        Instance instance (libraryOf (plugin()), plugin().id, options);
        ASSERT_TRUE (instance.ok());
        EXPECT_FALSE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_EQ (numThreads(), threadsBefore);
    }

    auto instance = activeInstance (plugin());
    ASSERT_NE (instance, nullptr);
    auto processor = plugin().create();
    const auto* gui = instance->gui;
    const auto* p = instance->plugin;
    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    const auto knobId = plugin().ids[(size_t) indexOf (*processor, plugin().knob)];

    // At its default size first, then at the size it was left at.
    std::pair<uint32_t, uint32_t> opensAt{ (uint32_t) processor->uiWidth, (uint32_t) processor->uiHeight };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        {
            OpenEditor editor (display, *instance);
            ASSERT_TRUE (editor.created && editor.parented && editor.shown);
            EXPECT_FALSE (instance->host.timers.empty()) << "no timer on the host's loop";
            EXPECT_FALSE (instance->host.fds.empty()) << "no descriptor on the host's loop";
            uint32_t width = 0, height = 0;
            ASSERT_TRUE (gui->get_size (p, &width, &height));
            EXPECT_EQ (width, opensAt.first);
            EXPECT_EQ (height, opensAt.second);
            clap_gui_resize_hints_t hints{};
            ASSERT_TRUE (gui->get_resize_hints (p, &hints));
            EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);
            EXPECT_TRUE (gui->can_resize (p));

            // A drag on the knob, as a user's mouse makes it: one gesture at the host's next flush.
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));
            const auto step = [&]
            {
                XFlush (display);
                instance->host.pump (50);
            };
            instance->host.calls.clear();
            kestrune::hosttest::dragUpFrom (display, plugin().knobX, plugin().knobY, step);
            for (int wait = 0; wait < 10; ++wait)
                step();
            EventList noEvents, out;
            instance->flush (noEvents, out);
            const auto heard = out.describe();
            const auto id = std::to_string (knobId);
            ASSERT_GE (heard.size(), 3u) << "the drag reached no host";
            EXPECT_EQ (heard.front(), "begin " + id);
            EXPECT_EQ (heard.back(), "end " + id);
            for (size_t k = 1; k + 1 < heard.size(); ++k)
                EXPECT_EQ (heard[k].rfind ("value " + id + " ", 0), 0u) << heard[k];
            EXPECT_NE (std::find (instance->host.calls.begin(), instance->host.calls.end(), "mark_dirty"),
                       instance->host.calls.end());
            EXPECT_TRUE (instance->host.flushRequested.exchange (false));

            // A size the host offers is brought within the editor's limits, then taken.
            uint32_t w = 20000, h = 20000;
            ASSERT_TRUE (gui->adjust_size (p, &w, &h));
            EXPECT_LT (w, 20000u);
            EXPECT_TRUE (gui->set_size (p, w, h));
            instance->host.pump (50);
            ASSERT_TRUE (gui->get_size (p, &width, &height));
            EXPECT_EQ (width, w);
            EXPECT_EQ (height, h);
            w = (uint32_t) processor->uiWidth;
            h = (uint32_t) processor->uiHeight;
            ASSERT_TRUE (gui->adjust_size (p, &w, &h));
            EXPECT_TRUE (gui->set_size (p, w, h));
            instance->host.pump (50);

            // The host's scale multiplies the size in pixels, and back.
            ASSERT_TRUE (gui->get_size (p, &width, &height));
            EXPECT_TRUE (gui->set_scale (p, 2.0));
            EXPECT_FALSE (gui->set_scale (p, 0.0));
            instance->host.pump (50);
            ASSERT_TRUE (gui->get_size (p, &w, &h));
            EXPECT_EQ (w, 2 * width);
            EXPECT_EQ (h, 2 * height);
            EXPECT_TRUE (gui->set_scale (p, 1.0));
            instance->host.pump (50);
            ASSERT_TRUE (gui->get_size (p, &w, &h));
            EXPECT_EQ (w, width);
            EXPECT_EQ (h, height);
            opensAt = { w, h };
        }
        EXPECT_TRUE (instance->host.timers.empty());
        EXPECT_TRUE (instance->host.fds.empty());
        EXPECT_EQ (numThreads(), threadsBefore);
    }
    EXPECT_EQ (instance->host.wrongThread.load(), 0);
    XCloseDisplay (display);
}

TEST_P (ClapPlugin, NoThreadOfOursRunsWhileNoEditorIsOpen)
{
    const int threadsBefore = numThreads();
    {
        auto instance = activeInstance (plugin());
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (numThreads(), threadsBefore) << "made and activated";
        auto processor = plugin().create();
        EventList events;
        addSettings (events, plugin(), *processor, plugin().settings.back());
        run (*instance, testSignal (4 * (int) kBlock), &events);
        EXPECT_EQ (numThreads(), threadsBefore) << "processed";
        ASSERT_TRUE (instance->load (instance->save()));
        EXPECT_EQ (numThreads(), threadsBefore) << "state";
        PresetIndexer indexer (libraryOf (plugin()));
        ASSERT_FALSE (indexer.presets.empty());
        ASSERT_TRUE (instance->presetLoad->from_location (instance->plugin, indexer.presets[0].kind,
                                                          indexer.presets[0].location.c_str(), nullptr));
        instance->host.pump (100);
        EXPECT_EQ (numThreads(), threadsBefore) << "presets";
        instance->deactivate();
    }
    EXPECT_EQ (numThreads(), threadsBefore) << "destroyed";
}

INSTANTIATE_TEST_SUITE_P (Files, ClapPlugin, ::testing::Values (&kDriftloom, &kGloamdeep), caseName);
