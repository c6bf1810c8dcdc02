// Writes the Turtle of a plug-in's LV2 bundle from the processor's own parameter table, and one
// LV2 preset per factory preset file, so what hosts read can never drift from the code.
//
//   kestrune-lv2-bundle driftloom|gloamdeep BUNDLE_DIR FACTORY_PRESET_DIR

#include "KestruneDriftloomProcessor.h"
#include "KestruneGloamdeepProcessor.h"
#include "KestruneLv2Layout.h"
#include "KestruneStateDocument.h"

#include <cstdio>
#include <memory>

namespace
{
namespace layout = kestrune::lv2;

// Holds what the processor is not asked for when the Turtle is written. The URI is also the base
// from which the addresses of the user interface, the state keys and the presets are built, so
// changing it renames all of them.
struct Plugin
{
    const char* uri;
    const char* lv2Class;
    const char* shortDescription;
    const char* version;
    std::unique_ptr<KestruneProcessorCore> (*create)();
};

namespace drift = kestrune::driftloom::identity;
namespace gloam = kestrune::gloamdeep::identity;

const Plugin kPlugins[] = {
    { drift::kUri, drift::kLv2Class, drift::kDescription, drift::kVersion,
      [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneDriftloomProcessor()); } },
    { gloam::kUri, gloam::kLv2Class, gloam::kDescription, gloam::kVersion,
      [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneGloamdeepProcessor()); } },
};

// The maker is the same in both identities.
constexpr const char* kVendor = drift::kVendor;
constexpr const char* kWebsite = drift::kWebsite;
constexpr const char* kEmail = drift::kSupportEmail;
constexpr const char* kLicence = "https://spdx.org/licenses/GPL-3.0-only";

const char* const kPrefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                              "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

/** A Turtle string literal. */
juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first; done later, the step would also double those just added
    // before quotes and line breaks. The breaks are escaped because a Turtle string in single
    // double quotes cannot span lines, and preset documents may hold several.
    return "\""
           + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r")
           + "\"";
}

/** Enough digits that a host reading the number back gets the same single-precision value. */
juce::String number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    juce::String s (text);
    // A whole number gets a decimal point, so 1 becomes "1.0" and Turtle reads it as a decimal
    // instead of an integer. Texts with a point or an exponent, such as "0.5" or "1e-05", stay as
    // they are.
    return s.containsAnyOf (".eE") ? s : s + ".0";
}

/** A URI-safe name for a preset from its folder and file name. */
juce::String slug (const juce::String& text)
{
    juce::String out;
    // Letters and digits outside ASCII become dashes too. "Big Hall/Dark #2" turns into
    // "big-hall-dark--2" here and "big-hall-dark-2" after the loop below. Preset paths must differ
    // in more than case and punctuation to get distinct slugs.
    for (auto c : text.toLowerCase())
        out << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c)
                                                                         : juce::String ("-"));
    // One pass only shortens a long run: four dashes become two, and a second pass makes them one.
    while (out.contains ("--"))
        out = out.replace ("--", "-");
    return out.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

bool writeFile (const juce::File& file, const juce::String& text)
{
    // The flags select UTF-8 without a byte order mark, and line ends are written as plain
    // newlines on any platform. A failure is reported here, so callers need only combine the
    // results.
    if (file.replaceWithText (text, false, false, "\n"))
        return true;
    std::fprintf (stderr, "kestrune-lv2-bundle: cannot write %s\n", file.getFullPathName().toRawUTF8());
    return false;
}

