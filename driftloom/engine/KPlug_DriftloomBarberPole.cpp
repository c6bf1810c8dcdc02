// Ramp-swept modes: Up, Up/Down, Ocho, VariUp and VariUpDown. Every tap's delay falls
// as its ramp rises, so the pitch moves up; crossfade windows hide the ramp's jump
// except in the glitch modes, which keep it on purpose.

#include "KPlug_DriftloomFrame.h"
#include "KPlug_DriftloomQuantise.h"

namespace KPlug_DriftloomModes
{
namespace
{
/** |(1 - r) * D + M| + 1: the falling sweep of one tap. */
inline float Falling (float r, float D, float M) noexcept { return std::fabs ((1.0f - r) * D + M) + 1.0f; }
/** |r * D + M| + 1: the rising sweep of the mirrored taps. */
inline float Rising (float r, float D, float M) noexcept { return std::fabs (r * D + M) + 1.0f; }

struct UpVoice
{
    explicit UpVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        KMod_MultiOsc& o = e.osc[0];
        const OscPhase p (o);
        o.Step();

        const float d1 = Falling (p.At (o.rampTable, 0), D, M);
        const float d2 = Falling (p.At (o.rampTable, 128), D, M);
        const float d3 = Falling (p.At (o.rampTable, 64), D, M);
        const float d4 = Falling (p.At (o.rampTable, 192), D, M);

        WriteLine (e, 0, eL);
        WriteLine (e, 1, eL);
        WriteLine (e, 2, eR);
        WriteLine (e, 3, eR);

        const float y1 = Read (e, 0, d1);
        const float y2 = Read (e, 1, d2);
        const float y3 = Read (e, 2, d3);
        const float y4 = Read (e, 3, d4);
        const auto fb = Sat (e.dcBlocker[0].Process (y1), e.dcBlocker[1].Process (y2),
                             e.dcBlocker[2].Process (y3), e.dcBlocker[3].Process (y4));
        for (int k = 0; k < 4; ++k)
            e.feedbackState[k] = fb[k];

        return { p.At (o.hannTable, 128) * y2 + p.At (o.hannTable, 0) * y1,
                 p.At (o.hannTable, 192) * y4 + p.At (o.hannTable, 64) * y3 };
    }

    void Advance() noexcept
    {
        for (int k = 0; k < 4; ++k)
            e.delay[k].Advance();
    }

    KPlug_Driftloom& e;
};

struct UpDownVoice
{
    explicit UpDownVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    float LineInput (int k, float in) noexcept
    {
        return in + e.feedbackGain * e.feedbackState[k] + e.Noise();
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        KMod_MultiOsc& o = e.osc[0];
        const OscPhase p (o);
        o.Step();

        const float r0 = p.At (o.rampTable, 0);
        const float r128 = p.At (o.rampTable, 128);
        const float d1 = Falling (r0, D, M);
        const float d2 = Falling (r128, D, M);
        const float d3 = Rising (r0, D, M);
        const float d4 = Rising (r128, D, M);

        // The saturation sits on the way into the line here, not in the feedback.
        const float in0 = LineInput (0, eL);
        const float in1 = LineInput (1, eL);
        const float in2 = LineInput (2, eR);
        const float in3 = LineInput (3, eR);
        const auto written = Sat (in0, in1, in2, in3);
        for (int k = 0; k < 4; ++k)
            e.delay[k].Write (written[k]);

        const float y1 = Read (e, 0, d1);
        const float y2 = Read (e, 1, d2);
        const float y3 = Read (e, 2, d3);
        const float y4 = Read (e, 3, d4);
        e.feedbackState[0] = e.dcBlocker[0].Process (y1);
        e.feedbackState[1] = e.dcBlocker[1].Process (y2);
        e.feedbackState[2] = e.dcBlocker[2].Process (y3);
        e.feedbackState[3] = e.dcBlocker[3].Process (y4);

        const float h0 = p.At (o.hannTable, 0);
        const float h128 = p.At (o.hannTable, 128);
        return { h128 * y2 + h0 * y1, h128 * y4 + h0 * y3 };
    }

