#include "KestruneDriftloom.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KestruneDriftloom(); }
