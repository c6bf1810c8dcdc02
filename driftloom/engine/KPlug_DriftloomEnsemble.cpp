// Four-voice ensembles whose feedback runs through a diffusing matrix and a lowpass
// that darkens the recirculation more, the larger the depth.

#include "KPlug_DriftloomFrame.h"

namespace KPlug_DriftloomModes
{
namespace
{
struct Ensemble360Sweep
{
    static void Delays (KPlug_Driftloom& e, float D, float M, float d[4]) noexcept
    {
        KMod_MultiOsc& o = e.osc[0];
        const OscPhase ph (o);
        o.Step();
        const float p = (ph.At (o.sineTable, 0) + 1.0f) * 0.5f;
        const float q = (ph.At (o.sineTable, 64) + 1.0f) * 0.5f;

        const float* v = e.voiceTable;
        d[0] = std::fabs (v[10] * M + D * p) + 1.0f;
        d[1] = std::fabs (v[11] * M + D * q) + 1.0f;
        d[2] = std::fabs (v[12] * M + D * (1.0f - p)) + 1.0f;
        d[3] = std::fabs (v[13] * M + D * (1.0f - q)) + 1.0f;
    }

    /** Householder reflection of the saturated taps. */
    static void Targets (const float t[4], float target[4]) noexcept
    {
        const float s = 0.5f * (t[0] + t[1] + t[2] + t[3]);
        for (int k = 0; k < 4; ++k)
            target[k] = t[k] - s;
    }
};

struct SymphonicSweep
{
    static void Delays (KPlug_Driftloom& e, float D, float M, float d[4]) noexcept
    {
        KMod_MultiOsc& o2 = e.osc[1];
        KMod_MultiOsc& o3 = e.osc[2];
        const OscPhase p2 (o2);
        const OscPhase p3 (o3);
        o2.Step();
        o3.Step();
        const float u = (p2.At (o2.sineTable, 0) + 1.0f) * 0.5f;
        const float s3 = (p3.At (o3.sineTable, 0) + 1.0f) * 0.5f;
        const float c3 = (p3.At (o3.sineTable, 64) + 1.0f) * 0.5f;

        const float* v = e.voiceTable;
        d[0] = std::fabs (v[6] * M + D * u) + 1.0f;
        d[1] = std::fabs (v[7] * M + D * c3) + 1.0f;
        d[2] = std::fabs (v[8] * M + D * s3) + 1.0f;
        d[3] = std::fabs (v[9] * M + D * (1.0f - u)) + 1.0f;
    }

    static void Targets (const float t[4], float target[4]) noexcept
    {
        constexpr float s = KPlug_Driftloom::kMatrixScale;
        target[0] = s * (t[1] - t[2]);
        target[1] = s * (t[0] + t[3]);
        target[2] = s * (t[0] - t[3]);
        target[3] = s * (t[1] + t[2]);
    }
};

template <typename Sweep>
struct EnsembleVoice
{
    explicit EnsembleVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        float& c = e.smoothedLowpassCoef;
        c += (e.depthLowpassCoef - c) * e.smoothCoef;

        float d[4];
        Sweep::Delays (e, D, M, d);

        WriteLine (e, 0, eL);
        WriteLine (e, 1, eL);
        WriteLine (e, 2, eR);
        WriteLine (e, 3, eR);

        float blocked[4];
        for (int k = 0; k < 4; ++k)
            blocked[k] = e.dcBlocker[k].Process (Read (e, k, d[k]));
        const auto saturated = Sat (blocked[0], blocked[1], blocked[2], blocked[3]);
        const float t[4] = { saturated[0], saturated[1], saturated[2], saturated[3] };

        float target[4];
        Sweep::Targets (t, target);
        for (int k = 0; k < 4; ++k)
        {
            float& lp = e.feedbackLowpass[k];
            lp += c * (target[k] - lp);
            e.feedbackState[k] = lp;
        }

        constexpr float s = KPlug_Driftloom::kOutputScale;
        return { s * (blocked[0] + blocked[1]), s * (blocked[2] + blocked[3]) };
    }

    void Advance() noexcept
    {
        for (int k = 0; k < 4; ++k)
            e.delay[k].Advance();
    }

    KPlug_Driftloom& e;
};
} // namespace

void RunEnsemble360 (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                     int n) noexcept
{
    RunFrame<EnsembleVoice<Ensemble360Sweep>> (e, inL, inR, outL, outR, n);
}

void RunSymphonic (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                   int n) noexcept
{
    RunFrame<EnsembleVoice<SymphonicSweep>> (e, inL, inR, outL, outR, n);
}
} // namespace KPlug_DriftloomModes
