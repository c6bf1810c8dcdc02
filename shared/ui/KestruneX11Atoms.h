#pragma once

namespace kestrune
{
/** Makes sure the display the editor opens on has the client atoms JUCE's windows name, so that
    no request of ours carries atom None. Call before JUCE's GUI comes up; does nothing without a
    display or an X library. */
void makeWindowProtocolAtoms();
} // namespace kestrune
