// A minimal VST3 host for counting what a plug-in costs per frame: it loads a bundle, runs blocks
// of a fixed stereo signal through it at 48 kHz, 32-bit float, optionally with K parameters
// automated at a point every P samples, and prints the frames processed. Under callgrind, count
// only the measured blocks (set-up, warm-up and tear-down excluded):
//
//   valgrind --tool=callgrind --toggle-collect=kestrune_vst3_measured_blocks
//       kestrune-vst3-blockhost KestruneGloamdeep.vst3 --block 512 --blocks 200
//
// then divide the instructions (callgrind_annotate's total) by the frames printed.

#include "Vst3TestHost.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace kestrune::vst3test;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kTempo = 120.0;
constexpr int kSignalLength = 1 << 16;
constexpr double kPi = 3.14159265358979323846;

struct Options
{
    std::string bundle;
    int block = 512;
    int blocks = 1000;
    int warmup = 16;
    int automate = 0;
    int every = 32;
    double depth = 0.05;
    std::vector<std::pair<Vst::ParamID, double>> settings;
    std::string loadState, saveState, saveControllerState;
    bool list = false;
};

void usage()
{
    std::fputs ("usage: kestrune-vst3-blockhost BUNDLE.vst3|LIBRARY.so [options]\n"
                "  --block B        frames per block (512)\n"
                "  --blocks N       measured blocks (1000)\n"
                "  --warmup W       blocks run before the measured ones (16)\n"
                "  --automate K     automate the first K automatable parameters (bypass excluded)\n"
                "  --every P        one point per automated parameter every P samples (32)\n"
                "  --depth D        automation swings +-D around each value (0.05), period 2 s\n"
                "  --set ID=VALUE   normalised value, sent before the warm-up (repeatable)\n"
                "  --load-state F   IComponent::setState from file F before processing\n"
                "  --save-state F   IComponent::getState to file F after processing\n"
                "  --save-controller-state F   IEditController::getState to file F\n"
                "  --list           print the parameters and exit\n"
                "Count the measured blocks with valgrind --tool=callgrind "
                "--toggle-collect=kestrune_vst3_measured_blocks\n",
                stderr);
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto number = [&] { return std::atoi (argv[++i]); };
        if (arg == "--list")
            options.list = true;
        else if (! hasValue && arg.rfind ("--", 0) == 0)
            return false;
        else if (arg == "--block")
            options.block = number();
        else if (arg == "--blocks")
            options.blocks = number();
        else if (arg == "--warmup")
            options.warmup = number();
        else if (arg == "--automate")
            options.automate = number();
        else if (arg == "--every")
            options.every = number();
        else if (arg == "--depth")
            options.depth = std::atof (argv[++i]);
        else if (arg == "--load-state")
            options.loadState = argv[++i];
        else if (arg == "--save-state")
            options.saveState = argv[++i];
        else if (arg == "--save-controller-state")
            options.saveControllerState = argv[++i];
        else if (arg == "--set")
        {
            const std::string setting = argv[++i];
            const auto equals = setting.find ('=');
            if (equals == std::string::npos)
                return false;
            options.settings.emplace_back ((Vst::ParamID) std::strtoul (setting.c_str(), nullptr, 10),
                                           std::atof (setting.c_str() + equals + 1));
        }
        else if (options.bundle.empty() && arg.rfind ("--", 0) != 0)
            options.bundle = arg;
        else
            return false;
    }
    return ! options.bundle.empty() && options.block > 0 && options.blocks >= 0 && options.warmup >= 0
           && options.automate >= 0 && options.every > 0;
}

/** The shared library inside a bundle (Contents/<machine>-linux/<name>.so), or the path itself. */
std::string libraryPath (const std::string& bundle)
{
    const std::filesystem::path path (bundle);
    if (path.extension() == ".so")
        return bundle;
    utsname machine{};
    uname (&machine);
    const auto name = path.filename().replace_extension (".so");
    return (path / "Contents" / (std::string (machine.machine) + "-linux") / name).string();
}

