// The VST3 bundles through a small host of our own on the SDK's interfaces: what the factory and
// every parameter say, the audio against the processor and the render tool, changes at their
// sample, state both ways, and the editor on the host's run loop.

#include "HostTestAudio.h"
#include "HostTestSupport.h"
#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "Vst3TestHost.h"

#include "XTestDrag.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using namespace kestrune::vst3test;
using kestrune::hosttest::firstDifference;
using kestrune::hosttest::numThreads;
using kestrune::hosttest::testSignal;

// Block length the host feeds, also the buffer size the bare reference processor is prepared with.
// The split cases assume it: their offsets run up to 511, the last sample, so a smaller value
// would put points outside the block.
constexpr int kBlock = 512;
// The bypass is no parameter of the processor. The bundle adds it after the processor's own, at
// index n, so its id stands here and not in PluginCase::ids.
constexpr Vst::ParamID kBypassId = 1652125811;

struct PluginCase
{
    const char* name;
    const char* bundle;
    const char* renderName;
    const char* classId;
    const char* version;
    /** What hosts sort the plug-in by. */
    const char* subCategories;
    // Builds the bare processor without any VST3 layer. The tests use it as the reference for
    // names, texts, defaults and audio.
    std::function<std::unique_ptr<KestruneProcessorCore>()> create;
    /** The identifiers JUCE's wrapper gave each parameter index, which hosts have stored. */
    std::vector<Vst::ParamID> ids;
    /** Settings the output is compared under, by host name. */
    std::vector<std::vector<std::pair<const char*, float>>> settings;
    /** The knob an editor test drags, and where it sits in the editor. */
    const char* knob;
    // The drag passes these as absolute screen coordinates. They agree with editor coordinates
    // because the tests create the parent window at 0, 0 of the root window.
    int knobX, knobY;
};

const PluginCase kDriftloom{
    "KestruneDriftloom",
    KESTRUNE_DRIFTLOOM_VST3,
    "driftloom",
    "ABCDEF019182FAEB4B7374724B646C6D",
    "1.2.8",
    "Fx|Modulation",
    [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneDriftloom()); },
    { 48, 49, 50, 51, 52, 53 },
    { {},
      { { "wetDry", 1.0f }, { "depth", 0.6f }, { "rate", 0.8f }, { "feedback", 0.7f } },
      { { "Mode", 6.0f / 11.0f }, { "wetDry", 0.3f }, { "manual", 0.2f } },
      { { "Mode", 10.0f / 11.0f }, { "feedback", 0.9f } } },
    "wetDry",
    55,
    112
};

const PluginCase kGloamdeep{
    "KestruneGloamdeep",
    KESTRUNE_GLOAMDEEP_VST3,
    "gloamdeep",
    "565354674465706B65737472756E6567",
    "4.0.0",
    "Fx|Reverb|Delay",
    [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneGloamdeep()); },
    { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 1567, 1568, 1569, 1570, 1571, 1572, 1573, 1574 },
    { {},
      { { "Mix", 0.8f }, { "Delay_Ms", 0.2f }, { "Density", 0.5f }, { "Feedback", 0.6f } },
      { { "Mode", 14.0f / 24.0f }, { "Mix", 0.4f }, { "Feedback", 0.7f } },
      { { "DelaySync", 0.5f }, { "DelayNote", 3.0f / 7.0f }, { "Mode", 3.0f / 24.0f }, { "Width", 0.3f } } },
    "Mix",
    80,
    150
};

// Loads a bundle at its first use and keeps it until the program ends, so the returned reference
// stays valid for all tests. Instances are built from it and must not outlive the module's code.
IPluginFactory& factoryOf (const PluginCase& c)
{
    static std::map<const PluginCase*, std::unique_ptr<Module>> modules;
    auto& m = modules[&c];
    if (m == nullptr)
        m = std::make_unique<Module> (c.bundle);
    // Checked on each call, not just after loading: a module that came up without a factory stays
    // in the map, and later tests then fail with the same message instead of dereferencing null.
    if (m->factory == nullptr)
        throw std::runtime_error (std::string ("cannot load ") + c.bundle);
    return *m->factory;
}

// The result doubles as the index into PluginCase::ids. The name must match exactly; -1 means
// there is no such parameter and must not be used as an index.
int indexOf (KestruneProcessorCore& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumParameters(); ++i)
        if (p.getParameterName (i) == name)
            return i;
    return -1;
}

