#pragma once

// kestrune-render as a library: the batch run over the inputs. The command line, the value texts
// and the render of one file have their own headers, included here for the tool's users.

#include "KestruneProcessorCore.h"
#include "RenderOneFile.h"
#include "RenderOptions.h"
#include "RenderValueText.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>

/** The processor class of a plug-in name, or nullptr for an unknown one. */
std::unique_ptr<KestruneProcessorCore> createRenderProcessor (const juce::String& plugin);

/** The plug-in names createRenderProcessor knows. */
juce::StringArray renderPluginNames();

/** Runs the whole job. Returns the process exit code; messages go to the two streams. The times
    of the files rendered are added to totals when it is given. */
int runRender (const RenderOptions& options, std::ostream& out, std::ostream& err,
               RenderTimes* totals = nullptr);
