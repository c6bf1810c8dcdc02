// Clearing in constant time. A mode change, a Clear, a preset load, a host-state restore or a host
// reset no longer fills the delay memory in the block where it lands: the lines read what they have
// not written since as zero. Whatever the host block size, the output must be bit for bit what it
// was when clearing filled the memory with zeros.

#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "PluginTraits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

enum class Change
{
    kMode,
    kClear,
    kPreset,
    kState,
    kReset
};

const char* changeName (Change c)
{
    switch (c)
    {
        case Change::kMode:
            return "Mode";
        case Change::kClear:
            return "Clear";
        case Change::kPreset:
            return "Preset";
        case Change::kState:
            return "State";
        case Change::kReset:
            return "Reset";
    }
    return "?";
}

using Values = std::vector<std::pair<int, float>>;

template <typename Processor>
struct Plugin;

template <>
struct Plugin<KestruneDriftloom> : kestrune::testsupport::PluginTraits<KestruneDriftloom>
{
    // Before: Ensemble360 with long voices and strong feedback, so the lines ring on after the input
    // stops. After: Symphonic, longer still, or Ocho for a plain mode change.
    static Values before()
    {
        return { { Engine::kWetDry, 0.6f }, { Engine::kRate, 0.4f },
                 { Engine::kDepth, 0.7f },  { Engine::kFeedback, 0.9f },
                 { Engine::kManual, 0.5f }, { kMode, mode (Engine::kEnsemble360) } };
    }
    static Values after()
    {
        return {
            { Engine::kWetDry, 0.5f },   { Engine::kRate, 0.7f },   { Engine::kDepth, 0.9f },
            { Engine::kFeedback, 0.8f }, { Engine::kManual, 0.8f }, { kMode, mode (Engine::kSymphonic) }
        };
    }
    static float otherMode() { return mode (Engine::kOcho); }
    static float mode (int m) { return modeValue (m); }
    static const KMod_DelayLine* lines (const KestruneDriftloom& p) { return p.getEngine().delay; }
    static constexpr int kNumLines = Engine::kNumLines;
};

template <>
struct Plugin<KestruneGloamdeep> : kestrune::testsupport::PluginTraits<KestruneGloamdeep>
{
    // Before: Gemini with long feedback. After: Orion (nested allpasses) with a longer, spread delay:
    // a restored state snaps the delays there, so every read glides a long way in one block.
    static Values before()
    {
        return { { Engine::kMix, 0.7f },
                 { Engine::kFeedback, 0.9f },
                 { Engine::kDensity, 0.6f },
                 { Engine::kModDepth, 0.4f },
                 { kMode, mode (Engine::kGemini) } };
    }
    static Values after()
    {
        return { { Engine::kMix, 0.5f },          { Engine::kDelay, 0.6f },   { Engine::kWarp, 0.8f },
                 { Engine::kFeedback, 0.7f },     { Engine::kDensity, 0.3f }, { Engine::kModDepth, 0.6f },
                 { kMode, mode (Engine::kOrion) } };
    }
    static float otherMode() { return mode (Engine::kLargeMagellanicCloud); }
    static float mode (int m) { return modeValue (m); }
    static const KMod_DelayLine* lines (const KestruneGloamdeep& p) { return p.getEngine().lines; }
    static constexpr int kNumLines = Engine::kNumLines;
};

template <typename Processor>
void setAll (Processor& p, const Values& values)
{
    for (const auto& [index, value] : values)
        p.setParameter (index, value);
}

template <typename Processor>
void run (Processor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}

/** Noise for the first half second, then silence while the tail rings, then noise again. */
float input (int channel, int64_t n)
{
    if (n >= 24000 && n < 40000)
        return 0.0f;
    uint32_t x = (uint32_t) (n * 2 + channel) * 2654435761u + 12345u;
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    return ((float) (x >> 8) / 16777216.0f - 0.5f) * 0.8f;
}

struct Render
{
    std::vector<float> out;
    /** The dry gain in force after the change. */
    float dryGain = 1.0f;
    /** True when the change left signal in the memory that reads as zero. */
    bool staleDataSeen = false;
};

/** Renders the whole input in host blocks of `block`; the change lands on the first block at or after
    sample `at`. With zeroFill, the delay memory is filled with zeros as soon as the change has been
    applied, as clearing did before: the reference. */