// The placeholder makes a refused value stand out when it is compared with the processor's text,
// where an empty string could pass for a real answer.
juce::String text (Vst::IEditController& c, Vst::ParamID id, double value)
{
    Vst::String128 s{};
    if (c.getParamStringByValue (id, value, s) != kResultOk)
        return "<none>";
    return kestrune::vst3::fromString (s);
}

/** Stereo signal through an instance in blocks of kBlock; first gets the changes of the first block. */
juce::AudioBuffer<float> run (Instance& instance, const juce::AudioBuffer<float>& input,
                              Changes* first = nullptr)
{
    // The copy is processed in place, so the caller's input stays intact and can serve again as
    // the reference's input or as the expected output of a bypassed instance.
    juce::AudioBuffer<float> out (input);
    for (int start = 0; start < out.getNumSamples(); start += kBlock)
    {
        // The last block may be shorter: 24000 samples make 46 blocks of 512 and one of 448. This
        // also runs the plug-in with fewer samples than its usual block.
        const int n = std::min (kBlock, out.getNumSamples() - start);
        float* channels[2] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        instance.process (channels, n, start == 0 ? first : nullptr);
    }
    return out;
}

/** A fresh instance together with whatever else must share its clock second: the modulation
    plug-in seeds its random source from the clock when it is built. */
template <typename Also>
std::unique_ptr<Instance> instanceInOneSecond (const PluginCase& c, Also&& also, std::time_t& second)
{
    return kestrune::hosttest::madeInOneSecond (
        [&]
        {
            auto instance = std::make_unique<Instance> (factoryOf (c));
            return instance->ok() ? std::move (instance) : nullptr;
        },
        also, second);
}

class Vst3Plugin : public ::testing::TestWithParam<const PluginCase*>
{
protected:
    const PluginCase& plugin() const { return *GetParam(); }
};

// Becomes the suffix of the test names, where GoogleTest accepts just letters, digits and
// underscores and wants each one unique. The render names meet both.
std::string caseName (const ::testing::TestParamInfo<const PluginCase*>& p) { return p.param->renderName; }
} // namespace

//==================================================================================================

