#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace kestrune
{
/** Puts a host's input where the processor reads it: in the output buffers, as it works in place.
    in[1] may equal in[0] (mono input) and out[1] may equal out[0] (mono output). Inputs that share
    a buffer with the other channel's output are read into scratch (two channels of at least n)
    before anything is written over them. The first min (numInputs, numOutputs) channels are copied. */
inline void placeInputInOutputs (const float* (&in)[2], float* const (&out)[2], int numInputs, int numOutputs,
                                 int n, juce::AudioBuffer<float>& scratch) noexcept
{
    if (out[0] == in[1] || (numOutputs > 1 && out[1] == in[0]))
    {
        scratch.copyFrom (0, 0, in[0], n);
        scratch.copyFrom (1, 0, in[1], n);
        in[0] = scratch.getReadPointer (0);
        in[1] = scratch.getReadPointer (1);
    }
    for (int c = 0; c < juce::jmin (numInputs, numOutputs, 2); ++c)
        if (out[c] != in[c])
            std::memcpy (out[c], in[c], sizeof (float) * (size_t) n);
}
} // namespace kestrune
