#pragma once

#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace realtime
{
/** The engine records' normalised values, one per parameter. */
inline std::vector<float> engineValues (const KestruneDriftloom& p)
{
    std::vector<float> v;
    for (const auto& record : p.getEngine().parameters)
        v.push_back (record.vstValue);
    return v;
}

inline std::vector<float> engineValues (const KestruneGloamdeep& p)
{
    std::vector<float> v;
    for (const auto& record : p.getEngine().params)
        v.push_back (record.vstValue);
    return v;
}

/** Deterministic noise, so two instances can be fed the same input. */
inline void fillNoise (juce::AudioBuffer<float>& b, juce::Random& r, float gain = 0.5f)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int n = 0; n < b.getNumSamples(); ++n)
            b.setSample (c, n, (r.nextFloat() * 2.0f - 1.0f) * gain);
}

inline void process (juce::AudioProcessor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}

/** Renders numBlocks blocks of seeded noise and returns the output, both channels in turn. */
inline std::vector<float> render (juce::AudioProcessor& p, int numBlocks, int blockSize, juce::int64 seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (2, blockSize);
    std::vector<float> out;
    for (int k = 0; k < numBlocks; ++k)
    {
        fillNoise (b, r);
        process (p, b);
        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), b.getReadPointer (c), b.getReadPointer (c) + blockSize);
    }
    return out;
}

inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float m = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        m = std::max (m, std::fabs (a[i] - b[i]));
    return m;
}
} // namespace realtime