TEST_P (Vst3Plugin, TheFactoryNamesTheClassHostsHaveStored)
{
    auto& factory = factoryOf (plugin());
    ASSERT_EQ (factory.countClasses(), 1);

    PFactoryInfo info;
    ASSERT_EQ (factory.getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Kestrune Audio");

    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    ASSERT_TRUE (factory2);
    PClassInfo2 c;
    ASSERT_EQ (factory2->getClassInfo2 (0, &c), kResultOk);
    char id[33] = {};
    FUID::fromTUID (c.cid).toString (id);
    EXPECT_STREQ (id, plugin().classId);
    EXPECT_STREQ (c.name, plugin().name);
    EXPECT_STREQ (c.category, kVstAudioEffectClass);
    EXPECT_STREQ (c.subCategories, plugin().subCategories);
    EXPECT_STREQ (c.vendor, "Kestrune Audio");
    EXPECT_STREQ (c.version, plugin().version);
}

namespace
{
// The identifier is held by reference since TUID is an array type. The SDK's iid objects are
// statics, so the reference outlives the list.
struct Query
{
    const char* name;
    const TUID& iid;
    bool offered;
};

/** Queries `object` for each interface: offered ones answer with a reference the caller releases, the
    rest with nothing; FUnknown answers with the same pointer whichever interface it is asked through,
    as hosts compare objects by it. Leaves the reference count as it found it. */
void expectQueries (FUnknown* object, const std::vector<Query>& queries)
{
    // This query takes a reference that is kept until the end, so the count is read in the same
    // situation both times. An object that comes in with one reference has two now; addRef says 3
    // here and must say 3 again after the loop.
    void* identity = nullptr;
    ASSERT_EQ (object->queryInterface (FUnknown::iid, &identity), kResultOk);
    const auto countBefore = object->addRef();
    object->release();

    for (const auto& q : queries)
    {
        SCOPED_TRACE (q.name);
        // A pointer that is neither null nor valid, so an object that refuses an interface without
        // clearing the output is caught.
        void* obj = reinterpret_cast<void*> (0x1);
        const auto result = object->queryInterface (q.iid, &obj);
        if (! q.offered)
        {
            EXPECT_EQ (result, kNoInterface);
            EXPECT_EQ (obj, nullptr);
            continue;
        }
        ASSERT_EQ (result, kResultOk);
        ASSERT_NE (obj, nullptr);
        // SDK interfaces derive from FUnknown, so the answer can be called through it whichever
        // interface it is. Two references are owed below: one for the answer, one for the identity
        // asked through it.
        auto* answered = static_cast<FUnknown*> (obj);
        void* sameObject = nullptr;
        EXPECT_EQ (answered->queryInterface (FUnknown::iid, &sameObject), kResultOk);
        EXPECT_EQ (sameObject, identity);
        static_cast<FUnknown*> (sameObject)->release();
        answered->release();
    }

    EXPECT_EQ (object->addRef(), countBefore);
    object->release();
    static_cast<FUnknown*> (identity)->release();
}
} // namespace

TEST_P (Vst3Plugin, OneObjectAnswersForEveryInterfaceItOffersAndNoOther)
{
    Instance instance (factoryOf (plugin()));
    ASSERT_TRUE (instance.ok());
    expectQueries (instance.component,
                   { { "IPluginBase", IPluginBase::iid, true },
                     { "IComponent", Vst::IComponent::iid, true },
                     { "IAudioProcessor", Vst::IAudioProcessor::iid, true },
                     { "IEditController", Vst::IEditController::iid, true },
                     { "IProcessContextRequirements", Vst::IProcessContextRequirements::iid, true },
                     { "IPlugView", IPlugView::iid, false },
                     { "IUnitInfo", Vst::IUnitInfo::iid, false } });

    // The component is what IPluginBase answers with: hosts initialise it through that pointer.
    void* base = nullptr;
    ASSERT_EQ (instance.component->queryInterface (IPluginBase::iid, &base), kResultOk);
    EXPECT_EQ (base, static_cast<IPluginBase*> (instance.component));
    // Gives back the reference of the query above. Component and base are one object with one
    // count, so either pointer can release it.
    instance.component->release();

    // createView hands over a reference that belongs to the caller, hence the release at the end
    // of the test.
    IPlugView* view = instance.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    expectQueries (view, { { "IPlugView", IPlugView::iid, true },
                           { "IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, true },
                           { "IEventHandler", Linux::IEventHandler::iid, true },
                           { "ITimerHandler", Linux::ITimerHandler::iid, true },
                           { "IPluginBase", IPluginBase::iid, false },
                           { "IComponent", Vst::IComponent::iid, false } });
    view->release();
}

TEST_P (Vst3Plugin, EveryParameterIsWhatTheProcessorDescribes)
{
    // The controller is compared index by index with a separately built processor, so the expected
    // values come from the processor's own description and not from a second table here. Just the
    // ids come from the table, as they are fixed by what hosts have stored.
    Instance instance (factoryOf (plugin()));
    ASSERT_TRUE (instance.ok());
    auto& controller = *instance.controller;
    auto processor = plugin().create();
    const int n = processor->getNumParameters();

    // The processor's parameters and the bypass behind them.
    ASSERT_EQ (controller.getParameterCount(), n + 1);
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE (processor->getParameterName (i).toStdString());
        const auto d = processor->describeParameter (i);
        Vst::ParameterInfo info{};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);

        EXPECT_EQ (info.id, plugin().ids[(size_t) i]);
        EXPECT_EQ (kestrune::vst3::fromString (info.title), processor->getParameterName (i));
        EXPECT_FLOAT_EQ ((float) info.defaultNormalizedValue, processor->getParameterDefaultValue (i));
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0, ! d.hidden);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsHidden) != 0, d.hidden);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsList) != 0, ! d.choices.empty());
        // None of the processor's own parameters may claim to be the bypass, or a host would find
        // two of them.
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, false);
        // VST3 counts the intervals, not the values: twelve choices give a step count of 11. Zero
        // marks a continuous parameter, which is also the answer for a single step or none.
        EXPECT_EQ (info.stepCount, d.numSteps > 1 ? d.numSteps - 1 : 0);

        // Every step of a stepped parameter, and a spread of values of a knob, shows the
        // processor's text; each text typed back lands on a value showing the same text.
        const int points = info.stepCount > 0 ? info.stepCount + 1 : 9;
        for (int s = 0; s < points; ++s)
        {
            // Both ends are included. Twelve steps give 0, 1/11 up to 1; a knob's nine points lie
            // 0.125 apart. There are at least two points, so the divisor is not zero.
            const double v = (double) s / (double) (points - 1);
            const auto shown = text (controller, info.id, v);
            EXPECT_EQ (shown, processor->getTextForValue (i, (float) v)) << "value " << v;

            Vst::String128 typed{};
            kestrune::vst3::copyString (shown, typed);
            // Outside the range 0 to 1, so a call that reports success without writing a value
            // does not pass.
            Vst::ParamValue back = -1.0;
            ASSERT_EQ (controller.getParamValueByString (info.id, typed, back), kResultOk);
            EXPECT_FLOAT_EQ ((float) back, processor->getValueForText (i, shown));
            // Texts are compared, not values: the text of a knob may be rounded, so the value read
            // back need not be the one it was made from.
            EXPECT_EQ (text (controller, info.id, back), shown) << "value " << v;
        }

        // Plain values are the normalised ones, lists included: a host showing plain values
        // takes the numbers presets and automation hold in every format.
        for (const double v : { 0.0, 0.25, 7.0 / 12.0, 1.0 })
        {
            // Exact equality on purpose. A list that counted its entries as plain values would
            // turn 0.25 into 6 on 25 entries and fail here.
            EXPECT_EQ (controller.normalizedParamToPlain (info.id, v), v);
            EXPECT_EQ (controller.plainParamToNormalized (info.id, v), v);
        }
    }

    Vst::ParameterInfo bypass{};
    ASSERT_EQ (controller.getParameterInfo (n, bypass), kResultOk);
    EXPECT_EQ (bypass.id, kBypassId);
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kCanAutomate, 0);

    Vst::ParameterInfo none{};
    // With the bypass at index n, n + 1 is the first index past the end. The id asked for below is
    // in neither table and is not the bypass, so it has to be refused too.
    EXPECT_NE (controller.getParameterInfo (n + 1, none), kResultOk);
    Vst::String128 s{};
    EXPECT_NE (controller.getParamStringByValue (12345, 0.5, s), kResultOk);
}

