#include "KestruneHostedGui.h"

#include "KestruneEditorShell.h"
#include "KestruneProcessorCore.h"
#include "KestruneX11Atoms.h"

namespace juce
{
// JUCE's Linux message loop, one message at a time; false when none was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune
{
namespace
{
// Only the host's GUI thread touches it, and each binary has its own.
int numOpenEditors = 0;

/** The limits the editor's own resize corner keeps to, where the editor has one. */
const juce::ComponentBoundsConstrainer* constrainerOf (juce::AudioProcessorEditor* editor)
{
    if (auto* shell = dynamic_cast<KestruneEditorShell*> (editor))
        return &shell->getConstrainer();
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}
} // namespace

void openHostedGui()
{
    if (numOpenEditors++ == 0)
    {
        makeWindowProtocolAtoms();
        juce::initialiseJuce_GUI();
    }
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    KestruneProcessorCore::noteMessageThread();
}

void closeHostedGui()
{
    if (--numOpenEditors == 0)
    {
        KestruneProcessorCore::forgetMessageThread();
        juce::shutdownJuce_GUI();
    }
}

void dispatchHostedGuiMessages()
{
#if JUCE_LINUX || JUCE_BSD
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
#endif
}

HostedEditorWindow::HostedEditorWindow (KestruneProcessorCore& processorToUse, void* parent, float scaleToUse,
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

HostedEditorWindow::~HostedEditorWindow()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.getComponent());
        delete editor.getComponent();
    }
}

void HostedEditorWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void HostedEditorWindow::hostResized (int width, int height)
{
    const juce::ScopedValueSetter<bool> scope (resizingFromHost, true);
    setSize (width, height);
    if (editor != nullptr)
        editor->setSize (juce::roundToInt ((float) width / scale), juce::roundToInt ((float) height / scale));
}

void HostedEditorWindow::setScale (float newScale)
{
    scale = newScale;
    if (editor != nullptr)
        editor->setScaleFactor (scale);
    fitToEditor();
    requestSize (getWidth(), getHeight());
}

juce::Rectangle<int> HostedEditorWindow::constrain (juce::Rectangle<int> proposed) const
{
    const auto* constrainer = constrainerOf (editor.getComponent());
    if (constrainer == nullptr || editor == nullptr)
        return proposed;

    auto bounds = juce::Rectangle<int> (juce::roundToInt ((float) proposed.getWidth() / scale),
                                        juce::roundToInt ((float) proposed.getHeight() / scale));
    const auto previous = editor->getLocalBounds();
    const juce::Rectangle<int> limits (0, 0, 1 << 15, 1 << 15);
    // Checking a size changes nothing in the constrainer; JUCE only lacks the const.
    const_cast<juce::ComponentBoundsConstrainer*> (constrainer)
        ->checkBounds (bounds, previous, limits, false, false, true, true);
    return { juce::roundToInt ((float) bounds.getWidth() * scale),
             juce::roundToInt ((float) bounds.getHeight() * scale) };
}

double HostedEditorWindow::fixedAspectRatio() const
{
    const auto* constrainer = constrainerOf (editor.getComponent());
    return constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
}

void HostedEditorWindow::fitToEditor()
{
    if (editor != nullptr)
        setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
}

void HostedEditorWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor's own resize corner or size menu: the host's frame follows.
    if (! wasResized || resizingFromHost)
        return;
    fitToEditor();
    requestSize (getWidth(), getHeight());
}
} // namespace kestrune
