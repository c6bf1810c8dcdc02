#pragma once

#include "KestruneClapExtensions.h"

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <memory>

class KestruneProcessorCore;

namespace kestrune::clap
{
/** The editor of one instance as an X11-embedded CLAP GUI. JUCE's GUI exists only between
    set_parent and destroy, and its messages run from the host's timer and its watch on JUCE's
    file descriptors: without both host extensions create refuses, as only a thread of our own
    could run them. Main thread only. */
class Gui
{
public:
    Gui (KestruneProcessorCore& processor, const clap_host_t* host);
    ~Gui();

    static bool isApiSupported (const char* api, bool isFloating) noexcept;
    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (uint32_t* width, uint32_t* height) const;
    bool getResizeHints (clap_gui_resize_hints_t* hints) const;
    bool adjustSize (uint32_t* width, uint32_t* height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t* window);
    bool show();
    bool hide();

    void onTimer (clap_id timer);
    void onFd (int fd, int flags);

private:
    class Window;
    std::unique_ptr<Window> window;
};
} // namespace kestrune::clap
