#include "KestruneProcessorState.h"

#include <cmath>

namespace kestrune::state
{
ProcessorStateTarget::ProcessorStateTarget (juce::AudioProcessor& processorToUse,
                                            juce::ChangeBroadcaster& broadcasterToUse,
                                            juce::String& presetNameToUse, bool& mixLockToUse,
                                            int32_t& uiWidthToUse, int32_t& uiHeightToUse,
                                            std::function<void()> snapDelaySmoothingToUse)
    : StateTarget (presetNameToUse, mixLockToUse, uiWidthToUse, uiHeightToUse)
    , processor (processorToUse)
    , broadcaster (broadcasterToUse)
    , snap (std::move (snapDelaySmoothingToUse))
{
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

float ProcessorStateTarget::getParameter (int index) { return processor.getParameter (index); }

void ProcessorStateTarget::setParameter (int index, float value) { processor.setParameter (index, value); }

void ProcessorStateTarget::setParameterAsGesture (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);

    processor.beginParameterChangeGesture (index);
    processor.setParameterNotifyingHost (index, value);
    processor.endParameterChangeGesture (index);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ProcessorStateTarget::sendChangeMessage() { broadcaster.sendChangeMessage(); }

void ProcessorStateTarget::snapDelaySmoothing()
{
    if (snap)
        snap();
}
} // namespace kestrune::state
