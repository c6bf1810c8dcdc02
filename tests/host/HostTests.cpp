#include "HostTestAudio.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

namespace
{
struct PluginCase
{
    const char* name;
    const char* version;
    /** The VST3 sub-categories hosts sort it by. */
    const char* category;
    const char* vst3Bundle;
    const char* lv2Bundle;
    // The LV2 host finds a plug-in by this URI, where the VST3 one takes the bundle's path.
    const char* lv2Uri;
    // Goes to the render tool's --plugin option and into the test names, so it must keep to
    // letters, digits and underscores, as GoogleTest requires.
    const char* renderName;
    /** Host names with their defaults and, for VST3, their identifiers. */
    std::vector<std::tuple<const char*, float, const char*>> parameters;
    /** Main bus layouts (input, output channels) the plug-in must accept. */
    std::vector<std::pair<int, int>> layouts;
    /** Settings for the processing comparison, by host name. */
    std::vector<std::pair<const char*, float>> settings;
    /** Largest difference allowed against the in-process render (dither noise is clock-seeded). */
    float tolerance;
};

const PluginCase& driftloom()
{
    static const PluginCase c{
        "KestruneDriftloom",
        "1.2.8",
        "Fx|Modulation",
        KESTRUNE_DRIFTLOOM_VST3,
        KESTRUNE_DRIFTLOOM_LV2,
        "urn:kestrune:driftloom",
        "driftloom",
        { { "wetDry", 0.5f, "48" },
          { "rate", 0.626f, "49" },
          { "depth", 0.5f, "50" },
          { "feedback", 0.5f, "51" },
          { "manual", 0.5f, "52" },
          { "Mode", 1.0f / 11.0f, "53" } },
        { { 1, 2 }, { 2, 2 } },
        { { "wetDry", 1.0f }, { "depth", 0.6f }, { "rate", 0.8f }, { "feedback", 0.7f } },
        1e-3f
    };
    return c;
}

const PluginCase& gloamdeep()
{
    static const PluginCase c{
        "KestruneGloamdeep",
        "4.0.0",
        "Fx|Reverb|Delay",
        KESTRUNE_GLOAMDEEP_VST3,
        KESTRUNE_GLOAMDEEP_LV2,
        "urn:kestrune:gloamdeep",
        "gloamdeep",
        { { "Mix", 0.5f, "48" },
          { "DelaySync", 0.25f, "49" },
          { "DelayNote", 2.0f / 7.0f, "50" },
          { "Delay_Ms", 0.5f, "51" },
          { "DelayWarp", 0.0f, "52" },
          { "Clear", 1.0f, "53" },
          { "Feedback", 0.5f, "54" },
          { "Density", 0.0f, "55" },
          { "Width", 1.0f, "56" },
          { "LowCut", 0.0f, "57" },
          { "HighCut", 1.0f, "1567" },
          { "ModRate", 0.27383411f, "1568" },
          { "ModDepth", 0.5f, "1569" },
          { "Mode", 1.0f / 24.0f, "1570" },
          { "Reserved1", 0.0f, "1571" },
          { "Reserved2", 0.0f, "1572" },
          { "Reserved3", 0.0f, "1573" },
          { "Reserved4", 0.0f, "1574" } },
        { { 1, 1 }, { 1, 2 }, { 2, 2 } },
        { { "Mix", 0.8f }, { "Delay_Ms", 0.2f }, { "Density", 0.5f }, { "Feedback", 0.6f } },
        0.0f
    };
    return c;
}

// Finds one of JUCE's hosting formats by name. The reference points into the static manager, so it
// stays good for the whole run.
juce::AudioPluginFormat& format (const juce::String& formatName)
{
    static juce::AudioPluginFormatManager manager;
    // Registers the formats on the first call alone; later calls find them in place and do not add
    // them a second time.
    if (manager.getNumFormats() == 0)
        manager.addDefaultFormats();
    for (int i = 0; i < manager.getNumFormats(); ++i)
        if (manager.getFormat (i)->getName() == formatName)
            return *manager.getFormat (i);
    // A reference cannot report "none", so an unknown name throws, which GoogleTest records as a
    // failure of the running test.
    throw std::runtime_error ("no such plug-in format");
}

// Scans one bundle and returns its description, or null unless the scan finds exactly one plug-in.
// For VST3 the bundle path is the identifier; for LV2 the bundle is first put on a search path of
// its own and then looked up by URI.
std::unique_ptr<juce::PluginDescription> describe (const PluginCase& c, const juce::String& formatName)
{
    auto& f = format (formatName);
    juce::String identifier = c.vst3Bundle;

    if (formatName == "LV2")
    {
        // Only this build's bundle is on the search path.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kestrune-host-lv2")
                                .getChildFile (c.name);
        // Clears the link an earlier run may have left. JUCE does not follow symbolic links here
        // by default, so the built bundle behind the link stays.
        folder.deleteRecursively();
        folder.createDirectory();
        // The link keeps the bundle's own file name, since LV2 discovery works on bundle
        // directories inside the search folder.
        juce::File (c.lv2Bundle)
            .createSymbolicLink (folder.getChildFile (juce::File (c.lv2Bundle).getFileName()), true);
        // Called for its effect, not its result: the scan makes the bundle known to the LV2
        // format, and without it the URI lookup below would have nothing to find.
        f.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false);
        identifier = c.lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    f.findAllTypesForFile (types, identifier);
    // Several matches are refused as well as none, because the tests could not tell which one they
    // were checking.
    if (types.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

// Builds an instance at 48 kHz with blocks of 512, the same figures processHosted() prepares it
// with. An error is recorded without ending the test and the result may be null, so callers assert
// on it before use.
std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::PluginDescription& d)
{
    juce::String error;
    auto& f = format (d.pluginFormatName);
    auto instance = f.createInstanceFromDescription (d, 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** A parameter by host name: VST3 shows it as the name, LV2 hosts key the control port by it. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    // The name is tried first and then the identifier, so "wetDry" matches a VST3 parameter of
    // that name or an LV2 one whose identifier is "sym:wetDry", whatever label that port displays.
    for (auto* param : p.getParameters())
    {
        if (param->getName (100) == name)
            return param;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID() == "sym:" + name)
                return param;
    }
    // Null for an unknown name. The tests that set values inside a callback check the names
    // beforehand, because the callback uses the result directly.
    return nullptr;
}

using kestrune::hosttest::testSignal;

// Runs a copy of the input through the plug-in in blocks of up to 512 samples and returns the
// processed copy. afterPrepare is called once between preparation and the first block, which is
// where the tests set parameters or bypass.
juce::AudioBuffer<float> processHosted (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input,
                                        std::function<void()> afterPrepare = {})
{
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    if (afterPrepare)
        afterPrepare();
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        // The last block may be shorter: 48000 samples make 93 blocks of 512 and one of 384.
        const int n = std::min (512, out.getNumSamples() - start);
        // This buffer refers to the samples of out from start onwards and owns nothing, so
        // processBlock writes its result straight into the returned buffer.
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (block, midi);
    }
    p.releaseResources();
    return out;
}

/** The comparison's settings as render tool options. */
juce::StringArray settingOptions (const PluginCase& c)
{
    // Each setting becomes two arguments, such as "--set" and "depth=0.600000". Six decimals are
    // enough for the one-decimal values in the tables, but a fraction such as 1/11 would reach the
    // tool rounded and spoil a comparison with zero tolerance.
    juce::StringArray options;
    for (const auto& [name, value] : c.settings)
        options.addArray ({ "--set", juce::String (name) + "=" + juce::String (value, 6) });
    return options;
}

/** The same signal through the processor class in this build's own render tool. */
juce::AudioBuffer<float> processInProcess (const PluginCase& c, const juce::AudioBuffer<float>& input,
                                           const juce::StringArray& options)
{
    // If the tool leaves no readable output, the returned buffer is silent, and the tool's exit
    // code has been checked on the way.
    return kestrune::hosttest::renderWithTool (c.renderName, input, options);
}

// One test instance per plug-in and format. The plug-in travels as a pointer to its static table,
// so GetParam() stays cheap and keeps the table's identity.
class HostedPlugin : public ::testing::TestWithParam<std::tuple<const PluginCase*, const char*>>
{
protected:
    const PluginCase& plugin() const { return *std::get<0> (GetParam()); }
    juce::String formatName() const { return std::get<1> (GetParam()); }
    bool isVst3() const { return formatName() == "VST3"; }
};
} // namespace

