#include "RenderSession.h"

#include "RenderPipeline.h"
#include "RenderWavFiles.h"

#include "KestruneDriftloom.h"
#include "KestruneDriftloomEditor.h"
#include "KestruneGloamdeep.h"
#include "KestruneGloamdeepEditor.h"
#include "KestrunePresetLibrary.h"
#include "KestruneValueText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <ostream>
#include <unistd.h>

const char* const kRenderHelp =
    "usage: kestrune-render --plugin driftloom|gloamdeep [options] [IN.wav OUT.wav | --out-dir DIR "
    "IN.wav...]\n"
    "  --plugin NAME           the plug-in: driftloom or gloamdeep\n"
    "  --preset FILE           apply a .kpreset file before the --set values\n"
    "  --set NAME=VALUE        set a parameter: a normalised value 0..1 or a value text (Mix=35 %, "
    "Mode=Ocho)\n"
    "  --set NAME=VALUE@SEC    change a parameter SEC seconds into the render, as host automation does\n"
    "  --seed N                seed every random source with N (0..4294967295): renders repeat exactly\n"
    "  --block N               host block size in samples, 1..1048576 (default 512)\n"
    "  --bpm B                 tempo the play head reports, above 0 and up to 10000\n"
    "  --tail SECONDS          silence appended to the input so tails are kept, 0..3600\n"
    "  --bypass                run the plug-in's bypass path in place of its processing\n"
    "  --stats                 after each file, print how long the render took and how much of it the "
    "plug-in\n"
    "  --out-dir DIR           render every IN.wav with a fresh instance into DIR/<input name>.wav\n"
    "  --list                  print index, name, normalised value, value text and a --set text per "
    "parameter\n"
    "  --write-preset FILE     save the settings as a preset file (no audio files needed)\n"
    "  --version               print the plug-ins' names and versions\n"
    "  -h, --help              print this help\n";

namespace
{
const char* const kUsage = "usage: kestrune-render --plugin driftloom|gloamdeep [options] "
                           "[IN.wav OUT.wav | --out-dir DIR IN.wav...]; --help lists the options";

bool parseNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;

    const auto utf8 = t.toStdString();
    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (result);
}

juce::String versionText()
{
    return juce::String ("KestruneDriftloom ") + KestruneDriftloomEditor::driftloomVersionNumber + "\n"
           + "KestruneGloamdeep " + KestruneGloamdeepEditor::kVersionNumber + "\n";
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

int findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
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

/** The shortest decimal text that reads back as the same float. */
juce::String shortestText (float value)
{
    char text[32] = {};
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);
        if (std::strtof (text, nullptr) == value)
            break;
    }
    return text;
}

juce::String fixedText (double value, int decimals)
{
    char text[64] = {};
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

/** The fewest decimals that read back as the same float, never in exponent form. */
juce::String plainText (float value)
{
    for (int decimals = 0; decimals <= 9; ++decimals)
        if (const auto text = fixedText (value, decimals); std::strtof (text.toRawUTF8(), nullptr) == value)
            return text;
    return shortestText (value);
}

bool isBlank (juce::juce_wchar c) noexcept { return (c >= 9 && c <= 13) || c == 32; }

/** Whether text is a plain decimal number, optionally followed by the unit (with or without a
    blank, any case): the texts whose meaning typed value entry reads without guessing. */
bool isTypedNumber (const juce::String& text, const juce::String& unit)
{
    auto p = text.getCharPointer();

    while (*p == '+' || isBlank (*p))
        ++p;
    if (*p == '-')
        ++p;

    int digits = 0;
    bool point = false;
    for (; (*p >= '0' && *p <= '9') || (*p == '.' && ! point); ++p)
    {
        if (*p == '.')
            point = true;
        else
            ++digits;
    }

    if (digits == 0)
        return false;

    while (isBlank (*p))
        ++p;

    const juce::String rest (p);
    return rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit));
}

juce::String withUnit (const juce::String& number, const char* unit)
{
    return *unit != 0 ? number + " " + unit : number;
}

