#include "KestruneStateDocument.h"

#include "KestruneFileAccess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

namespace kestrune::state
{
namespace
{
const juce::Identifier kPluginVersion ("pluginVersion");
const juce::Identifier kPresetName ("presetName");
const juce::Identifier kMixLock ("mixLock");
const juce::Identifier kUiWidth ("uiWidth");
const juce::Identifier kUiHeight ("uiHeight");

bool isOurs (const PluginDocument& doc, const juce::XmlElement& element)
{
    return element.getTagName().equalsIgnoreCase (doc.pluginName);
}

/** Reads a number as XmlElement::getDoubleAttribute does. JUCE gathers exponent digits in an int, which
    overflows on a long run of them; every exponent past 9999 gives the same infinity or zero. */
double readDouble (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    for (bool point = false; p.isDigit() || (! point && *p == '.'); ++p)
        point = point || *p == '.';

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        while (*p == '0')
            ++p;

        const auto digits = p;
        int count = 0;

        for (; p.isDigit(); ++p)
            ++count;

        if (count > 4)
            return (juce::String (text.getCharPointer(), digits) + "9999").getDoubleValue();
    }

    return text.getDoubleValue();
}

/** The stored value when the attribute is present (text that is no number reads 0), else the current one. */
float readParameter (const PluginDocument& doc, StateTarget& target, const juce::XmlElement& element,
                     int index)
{
    const char* name = doc.parameterNames[(size_t) index];

    if (! element.hasAttribute (name))
        return target.getParameter (index);

    // Out of float range becomes an infinity, which the processors ignore.
    return (float) readDouble (element.getStringAttribute (name));
}

/** Reads an integer as XmlElement::getIntAttribute does, without its signed overflow on huge digit runs. */
int32_t readInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    uint32_t v = 0;

    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        v = v * 10u + (uint32_t) (c - '0');

    return (int32_t) (negative ? 0u - v : v);
}

/** A stored editor size, or the current one when absent. A hostile size must not reach the editor. */
int32_t readEditorSize (const juce::XmlElement& element, const juce::Identifier& name, int32_t current,
                        int lo, int hi)
{
    if (! element.hasAttribute (name))
        return current;

    return juce::jlimit ((int32_t) lo, (int32_t) hi, readInteger (element.getStringAttribute (name)));
}

bool attributesAreSane (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        // Character references can smuggle in surrogates or code points JUCE cannot encode.
        const auto& value = element.getAttributeValue (i);
        const auto bytes = value.getNumBytesAsUTF8();

        if (bytes > DocumentLimits::maxAttributeBytes || ! isStrictUtf8 (value.toRawUTF8(), bytes))
            return false;
    }

    return true;
}

bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

bool isNameStart (char c) noexcept
{
    const auto u = (unsigned char) c;
    return std::isalnum (u) != 0 || c == '_' || c == ':' || c == '.' || c == '-' || u >= 0x80;
}

bool isNameChar (char c) noexcept
{
    return c != 0 && ! isSpace (c) && std::string_view ("=/<>\"'&").find (c) == std::string_view::npos;
}

/** A reference JUCE reads without losing its place: one of the five named ones, or a character
    number of at most eight digits. Advances i past it. */
