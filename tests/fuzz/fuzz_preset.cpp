// Preset file bytes and clipboard text: never a crash, the mix lock always holds, and whatever a
// document applies saves to a preset file and pasted text that apply exactly the same.

#include "FuzzStateTarget.h"

namespace
{
/** Applies an element with the preset rules to a fresh processor with the given mix lock. */
FuzzProcessor applied (const kestrune::state::PluginDocument& doc, const juce::XmlElement& element,
                       bool mixLock, bool& wasApplied)
{
    FuzzProcessor p (doc);
    p.mixLock = mixLock;
    const FuzzProcessor before = p;
    FuzzTarget target (p);
    wasApplied = kestrune::state::applyPreset (doc, target, element);

    if (! wasApplied)
        FUZZ_CHECK (p.untouchedSince (before));
    else
        FUZZ_CHECK (p.isSane() && p.mixLock == mixLock && p.uiWidth == before.uiWidth
                    && p.uiHeight == before.uiHeight);

    if (mixLock)
        FUZZ_CHECK (p.values[(size_t) doc.mixIndex] == before.values[(size_t) doc.mixIndex]);

    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto element = kestrune::state::parseDocumentFileBytes (data, size);

    // Text without a byte-order mark reads the same from a file and from the clipboard.
    const auto* text = reinterpret_cast<const char*> (data);
    if (size >= 2 && (uint8_t) text[0] < 0x80 && (uint8_t) text[1] < 0x80 && size < (1u << 20)
        && kestrune::state::isStrictUtf8 (text, size))
        FUZZ_CHECK ((kestrune::state::parseDocument (juce::String::fromUTF8 (text, (int) size)) == nullptr)
                    == (element == nullptr));

    if (element == nullptr)
        return 0;

    for (const auto* doc : kFuzzDocuments)
    {
        bool locked = false, unlocked = false;
        applied (*doc, *element, true, locked);
        const auto p = applied (*doc, *element, false, unlocked);
        FUZZ_CHECK (locked == unlocked);

        if (! unlocked)
            continue;

        FuzzProcessor source = p;
        FuzzTarget sourceTarget (source);
        const auto saved = kestrune::state::createPresetElement (*doc, sourceTarget);

        const auto fileText = kestrune::state::toPresetFileText (*saved);
        const auto reread =
            kestrune::state::parseDocumentFileBytes (fileText.toRawUTF8(), fileText.getNumBytesAsUTF8());
        FUZZ_CHECK (reread != nullptr);
        bool again = false;
        FUZZ_CHECK (applied (*doc, *reread, false, again).sameSettings (p) && again);

        FuzzProcessor pasted (*doc);
        FuzzTarget pastedTarget (pasted);
        FUZZ_CHECK (kestrune::state::setStateFromClipboardText (*doc, pastedTarget,
                                                                kestrune::state::toClipboardText (*saved)));
        FUZZ_CHECK (pasted.values == p.values && pasted.presetName == p.presetName);
    }

    return 0;
}