/** A typical value text of the parameter, for error messages. */
juce::String exampleText (const kestrune::ValueTextForm& form, const KMod_Parameter& record)
{
    if (! form.names.empty())
        return form.names[form.names.size() / 2].name;

    return withUnit (plainText (record.defaultValue), form.unit);
}

/** Reports a fixed tempo, so tempo-synced delays have something to follow. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double bpmToReport)
        : bpm (bpmToReport)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (samplePosition);
        info.setIsPlaying (true);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }

private:
    double bpm;
    juce::int64 samplePosition = 0;
};

void listParameters (KestruneProcessorCore& processor, std::ostream& out)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (int i = 0; i < processor.getNumParameters(); ++i)
        out << i << '\t' << processor.getParameterName (i) << '\t'
            << shortestText (processor.getParameter (i)) << '\t' << processor.getParameterText (i) << '\t'
            << normalisedToValueText (processor, i) << '\n';
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

class ProgressLine
{
public:
    ProgressLine (std::ostream& stream, juce::int64 total, juce::String prefixToShow)
        : err (stream)
        , totalSamples (total)
        , prefix (std::move (prefixToShow))
        , enabled (total > 0 && isatty (STDERR_FILENO) != 0)
    {
    }

    void update (juce::int64 done)
    {
        if (! enabled)
            return;

        const int percent = (int) (100 * done / totalSamples);
        if (percent != lastPercent)
        {
            lastPercent = percent;
            err << '\r' << prefix << percent << " %" << std::flush;
        }
    }

    void finish()
    {
        if (enabled && lastPercent >= 0)
            err << '\r' << std::string ((size_t) prefix.length() + 6, ' ') << '\r' << std::flush;
    }

private:
    std::ostream& err;
    juce::int64 totalSamples;
    juce::String prefix;
    bool enabled;
    int lastPercent = -1;
};

/** A --set resolved against the processor. */
struct Change
{
    int index;
    float normalised;
    /** Seconds into the render; negative for a setting made before it. */
    double seconds;
    /** As the user wrote it, for messages. */
    juce::String text;
};

/** Turns every --set into a parameter index and a normalised value; false after printing why. */
bool resolveSettings (KestruneProcessorCore& processor, const std::vector<RenderSetting>& settings,
                      std::vector<Change>& changes, std::ostream& err)
{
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

        auto text = setting.name + "=" + setting.valueText;
        if (setting.seconds >= 0.0)
            text << "@" << shortestText ((float) setting.seconds);
        changes.push_back ({ index, normalised, setting.seconds, text });
    }

    // Time order, command-line order among equal times.
    std::stable_sort (changes.begin(), changes.end(),
                      [] (const Change& a, const Change& b) { return a.seconds < b.seconds; });
    return true;
}

/** Applies the seed, the preset and the settings made before the render; false after printing why. */
bool setUp (KestruneProcessorCore& processor, const RenderOptions& options,
            const std::vector<Change>& changes, std::ostream& err)
{
    if (options.hasSeed)
        processor.seedRandom (options.seed);

    if (options.presetFile.isNotEmpty()
        && ! processor.setStateFromFile (
            juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile)))
    {
        err << "kestrune-render: cannot read " << options.presetFile << " as a preset of "
            << processor.getName() << '\n';
        return false;
    }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (const auto& change : changes)
        if (change.seconds < 0.0)
            processor.setParameter (change.index, change.normalised);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    return true;
}

double threadCpuSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

double wallSeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Files are read and written in chunks of whole host blocks, so small blocks cost no extra I/O
    and the blocks the plug-in sees are the same whatever the chunk size. */
int chunkFrames (int block) noexcept { return block * std::max (1, 32768 / block); }

