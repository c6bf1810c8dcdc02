// What a CLAP host hands the plug-in: the bytes of a clap.state load, in whatever pieces its stream
// gives them and failing wherever it fails, or a preset-load location and key as its browser passes
// them. A refused state changes nothing; an applied one is sane and saves, through a stream that
// takes a few bytes at a time, into a state that reads back to the same settings and bypass. A
// location the plug-in takes is a preset file its discovery describes.
//
// Input: a first byte choosing what is fuzzed, then
//   even: a byte for the read pieces (1 ... 256 bytes, 0 for what the reader asks), a byte for the
//         position the stream fails at (0 for never, else at that many 64ths of the data), the data;
//   odd:  a byte for the location kind, a byte for the key (0 none, 1 empty, else the text after the
//         location's first NUL), the location. A location beginning "@/" names a file below a folder
//         of real presets this harness writes, so the corpus works in any checkout.

#include "FuzzComponentState.h"
#include "KestruneClapPresets.h"
#include "KestruneClapState.h"
#include "KestrunePresetLibrary.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** A host's stream over the fuzzer's bytes. */
struct Stream
{
    Stream (const uint8_t* dataToUse, size_t sizeToUse, size_t pieceToUse, size_t failAtToUse)
        : data (dataToUse)
        , size (sizeToUse)
        , piece (pieceToUse)
        , failAt (failAtToUse)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
        {
            auto& self = *static_cast<Stream*> (s->ctx);
            auto n = (size_t) std::min<uint64_t> (wanted, self.size - self.position);
            if (self.piece > 0)
                n = std::min (n, self.piece);
            if (self.failAt > 0 && self.position + n >= self.failAt)
                return -1;
            if (n > 0)
                std::memcpy (buffer, self.data + self.position, n);
            self.position += n;
            return (int64_t) n;
        };
    }

    const uint8_t* data;
    size_t size, piece, failAt, position = 0;
    clap_istream_t stream{};
};

/** A host's output stream that takes at most `piece` bytes a write. */
struct Sink
{
    explicit Sink (size_t pieceToUse)
        : piece (pieceToUse)
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t n) -> int64_t
        {
            auto& self = *static_cast<Sink*> (s->ctx);
            const auto taken = (size_t) std::min<uint64_t> (n, self.piece);
            self.bytes.append (buffer, taken);
            return (int64_t) taken;
        };
    }

    size_t piece;
    juce::MemoryBlock bytes;
    clap_ostream_t stream{};
};

void fuzzState (const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const size_t piece = data[0];
    const size_t failAt = data[1] == 0 ? 0 : std::max<size_t> (1, (size - 2) * data[1] / 64);
    data += 2;
    size -= 2;

    // The reader takes exactly what the stream gave, whatever the pieces, unless it failed.
    Stream whole (data, size, 0, 0);
    juce::MemoryBlock read;
    FUZZ_CHECK (kestrune::clap::readStateStream (&whole.stream, read));
    FUZZ_CHECK (read.getSize() == size && (size == 0 || std::memcmp (read.getData(), data, size) == 0));

    Stream stream (data, size, piece, failAt);
    kestrune::vst3::ComponentState state;
    const bool readable = kestrune::clap::readState (&stream.stream, state);
    if (failAt > 0 && failAt <= size)
        FUZZ_CHECK (! readable);
    if (! readable)
        return;
    if (state.payload.getSize() > (size_t) std::numeric_limits<int>::max())
        return;

    // Saved as the plug-in saves, through a stream that takes a few bytes at a time.
    checkComponentStateRoundTrip (
        state,
        [piece] (const juce::MemoryBlock& saved, kestrune::vst3::ComponentState& reread)
        {
            Sink sink (1 + piece % 13);
            FUZZ_CHECK (kestrune::clap::writeStateStream (&sink.stream, saved.getData(), saved.getSize()));
            FUZZ_CHECK (sink.bytes == saved);
            Stream again (static_cast<const uint8_t*> (sink.bytes.getData()), sink.bytes.getSize(), 3, 0);
            return kestrune::clap::readState (&again.stream, reread);
        });
}

/** The folder of real presets "@" stands for, and the preset root the plug-ins' discovery reads. */
const juce::File& presetRoot()
{
    static const juce::File root = []
    {
        const auto dir = juce::File::createTempFile ("kestrune-fuzz-clap");
        const auto write = [&] (const char* plugin, const char* name, const char* text)
        {
            const auto folder =
                dir.getChildFile ("Kestrune Audio").getChildFile (plugin).getChildFile ("Presets/Factory");
            folder.getChildFile ("Group").createDirectory();
            folder.getChildFile (name).replaceWithText (text);
        };
        write (
            "KestruneDriftloom", "Group/Wide.kpreset",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestruneDriftloom pluginVersion=\"1.2.8\" "
            "presetName=\"Wide\" wetDry=\"0.7\" rate=\"0.6\" depth=\"0.4\" feedback=\"0.5\" manual=\"0.5\" "
            "Mode=\"0.4545454680919647\"/>\n");
        write ("KestruneGloamdeep", "Hall.kpreset",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestruneGloamdeep pluginVersion=\"4.0.0\" "
               "presetName=\"Hall\" Mix=\"0.4\" Delay_Ms=\"0.5\" Feedback=\"0.7\" Mode=\"0.25\"/>\n");
        write ("KestruneGloamdeep", "Group/Not ours.kpreset", "<SomethingElse Mix=\"0.1\"/>\n");
        setenv ("KESTRUNE_PRESET_ROOT", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    return root;
}

/** What a host's browser receives for one location. */
struct Receiver
{
    Receiver()
    {
        receiver.receiver_data = this;
        receiver.on_error = [] (const clap_preset_discovery_metadata_receiver_t* r, int32_t, const char*)
        { ++static_cast<Receiver*> (r->receiver_data)->errors; };
        receiver.begin_preset =
            [] (const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char*)
        {
            FUZZ_CHECK (name != nullptr);
            ++static_cast<Receiver*> (r->receiver_data)->presets;
            return true;
        };
        receiver.add_plugin_id =
            [] (const clap_preset_discovery_metadata_receiver_t*, const clap_universal_plugin_id_t* id)
        { FUZZ_CHECK (id != nullptr && std::strcmp (id->abi, "clap") == 0); };
        receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver_t*, uint32_t) {};
        receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_description = [] (const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver_t*, clap_timestamp_t,
                                      clap_timestamp_t) {};
        receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver_t*, const char* f)
        { FUZZ_CHECK (f != nullptr && *f != 0); };
        receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver_t*, const char*,
                                      const char*) {};
    }

    clap_preset_discovery_metadata_receiver_t receiver{};
    int presets = 0, errors = 0;
};

