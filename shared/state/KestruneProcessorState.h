#pragma once

#include "KestruneStateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kestrune::state
{
/** Connects the document readers to a processor with JUCE's index-based parameter interface. */
class ProcessorStateTarget final : public StateTarget
{
public:
    ProcessorStateTarget (juce::AudioProcessor& processorToUse, juce::ChangeBroadcaster& broadcasterToUse,
                          juce::String& presetNameToUse, bool& mixLockToUse, int32_t& uiWidthToUse,
                          int32_t& uiHeightToUse, std::function<void()> snapDelaySmoothingToUse = {});

    float getParameter (int index) override;
    void setParameter (int index, float value) override;
    /** A value that is not a finite number is skipped, and the host hears the clamped value: hosts
        expect normalised values in 0..1. */
    void setParameterAsGesture (int index, float value) override;
    void sendChangeMessage() override;
    void snapDelaySmoothing() override;

private:
    juce::AudioProcessor& processor;
    juce::ChangeBroadcaster& broadcaster;
    std::function<void()> snap;
};
} // namespace kestrune::state