TEST_P (Vst3Plugin, ProcessesThirtyTwoBitStereoWithItsTailAndTempo)
{
    Instance instance (factoryOf (plugin()));
    ASSERT_TRUE (instance.ok());
    EXPECT_EQ (instance.processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (instance.processor->canProcessSampleSize (Vst::kSample64), kResultFalse);

    const auto tail = instance.processor->getTailSamples();
    auto processor = plugin().create();
    // The largest double stands for a tail without end. It needs its own branch, as multiplied by
    // the rate it would not fit the 32-bit sample count. A finite tail is rounded up so that its
    // last fraction of a sample counts: 0.5 s at 48000 Hz gives 24000.
    if (processor->getTailLengthSeconds() == std::numeric_limits<double>::max())
        EXPECT_EQ (tail, Vst::kInfiniteTail);
    else
        EXPECT_EQ (tail, (uint32) std::ceil (processor->getTailLengthSeconds() * 48000.0));
    EXPECT_EQ (instance.processor->getLatencySamples(), (uint32) processor->getLatencySamples());

    FUnknownPtr<Vst::IProcessContextRequirements> requirements (instance.component);
    ASSERT_TRUE (requirements);
    // A host may leave out of the process context what a plug-in does not ask for, so the tempo
    // has to be requested for synced delay times.
    EXPECT_NE (requirements->getProcessContextRequirements() & Vst::IProcessContextRequirements::kNeedTempo,
               0u);

    // The layouts the processor takes, and no other.
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{ { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } })
    {
        Vst::SpeakerArrangement i = in == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        Vst::SpeakerArrangement o = out == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
        // Compares the two verdicts, so the test fails both when the bundle refuses a layout the
        // processor takes and when it accepts one the processor does not.
        EXPECT_EQ (instance.processor->setBusArrangements (&i, 1, &o, 1) == kResultOk,
                   processor->checkBusesLayoutSupported (layout))
            << in << " -> " << out;
    }
}