TEST_P (HostedPlugin, ScansWithItsIdentity)
{
    const auto d = describe (plugin(), formatName());
    ASSERT_NE (d, nullptr) << "the host found no plug-in in " << plugin().name;
    EXPECT_EQ (d->name, plugin().name);
    EXPECT_EQ (d->manufacturerName, "Kestrune Audio");
    EXPECT_FALSE (d->isInstrument);
    if (isVst3())
    {
        EXPECT_EQ (d->version, plugin().version);
        EXPECT_EQ (d->category, plugin().category);
    }
}

// Checks a fresh instance before any audio has run, so the current value of each parameter must
// equal its default as well.
TEST_P (HostedPlugin, ExposesEveryParameterWithItsDefault)
{
    const auto d = describe (plugin(), formatName());
    ASSERT_NE (d, nullptr);
    auto instance = instantiate (*d);
    ASSERT_NE (instance, nullptr);

    // The tables list 6 parameters for driftloom and 18 for gloamdeep, so with the bypass a host
    // must count 7 and 19.
    const auto& expected = plugin().parameters;
    auto params = instance->getParameters();

    // Both wrappers add their own bypass parameter after ours.
    ASSERT_EQ (params.size(), (int) expected.size() + 1);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& [name, defaultValue, vst3Id] = expected[i];
        auto* param = findParameter (*instance, name);
        ASSERT_NE (param, nullptr) << name;
        EXPECT_NEAR (param->getDefaultValue(), defaultValue, 1e-6f) << name;
        EXPECT_NEAR (param->getValue(), defaultValue, 1e-6f) << name;

        // The identifier is not part of the plain parameter interface; JUCE offers it on
        // parameters of hosted plug-ins through this class.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
        ASSERT_NE (hosted, nullptr);

        // Hosts store automation under these identifiers: VST3 by index hash, LV2 by port symbol.
        EXPECT_EQ (params[(int) i], param) << name;
        if (isVst3())
            EXPECT_EQ (hosted->getParameterID(), vst3Id) << name;
        else
            EXPECT_EQ (hosted->getParameterID(), "sym:" + juce::String (name)) << name;
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // For LV2 it is enough that a bypass parameter exists; its position, name and identifier are
    // fixed for VST3 only.
    if (isVst3())
    {
        EXPECT_EQ (bypass, params.getLast());
        EXPECT_EQ (bypass->getName (100), "Bypass");
        // JUCE's identifier for the bypass it adds beside parameter objects: 'byps'.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass);
        ASSERT_NE (hosted, nullptr);
        // The four letters read as one big-endian number: 98 * 2^24 + 121 * 2^16 + 112 * 2^8 + 115
        // = 1652125811.
        EXPECT_EQ (hosted->getParameterID(), "1652125811");
    }
}

