// Random through-zero flanging, antiphase triangle flanging and the two-voice doubler.

#include "KPlug_DriftloomFrame.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::Sat;
constexpr int kUnused = LineBank<4>::kUnused;

/** Two pairs of lines swept by the random walks; kMinus differences each pair. */
template <bool kMinus>
struct TZFlangeVoice
{
    explicit TZFlangeVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , walk1 (engine.randomLfo[0])
        , walk2 (engine.randomLfo[1])
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
        const float* v = engine.voiceTable;
        // Per line: the manual multiplier and the depth scale (1 leaves D exact).
        voices = kMinus ? Float4{ v[4], v[5], v[2], v[3] } : Float4{ v[2], v[3], v[4], v[5] };
        depthScale = kMinus ? Float4{ 1.0f, 1.0f, 0.977f, 0.991f } : Float4{ 1.0f, 1.0f, 0.991f, 0.977f };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const float q1 = walk1.Step (random) + 1.0f + 0.5f;
        const float q2 = walk2.Step (random) + 1.0f + 0.5f;
        const Float4 d = Abs (voices * M + depthScale * D * Float4{ q1, q2, q1, q2 }) + 1.0f;

        lines.Write (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + Noise<4> (random, 4));
        const Float4 y = lines.Read (d);
        // Each pair shares the feedback of its first line; the second blockers still run.
        const Float4 s = Sat<4> (lines.BlockDc (y));
        lines.feedback = Float4{ s[0], s[0], s[2], s[2] };
        lines.Advance();

        if constexpr (kMinus)
            return { kOutputScale * (y[1] - y[0]), kOutputScale * (y[3] - y[2]) };
        else
            return { kOutputScale * (y[0] + y[1]), kOutputScale * (y[2] + y[3]) };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        e.randomLfo[0] = walk1;
        e.randomLfo[1] = walk2;
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    RandomLfo walk1;
    RandomLfo walk2;
    LineBank<4> lines;
    const float feedbackGain;
    Float4 voices;
    Float4 depthScale;
};

/** Antiphase triangle sweeps on lines 1 and 2, cross-fed allpass chains through lines 9 and 10. */
struct TriFlangeVoice
{
    explicit TriFlangeVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , triangle (engine.osc[0].triangleTable, 0)
        , lines (engine, { 0, 1, 8, 9 })
        , feedbackGain (engine.feedbackGain)
    {
        for (int k = 0; k < 8; ++k)
            ap[k] = engine.allpass300[k];
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const float t = triangle.At (osc.Next());
        // The manual delay only enters through the allpass-fed lines 9 and 10.
        const Float4 d = { (t + 1.0f) * 0.5f * D + 1.0f, (1.0f - t) * 0.5f * D + 1.0f,
                           std::fabs (0.813f * M) + 1.0f, std::fabs (M) + 1.0f };

        lines.Write (Float4{ eL, eR, 0.0f, 0.0f } + feedbackGain * lines.feedback + Noise<4> (random, 2), 0,
                     2);
        // Lines 9 and 10 are read before this sample's write: a delay of at least one sample
        // never reaches the slot being written, so the order does not matter.
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));

        const float a2 = ap[1].Process (ap[0].Process (y[0]));
        const float a4 = ap[3].Process (ap[2].Process (a2));
        const float b2 = ap[5].Process (ap[4].Process (y[1]));
        const float b4 = ap[7].Process (ap[6].Process (b2));
        lines.Write (Float4{ 0.0f, 0.0f, a2, b2 }, 2, 2);
        lines.Advance();

        // Each side pairs its own delayed allpass signal with the other side's four allpasses.
        return { kOutputScale * (y[2] + b4), kOutputScale * (y[3] + a4) };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
        for (int k = 0; k < 8; ++k)
            e.allpass300[k] = ap[k];
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTap triangle;
    LineBank<4> lines;
    const float feedbackGain;
    FirstOrderSection ap[8];
};

/** Two voices in antiphase on the triangle, each with its own random wander. */
struct DoublerVoice
{
    explicit DoublerVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , triangle (engine.osc[0].triangleTable, 0)
        , walk1 (engine.randomLfo[0])
        , walk2 (engine.randomLfo[1])
        , lines (engine, { 0, 1, kUnused, kUnused })
        , feedbackGain (engine.feedbackGain)
        , manual0 (engine.voiceTable[0])
        , manual1 (engine.voiceTable[1])
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const float t = triangle.At (osc.Next());
        const float m1 = 0.667f * t + 0.333f * walk1.Step (random);
        const float m2 = 0.667f * t + 0.333f * walk2.Step (random);
        const Float4 d = { std::fabs (manual0 * M) + (m1 + 1.0f) * 0.5f * D + 1.0f,
                           std::fabs (manual1 * M) + (1.0f - m2) * 0.5f * D + 1.0f, 1.0f, 1.0f };

        lines.Write (Float4{ eL, eR, 0.0f, 0.0f } + feedbackGain * lines.feedback + Noise<4> (random, 2), 0,
                     2);
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));
        lines.Advance();
        return { y[0], y[1] };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.randomLfo[0] = walk1;
        e.randomLfo[1] = walk2;
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    TableTap triangle;
    RandomLfo walk1;
    RandomLfo walk2;
    LineBank<4> lines;
    const float feedbackGain;
    const float manual0;
    const float manual1;
};
} // namespace

const LoopPair kTZFlangePlusLoops = Loops<TZFlangeVoice<false>>();
const LoopPair kTZFlangeMinusLoops = Loops<TZFlangeVoice<true>>();
const LoopPair kTriFlangeLoops = Loops<TriFlangeVoice>();
const LoopPair kDoublerLoops = Loops<DoublerVoice>();
} // namespace KPlug_DriftloomModes