std::vector<char> readFile (const std::string& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

bool writeFile (const std::string& file, const std::vector<char>& bytes)
{
    std::ofstream out (file, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return (bool) out;
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

/** Stereo low-passed noise plus a 440 Hz sine, one channel after the other, the same every run. */
std::vector<float> makeSignal()
{
    std::vector<float> signal (2 * (std::size_t) kSignalLength);
    uint32_t seed = 0x4b657374;
    float lowL = 0.0f, lowR = 0.0f;
    for (int i = 0; i < kSignalLength; ++i)
    {
        const auto noise = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / 8388608.0f - 1.0f;
        };
        lowL = 0.97f * lowL + 0.03f * noise();
        lowR = 0.97f * lowR + 0.03f * noise();
        const auto sine = 0.1f * (float) std::sin (2.0 * kPi * 440.0 * i / kSampleRate);
        signal[(std::size_t) i] = 0.4f * lowL + sine;
        signal[(std::size_t) (kSignalLength + i)] = 0.4f * lowR + sine;
    }
    return signal;
}

struct Automated
{
    Vst::ParamID id;
    double base;
    /** The value at every point of one period, worked out before the measured blocks. */
    std::vector<double> values;
};

/** Everything the measured loop touches, prepared before it starts. */
struct Run
{
    Vst::IAudioProcessor* processor = nullptr;
    int block = 0;
    int every = 0;
    std::vector<float> signal;
    std::vector<float> in[2], out[2];
    float* inChannels[2]{};
    float* outChannels[2]{};
    Vst::AudioBusBuffers inBus{}, outBus{};
    Vst::ProcessContext context{};
    Vst::ProcessData data{};
    std::vector<Automated> automated;
    std::vector<std::pair<Vst::ParamID, double>> pendingSettings;
    Changes changes{ 64, 1 };
    Changes outputChanges{ 64, 1 };
    int64 position = 0;
};

void fillAutomation (Run& run)
{
    const int64 firstOffset = (run.every - run.position % run.every) % run.every;
    const int64 firstPoint = (run.position + firstOffset) / run.every;
    for (const auto& a : run.automated)
    {
        const auto period = (int64) a.values.size();
        auto point = firstPoint % period;
        for (int64 offset = firstOffset; offset < run.block; offset += run.every)
        {
            run.changes.add (a.id, (int) offset, a.values[(std::size_t) point]);
            point = point + 1 == period ? 0 : point + 1;
        }
    }
}

void runBlock (Run& run)
{
    // copied, not generated, so the host's own share of the count stays small
    for (int c = 0; c < 2; ++c)
    {
        const auto* channel = run.signal.data() + (std::size_t) c * kSignalLength;
        for (int done = 0; done < run.block;)
        {
            const auto from = (int) ((run.position + done) & (kSignalLength - 1));
            const auto n = std::min (run.block - done, kSignalLength - from);
            std::memcpy (run.in[c].data() + done, channel + from, (std::size_t) n * sizeof (float));
            done += n;
        }
    }

    run.changes.clear();
    run.outputChanges.clear();
    for (const auto& [id, value] : run.pendingSettings)
        run.changes.add (id, 0, value);
    run.pendingSettings.clear();
    fillAutomation (run);

    run.context.projectTimeSamples = run.position;
    run.context.projectTimeMusic = (double) run.position / kSampleRate * kTempo / 60.0;
    run.context.barPositionMusic = std::floor (run.context.projectTimeMusic / 4.0) * 4.0;
    run.processor->process (run.data);
    run.position += run.block;
}
} // namespace

// Not inlined and with a plain name, so that callgrind can count exactly these blocks.
extern "C" __attribute__ ((noinline)) void kestrune_vst3_measured_blocks (Run* run, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        runBlock (*run);
}

namespace
{
struct Plugin
{
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool separateController = false;
};

bool load (const std::string& bundle, Plugin& plugin, HostApplication& host, Handler& handler)
{
    const auto path = libraryPath (bundle);
    plugin.library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin.library == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    using ModuleEntry = bool (*) (void*);
    if (auto entry = (ModuleEntry) dlsym (plugin.library, "ModuleEntry");
        entry != nullptr && ! entry (plugin.library))
    {
        std::fprintf (stderr, "ModuleEntry failed\n");
        return false;
    }
    using GetFactory = IPluginFactory* (*) ();
    auto getFactory = (GetFactory) dlsym (plugin.library, "GetPluginFactory");
    plugin.factory = getFactory != nullptr ? getFactory() : nullptr;
    if (plugin.factory == nullptr)
    {
        std::fprintf (stderr, "no plug-in factory in %s\n", path.c_str());
        return false;
    }

    for (int32 i = 0; i < plugin.factory->countClasses() && plugin.component == nullptr; ++i)
    {
        PClassInfo info{};
        if (plugin.factory->getClassInfo (i, &info) != kResultOk
            || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (plugin.factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
            plugin.component = static_cast<Vst::IComponent*> (object);
    }
    if (plugin.component == nullptr || plugin.component->initialize (&host) != kResultOk)
    {
        std::fprintf (stderr, "no audio component could be made\n");
        return false;
    }

    plugin.controller = queryFrom<Vst::IEditController> (plugin.component);
    if (plugin.controller == nullptr)
    {
        TUID controllerId{};
        void* object = nullptr;
        if (plugin.component->getControllerClassId (controllerId) == kResultOk
            && plugin.factory->createInstance (controllerId, Vst::IEditController::iid, &object) == kResultOk)
            plugin.controller = static_cast<Vst::IEditController*> (object);
        if (plugin.controller == nullptr || plugin.controller->initialize (&host) != kResultOk)
        {
            std::fprintf (stderr, "no edit controller could be made\n");
            return false;
        }
        plugin.separateController = true;
        // Component and controller talk directly, as hosts connect them in one process.
        plugin.componentPoint = queryFrom<Vst::IConnectionPoint> (plugin.component);
        plugin.controllerPoint = queryFrom<Vst::IConnectionPoint> (plugin.controller);
        if (plugin.componentPoint != nullptr && plugin.controllerPoint != nullptr)
        {
            plugin.componentPoint->connect (plugin.controllerPoint);
            plugin.controllerPoint->connect (plugin.componentPoint);
        }
    }
    plugin.controller->setComponentHandler (&handler);

    plugin.processor = queryFrom<Vst::IAudioProcessor> (plugin.component);
    if (plugin.processor == nullptr)
    {
        std::fprintf (stderr, "the component is no audio processor\n");
        return false;
    }
    return true;
}

void unload (Plugin& plugin)
{
    if (plugin.componentPoint != nullptr && plugin.controllerPoint != nullptr)
    {
        plugin.componentPoint->disconnect (plugin.controllerPoint);
        plugin.controllerPoint->disconnect (plugin.componentPoint);
    }
    for (FUnknown* object : { (FUnknown*) plugin.componentPoint, (FUnknown*) plugin.controllerPoint,
                              (FUnknown*) plugin.processor })
        if (object != nullptr)
            object->release();
    if (plugin.controller != nullptr)
    {
        plugin.controller->setComponentHandler (nullptr);
        if (plugin.separateController)
            plugin.controller->terminate();
        plugin.controller->release();
    }
    if (plugin.component != nullptr)
    {
        plugin.component->terminate();
        plugin.component->release();
    }
    if (plugin.factory != nullptr)
        plugin.factory->release();
    using ModuleExit = bool (*)();
    if (auto exit = plugin.library != nullptr ? (ModuleExit) dlsym (plugin.library, "ModuleExit") : nullptr)
        exit();
    // The library stays loaded: some plug-ins leave objects behind that run at process exit.
}

void listParameters (Vst::IEditController& controller)
{
    std::printf ("id\tflags\tsteps\tdefault\ttitle\n");
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo (i, info) != kResultOk)
            continue;
        std::string flags;
        if (info.flags & Vst::ParameterInfo::kCanAutomate)
            flags += "automate ";
        if (info.flags & Vst::ParameterInfo::kIsBypass)
            flags += "bypass ";
        if (info.flags & Vst::ParameterInfo::kIsList)
            flags += "list ";
        if (info.flags & Vst::ParameterInfo::kIsHidden)
            flags += "hidden ";
        if (info.flags & Vst::ParameterInfo::kIsReadOnly)
            flags += "read-only ";
        if (info.flags & Vst::ParameterInfo::kIsProgramChange)
            flags += "program ";
        std::printf ("%u\t%s\t%d\t%.9g\t%s\n", info.id, flags.c_str(), info.stepCount,
                     info.defaultNormalizedValue, toUtf8 (info.title).c_str());
    }
}

/** The first count parameters a host would offer for automation, each swinging around its value
    in a triangle of period 2 s at its own phase. */
std::vector<Automated> automatable (Vst::IEditController& controller, int count, int every, double depth)
{
    std::vector<Automated> result;
    for (int32 i = 0; i < controller.getParameterCount() && (int) result.size() < count; ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo (i, info) != kResultOk)
            continue;
        const auto excluded = Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly
                              | Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsHidden;
        if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0 && (info.flags & excluded) == 0)
            result.push_back ({ info.id, controller.getParamNormalized (info.id), {} });
    }
    const auto points = std::max (1, (int) (2.0 * kSampleRate) / every);
    for (std::size_t k = 0; k < result.size(); ++k)
        for (int j = 0; j < points; ++j)
        {
            const auto t = (double) j / points + (double) k / (double) result.size();
            const auto triangle = 4.0 * std::fabs (t - std::floor (t) - 0.5) - 1.0;
            result[k].values.push_back (std::clamp (result[k].base + depth * triangle, 0.0, 1.0));
        }
    return result;
}

