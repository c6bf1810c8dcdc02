// The three text forms byte for byte, and what the readers refuse.

#include "KestruneStateDocument.h"
#include "test_state_support.h"

#include <random>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using namespace statetest;

namespace
{
// Written by hand from the document tables; the numbers are JUCE's double texts of the float values
// (0.626f is 0.625999987125396728515625, 1/11 is 0.0909090936183929443359375).
const char* const kDriftloomBlobText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KestruneDriftloom pluginVersion=\"1.2.8\" "
    "presetName=\"Jet &quot;Wash&quot; &amp; &lt;Co&gt; &#233;\" wetDry=\"0.75\" "
    "rate=\"0.6259999871253967\" depth=\"0.25\" feedback=\"0.0\" manual=\"1.0\" "
    "Mode=\"0.09090909361839294\" mixLock=\"1\" uiWidth=\"600\" uiHeight=\"332\"/>";

const char* const kGloamdeepPresetFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "\r\n"
    "<KestruneGloamdeep pluginVersion=\"4.0.0\" presetName=\"Dotted Eighth\" Mix=\"0.300000011920929\"\r\n"
    "                   DelaySync=\"0.75\" DelayNote=\"0.2857142984867096\" Delay_Ms=\"0.5\"\r\n"
    "                   DelayWarp=\"0.25\" Clear=\"1.0\" Feedback=\"0.5\" Density=\"0.125\" Width=\"1.0\"\r\n"
    "                   LowCut=\"0.0\" HighCut=\"0.8999999761581421\" ModRate=\"0.2738341093063354\"\r\n"
    "                   ModDepth=\"0.5\" Mode=\"0.0416666679084301\" Reserved1=\"0.0\" Reserved2=\"0.0\"\r\n"
    "                   Reserved3=\"0.0\" Reserved4=\"0.0\"/>\r\n";

const char* const kGloamdeepClipboard =
    "<KestruneGloamdeep pluginVersion=\"4.0.0\" presetName=\"Dotted Eighth\" Mix=\"0.300000011920929\" "
    "DelaySync=\"0.75\" DelayNote=\"0.2857142984867096\" Delay_Ms=\"0.5\" DelayWarp=\"0.25\" Clear=\"1.0\" "
    "Feedback=\"0.5\" Density=\"0.125\" Width=\"1.0\" LowCut=\"0.0\" HighCut=\"0.8999999761581421\" "
    "ModRate=\"0.2738341093063354\" ModDepth=\"0.5\" Mode=\"0.0416666679084301\" Reserved1=\"0.0\" "
    "Reserved2=\"0.0\" Reserved3=\"0.0\" Reserved4=\"0.0\"/>";

void configureDriftloom (KestruneDriftloom& p)
{
    p.setParameter (0, 0.75f);
    p.setParameter (2, 0.25f);
    p.setParameter (3, 0.0f);
    p.setParameter (4, 1.0f);
    p.presetName = juce::String::fromUTF8 ("Jet \"Wash\" & <Co> \xc3\xa9");
    p.mixLock = true;
    p.uiWidth = 600;
    p.uiHeight = 332;
}

void configureGloamdeep (KestruneGloamdeep& p)
{
    // Sync and note first: changing them writes the synced time back into Delay_Ms.
    p.setParameter (1, 0.75f);
    p.setParameter (2, 2.0f / 7.0f);
    const float values[] = { 0.3f, 0.75f, 2.0f / 7.0f, 0.5f, 0.25f,        1.0f, 0.5f, 0.125f, 1.0f,
                             0.0f, 0.9f,  0.27383411f, 0.5f, 1.0f / 24.0f, 0,    0,    0,      0 };
    for (int i : { 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 3 })
        p.setParameter (i, values[i]);
    p.presetName = "Dotted Eighth";
}

juce::MemoryBlock bytesOf (const char* text, size_t size) { return juce::MemoryBlock (text, size); }

juce::String valid (const char* attributes)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KestruneDriftloom ") + attributes
           + "/>";
}
} // namespace

TEST (StateDocument, HostBlobIsMagicLengthSingleLineTextAndZero)
{
    KestruneDriftloom p;
    configureDriftloom (p);
    const auto blob = stateOf (p);

    const size_t textLength = std::strlen (kDriftloomBlobText);
    ASSERT_EQ (textLength, 288u);
    juce::MemoryBlock expected;
    const unsigned char header[] = { 'V', 'C', '2', '!', 0x20, 0x01, 0x00, 0x00 };
    expected.append (header, sizeof (header));
    expected.append (kDriftloomBlobText, textLength);
    expected.append ("", 1);

    EXPECT_EQ (blob.getSize(), expected.getSize());
    EXPECT_TRUE (blob == expected) << juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8);

    // The juce_core-only writer, which the fuzz harnesses use, wraps exactly like the processor.
    juce::MemoryBlock ours;
    kestrune::state::writeHostBlob (*juce::parseXML (kDriftloomBlobText), ours);
    EXPECT_TRUE (ours == expected);
}

