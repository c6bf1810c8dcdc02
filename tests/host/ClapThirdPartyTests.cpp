// Our CLAP test host on plug-ins another maker's framework built (Debian's zam-plugins): if the host
// misread the headers it shares with our wrapper, these would notice what our own tests could not.

#include "ClapTestHost.h"
#include "HostTestAudio.h"
#include "HostTestSupport.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace
{
using namespace kestrune::claptest;
using kestrune::hosttest::numThreads;
using kestrune::hosttest::testSignal;

struct Parameter
{
    clap_id id;
    const char* name;
    double min, max, def;
    bool stepped, readOnly;
};

struct ThirdParty
{
    const char* file;
    const char* id;
    const char* name;
    uint32_t channels;
    std::vector<Parameter> parameters;
    /** A gain the output follows, and a value of it that makes the output quieter. */
    clap_id gain;
    double quieter;
};

const ThirdParty kZamVerb{ "/usr/lib/clap/ZamVerb.clap",
                           "com.zamaudio.ZamVerb",
                           "ZamVerb",
                           2,
                           { { 0, "Master level", -30, 30, 0, false, false },
                             { 1, "Wet / Dry", 0, 100, 50, false, false },
                             { 2, "Room", 0, 6, 0, true, false } },
                           0,
                           -30.0 };

const ThirdParty kZamDelay{ "/usr/lib/clap/ZamDelay.clap",
                            "com.zamaudio.ZamDelay",
                            "ZamDelay",
                            1,
                            { { 0, "Invert", 0, 1, 0, true, false },
                              { 1, "Time", 1, 8000, 160, false, false },
                              { 2, "Sync BPM", 0, 1, 0, true, false },
                              { 3, "LPF", 20, 20000, 6000, false, false },
                              { 4, "Divisor", 1, 5, 3, true, false },
                              { 5, "Output Gain", -60, 0, 0, false, false },
                              { 6, "Dry/Wet", 0, 1, 0.5, false, false },
                              { 7, "Feedback", 0, 1, 0, false, false },
                              { 8, "Delaytime", 1, 8000, 160, false, true } },
                            5,
                            -40.0 };

/** Kept loaded: what their framework and its GL libraries never free is then reported as theirs. */
const Library& libraryOf (const ThirdParty& p) { return sharedLibrary (p.file, true); }

/** Blocks of 512 of the test signal through an activated instance; events go with the first. */
std::vector<std::vector<float>> run (Instance& instance, int blocks, const EventList* first = nullptr)
{
    const auto signal = testSignal (blocks * 512);
    std::vector<std::vector<float>> out (2);
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<float> l (signal.getReadPointer (0, b * 512), signal.getReadPointer (0, b * 512) + 512);
        std::vector<float> r (signal.getReadPointer (1, b * 512), signal.getReadPointer (1, b * 512) + 512);
        float* io[2] = { l.data(), r.data() };
        EXPECT_NE (instance.process (io, 512, b == 0 ? first : nullptr), CLAP_PROCESS_ERROR);
        out[0].insert (out[0].end(), l.begin(), l.end());
        out[1].insert (out[1].end(), r.begin(), r.end());
    }
    if (instance.numOutputs == 1)
        out.resize (1);
    return out;
}

double rms (const std::vector<std::vector<float>>& channels)
{
    double sum = 0.0;
    size_t n = 0;
    for (const auto& c : channels)
        for (const float x : c)
        {
            sum += (double) x * x;
            ++n;
        }
    return n > 0 ? std::sqrt (sum / (double) n) : 0.0;
}

class ThirdPartyClap : public ::testing::TestWithParam<const ThirdParty*>
{
protected:
    const ThirdParty& plugin() const { return *GetParam(); }

    void SetUp() override
    {
        if (! juce::File (plugin().file).existsAsFile())
            GTEST_SKIP() << plugin().file << " is not installed (Debian's zam-plugins)";
        ASSERT_TRUE (libraryOf (plugin()).ok()) << libraryOf (plugin()).error;
    }
};

std::string caseName (const ::testing::TestParamInfo<const ThirdParty*>& p) { return p.param->name; }
} // namespace