/** Renders one file. On failure prints one line, starting with failurePrefix, and leaves no output. */
bool renderFile (KestruneProcessorCore& processor, RenderPipeline& pipeline, const RenderOptions& options,
                 const std::vector<Change>& changes, const juce::File& input, const juce::File& target,
                 const juce::String& failurePrefix, const juce::String& progressPrefix, std::ostream& err,
                 RenderTimes& times)
{
    const auto renderStart = wallSeconds();

    auto fail = [&] (const juce::String& message)
    {
        err << "kestrune-render: " << failurePrefix << message << '\n';
        return false;
    };

    if (! input.existsAsFile())
        return fail ("cannot read input " + input.getFullPathName());

    // Float WAV, what renders are usually made of, is read in large pieces; the rest through JUCE.
    std::unique_ptr<juce::AudioFormatReader> reader = RawFloatWavReader::open (input);
    if (reader == nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The readers ask for a few kilobytes at a time; unbuffered, each would be a system call.
        reader.reset (formats.createReaderFor (
            std::make_unique<juce::BufferedInputStream> (new juce::FileInputStream (input), 1 << 18, true)));
    }

    if (reader == nullptr)
        return fail ("not an audio file JUCE can read: " + input.getFullPathName());

    const int inChannels = (int) reader->numChannels;
    const double rate = reader->sampleRate;

    if (inChannels < 1 || inChannels > 2)
        return fail ("input must be mono or stereo, it has " + juce::String (inChannels) + " channels");
    if (! (rate >= 1000.0 && rate <= 768000.0))
        return fail ("unsupported sample rate " + juce::String (rate) + " Hz");

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 totalLength = inputLength + (juce::int64) std::llround (options.tailSeconds * rate);

    // Where each timed change lands; past the end of the render it could never apply.
    std::vector<juce::int64> changeAt;
    for (const auto& change : changes)
    {
        const auto at =
            change.seconds < 0.0 ? juce::int64 (-1) : (juce::int64) std::llround (change.seconds * rate);
        if (at > totalLength)
            return fail (change.text + " lies after the end of the render at "
                         + juce::String ((double) totalLength / rate, 3) + " s (input plus --tail)");
        changeAt.push_back (at);
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    if (! processor.setBusesLayout (layout))
        return fail (juce::String ("the plug-in refuses a ") + (inChannels == 1 ? "mono" : "stereo")
                     + " input with a stereo output");

    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return fail ("cannot write output " + target.getFullPathName());

    // Written beside the target and moved over it at the end: a failed run leaves no partial file.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".part");
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        // Unbuffered: the writer hands over large blocks. A stale part file from a run that was killed
        // is removed first, so nothing needs truncating: truncating, like flushing, forces the file to
        // disk, which for an offline render that can be made again costs more than the render itself.
        temp.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (temp, 0);
        if (! stream->openedOk() || stream->getPosition() != 0)
        {
            stream.reset();
            temp.deleteFile();
            return fail ("cannot write output " + target.getFullPathName());
        }

        writer = std::make_unique<FloatWavWriter> (stream.release(), rate, totalLength);
    }

    const int block = options.blockSize;
    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.bpm > 0.0)
    {
        playHead = std::make_unique<FixedTempoPlayHead> (options.bpm);
        processor.setPlayHead (playHead.get());
    }

    // Reading starts while the plug-in prepares, which at a new rate means new delay memory.
    pipeline.begin (*reader, *writer, inputLength, totalLength);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::MidiBuffer midi;
    ProgressLine progress (err, totalLength, progressPrefix);
    size_t nextChange = 0;
    bool ok = true;
    {
        int n = 0;
        juce::int64 chunkStart = 0;

        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        while (auto* chunkBuffer = pipeline.next (n, chunkStart))
        {
            // Timed per chunk: a clock read per block would cost more than a one-sample block.
            const auto chunkWall = wallSeconds();
            const auto chunkCpu = threadCpuSeconds();

            for (int offset = 0; offset < n; offset += block)
            {
                const juce::int64 pos = chunkStart + offset;

                // Host automation lands between blocks: before the first block at or after its sample.
                for (; nextChange < changes.size() && changeAt[nextChange] <= pos; ++nextChange)
                    if (changeAt[nextChange] >= 0)
                        processor.setParameter (changes[nextChange].index, changes[nextChange].normalised);

                juce::AudioBuffer<float> hostBlock (chunkBuffer->getArrayOfWritePointers(), 2, offset,
                                                    std::min (block, n - offset));
                if (options.bypass)
                    processor.processBlockBypassed (hostBlock, midi);
                else
                    processor.processBlock (hostBlock, midi);

                if (playHead != nullptr)
                    playHead->advance (hostBlock.getNumSamples());
            }

            times.pluginSeconds += wallSeconds() - chunkWall;
            times.pluginCpuSeconds += threadCpuSeconds() - chunkCpu;
            pipeline.done();
            progress.update (chunkStart + n);
        }
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        ok = pipeline.finish();
    }

    progress.finish();
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    ok = writer->flush() && ok;
    writer.reset();

    if (! ok || ! temp.moveFileTo (target))
    {
        temp.deleteFile();
        return fail ("failed while writing " + target.getFullPathName());
    }

    times.audioSeconds = (double) totalLength / rate;
    times.wallSeconds = wallSeconds() - renderStart;
    return true;
}
} // namespace

