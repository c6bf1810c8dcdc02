#pragma once

#include <juce_core/juce_core.h>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

/** The LV2 state restore without the plug-in around it, so what a host hands back can be tested and
    fuzzed with the state code alone. */
namespace kestrune::lv2
{
/** The processor's restore paths; each returns false, changing nothing, for what it cannot apply. */
struct StateRestore
{
    virtual ~StateRestore() = default;
    virtual bool applyDocumentText (const juce::String& text) = 0;
    virtual bool applyPresetText (const juce::String& text) = 0;
    virtual bool applyHostBlob (const void* data, int sizeInBytes) = 0;
};

struct StateKeys
{
    LV2_URID state, preset, legacyState, atomString;
};

/** Legacy text longer than this cannot be the base64 of a blob we wrote, so it is refused unread. */
size_t maxLegacyTextBytes() noexcept;

/** Applies the first of our keys the host holds as a string (the state, else a factory preset, else
    the earlier build's base64 blob). A value of any other type, too long, not UTF-8 or not ours is
    refused with LV2_STATE_ERR_NO_PROPERTY and the settings stay as they were. */
LV2_State_Status restoreState (const StateKeys& keys, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle handle, StateRestore& restore);
} // namespace kestrune::lv2
