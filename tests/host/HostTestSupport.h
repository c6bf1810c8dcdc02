#pragma once

// What every host test needs besides audio: the process's thread count, instances that share a clock
// second, the changes inside a block every format must land at their sample and the reference run that
// matches them, the JUCE-wrapped releases' states, and a host's fixed tempo.

#include <juce_audio_basics/juce_audio_basics.h>

#include <dirent.h>

#include <ctime>
#include <tuple>
#include <vector>

namespace kestrune::hosttest
{
/** The threads this process runs now, from /proc: an editor that leaves one behind shows up here. */
inline int numThreads()
{
    int n = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++n;
        closedir (dir);
    }
    return n;
}

/** make() and then also() within one second of the clock, so that all they build shares it: the
    modulation plug-in seeds its random source from the clock when it is built. second receives that
    second. make returns a pointer, null when it failed; null after five tries in vain. */
template <typename Make, typename Also>
auto madeInOneSecond (Make&& make, Also&& also, std::time_t& second) -> decltype (make())
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        second = std::time (nullptr);
        auto made = make();
        also();
        if (made != nullptr && std::time (nullptr) == second)
            return made;
    }
    return nullptr;
}

/** Points of one host block of 512 samples, and the blocks the processor itself runs to match them:
    split at each offset, each value set in between. Points are (host name, offset, normalised value). */
struct SplitCase
{
    const char* name;
    std::vector<std::tuple<const char*, int, float>> points;
    std::vector<std::tuple<const char*, int, float>> applied;
};

/** Changes of the knob and the mode at the block's edges and inside it, merged by the 32-sample rule
    and a point every 32 samples: what every format's wrapper must land at its sample. */
inline std::vector<SplitCase> splitCases (const char* knob)
{
    constexpr int block = 512;
    const char* mode = "Mode";
    std::vector<SplitCase> cases{
        { "first sample", { { knob, 0, 0.9f } }, { { knob, 0, 0.9f } } },
        { "second sample", { { knob, 1, 0.9f } }, { { knob, 1, 0.9f } } },
        { "mid block", { { knob, 200, 0.1f } }, { { knob, 200, 0.1f } } },
        { "last sample", { { knob, 511, 0.9f } }, { { knob, 511, 0.9f } } },
        { "mode", { { mode, 300, 0.75f } }, { { mode, 300, 0.75f } } },
        { "two parameters",
          { { knob, 64, 0.2f }, { mode, 400, 0.25f } },
          { { knob, 64, 0.2f }, { mode, 400, 0.25f } } },
        // Closer than 32 samples: the earlier point goes in with the later one.
        { "merged", { { knob, 100, 0.2f }, { knob, 110, 0.7f } }, { { knob, 110, 0.7f } } },
        { "merged across parameters",
          { { knob, 100, 0.2f }, { mode, 131, 0.5f } },
          { { knob, 131, 0.2f }, { mode, 131, 0.5f } } },
        { "just far enough",
          { { knob, 100, 0.2f }, { knob, 132, 0.7f } },
          { { knob, 100, 0.2f }, { knob, 132, 0.7f } } },
    };
    SplitCase dense{ "a point every 32 samples", {}, {} };
    for (int k = 0; k < block; k += 32)
    {
        dense.points.emplace_back (knob, k, (float) k / block);
        dense.applied.emplace_back (knob, k, (float) k / block);
    }
    cases.push_back (dense);
    return cases;
}

/** A reference processor set up as the hosts run theirs: stereo at 48 kHz in blocks of blockSize,
    on the host's tempo (the caller clears the play head before tempo goes). */
template <typename Processor>
void prepareReference (Processor& reference, juce::AudioPlayHead& tempo, int blockSize)
{
    reference.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    reference.prepareToPlay (48000.0, blockSize);
    reference.setPlayHead (&tempo);
}

/** What the processor itself makes of one host block of buffer at start: the block run in pieces split
    at each applied point's offset, set (host name, value) called at each point before what follows. */
template <typename Processor, typename Set>
void processSplitAt (Processor& reference, juce::AudioBuffer<float>& buffer, int start, int blockSize,
                     const std::vector<std::tuple<const char*, int, float>>& applied, Set&& set)
{
    juce::MidiBuffer midi;
    int done = 0;
    for (size_t p = 0; p <= applied.size(); ++p)
    {
        const int until = p < applied.size() ? std::get<1> (applied[p]) : blockSize;
        if (until > done)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, start + done, until - done);
            reference.processBlock (part, midi);
            done = until;
        }
        if (p < applied.size())
            set (std::get<0> (applied[p]), std::get<2> (applied[p]));
    }
}

/** The states the JUCE-wrapped VST3 releases saved, kept in a folder as <renderName>-<kind> for each of
    the kinds hosts hand over, and the settings all of them hold, in <renderName>-settings.xml. */
struct ReleaseStates
{
    ReleaseStates (const juce::File& folderToUse, const juce::String& renderNameToUse)
        : folder (folderToUse)
        , renderName (renderNameToUse)
        , settings (juce::XmlDocument::parse (file ("settings.xml")))
    {
    }

    juce::File file (const juce::String& kind) const { return folder.getChildFile (renderName + "-" + kind); }

    static bool bypassed (const char* kind) { return juce::String (kind).contains ("bypassed"); }

    static constexpr const char* kinds[] = { "ardour-chunk.bin", "ardour-chunk-bypassed.bin",
                                             "user-preset.vstpreset", "user-preset-bypassed.vstpreset",
                                             "component-state.bin" };

    juce::File folder;
    juce::String renderName;
    std::unique_ptr<juce::XmlElement> settings;
};

/** A host's transport that only knows its tempo. */
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (double bpmToUse)
        : bpm (bpmToUse)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    double bpm;
};
} // namespace kestrune::hosttest