juce::StringArray renderPluginNames() { return { "driftloom", "gloamdeep" }; }

std::unique_ptr<KestruneProcessorCore> createRenderProcessor (const juce::String& plugin)
{
    if (plugin == "driftloom")
        return std::make_unique<KestruneDriftloom>();
    if (plugin == "gloamdeep")
        return std::make_unique<KestruneGloamdeep>();
    return nullptr;
}

bool valueTextToNormalised (KestruneProcessorCore& processor, int parameterIndex, const juce::String& text,
                            float& normalised, juce::String& error)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const auto name = processor.getParameterName (parameterIndex);
    if (! juce::isPositiveAndBelow (parameterIndex, processor.getNumParameters()))
    {
        error =
            "no value texts for parameter " + juce::String (parameterIndex) + " of " + processor.getName();
        return false;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const auto form = processor.getValueTextForm (parameterIndex);
    const auto& record = processor.getParameterRecord (parameterIndex);
    const auto example = "; for example " + name + "=" + exampleText (form, record);

    double bare = 0.0;
    if (parseNumber (text, bare) && bare >= 0.0 && bare <= 1.0)
    {
        normalised = (float) bare;
        return true;
    }

    if (const auto* named = kestrune::findNamedValue (form, text))
    {
        normalised = named->normalised;
        return true;
    }

    if (! form.names.empty())
    {
        juce::StringArray names;
        for (const auto& named : form.names)
            names.add (named.name);
        error = "value of " + name + ": cannot read \"" + text
                + "\"; it takes a normalised value from 0 to 1 or " + "one of " + names.joinIntoString (", ")
                + example;
        return false;
    }

    const auto range = plainText (record.minimum) + " to " + withUnit (plainText (record.maximum), form.unit);

    if (! isTypedNumber (text, form.unit))
    {
        error = "value of " + name + ": cannot read \"" + text
                + "\"; it takes a normalised value from 0 to 1 or " + "a value from " + range + example;
        return false;
    }

    // The editor clamps typed values silently; here a value out of range is more likely a slip.
    const auto suffix = juce::String (" ") + form.unit;
    const float value = kestrune::parseTypedValue (text, suffix);
    if (value < record.minimum || value > record.maximum)
    {
        error = "value of " + name + ": " + text.trim() + " lies outside " + range + example;
        return false;
    }

    normalised = kestrune::typedTextToNormalised (text, suffix, record);
    return true;
}