    void Advance() noexcept
    {
        for (int k = 0; k < 4; ++k)
            e.delay[k].Advance();
        // Lines 9 and 10 are neither written nor read here, but still run on.
        e.delay[8].Advance();
        e.delay[9].Advance();
    }

    KPlug_Driftloom& e;
};

struct OchoVoice
{
    explicit OchoVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        static constexpr uint32_t kOffsets[8] = { 0, 128, 64, 192, 32, 160, 96, 224 };

        KMod_MultiOsc& o = e.osc[0];
        const OscPhase p (o);
        o.Step();

        float d[8];
        for (int k = 0; k < 8; ++k)
            d[k] = Falling (p.At (o.rampTable, kOffsets[k]), D, M);

        for (int k = 0; k < 8; ++k)
            WriteLine (e, k, k < 4 ? eL : eR);

        float y[8];
        float blocked[8];
        for (int k = 0; k < 8; ++k)
        {
            y[k] = Read (e, k, d[k]);
            blocked[k] = e.dcBlocker[k].Process (y[k]);
        }
        const auto fbLeft = Sat (blocked[0], blocked[1], blocked[2], blocked[3]);
        const auto fbRight = Sat (blocked[4], blocked[5], blocked[6], blocked[7]);
        for (int k = 0; k < 4; ++k)
        {
            e.feedbackState[k] = fbLeft[k];
            e.feedbackState[k + 4] = fbRight[k];
        }

        float h[8];
        for (int k = 0; k < 8; ++k)
            h[k] = p.At (o.hannTable, kOffsets[k]);
        const float sumL = h[0] * y[0] + h[1] * y[1] + h[2] * y[2] + h[3] * y[3];
        const float sumR = h[4] * y[4] + h[5] * y[5] + h[6] * y[6] + h[7] * y[7];
        return { KPlug_Driftloom::kOutputScale * sumL, KPlug_Driftloom::kOutputScale * sumR };
    }

    void Advance() noexcept
    {
        for (int k = 0; k < 8; ++k)
            e.delay[k].Advance();
    }

    KPlug_Driftloom& e;
};

/** One ramp-swept tap per channel, no windows: the delay jumps once per ramp cycle. */
template <bool kMirrored>
struct VariVoice
{
    explicit VariVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    void WriteQuantised (int k, float in) noexcept
    {
        e.delay[k].Write (KPlug_DriftloomQuantise (in + e.feedbackGain * e.feedbackState[k]) + e.Noise());
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        KMod_MultiOsc& o = e.osc[0];
        const OscPhase p (o);
        o.Step();

        const float r0 = p.At (o.rampTable, 0);
        const float r128 = p.At (o.rampTable, 128);
        const float d1 = Falling (r0, D, M);
        const float d2 = kMirrored ? Rising (r128, D, M) : Falling (r128, D, M);

        WriteQuantised (0, eL);
        WriteQuantised (1, eR);

        const float y1 = Read (e, 0, d1);
        const float y2 = Read (e, 1, d2);
        const auto fb = Sat (e.dcBlocker[0].Process (y1), e.dcBlocker[1].Process (y2), 0.0f, 0.0f);
        e.feedbackState[0] = fb[0];
        e.feedbackState[1] = fb[1];
        return { y1, y2 };
    }

    void Advance() noexcept
    {
        e.delay[0].Advance();
        e.delay[1].Advance();
    }

    KPlug_Driftloom& e;
};
} // namespace

void RunUp (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    RunFrame<UpVoice> (e, inL, inR, outL, outR, n);
}

void RunUpDown (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                int n) noexcept
{
    RunFrame<UpDownVoice> (e, inL, inR, outL, outR, n);
}

void RunOcho (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
              int n) noexcept
{
    RunFrame<OchoVoice> (e, inL, inR, outL, outR, n);
}

void RunVariUp (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                int n) noexcept
{
    RunFrame<VariVoice<false>> (e, inL, inR, outL, outR, n);
}

void RunVariUpDown (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                    int n) noexcept
{
    RunFrame<VariVoice<true>> (e, inL, inR, outL, outR, n);
}
} // namespace KPlug_DriftloomModes
