#include "KPlug_Driftloom.h"

#include "KMod_Finite.h"
#include "KPlug_DriftloomFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace
{
// Per-voice multipliers of the manual delay; the negative table mirrors the voices.
constexpr float kVoicesPositive[14] = { 0.618f, 1.0f, 0.98f, 0.49f, 1.0f,    0.5f,    10.0f,
                                        9.1f,   7.8f, 6.89f, 10.0f, 8.5179f, 7.2556f, 6.18033886f };
constexpr float kVoicesNegative[14] = { 1.0f, 0.618f, 1.0f,  0.5f,        0.98f,   0.49f,   6.89f,
                                        7.8f, 9.1f,   10.0f, 6.18033886f, 7.2556f, 8.5179f, 10.0f };

void SetRecord (KMod_Parameter& p, float minimum, float maximum, float defaultValue, KMod_WarpType warp,
                float curve, const char* label, const char* units)
{
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    p.warpType = warp;
    p.curve = curve;
    p.label = label;
    p.units = units;
    p.vstValue = -1.0f;
}
} // namespace

KPlug_Driftloom::KPlug_Driftloom()
{
    for (auto& p : parameters)
        p.curve = 1.0f;
    SetRecord (parameters[kWetDry], 0.0f, 100.0f, 50.0f, kWarpLinear, 1.0f, " Wet Dry ", "% ");
    SetRecord (parameters[kRate], -10.0f, 10.0f, 0.2f, kWarpBipolarPower, 0.3f, " Rate ", " Hz ");
    parameters[kRate].value = -100.0f;
    SetRecord (parameters[kDepth], 0.0f, 50.0f, 10.0f, kWarpPower, 0.43067655f, " Depth ", " ms ");
    SetRecord (parameters[kFeedback], -100.0f, 100.0f, 0.0f, kWarpLinear, 1.0f, " Feedback ", " % ");
    SetRecord (parameters[kManual], -50.0f, 50.0f, 0.0f, kWarpBipolarPower, 0.25f, " Manual ", " ms ");
    SetRecord (parameters[kMode], 1.0f, 12.0f, 1.0f, kWarpSpan, 1.0f, " Mode ", " ");

    for (auto& a : allpass300)
    {
        a.a1 = 0.0f;
        a.b0 = 1.0f;
        a.b1 = 0.0f;
    }

    // Seeded from the clock before each oscillator's draws, so both start from the same
    // four points when filled within the same second.
    for (auto& lfo : randomLfo)
    {
        lfo.phase = 0.5f;
        lfo.increment = 1.0f / 48000.0f;
        random.Seed ((uint32_t) std::time (nullptr));
        lfo.Fill (random);
    }

    for (int k = 0; k < kNumLines; ++k)
        delay[k].SetSize (k < 8 ? 65536 : 16384);

    std::fill (std::begin (feedbackState), std::end (feedbackState), 0.0f);
    for (auto& s : preEmphasis)
        s.state = 0.0f;
    for (auto& s : deEmphasis)
        s.state = 0.0f;
    smoothedDepth = 0.0f;
    smoothedManual = 0.0f;
    smoothedLowpassCoef = 0.0f;
    std::fill (std::begin (feedbackLowpass), std::end (feedbackLowpass), 0.0f);
    sampleRate = 48000.0f;

    // The first rate gets a 20 Hz DC corner; only a later rate change moves it to 10 Hz.
    SetDcBlockers (2.0f * sampleRate * 0.007957754f);
    SetFixedCoefficients();

    parameters[kRate].value = 0.15f;
    CalcParameter (kRate);
    parameters[kDepth].value = 0.5f;
    CalcParameter (kDepth);
    parameters[kFeedback].value = 0.5f;
    CalcParameter (kFeedback);
    parameters[kManual].value = 1.0f;
    CalcParameter (kManual);
    parameters[kMode].value = 0.0f;
    CalcParameter (kMode);

#if defined(__x86_64__) || defined(__i386__)
    // Also safe when an engine is built before the runtime's own CPU detection has run.
    __builtin_cpu_init();
    useAvx2 = __builtin_cpu_supports ("avx2");
    // Read once per process: the AVX2 path can then be measured on a machine with AVX-512.
    static const bool avx512Allowed = Avx512Allowed (std::getenv ("KESTRUNE_NO_AVX512"));
    useAvx512 = useAvx2 && avx512Allowed && __builtin_cpu_supports ("avx512f")
                && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl")
                && __builtin_cpu_supports ("avx512bw");
#endif
}

