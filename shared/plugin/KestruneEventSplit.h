#pragma once

#include <algorithm>
#include <limits>

namespace kestrune
{
/** Host events closer than this to the first of a run are applied together, at the last of them:
    a dense automation curve then costs at most one engine call per this many samples. */
constexpr int kMinEventSplit = 32;

/** Takes every event not taken yet and applies them. */
template <typename Events>
void applyAllEvents (Events& events)
{
    events.take (std::numeric_limits<int>::max());
    events.applyTaken();
}

/** Runs a host block of numSamples whose parameter events carry sample offsets, so each change
    reaches the engine at its sample: the audio up to a run of events, the run, the audio after it.
    Events at or past the block's end belong to its last sample. Both format wrappers share it.

    Events gives
      int nextOffset()    the offset of the earliest event not taken, the largest int when none is left;
      int take (limit)    marks the events below limit as taken, returning the latest offset among them;
      void applyTaken()   applies the events taken, in the order the host gave them.
    processRange (start, end) renders samples [start, end); it may be called with start == end. */
template <typename Events, typename ProcessRange>
void processAtEventOffsets (int numSamples, Events& events, ProcessRange&& processRange)
{
    for (int done = 0; done < numSamples;)
    {
        const int first = events.nextOffset();
        if (first >= numSamples)
        {
            processRange (done, numSamples);
            break;
        }

        const int at = std::max (done, events.take (std::min (first + kMinEventSplit, numSamples)));
        processRange (done, at);
        events.applyTaken();
        done = at;
    }

    applyAllEvents (events);
}
} // namespace kestrune