bool applyState (Plugin& plugin, const std::string& file)
{
    const auto bytes = readFile (file);
    Stream stream (bytes.data(), bytes.size());
    if (bytes.empty() || plugin.component->setState (&stream) != kResultOk)
    {
        std::fprintf (stderr, "setState failed for %s\n", file.c_str());
        return false;
    }
    stream.position = 0;
    plugin.controller->setComponentState (&stream);
    return true;
}

bool prepare (Plugin& plugin, Run& run, const Options& options)
{
    Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
    if (plugin.processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1) != kResultOk)
    {
        std::fprintf (stderr, "the plug-in refuses stereo in and out\n");
        return false;
    }
    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, options.block, kSampleRate };
    if (plugin.processor->setupProcessing (setup) != kResultOk)
    {
        std::fprintf (stderr, "setupProcessing failed\n");
        return false;
    }

    run.processor = plugin.processor;
    run.block = options.block;
    run.every = options.every;
    run.signal = makeSignal();
    for (int c = 0; c < 2; ++c)
    {
        run.in[c].assign ((std::size_t) options.block, 0.0f);
        run.out[c].assign ((std::size_t) options.block, 0.0f);
        run.inChannels[c] = run.in[c].data();
        run.outChannels[c] = run.out[c].data();
    }
    run.inBus.numChannels = 2;
    run.inBus.channelBuffers32 = run.inChannels;
    run.outBus.numChannels = 2;
    run.outBus.channelBuffers32 = run.outChannels;

    const auto maxParameters = (std::size_t) std::max (plugin.controller->getParameterCount(), 1);
    run.changes = Changes (maxParameters, (std::size_t) options.block);
    run.outputChanges = Changes (maxParameters, (std::size_t) options.block);
    run.pendingSettings = options.settings;
    for (const auto& [id, value] : options.settings)
        plugin.controller->setParamNormalized (id, value);
    run.automated = automatable (*plugin.controller, options.automate, options.every, options.depth);

    run.context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                        | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid
                        | Vst::ProcessContext::kBarPositionValid;
    run.context.sampleRate = kSampleRate;
    run.context.tempo = kTempo;
    run.context.timeSigNumerator = 4;
    run.context.timeSigDenominator = 4;

    run.data.processMode = Vst::kRealtime;
    run.data.symbolicSampleSize = Vst::kSample32;
    run.data.numSamples = options.block;
    run.data.numInputs = 1;
    run.data.numOutputs = 1;
    run.data.inputs = &run.inBus;
    run.data.outputs = &run.outBus;
    run.data.inputParameterChanges = &run.changes;
    run.data.outputParameterChanges = &run.outputChanges;
    run.data.processContext = &run.context;
    return true;
}

