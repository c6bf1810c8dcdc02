#pragma once

#include "KestruneProcessorCore.h"

#include <pluginterfaces/gui/iplugview.h>

namespace kestrune::vst3
{
/** What an editor view needs of the plug-in that made it. */
class ViewHost
{
public:
    virtual ~ViewHost() = default;
    virtual KestruneProcessorCore& getProcessor() = 0;
    /** Held by the view while it lives, so the plug-in outlives its editor. */
    virtual Steinberg::FUnknown& getOwner() = 0;
};

/** The editor as an X11-embedded view. JUCE's GUI exists only while a view is attached, and its
    messages run from the host's run loop: the view refuses to attach without one. */
Steinberg::IPlugView* createView (ViewHost& host);
} // namespace kestrune::vst3