TEST_P (Vst3Plugin, OutputMatchesTheRenderToolForEachSetting)
{
    const auto input = testSignal (24000);
    for (const auto& settings : plugin().settings)
    {
        SCOPED_TRACE (settings.empty() ? "defaults" : settings.front().first);
        std::time_t seed = 0;
        auto instance = instanceInOneSecond (
            plugin(), [] {}, seed);
        ASSERT_NE (instance, nullptr);

        auto processor = plugin().create();
        Changes changes;
        juce::StringArray options;
        for (const auto& [name, value] : settings)
        {
            const int index = indexOf (*processor, name);
            ASSERT_GE (index, 0) << name;
            changes.add (plugin().ids[(size_t) index], 0, value);
            options.addArray ({ "--set", juce::String (name) + "=" + juce::String (value, 9) });
        }

        kestrune::hosttest::expectTheRenderToolsOutput (run (*instance, input, &changes), plugin().renderName,
                                                        input, seed, options);
    }
}

TEST_P (Vst3Plugin, AChangeInsideABlockLandsAtItsSample)
{
    const auto input = testSignal (4 * kBlock);
    kestrune::hosttest::FixedTempo tempo (120.0);

    for (const auto& c : kestrune::hosttest::splitCases (plugin().knob))
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<KestruneProcessorCore> reference;
        std::time_t second = 0;
        auto instance = instanceInOneSecond (
            plugin(), [&] { reference = plugin().create(); }, second);
        ASSERT_NE (instance, nullptr);

        kestrune::hosttest::prepareReference (*reference, tempo, kBlock);

        // The changes land in the third block of four.
        juce::AudioBuffer<float> hosted (input), expected (input);
        for (int block = 0; block < 4; ++block)
        {
            const int start = block * kBlock;
            Changes changes;
            std::vector<std::tuple<const char*, int, float>> applied;
            if (block == 2)
            {
                for (const auto& [name, offset, value] : c.points)
                    changes.add (plugin().ids[(size_t) indexOf (*reference, name)], offset, value);
                applied = c.applied;
            }

            float* channels[2] = { hosted.getWritePointer (0, start), hosted.getWritePointer (1, start) };
            instance->process (channels, kBlock, &changes);

            kestrune::hosttest::processSplitAt (
                *reference, expected, start, kBlock, applied,
                [&] (const char* name, float value)
                { reference->setParameter (indexOf (*reference, name), value); });
        }

        EXPECT_EQ (firstDifference (hosted, expected), -1);
        reference->setPlayHead (nullptr);
    }
}

