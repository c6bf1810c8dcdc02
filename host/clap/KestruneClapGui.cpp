#include "KestruneClapGui.h"

#include "KestruneHostedGui.h"
#include "KestruneProcessorCore.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace kestrune::clap
{
namespace
{
/** How often the host's timer lets JUCE catch up with what arrived without waking a descriptor. */
constexpr uint32_t kTimerMs = 30;
} // namespace

/** What the GUI keeps between create and destroy, and the editor while a parent window exists. */
class Gui::Window final : private juce::LinuxEventLoopInternal::Listener
{
public:
    Window (KestruneProcessorCore& processorToUse, const clap_host_t* hostToUse)
        : processor (processorToUse)
        , host (hostToUse)
    {
        if (host->get_extension != nullptr)
        {
            hostGui = static_cast<const clap_host_gui_t*> (host->get_extension (host, CLAP_EXT_GUI));
            timers = static_cast<const clap_host_timer_support_t*> (
                host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));
            fds = static_cast<const clap_host_posix_fd_support_t*> (
                host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));
        }
    }

    ~Window() override { destroy(); }

    bool hostRunsUs() const noexcept
    {
        return timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr
               && fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr;
    }

    bool created = false;
    float scale = 1.0f;

    bool attach (void* parent)
    {
        if (editor != nullptr || parent == nullptr)
            return false;

        openHostedGui();
        editor = std::make_unique<HostedEditorWindow> (processor, parent, scale,
                                                       [this] (int w, int h) { askHostForSize (w, h); });
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        registerDescriptors();
        if (! timers->register_timer (host, kTimerMs, &timer))
            timer = CLAP_INVALID_ID;
        return true;
    }

    void destroy()
    {
        if (editor == nullptr)
            return;
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        if (timer != CLAP_INVALID_ID)
            timers->unregister_timer (host, timer);
        timer = CLAP_INVALID_ID;
        unregisterDescriptors();
        editor.reset();
        closeHostedGui();
    }

    std::pair<int, int> size() const
    {
        if (editor != nullptr)
            return { editor->getWidth(), editor->getHeight() };
        return { juce::roundToInt ((float) processor.uiWidth * scale),
                 juce::roundToInt ((float) processor.uiHeight * scale) };
    }

    /** The largest size within proposed that the editor takes. */
    juce::Rectangle<int> constrain (juce::Rectangle<int> proposed) const
    {
        if (editor == nullptr)
            return proposed;
        // A fixed shape is fitted inside the host's box first, so the answer never outgrows it.
        if (const double ratio = editor->fixedAspectRatio(); ratio > 0.0)
        {
            const int w = std::min (proposed.getWidth(), juce::roundToInt (proposed.getHeight() * ratio));
            proposed = { std::max (1, w), std::max (1, juce::roundToInt (w / ratio)) };
        }
        return editor->constrain (proposed);
    }

    double aspectRatio() const { return editor != nullptr ? editor->fixedAspectRatio() : 0.0; }

    void setScale (float newScale)
    {
        scale = newScale;
        if (editor != nullptr)
            editor->setScale (scale);
    }

    void hostResized (int width, int height)
    {
        if (editor != nullptr && ! askingHost)
            editor->hostResized (width, height);
    }

    void setVisible (bool visible)
    {
        if (editor != nullptr)
            editor->setVisible (visible);
    }

    void onTimer (clap_id id)
    {
        if (editor != nullptr && id == timer)
            dispatchHostedGuiMessages();
    }

    void onFd (int fd)
    {
        if (editor != nullptr)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

private:
    void fdCallbacksChanged() override
    {
        unregisterDescriptors();
        registerDescriptors();
    }

    void registerDescriptors()
    {
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (fds->register_fd (host, fd, CLAP_POSIX_FD_READ))
                registered.push_back (fd);
    }

    void unregisterDescriptors()
    {
        for (const int fd : registered)
            fds->unregister_fd (host, fd);
        registered.clear();
    }

    void askHostForSize (int width, int height)
    {
        if (hostGui == nullptr || hostGui->request_resize == nullptr || askingHost)
            return;
        const juce::ScopedValueSetter<bool> scope (askingHost, true);
        hostGui->request_resize (host, (uint32_t) std::max (1, width), (uint32_t) std::max (1, height));
    }

    KestruneProcessorCore& processor;
    const clap_host_t* host;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    std::unique_ptr<HostedEditorWindow> editor;
    std::vector<int> registered;
    clap_id timer = CLAP_INVALID_ID;
    bool askingHost = false;
};

Gui::Gui (KestruneProcessorCore& processor, const clap_host_t* host)
    : window (std::make_unique<Window> (processor, host))
{
}

Gui::~Gui() = default;

bool Gui::isApiSupported (const char* api, bool isFloating) noexcept
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

bool Gui::create (const char* api, bool isFloating)
{
    // Without the host's timer and descriptor watch nothing but a thread of our own would run JUCE.
    if (! isApiSupported (api, isFloating) || window->created || ! window->hostRunsUs())
        return false;
    window->created = true;
    return true;
}

void Gui::destroy()
{
    window->destroy();
    window->created = false;
}

bool Gui::setScale (double scale)
{
    if (! window->created || ! std::isfinite (scale) || scale <= 0.0 || scale > 16.0)
        return false;
    window->setScale ((float) scale);
    return true;
}

bool Gui::getSize (uint32_t* width, uint32_t* height) const
{
    if (! window->created || width == nullptr || height == nullptr)
        return false;
    const auto [w, h] = window->size();
    *width = (uint32_t) std::max (1, w);
    *height = (uint32_t) std::max (1, h);
    return true;
}

bool Gui::getResizeHints (clap_gui_resize_hints_t* hints) const
{
    if (! window->created || hints == nullptr)
        return false;
    *hints = {};
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    if (const double ratio = window->aspectRatio(); ratio > 0.0)
    {
        hints->preserve_aspect_ratio = true;
        hints->aspect_ratio_width = (uint32_t) juce::roundToInt (ratio * 10000.0);
        hints->aspect_ratio_height = 10000;
    }
    return true;
}

bool Gui::adjustSize (uint32_t* width, uint32_t* height) const
{
    if (! window->created || width == nullptr || height == nullptr)
        return false;
    const auto limit = [] (uint32_t v) { return (int) std::min<uint32_t> (v, 1u << 15); };
    const auto b = window->constrain ({ limit (*width), limit (*height) });
    *width = (uint32_t) std::max (1, b.getWidth());
    *height = (uint32_t) std::max (1, b.getHeight());
    return true;
}

bool Gui::setSize (uint32_t width, uint32_t height)
{
    if (! window->created)
        return false;
    const auto b = window->constrain (
        { (int) std::min<uint32_t> (width, 1u << 15), (int) std::min<uint32_t> (height, 1u << 15) });
    window->hostResized (b.getWidth(), b.getHeight());
    return true;
}

bool Gui::setParent (const clap_window_t* parent)
{
    if (! window->created || parent == nullptr || ! isApiSupported (parent->api, false) || parent->x11 == 0)
        return false;
    return window->attach ((void*) (uintptr_t) parent->x11);
}

bool Gui::show()
{
    window->setVisible (true);
    return window->created;
}

bool Gui::hide()
{
    window->setVisible (false);
    return window->created;
}

void Gui::onTimer (clap_id timer) { window->onTimer (timer); }

void Gui::onFd (int fd, int) { window->onFd (fd); }
} // namespace kestrune::clap