TEST_P (ThirdPartyClap, TheEntryNamesThePluginAndItsPorts)
{
    const auto descriptors = libraryOf (plugin()).descriptors();
    ASSERT_EQ (descriptors.size(), 1u);
    EXPECT_STREQ (descriptors[0]->id, plugin().id);
    EXPECT_STREQ (descriptors[0]->name, plugin().name);
    std::set<std::string> features;
    for (auto f = descriptors[0]->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);
    EXPECT_EQ (features.count ("audio-effect"), 1u);
    EXPECT_EQ (features.count (plugin().channels == 2 ? "stereo" : "mono"), 1u);

    // Made by id, as hosts make a plug-in they have stored.
    Instance instance (libraryOf (plugin()), plugin().id);
    ASSERT_TRUE (instance.ok());

    ASSERT_NE (instance.audioPorts, nullptr);
    for (const bool input : { true, false })
    {
        ASSERT_EQ (instance.audioPorts->count (instance.plugin, input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE (instance.audioPorts->get (instance.plugin, 0, input, &info));
        EXPECT_EQ (info.channel_count, plugin().channels);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_GT (strnlen (info.name, sizeof (info.name)), 0u);
    }
}

TEST_P (ThirdPartyClap, ParametersAreListedWithTheirTextsBothWays)
{
    Instance instance (libraryOf (plugin()));
    ASSERT_TRUE (instance.ok());
    ASSERT_NE (instance.params, nullptr);
    const auto listed = instance.parameters();
    ASSERT_EQ (listed.size(), plugin().parameters.size());

    for (size_t i = 0; i < listed.size(); ++i)
    {
        const auto& info = listed[i];
        const auto& expected = plugin().parameters[i];
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (info.id, expected.id);
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_EQ (info.min_value, expected.min);
        EXPECT_EQ (info.max_value, expected.max);
        EXPECT_EQ (info.default_value, expected.def);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, expected.stepped);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_READONLY) != 0, expected.readOnly);
        EXPECT_EQ (instance.value (info.id), info.default_value);

        std::vector<double> values{ info.min_value, info.default_value, info.max_value };
        if (expected.stepped)
            for (double v = info.min_value; v <= info.max_value; v += 1.0)
                values.push_back (v);
        for (const double v : values)
        {
            const auto shown = instance.text (info.id, v);
            ASSERT_NE (shown, "<none>") << v;
            double back = std::nan ("");
            ASSERT_TRUE (instance.fromText (info.id, shown, back)) << shown;
            EXPECT_NEAR (back, v, 1e-6 * std::max (1.0, std::abs (v))) << shown;
            EXPECT_EQ (instance.text (info.id, back), shown);
        }
    }
}

TEST_P (ThirdPartyClap, ProcessesFiniteAudioAndTakesParameterEvents)
{
    Instance plain (libraryOf (plugin())), turnedDown (libraryOf (plugin()));
    ASSERT_TRUE (plain.ok() && turnedDown.ok());
    ASSERT_TRUE (plain.activate());
    ASSERT_TRUE (turnedDown.activate());
    EXPECT_EQ (plain.numInputs, plugin().channels);

    EventList events;
    events.value (plugin().gain, 0, plugin().quieter);
    const auto loud = run (plain, 20);
    const auto quiet = run (turnedDown, 20, &events);

    for (const auto& c : loud)
        for (const float x : c)
            ASSERT_TRUE (std::isfinite (x));
    EXPECT_GT (rms (loud), 1e-3);
    EXPECT_LT (rms (quiet), 0.5 * rms (loud)) << "the event did not reach the plug-in";
    EXPECT_EQ (turnedDown.value (plugin().gain), plugin().quieter);
    EXPECT_EQ (plain.host.wrongThread.load(), 0);
}

TEST_P (ThirdPartyClap, TheEditorRunsOnTheHostsTimers)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Instance instance (libraryOf (plugin()));
    ASSERT_TRUE (instance.ok());
    ASSERT_NE (instance.gui, nullptr);
    const auto* gui = instance.gui;
    const auto* p = instance.plugin;
    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_COCOA, false));
    const int threadsBefore = numThreads();

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 600, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    EXPECT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_GT (width, 100u);
    EXPECT_GT (height, 50u);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (p, &window));
    EXPECT_TRUE (gui->show (p));
    instance.host.pump (200);
    EXPECT_FALSE (instance.host.timers.empty()) << "the editor did not ask for the host's timer";

    // Our window now has the editor's as its child.
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    XSync (display, False);
    ASSERT_TRUE (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren));
    EXPECT_GE (numChildren, 1u);
    if (children != nullptr)
        XFree (children);

    EXPECT_TRUE (gui->hide (p));
    gui->destroy (p);
    instance.host.pump (50);
    EXPECT_TRUE (instance.host.timers.empty());
    EXPECT_EQ (instance.host.wrongThread.load(), 0);
    EXPECT_LE (numThreads(), threadsBefore);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

INSTANTIATE_TEST_SUITE_P (Debian, ThirdPartyClap, ::testing::Values (&kZamVerb, &kZamDelay), caseName);
