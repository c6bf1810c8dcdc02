#pragma once

#include "FuzzStateTarget.h"
#include "KestruneVst3State.h"

/** Applies a read component state as the VST3 and CLAP wrappers do (the same bytes in both formats);
    false when the processor refuses it. */
inline bool applyComponentState (const kestrune::state::PluginDocument& doc, FuzzTarget& target,
                                 const kestrune::vst3::ComponentState& state)
{
    if (state.kind == kestrune::vst3::ComponentState::Kind::document)
        return kestrune::state::setHostStateFromText (doc, target, state.payload.toString());
    return kestrune::state::setHostState (doc, target, state.payload.getData(),
                                          (int) state.payload.getSize());
}

/** A read component state against every plug-in's document, as both wrappers take one: refused, it
    changes nothing; applied, the processor is sane, and what the wrapper then saves, handed to
    reread(saved, state) the way the format's host gives it back, restores the same settings and
    bypass into a fresh processor. */
template <typename Reread>
void checkComponentStateRoundTrip (const kestrune::vst3::ComponentState& state, Reread&& reread)
{
    for (const auto* doc : kFuzzDocuments)
    {
        FuzzProcessor p (*doc);
        const FuzzProcessor before = p;
        FuzzTarget target (p);
        if (! applyComponentState (*doc, target, state))
        {
            FUZZ_CHECK (p.untouchedSince (before));
            continue;
        }
        FUZZ_CHECK (p.isSane());

        const auto text =
            kestrune::state::toBlobText (*kestrune::state::createHostStateElement (*doc, target));
        const auto saved = kestrune::vst3::writeComponentState (text, state.bypassed);

        kestrune::vst3::ComponentState again;
        FUZZ_CHECK (reread (saved, again));
        FUZZ_CHECK (again.bypassed == state.bypassed);
        FuzzProcessor restored (*doc);
        FuzzTarget restoredTarget (restored);
        FUZZ_CHECK (applyComponentState (*doc, restoredTarget, again));
        FUZZ_CHECK (restored.sameSettings (p));
    }
}
