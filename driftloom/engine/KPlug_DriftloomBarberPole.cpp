// Ramp-swept modes: Up, Up/Down, Ocho, VariUp and VariUpDown. Every tap's delay falls
// as its ramp rises, so the pitch moves up; crossfade windows hide the ramp's jump
// except in the glitch modes, which keep it on purpose.

#include "KPlug_DriftloomFrame.h"
#include "KPlug_DriftloomQuantise.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::FloatN;
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::Sat;

/** Four ramp-swept taps, two per channel on offsets 0 and 128 or 64 and 192. */
struct UpVoice
{
    static constexpr uint32_t kOffsets[4] = { 0, 128, 64, 192 };

    explicit UpVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const Float4 d = Abs ((1.0f - p.At (osc.Ramp(), kOffsets)) * D + M) + 1.0f;

        lines.Write (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + Noise<4> (random, 4));
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));
        lines.Advance();

        // The windows weight the raw reads, not the DC-blocked ones.
        const Float4 h = p.At (osc.Hann(), kOffsets) * y;
        return { h[1] + h[0], h[3] + h[2] };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    LineBank<4> lines;
    const float feedbackGain;
};

/** The right channel's ramps reversed; saturation on the way in instead of in the feedback. */
struct UpDownVoice
{
    static constexpr uint32_t kOffsets[4] = { 0, 128, 0, 128 };

    explicit UpDownVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const Float4 r = p.At (osc.Ramp(), kOffsets);
        const Float4 sweep = KPlug_DriftloomSimd::Select (Int4{ 0, 0, -1, -1 }, r, 1.0f - r);
        const Float4 d = Abs (sweep * D + M) + 1.0f;

        lines.Write (
            Sat<4> (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + Noise<4> (random, 4)));
        const Float4 y = lines.Read (d);
        lines.feedback = lines.BlockDc (y);
        lines.Advance();

        const float h0 = p.At (osc.Hann(), 0);
        const float h128 = p.At (osc.Hann(), 128);
        return { h128 * y[1] + h0 * y[0], h128 * y[3] + h0 * y[2] };
    }

    void Finish (int numSamples) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
        // Lines 9 and 10 are neither written nor read here, but still run on.
        for (int k = 8; k < 10; ++k)
            e.delay[k].writeIndex = (e.delay[k].writeIndex - numSamples) & e.delay[k].mask;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    LineBank<4> lines;
    const float feedbackGain;
};

/** Eight taps at eighth-cycle spacing, four per channel, one line each. */
struct OchoVoice
{
    static constexpr uint32_t kOffsets[8] = { 0, 128, 64, 192, 32, 160, 96, 224 };
    using F = FloatN<8>;

