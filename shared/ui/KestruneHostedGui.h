#pragma once

namespace kestrune
{
/** JUCE's GUI for our own format wrappers: up for the first editor a host opens and down with the
    last, with its timer thread and its connection to the display, so that a loaded plug-in without
    an editor runs no thread of ours. Call both from the host's GUI thread, in pairs. */
void openHostedGui();
void closeHostedGui();
} // namespace kestrune
