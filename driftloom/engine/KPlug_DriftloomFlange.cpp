// Random through-zero flanging, antiphase triangle flanging and the two-voice doubler.

#include "KPlug_DriftloomQuad.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::SatChecked;
constexpr int kUnused = LineBank<4>::kUnused;

/** Two pairs of lines swept by the random walks; kMinus differences each pair. */
template <bool kMinus>
struct TZFlangeVoice : QuadVoice<TZFlangeVoice<kMinus>, NoisyStep<4>, 4, 4, 0b0101>
{
    using Base = QuadVoice<TZFlangeVoice<kMinus>, NoisyStep<4>, 4, 4, 0b0101>;
    using Base::random;
    using typename Base::Step;

    explicit TZFlangeVoice (KPlug_Driftloom& engine) noexcept
        : Base (engine)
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

    // The walks and the noise draw from one generator, in sample order.
    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const float q1 = walk1.Step (random) + 1.0f + 0.5f;
        const float q2 = walk2.Step (random) + 1.0f + 0.5f;
        const Float4 d = Abs (voices * M + depthScale * D * Float4{ q1, q2, q1, q2 }) + 1.0f;
        return { d, Noise<4> (random, 4), eL, eR };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Input (const Step& s) noexcept
    {
        return Float4{ s.eL, s.eL, s.eR, s.eR };
    }

    // Each pair shares the feedback of its first line; the second blockers still run.
    static KPLUG_DRIFTLOOM_INLINE Float4 Feedback (Float4 saturated, const Step&) noexcept
    {
        return Float4{ saturated[0], saturated[0], saturated[2], saturated[2] };
    }

    static KPLUG_DRIFTLOOM_INLINE Wet Output (const Step&, Float4 y, Float4) noexcept
    {
        if constexpr (kMinus)
            return { kOutputScale * (y[1] - y[0]), kOutputScale * (y[3] - y[2]) };
        else
            return { kOutputScale * (y[0] + y[1]), kOutputScale * (y[2] + y[3]) };
    }

    void Finish (int) noexcept
    {
        this->StoreLines();
        this->e.randomLfo[0] = walk1;
        this->e.randomLfo[1] = walk2;
    }

    RandomLfo walk1;
    RandomLfo walk2;
    LineBank<4> lines;
    const float feedbackGain;
    Float4 voices;
    Float4 depthScale;
};

/** Antiphase triangle sweeps on lines 1 and 2, cross-fed allpass chains through lines 9 and 10. */
struct TriFlangeVoice : QuadVoice<TriFlangeVoice, NoisyStep<4>, 2>
{
    explicit TriFlangeVoice (KPlug_Driftloom& engine) noexcept
        : QuadVoice (engine)
        , osc (engine.osc[0])
        , triangle (engine.osc[0].triangleTable, 0)
        , lines (engine, { 0, 1, 8, 9 })
        , feedbackGain (engine.feedbackGain)
    {
        // Section j of the chain from line 1 in lane 2, of the chain from line 2 in lane 3: the lanes
        // of lines 9 and 10, which the chains feed. Lanes 0 and 1 stay zero.
        for (int j = 0; j < 4; ++j)
        {
            const FirstOrderSection& a = engine.allpass300[j];
            const FirstOrderSection& b = engine.allpass300[4 + j];
            apA1[j] = Float4{ 0.0f, 0.0f, a.a1, b.a1 };
            apB0[j] = Float4{ 0.0f, 0.0f, a.b0, b.b0 };
            apB1[j] = Float4{ 0.0f, 0.0f, a.b1, b.b1 };
            apState[j] = Float4{ 0.0f, 0.0f, a.state, b.state };
        }
    }

    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const float t = triangle.At (osc.Next());
        // The manual delay only enters through the allpass-fed lines 9 and 10.
        const Float4 d = { (t + 1.0f) * 0.5f * D + 1.0f, (1.0f - t) * 0.5f * D + 1.0f,
                           std::fabs (0.813f * M) + 1.0f, std::fabs (M) + 1.0f };
        return { d, Noise<4> (random, 2), eL, eR };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Input (const Step& s) noexcept
    {
        return Float4{ s.eL, s.eR, 0.0f, 0.0f };
    }

    /** Runs the allpass chains on this sample's reads, feeds lines 9 and 10 and moves on. */
    KPLUG_DRIFTLOOM_INLINE Wet Diffuse (Float4 y) noexcept
    {
        // Both chains at once, each section as FirstOrderSection::Process.
        Float4 x = Float4{ 0.0f, 0.0f, y[0], y[1] };
        Float4 second{};
        for (int j = 0; j < 4; ++j)
        {
            const Float4 out = apB0[j] * x + apState[j];
            apState[j] = apB1[j] * x - apA1[j] * out;
            x = out;
            if (j == 1)
                second = x;
        }
        lines.Write (second, 2, 2);
        lines.Advance();

        // Each side pairs its own delayed allpass signal with the other side's four allpasses.
        return { kOutputScale * (y[2] + x[3]), kOutputScale * (y[3] + x[2]) };
    }

    KPLUG_DRIFTLOOM_INLINE Wet One (const Step& s) noexcept
    {
        Write (s, lines.feedback, s.noise);
        // Lines 9 and 10 are read before this sample's write: a delay of at least one sample
        // never reaches the slot being written, so the order does not matter.
        const Float4 y = lines.Read (s.d);
        lines.feedback = SatChecked<4, kSaturated> (lines.BlockDc (y));
        return Diffuse (y);
    }