// Asks about all four mono and stereo pairings and expects a yes for just those in the table.
// Driftloom must refuse 1 -> 1 and 2 -> 1, gloamdeep only 2 -> 1.
TEST_P (HostedPlugin, AcceptsItsLayoutsOnly)
{
    if (! isVst3())
        GTEST_SKIP() << "LV2 ports are fixed by the bundle's Turtle; checked by the metadata test";

    const auto d = describe (plugin(), formatName());
    ASSERT_NE (d, nullptr);
    auto instance = instantiate (*d);
    ASSERT_NE (instance, nullptr);

    for (int in = 1; in <= 2; ++in)
        for (int out = 1; out <= 2; ++out)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
            const bool expected =
                std::find (plugin().layouts.begin(), plugin().layouts.end(), std::make_pair (in, out))
                != plugin().layouts.end();
            // This asks without changing the instance's layout, so the pairs can be tried in turn
            // on one instance.
            EXPECT_EQ (instance->checkBusesLayoutSupported (layout), expected) << in << " -> " << out;
        }
}

// Sends the same signal and settings through the hosted plug-in and through the render tool, then
// compares the two sample by sample.
TEST_P (HostedPlugin, ProcessesLikeTheProcessorItself)
{
    const auto d = describe (plugin(), formatName());
    ASSERT_NE (d, nullptr);
    auto instance = instantiate (*d);
    ASSERT_NE (instance, nullptr);

    // Checked here because the callback below uses findParameter() without a null check, and an
    // ASSERT inside it would leave the callback and not the test.
    for (const auto& [name, value] : plugin().settings)
        ASSERT_NE (findParameter (*instance, name), nullptr) << name;

    // JUCE's LV2 hosting builds the instance anew in prepareToPlay and keeps only what the plug-in
    // had taken, so the values are set after it, before the first block, as in every format.
    const auto input = testSignal (48000);
    const auto hosted = processHosted (*instance, input,
                                       [&]
                                       {
                                           for (const auto& [name, value] : plugin().settings)
                                               findParameter (*instance, name)->setValue (value);
                                       });
    const auto reference = processInProcess (plugin(), input, settingOptions (plugin()));

    // Two silent buffers would agree perfectly, so the output must first be shown to carry signal.
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < input.getNumSamples(); ++n)
            worst = std::max (worst, std::abs (hosted.getSample (c, n) - reference.getSample (c, n)));
    EXPECT_LE (worst, plugin().tolerance);
}

