#pragma once

#include <juce_core/juce_core.h>

namespace rendertest
{
struct ToolResult
{
    int exitCode;
    juce::String output;
};

/** Runs this build's kestrune-render with the arguments and collects what it printed. */
inline ToolResult runRenderTool (const juce::StringArray& args)
{
    juce::StringArray command{ KESTRUNE_RENDER_BINARY };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return { (int) child.getExitCode(), text };
}
} // namespace rendertest
