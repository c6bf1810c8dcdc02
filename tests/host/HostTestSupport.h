#pragma once

// What every host test needs besides audio: the process's thread count, instances that share a clock
// second, and a host's fixed tempo.

#include <juce_audio_basics/juce_audio_basics.h>

#include <dirent.h>

#include <ctime>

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
