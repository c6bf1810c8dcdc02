#pragma once

// The command line of kestrune-render: what an invocation asks for, and how it is read.

#include <juce_core/juce_core.h>

#include <cstdint>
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
