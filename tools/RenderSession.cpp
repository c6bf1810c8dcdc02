#include "RenderSession.h"

#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "KestrunePresetLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <unistd.h>

namespace
{
const char* const kUsage = "usage: kestrune-render --plugin driftloom|gloamdeep [--preset FILE] "
                           "[--set NAME=VALUE]... [--write-preset FILE] [--block N] [--bpm B] "
                           "[--tail SECONDS] [--list] [IN.wav OUT.wav]";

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

int findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (int i = 0; i < processor.getNumParameters(); ++i)
        if (processor.getParameterName (i) == name)
            return i;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    return -1;
}

juce::String parameterNames (juce::AudioProcessor& processor)
{
    juce::StringArray names;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (int i = 0; i < processor.getNumParameters(); ++i)
        names.add (processor.getParameterName (i));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    return names.joinIntoString (", ");
}

/** The shortest decimal text that reads back as the same float. */
std::string shortestText (float value)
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

void listParameters (juce::AudioProcessor& processor, std::ostream& out)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (int i = 0; i < processor.getNumParameters(); ++i)
        out << i << '\t' << processor.getParameterName (i) << '\t'
            << shortestText (processor.getParameter (i)) << '\t' << processor.getParameterText (i) << '\n';
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

class ProgressLine
{
public:
    ProgressLine (std::ostream& stream, juce::int64 total)
        : err (stream)
        , totalSamples (total)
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
            err << '\r' << percent << " %" << std::flush;
        }
    }

    void finish()
    {
        if (enabled && lastPercent >= 0)
            err << '\r' << "      " << '\r' << std::flush;
    }

private:
    std::ostream& err;
    juce::int64 totalSamples;
    bool enabled;
    int lastPercent = -1;
};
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

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    juce::StringArray files;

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
        else if (arg == "--set")
        {
            if (! needValue (value))
                return false;

            const int eq = value.indexOfChar ('=');
            double v = 0.0;
            if (eq <= 0)
            {
                error = "--set expects NAME=VALUE, got \"" + value + "\"";
                return false;
            }
            const auto valueText = value.substring (eq + 1);
            if (! parseNumber (valueText, v))
            {
                error = "value of " + value.substring (0, eq) + " is not a number: \"" + valueText + "\"";
                return false;
            }
            if (v < 0.0 || v > 1.0)
            {
                error = "value of " + value.substring (0, eq) + " must lie in 0..1, got " + valueText.trim();
                return false;
            }
            options.settings.emplace_back (value.substring (0, eq), (float) v);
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

    if (files.size() == 2)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        options.input = cwd.getChildFile (files[0]);
        options.output = cwd.getChildFile (files[1]);
    }
    else if (! (files.isEmpty() && (options.list || options.writePresetFile.isNotEmpty())))
    {
        error = juce::String ("expected IN.wav and OUT.wav; ") + kUsage;
        return false;
    }

    return true;
}

int runRender (const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    auto processor = createRenderProcessor (options.plugin);
    if (processor == nullptr)
    {
        err << "kestrune-render: unknown plug-in \"" << options.plugin << "\"\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.presetFile.isNotEmpty()
        && ! processor->setStateFromFile (cwd.getChildFile (options.presetFile)))
    {
        err << "kestrune-render: cannot read " << options.presetFile << " as a preset of "
            << processor->getName() << '\n';
        return 1;
    }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (const auto& [name, value] : options.settings)
    {
        const int index = findParameter (*processor, name);
        if (index < 0)
        {
            err << "kestrune-render: unknown parameter \"" << name
                << "\"; valid: " << parameterNames (*processor) << '\n';
            return 2;
        }
        processor->setParameter (index, value);
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    if (options.writePresetFile.isNotEmpty())
    {
        const auto chosen = cwd.getChildFile (options.writePresetFile);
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

    if ((options.list || options.writePresetFile.isNotEmpty()) && options.input == juce::File())
        return 0;

    if (! options.input.existsAsFile())
    {
        err << "kestrune-render: cannot read input " << options.input.getFullPathName() << '\n';
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
    {
        err << "kestrune-render: not an audio file JUCE can read: " << options.input.getFullPathName()
            << '\n';
        return 1;
    }

    const int inChannels = (int) reader->numChannels;
    const double rate = reader->sampleRate;

    if (inChannels < 1 || inChannels > 2)
    {
        err << "kestrune-render: input must be mono or stereo, it has " << inChannels << " channels\n";
        return 1;
    }
    if (! (rate >= 1000.0 && rate <= 768000.0))
    {
        err << "kestrune-render: unsupported sample rate " << rate << " Hz\n";
        return 1;
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    if (! processor->setBusesLayout (layout))
    {
        err << "kestrune-render: the plug-in refuses a " << (inChannels == 1 ? "mono" : "stereo")
            << " input with a stereo output\n";
        return 1;
    }

    const auto target = options.output;
    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
    {
        err << "kestrune-render: cannot write output " << target.getFullPathName() << '\n';
        return 1;
    }

    // Written beside the target and moved over it at the end: a failed run leaves no partial file.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".part");
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp);
        if (! stream->openedOk() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
        {
            err << "kestrune-render: cannot write output " << target.getFullPathName() << '\n';
            stream.reset();
            temp.deleteFile();
            return 1;
        }

        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        if (writer == nullptr)
        {
            err << "kestrune-render: cannot write output " << target.getFullPathName() << '\n';
            stream.reset();
            temp.deleteFile();
            return 1;
        }
        stream.release();
    }

    const int block = options.blockSize;
    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.bpm > 0.0)
    {
        playHead = std::make_unique<FixedTempoPlayHead> (options.bpm);
        processor->setPlayHead (playHead.get());
    }

    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 totalLength = inputLength + (juce::int64) std::llround (options.tailSeconds * rate);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    ProgressLine progress (err, totalLength);
    bool ok = true;

    for (juce::int64 pos = 0; pos < totalLength && ok; pos += block)
    {
        const int n = (int) std::min<juce::int64> (block, totalLength - pos);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();

        if (pos < inputLength)
        {
            const int fromFile = (int) std::min<juce::int64> (n, inputLength - pos);
            ok = reader->read (&buffer, 0, fromFile, pos, true, inChannels == 2);
            if (inChannels == 1)
                buffer.clear (1, 0, n);
        }

        processor->processBlock (buffer, midi);
        if (playHead != nullptr)
            playHead->advance (n);

        ok = ok && writer->writeFromAudioSampleBuffer (buffer, 0, n);
        progress.update (pos + n);
    }

    progress.finish();
    processor->releaseResources();
    processor->setPlayHead (nullptr);

    ok = writer->flush() && ok;
    writer.reset();

    if (! ok || ! temp.moveFileTo (target))
    {
        temp.deleteFile();
        err << "kestrune-render: failed while writing " << target.getFullPathName() << '\n';
        return 1;
    }

    out << "wrote " << target.getFullPathName() << '\n';
    return 0;
}
