// What an LV2 host hands back under our state keys: any type, size and bytes. Whatever is refused
// changes nothing; whatever is applied is sane, and stores and restores exactly.
//
// The first byte says where the rest goes: bits 0-1 pick the key (state, preset, the earlier
// build's StateString, or all three), bit 2 gives the value a type other than a string, bit 3 has the
// host lose the value.

#include "FuzzStateTarget.h"
#include "KestruneLv2State.h"

namespace
{
enum Urid : LV2_URID
{
    kState = 1,
    kPreset,
    kLegacyState,
    kAtomString,
    kAtomChunk
};

constexpr kestrune::lv2::StateKeys kKeys{ kState, kPreset, kLegacyState, kAtomString };

/** A host's store: one value under some of the keys. */
struct HostStore
{
    const void* data = nullptr;
    size_t size = 0;
    LV2_URID type = kAtomString;
    bool keys[kLegacyState + 1] = {};

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                 uint32_t* flags)
    {
        const auto& store = *static_cast<const HostStore*> (handle);
        if (key > kLegacyState || ! store.keys[key])
            return nullptr;
        *size = store.size;
        *type = store.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return store.data;
    }
};

/** The processor's restore paths, on a fuzz processor. */
class Restore final : public kestrune::lv2::StateRestore
{
public:
    Restore (const kestrune::state::PluginDocument& d, FuzzTarget& t)
        : doc (d)
        , target (t)
    {
    }

    bool applyDocumentText (const juce::String& text) override
    {
        return kestrune::state::setHostStateFromText (doc, target, text);
    }
    bool applyPresetText (const juce::String& text) override
    {
        return kestrune::state::setStateFromPresetText (doc, target, text);
    }
    bool applyHostBlob (const void* data, int size) override
    {
        return kestrune::state::setHostState (doc, target, data, size);
    }

private:
    const kestrune::state::PluginDocument& doc;
    FuzzTarget& target;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    HostStore store;
    const uint32_t where = data[0] & 3u;
    for (uint32_t key = kState; key <= kLegacyState; ++key)
        store.keys[key] = where == 3 || where == key - kState;
    store.type = (data[0] & 4) != 0 ? (LV2_URID) kAtomChunk : (LV2_URID) kAtomString;
    store.data = (data[0] & 8) != 0 ? nullptr : data + 1;
    store.size = size - 1;

    for (const auto* doc : kFuzzDocuments)
    {
        FuzzProcessor p (*doc);
        const FuzzProcessor before = p;
        FuzzTarget target (p);
        Restore restore (*doc, target);

        if (kestrune::lv2::restoreState (kKeys, HostStore::retrieve, &store, restore) != LV2_STATE_SUCCESS)
        {
            FUZZ_CHECK (p.untouchedSince (before));
            continue;
        }

        FUZZ_CHECK (store.type == kAtomString && store.data != nullptr);
        FUZZ_CHECK (p.isSane());

        // What the plug-in stores for this state restores the same settings.
        const auto text =
            kestrune::state::toBlobText (*kestrune::state::createHostStateElement (*doc, target));
        HostStore saved;
        saved.data = text.toRawUTF8();
        saved.size = text.getNumBytesAsUTF8() + 1;
        saved.keys[kState] = true;

        FuzzProcessor restored (*doc);
        FuzzTarget restoredTarget (restored);
        Restore again (*doc, restoredTarget);
        FUZZ_CHECK (kestrune::lv2::restoreState (kKeys, HostStore::retrieve, &saved, again)
                    == LV2_STATE_SUCCESS);
        FUZZ_CHECK (restored.sameSettings (p));
    }

    return 0;
}