bool skipReference (std::string_view t, size_t& i) noexcept
{
    for (const char* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
    {
        if (t.compare (i, std::char_traits<char>::length (named), named) == 0)
        {
            i += std::char_traits<char>::length (named);
            return true;
        }
    }

    if (t.compare (i, 2, "&#") != 0)
        return false;

    size_t k = i + 2;
    const bool hex = k < t.size() && (t[k] == 'x' || t[k] == 'X');

    if (hex)
        ++k;

    const size_t first = k;

    while (k < t.size() && k - first <= 8
           && (hex ? std::isxdigit ((unsigned char) t[k]) : std::isdigit ((unsigned char) t[k])) != 0)
        ++k;

    if (k == first || k - first > 8 || k >= t.size() || t[k] != ';')
        return false;

    i = k + 1;
    return true;
}

/** True for the only shape a settings document has: after an optional declaration, comments and
    processing instructions, one element with quoted attributes, closed by "/>" at the end of the text.
    JUCE's parser can recurse without limit on nested elements and loop for a long time on some
    malformed content, so nothing else is handed to it. */
bool hasSettingsShape (std::string_view t) noexcept
{
    constexpr auto npos = std::string_view::npos;
    size_t i = 0;
    auto skipSpace = [&]
    {
        while (i < t.size() && isSpace (t[i]))
            ++i;
    };

    for (;;)
    {
        skipSpace();

        if (t.compare (i, 4, "<!--") == 0)
        {
            const auto end = t.find ("-->", i + 4);
            if (end == npos)
                return false;
            i = end + 3;
        }
        else if (t.compare (i, 2, "<?") == 0)
        {
            const auto end = t.find ("?>", i + 2);
            if (end == npos)
                return false;
            i = end + 2;
        }
        else
        {
            break;
        }
    }

    auto readName = [&]
    {
        if (i >= t.size() || ! isNameStart (t[i]))
            return false;
        while (i < t.size() && isNameChar (t[i]))
            ++i;
        return true;
    };

    if (i >= t.size() || t[i++] != '<' || ! readName())
        return false;

    for (;;)
    {
        skipSpace();

        if (t.compare (i, 2, "/>") == 0)
        {
            i += 2;
            skipSpace();
            return i == t.size();
        }

        if (! readName())
            return false;

        skipSpace();
        if (i >= t.size() || t[i++] != '=')
            return false;

        skipSpace();
        if (i >= t.size() || (t[i] != '"' && t[i] != '\''))
            return false;

        const char quote = t[i++];

        while (i < t.size() && t[i] != quote)
        {
            if (t[i] == '<')
                return false;

            if (t[i] == '&')
            {
                if (! skipReference (t, i))
                    return false;
            }
            else
            {
                ++i;
            }
        }

        if (i++ >= t.size())
            return false;
    }
}

} // namespace

//==================================================================================================

std::vector<const char*> attributeNamesOf (const ParameterTable& table)
{
    std::vector<const char*> names;
    for (int i = 0; i < table.numRows; ++i)
        names.push_back (table[i].hostName);
    return names;
}

//==================================================================================================

bool isStrictUtf8 (const char* data, size_t numBytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned c = s[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        uint32_t cp = 0, min = 0;

        if (c >= 0xc2 && c <= 0xdf)
            extra = 1, cp = c & 0x1f, min = 0x80;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2, cp = c & 0x0f, min = 0x800;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3, cp = c & 0x07, min = 0x10000;
        else
            return false;

        if (numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            cp = (cp << 6) | (next & 0x3f);
        }

        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseDocument (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr)
        return {};

    // JUCE's text ends at the first zero byte; so does ours.
    if (const auto* zero = static_cast<const char*> (std::memchr (utf8, 0, numBytes)))
        numBytes = (size_t) (zero - utf8);

    if (numBytes == 0 || numBytes > DocumentLimits::maxTextBytes || ! isStrictUtf8 (utf8, numBytes))
        return {};

    if (! hasSettingsShape (std::string_view (utf8, numBytes)))
        return {};

    // Only the outer element: it is all a settings document has, and JUCE never walks content then.
    auto element =
        juce::XmlDocument (juce::String::fromUTF8 (utf8, (int) numBytes)).getDocumentElement (true);

    if (element == nullptr || ! attributesAreSane (*element))
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
{
    return parseDocument (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseDocumentFileBytes (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (numBytes >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        if (numBytes > 2 * DocumentLimits::maxTextBytes + 2)
            return {};

        return parseDocument (juce::String::createStringFromData (bytes, (int) numBytes));
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        return parseDocument (bytes + 3, numBytes - 3);

    return parseDocument (bytes, numBytes);
}

//==================================================================================================

juce::String toBlobText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine());
}

juce::String toPresetFileText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat());
}

juce::String toClipboardText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void writeHostBlob (const juce::XmlElement& element, juce::MemoryBlock& block)
{
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) kHostBlobMagic);
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) (block.getSize() - 9));
    block.copyFrom (&length, 4, 4);
}

std::unique_ptr<juce::XmlElement> readHostBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != kHostBlobMagic)
        return {};

    const auto stored = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (stored <= 0)
        return {};

    return parseDocument (bytes + 8, (size_t) std::min (sizeInBytes - 8, stored));
}

bool writePresetFile (const juce::XmlElement& element, const juce::File& target)
{
    return writePresetFileWithReason (element, target).wasOk();
}