TEST (StateDocument, PresetFileHasDeclarationBlankLineWrapAndCrLf)
{
    TempFolder dir;
    KestruneGloamdeep p;
    configureGloamdeep (p);

    ASSERT_TRUE (p.saveAsPresetFile (dir.folder.getChildFile ("Dotted Eighth.kpreset")));

    juce::MemoryBlock written;
    ASSERT_TRUE (dir.folder.getChildFile ("Dotted Eighth.kpreset").loadFileAsData (written));
    EXPECT_EQ (written.toString(), juce::String (kGloamdeepPresetFile));
    EXPECT_TRUE (written == bytesOf (kGloamdeepPresetFile, std::strlen (kGloamdeepPresetFile)));

    // Written through a temporary sibling that is gone afterwards.
    EXPECT_EQ (dir.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (StateDocument, ClipboardTextIsOneLineWithoutDeclaration)
{
    KestruneGloamdeep p;
    configureGloamdeep (p);
    EXPECT_EQ (p.getStateAsClipboardText(), juce::String (kGloamdeepClipboard));

    // The same element as the preset file, formatted differently.
    KestruneDriftloom d;
    configureDriftloom (d);
    juce::XmlElement element ("KestruneDriftloom");
    d.saveStateToXML (element);
    EXPECT_EQ (kestrune::state::toClipboardText (element), d.getStateAsClipboardText());
    EXPECT_EQ (element.getNumAttributes(), 8);
    EXPECT_FALSE (d.getStateAsClipboardText().containsAnyOf ("\r\n"));
}

TEST (StateDocument, BlobReaderRejectionsChangeNothing)
{
    const auto good = blobFor (valid ("presetName=\"Applied\" wetDry=\"0.1\" mixLock=\"1\""));

    auto withLength = [&] (uint32_t n)
    {
        auto b = good;
        const auto le = juce::ByteOrder::swapIfBigEndian (n);
        b.copyFrom (&le, 4, 4);
        return b;
    };
    auto first = [&] (size_t n) { return juce::MemoryBlock (good.getData(), n); };
    auto withByte = [&] (size_t at, char c)
    {
        auto b = good;
        b[at] = c;
        return b;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    const Case cases[] = {
        { "empty", {} },
        { "header only", first (8) },
        { "wrong magic", withByte (3, '?') },
        { "stored length 0", withLength (0) },
        { "stored length negative", withLength (0x80000000u) },
        { "stored length cuts the element", withLength (60) },
        { "blob cut inside the element", first (good.getSize() - 20) },
        { "blob cut after a complete attribute", first (good.getSize() - 17) },
        { "not xml", blobFor ("just some text") },
        { "no element", blobFor ("<?xml version=\"1.0\"?>") },
        { "unterminated quote", blobFor ("<KestruneDriftloom presetName=\"Applied wetDry=\"0.1\"/>") },
        { "trailing garbage", blobFor (valid ("presetName=\"Applied\"") + " tail") },
        { "byte-order mark", blobFor (juce::String::fromUTF8 ("\xef\xbb\xbf") + valid ("wetDry=\"0.1\"")) },
    };

    // The untouched blob does apply: every case below fails for its own reason.
    {
        KestruneDriftloom p;
        setState (p, good);
        ASSERT_EQ (p.presetName, "Applied");
        ASSERT_TRUE (p.mixLock);
    }

    for (const auto& c : cases)
    {
        KestruneDriftloom p;
        p.presetName = "Before";
        p.uiWidth = 500;
        const auto before = settingsOf (p);
        setState (p, c.blob);
        EXPECT_EQ (settingsOf (p), before) << c.what;
    }

    // No size at all, and a null pointer.
    KestruneDriftloom p;
    const auto before = settingsOf (p);
    p.setStateInformation (good.getData(), 0);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (settingsOf (p), before);
}

TEST (StateDocument, HostileDocumentsChangeNothing)
{
    const juce::String bigName = juce::String::repeatedString ("x", 5000);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    auto raw = [] (const std::string& text) { return juce::MemoryBlock (text.data(), text.size() + 1); };
    auto wrapped = [] (const std::string& text)
    {
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const auto n = juce::ByteOrder::swapIfBigEndian ((uint32_t) text.size());
        b.append (&n, 4);
        b.append (text.data(), text.size());
        b.append ("", 1);
        return b;
    };
    const std::string head = "<KestruneDriftloom presetName=\"Applied";
    const std::string tail = "\" wetDry=\"0.1\"/>";

    std::string deep = "<KestruneDriftloom presetName=\"Applied\" wetDry=\"0.1\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    const std::string child =
        "<KestruneDriftloom presetName=\"Applied\" wetDry=\"0.1\"><a/></KestruneDriftloom>";

    std::mt19937 random (1234);
    std::string noise (4096, '\0');
    for (auto& c : noise)
        c = (char) random();

    const Case cases[] = {
        { "deep nesting", wrapped (deep) },
        { "child element", wrapped (child) },
        { "text content",
          wrapped ("<KestruneDriftloom presetName=\"Applied\" wetDry=\"0.1\">text</KestruneDriftloom>") },
        { "reference JUCE would read past the quote", wrapped (head + "&x" + tail + " b=\";\"/>") },
        { "overlong character reference", wrapped (head + "&#x000000041;" + tail) },
        { "huge attribute", blobFor (valid (("presetName=\"" + bigName + "\" wetDry=\"0.1\"").toRawUTF8())) },
        { "oversized document", wrapped (head + std::string (70000, ' ') + tail) },
        { "invalid UTF-8 byte", wrapped (head + "\xff" + tail) },
        { "overlong UTF-8", wrapped (head + "\xc0\xaf" + tail) },
        { "UTF-8 surrogate", wrapped (head + "\xed\xa0\x80" + tail) },
        { "UTF-8 past U+10FFFF", wrapped (head + "\xf4\x90\x80\x80" + tail) },
        { "UTF-8 sequence cut by the end of the text", wrapped (head + tail + "\xe2\x82") },
        { "character reference to a surrogate", wrapped (head + "&#xD800;" + tail) },
        { "character reference past U+10FFFF", wrapped (head + "&#x110000;" + tail) },
        { "DTD with an entity", wrapped ("<!DOCTYPE x [<!ENTITY e \"Applied\">]>" + head + "&e;" + tail) },
        { "binary noise", wrapped (noise) },
        { "binary noise without a header", raw (noise) },
    };

    for (const auto& c : cases)
    {
        KestruneDriftloom p;
        const auto before = settingsOf (p);
        setState (p, c.blob);
        EXPECT_EQ (settingsOf (p), before) << c.what;
    }

    // A reference to an ordinary character outside ASCII is fine.
    KestruneDriftloom p;
    setState (p, wrapped (head + "&#233;" + tail));
    EXPECT_EQ (p.presetName, juce::String::fromUTF8 ("Applied\xc3\xa9"));
}

TEST (StateDocument, PresetReaderRefusesHostileFiles)
{
    TempFolder dir;
    const auto secret = dir.file ("secret.txt", "top secret");

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::string body = "<KestruneDriftloom presetName=\"Applied\" rate=\"0.1\"/>";
    const Case cases[] = {
        { "empty", "" },
        { "truncated", body.substr (0, body.size() - 10) },
        { "external entity", "<!DOCTYPE x [<!ENTITY e SYSTEM \"" + secret.getFullPathName().toStdString()
                                 + "\">]><KestruneDriftloom presetName=\"&e;\"/>" },
        { "oversized", body + std::string (200000, ' ') },
        { "invalid UTF-8", "<KestruneDriftloom presetName=\"\xfe\" rate=\"0.1\"/>" },
        { "another plug-in's preset", "<KestruneGloamdeep presetName=\"Applied\" Mix=\"0.1\"/>" },
    };

    for (const auto& c : cases)
    {
        const auto file = dir.folder.getChildFile ("case.kpreset");
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        KestruneDriftloom p;
        const auto before = settingsOf (p);
        EXPECT_FALSE (p.setStateFromFile (file)) << c.what;
        EXPECT_EQ (settingsOf (p), before) << c.what;
    }

    // Folders, missing files and the empty reference load nothing either.
    KestruneDriftloom p;
    const auto before = settingsOf (p);
    EXPECT_FALSE (p.setStateFromFile (dir.folder));
    EXPECT_FALSE (p.setStateFromFile (dir.folder.getChildFile ("missing.kpreset")));
    EXPECT_FALSE (p.setStateFromFile (juce::File()));
    EXPECT_EQ (settingsOf (p), before);
}

TEST (StateDocument, PresetFileEncodingsAreRead)
{
    // Other editors save with a byte-order mark, or as UTF-16.
    const auto text =
        juce::String::fromUTF8 ("<KestruneDriftloom presetName=\"Caf\xc3\xa9\" rate=\"0.25\"/>");
    TempFolder dir;

    juce::MemoryBlock utf8Bom ("\xef\xbb\xbf", 3);
    utf8Bom.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    juce::MemoryBlock utf16;
    {
        juce::MemoryOutputStream out (utf16, false);
        out.writeByte ((char) 0xff);
        out.writeByte ((char) 0xfe);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            out.writeShort ((short) p.getAndAdvance());
    }

    for (const auto* data : { &utf8Bom, &utf16 })
    {
        const auto file = dir.folder.getChildFile ("enc.kpreset");
        ASSERT_TRUE (file.replaceWithData (data->getData(), data->getSize()));
        KestruneDriftloom p;
        ASSERT_TRUE (p.setStateFromFile (file));
        EXPECT_EQ (p.presetName, juce::String::fromUTF8 ("Caf\xc3\xa9"));
        EXPECT_EQ (p.getParameter (1), 0.25f);
    }
}

TEST (StateDocument, StrictUtf8)
{
    struct Case
    {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xb5", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\x80", false },
        { "\xc3", false },
        { "\xc0\x80", false },
        { "\xe0\x80\xaf", false },
        { "\xed\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false },
        { "\xf8\x88\x80\x80\x80", false },
        { "\xe2\x28\xa1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kestrune::state::isStrictUtf8 (c.bytes, std::strlen (c.bytes)), c.valid) << c.bytes;
}
