#include "KestruneVst3View.h"

#include "KestruneHostedGui.h"
#include "KestruneVst3Sdk.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace Steinberg;

namespace
{
/** How often the host's run loop lets JUCE catch up with what arrived without waking a descriptor. */
constexpr Linux::TimerInterval kTimerMs = 30;

class View final : public kestrune::vst3::SdkObject<IPlugView, IPlugViewContentScaleSupport,
                                                    Linux::IEventHandler, Linux::ITimerHandler>,
                   private juce::LinuxEventLoopInternal::Listener
{
public:
    explicit View (kestrune::vst3::ViewHost& hostToUse)
        : host (hostToUse)
    {
        host.getOwner().addRef();
    }

    ~View() override
    {
        // Covers a host that drops the view without calling removed. It comes before the release,
        // as deleting the editor still needs the processor, which may go with the last reference.
        detach();
        host.getOwner().release();
    }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override
    {
        return type != nullptr && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                         : kResultFalse;
    }

    tresult PLUGIN_API attached (void* parent, FIDString type) override
    {
        if (parent == nullptr || isPlatformTypeSupported (type) != kResultTrue || window != nullptr)
            return kResultFalse;

        // Without the host's run loop nothing would run JUCE's messages but a thread of our own.
        if (frame == nullptr || frame->queryInterface (Linux::IRunLoop::iid, (void**) &runLoop) != kResultOk
            || runLoop == nullptr)
        {
            runLoop = nullptr;
            return kResultFalse;
        }

        kestrune::openHostedGui();
        window = std::make_unique<kestrune::HostedEditorWindow> (
            host.getProcessor(), parent, scale, [this] (int w, int h) { askHostForSize (w, h); });
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        registerDescriptors();
        runLoop->registerTimer (this, kTimerMs);
        return kResultOk;
    }

    tresult PLUGIN_API removed() override
    {
        if (window == nullptr)
            return kResultFalse;
        detach();
        return kResultOk;
    }

    tresult PLUGIN_API onWheel (float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown (char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp (char16, int16, int16) override { return kResultFalse; }

    tresult PLUGIN_API getSize (ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        if (window != nullptr)
            *size = ViewRect (0, 0, window->getWidth(), window->getHeight());
        else
        {
            // Hosts may ask before attaching, so the size comes from the processor: a uiWidth of
            // 900 at scale 1.5 gives 1350.
            auto& p = host.getProcessor();
            *size = ViewRect (0, 0, juce::roundToInt ((float) p.uiWidth * scale),
                              juce::roundToInt ((float) p.uiHeight * scale));
        }
        return kResultOk;
    }

    tresult PLUGIN_API onSize (ViewRect* newSize) override
    {
        if (newSize == nullptr)
            return kInvalidArgument;
        // An onSize from inside our own resizeView call is passed over, because the window took
        // the requested size before asking.
        if (window != nullptr && ! askingHost)
            window->hostResized (newSize->getWidth(), newSize->getHeight());
        return kResultOk;
    }

    tresult PLUGIN_API onFocus (TBool) override { return kResultOk; }

    tresult PLUGIN_API setFrame (IPlugFrame* newFrame) override
    {
        frame = newFrame;
        return kResultOk;
    }

    tresult PLUGIN_API canResize() override { return kResultTrue; }

    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override
    {
        if (rect == nullptr)
            return kInvalidArgument;
        if (window != nullptr)
        {
            // Only right and bottom change, so the host's origin is kept. Before attaching there
            // is no editor to ask, and the rectangle passes as it is.
            const auto b = window->constrain ({ rect->getWidth(), rect->getHeight() });
            rect->right = rect->left + b.getWidth();
            rect->bottom = rect->top + b.getHeight();
        }
        return kResultTrue;
    }

    tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override
    {
        // The scale is a divisor in hostResized and constrain. Written as a negated comparison,
        // the test turns away NaN along with zero and negatives.
        if (! (factor > 0.0f) || ! std::isfinite (factor))
            return kInvalidArgument;
        scale = factor;
        if (window != nullptr)
            window->setScale (scale);
        return kResultTrue;
    }

    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override
    {
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

    void PLUGIN_API onTimer() override { kestrune::dispatchHostedGuiMessages(); }

private:
    void fdCallbacksChanged() override
    {
        if (runLoop == nullptr)
            return;
        // One call drops every descriptor registered for this handler, so the current list can be
        // added afresh without duplicates.
        runLoop->unregisterEventHandler (this);
        registerDescriptors();
    }

    void registerDescriptors()
    {
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            runLoop->registerEventHandler (this, fd);
    }

    void askHostForSize (int width, int height)
    {
        // A size change set off by the host's answer must not start a second request inside the
        // first.
        if (frame == nullptr || askingHost)
            return;
        const juce::ScopedValueSetter<bool> scope (askingHost, true);
        ViewRect rect (0, 0, width, height);
        frame->resizeView (this, &rect);
    }

    void detach()
    {
        // The window marks the attached state, so a second call, from the destructor after
        // removed, does nothing.
        if (window == nullptr)
            return;
        // Deregistered first, so descriptors that close with the window cannot reach
        // fdCallbacksChanged. The run loop lets go of this object before its reference is
        // released, and the window goes before the GUI it needs.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        runLoop->unregisterTimer (this);
        runLoop->unregisterEventHandler (this);
        runLoop->release();
        runLoop = nullptr;
        window.reset();
        kestrune::closeHostedGui();
    }

    kestrune::vst3::ViewHost& host;
    IPlugFrame* frame = nullptr;
    Linux::IRunLoop* runLoop = nullptr;
    std::unique_ptr<kestrune::HostedEditorWindow> window;
    float scale = 1.0f;
    bool askingHost = false;
};
} // namespace

namespace kestrune::vst3
{
// The new view's one reference passes to the caller; the last release deletes the view.
IPlugView* createView (ViewHost& host) { return new View (host); }
} // namespace kestrune::vst3
