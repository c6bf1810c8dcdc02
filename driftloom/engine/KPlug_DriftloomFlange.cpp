// Random through-zero flanging, antiphase triangle flanging and the two-voice doubler.

#include "KPlug_DriftloomFrame.h"

namespace KPlug_DriftloomModes
{
namespace
{
/** Two pairs of lines swept by the random walks; kMinus differences each pair. */
template <bool kMinus>
struct TZFlangeVoice
{
    explicit TZFlangeVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        const float g1 = e.randomLfo[0].Step (e.random);
        const float g2 = e.randomLfo[1].Step (e.random);
        const float q1 = g1 + 1.0f + 0.5f;
        const float q2 = g2 + 1.0f + 0.5f;

        const float* v = e.voiceTable;
        float d1, d2, d3, d4;
        if constexpr (kMinus)
        {
            d1 = std::fabs (v[4] * M + D * q1) + 1.0f;
            d2 = std::fabs (v[5] * M + D * q2) + 1.0f;
            d3 = std::fabs (v[2] * M + 0.977f * D * q1) + 1.0f;
            d4 = std::fabs (v[3] * M + 0.991f * D * q2) + 1.0f;
        }
        else
        {
            d1 = std::fabs (v[2] * M + D * q1) + 1.0f;
            d2 = std::fabs (v[3] * M + D * q2) + 1.0f;
            d3 = std::fabs (v[4] * M + 0.991f * D * q1) + 1.0f;
            d4 = std::fabs (v[5] * M + 0.977f * D * q2) + 1.0f;
        }

        WriteLine (e, 0, eL);
        WriteLine (e, 1, eL);
        WriteLine (e, 2, eR);
        WriteLine (e, 3, eR);

        const float y1 = Read (e, 0, d1);
        const float y2 = Read (e, 1, d2);
        const float y3 = Read (e, 2, d3);
        const float y4 = Read (e, 3, d4);

        // Each pair shares the feedback of its first line; the second blockers still run.
        const float blockedLeft = e.dcBlocker[0].Process (y1);
        e.dcBlocker[1].Process (y2);
        const float blockedRight = e.dcBlocker[2].Process (y3);
        e.dcBlocker[3].Process (y4);
        const auto fb = Sat (blockedLeft, blockedRight, 0.0f, 0.0f);
        const float fbLeft = fb[0];
        const float fbRight = fb[1];
        e.feedbackState[0] = fbLeft;
        e.feedbackState[1] = fbLeft;
        e.feedbackState[2] = fbRight;
        e.feedbackState[3] = fbRight;

        constexpr float s = KPlug_Driftloom::kOutputScale;
        if constexpr (kMinus)
            return { s * (y2 - y1), s * (y4 - y3) };
        else
            return { s * (y1 + y2), s * (y3 + y4) };
    }

    void Advance() noexcept
    {
        for (int k = 0; k < 4; ++k)
            e.delay[k].Advance();
    }

    KPlug_Driftloom& e;
};

struct TriFlangeVoice
{
    explicit TriFlangeVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        KMod_MultiOsc& o = e.osc[0];
        const OscPhase p (o);
        o.Step();
        const float t = p.At (o.triangleTable, 0);

        // The manual delay only enters through the allpass-fed lines 9 and 10.
        const float d1 = (t + 1.0f) * 0.5f * D + 1.0f;
        const float d2 = (1.0f - t) * 0.5f * D + 1.0f;

        WriteLine (e, 0, eL);
        WriteLine (e, 1, eR);
        const float y1 = Read (e, 0, d1);
        const float y2 = Read (e, 1, d2);
        const auto fb = Sat (e.dcBlocker[0].Process (y1), e.dcBlocker[1].Process (y2), 0.0f, 0.0f);
        e.feedbackState[0] = fb[0];
        e.feedbackState[1] = fb[1];

        FirstOrderSection* ap = e.allpass300;
        const float a2 = ap[1].Process (ap[0].Process (y1));
        const float a4 = ap[3].Process (ap[2].Process (a2));
        const float b2 = ap[5].Process (ap[4].Process (y2));
        const float b4 = ap[7].Process (ap[6].Process (b2));

        e.delay[8].Write (a2);
        e.delay[9].Write (b2);
        const float y9 = Read (e, 8, std::fabs (0.813f * M) + 1.0f);
        const float y10 = Read (e, 9, std::fabs (M) + 1.0f);

        // Each side pairs its own delayed allpass signal with the other side's four allpasses.
        constexpr float s = KPlug_Driftloom::kOutputScale;
        return { s * (y9 + b4), s * (y10 + a4) };
    }

    void Advance() noexcept
    {
        e.delay[0].Advance();
        e.delay[1].Advance();
        e.delay[8].Advance();
        e.delay[9].Advance();
    }

    KPlug_Driftloom& e;
};

struct DoublerVoice
{
    explicit DoublerVoice (KPlug_Driftloom& engine) noexcept
        : e (engine)
    {
    }

    Wet Tick (float D, float M, float eL, float eR) noexcept
    {
        KMod_MultiOsc& o = e.osc[0];
        const OscPhase p (o);
        o.Step();
        const float t = p.At (o.triangleTable, 0);
        const float g1 = e.randomLfo[0].Step (e.random);
        const float g2 = e.randomLfo[1].Step (e.random);
        const float m1 = 0.667f * t + 0.333f * g1;
        const float m2 = 0.667f * t + 0.333f * g2;

        const float d1 = std::fabs (e.voiceTable[0] * M) + (m1 + 1.0f) * 0.5f * D + 1.0f;
        const float d2 = std::fabs (e.voiceTable[1] * M) + (1.0f - m2) * 0.5f * D + 1.0f;

        WriteLine (e, 0, eL);
        WriteLine (e, 1, eR);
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

void RunTZFlangePlus (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                      int n) noexcept
{
    RunFrame<TZFlangeVoice<false>> (e, inL, inR, outL, outR, n);
}

void RunTZFlangeMinus (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                       int n) noexcept
{
    RunFrame<TZFlangeVoice<true>> (e, inL, inR, outL, outR, n);
}

void RunTriFlange (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                   int n) noexcept
{
    RunFrame<TriFlangeVoice> (e, inL, inR, outL, outR, n);
}

void RunDoubler (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                 int n) noexcept
{
    RunFrame<DoublerVoice> (e, inL, inR, outL, outR, n);
}
} // namespace KPlug_DriftloomModes