// Returns the inside of one port description, without its brackets; pluginTurtle adds those when
// it joins the ports. The port carries the normalised value, hence the fixed limits 0 and 1.
juce::String controlPort (KestruneProcessorCore& p, int i)
{
    const auto info = p.describeParameter (i);
    juce::String t;
    // The symbol is the parameter's name, and presetsTurtle writes the same name for its values.
    // The two must stay equal, or a host could not match a preset's values to the ports. The
    // visible name prefers the label and falls back to the parameter name.
    t << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) layout::parameterPort (i) << " ;\n"
      << "\t\tlv2:symbol " << quoted (p.getParameterName (i)) << " ;\n"
      << "\t\tlv2:name " << quoted (info.label.isNotEmpty() ? info.label : p.getParameterName (i)) << " ;\n"
      << "\t\tlv2:default " << number (p.getParameterDefaultValue (i)) << " ;\n"
      << "\t\tlv2:minimum 0.0 ;\n"
      << "\t\tlv2:maximum 1.0 ;\n";

    if (info.hint.isNotEmpty())
        t << "\t\trdfs:comment " << quoted (info.hint) << " ;\n";

    // Collected first because the properties form one comma-separated list: a hidden toggle gives
    // "lv2:toggled , pprop:notOnGUI , pprop:notAutomatic". With none, the whole line is left out.
    juce::StringArray properties;
    if (info.toggle)
        properties.add ("lv2:toggled");
    if (! info.choices.empty())
        properties.add ("lv2:enumeration");
    if (info.hidden)
        properties.addArray ({ "pprop:notOnGUI", "pprop:notAutomatic" });
    if (! properties.isEmpty())
        t << "\t\tlv2:portProperty " << properties.joinIntoString (" , ") << " ;\n";

    if (info.numSteps > 1)
        t << "\t\tpprop:rangeSteps " << info.numSteps << " ;\n";

    // Scale points pair a choice's name with its normalised value, which lets a host show the name
    // instead of a number.
    for (const auto& choice : info.choices)
        t << "\t\tlv2:scalePoint [ rdfs:label " << quoted (choice.name) << " ; rdf:value "
          << number (choice.normalised) << " ] ;\n";

    // The lines above end in " ;", but the last must not, since a bracket follows. The first trim
    // removes the newline, the drop removes the semicolon and the second trim the blank before it.
    // Appending a line that does not end in a semicolon would lose a real character here.
    return t.trimEnd().dropLastCharacters (1).trimEnd() + "\n";
}