// Bypass must return the input sample for sample at the same position, so neither a gain nor a
// delay may remain.
TEST_P (HostedPlugin, BypassPassesTheInput)
{
    const auto d = describe (plugin(), formatName());
    ASSERT_NE (d, nullptr);
    auto instance = instantiate (*d);
    ASSERT_NE (instance, nullptr);
    const auto input = testSignal (4096);
    // An LV2 host sets its control ports up in prepareToPlay, so bypass is switched on after it.
    const auto out =
        processHosted (*instance, input, [&] { instance->getBypassParameter()->setValue (1.0f); });
    // ASSERT stops at the first wrong sample, where EXPECT could report thousands.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (out.getSample (c, n), input.getSample (c, n)) << c << " " << n;
}

// Sets values in one instance, saves its state, loads that into a second instance and reads the
// values back there.
TEST_P (HostedPlugin, StateSavedByTheHostRestoresIntoAFreshInstance)
{
    const auto d = describe (plugin(), formatName());
    ASSERT_NE (d, nullptr);
    auto first = instantiate (*d);
    ASSERT_NE (first, nullptr);

    // Parameter changes reach the plug-in with the next processed block.
    processHosted (*first, testSignal (512),
                   [&]
                   {
                       for (const auto& [name, value] : plugin().settings)
                           findParameter (*first, name)->setValue (value);
                   });

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = instantiate (*d);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    // Preparing and running one block after the load shows that the restored values outlast
    // preparation.
    processHosted (*second, testSignal (512));

    for (const auto& [name, value] : plugin().settings)
        EXPECT_NEAR (findParameter (*second, name)->getValue(), value, 1e-6f) << name;
}

// Gives names such as "driftloom_VST3", which must differ between the four combinations.
std::string hostedPluginName (const ::testing::TestParamInfo<HostedPlugin::ParamType>& p)
{
    return juce::String (std::get<0> (p.param)->renderName).toStdString() + "_" + std::get<1> (p.param);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          ::testing::Combine (::testing::Values (&driftloom(), &gloamdeep()),
                                              ::testing::Values ("VST3", "LV2")),
                          hostedPluginName);

// --- VST3: what a host's own controls show ----------------------------------------------------------