TEST_P (Vst3Plugin, StateRestoresIntoAFreshInstanceAndTellsTheHostNothing)
{
    Instance first (factoryOf (plugin()));
    ASSERT_TRUE (first.ok());
    auto processor = plugin().create();

    Changes changes;
    // The last setting of each plug-in moves a mode along with other parameters, so lists and
    // knobs are both in the state. The bypass is added since the processor does not know it.
    const auto& settings = plugin().settings.back();
    for (const auto& [name, value] : settings)
        changes.add (plugin().ids[(size_t) indexOf (*processor, name)], 0, value);
    changes.add (kBypassId, 0, 1.0);
    // Parameter changes travel with the audio, so a block has to be processed before the state can
    // contain them.
    run (first, testSignal (kBlock), &changes);

    const auto state = first.getState();
    ASSERT_FALSE (state.empty());

    Instance second (factoryOf (plugin()));
    ASSERT_TRUE (second.ok());
    Handler handler;
    // Set before the state is loaded, so that any call the load makes to the host is recorded.
    second.controller->setComponentHandler (&handler);
    ASSERT_EQ (second.setState (state), kResultOk);
    const auto input = testSignal (2 * kBlock);
    const auto out = run (second, input);

    for (int i = 0; i < processor->getNumParameters(); ++i)
        EXPECT_EQ (second.controller->getParamNormalized (plugin().ids[(size_t) i]),
                   first.controller->getParamNormalized (plugin().ids[(size_t) i]))
            << processor->getParameterName (i);
    // Checked against the settings too: two instances that agreed on unchanged defaults would pass
    // the comparison above.
    for (const auto& [name, value] : settings)
        EXPECT_FLOAT_EQ (
            (float) second.controller->getParamNormalized (plugin().ids[(size_t) indexOf (*processor, name)]),
            value)
            << name;
    EXPECT_EQ (second.controller->getParamNormalized (kBypassId), 1.0);
    EXPECT_EQ (firstDifference (out, input), -1) << "bypassed after the restore";

    // The host reads the values itself after a load; an edit would land in its undo history.
    EXPECT_EQ (handler.calls, std::vector<std::string>{});
    // The handler is declared after the instance and so is destroyed first; the controller must
    // let go of it before that.
    second.controller->setComponentHandler (nullptr);

    // Saved again, the state is the same bytes.
    EXPECT_EQ (second.getState(), state);

    // What is not a state changes nothing.
    const std::vector<char> junk{ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' };
    // The data has to be refused, and the state saved afterwards must equal the one before, so a
    // load may not reset parameters and then fail.
    EXPECT_NE (second.setState (junk), kResultOk);
    EXPECT_EQ (second.getState(), state);
}

TEST_P (Vst3Plugin, HostValuesReachTheStateWithNoProcessCall)
{
    // A host with its engine stopped: its controls change and the project is saved.
    for (const bool processedBefore : { false, true })
    {
        SCOPED_TRACE (processedBefore ? "after a block" : "before any block");
        Instance first (factoryOf (plugin()));
        ASSERT_TRUE (first.ok());
        auto processor = plugin().create();
        if (processedBefore)
            run (first, testSignal (kBlock));

        const auto& settings = plugin().settings.back();
        for (const auto& [name, value] : settings)
            ASSERT_EQ (first.controller->setParamNormalized (
                           plugin().ids[(size_t) indexOf (*processor, name)], value),
                       kResultOk);

        Instance second (factoryOf (plugin()));
        ASSERT_TRUE (second.ok());
        ASSERT_EQ (second.setState (first.getState()), kResultOk);
        for (const auto& [name, value] : settings)
            EXPECT_FLOAT_EQ ((float) second.controller->getParamNormalized (
                                 plugin().ids[(size_t) indexOf (*processor, name)]),
                             value)
                << name;
    }
}

namespace
{
/** The component state in a .vstpreset container (Ardour's session chunk is one too), as a host
    hands it to setState; the whole data when it is no container. */
std::vector<char> componentChunk (const std::vector<char>& file)
{
    // The 48 bytes cover the mark at the front and the 64-bit position of the chunk list at 40.
    // Shorter or unmarked data counts as a bare state and is returned as it is.
    if (file.size() < 48 || std::memcmp (file.data(), "VST3", 4) != 0)
        return file;
    const auto list = (size_t) juce::ByteOrder::littleEndianInt64 (file.data() + 40);
    // The first list entry starts 8 bytes into the list: four bytes of id, then offset at 12 and
    // size at 20, which ends at 28. A list at 1000 therefore needs a file of at least 1028 bytes.
    // A container whose first entry is not the component gives an empty result, not the whole
    // file.
    if (list + 28 > file.size() || std::memcmp (file.data() + list + 8, "Comp", 4) != 0)
        return {};
    const auto offset = (size_t) juce::ByteOrder::littleEndianInt64 (file.data() + list + 12);
    const auto size = (size_t) juce::ByteOrder::littleEndianInt64 (file.data() + list + 20);
    if (offset + size > file.size())
        return {};
    return { file.begin() + (std::ptrdiff_t) offset, file.begin() + (std::ptrdiff_t) (offset + size) };
}

// A file that is missing or cannot be read gives an empty vector, which the caller asserts
// against.
std::vector<char> readFile (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    const auto* data = static_cast<const char*> (block.getData());
    return { data, data + block.getSize() };
}
} // namespace

TEST_P (Vst3Plugin, RandomStatesComeBackBitForBitIntoAFreshAndADifferentlySetInstance)
{
    // Gloamdeep's synced delay follows the receiver's own sync settings and tempo, so the states
    // saved here keep sync off ("Msec", below 0.5); receivers may have it on.
    const bool hasSync = plugin().ids.size() > 6;
    auto& factory = factoryOf (plugin());
    juce::Random r (36);
    const auto setRandomly = [&] (Instance& instance, bool freeDelay)
    {
        for (const auto id : plugin().ids)
            instance.controller->setParamNormalized (id,
                                                     r.nextBool() ? r.nextFloat() : r.nextInt (25) / 24.0);
        if (hasSync && freeDelay)
            instance.controller->setParamNormalized (plugin().ids[1], r.nextFloat() * 0.49);
        // A delay time automated last, after the sync settings.
        if (hasSync)
            instance.controller->setParamNormalized (plugin().ids[3], r.nextFloat());
        instance.controller->setParamNormalized (kBypassId, r.nextBool() ? 1.0 : 0.0);
    };

    for (int round = 0; round < 60; ++round)
    {
        Instance original (factory);
        ASSERT_TRUE (original.ok());
        setRandomly (original, true);
        const auto state = original.getState();

        Instance fresh (factory), other (factory);
        ASSERT_TRUE (fresh.ok() && other.ok());
        setRandomly (other, r.nextBool());
        for (auto* receiver : { &fresh, &other })
        {
            ASSERT_EQ (receiver->setState (state), kResultOk);
            EXPECT_EQ (receiver->getState(), state) << "round " << round;
        }
    }
}

TEST_P (Vst3Plugin, StateSavedByTheJuceWrappedReleaseLoadsWithEverySettingAndTheBypass)
{
    const kestrune::hosttest::ReleaseStates release (juce::File (KESTRUNE_VST3_FIXTURES),
                                                     plugin().renderName);
    const auto& settings = release.settings;
    ASSERT_NE (settings, nullptr);
    auto processor = plugin().create();

    for (const auto* kind : release.kinds)
    {
        const auto file = release.file (kind);
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto data = readFile (file);
        ASSERT_FALSE (data.empty());
        const bool bypassed = release.bypassed (kind);

        // As hosts hand it over: the component part of the container, and (as some hosts do) the
        // whole file.
        for (const auto& state : { componentChunk (data), data })
        {
            Instance instance (factoryOf (plugin()));
            ASSERT_TRUE (instance.ok());
            Handler handler;
            instance.controller->setComponentHandler (&handler);
            ASSERT_EQ (instance.setState (state), kResultOk);

            for (int i = 0; i < processor->getNumParameters(); ++i)
            {
                const auto name = processor->getParameterName (i);
                ASSERT_TRUE (settings->hasAttribute (name)) << name;
                EXPECT_EQ ((float) instance.controller->getParamNormalized (plugin().ids[(size_t) i]),
                           (float) settings->getDoubleAttribute (name))
                    << name;
            }
            EXPECT_EQ (instance.controller->getParamNormalized (kBypassId), bypassed ? 1.0 : 0.0);
            EXPECT_EQ (handler.calls, std::vector<std::string>{});
            instance.controller->setComponentHandler (nullptr);

            // What is no host parameter came along too, and is saved again in our format.
            // The processors' own host-state blob: JUCE's 8-byte binary XML header, then the text.
            const auto saved = instance.getState();
            ASSERT_GT (saved.size(), 8u);
            EXPECT_EQ (std::string (saved.data(), 4), "VC2!");
            const auto document = juce::XmlDocument::parse (juce::String::fromUTF8 (saved.data() + 8));
            ASSERT_NE (document, nullptr);
            for (const auto* attribute : { "presetName", "mixLock", "uiWidth", "uiHeight" })
                EXPECT_EQ (document->getStringAttribute (attribute), settings->getStringAttribute (attribute))
                    << attribute;
        }
    }
}

TEST_P (Vst3Plugin, TheEditorRunsOnTheHostsLoopAndItsEditsReachTheHost)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    // Xlib's own error handler stays, as in a plain host: any X error the editor causes on the bare
    // server ends this test.

    Instance instance (factoryOf (plugin()));
    ASSERT_TRUE (instance.ok());
    auto processor = plugin().create();
    const auto knobId = plugin().ids[(size_t) indexOf (*processor, plugin().knob)];
    Handler handler;
    instance.controller->setComponentHandler (&handler);
    const int threadsBefore = numThreads();

    // A host without a run loop gets no editor, and no thread of ours stands in for one.
    {
        Frame frame;
        frame.offersRunLoop = false;
        IPlugView* view = instance.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        view->setFrame (&frame);
        const Window parent =
            XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 500, 0, 0, 0);
        EXPECT_NE (view->attached ((void*) parent, kPlatformTypeX11EmbedWindowID), kResultOk);
        view->release();
        XDestroyWindow (display, parent);
        EXPECT_EQ (numThreads(), threadsBefore);
    }

    std::pair<int, int> opensAt{ processor->uiWidth, processor->uiHeight };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        Frame frame;
        IPlugView* view = instance.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        view->setFrame (&frame);

        const Window parent =
            XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 500, 0, 0, 0);
        XMapWindow (display, parent);
        XFlush (display);
        ASSERT_EQ (view->attached ((void*) parent, kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_FALSE (frame.handlers.empty()) << "no descriptor on the host's loop";
        EXPECT_FALSE (frame.timers.empty());
        frame.pump (200);

        // At its default size first, then at the size it was left at.
        ViewRect size;
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), opensAt.first);
        EXPECT_EQ (size.getHeight(), opensAt.second);

        // A drag on the knob, as a user's mouse makes it: one gesture at the host.
        handler.calls.clear();
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));
        const auto step = [&]
        {
            XFlush (display);
            frame.pump (50);
        };
        kestrune::hosttest::dragUpFrom (display, plugin().knobX, plugin().knobY, step);
        step();
        const auto id = std::to_string (knobId);
        // A loaded machine may deliver the release a few loop turns later.
        for (int wait = 0; wait < 40 && (handler.calls.empty() || handler.calls.back() != "end " + id);
             ++wait)
            step();

        ASSERT_GE (handler.calls.size(), 3u) << "the drag reached no host";
        EXPECT_EQ (handler.calls.front(), "begin " + id);
        EXPECT_EQ (handler.calls.back(), "end " + id);
        for (size_t k = 1; k + 1 < handler.calls.size(); ++k)
            EXPECT_EQ (handler.calls[k], "perform " + id);
        EXPECT_EQ (handler.last[knobId], instance.controller->getParamNormalized (knobId));

        // Host automation reaches the open editor; the reverb/delay editor snaps a mode between
        // its menu's entries to one and sends that back as an edit, the modulation editor sends
        // nothing. (In the second round the menu already shows that entry.)
        if (round == 0)
        {
            const auto modeId = plugin().ids[(size_t) indexOf (*processor, "Mode")];
            handler.calls.clear();
            instance.controller->setParamNormalized (modeId, 0.52);
            Changes changes;
            changes.add (modeId, 0, 0.52);
            juce::AudioBuffer<float> block (2, kBlock);
            block.clear();
            float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };
            instance.process (channels, kBlock, &changes);
            frame.pump (300);
            const bool snaps = &plugin() == &kGloamdeep;
            const auto mode = std::to_string (modeId);
            std::vector<std::string> expected;
            if (snaps)
                expected = { "begin " + mode, "perform " + mode, "end " + mode };
            EXPECT_EQ (handler.calls, expected);
            EXPECT_FLOAT_EQ ((float) instance.controller->getParamNormalized (modeId), snaps ? 0.5f : 0.52f);
        }

        // The host offers a size: it is brought within the editor's limits, then taken.
        ViewRect huge (0, 0, 20000, 20000);
        EXPECT_EQ (view->checkSizeConstraint (&huge), kResultTrue);
        EXPECT_LT (huge.getWidth(), 20000);
        EXPECT_EQ (view->onSize (&huge), kResultOk);
        frame.pump (50);
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), huge.getWidth());
        EXPECT_EQ (size.getHeight(), huge.getHeight());

        // And back near the default, where the knob is where the next round drags it.
        ViewRect original (0, 0, processor->uiWidth, processor->uiHeight);
        EXPECT_EQ (view->checkSizeConstraint (&original), kResultTrue);
        EXPECT_EQ (view->onSize (&original), kResultOk);
        frame.pump (50);
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), original.getWidth());
        opensAt = { original.getWidth(), original.getHeight() };

        EXPECT_EQ (view->removed(), kResultOk);
        view->release();
        XDestroyWindow (display, parent);
        XFlush (display);
        EXPECT_TRUE (frame.handlers.empty());
        EXPECT_TRUE (frame.timers.empty());
        EXPECT_EQ (numThreads(), threadsBefore);
    }

    instance.controller->setComponentHandler (nullptr);
    XCloseDisplay (display);
}

// Runs each test above once per plug-in. Addresses are passed, so the cases keep their identity.
INSTANTIATE_TEST_SUITE_P (Bundles, Vst3Plugin, ::testing::Values (&kDriftloom, &kGloamdeep), caseName);