    // A pair reads lines 9 and 10 along with lines 1 and 2, so all four lanes must be behind the
    // writes for the reads to go first.
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (const Step& s0, const Step& s1, Wet& wet0,
                                                           Wet& wet1) noexcept
    {
        if (! Bank::Separated (s1.d))
            InOrder (s0, s1, wet0, wet1);
        else
            Two (s0, s1, wet0, wet1);
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void InOrder (const Step& s0, const Step& s1, Wet& wet0,
                                                              Wet& wet1) noexcept
    {
        // Lines 9 and 10 sit one sample behind when the manual delay is near zero: the reads go
        // in sample order, but a read never reaches its own sample's write, so the second
        // sample's write can still wait for the saturations of both.
        Write (s0, lines.feedback, s0.noise);
        const Float4 y0 = lines.Read (s0.d);
        const Float4 b0 = lines.BlockDc (y0);
        wet0 = Diffuse (y0);
        const Float4 y1 = lines.Read (s1.d);
        const Float4 b1 = lines.BlockDc (y1);
        Float4 t0, t1;
        SatTwo (b0, b1, t0, t1);
        Write (s1, t0, s1.noise);
        wet1 = Diffuse (y1);
        lines.feedback = t1;
    }

    // The next sample's input needs this sample's read, never this sample's write.
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Two (const Step& s0, const Step& s1, Wet& wet0,
                                                          Wet& wet1) noexcept
    {
        Float4 y0, y1;
        lines.ReadPair (s0.d, s1.d, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        Float4 t0, t1;
        SatTwo (b0, b1, t0, t1);
        Write (s0, lines.feedback, s0.noise);
        wet0 = Diffuse (y0);
        Write (s1, t0, s1.noise);
        wet1 = Diffuse (y1);
        lines.feedback = t1;
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Four (const Step (&s)[4], Wet (&wet)[4]) noexcept
    {
        // Lines 1 and 2 are read before the later samples' writes, which wait for the saturations.
        // Lines 9 and 10 follow the allpass chains sample by sample unless they too are far enough
        // behind.
        Write (s[0], lines.feedback, s[0].noise);
        Float4 y[4];
        if (Bank::Separated (s[1].d) & Bank::Separated (s[2].d, 4, 2) & Bank::Separated (s[3].d, 4, 3))
        {
            ReadFour (s, y);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                wet[k] = Diffuse (y[k]);
        }
        else
        {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                y[k] = lines.Read (s[k].d);
                wet[k] = Diffuse (y[k]);
            }
        }
        Float4 b[4], t[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        SatFour (b, t);
#pragma GCC unroll 4
        for (int k = 1; k < 4; ++k)
            lines.WriteBehind (Input (s[k]) + feedbackGain * t[k - 1] + s[k].noise, 4 - k, 0, 2);
        lines.feedback = t[3];
    }

    void Finish (int) noexcept
    {
        StoreLines();
        osc.Store();
        for (int j = 0; j < 4; ++j)
        {
            e.allpass300[j].state = apState[j][2];
            e.allpass300[4 + j].state = apState[j][3];
        }
    }

    OscRunner osc;
    TableTap triangle;
    LineBank<4> lines;
    const float feedbackGain;
    Float4 apA1[4];
    Float4 apB0[4];
    Float4 apB1[4];
    Float4 apState[4];
};

/** Two voices in antiphase on the triangle, each with its own random wander. */
struct DoublerVoice : QuadVoice<DoublerVoice, NoisyStep<4>, 2>
{
    explicit DoublerVoice (KPlug_Driftloom& engine) noexcept
        : QuadVoice (engine)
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

    // The walks and the noise draw from one generator, in sample order.
    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const float t = triangle.At (osc.Next());
        const float m1 = 0.667f * t + 0.333f * walk1.Step (random);
        const float m2 = 0.667f * t + 0.333f * walk2.Step (random);
        const Float4 d = { std::fabs (manual0 * M) + (m1 + 1.0f) * 0.5f * D + 1.0f,
                           std::fabs (manual1 * M) + (1.0f - m2) * 0.5f * D + 1.0f, 1.0f, 1.0f };
        return { d, Noise<4> (random, 2), eL, eR };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Input (const Step& s) noexcept
    {
        return Float4{ s.eL, s.eR, 0.0f, 0.0f };
    }

    static KPLUG_DRIFTLOOM_INLINE Wet Output (const Step&, Float4 y, Float4) noexcept
    {
        return { y[0], y[1] };
    }

    void Finish (int) noexcept
    {
        StoreLines();
        osc.Store();
        e.randomLfo[0] = walk1;
        e.randomLfo[1] = walk2;
    }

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

const LoopPair kTZFlangePlusLoops = QuadLoops<TZFlangeVoice<false>>();
const LoopPair kTZFlangeMinusLoops = QuadLoops<TZFlangeVoice<true>>();
const LoopPair kTriFlangeLoops = QuadLoops<TriFlangeVoice>();
const LoopPair kDoublerLoops = QuadLoops<DoublerVoice>();
} // namespace KPlug_DriftloomModes