bool KPlug_Driftloom::Avx512Allowed (const char* noAvx512) noexcept
{
    return noAvx512 == nullptr || noAvx512[0] == '\0' || std::strcmp (noAvx512, "0") == 0;
}

void KPlug_Driftloom::SetDcBlockers (float w) noexcept
{
    const float a1 = (1.0f - w) / (1.0f + w);
    for (auto& dc : dcBlocker)
    {
        dc.a1 = a1;
        dc.b0 = 1.0f;
        dc.b1 = -1.0f;
    }
}

void KPlug_Driftloom::SetFixedCoefficients() noexcept
{
    // Shelves around 2128 Hz; the shelf states carry over.
    const float k = std::tan (6685.3096f / sampleRate);
    const float kDe = 0.25118864f * k;
    for (auto& s : preEmphasis)
    {
        s.a = (k - 1.0f) / (k + 1.0f);
        s.g = kPreEmphasisGain;
    }
    for (auto& s : deEmphasis)
    {
        s.a = (kDe - 1.0f) / (kDe + 1.0f);
        s.g = kDeEmphasisGain;
    }

    smoothCoef = 1.0f - std::exp (-1000.0f / (300.0f * sampleRate));

    const float w = 2.0f * sampleRate * 0.0005305169f;
    const float a = (1.0f - w) / (1.0f + w);
    for (auto& ap : allpass300)
    {
        ap.a1 = a;
        ap.b0 = a;
        ap.b1 = 1.0f;
    }
}

void KPlug_Driftloom::SelectVoiceTable() noexcept
{
    const float* table = manualSamples >= 0.0f ? kVoicesPositive : kVoicesNegative;
    std::copy (table, table + 14, voiceTable);
}

void KPlug_Driftloom::SetSampleRate (int rate) noexcept
{
    const float newRate = (float) rate;
    if (newRate == sampleRate)
        return;

    sampleRate = newRate;
    for (auto& line : delay)
        line.Clear();
    for (auto& dc : dcBlocker)
        dc.state = 0.0f;

    CalcParameter (kRate);
    CalcParameter (kDepth);
    CalcParameter (kManual);

    SetDcBlockers (2.0f * sampleRate * 0.015915507f);
    SetFixedCoefficients();
}

void KPlug_Driftloom::CalcParameter (int index) noexcept
{
    if (index < 0 || index >= kNumParameters)
        return;

    const float value = parameters[index].value;

    switch (index)
    {
        case kWetDry:
        {
            const float angle = value * 0.01f * kPi * 0.5f;
            wetGain = std::sin (angle);
            dryGain = std::cos (angle);
            break;
        }

        case kRate:
        {
            osc[0].SetRate (value, sampleRate);
            osc[1].SetRate (0.618f * value + 0.07f, sampleRate);
            osc[2].SetRate (0.5f * value, sampleRate);
            // The random walks run forwards whatever the sign of the rate.
            randomLfo[0].increment = std::fabs (value) / sampleRate;
            randomLfo[1].increment = 0.618f * std::fabs (value) / sampleRate;
            break;
        }

        case kDepth:
            depthSamples = value * sampleRate / 1000.0f;
            break;

        case kFeedback:
            // Never quite zero, so a feedback path never switches off completely.
            feedbackGain = value * 0.01f * 0.99f + 0.0001f;
            break;

        case kManual:
        {
            manualSamples = value * sampleRate / 1000.0f;
            SelectVoiceTable();
            const float depthMs = parameters[kDepth].value;
            depthLowpassCoef =
                1.0f
                - std::exp (-kTwoPi * 50000.0f / (std::fabs (std::min (depthMs, 25.0f)) + 0.1f) / sampleRate);
            break;
        }

        case kMode:
        {
            const int m = std::max (0, (int) std::floor (value) - 1);
            mode = m;
            algorithm = m <= kSymphonic ? m : kUp;
            Reset();
            break;
        }

        default:
            break;
    }
}

