#pragma once

#include "KestruneParameterTable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** The one settings document behind host state, preset files and clipboard text.

    Everything here needs only juce_core, so the readers can be fuzzed without a processor.
    Input from a host, a file or the clipboard is untrusted: the parsers refuse anything that is
    not one element with attributes (child elements, DTDs, truncated or oversized text, invalid
    UTF-8) before JUCE's parser sees it.
*/
namespace kestrune::state
{
/** Refusal limits for incoming documents. Our own documents are under 1 KB. */
struct DocumentLimits
{
    /** Bytes of document text. */
    static constexpr size_t maxTextBytes = 64 * 1024;
    /** UTF-8 bytes of one attribute value. */
    static constexpr size_t maxAttributeBytes = 1024;
};

/** Editor sizes a state may restore; anything else is clamped into this range. */
struct EditorSizeRange
{
    int minWidth, maxWidth, minHeight, maxHeight;
};

/** What a state restore or a preset file does to smoothed values. */
enum class AfterRestore
{
    /** Smoothed values glide to the restored ones. */
    glide,
    /** The smoothing jumps to its targets (StateTarget::snapDelaySmoothing). */
    snapSmoothing,
};

/** Whether a host state from another element (another plug-in's) still names the preset. */
enum class ForeignPresetName
{
    ignored,
    taken,
};

/** What the readers and writers need to know about one plug-in. Each plug-in fills its own. */
struct PluginDocument
{
    /** Element name, matched ignoring case. */
    const char* pluginName;
    /** Written as pluginVersion, never read. */
    const char* pluginVersion;
    /** Attribute names in parameter index order. */
    std::vector<const char*> parameterNames;
    /** Order in which the host-state reader sets parameters. */
    std::vector<int> hostOrder;
    /** Order in which the preset reader sets parameters; mixIndex is left out while the mix lock is on. */
    std::vector<int> presetOrder;
    int mixIndex;
    AfterRestore afterRestore;
    ForeignPresetName foreignPresetName;
    EditorSizeRange editorSize;
};

/** A table's host names in index order: the document's attribute names. */
std::vector<const char*> attributeNamesOf (const ParameterTable& table);

/** The processor side of the readers and writers. */
class StateTarget
{
public:
    StateTarget (juce::String& presetNameToUse, bool& mixLockToUse, int32_t& uiWidthToUse,
                 int32_t& uiHeightToUse) noexcept
        : presetName (presetNameToUse)
        , mixLock (mixLockToUse)
        , uiWidth (uiWidthToUse)
        , uiHeight (uiHeightToUse)
    {
    }

    virtual ~StateTarget() = default;

    /** Normalised value, 0..1. */
    virtual float getParameter (int index) = 0;
    /** From host state: set without telling the host. */
    virtual void setParameter (int index, float value) = 0;
    /** From a preset or pasted text: set inside a host gesture, telling the host. */
    virtual void setParameterAsGesture (int index, float value) = 0;
    /** Lets an open editor refresh. */
    virtual void sendChangeMessage() = 0;
    /** Makes smoothed values jump to their targets (AfterRestore::snapSmoothing). */
    virtual void snapDelaySmoothing() {}

    juce::String& presetName;
    bool& mixLock;
    int32_t& uiWidth;
    int32_t& uiHeight;
};

//==================================================================================================
// The three text forms and the host blob.

/** "VC2!" as a little-endian 32-bit number. */
constexpr uint32_t kHostBlobMagic = 0x21324356;

/** The declaration, one space and the element on one line: the text inside a host blob. */
juce::String toBlobText (const juce::XmlElement& element);
/** The preset file text: declaration, blank line, attributes wrapped at 60, CR LF line ends. */
juce::String toPresetFileText (const juce::XmlElement& element);
/** One line, no declaration: what goes on the clipboard. */
juce::String toClipboardText (const juce::XmlElement& element);

/** Fills block with magic, text length, blob text and a zero byte. */
void writeHostBlob (const juce::XmlElement& element, juce::MemoryBlock& block);
/** The element inside a host blob, or nullptr when the blob is short, foreign, malformed or hostile. */
std::unique_ptr<juce::XmlElement> readHostBlob (const void* data, int sizeInBytes);

/** Writes the preset file text to a temporary sibling, then moves it over the target. */
bool writePresetFile (const juce::XmlElement& element, const juce::File& target);
/** The same write, with the system's reason when it fails. Until the move the target is untouched,
    so a failed write (no permission, a full disk) leaves what was there. */
juce::Result writePresetFileWithReason (const juce::XmlElement& element, const juce::File& target);
/** The element of a preset file, or nullptr when the file is missing, unreadable, malformed or hostile. */
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

/** Parses document text given as UTF-8 bytes (stops at a zero byte, as JUCE's text does). */
std::unique_ptr<juce::XmlElement> parseDocument (const char* utf8, size_t numBytes);
/** Parses text such as pasted clipboard content. */
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);
/** Parses the bytes of a file: a UTF-8 byte-order mark is skipped, UTF-16 with a mark is converted. */
std::unique_ptr<juce::XmlElement> parseDocumentFileBytes (const void* data, size_t numBytes);

/** True when the bytes are well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF. */
bool isStrictUtf8 (const char* data, size_t numBytes) noexcept;

//==================================================================================================
// Building and applying the document.

/** Adds pluginVersion, presetName and every parameter to an element the caller named after the plug-in. */
void saveStateToXML (const PluginDocument& doc, StateTarget& target, juce::XmlElement& element);
/** The element of the host state: the saved state plus mixLock, uiWidth and uiHeight. */
std::unique_ptr<juce::XmlElement> createHostStateElement (const PluginDocument& doc, StateTarget& target);
/** The element of a preset file or of clipboard text. */
std::unique_ptr<juce::XmlElement> createPresetElement (const PluginDocument& doc, StateTarget& target);

/** Applies a host-state element, including the foreign-element path. */
void applyHostState (const PluginDocument& doc, StateTarget& target, const juce::XmlElement& element);
/** Applies an element with the preset rules (name check, gestures, mix lock). No smoothing snap.
    Returns false, changing nothing, for another plug-in's element. */
bool applyPreset (const PluginDocument& doc, StateTarget& target, const juce::XmlElement& element);

/** The whole host-state read. Returns false, changing nothing, when the blob yields no element. */
bool setHostState (const PluginDocument& doc, StateTarget& target, const void* data, int sizeInBytes);
/** Host-state document text, applied as setHostState applies its blob. Returns false, changing
    nothing, when the text is not a document. */
bool setHostStateFromText (const PluginDocument& doc, StateTarget& target, const juce::String& text);
/** A preset file's text, applied as loading the file does. Returns false when nothing was applied. */
bool setStateFromPresetText (const PluginDocument& doc, StateTarget& target, const juce::String& text);
/** The whole preset-file read, smoothing snap included. Returns false when nothing was applied. */
bool setStateFromPresetFile (const PluginDocument& doc, StateTarget& target, const juce::File& file);
/** Pasted clipboard text with the preset rules, no smoothing snap. Returns false when nothing was applied. */
bool setStateFromClipboardText (const PluginDocument& doc, StateTarget& target, const juce::String& text);
} // namespace kestrune::state
