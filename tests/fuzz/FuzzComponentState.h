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