template <typename Processor>
Render render (Change change, int block, int64_t at, int64_t length, bool zeroFill,
               const juce::File& presetFile, const juce::MemoryBlock& stateBlob)
{
    using P = Plugin<Processor>;
    auto p = std::make_unique<Processor>();
    p->setRateAndBufferSizeDetails (kRate, block);
    p->prepareToPlay (kRate, block);
    p->seedRandom (7);
    setAll (*p, P::before());

    Render r;
    r.out.reserve ((size_t) (2 * length));
    bool changed = false;
    for (int64_t start = 0; start < length; start += block)
    {
        const int n = (int) std::min<int64_t> (block, length - start);
        if (! changed && start >= at)
        {
            changed = true;
            switch (change)
            {
                case Change::kMode:
                    p->setParameter (P::kMode, P::otherMode());
                    break;
                case Change::kClear:
                    p->setParameter (P::kClear, 0.0f);
                    break;
                case Change::kPreset:
                    EXPECT_TRUE (p->setStateFromFile (presetFile));
                    break;
                case Change::kState:
                    p->setStateInformation (stateBlob.getData(), (int) stateBlob.getSize());
                    break;
                case Change::kReset:
                    p->reset();
                    break;
            }

            // An empty block hands the change to the engine; both renders take it.
            juce::AudioBuffer<float> none (2, 0);
            run (*p, none);
            r.dryGain = p->getEngine().dryGain;

            const KMod_DelayLine* lines = P::lines (*p);
            for (int l = 0; l < P::kNumLines; ++l)
            {
                for (int64_t k = 0; k < lines[l].size; ++k)
                    r.staleDataSeen =
                        r.staleDataSeen || (lines[l].buffer[k] != 0.0f && lines[l].Held (k) == 0.0f);
                // The test reaches into the engine only to stand in for the old clearing.
                if (zeroFill)
                    const_cast<KMod_DelayLine&> (lines[l]).Settle();
            }
        }

        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, input (c, start + i));
        run (*p, b);
        for (int i = 0; i < n; ++i)
        {
            r.out.push_back (b.getSample (0, i));
            r.out.push_back (b.getSample (1, i));
        }
    }
    return r;
}

uint32_t bits (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

struct Case
{
    std::string plugin;
    Change change;
    int block;
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return info.param.plugin + changeName (info.param.change) + "Block" + std::to_string (info.param.block);
}

class ClearingMidTail : public testing::TestWithParam<Case>
{
protected:
    template <typename Processor>
    void check (const Case& c)
    {
        using P = Plugin<Processor>;
        // Every change lands 0.75 s in, in the tail; the render goes on long enough for the reads of
        // the new settings to glide through cleared memory and on into what was written since.
        const int64_t at = 36000;
        const int64_t length = 110000;

        juce::TemporaryFile preset (".kpreset");
        juce::MemoryBlock blob;
        {
            Processor source;
            setAll (source, P::after());
            ASSERT_TRUE (source.saveAsPresetFile (preset.getFile()));
            source.getStateInformation (blob);
        }

        const auto lazy = render<Processor> (c.change, c.block, at, length, false, preset.getFile(), blob);
        const auto filled = render<Processor> (c.change, c.block, at, length, true, preset.getFile(), blob);

        // The change found signal in the memory and left it there, reading as zero.
        EXPECT_TRUE (lazy.staleDataSeen);
        ASSERT_EQ (lazy.out.size(), filled.out.size());
        size_t firstDifference = lazy.out.size();
        for (size_t i = 0; i < lazy.out.size() && firstDifference == lazy.out.size(); ++i)
            if (bits (lazy.out[i]) != bits (filled.out[i]))
                firstDifference = i;
        EXPECT_EQ (firstDifference, lazy.out.size()) << "first difference at sample " << firstDifference / 2;

        // The wet path plays after the change: the output is more than the dry input.
        double wet = 0.0;
        for (size_t i = 2 * (size_t) at; i < lazy.out.size(); ++i)
        {
            const double dry = (double) input ((int) (i % 2), (int64_t) (i / 2)) * lazy.dryGain;
            wet += (lazy.out[i] - dry) * (lazy.out[i] - dry);
        }
        EXPECT_GT (wet, 1.0);
    }
};

TEST_P (ClearingMidTail, OutputIsBitIdenticalToZeroFilledMemory)
{
    const Case& c = GetParam();
    if (c.plugin == "Driftloom")
        check<KestruneDriftloom> (c);
    else
        check<KestruneGloamdeep> (c);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (int block : { 1, 64, 512 })
    {
        for (Change change : { Change::kMode, Change::kPreset, Change::kState, Change::kReset })
            all.push_back ({ "Driftloom", change, block });
        for (Change change :
             { Change::kMode, Change::kClear, Change::kPreset, Change::kState, Change::kReset })
            all.push_back ({ "Gloamdeep", change, block });
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P (EveryChange, ClearingMidTail, testing::ValuesIn (cases()), caseName);
} // namespace