namespace
{
// A selector whose positions have names, listed by position and not by distinct name.
struct SteppedCase
{
    const PluginCase* plugin;
    const char* name;
    /** The text of each step s / (n - 1), in order. */
    std::vector<const char*> steps;
};

// Names that show at several positions are repeated, because the length of the list is the
// expected step count: gloamdeep's Mode has 25 entries, so step 1 lies at 1/24. Text is compared
// exactly, including the space after "ClearedAgain". A parameter missing here is expected to be
// continuous by the knob test.
const SteppedCase kStepped[] = {
    { &driftloom(),
      "Mode",
      { "Up", "Up", "Up/Down", "TZFlange+", "TZFlange-", "TriFlange", "Ocho", "Doubler", "VariUp",
        "VariUpDown", "Ensemble360", "Symphonic" } },
    { &gloamdeep(), "DelaySync", { "Msec", "Msec", "Note", "Dotted", "Triplet" } },
    { &gloamdeep(), "DelayNote", { "1/64", "1/32", "1/16", "1/8", "1/4", "2/4", "4/4", "4/4" } },
    { &gloamdeep(), "Clear", { "ClearedAgain ", "Cleared" } },
    { &gloamdeep(),
      "Mode",
      { "Gemini",
        "Gemini",
        "Hydra",
        "Centaurus",
        "Sagittarius",
        "Great Annihilator",
        "Andromeda",
        "Lyra",
        "Capricorn",
        "Triangulum",
        "Large Magellanic Cloud",
        "Cirrus Major",
        "Cirrus Minor",
        "Cassiopeia",
        "Orion",
        "Aquarius",
        "Pisces",
        "Scorpio",
        "Libra",
        "Leo",
        "Virgo",
        "Pleiades",
        "Polaris",
        "Gemini",
        "Gemini" } },
};

// Null when the bundle is not found or cannot be built, so callers need a single check.
std::unique_ptr<juce::AudioPluginInstance> instantiateVst3 (const PluginCase& c)
{
    const auto d = describe (c, "VST3");
    return d != nullptr ? instantiate (*d) : nullptr;
}
} // namespace

// Walks through every listed position of each selector, checking its text and that the text leads
// back to an equal text.
TEST (HostedVst3, SelectorsAreSteppedWithANamePerStep)
{
    for (const auto& c : kStepped)
    {
        SCOPED_TRACE (juce::String (c.plugin->name) + " " + c.name);
        auto instance = instantiateVst3 (*c.plugin);
        ASSERT_NE (instance, nullptr);
        auto* param = findParameter (*instance, c.name);
        ASSERT_NE (param, nullptr);

        const int n = (int) c.steps.size();
        EXPECT_TRUE (param->isDiscrete());
        EXPECT_EQ (param->getNumSteps(), n);
        EXPECT_TRUE (param->isAutomatable());

        for (int s = 0; s < n; ++s)
        {
            // Steps are spread evenly over 0 to 1, so step 1 of DelaySync's five lies at 1/4. The
            // way back is compared by text because a name may stand at two positions, as "Msec"
            // does at 0 and 0.25, and the value alone is ambiguous.
            const float v = (float) s / (float) (n - 1);
            EXPECT_EQ (param->getText (v, 1024), c.steps[(size_t) s]) << "step " << s;
            // A host that takes typed names back lands on a step that shows the same name.
            EXPECT_EQ (param->getText (param->getValueForText (c.steps[(size_t) s]), 1024),
                       c.steps[(size_t) s]);
        }
    }
}

// Checks the automatable and stepped flags of every parameter in the tables, then the text of one
// knob at chosen values.
TEST (HostedVst3, KnobsShowTheTextOfEachValueAndReservedOnesAreNotAutomatable)
{
    for (const auto* plugin : { &driftloom(), &gloamdeep() })
    {
        auto instance = instantiateVst3 (*plugin);
        ASSERT_NE (instance, nullptr);

        for (const auto& [name, defaultValue, id] : plugin->parameters)
        {
            SCOPED_TRACE (juce::String (plugin->name) + " " + name);
            juce::ignoreUnused (defaultValue, id);
            auto* param = findParameter (*instance, name);
            ASSERT_NE (param, nullptr);

            const bool reserved = juce::String (name).startsWith ("Reserved");
            EXPECT_EQ (param->isAutomatable(), ! reserved);

            // Looks for this plug-in and parameter in kStepped, so a new selector must be added
            // there or it fails here.
            const bool stepped = std::any_of (
                std::begin (kStepped), std::end (kStepped),
                [&] (const auto& c) { return c.plugin == plugin && juce::String (c.name) == name; });
            EXPECT_EQ (param->isDiscrete(), stepped);
        }
    }

    // A host's automation lane reads each value's own text, not the current one.
    auto instance = instantiateVst3 (gloamdeep());
    ASSERT_NE (instance, nullptr);
    // The knob still stands at its default of 0.5 while the texts for 0 and 1 are read, which
    // proves the text comes from the argument.
    auto* mix = findParameter (*instance, "Mix");
    EXPECT_EQ (mix->getText (0.0f, 1024), "0.0 %");
    EXPECT_EQ (mix->getText (1.0f, 1024), "100.0 %");
    EXPECT_EQ (mix->getText (mix->getValue(), 1024), "50.0 %");
    EXPECT_NEAR (mix->getValueForText ("25.0 %"), 0.25f, 1e-6f);
}

