// Four-voice ensembles whose feedback runs through a diffusing matrix and a lowpass
// that darkens the recirculation more, the larger the depth.

#include "KPlug_DriftloomFrame.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::LineBank;
using KPlug_DriftloomSimd::Noise;
using KPlug_DriftloomSimd::Sat;

/** Quadrature sine of oscillator 1; a Householder reflection of the saturated taps. */
struct Ensemble360Sweep
{
    explicit Ensemble360Sweep (KPlug_Driftloom& engine) noexcept
        : osc (engine.osc[0])
        , sine0 (engine.osc[0].sineTable, 0)
        , sine64 (engine.osc[0].sineTable, 64)
        , voices{ engine.voiceTable[10], engine.voiceTable[11], engine.voiceTable[12], engine.voiceTable[13] }
    {
    }

    /** Each line's share of the depth. */
    KPLUG_DRIFTLOOM_INLINE Float4 Shares() noexcept
    {
        const OscPhase ph = osc.Next();
        const float p = (sine0.At (ph) + 1.0f) * 0.5f;
        const float q = (sine64.At (ph) + 1.0f) * 0.5f;
        return Float4{ p, q, 1.0f - p, 1.0f - q };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Targets (Float4 t) noexcept
    {
        const float s = 0.5f * (t[0] + t[1] + t[2] + t[3]);
        return t - s;
    }

    void Store() noexcept { osc.Store(); }

    OscRunner osc;
    TableTap sine0;
    TableTap sine64;
    const Float4 voices;
};

/** Oscillators 2 and 3 instead of 1; a rotation-like matrix instead of the reflection. */
struct SymphonicSweep
{
    explicit SymphonicSweep (KPlug_Driftloom& engine) noexcept
        : osc2 (engine.osc[1])
        , osc3 (engine.osc[2])
        , sine2 (engine.osc[1].sineTable, 0)
        , sine3 (engine.osc[2].sineTable, 0)
        , cosine3 (engine.osc[2].sineTable, 64)
        , voices{ engine.voiceTable[6], engine.voiceTable[7], engine.voiceTable[8], engine.voiceTable[9] }
    {
    }