juce::String normalisedToValueText (KestruneProcessorCore& processor, int parameterIndex)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const float current = processor.getParameter (parameterIndex);
    if (! juce::isPositiveAndBelow (parameterIndex, processor.getNumParameters()))
        return shortestText (current);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const auto form = processor.getValueTextForm (parameterIndex);

    auto readsBack = [&] (const juce::String& text)
    {
        float n = 0.0f;
        juce::String error;
        return valueTextToNormalised (processor, parameterIndex, text, n, error) && n == current;
    };

    for (const auto& named : form.names)
        if (named.normalised == current)
            return named.name;

    if (form.names.empty())
    {
        KMod_Parameter record = processor.getParameterRecord (parameterIndex);
        record.vstValue = current;
        record.WarpVSTParameter (record.warpType);

        // The engine value in as few decimals as read back exactly, or a neighbouring float that does:
        // warp and unwarp are not exact inverses in single precision.
        for (int step = 0; step <= 16; ++step)
        {
            float candidate = record.value;
            for (int k = 0; k < (step + 1) / 2; ++k)
                candidate = std::nextafter (candidate, step % 2 == 1 ? HUGE_VALF : -HUGE_VALF);

            for (int decimals = 0; decimals <= 9; ++decimals)
            {
                const auto text = withUnit (fixedText (candidate, decimals), form.unit);
                if (readsBack (text))
                    return text;
            }
        }
    }

    // Nine significant digits single out every float.
    return shortestText (current);
}

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    // Help and version answer whatever else the line holds.
    for (const auto& arg : args)
    {
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
    }
    if (options.help || options.version)
        return true;

    juce::StringArray files;
    juce::String outDir;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        auto needValue = [&] (juce::String& value)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            // An empty value, as from an unset shell variable, would otherwise quietly mean "none".
            if (value.trim().isEmpty())
            {
                error = arg + " needs a value, got an empty one";
                return false;
            }
            return true;
        };

        juce::String value;

        if (arg == "--plugin")
        {
            if (! needValue (options.plugin))
                return false;
        }
        else if (arg == "--preset")
        {
            if (! needValue (options.presetFile))
                return false;
        }
        else if (arg == "--write-preset")
        {
            if (! needValue (options.writePresetFile))
                return false;
        }
        else if (arg == "--out-dir")
        {
            if (! needValue (outDir))
                return false;
        }
        else if (arg == "--set")
        {
            if (! needValue (value))
                return false;

            const int eq = value.indexOfChar ('=');
            if (eq <= 0)
            {
                error = "--set expects NAME=VALUE or NAME=VALUE@SECONDS, got \"" + value + "\"";
                return false;
            }

            RenderSetting setting{ value.substring (0, eq), value.substring (eq + 1), -1.0 };

            if (const int at = setting.valueText.lastIndexOfChar ('@'); at >= 0)
            {
                const auto when = setting.valueText.substring (at + 1);
                if (! parseNumber (when, setting.seconds) || setting.seconds < 0.0 || setting.seconds > 1.0e7)
                {
                    error =
                        "--set " + value + ": the time after @ must be seconds from 0, got \"" + when + "\"";
                    return false;
                }
                setting.valueText = setting.valueText.substring (0, at);
            }

            options.settings.push_back (setting);
        }
        else if (arg == "--seed")
        {
            double n = 0.0;
            if (! needValue (value))
                return false;
            if (! parseNumber (value, n) || n != std::floor (n) || n < 0.0 || n > 4294967295.0)
            {
                error = "--seed needs a whole number from 0 to 4294967295, got \"" + value + "\"";
                return false;
            }
            options.hasSeed = true;
            options.seed = (uint32_t) n;
        }
        else if (arg == "--block")
        {
            double n = 0.0;
            if (! needValue (value))
                return false;
            if (! parseNumber (value, n) || n != std::floor (n) || n < 1.0 || n > 1048576.0)
            {
                error = "--block needs a whole number of samples from 1 to 1048576, got \"" + value + "\"";
                return false;
            }
            options.blockSize = (int) n;
        }
        else if (arg == "--bpm")
        {
            if (! needValue (value))
                return false;
            if (! parseNumber (value, options.bpm) || options.bpm <= 0.0 || options.bpm > 10000.0)
            {
                error = "--bpm needs a tempo above 0 and up to 10000, got \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--tail")
        {
            if (! needValue (value))
                return false;
            if (! parseNumber (value, options.tailSeconds) || options.tailSeconds < 0.0
                || options.tailSeconds > 3600.0)
            {
                error = "--tail needs seconds from 0 to 3600, got \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--list")
        {
            options.list = true;
        }
        else if (arg == "--bypass")
        {
            options.bypass = true;
        }
        else if (arg == "--stats")
        {
            options.stats = true;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option " + arg + "; " + kUsage;
            return false;
        }
        else
        {
            files.add (arg);
        }
    }

    if (options.plugin.isEmpty())
    {
        error = juce::String ("--plugin is required; ") + kUsage;
        return false;
    }

    if (! renderPluginNames().contains (options.plugin))
    {
        error =
            "unknown plug-in \"" + options.plugin + "\"; valid: " + renderPluginNames().joinIntoString (", ");
        return false;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (outDir.isNotEmpty())
    {
        if (files.isEmpty())
        {
            error = "--out-dir needs at least one IN.wav; " + juce::String (kUsage);
            return false;
        }
        options.outDir = cwd.getChildFile (outDir);
        for (const auto& file : files)
            options.inputs.add (cwd.getChildFile (file));
    }
    else if (files.size() == 2)
    {
        options.inputs.add (cwd.getChildFile (files[0]));
        options.output = cwd.getChildFile (files[1]);
    }
    else if (! (files.isEmpty() && (options.list || options.writePresetFile.isNotEmpty())))
    {
        error = juce::String ("expected IN.wav and OUT.wav, or --out-dir DIR with IN.wav files; ") + kUsage;
        return false;
    }

    return true;
}

int runRender (const RenderOptions& options, std::ostream& out, std::ostream& err, RenderTimes* totals)
{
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
    if (! options.inputs.isEmpty())
        pipeline = std::make_unique<RenderPipeline> (chunkFrames (options.blockSize));

    auto buildStart = wallSeconds();
    auto processor = createRenderProcessor (options.plugin);
    if (processor == nullptr)
    {
        err << "kestrune-render: unknown plug-in \"" << options.plugin << "\"\n";
        return 2;
    }

    std::vector<Change> changes;
    if (! resolveSettings (*processor, options.settings, changes, err))
        return 2;

    if (! setUp (*processor, options, changes, err))
        return 1;

    auto buildSeconds = wallSeconds() - buildStart;

    if (options.writePresetFile.isNotEmpty())
    {
        const auto chosen = juce::File::getCurrentWorkingDirectory().getChildFile (options.writePresetFile);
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

    if (options.inputs.isEmpty())
        return 0;

    const bool batch = options.outDir != juce::File();
    if (batch && ! options.outDir.isDirectory() && ! options.outDir.createDirectory().wasOk())
    {
        err << "kestrune-render: cannot create folder " << options.outDir.getFullPathName() << '\n';
        return 1;
    }

    int failures = 0;
    juce::Array<juce::File> planned;

    for (int i = 0; i < options.inputs.size(); ++i)
    {
        const auto& input = options.inputs.getReference (i);
        const auto target = batch ? options.outDir.getChildFile (input.getFileNameWithoutExtension() + ".wav")
                                  : options.output;
        const auto failurePrefix = batch ? input.getFullPathName() + ": " : juce::String();
        const auto progressPrefix = batch ? "file " + juce::String (i + 1) + " of "
                                                + juce::String (options.inputs.size()) + ", "
                                                + input.getFileName() + ": "
                                          : juce::String();

        if (batch)
        {
            const char* clash = target == input                    ? " is the input itself"
                                : options.inputs.contains (target) ? " is another input"
                                : planned.contains (target)        ? " is also another input's output"
                                                                   : nullptr;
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
            if (! setUp (*processor, options, changes, err))
                return 1;
            buildSeconds = wallSeconds() - buildStart;
        }

        RenderTimes times;
        times.buildSeconds = buildSeconds;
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

        if (options.stats)
            out << "  " << fixedText (times.audioSeconds, 3) << " s of audio in "
                << fixedText (times.wallSeconds, 3) << " s ("
                << fixedText (times.audioSeconds / std::max (times.wallSeconds, 1.0e-9), 0)
                << "x realtime); in the plug-in " << fixedText (times.pluginSeconds, 3) << " s, "
                << fixedText (times.pluginCpuSeconds, 3) << " s CPU" << std::endl;
    }

    return failures == 0 ? 0 : 1;
}