// --- VST3: factory presets ---------------------------------------------------------------------------

namespace
{
/** Runs fn with the VST3 preset interface of a hosted VST3 plug-in. */
template <typename Fn>
bool withVst3Client (juce::AudioPluginInstance& p, Fn&& fn)
{
    // JUCE calls the method for the kind of plug-in it hosts, so visited stays false when there is
    // no VST3 interface and the caller can tell that fn did not run.
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (Fn& f)
            : fn (f)
        {
        }
        void visitVST3Client (const VST3Client& client) override
        {
            fn (client);
            visited = true;
        }
        // A reference is enough, since getExtensions() calls the visitor before it returns.
        Fn& fn;
        bool visited = false;
    } visitor{ fn };

    p.getExtensions (visitor);
    return visitor.visited;
}

/** The component state in .vstpreset data; empty when there is none. */
juce::MemoryBlock componentChunk (const juce::MemoryBlock& file)
{
    // Reads the header, follows its offset to the chunk list and searches the list for the "Comp"
    // entry, checking sizes against the file before each step.
    const auto* data = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();
    // With at least 48 bytes present, the eight-byte list offset at position 40 can be read.
    if (size < 48 || std::memcmp (data, "VST3", 4) != 0)
        return {};

    const auto list = (juce::int64) juce::ByteOrder::littleEndianInt64 (data + 40);
    if (list < 48 || list + 8 > size || std::memcmp (data + list, "List", 4) != 0)
        return {};

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (data + list + 4);
    // The condition requires a whole 20-byte entry inside the file, whatever the count claims.
    // With the list at 1000, entry 0 covers bytes 1008 to 1027 and needs a file of 1028 bytes or
    // more.
    for (juce::int64 i = 0; i < count && list + 8 + 20 * (i + 1) <= size; ++i)
    {
        const char* entry = data + list + 8 + 20 * i;
        // An entry is a four-byte identifier, then an eight-byte offset and an eight-byte length,
        // all little-endian.
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        if (std::memcmp (entry, "Comp", 4) == 0 && offset >= 0 && length >= 0 && offset + length <= size)
            return { data + offset, (size_t) length };
    }
    return {};
}

// Largest sample difference over two channels; b must be at least as long as a.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < a.getNumSamples(); ++n)
            worst = std::max (worst, std::abs (a.getSample (c, n) - b.getSample (c, n)));
    return worst;
}

// Varies the plug-in alone, since these presets exist for VST3 only.
class Vst3FactoryPresets : public ::testing::TestWithParam<const PluginCase*>
{
};
} // namespace

