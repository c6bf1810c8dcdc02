#include "RenderSession.h"

#include "RenderPipeline.h"

#include "KestruneDriftloomProcessor.h"
#include "KestruneGloamdeepProcessor.h"
#include "KestrunePresetLibrary.h"

#include <algorithm>
#include <ostream>

using kestrune::render::chunkFrames;
using kestrune::render::fixedText;
using kestrune::render::RenderChange;
using kestrune::render::renderFile;
using kestrune::render::shortestText;
using kestrune::render::wallSeconds;

namespace
{
juce::String versionText()
{
    namespace drift = kestrune::driftloom::identity;
    namespace gloam = kestrune::gloamdeep::identity;
    return juce::String (drift::kName) + " " + drift::kVersion + "\n" + gloam::kName + " " + gloam::kVersion
           + "\n";
}

// JUCE marks parameter access by index as deprecated, so the warning is silenced around the code
// that uses it.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

int findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    // The match is exact, case included, and the first parameter of that name wins.
    for (int i = 0; i < processor.getNumParameters(); ++i)
        if (processor.getParameterName (i) == name)
            return i;
    return -1;
}

juce::String parameterNames (juce::AudioProcessor& processor)
{
    juce::StringArray names;
    for (int i = 0; i < processor.getNumParameters(); ++i)
        names.add (processor.getParameterName (i));
    return names.joinIntoString (", ");
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void listParameters (KestruneProcessorCore& processor, std::ostream& out)
{
    // One line per parameter with five tab-separated fields: index, name, normalised value, the
    // processor's display text, and the text to give --set for this value.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (int i = 0; i < processor.getNumParameters(); ++i)
        out << i << '\t' << processor.getParameterName (i) << '\t'
            << shortestText (processor.getParameter (i)) << '\t' << processor.getParameterText (i) << '\t'
            << normalisedToValueText (processor, i) << '\n';
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

/** Turns every --set into a parameter index and a normalised value; false after printing why. */
bool resolveSettings (KestruneProcessorCore& processor, const std::vector<RenderSetting>& settings,
                      std::vector<RenderChange>& changes, std::ostream& err)
{
    // Stops at the first bad setting. Changes resolved before it stay in the list, so the caller
    // must drop the list on false.
    for (const auto& setting : settings)
    {
        const int index = findParameter (processor, setting.name);
        if (index < 0)
        {
            err << "kestrune-render: unknown parameter \"" << setting.name
                << "\"; valid: " << parameterNames (processor) << '\n';
            return false;
        }

        float normalised = 0.0f;
        juce::String error;
        if (! valueTextToNormalised (processor, index, setting.valueText, normalised, error))
        {
            err << "kestrune-render: " << error << '\n';
            return false;
        }

        // Rebuilds the setting as text: name "Mix", value "0.5" and time 2 give "Mix=0.5@2". A
        // negative time means the setting has none, so no "@" part is added.
        auto text = setting.name + "=" + setting.valueText;
        if (setting.seconds >= 0.0)
            text << "@" << shortestText ((float) setting.seconds);
        // The negative time is kept as it is: it sorts such changes ahead of the timed ones, and
        // setUp picks them out by their sign.
        changes.push_back ({ index, normalised, setting.seconds, text });
    }

    // Time order, command-line order among equal times.
    std::stable_sort (changes.begin(), changes.end(),
                      [] (const RenderChange& a, const RenderChange& b) { return a.seconds < b.seconds; });
    return true;
}

/** Applies the seed, the preset and the settings made before the render; false after printing why. */
bool setUp (KestruneProcessorCore& processor, const RenderOptions& options,
            const std::vector<RenderChange>& changes, std::ostream& err)
{
    // The order seed, preset, settings matters: a setting given by hand has to come after the
    // preset, or loading the preset would overwrite it.
    if (options.hasSeed)
        processor.seedRandom (options.seed);

    // A relative path is taken from the working directory, an absolute one as it stands. With no
    // preset named, the && skips the load.
    if (options.presetFile.isNotEmpty()
        && ! processor.setStateFromFile (
            juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile)))
    {
        err << "kestrune-render: cannot read " << options.presetFile << " as a preset of "
            << processor.getName() << '\n';
        return false;
    }

    // Timed changes are passed over here; they reach renderFile in the same list.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (const auto& change : changes)
        if (change.seconds < 0.0)
            processor.setParameter (change.index, change.normalised);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    return true;
}
} // namespace

// These names must match the branches of createRenderProcessor, so a new plug-in has to be added
// in both places.
juce::StringArray renderPluginNames() { return { "driftloom", "gloamdeep" }; }

std::unique_ptr<KestruneProcessorCore> createRenderProcessor (const juce::String& plugin)
{
    if (plugin == "driftloom")
        return std::make_unique<KestruneDriftloomProcessor>();
    if (plugin == "gloamdeep")
        return std::make_unique<KestruneGloamdeepProcessor>();
    return nullptr;
}

