#include "KestruneHostedGui.h"

#include "KestruneProcessorCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
namespace
{
// Only the host's GUI thread touches it, and each binary has its own.
int numOpenEditors = 0;
} // namespace

void openHostedGui()
{
    if (numOpenEditors++ == 0)
        juce::initialiseJuce_GUI();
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
} // namespace kestrune
