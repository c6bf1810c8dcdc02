#pragma once

// A user's drag in an editor, made with the X server's test extension: included after the JUCE
// headers, since Xlib's macros would break theirs.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kestrune::hosttest
{
/** A press at (x, y), a drag 40 pixels up in steps of 5 and the release, as a mouse makes it. step()
    flushes the display and lets the host's loop run after each event but the release. The caller has
    checked that the server has the extension. */
template <typename Step>
void dragUpFrom (Display* display, int x, int y, Step&& step)
{
    XTestFakeMotionEvent (display, -1, x, y, 0);
    step();
    XTestFakeButtonEvent (display, 1, True, 0);
    step();
    for (int dy = 5; dy <= 40; dy += 5)
    {
        XTestFakeMotionEvent (display, -1, x, y - dy, 0);
        step();
    }
    XTestFakeButtonEvent (display, 1, False, 0);
}
} // namespace kestrune::hosttest
