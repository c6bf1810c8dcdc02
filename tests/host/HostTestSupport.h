#pragma once

// What every host test needs besides audio: the process's thread count and a host's fixed tempo.

#include <juce_audio_basics/juce_audio_basics.h>

#include <dirent.h>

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