/** The two plug-ins' discovery factories, as their entries hold them. */
const kestrune::clap::PresetDiscovery& discovery (int which)
{
    static const kestrune::clap::PresetDiscovery d[] = {
        kestrune::clap::PresetDiscovery (kestrune::clap::PresetOwner{
            "KestruneDriftloom", "com.kestrune.driftloom", "com.kestrune.driftloom.factory-presets",
            "Presets", "Kestrune Audio" }),
        kestrune::clap::PresetDiscovery (kestrune::clap::PresetOwner{
            "KestruneGloamdeep", "com.kestrune.gloamdeep", "com.kestrune.gloamdeep.factory-presets",
            "Presets", "Kestrune Audio" }),
    };
    return d[which];
}

void fuzzPresetLocation (const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint32_t kind = data[0] % 4;
    const uint8_t keyChoice = data[1];
    std::string location (reinterpret_cast<const char*> (data + 2), size - 2);
    std::string key;
    if (const auto nul = location.find ('\0'); nul != std::string::npos)
    {
        key = location.substr (nul + 1);
        location.resize (nul);
    }
    if (location.rfind ("@/", 0) == 0)
        location = presetRoot().getFullPathName().toStdString() + location.substr (1);
    const char* keyArgument = keyChoice == 0 ? nullptr : keyChoice == 1 ? "" : key.c_str();

    const auto file = kestrune::clap::presetFileFor (kind, location.c_str(), keyArgument);
    if (file != juce::File())
    {
        FUZZ_CHECK (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE);
        FUZZ_CHECK (keyArgument == nullptr || *keyArgument == 0);
        FUZZ_CHECK (file.existsAsFile() && file.hasFileExtension (".kpreset"));
    }

    // Applied as the preset-load extension applies it: to the plug-in whose document it is, and
    // with nothing changed when it is none.
    for (const auto* doc : kFuzzDocuments)
    {
        FuzzProcessor p (*doc);
        const FuzzProcessor before = p;
        FuzzTarget target (p);
        const bool loaded =
            file != juce::File() && kestrune::state::setStateFromPresetFile (*doc, target, file);
        if (! loaded)
            FUZZ_CHECK (p.untouchedSince (before));
        else
            FUZZ_CHECK (p.isSane() && p.uiWidth == before.uiWidth && p.uiHeight == before.uiHeight);
    }

    // What the discovery says of the same location: a preset only where a load would succeed.
    for (int which = 0; which < 2; ++which)
    {
        const auto* factory = discovery (which).factory();
        clap_preset_discovery_indexer_t indexer{};
        indexer.clap_version = CLAP_VERSION;
        indexer.name = "fuzz";
        indexer.declare_filetype = [] (const clap_preset_discovery_indexer_t*,
                                       const clap_preset_discovery_filetype_t* t) { return t != nullptr; };
        indexer.declare_location = [] (const clap_preset_discovery_indexer_t*,
                                       const clap_preset_discovery_location_t* l) { return l != nullptr; };
        indexer.declare_soundpack = [] (const clap_preset_discovery_indexer_t*,
                                        const clap_preset_discovery_soundpack_t*) { return false; };
        indexer.get_extension = [] (const clap_preset_discovery_indexer_t*, const char*) -> const void*
        { return nullptr; };
        const auto* provider = factory->create (factory, &indexer, factory->get_descriptor (factory, 0)->id);
        FUZZ_CHECK (provider != nullptr && provider->init (provider));
        Receiver r;
        const bool described = provider->get_metadata (provider, kind, location.c_str(), &r.receiver);
        provider->destroy (provider);
        FUZZ_CHECK (described == (r.presets == 1));
        if (described)
        {
            FUZZ_CHECK (kestrune::clap::presetFileFor (kind, location.c_str(), nullptr) != juce::File());
            FuzzProcessor p (*kFuzzDocuments[which]);
            FuzzTarget target (p);
            FUZZ_CHECK (kestrune::state::setStateFromPresetFile (*kFuzzDocuments[which], target,
                                                                 juce::File (location)));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    presetRoot();
    std::atexit ([] { presetRoot().deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        fuzzState (data + 1, size - 1);
    else
        fuzzPresetLocation (data + 1, size - 1);
    return 0;
}