    explicit OchoVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , lines (engine, { 0, 1, 2, 3, 4, 5, 6, 7 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE F Lookup (const OscPhase& p, const float* table) const noexcept
    {
        F a, b;
        for (int k = 0; k < 8; ++k)
        {
            const uint32_t i = (p.top + kOffsets[k]) & 255u;
            a[k] = table[i];
            b[k] = table[i + 1];
        }
        return a * p.g + b * p.f;
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const F d = Abs ((1.0f - Lookup (p, osc.Ramp())) * D + M) + 1.0f;

        lines.Write (F{ eL, eL, eL, eL, eR, eR, eR, eR } + feedbackGain * lines.feedback
                     + Noise<8> (random, 8));
        const F y = lines.Read (d);
        lines.feedback = Sat<8> (lines.BlockDc (y));
        lines.Advance();

        const F h = Lookup (p, osc.Hann()) * y;
        // The windows of each channel sum to 2: a gain of about 1.414 on a steady signal.
        return { kOutputScale * (h[0] + h[1] + h[2] + h[3]), kOutputScale * (h[4] + h[5] + h[6] + h[7]) };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    LineBank<8> lines;
    const float feedbackGain;
};

/** OchoVoice for the loop without AVX: the same lanes as two banks of four. Without AVX the compiler
    lowers much of the eight-lane arithmetic (the comparisons inside tanh above all) lane by lane;
    halves stay in SSE registers. The noise is drawn in the same lane order and the taps are summed
    in the same order, so both loops give the same samples. */
struct OchoHalvesVoice
{
    static constexpr uint32_t kLeftOffsets[4] = { 0, 128, 64, 192 };
    static constexpr uint32_t kRightOffsets[4] = { 32, 160, 96, 224 };

    explicit OchoHalvesVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , left (engine, { 0, 1, 2, 3 })
        , right (engine, { 4, 5, 6, 7 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const Float4 dL = Abs ((1.0f - p.At (osc.Ramp(), kLeftOffsets)) * D + M) + 1.0f;
        const Float4 dR = Abs ((1.0f - p.At (osc.Ramp(), kRightOffsets)) * D + M) + 1.0f;

        const Float4 noiseL = Noise<4> (random, 4);
        const Float4 noiseR = Noise<4> (random, 4);
        left.Write (Float4{ eL, eL, eL, eL } + feedbackGain * left.feedback + noiseL);
        right.Write (Float4{ eR, eR, eR, eR } + feedbackGain * right.feedback + noiseR);
        const Float4 yL = left.Read (dL);
        const Float4 yR = right.Read (dR);
        left.feedback = Sat<4> (left.BlockDc (yL));
        right.feedback = Sat<4> (right.BlockDc (yR));
        left.Advance();
        right.Advance();

        const Float4 hL = p.At (osc.Hann(), kLeftOffsets) * yL;
        const Float4 hR = p.At (osc.Hann(), kRightOffsets) * yR;
        return { kOutputScale * (hL[0] + hL[1] + hL[2] + hL[3]),
                 kOutputScale * (hR[0] + hR[1] + hR[2] + hR[3]) };
    }

    void Finish (int) noexcept
    {
        left.Store();
        right.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    LineBank<4> left;
    LineBank<4> right;
    const float feedbackGain;
};

/** One ramp-swept tap per channel, no windows: the delay jumps once per ramp cycle. */
template <bool kMirrored>
struct VariVoice
{
    explicit VariVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , osc (engine.osc[0])
        , lines (engine, { 0, 1, LineBank<4>::kUnused, LineBank<4>::kUnused })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const float r0 = p.At (osc.Ramp(), 0);
        const float r128 = p.At (osc.Ramp(), 128);
        const float sweep128 = kMirrored ? r128 : 1.0f - r128;
        const Float4 d = Abs (Float4{ 1.0f - r0, sweep128, 0.0f, 0.0f } * D + M) + 1.0f;

        const Float4 in = Float4{ eL, eR, 0.0f, 0.0f } + feedbackGain * lines.feedback;
        const Float4 quantised = { KPlug_DriftloomQuantise (in[0]), KPlug_DriftloomQuantise (in[1]), 0.0f,
                                   0.0f };
        lines.Write (quantised + Noise<4> (random, 2), 0, 2);
        const Float4 y = lines.Read (d);
        lines.feedback = Sat<4> (lines.BlockDc (y));
        lines.Advance();
        return { y[0], y[1] };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        osc.Store();
        e.random = random;
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    OscRunner osc;
    LineBank<4> lines;
    const float feedbackGain;
};
} // namespace

const LoopPair kUpLoops = Loops<UpVoice>();
const LoopPair kUpDownLoops = Loops<UpDownVoice>();
#if defined(__x86_64__) || defined(__i386__)
const LoopPair kOchoLoops = { &RunFrame<OchoHalvesVoice>, &RunFrameAvx2<OchoVoice> };
#else
const LoopPair kOchoLoops = Loops<OchoVoice>();
#endif
const LoopPair kVariUpLoops = Loops<VariVoice<false>>();
const LoopPair kVariUpDownLoops = Loops<VariVoice<true>>();
} // namespace KPlug_DriftloomModes
