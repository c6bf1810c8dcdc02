#pragma once

#include "KestruneProcessorCore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

/** One --set: a parameter, the value as the user wrote it and, for automation, when it applies. */
struct RenderSetting
{
    /** Host parameter name. */
    juce::String name;
    /** A normalised value 0..1 or a value text ("35 %", "Ocho"). */
    juce::String valueText;
    /** Seconds from the start of the render; negative for a setting made before it. */
    double seconds = -1.0;
};

/** What one kestrune-render invocation asks for. */
struct RenderOptions
{
    juce::String plugin;
    juce::String presetFile;
    /** Where to save the settings as a preset file; empty for none. */
    juce::String writePresetFile;
    /** Applied in this order; the timed ones during the render, in time order. */
    std::vector<RenderSetting> settings;
    int blockSize = 512;
    /** Tempo reported by the play head; no play head when 0. */
    double bpm = 0.0;
    double tailSeconds = 0.0;
    bool list = false;
    bool help = false;
    bool version = false;
    /** Run the plug-in's bypass path in place of its processing. */
    bool bypass = false;
    /** Print the render's time and the plug-in's share of it after each file. */
    bool stats = false;
    bool hasSeed = false;
    /** Replaces the clock as the seed of every random source when hasSeed is set. */
    uint32_t seed = 0;
    /** Batch mode when not empty: every input is written here under its own name. */
    juce::File outDir;
    juce::Array<juce::File> inputs;
    /** The output of a single render (no outDir). */
    juce::File output;
};

/** One line per option, for --help. */
extern const char* const kRenderHelp;

/** Parses the command line; on failure returns false with a one-line message in error. */
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

/** The processor class of a plug-in name, or nullptr for an unknown one. */
std::unique_ptr<KestruneProcessorCore> createRenderProcessor (const juce::String& plugin);

/** The plug-in names createRenderProcessor knows. */
juce::StringArray renderPluginNames();

/** The normalised value that --set text stands for: a bare number from 0 to 1 as it is, a name
    the parameter shows, or a number in the parameter's unit converted as the editor converts
    typed text. On failure returns false with a message that names the parameter and gives an
    example. */
bool valueTextToNormalised (KestruneProcessorCore& processor, int parameterIndex, const juce::String& text,
                            float& normalised, juce::String& error);

/** A text that valueTextToNormalised reads back as exactly the parameter's current normalised
    value: its name or its value in the parameter's unit where one does, else the number itself. */
juce::String normalisedToValueText (KestruneProcessorCore& processor, int parameterIndex);

/** Where a render's time went: what --stats prints, and what the benchmarks weigh. */
struct RenderTimes
{
    double audioSeconds = 0.0;
    /** From opening the input to the output in place; the plug-in's construction is not in it. */
    double wallSeconds = 0.0;
    /** Building the plug-in instance and applying the settings, before the file is opened. */
    double buildSeconds = 0.0;
    /** Wall-clock and CPU time of the calling thread in the plug-in's block calls. */
    double pluginSeconds = 0.0, pluginCpuSeconds = 0.0;
};

/** Runs the whole job. Returns the process exit code; messages go to the two streams. The times
    of the files rendered are added to totals when it is given. */
int runRender (const RenderOptions& options, std::ostream& out, std::ostream& err,
               RenderTimes* totals = nullptr);