int runRender (const RenderOptions& options, std::ostream& out, std::ostream& err, RenderTimes* totals)
{
    // Help and version return before options.plugin is looked at, so they work without a valid
    // plug-in name.
    if (options.help)
    {
        out << kRenderHelp;
        return 0;
    }

    if (options.version)
    {
        out << versionText();
        return 0;
    }

    // Started before the plug-in is built, so the I/O thread sets itself up on the other core.
    std::unique_ptr<RenderPipeline> pipeline;
    // Without inputs the pointer stays null, and the early return ahead of the render loop keeps
    // it from being dereferenced.
    if (! options.inputs.isEmpty())
        pipeline = std::make_unique<RenderPipeline> (chunkFrames (options.blockSize));

    // The first build time covers construction, resolving the settings and setUp; the time taken
    // for later inputs leaves out the resolving.
    auto buildStart = wallSeconds();
    auto processor = createRenderProcessor (options.plugin);
    if (processor == nullptr)
    {
        err << "kestrune-render: unknown plug-in \"" << options.plugin << "\"\n";
        return 2;
    }

    // Indices and normalised values are worked out on this first instance and stay valid for later
    // ones, which are of the same class.
    std::vector<RenderChange> changes;
    if (! resolveSettings (*processor, options.settings, changes, err))
        return 2;

    if (! setUp (*processor, options, changes, err))
        return 1;

    auto buildSeconds = wallSeconds() - buildStart;

    // Saved after setUp, so the preset reflects the loaded preset and the untimed settings, while
    // timed changes have not been applied yet.
    if (options.writePresetFile.isNotEmpty())
    {
        const auto chosen = juce::File::getCurrentWorkingDirectory().getChildFile (options.writePresetFile);
        // Used for the messages alone; the save itself is given the chosen path.
        const auto target = kestrune::state::presetSaveTarget (chosen).file;

        if (! processor->saveAsPresetFile (chosen))
        {
            err << "kestrune-render: cannot write preset " << target.getFullPathName() << '\n';
            return 1;
        }

        out << "wrote " << target.getFullPathName() << '\n';
    }

    if (options.list)
        listParameters (*processor, out);

    // Writing a preset or listing the parameters is a complete job without any input.
    if (options.inputs.isEmpty())
        return 0;

    // A default-constructed File means that no folder was given; the target is then options.output
    // and the clash tests are skipped.
    const bool batch = options.outDir != juce::File();
    if (batch && ! options.outDir.isDirectory() && ! options.outDir.createDirectory().wasOk())
    {
        err << "kestrune-render: cannot create folder " << options.outDir.getFullPathName() << '\n';
        return 1;
    }

    // A failed input is counted and the loop goes on, so one bad file does not stop the rest of a
    // batch.
    int failures = 0;
    juce::Array<juce::File> planned;

    for (int i = 0; i < options.inputs.size(); ++i)
    {
        const auto& input = options.inputs.getReference (i);
        // The extension is replaced, so a/kick.aif and b/kick.wav both map to kick.wav in the
        // folder; the clash test below refuses the second.
        const auto target = batch ? options.outDir.getChildFile (input.getFileNameWithoutExtension() + ".wav")
                                  : options.output;
        const auto failurePrefix = batch ? input.getFullPathName() + ": " : juce::String();
        const auto progressPrefix = batch ? "file " + juce::String (i + 1) + " of "
                                                + juce::String (options.inputs.size()) + ", "
                                                + input.getFileName() + ": "
                                          : juce::String();

        if (batch)
        {
            // The input itself is tested first, because options.inputs contains it too and would
            // give the less exact message.
            const char* clash = target == input                    ? " is the input itself"
                                : options.inputs.contains (target) ? " is another input"
                                : planned.contains (target)        ? " is also another input's output"
                                                                   : nullptr;
            // Added after the tests, or the target would clash with itself.
            planned.add (target);
            if (clash != nullptr)
            {
                err << "kestrune-render: " << failurePrefix << "its output " << target.getFullPathName()
                    << clash << '\n';
                ++failures;
                continue;
            }
        }

        // A fresh instance for every further input, so no file hears another's tail. The old one
        // goes first, so the new one reuses its memory rather than touching as much again.
        if (i > 0)
        {
            buildStart = wallSeconds();
            processor.reset();
            processor = createRenderProcessor (options.plugin);
            // The plug-in name has already been accepted, so the new pointer is not null. A set-up
            // that fails now ends the whole run instead of counting as one failed input.
            if (! setUp (*processor, options, changes, err))
                return 1;
            buildSeconds = wallSeconds() - buildStart;
        }

        RenderTimes times;
        times.buildSeconds = buildSeconds;
        // An input that fails here adds nothing to the totals and gets no "wrote" line.
        if (! renderFile (*processor, *pipeline, options, changes, input, target, failurePrefix,
                          progressPrefix, err, times))
        {
            ++failures;
            continue;
        }

        if (totals != nullptr)
        {
            totals->audioSeconds += times.audioSeconds;
            totals->buildSeconds += times.buildSeconds;
            totals->wallSeconds += times.wallSeconds;
            totals->pluginSeconds += times.pluginSeconds;
            totals->pluginCpuSeconds += times.pluginCpuSeconds;
        }

        // Flushed, so the lines keep their order among the error lines.
        out << "wrote " << target.getFullPathName() << std::endl;

        // Speed is audio time over wall time: 60 s rendered in 0.5 s shows as 120x. The lower
        // bound of 1.0e-9 keeps the division finite when the measured wall time is zero.
        if (options.stats)
            out << "  " << fixedText (times.audioSeconds, 3) << " s of audio in "
                << fixedText (times.wallSeconds, 3) << " s ("
                << fixedText (times.audioSeconds / std::max (times.wallSeconds, 1.0e-9), 0)
                << "x realtime); in the plug-in " << fixedText (times.pluginSeconds, 3) << " s, "
                << fixedText (times.pluginCpuSeconds, 3) << " s CPU" << std::endl;
    }

    return failures == 0 ? 0 : 1;
}