// For each .kpreset, loads the matching .vstpreset as a host does and compares the saved state,
// the parameter values and the audio with what the render tool makes of the .kpreset.
TEST_P (Vst3FactoryPresets, LoadThroughTheHostAsTheirKpresetLoadsIntoTheProcessor)
{
    const auto& plugin = *GetParam();
    const auto factory = juce::File (KESTRUNE_FACTORY_PRESETS).getChildFile (plugin.name);
    const auto generated = juce::File (KESTRUNE_VST3_PRESETS).getChildFile (plugin.name);

    const auto kpresets = factory.findChildFiles (juce::File::findFiles, true, "*.kpreset");
    ASSERT_FALSE (kpresets.isEmpty());
    // Equal counts also catch a generated file left over from a preset that is gone, which the
    // loop below would not look at.
    EXPECT_EQ (generated.findChildFiles (juce::File::findFiles, true, "*.vstpreset").size(), kpresets.size());

    // Not the plug-in's default tempo, so synced delays show that the host's tempo reaches them.
    kestrune::hosttest::FixedTempo tempo (100.0);
    const auto input = testSignal (24000);
    const auto work = juce::File::createTempFile ("kestrune-vstpreset");
    work.createDirectory();

    for (const auto& kpreset : kpresets)
    {
        // The .kpreset files may lie in subfolders, but their counterparts are expected directly
        // in the plug-in's folder, so two presets must not share a file name.
        const auto vstpreset = generated.getChildFile (kpreset.getFileNameWithoutExtension() + ".vstpreset");
        SCOPED_TRACE (vstpreset.getFullPathName());
        juce::MemoryBlock file;
        ASSERT_TRUE (vstpreset.loadFileAsData (file));

        // Random sources are seeded from the clock's second when an instance is built; one built
        // within a single second is reproduced exactly by the render tool's --seed.
        std::unique_ptr<juce::AudioPluginInstance> instance;
        auto seed = std::time (nullptr);
        // An instance counts if the clock still shows the second read before it was built. Read at
        // second 100 and finished in 101, it is dropped and built again with 101, up to five
        // times.
        for (int attempt = 0; attempt < 5 && (instance == nullptr || std::time (nullptr) != seed); ++attempt)
        {
            seed = std::time (nullptr);
            instance = instantiateVst3 (plugin);
        }
        ASSERT_NE (instance, nullptr);
        // Also fails when all five attempts crossed a second, rather than comparing audio with the
        // wrong seed.
        ASSERT_EQ (std::time (nullptr), seed);
        bool applied = false;
        juce::MemoryBlock saved;
        // The preset is read back in the same visit, before the state load below can change
        // anything.
        ASSERT_TRUE (withVst3Client (*instance,
                                     [&] (const juce::ExtensionsVisitor::VST3Client& client)
                                     {
                                         applied = client.setPreset (file);
                                         saved = client.getPreset();
                                     }));
        // The host's loader checks the class ID and finds the component state.
        ASSERT_TRUE (applied);
        // JUCE's preset loader leaves its parameter objects as they were instead of reading the
        // values back, as VST3 hosts do after a state load; its own state load reads them.
        {
            juce::MemoryBlock hostState;
            instance->getStateInformation (hostState);
            instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        }
        // Saved again, the state is the file's to the byte: it is what the wrapper writes.
        const auto chunk = componentChunk (file);
        // Two empty chunks would compare equal, so the file's own must be shown to have content.
        ASSERT_GT (chunk.getSize(), 0u);
        EXPECT_TRUE (componentChunk (saved) == chunk);

        // The processor with the .kpreset loaded, as the render tool loads it.
        const auto loaded = work.getChildFile ("loaded.kpreset");
        // One run of the tool gives both references: the audio, and through --write-preset the
        // parameter values it held after loading.
        const auto reference = processInProcess (plugin, input,
                                                 { "--preset", kpreset.getFullPathName(), "--bpm", "100",
                                                   "--seed", juce::String ((juce::int64) seed),
                                                   "--write-preset", loaded.getFullPathName() });
        const auto values = juce::XmlDocument::parse (loaded);
        ASSERT_NE (values, nullptr);

        for (const auto& [name, defaultValue, id] : plugin.parameters)
        {
            juce::ignoreUnused (defaultValue, id);
            ASSERT_TRUE (values->hasAttribute (name)) << name;
            // Compared exactly, after narrowing the document's value to the float the host works
            // with.
            EXPECT_EQ (findParameter (*instance, name)->getValue(), (float) values->getDoubleAttribute (name))
                << name;
        }

        // The instance keeps a pointer to the play head. tempo is declared before the loop, so it
        // outlives every instance that uses it, and its 100 bpm matches the tool's --bpm.
        instance->setPlayHead (&tempo);
        const auto hosted = processHosted (*instance, input);

        // No tolerance even for driftloom, because here both sides start from the same seed.
        EXPECT_EQ (maxDifference (hosted, reference), 0.0f);
        EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.001f);
    }

    work.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Plugins, Vst3FactoryPresets, ::testing::Values (&driftloom(), &gloamdeep()),
                          [] (const auto& p) { return juce::String (p.param->renderName).toStdString(); });
