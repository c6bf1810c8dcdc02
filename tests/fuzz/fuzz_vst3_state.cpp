// What a VST3 host hands setState: our own component state, the JUCE-wrapped releases' framings, a
// whole .vstpreset, or anything else. Whatever is refused changes nothing; whatever is applied is
// sane, and the state the wrapper then writes reads back to the same settings and bypass.

#include "FuzzComponentState.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kestrune::vst3::ComponentState state;
    if (! kestrune::vst3::readComponentState (data, size, state))
        return 0;
    if (state.payload.getSize() > (size_t) std::numeric_limits<int>::max())
        return 0;
    FUZZ_CHECK (state.payload.getSize() <= size);

    checkComponentStateRoundTrip (
        state, [] (const juce::MemoryBlock& saved, kestrune::vst3::ComponentState& reread)
        { return kestrune::vst3::readComponentState (saved.getData(), saved.getSize(), reread); });

    return 0;
}
