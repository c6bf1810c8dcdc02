// Four-voice ensembles whose feedback runs through a diffusing matrix and a lowpass
// that darkens the recirculation more, the larger the depth.

#include "KPlug_DriftloomQuad.h"

namespace KPlug_DriftloomModes
{
namespace
{
using KPlug_DriftloomSimd::LineBank;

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
        // { t1 - t2, t0 + t3, t0 - t3, t1 + t2 } as whole-vector operations: a - b is a + -b exactly.
        const Float4 first = __builtin_shufflevector (t, t, 1, 0, 0, 1);
        const Float4 second = __builtin_shufflevector (t, t, 2, 3, 3, 2);
        const Float4 signed_ =
            (Float4) ((Int4) second ^ Int4{ (int32_t) 0x80000000u, 0, (int32_t) 0x80000000u, 0 });
        return KPlug_Driftloom::kMatrixScale * (first + signed_);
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

/** An ensemble sample's step: the lowpass coefficient travels with the delays. */
struct EnsembleStep
{
    Float4 d;
    /** The lowpass coefficient, smoothed up to this sample. */
    float c;
    float eL, eR;
};

template <typename Sweep>
struct EnsembleVoice : QuadVoice<EnsembleVoice<Sweep>, EnsembleStep, 4>
{
    using Base = QuadVoice<EnsembleVoice<Sweep>, EnsembleStep, 4>;
    using Base::e;
    using typename Base::Step;

    explicit EnsembleVoice (KPlug_Driftloom& engine) noexcept
        : Base (engine)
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

    KPLUG_DRIFTLOOM_INLINE Step Prepare (float D, float M, float eL, float eR) noexcept
    {
        c += (lowpassTarget - c) * smooth;
        return { Abs (sweep.voices * M + D * sweep.Shares()) + 1.0f, c, eL, eR };
    }

    static KPLUG_DRIFTLOOM_INLINE Float4 Input (const Step& s) noexcept
    {
        return Float4{ s.eL, s.eL, s.eR, s.eR };
    }

    /** The saturated reads through the matrix into the lowpass, at the sample's coefficient. */
    KPLUG_DRIFTLOOM_INLINE Float4 Feedback (Float4 saturated, const Step& s) noexcept
    {
        c = s.c;
        lowpass = lowpass + c * (Sweep::Targets (saturated) - lowpass);
        return lowpass;
    }

    // The outputs use the DC-blocked reads.
    static KPLUG_DRIFTLOOM_INLINE Wet Output (const Step&, Float4, Float4 b) noexcept
    {
        // Both channels' sums in one vector operation.
        const Float4 sums =
            kOutputScale
            * (__builtin_shufflevector (b, b, 0, 2, 0, 2) + __builtin_shufflevector (b, b, 1, 3, 1, 3));
        return { sums[0], sums[1] };
    }

    void Finish (int) noexcept
    {
        this->StoreLines();
        sweep.Store();
        e.smoothedLowpassCoef = c;
        for (int k = 0; k < 4; ++k)
            e.feedbackLowpass[k] = lowpass[k];
    }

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
