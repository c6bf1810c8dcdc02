// What a VST3 host hands setState: our own component state, the JUCE-wrapped releases' framings, a
// whole .vstpreset, or anything else. Whatever is refused changes nothing; whatever is applied is
// sane, and the state the wrapper then writes reads back to the same settings and bypass.

#include "FuzzStateTarget.h"
#include "KestruneVst3State.h"

namespace
{
/** Applies a read state as the wrapper's setState does; false when the processor refuses it. */
bool apply (const kestrune::state::PluginDocument& doc, FuzzTarget& target,
            const kestrune::vst3::ComponentState& state)
{
    if (state.kind == kestrune::vst3::ComponentState::Kind::document)
        return kestrune::state::setHostStateFromText (doc, target, state.payload.toString());
    return kestrune::state::setHostState (doc, target, state.payload.getData(),
                                          (int) state.payload.getSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kestrune::vst3::ComponentState state;
    if (! kestrune::vst3::readComponentState (data, size, state))
        return 0;
    if (state.payload.getSize() > (size_t) std::numeric_limits<int>::max())
        return 0;
    FUZZ_CHECK (state.payload.getSize() <= size);

    for (const auto* doc : kFuzzDocuments)
    {
        FuzzProcessor p (*doc);
        const FuzzProcessor before = p;
        FuzzTarget target (p);

        if (! apply (*doc, target, state))
        {
            FUZZ_CHECK (p.untouchedSince (before));
            continue;
        }
        FUZZ_CHECK (p.isSane());

        const auto text =
            kestrune::state::toBlobText (*kestrune::state::createHostStateElement (*doc, target));
        const auto saved = kestrune::vst3::writeComponentState (text, state.bypassed);

        kestrune::vst3::ComponentState reread;
        FUZZ_CHECK (kestrune::vst3::readComponentState (saved.getData(), saved.getSize(), reread));
        FUZZ_CHECK (reread.bypassed == state.bypassed);

        FuzzProcessor restored (*doc);
        FuzzTarget restoredTarget (restored);
        FUZZ_CHECK (apply (*doc, restoredTarget, reread));
        FUZZ_CHECK (restored.sameSettings (p));
    }

    return 0;
}
