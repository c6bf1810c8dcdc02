/*
 * Puts a JUCE editor into an X11 window supplied by the host and runs JUCE's messages from the
 * host's run loop. View is the object the host calls; while attached it owns an EditorWindow,
 * which owns the editor. The host must call setFrame before attached, because the run loop is
 * queried from the frame. Sizes flow both ways, from onSize down to the editor and from the editor
 * up to resizeView, and a flag on each path stops a change from echoing back.
 */
#include "KestruneVst3View.h"

#include "KestruneEditorShell.h"
#include "KestruneHostedGui.h"
#include "KestruneVst3Sdk.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace juce
{
// JUCE's Linux message loop, one message at a time; false when none was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace Steinberg;

namespace
{
/** How often the host's run loop lets JUCE catch up with what arrived without waking a descriptor. */
constexpr Linux::TimerInterval kTimerMs = 30;

/** The limits the editor's own resize corner keeps to, where the editor has one. */
const juce::ComponentBoundsConstrainer* constrainerOf (juce::AudioProcessorEditor* editor)
{
    if (auto* shell = dynamic_cast<kestrune::KestruneEditorShell*> (editor))
        return &shell->getConstrainer();
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

/** The host's window content: the editor, scaled by the host's content scale. */
class EditorWindow final : public juce::Component, private juce::ComponentListener
{
public:
    EditorWindow (KestruneProcessorCore& processorToUse, void* parent, float scaleToUse,
                  std::function<void (int, int)> askHostForSize)
        : processor (processorToUse)
        , scale (scaleToUse)
        , requestSize (std::move (askHostForSize))
    {
        editor = processor.createEditorIfNeeded();
        setOpaque (true);
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->setScaleFactor (scale);
            editor->addComponentListener (this);
        }
        fitToEditor();
        addToDesktop (0, parent);
        setVisible (true);
    }

    ~EditorWindow() override
    {
        if (editor != nullptr)
        {
            // The listener goes first so the dying editor cannot call back, and the processor
            // hears of the deletion while the editor still exists.
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.getComponent());
            delete editor.getComponent();
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** The host set this size (in pixels). */
    void hostResized (int width, int height)
    {
        // Resizing the editor calls componentMovedOrResized at once, which would refit the window
        // and ask the host again. At scale 1.5 a host width of 1201 gives the editor 801, or
        // 1201.5 pixels; the flag lets the host's 1201 stand.
        const juce::ScopedValueSetter<bool> scope (resizingFromHost, true);
        setSize (width, height);
        if (editor != nullptr)
            editor->setSize (juce::roundToInt ((float) width / scale),
                             juce::roundToInt ((float) height / scale));
    }

    void setScale (float newScale)
    {
        scale = newScale;
        if (editor != nullptr)
            editor->setScaleFactor (scale);
        // A new scale alone need not count as a resize of the editor, so the refit and the request
        // are made here.
        fitToEditor();
        requestSize (getWidth(), getHeight());
    }

    /** A size the host proposes, brought within the editor's limits. */
    juce::Rectangle<int> constrain (juce::Rectangle<int> proposed) const
    {
        const auto* constrainer = constrainerOf (editor.getComponent());
        if (constrainer == nullptr || editor == nullptr)
            return proposed;

        // The limits are in the editor's unscaled units, so the proposal is divided by the scale
        // and multiplied back. At scale 2, 1000 pixels become 500; a minimum of 600 raises that to
        // 600, and the host is told 1200.
        auto bounds = juce::Rectangle<int> (juce::roundToInt ((float) proposed.getWidth() / scale),
                                            juce::roundToInt ((float) proposed.getHeight() / scale));
        const auto previous = editor->getLocalBounds();
        // An area this wide leaves only the constrainer's own rules to apply. The last two flags
        // name the bottom and right edges as the moving ones, so the top left corner stays put.
        const juce::Rectangle<int> limits (0, 0, 1 << 15, 1 << 15);
        // Checking a size changes nothing in the constrainer; JUCE only lacks the const.
        const_cast<juce::ComponentBoundsConstrainer*> (constrainer)
            ->checkBounds (bounds, previous, limits, false, false, true, true);
        return { juce::roundToInt ((float) bounds.getWidth() * scale),
                 juce::roundToInt ((float) bounds.getHeight() * scale) };
    }

private:
    void fitToEditor()
    {
        // getBoundsInParent includes the scale transform, so this is the size in host pixels;
        // getWidth alone would be unscaled.
        if (editor != nullptr)
            setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // The editor's own resize corner or size menu: the host's frame follows.
        if (! wasResized || resizingFromHost)
            return;
        fitToEditor();
        requestSize (getWidth(), getHeight());
    }

    KestruneProcessorCore& processor;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    float scale;
    std::function<void (int, int)> requestSize;
    bool resizingFromHost = false;
};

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

        // JUCE's GUI has to be up before the first component is made. The descriptors are
        // registered after the window so that those opened while building it are included.
        kestrune::openHostedGui();
        window = std::make_unique<EditorWindow> (host.getProcessor(), parent, scale,
                                                 [this] (int w, int h) { askHostForSize (w, h); });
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

    void PLUGIN_API onTimer() override
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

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
    // Holds a reference from the query in attached until detach releases it.
    Linux::IRunLoop* runLoop = nullptr;
    std::unique_ptr<EditorWindow> window;
    float scale = 1.0f;
    bool askingHost = false;
};
} // namespace

namespace kestrune::vst3
{
// The new view's one reference passes to the caller; the last release deletes the view.
IPlugView* createView (ViewHost& host) { return new View (host); }
} // namespace kestrune::vst3