void KPlug_Driftloom::Reset() noexcept
{
    for (auto& line : delay)
        line.Clear();
    for (auto& dc : dcBlocker)
        dc.state = 0.0f;
    for (auto& ap : allpass300)
        ap.state = 0.0f;
}

void KPlug_Driftloom::SeedRandom (uint32_t seed) noexcept
{
    for (auto& lfo : randomLfo)
    {
        random.Seed (seed);
        lfo.Fill (random);
    }
}

void KPlug_Driftloom::Process (const float* inL, const float* inR, float* outL, float* outR,
                               int numSamples) noexcept
{
    ProcessGuarded (algorithm, inL, inR, outL, outR, numSamples);
}

void KPlug_Driftloom::ProcessBlockUp (float** inputs, float** outputs, int numSamples, int) noexcept
{
    ProcessGuarded (kUp, inputs[0], inputs[1], outputs[0], outputs[1], numSamples);
}

void KPlug_Driftloom::ProcessGuarded (int32_t loop, const float* inL, const float* inR, float* outL,
                                      float* outR, int numSamples) noexcept
{
    using namespace KPlug_DriftloomModes;

    static constexpr const LoopPair* kLoops[kNumModes] = {
        &kUpLoops,         &kUpDownLoops,      &kTZFlangePlusLoops, &kTZFlangeMinusLoops,
        &kTriFlangeLoops,  &kOchoLoops,        &kDoublerLoops,      &kVariUpLoops,
        &kVariUpDownLoops, &kEnsemble360Loops, &kSymphonicLoops
    };

    const LoopPair& loops = *kLoops[loop >= 0 && loop < kNumModes ? loop : kUp];
    const Loop run = ! useAvx2 ? loops.baseline : useAvx512 ? loops.avx512 : loops.avx2;

    for (int start = 0; start < numSamples; start += kGuardChunk)
    {
        const int n = std::min (kGuardChunk, numSamples - start);

        // The loops read the copies: bad samples become silence on every path, dry included, and
        // the input is still at hand if this chunk has to play dry.
        const float* xL = guardInput[0];
        const float* xR = guardInput[0];
        KMod_Finite::CopyFinite (inL + start, guardInput[0], n);
        if (inR != inL)
        {
            KMod_Finite::CopyFinite (inR + start, guardInput[1], n);
            xR = guardInput[1];
        }

        float* yL = outL + start;
        float* yR = outR + start;
        run (*this, xL, xR, yL, yR, n);

        // Overflow (inputs near the float limit) or poisoned state: the wet path of this chunk is
        // dropped and the engine starts again from silence, instead of sending NaN for good.
        if (! KMod_Finite::AllFinite (yL, yR, n) || ! StateIsFinite())
        {
            Recover();
            const float dry = dryGain;
            for (int i = 0; i < n; ++i)
            {
                const float l = xL[i] * dry;
                const float r = xR[i] * dry;
                yL[i] = l;
                yR[i] = r;
            }
        }
    }
}

bool KPlug_Driftloom::StateIsFinite() const noexcept
{
    // The recursive states hold on to any NaN or infinity that passed through them in the block.
    float state[8 + 4 + 16 + 4 + kNumLines];
    int n = 0;
    for (float v : feedbackState)
        state[n++] = v;
    for (float v : feedbackLowpass)
        state[n++] = v;
    for (int k = 0; k < 8; ++k)
    {
        state[n++] = dcBlocker[k].state;
        state[n++] = allpass300[k].state;
    }
    for (int c = 0; c < 2; ++c)
    {
        state[n++] = preEmphasis[c].state;
        state[n++] = deEmphasis[c].state;
    }
    for (const auto& line : delay)
        state[n++] = line.apState[0];
    return KMod_Finite::AllFinite (state, n);
}

void KPlug_Driftloom::Recover() noexcept
{
    Reset();
    std::fill (std::begin (feedbackState), std::end (feedbackState), 0.0f);
    std::fill (std::begin (feedbackLowpass), std::end (feedbackLowpass), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        preEmphasis[c].state = 0.0f;
        deEmphasis[c].state = 0.0f;
    }
}
