#pragma once

#include "KestruneProcessorCore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

/** What one kestrune-render invocation asks for. */
struct RenderOptions
{
    juce::String plugin;
    juce::String presetFile;
    /** Where to save the settings as a preset file; empty for none. */
    juce::String writePresetFile;
    /** Host parameter names with normalised values, applied in this order. */
    std::vector<std::pair<juce::String, float>> settings;
    int blockSize = 512;
    /** Tempo reported by the play head; no play head when 0. */
    double bpm = 0.0;
    double tailSeconds = 0.0;
    bool list = false;
    juce::File input;
    juce::File output;
};

/** Parses the command line; on failure returns false with a one-line message in error. */
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

/** The processor class of a plug-in name, or nullptr for an unknown one. */
std::unique_ptr<KestruneProcessorCore> createRenderProcessor (const juce::String& plugin);

/** The plug-in names createRenderProcessor knows. */
juce::StringArray renderPluginNames();

/** Runs the whole job. Returns the process exit code; messages go to the two streams. */
int runRender (const RenderOptions& options, std::ostream& out, std::ostream& err);