    KPLUG_DRIFTLOOM_INLINE Float4 Shares() noexcept
    {
        const OscPhase p2 = osc2.Next();
        const OscPhase p3 = osc3.Next();
        const float u = (sine2.At (p2) + 1.0f) * 0.5f;
        const float s3 = (sine3.At (p3) + 1.0f) * 0.5f;
        const float c3 = (cosine3.At (p3) + 1.0f) * 0.5f;
        return Float4{ u, c3, s3, 1.0f - u };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Targets (Float4 t) noexcept
    {
        return KPlug_Driftloom::kMatrixScale * Float4{ t[1] - t[2], t[0] + t[3], t[0] - t[3], t[1] + t[2] };
    }

    void Store() noexcept
    {
        osc2.Store();
        osc3.Store();
    }

    OscRunner osc2;
    OscRunner osc3;
    TableTap sine2;
    TableTap sine3;
    TableTap cosine3;
    const Float4 voices;
};

template <typename Sweep>
struct EnsembleVoice
{
    explicit EnsembleVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
        , random (engine.random)
        , sweep (engine)
        , lines (engine, { 0, 1, 2, 3 })
        , feedbackGain (engine.feedbackGain)
        , lowpassTarget (engine.depthLowpassCoef)
        , smooth (engine.smoothCoef)
        , c (engine.smoothedLowpassCoef)
        , lowpass{ engine.feedbackLowpass[0], engine.feedbackLowpass[1], engine.feedbackLowpass[2],
                   engine.feedbackLowpass[3] }
    {
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Tick4 (const float (&D)[4], const float (&M)[4],
                                                            const float (&eL)[4], const float (&eR)[4],
                                                            Wet (&wet)[4]) noexcept
    {
        using KPlug_DriftloomSimd::High;
        using KPlug_DriftloomSimd::Low;
        float cs[4];
        Float4 d[4];
        float ck = c;
        for (int k = 0; k < 4; ++k)
        {
            ck += (lowpassTarget - ck) * smooth;
            cs[k] = ck;
            d[k] = Abs (sweep.voices * M[k] + D[k] * sweep.Shares()) + 1.0f;
        }
        if (! (LineBank<4>::Separated (d[1]) & LineBank<4>::Separated (d[2], 4, 2)
               & LineBank<4>::Separated (d[3], 4, 3)))
        {
            Pair (d[0], cs[0], eL[0], eR[0], d[1], cs[1], eL[1], eR[1], wet[0], wet[1]);
            Pair (d[2], cs[2], eL[2], eR[2], d[3], cs[3], eL[3], eR[3], wet[2], wet[3]);
            return;
        }

        const KPlug_DriftloomSimd::FloatN<8> noise01 = Noise<8> (random, 8);
        const KPlug_DriftloomSimd::FloatN<8> noise23 = Noise<8> (random, 8);
        Float4 y[4];
        lines.ReadPair (d[0], d[1], y[0], y[1]);
        lines.template ReadPair<2> (d[2], d[3], y[2], y[3]);
        Float4 b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = lines.BlockDc (y[k]);
        const KPlug_DriftloomSimd::FloatN<8> s01 = Sat<8> (KPlug_DriftloomSimd::Join (b[0], b[1]));
        const KPlug_DriftloomSimd::FloatN<8> s23 = Sat<8> (KPlug_DriftloomSimd::Join (b[2], b[3]));
        const Float4 targets[4] = { Sweep::Targets (Low (s01)), Sweep::Targets (High (s01)),
                                    Sweep::Targets (Low (s23)), Sweep::Targets (High (s23)) };
        const Float4 noise[4] = { Low (noise01), High (noise01), Low (noise23), High (noise23) };
        for (int k = 0; k < 4; ++k)
        {
            const Float4 next = lowpass + cs[k] * (targets[k] - lowpass);
            lines.Write (Float4{ eL[k], eL[k], eR[k], eR[k] } + feedbackGain * lines.feedback + noise[k]);
            lines.Advance();
            lines.feedback = next;
            lowpass = next;
            wet[k] = { kOutputScale * (b[k][0] + b[k][1]), kOutputScale * (b[k][2] + b[k][3]) };
        }
        c = cs[3];
    }

    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void Pair (Float4 d0, float c0, float eL0, float eR0,
                                                           Float4 d1, float c1, float eL1, float eR1,
                                                           Wet& wet0, Wet& wet1) noexcept
    {
        if (! LineBank<4>::Separated (d1))
        {
            c = c0;
            wet0 = Tick (d0, eL0, eR0);
            c = c1;
            wet1 = Tick (d1, eL1, eR1);
            return;
        }

        // The next sample's input needs this sample's read, never this sample's write.
        const KPlug_DriftloomSimd::FloatN<8> noise = Noise<8> (random, 8);
        Float4 y0, y1;
        lines.ReadPair (d0, d1, y0, y1);
        const Float4 b0 = lines.BlockDc (y0);
        const Float4 b1 = lines.BlockDc (y1);
        const KPlug_DriftloomSimd::FloatN<8> s = Sat<8> (KPlug_DriftloomSimd::Join (b0, b1));
        const Float4 lowpass0 = lowpass + c0 * (Sweep::Targets (KPlug_DriftloomSimd::Low (s)) - lowpass);
        lowpass = lowpass0 + c1 * (Sweep::Targets (KPlug_DriftloomSimd::High (s)) - lowpass0);
        c = c1;
        lines.Write (Float4{ eL0, eL0, eR0, eR0 } + feedbackGain * lines.feedback
                     + KPlug_DriftloomSimd::Low (noise));
        lines.Advance();
        lines.Write (Float4{ eL1, eL1, eR1, eR1 } + feedbackGain * lowpass0
                     + KPlug_DriftloomSimd::High (noise));
        lines.Advance();
        lines.feedback = lowpass;
        wet0 = { kOutputScale * (b0[0] + b0[1]), kOutputScale * (b0[2] + b0[3]) };
        wet1 = { kOutputScale * (b1[0] + b1[1]), kOutputScale * (b1[2] + b1[3]) };
    }

    KPLUG_DRIFTLOOM_INLINE Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        c += (lowpassTarget - c) * smooth;
        return Tick (Abs (sweep.voices * M + D * sweep.Shares()) + 1.0f, eL, eR);
    }

    /** One sample at delays d, with c already smoothed. */
    KPLUG_DRIFTLOOM_INLINE Wet Tick (Float4 d, float eL, float eR) noexcept
    {
        lines.Write (Float4{ eL, eL, eR, eR } + feedbackGain * lines.feedback + Noise<4> (random, 4));
        const Float4 blocked = lines.BlockDc (lines.Read (d));
        lowpass += c * (Sweep::Targets (Sat<4> (blocked)) - lowpass);
        lines.feedback = lowpass;
        lines.Advance();

        // The outputs use the DC-blocked reads.
        return { kOutputScale * (blocked[0] + blocked[1]), kOutputScale * (blocked[2] + blocked[3]) };
    }

    void Finish (int) noexcept
    {
        lines.Store();
        sweep.Store();
        e.random = random;
        e.smoothedLowpassCoef = c;
        for (int k = 0; k < 4; ++k)
            e.feedbackLowpass[k] = lowpass[k];
    }

    KPlug_Driftloom& e;
    KPlug_DriftloomRandom random;
    Sweep sweep;
    LineBank<4> lines;
    const float feedbackGain;
    const float lowpassTarget;
    const float smooth;
    float c;
    Float4 lowpass;
};
} // namespace

const LoopPair kEnsemble360Loops = QuadLoops<EnsembleVoice<Ensemble360Sweep>>();
const LoopPair kSymphonicLoops = QuadLoops<EnsembleVoice<SymphonicSweep>>();
} // namespace KPlug_DriftloomModes
