// Ramp-swept modes: Up, Up/Down, Ocho, VariUp and VariUpDown. Every tap's delay falls
// as its ramp rises, so the pitch moves up; crossfade windows hide the ramp's jump
// except in the glitch modes, which keep it on purpose.

#include "KPlug_DriftloomOcho.h"
#include "KPlug_DriftloomQuad.h"
#include "KPlug_DriftloomQuantise.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::FloatN;
using KPlug_DriftloomSimd::High;
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Low;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::SatChecked;

/** Four ramp-swept taps, two per channel on offsets 0 and 128 or 64 and 192. */
struct UpVoice : QuadVoice<UpVoice, PhasedStep, 4>
{
    static constexpr uint32_t kOffsets[4] = { 0, 128, 64, 192 };

    explicit UpVoice (KPlug_Driftloom& engine) noexcept
        : QuadVoice (engine)
        , osc (engine.osc[0])
        , ramp (engine.osc[0].rampTable, kOffsets)
        , hann (engine.osc[0].hannTable, kOffsets)
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        return { p, Abs ((1.0f - ramp.At (p)) * D + M) + 1.0f, eL, eR };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Input (const Step& s) noexcept
    {
        return Float4{ s.eL, s.eL, s.eR, s.eR };
    }

    // The windows weight the raw reads, not the DC-blocked ones.
    KPLUG_DRIFTLOOM_INLINE Wet Output (const Step& s, Float4 y, Float4) noexcept
    {
        const Float4 h = hann.At (s.p) * y;
        return { h[1] + h[0], h[3] + h[2] };
    }

    void Finish (int) noexcept
    {
        StoreLines();
        osc.Store();
    }

    OscRunner osc;
    TableTaps<4> ramp;
    TableTaps<4> hann;
    LineBank<4> lines;
    const float feedbackGain;
};

/** The right channel's ramps reversed; saturation on the way in instead of in the feedback. */
struct UpDownVoice : QuadVoice<UpDownVoice, PhasedStep, 4>
{
    static constexpr uint32_t kOffsets[4] = { 0, 128, 0, 128 };

    explicit UpDownVoice (KPlug_Driftloom& engine) noexcept
        : QuadVoice (engine)
        , osc (engine.osc[0])
        , ramp (engine.osc[0].rampTable, kOffsets)
        , hann0 (engine.osc[0].hannTable, 0)
        , hann128 (engine.osc[0].hannTable, 128)
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const Float4 r = ramp.At (p);
        const Float4 sweep = KPlug_DriftloomSimd::Select (Int4{ 0, 0, -1, -1 }, r, 1.0f - r);
        return { p, Abs (sweep * D + M) + 1.0f, eL, eR };
    }

    /** What sample s writes before its saturation, fed back from the DC-blocked read before it. */
    KPLUG_DRIFTLOOM_INLINE Float4 Input (const Step& s, Float4 feedback, Float4 noise) noexcept
    {
        return Float4{ s.eL, s.eL, s.eR, s.eR } + feedbackGain * feedback + noise;
    }

    KPLUG_DRIFTLOOM_INLINE Wet Output (const Step& s, Float4 y, Float4) noexcept
    {
        const float h0 = hann0.At (s.p);
        const float h128 = hann128.At (s.p);
        return { h128 * y[1] + h0 * y[0], h128 * y[3] + h0 * y[2] };
    }

    KPLUG_DRIFTLOOM_INLINE Wet One (const Step& s) noexcept
    {
        lines.Write (SatChecked<4> (Input (s, lines.feedback, Noise<4> (random, 4))));
        const Float4 y = lines.Read (s.d);
        lines.feedback = lines.BlockDc (y);
        lines.Advance();
        return Output (s, y, y);
    }

    // The later samples' inputs need the earlier samples' reads, never their writes.
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Two (const Step& s0, const Step& s1, Wet& wet0,
                                                          Wet& wet1) noexcept
    {
        const FloatN<8> noise = Noise<8> (random, 8);
        Float4 y0, y1;
        lines.ReadPair (s0.d, s1.d, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        Float4 in0, in1;
        SatTwo (Input (s0, lines.feedback, Low (noise)), Input (s1, b0, High (noise)), in0, in1);
        wet0 = Output (s0, y0, b0);
        wet1 = Output (s1, y1, b1);
        lines.Write (in0);
        lines.Advance();
        lines.Write (in1);
        lines.Advance();
        lines.feedback = b1;
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Four (const Step (&s)[4], Wet (&wet)[4]) noexcept
    {
        const FloatN<8> noise01 = Noise<8> (random, 8);
        const FloatN<8> noise23 = Noise<8> (random, 8);
        Float4 y[4];
        ReadFour (s, y);
        Float4 b[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const Float4 x[4] = { Input (s[0], lines.feedback, Low (noise01)), Input (s[1], b[0], High (noise01)),
                              Input (s[2], b[1], Low (noise23)), Input (s[3], b[2], High (noise23)) };
        Float4 in[4];
        SatFour (x, in);
        OutputFour (s, y, b, wet);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            lines.Write (in[k]);
            lines.Advance();
        }
        lines.feedback = b[3];
    }

    void Finish (int numSamples) noexcept
    {
        StoreLines();
        osc.Store();
        // Lines 9 and 10 are neither written nor read here, but still run on.
        for (int k = 8; k < 10; ++k)
            e.delay[k].writeIndex = (e.delay[k].writeIndex - numSamples) & e.delay[k].mask;
    }

    OscRunner osc;
    TableTaps<4> ramp;
    TableTap hann0;
    TableTap hann128;
    LineBank<4> lines;
    const float feedbackGain;
};

/** The AVX2 loops' saturation: the sixteen-lane pass as a call where the processor has AVX-512. */
struct CalledSaturation
{
    static KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatTwo (bool wide, FloatN<8> b0, FloatN<8> b1,
                                                                    FloatN<8>& t0, FloatN<8>& t1) noexcept
    {
        KPlug_DriftloomSimd::SatTwo (wide, b0, b1, t0, t1);
    }

    static KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void SatFour (bool wide, const FloatN<8> (&b)[4],
                                                                     FloatN<8> (&t)[4]) noexcept
    {
        KPlug_DriftloomSimd::SatFour (wide, b, t);
    }
};

using OchoVoice = OchoVoiceOf<CalledSaturation>;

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
        , rampL (engine.osc[0].rampTable, kLeftOffsets)
        , rampR (engine.osc[0].rampTable, kRightOffsets)
        , hannL (engine.osc[0].hannTable, kLeftOffsets)
        , hannR (engine.osc[0].hannTable, kRightOffsets)
        , left (engine, { 0, 1, 2, 3 })
        , right (engine, { 4, 5, 6, 7 })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const Float4 dL = Abs ((1.0f - rampL.At (p)) * D + M) + 1.0f;
        const Float4 dR = Abs ((1.0f - rampR.At (p)) * D + M) + 1.0f;

        const Float4 noiseL = Noise<4> (random, 4);
        const Float4 noiseR = Noise<4> (random, 4);
        left.Write (Float4{ eL, eL, eL, eL } + feedbackGain * left.feedback + noiseL);
        right.Write (Float4{ eR, eR, eR, eR } + feedbackGain * right.feedback + noiseR);
        const Float4 yL = left.Read (dL);
        const Float4 yR = right.Read (dR);
        left.feedback = SatChecked<4> (left.BlockDc (yL));
        right.feedback = SatChecked<4> (right.BlockDc (yR));
        left.Advance();
        right.Advance();

        const Float4 hL = hannL.At (p) * yL;
        const Float4 hR = hannR.At (p) * yR;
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
    TableTaps<4> rampL;
    TableTaps<4> rampR;
    TableTaps<4> hannL;
    TableTaps<4> hannR;
    LineBank<4> left;
    LineBank<4> right;
    const float feedbackGain;
};