juce::Result writePresetFileWithReason (const juce::XmlElement& element, const juce::File& target)
{
    if (target == juce::File())
        return juce::Result::fail ("no file was given");

    if (target.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");

    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());

    // Hidden, so a temporary file left by a crash is never listed as a preset.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return out.getStatus();

        out.write (text.getData(), text.getDataSize());
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    // A full disk or a file size limit can cut a write short without an error the stream keeps.
    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return juce::Result::fail ("the file could not be written whole; the disk may be full");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // A FIFO or device named like a preset would block or never end; UTF-16 text takes two bytes a
    // character and a byte-order mark.
    juce::MemoryBlock data;

    if (readRegularFile (file, 2 * DocumentLimits::maxTextBytes + 2, data) != ReadResult::ok)
        return {};

    return parseDocumentFileBytes (data.getData(), data.getSize());
}

//==================================================================================================

void saveStateToXML (const PluginDocument& doc, StateTarget& target, juce::XmlElement& element)
{
    element.setAttribute (kPluginVersion, doc.pluginVersion);
    element.setAttribute (kPresetName, target.presetName);

    for (size_t i = 0; i < doc.parameterNames.size(); ++i)
        element.setAttribute (doc.parameterNames[i], (double) target.getParameter ((int) i));
}

std::unique_ptr<juce::XmlElement> createHostStateElement (const PluginDocument& doc, StateTarget& target)
{
    auto element = std::make_unique<juce::XmlElement> (doc.pluginName);
    saveStateToXML (doc, target, *element);
    element->setAttribute (kMixLock, target.mixLock ? 1 : 0);
    element->setAttribute (kUiWidth, (int) target.uiWidth);
    element->setAttribute (kUiHeight, (int) target.uiHeight);
    return element;
}

std::unique_ptr<juce::XmlElement> createPresetElement (const PluginDocument& doc, StateTarget& target)
{
    auto element = std::make_unique<juce::XmlElement> (doc.pluginName);
    saveStateToXML (doc, target, *element);
    return element;
}

void applyHostState (const PluginDocument& doc, StateTarget& target, const juce::XmlElement& element)
{
    if (isOurs (doc, element))
    {
        target.presetName = element.getStringAttribute (kPresetName);

        for (int index : doc.hostOrder)
            target.setParameter (index, readParameter (doc, target, element, index));

        target.sendChangeMessage();
    }

    if (doc.afterRestore == AfterRestore::snapSmoothing)
        target.snapDelaySmoothing();

    target.mixLock = element.getBoolAttribute (kMixLock);

    const auto& size = doc.editorSize;
    target.uiWidth = readEditorSize (element, kUiWidth, target.uiWidth, size.minWidth, size.maxWidth);
    target.uiHeight = readEditorSize (element, kUiHeight, target.uiHeight, size.minHeight, size.maxHeight);

    if (doc.foreignPresetName == ForeignPresetName::taken)
        target.presetName = element.getStringAttribute (kPresetName);
}

bool applyPreset (const PluginDocument& doc, StateTarget& target, const juce::XmlElement& element)
{
    if (! isOurs (doc, element))
        return false;

    target.presetName = element.getStringAttribute (kPresetName);

    for (int index : doc.presetOrder)
        if (! (index == doc.mixIndex && target.mixLock))
            target.setParameterAsGesture (index, readParameter (doc, target, element, index));

    return true;
}

bool setHostState (const PluginDocument& doc, StateTarget& target, const void* data, int sizeInBytes)
{
    const auto element = readHostBlob (data, sizeInBytes);

    if (element == nullptr)
        return false;

    applyHostState (doc, target, *element);
    return true;
}

bool setHostStateFromText (const PluginDocument& doc, StateTarget& target, const juce::String& text)
{
    const auto element = parseDocument (text);

    if (element == nullptr)
        return false;

    applyHostState (doc, target, *element);
    return true;
}

namespace
{
bool applyPresetWithSnap (const PluginDocument& doc, StateTarget& target, const juce::XmlElement* element)
{
    if (element == nullptr || ! applyPreset (doc, target, *element))
        return false;

    if (doc.afterRestore == AfterRestore::snapSmoothing)
        target.snapDelaySmoothing();

    return true;
}
} // namespace

bool setStateFromPresetText (const PluginDocument& doc, StateTarget& target, const juce::String& text)
{
    return applyPresetWithSnap (doc, target, parseDocument (text).get());
}

bool setStateFromPresetFile (const PluginDocument& doc, StateTarget& target, const juce::File& file)
{
    return applyPresetWithSnap (doc, target, readPresetFile (file).get());
}

bool setStateFromClipboardText (const PluginDocument& doc, StateTarget& target, const juce::String& text)
{
    const auto element = parseDocument (text);
    return element != nullptr && applyPreset (doc, target, *element);
}
} // namespace kestrune::state
