#include "KestruneX11Atoms.h"

#if defined(__unix__) && ! defined(__APPLE__)
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace kestrune
{
namespace
{
/** A symbol of a library opened at run time, as the function type the header declares. */
template <typename Function>
Function* symbol (void* library, const char* name)
{
    Function* function = nullptr;
    if (void* address = dlsym (library, name))
        std::memcpy (&function, &address, sizeof (function));
    return function;
}
} // namespace

void makeWindowProtocolAtoms()
{
    // JUCE looks these up only if they exist, then names them unchecked: as its window's
    // protocols property and as the state property its minimised check reads. A bare server (no
    // window manager, no client that made them yet) has none, so those requests carry atom None,
    // and Xlib's default error handler, which a plain host keeps, ends the host. Any client that
    // sets its window protocols makes these atoms; we make them from a short connection of our
    // own. The host's connection (it made our parent window) keeps the server from resetting, so
    // they outlive ours.
    //
    // The library is opened at run time, as JUCE opens it, so that a host without X can still
    // load the plug-in.
    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return;

    auto* openDisplay = symbol<decltype (XOpenDisplay)> (library, "XOpenDisplay");
    auto* internAtom = symbol<decltype (XInternAtom)> (library, "XInternAtom");
    auto* closeDisplay = symbol<decltype (XCloseDisplay)> (library, "XCloseDisplay");

    if (openDisplay != nullptr && internAtom != nullptr && closeDisplay != nullptr)
    {
        // The same display JUCE opens.
        const char* name = std::getenv ("DISPLAY");
        if (Display* display = openDisplay (name != nullptr && *name != '\0' ? name : ":0.0"))
        {
            for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE" })
                internAtom (display, atom, False);
            closeDisplay (display);
        }
    }

    dlclose (library);
}
} // namespace kestrune
#else
namespace kestrune
{
void makeWindowProtocolAtoms() {}
} // namespace kestrune
#endif