int hostRun (const Options& options, Plugin& plugin)
{
    if (options.list)
    {
        listParameters (*plugin.controller);
        return 0;
    }
    if (! options.loadState.empty() && ! applyState (plugin, options.loadState))
        return 1;

    Run run;
    if (! prepare (plugin, run, options))
        return 1;
    plugin.component->setActive (true);
    plugin.processor->setProcessing (true);

    for (int b = 0; b < options.warmup || ! run.pendingSettings.empty(); ++b)
        runBlock (run);
    const auto firstMeasured = run.position;
    kestrune_vst3_measured_blocks (&run, options.blocks);

    plugin.processor->setProcessing (false);
    plugin.component->setActive (false);

    double energy = 0.0;
    bool finite = true;
    for (const auto& channel : run.out)
        for (const auto sample : channel)
        {
            finite = finite && std::isfinite (sample);
            energy += (double) sample * sample;
        }
    std::printf ("blocks %d of %d frames, %lld frames measured, %zu automated parameters, "
                 "last block rms %.6g%s\n",
                 options.blocks, options.block, (long long) (run.position - firstMeasured),
                 run.automated.size(), std::sqrt (energy / (2.0 * options.block)),
                 finite ? "" : " (NOT FINITE)");
    for (const auto& a : run.automated)
        std::printf ("automated %u around %.6g\n", a.id, a.base);

    if (! options.saveState.empty())
    {
        Stream stream;
        if (plugin.component->getState (&stream) != kResultOk
            || ! writeFile (options.saveState, stream.bytes))
        {
            std::fprintf (stderr, "cannot save the component state to %s\n", options.saveState.c_str());
            return 1;
        }
    }
    if (! options.saveControllerState.empty())
    {
        Stream stream;
        const auto result = plugin.controller->getState (&stream);
        if (! writeFile (options.saveControllerState, stream.bytes))
            return 1;
        std::printf ("controller getState: result %d, %zu bytes\n", (int) result, stream.bytes.size());
    }
    return finite ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        usage();
        return 2;
    }

    HostApplication host ("kestrune-vst3-blockhost");
    Handler handler;
    Plugin plugin;
    int result = 1;
    if (load (options.bundle, plugin, host, handler))
        result = hostRun (options, plugin);
    unload (plugin);
    return result;
}
