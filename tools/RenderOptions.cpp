#include "RenderOptions.h"

#include "RenderSession.h"
#include "RenderValueText.h"

#include <cmath>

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

using kestrune::render::parseNumber;

namespace
{
const char* const kUsage = "usage: kestrune-render --plugin driftloom|gloamdeep [options] "
                           "[IN.wav OUT.wav | --out-dir DIR IN.wav...]; --help lists the options";
} // namespace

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

        // The option's value as a whole number from lo to hi; otherwise false, with what it needs.
        auto wholeNumber = [&] (double lo, double hi, const char* needs, double& n)
        {
            if (! needValue (value))
                return false;
            if (! parseNumber (value, n) || n != std::floor (n) || n < lo || n > hi)
            {
                error = arg + " needs " + needs + ", got \"" + value + "\"";
                return false;
            }
            return true;
        };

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
            if (! wholeNumber (0.0, 4294967295.0, "a whole number from 0 to 4294967295", n))
                return false;
            options.hasSeed = true;
            options.seed = (uint32_t) n;
        }
        else if (arg == "--block")
        {
            double n = 0.0;
            if (! wholeNumber (1.0, 1048576.0, "a whole number of samples from 1 to 1048576", n))
                return false;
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
