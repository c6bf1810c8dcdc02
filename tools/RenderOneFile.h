#pragma once

// The render of one file: reading, processing in host blocks with the timed settings, writing, and
// the progress and times of it.

#include "KestruneProcessorCore.h"
#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

class RenderPipeline;

namespace kestrune::render
{
/** A --set resolved against the processor. */
struct RenderChange
{
    int index;
    float normalised;
    /** Seconds into the render; negative for a setting made before it. */
    double seconds;
    /** As the user wrote it, for messages. */
    juce::String text;
};

} // namespace kestrune::render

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

namespace kestrune::render
{
/** Seconds on a steady clock. */
double wallSeconds() noexcept;

/** Frames per chunk of file I/O for a host block size. */
int chunkFrames (int block) noexcept;

/** Renders one file. On failure prints one line, starting with failurePrefix, and leaves no output. */
bool renderFile (KestruneProcessorCore& processor, RenderPipeline& pipeline, const RenderOptions& options,
                 const std::vector<RenderChange>& changes, const juce::File& input, const juce::File& target,
                 const juce::String& failurePrefix, const juce::String& progressPrefix, std::ostream& err,
                 RenderTimes& times);
} // namespace kestrune::render