/** One ramp-swept tap per channel, no windows: the delay jumps once per ramp cycle. */
template <bool kMirrored>
struct VariVoice : QuadVoice<VariVoice<kMirrored>, NoisyStep<4>, 2>
{
    using Base = QuadVoice<VariVoice<kMirrored>, NoisyStep<4>, 2>;
    using Base::random;
    using typename Base::Step;

    explicit VariVoice (KPlug_Driftloom& engine) noexcept
        : Base (engine)
        , osc (engine.osc[0])
        , ramp0 (engine.osc[0].rampTable, 0)
        , ramp128 (engine.osc[0].rampTable, 128)
        , lines (engine, { 0, 1, LineBank<4>::kUnused, LineBank<4>::kUnused })
        , feedbackGain (engine.feedbackGain)
    {
    }

    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        const OscPhase p = osc.Next();
        const float r0 = ramp0.At (p);
        const float r128 = ramp128.At (p);
        const float sweep128 = kMirrored ? r128 : 1.0f - r128;
        const Float4 d = Abs (Float4{ 1.0f - r0, sweep128, 0.0f, 0.0f } * D + M) + 1.0f;
        return { d, Noise<4> (random, 2), eL, eR };
    }

    /** The inputs and feedback requantised, then the noise. */
    KPLUG_DRIFTLOOM_INLINE void Write (const Step& s, Float4 feedback, Float4 noise) noexcept
    {
        // Lanes 2 and 3 are never written: repeating the pair there keeps the compiler from zeroing
        // them with a move that valgrind's decoder does not know, which callgrind counts need.
        const Float4 in = Float4{ s.eL, s.eR, s.eL, s.eR } + feedbackGain * feedback;
        const Float4 quantised = { KPlug_DriftloomQuantise (in[0]), KPlug_DriftloomQuantise (in[1]), 0.0f,
                                   0.0f };
        lines.Write (quantised + noise, 0, 2);
    }

    static KPLUG_DRIFTLOOM_INLINE Wet Output (const Step&, Float4 y, Float4) noexcept
    {
        return { y[0], y[1] };
    }

    void Finish (int) noexcept
    {
        this->StoreLines();
        osc.Store();
    }

    OscRunner osc;
    TableTap ramp0;
    TableTap ramp128;
    LineBank<4> lines;
    const float feedbackGain;
};
} // namespace

const LoopPair kUpLoops = QuadLoops<UpVoice>();
const LoopPair kUpDownLoops = QuadLoops<UpDownVoice>();
#if defined(__x86_64__) || defined(__i386__)
const LoopPair kOchoLoops = { &RunFrame<OchoHalvesVoice>, &RunFrameQuadsAvx2<OchoVoice>, &RunOchoAvx512 };
#else
const LoopPair kOchoLoops = Loops<OchoVoice>();
#endif
const LoopPair kVariUpLoops = QuadLoops<VariVoice<false>>();
const LoopPair kVariUpDownLoops = QuadLoops<VariVoice<true>>();
} // namespace KPlug_DriftloomModes