juce::String pluginTurtle (const Plugin& plugin, KestruneProcessorCore& p, const juce::String& binary)
{
    const int n = p.getNumParameters();
    const auto version = juce::StringArray::fromTokens (plugin.version, ".", "");
    const juce::String uri (plugin.uri);

    // Nothing is required: without a URID map there is no tempo and no state, and without the
    // options the blocks are cut to a length of our own.
    juce::String t (kPrefixes);
    t << "<" << uri << ">\n"
      << "\ta lv2:Plugin , lv2:" << plugin.lv2Class << " , doap:Project ;\n"
      << "\tdoap:name " << quoted (p.getName()) << " ;\n"
      << "\tdoap:shortdesc " << quoted (plugin.shortDescription) << " ;\n"
      << "\tdoap:license <" << kLicence << "> ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " << quoted (kVendor) << " ;\n"
      << "\t\tfoaf:homepage <" << kWebsite << "> ;\n\t\tfoaf:mbox <mailto:" << kEmail << "> ;\n\t] ;\n"
      << "\tdoap:release [ a doap:Version ; doap:revision " << quoted (plugin.version) << " ] ;\n"
      << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
      << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
      << "\topts:supportedOption bufsz:maxBlockLength ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tui:ui <" << layout::uiUri (uri) << "> ;\n"
      << "\tpg:mainInput <" << layout::inputGroupUri (uri) << "> ;\n"
      << "\tpg:mainOutput <" << layout::outputGroupUri (uri) << "> ;\n"
      << "\tlv2:port [\n";

    juce::StringArray ports;
    for (uint32_t a = 0; a < layout::kNumAudioPorts; ++a)
    {
        const bool input = a < 2;
        ports.add (juce::String ("\t\ta lv2:") + (input ? "InputPort" : "OutputPort") + " , lv2:AudioPort ;\n"
                   + "\t\tlv2:index " + juce::String ((int) a) + " ;\n\t\tlv2:symbol "
                   + quoted (layout::kAudioSymbols[a]) + " ;\n\t\tlv2:name " + quoted (layout::kAudioNames[a])
                   + " ;\n\t\tpg:group <"
                   + (input ? layout::inputGroupUri (uri) : layout::outputGroupUri (uri))
                   + "> ;\n\t\tlv2:designation " + (a % 2 == 0 ? "pg:left" : "pg:right") + "\n");
    }

    for (int i = 0; i < n; ++i)
        ports.add (controlPort (p, i));

    ports.add (
        "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index "
        + juce::String ((int) layout::enabledPort (n))
        + " ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n\t\tlv2:designation lv2:enabled ;\n"
          "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
          "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n");
    ports.add (
        "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index "
        + juce::String ((int) layout::latencyPort (n))
        + " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:designation lv2:latency ;\n"
          "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI "
          ";\n"
          "\t\tunits:unit units:frame\n");
    ports.add ("\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tlv2:index "
               + juce::String ((int) layout::timePort (n))
               + " ;\n\t\tlv2:symbol \"time\" ;\n\t\tlv2:name \"Host Tempo\" ;\n\t\tatom:bufferType "
                 "atom:Sequence ;\n"
                 "\t\tatom:supports time:Position ;\n\t\tlv2:portProperty lv2:connectionOptional\n");

    t << ports.joinIntoString ("\t] , [\n") << "\t] .\n\n";

    // One stereo stream in, one out. A mono source is connected to both inputs.
    t << "<" << layout::inputGroupUri (uri) << ">\n\ta pg:StereoGroup , pg:InputGroup ;\n"
      << "\tlv2:symbol \"in\" ;\n\trdfs:label \"Input\" .\n\n"
      << "<" << layout::outputGroupUri (uri) << ">\n\ta pg:StereoGroup , pg:OutputGroup ;\n"
      << "\tlv2:symbol \"out\" ;\n\trdfs:label \"Output\" ;\n"
      << "\tpg:source <" << layout::inputGroupUri (uri) << "> .\n\n";

    // The keys of the plug-in's own state, so hosts and validators know what they hold.
    t << "<" << layout::stateKey (uri) << ">\n\ta rdf:Property ;\n\trdfs:label \"settings\" ;\n"
      << "\trdfs:comment \"The settings document, as host state and preset files hold it.\" ;\n"
      << "\trdfs:range atom:String .\n\n"
      << "<" << layout::presetKey (uri) << ">\n\ta rdf:Property ;\n\trdfs:label \"preset\" ;\n"
      << "\trdfs:comment \"A factory preset's document, applied as loading its preset file applies it.\" ;\n"
      << "\trdfs:range atom:String .\n\n";

    t << "<" << layout::uiUri (uri) << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tui:binary <" << binary << "> ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
    return t;
}

// A preset in two forms: the normalised values in parameter order, for the ports, and the whole
// settings document as text, for the plug-in's own state.
struct FactoryPreset
{
    juce::String label, uri;
    std::vector<float> values;
    juce::String document;
};

/** Every factory preset file, in the order the preset menu lists them, as the editor loads it. */
std::vector<FactoryPreset> readFactoryPresets (const Plugin& plugin, const juce::File& folder, bool& ok)
{
    // A file that cannot be used is skipped and the rest are still read. ok is set to false in
    // that case and never back to true, so the caller must start it at true.
    std::vector<FactoryPreset> presets;
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*.kpreset");
    files.sort();

    for (const auto& file : files)
    {
        // A new processor per file, so that a value the preset leaves out cannot be carried over
        // from the one before.
        auto p = plugin.create();
        // The file is read twice: the element supplies the document text, and loading it into the
        // processor supplies the parameter values.
        const auto element = kestrune::state::readPresetFile (file);
        if (element == nullptr || ! p->setStateFromFile (file))
        {
            std::fprintf (stderr, "kestrune-lv2-bundle: %s is not a preset of this plug-in\n",
                          file.getFullPathName().toRawUTF8());
            ok = false;
            continue;
        }

        FactoryPreset preset;
        preset.label = file.getFileNameWithoutExtension();
        // The folder is part of the URI but not of the label: Halls/Dark.kpreset is labelled
        // "Dark" and its URI ends in "#preset-halls-dark". Equal file names in different folders
        // thus stay apart.
        const auto relative = file.getRelativePathFrom (folder).upToLastOccurrenceOf (".", false, false);
        preset.uri = juce::String (plugin.uri) + "#preset-" + slug (relative);
        // Read back from the processor after loading, in index order, because presetsTurtle looks
        // up the names by the same index.
        for (int i = 0; i < p->getNumParameters(); ++i)
            preset.values.push_back (p->getParameter (i));
        preset.document = kestrune::state::toClipboardText (*element);
        presets.push_back (std::move (preset));
    }
    return presets;
}

