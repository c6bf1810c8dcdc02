#pragma once

#include <pluginterfaces/base/ipluginbase.h>

/** The factory of the plug-in this wrapper was built for; KESTRUNE_VST3_FACTORY names it, so that
    both plug-ins' wrappers can live in one test binary. */
Steinberg::IPluginFactory* KESTRUNE_VST3_FACTORY();
