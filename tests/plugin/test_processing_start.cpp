// Values a host sets before processing starts apply at once; changes while audio runs glide. The
// modulation plug-in's per-sample smoothers are left out on purpose: they start from zero and glide
// in at every start by design, whether the values came from a host, a preset or the defaults.

#include "KestruneGloamdeep.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
/** A smoother's state beside the target it follows. */
struct Smoothed
{
    const char* name;
    float state, target;
};

struct StartCase
{
    const char* plugin;
    std::function<std::unique_ptr<KestruneProcessorCore>()> create;
    /** Settings made before the first block, then others made while audio runs; index, value. */
    std::vector<std::pair<int, float>> before, during;
    std::function<std::vector<Smoothed> (KestruneProcessorCore&)> smoothers;
};

std::vector<Smoothed> gloamdeepSmoothers (KestruneProcessorCore& p)
{
    const auto& e = static_cast<KestruneGloamdeep&> (p).getEngine();
    return { { "delay", e.smoothDelay, e.delaySamples },
             { "depth", e.smoothDepth, e.modDepthSamples },
             { "warp", e.smoothWarp, e.warpFactor } };
}

const StartCase kCases[] = {
    { "gloamdeep",
      [] { return std::unique_ptr<KestruneProcessorCore> (new KestruneGloamdeep()); },
      { { KPlug_Gloamdeep::kDelay, 0.35f },
        { KPlug_Gloamdeep::kWarp, 0.6f },
        { KPlug_Gloamdeep::kModDepth, 0.9f } },
      // A mode change clears the lines mid-stream, and the delays still glide.
      { { KPlug_Gloamdeep::kMode, 14.0f / 24.0f },
        { KPlug_Gloamdeep::kDelay, 0.8f },
        { KPlug_Gloamdeep::kWarp, 0.1f },
        { KPlug_Gloamdeep::kModDepth, 0.2f } },
      gloamdeepSmoothers },
};

void processBlock (KestruneProcessorCore& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
void set (KestruneProcessorCore& p, const std::vector<std::pair<int, float>>& values)
{
    for (const auto& [index, value] : values)
        p.setParameter (index, value);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** The smoothers that stand apart from their targets. */
std::vector<const char*> gliding (const StartCase& c, KestruneProcessorCore& p)
{
    std::vector<const char*> names;
    for (const auto& s : c.smoothers (p))
        if (s.state != s.target)
            names.push_back (s.name);
    return names;
}

using Names = std::vector<const char*>;
} // namespace

TEST (ProcessingStart, ValuesSetBeforeAStartApplyAtOnceAndLaterOnesGlide)
{
    // Each way a host starts processing: the constructor alone, prepareToPlay, and a wrapper's
    // activation after audio has run.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.plugin);
        auto p = c.create();
        set (*p, c.before);
        processBlock (*p);
        EXPECT_EQ (gliding (c, *p), Names{}) << "after construction";

        set (*p, c.during);
        processBlock (*p);
        EXPECT_EQ (gliding (c, *p).size(), c.smoothers (*p).size()) << "while running";

        set (*p, c.before);
        p->processingStarts();
        processBlock (*p);
        EXPECT_EQ (gliding (c, *p), Names{}) << "after a restart";

        set (*p, c.during);
        p->prepareToPlay (48000.0, 256);
        processBlock (*p);
        EXPECT_EQ (gliding (c, *p), Names{}) << "after prepareToPlay";

        // Only the first block of a start: the next change glides again.
        set (*p, c.before);
        processBlock (*p);
        EXPECT_EQ (gliding (c, *p).size(), c.smoothers (*p).size()) << "after the start's first block";
    }
}