// The processor supplies only parameter names here, so it must be of the same class as the one the
// values were read from.
juce::String presetsTurtle (const Plugin& plugin, KestruneProcessorCore& p,
                            const std::vector<FactoryPreset>& presets)
{
    juce::String t (kPrefixes);
    for (const auto& preset : presets)
    {
        t << "<" << preset.uri << ">\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo <" << plugin.uri << "> ;\n"
          << "\trdfs:label " << quoted (preset.label) << " ;\n"
          << "\tlv2:port ";
        juce::StringArray ports;
        for (size_t i = 0; i < preset.values.size(); ++i)
            ports.add ("[ lv2:symbol " + quoted (p.getParameterName ((int) i)) + " ; pset:value "
                       + number (preset.values[i]) + " ]");
        // Besides the port values, the preset carries its full document under the preset key, for
        // settings that the ports alone do not express. The document goes through quoted() because
        // it may hold quotes and line breaks.
        t << ports.joinIntoString (" ,\n\t\t") << " ;\n"
          << "\tstate:state [ <" << layout::presetKey (plugin.uri) << "> " << quoted (preset.document)
          << " ] .\n\n";
    }
    return t;
}

juce::String manifestTurtle (const Plugin& plugin, const juce::String& binary,
                             const std::vector<FactoryPreset>& presets)
{
    // The manifest is what hosts read first, so it names the plug-in, its interface and the
    // presets briefly and points to the larger files for the rest. The file names after
    // rdfs:seeAlso must equal those main writes.
    juce::String t (kPrefixes);
    t << "<" << plugin.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
      << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
      << "<" << layout::uiUri (plugin.uri) << ">\n\ta ui:X11UI ;\n\tui:binary <" << binary
      << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n";

    // URI and label come from the same preset records as in presetsTurtle, so both files describe
    // the same subjects.
    for (const auto& preset : presets)
        t << "\n<" << preset.uri << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << plugin.uri
          << "> ;\n\trdfs:label " << quoted (preset.label) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return t;
}
} // namespace

int main (int argc, char** argv)
{
    // The program name and three arguments make four. Wrong usage and an unknown plug-in return 2,
    // while a failure to read or write returns 1.
    if (argc != 4)
    {
        std::fprintf (stderr,
                      "usage: kestrune-lv2-bundle driftloom|gloamdeep BUNDLE_DIR FACTORY_PRESET_DIR\n");
        return 2;
    }

    const juce::String which (argv[1]);
    const Plugin* plugin = which == "driftloom"   ? &kPlugins[0]
                           : which == "gloamdeep" ? &kPlugins[1]
                                                  : nullptr;
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "kestrune-lv2-bundle: unknown plug-in %s\n", argv[1]);
        return 2;
    }

    // Relative paths are resolved against the working directory; absolute ones are used as given.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File presetFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    bundle.createDirectory();

    // This instance supplies names, descriptions and defaults and is not loaded with a preset;
    // readFactoryPresets makes its own.
    auto processor = plugin->create();
    const auto binary = layout::binaryName (processor->getName());

    bool ok = true;
    const auto presets = readFactoryPresets (*plugin, presetFolder, ok);

    // The write stands to the left of && so that it runs even after an earlier failure. With ok
    // first, one bad preset would keep the remaining files from being written. The exit code still
    // reports the failure.
    ok = writeFile (bundle.getChildFile ("dsp.ttl"), pluginTurtle (*plugin, *processor, binary)) && ok;
    ok = writeFile (bundle.getChildFile ("presets.ttl"), presetsTurtle (*plugin, *processor, presets)) && ok;
    ok = writeFile (bundle.getChildFile ("manifest.ttl"), manifestTurtle (*plugin, binary, presets)) && ok;
    return ok ? 0 : 1;
}
