#include "KestruneLv2State.h"

#include "KestruneStateDocument.h"

#include <cstring>

namespace kestrune::lv2
{
namespace
{
constexpr size_t kMaxDocumentBytes = kestrune::state::DocumentLimits::maxTextBytes;
/** A host-state blob is the document after an eight-byte header. */
constexpr size_t kMaxBlobBytes = kMaxDocumentBytes + 8;

/** The text under key, or nothing when it is absent, not a string, longer than limit or not UTF-8.
    Hosts may hand back the string with or without its terminating zero; it ends at the first one. */
juce::Optional<juce::String> retrieveText (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                           LV2_URID key, LV2_URID atomString, size_t limit)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, key, &size, &type, &flags));
    if (data == nullptr || type != atomString)
        return {};

    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, size)))
        size = (size_t) (zero - data);

    if (size > limit || ! kestrune::state::isStrictUtf8 (data, size))
        return {};

    return juce::String::fromUTF8 (data, (int) size);
}

/** JUCE's base64 text is the byte count, a dot, then six bits a character. JUCE sizes the block
    from the count alone, so a count no blob of ours could have is refused before anything is
    allocated. */
bool decodeLegacyBlob (const juce::String& text, juce::MemoryBlock& block)
{
    const int dot = text.indexOfChar ('.');
    if (dot < 1 || dot > 9)
        return false;

    const auto count = text.substring (0, dot);
    if (! count.containsOnly ("0123456789") || (size_t) count.getLargeIntValue() > kMaxBlobBytes)
        return false;

    return block.fromBase64Encoding (text);
}
} // namespace

size_t maxLegacyTextBytes() noexcept { return 10 + (kMaxBlobBytes * 4 + 2) / 3; }

LV2_State_Status restoreState (const StateKeys& keys, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle handle, StateRestore& restore)
{
    bool applied = false;
    if (const auto state = retrieveText (retrieve, handle, keys.state, keys.atomString, kMaxDocumentBytes))
        applied = restore.applyDocumentText (*state);
    else if (const auto preset =
                 retrieveText (retrieve, handle, keys.preset, keys.atomString, kMaxDocumentBytes))
        applied = restore.applyPresetText (*preset);
    else if (const auto legacy =
                 retrieveText (retrieve, handle, keys.legacyState, keys.atomString, maxLegacyTextBytes()))
    {
        juce::MemoryBlock block;
        applied = decodeLegacyBlob (*legacy, block)
                  && restore.applyHostBlob (block.getData(), (int) block.getSize());
    }

    return applied ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
}
} // namespace kestrune::lv2
