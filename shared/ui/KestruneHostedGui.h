#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class KestruneProcessorCore;

namespace kestrune
{
/** JUCE's GUI for our own format wrappers: up for the first editor a host opens and down with the
    last, with its timer thread and its connection to the display, so that a loaded plug-in without
    an editor runs no thread of ours. Call both from the host's GUI thread, in pairs. */
void openHostedGui();
void closeHostedGui();

/** Runs the JUCE messages that are waiting, from a host's timer on its GUI thread. */
void dispatchHostedGuiMessages();

/** The content of a host's window: the processor's editor, embedded in the host's parent window and
    scaled by the host's content scale. Sizes are in the host's pixels. */
class HostedEditorWindow final : public juce::Component, private juce::ComponentListener
{
public:
    /** askHostForSize is called when the editor resizes itself (its resize corner or size menu). */
    HostedEditorWindow (KestruneProcessorCore& processor, void* parent, float scale,
                        std::function<void (int, int)> askHostForSize);
    ~HostedEditorWindow() override;

    void paint (juce::Graphics& g) override;

    /** The host set this size. */
    void hostResized (int width, int height);
    void setScale (float newScale);
    /** A size the host proposes, brought within the editor's limits. */
    juce::Rectangle<int> constrain (juce::Rectangle<int> proposed) const;
    /** The width the editor keeps to a height of 1, or 0 when it keeps none. */
    double fixedAspectRatio() const;

private:
    void fitToEditor();
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

    KestruneProcessorCore& processor;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    float scale;
    std::function<void (int, int)> requestSize;
    bool resizingFromHost = false;
};
} // namespace kestrune
