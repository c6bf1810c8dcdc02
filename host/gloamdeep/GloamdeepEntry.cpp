#include "KestruneGloamdeep.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KestruneGloamdeep(); }
