#include "KPlug_Gloamdeep.h"

#include "KMod_Constants.h"
#include "KMod_Finite.h"
#include "KPlug_GloamdeepModes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using KMod_Constants::kPi;
using KMod_Constants::kTwoPi;

/** floor (v) as an int kept within [lo, hi], so no value can overflow the conversion. */
int FloorToInt (float v, int lo, int hi) noexcept
{
    const float f = std::floor (v);
    // The negated test also catches NaN, which fails every comparison and so comes back as lo.
    if (! (f >= (float) lo))
        return lo;
    if (f >= (float) hi)
        return hi;
    return (int) f;
}

// Leaves curve, breakIn and breakOut alone, so SetUpParameters fills those in separately for the
// warp types that need them.
void SetRecord (KMod_Parameter& p, float minimum, float maximum, float defaultValue, int32_t warp,
                const char* label, const char* units) noexcept
{
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    p.warpType = warp;
    p.label = label;
    p.units = units;
}
} // namespace

// The order matters: the records must exist before their defaults are pushed through SetParameter,
// and the smoothers start only after that, because they copy the targets those defaults produce.
// The constructed flag goes up last, so IsReady stays false until all of it is done.
KPlug_Gloamdeep::KPlug_Gloamdeep()
{
    sampleRate = 48000.0f;
    blockSize = (float) kBlockSize;
    ResizeDelayLines (48000);
    SetUpParameters();

    warpFactor = 1.0f;
    delaySamples = 14400.0f;

    // These stages keep their 45 degree rotation, with alternating sign, for the life of the
    // engine; Density turns only stages 0 to 31.
    for (int s = 32; s < kNumStages; ++s)
    {
        if (s % 2 == 0)
            stages[s].SetCoefficients (0.70710677f, 0.70710677f, -0.70710677f);
        else
            stages[s].SetCoefficients (-0.70710677f, 0.70710677f, 0.70710677f);
    }

    UpdateSmoothingCoefficients();

    for (int i = 0; i < kNumParameters; ++i)
        SetParameter (i, params[i].DefaultVSTValue());

    StartSmoothers();
    constructed = 1;
}

void KPlug_Gloamdeep::SetUpParameters() noexcept
{
    SetRecord (params[kMix], 0.0f, 100.0f, 50.0f, kWarpLinear, " Mix ", " % ");
    SetRecord (params[kDelaySync], 0.0f, 4.0f, 1.0f, kWarpSpan, " DelaySyncA ", " ");
    SetRecord (params[kDelayNote], 0.0f, 7.0f, 2.0f, kWarpLinear, " DelayNote ", " ");
    SetRecord (params[kDelay], 0.0f, 2000.0f, 300.0f, kWarpBreakpoints, " Delay ", " ms ");
    SetRecord (params[kWarp], 0.0f, 100.0f, 0.0f, kWarpLinear, " Spacing ", " % ");
    SetRecord (params[kClear], 0.0f, 1.0f, 1.0f, kWarpSpan, " RepeatSwell ", " ");
    SetRecord (params[kFeedback], 0.0f, 100.0f, 50.0f, kWarpLinear, " Feedback ", " ");
    SetRecord (params[kDensity], 0.0f, 100.0f, 0.0f, kWarpLinear, " Density ", " % ");
    SetRecord (params[kWidth], -100.0f, 100.0f, 100.0f, kWarpLinear, " Width ", " %");
    SetRecord (params[kLowCut], 10.0f, 2000.0f, 10.0f, kWarpLinear, " Low Cut ", " ");
    SetRecord (params[kHighCut], 200.0f, 20000.0f, 20000.0f, kWarpPower, " High Cut ", " ");
    SetRecord (params[kModRate], 0.01f, 10.0f, 0.5f, kWarpPower, " ModRate ", " Hz ");
    SetRecord (params[kModDepth], 0.0f, 100.0f, 50.0f, kWarpLinear, " ModDepth ", " % ");
    SetRecord (params[kMode], 0.0f, 24.0f, 1.0f, kWarpSpan, " Type ", " ");
    for (int i = kReserved1; i <= kReserved4; ++i)
        SetRecord (params[i], 0.0f, 1.0f, 0.0f, kWarpSpan, " Reserved1 ", " ");

    params[kHighCut].curve = 1.0f;
    params[kModRate].curve = 0.42960563f;

    // Pairs of knob position and milliseconds: half travel lines up with 300 ms, the default, and
    // 0.76 with 600 ms, which leaves the last quarter of the travel for the range up to 2000 ms.
    const float breakIn[5] = { 0.5f, 0.76f, 0.82f, 0.88f, 0.94f };
    const float breakOut[5] = { 300.0f, 600.0f, 900.0f, 1200.0f, 1500.0f };
    std::copy (breakIn, breakIn + 5, params[kDelay].breakIn);
    std::copy (breakOut, breakOut + 5, params[kDelay].breakOut);
}

void KPlug_Gloamdeep::StartSmoothers() noexcept
{
    // A fresh instance must not glide in from zero delay: a single-precision smoother creeping up
    // from 0 never quite arrives.
    smoothDelay = delaySamples;
    smoothDepth = modDepthSamples;
    smoothWarp = warpFactor;
    smoothSin = 0.0f;
    smoothCos = 1.0f;
}

void KPlug_Gloamdeep::SnapDelaySmoothing() noexcept
{
    smoothDelay = delaySamples;
    smoothWarp = warpFactor;
}

void KPlug_Gloamdeep::SnapSmoothing() noexcept
{
    SnapDelaySmoothing();
    smoothDepth = modDepthSamples;
}

bool KPlug_Gloamdeep::IsReady() const noexcept
{
    // The acquire loads pair with the stores that raise the flags, so a thread that reads a 1 also
    // sees the state written before it.
    return constructed.load (std::memory_order_acquire) != 0
           && modeStable.load (std::memory_order_acquire) != 0
           && rateStable.load (std::memory_order_acquire) != 0;
}

bool KPlug_Gloamdeep::SetParameter (int index, float normalised) noexcept
{
    // NaN has to be refused before the clamp, since std::max (0.0f, NaN) yields 0 and would pass
    // as a real setting.
    if (index < 0 || index >= kNumParameters || std::isnan (normalised))
        return false;

    // Hosts, state blobs and preset files can all send values outside 0..1.
    const float v = std::min (1.0f, std::max (0.0f, normalised));
    KMod_Parameter& p = params[index];
    // A host repeating the same value stops here; otherwise each repeat of Mode would run Reset
    // and cut the sound.
    if (v == p.vstValue)
        return false;

    p.vstValue = v;
    // Must run before CalcParameter, which reads the warped value and not the normalised one.
    p.WarpVSTParameter (p.warpType);
    CalcParameter (index);
    return true;
}

// --- Sample rate ---------------------------------------------------------------------------------

int64_t KPlug_Gloamdeep::LineLength (int rate) noexcept
{
    // Rounds the base-2 logarithm of two seconds of samples up to a whole power: 48000 gives
    // 96000, about 2^16.55, hence 2^17 = 131072 samples. Two seconds matches the 2000 ms ceiling
    // of the delay time.
    const float octaves = std::log ((float) (int) (2 * rate)) / 0.693147182f;
    return (int64_t) 1 << (int) std::ceil (octaves);
}

void KPlug_Gloamdeep::ResizeDelayLines (int rate)
{
    const int64_t length = LineLength (rate);
    for (auto& line : lines)
        line.SetSize (length);
}

void KPlug_Gloamdeep::UpdateSmoothingCoefficients() noexcept
{
    // One-pole coefficient for a 300 ms time constant, applied once per block. At 48 kHz there are
    // 1500 blocks a second, so 300 ms is 450 blocks and the coefficient is about 0.00222.
    smooth300 = 1.0f - std::exp (-1000.0f / ((sampleRate / blockSize) * 300.0f));
    lfoSmooth = 1.0f - std::exp (-(kPi / 2.0f) / (sampleRate / 32.0f));
}

// The LFO steps once per block, so its rate is given against blocks per second, 1500 at 48 kHz,
// and not against the sample rate.
void KPlug_Gloamdeep::UpdateLfoRate() noexcept { lfo.SetRate (modRateHz, sampleRate / blockSize); }

void KPlug_Gloamdeep::UpdateHighCut() noexcept
{
    // At 48 kHz a cutoff of 20000 Hz gives about 0.927, and 200 Hz about 0.026.
    highCutCoef = 1.0f - std::exp (-kTwoPi * params[kHighCut].value / sampleRate);
}

void KPlug_Gloamdeep::UpdateModDepth() noexcept
{
    // Squaring gives finer control at low settings: at 48 kHz, 50 % is 125 samples and 100 % is
    // 500. Scaling by the rate keeps the depth the same in time, so 50 % at 96 kHz is 250 samples.
    const float depth = params[kModDepth].value * 0.01f;
    modDepthSamples = sampleRate / 48000.0f * (depth * depth) * 500.0f;
}

void KPlug_Gloamdeep::SetSampleRate (int rate)
{
    // Called for every host buffer. Marking the engine busy costs two fenced stores, so only a real
    // change does it.
    if (rate > 0 && (float) rate != sampleRate)
    {
        // Goes down before anything is touched, because the lines and coefficients do not match
        // each other until the end of this branch.
        rateStable = 0;

        sampleRate = (float) rate;
        Reset();
        ResizeDelayLines (rate);

        delayMs = displayDelayMs = params[kDelay].value;
        // Starts from the free delay time. CalcSyncedDelay below changes only delayMs; a synced
        // time gets into delaySamples through SetHostTempo or a mode change.
        delaySamples = delayMs * sampleRate / 1000.0f;

        syncMode = SyncModeOf (params[kDelaySync].value);
        CalcSyncedDelay (delayMs);
        syncNote = SyncNoteOf (params[kDelayNote].value);
        CalcSyncedDelay (delayMs);

        // From here on, the values whose formulas contain the sample rate are worked out again.
        // The mix, width, feedback and density gains do not depend on it and stay as they are.
        CalcParameter (kLowCut);
        UpdateHighCut();
        modRateHz = params[kModRate].value;
        UpdateLfoRate();
        UpdateModDepth();
        UpdateSmoothingCoefficients();
        rateStable = 1;
    }
}

// --- Parameters ----------------------------------------------------------------------------------

void KPlug_Gloamdeep::CalcParameter (int index) noexcept
{
    if (index < 0 || index >= kNumParameters)
        return;

    const float v = params[index].value;

    switch (index)
    {
        case kMix:
        {
            // Equal-power crossfade: the squares of the two gains add up to 1. At 50 % the angle
            // is a quarter of pi and both gains are about 0.707.
            const float angle = v * 0.01f * kPi / 2.0f;
            wetGain = std::sin (angle);
            dryGain = std::cos (angle);
            break;
        }

        case kDelaySync:
            syncMode = SyncModeOf (v);
            // Returning to free time leaves delayMs at the last synced value, as CalcSyncedDelay
            // writes nothing when syncMode is 0.
            CalcSyncedDelay (delayMs);
            break;

        case kDelayNote:
            syncNote = SyncNoteOf (v);
            CalcSyncedDelay (delayMs);
            break;

        case kDelay:
            delayMs = displayDelayMs = v;
            delaySamples = v * sampleRate / 1000.0f;
            break;

        case kWarp:
        {
            // The cube keeps the ratio near 1 for most of the travel: 50 % gives about 0.956 and
            // 100 % about 0.646.
            const double p = (double) v * 0.007071;
            warpFactor = 1.0f - (float) (p * p * p);
            break;
        }

        case kClear:
            // Crossing 0.5 in either direction clears once; staying on one side does nothing. Both
            // lastClearValue and the default are 1, so applying the default at construction does
            // not count as a crossing.
            if ((v < 0.5f && lastClearValue >= 0.5f) || (v >= 0.5f && lastClearValue < 0.5f))
                Reset();
            lastClearValue = v;
            break;

        case kFeedback:
        {
            // The 1e-7 offset keeps all three gains above zero at Feedback 0. At 25 % they are
            // about 0.25, 0.5 and 0.2275, and the allpass form tops out at 0.91.
            const float f = v * 0.01f;
            fbLinear = f * 0.999999881f + 1e-7f;
            fbSqrt = std::sqrt (f) * 0.999999881f + 1e-7f;
            fbAllpass = v * 0.0091f + 1e-7f;
            break;
        }

        case kDensity:
        {
            // Runs from 0 to a quarter of pi, so 100 % turns the stages by 45 degrees, the angle
            // at which both channels mix equally.
            const float theta = v * 0.005f * kPi / 2.0f;
            for (int s = 0; s < 32; ++s)
                stages[s].SetAngle (theta);
            densityAllpass = v * 0.0091f + 1e-7f;
            break;
        }

        case kWidth:
        {
            // Maps -100..100 to a quarter turn: 100 gives direct 1 and cross 0, 0 gives about
            // 0.707 for both, and -100 leaves only the cross-side gain.
            const float phi = (v / 100.0f * 0.5f + 0.5f) * kPi / 2.0f;
            widthDirect = std::sin (phi);
            widthCross = std::cos (phi);
            break;
        }

        case kLowCut:
        {
            // Bilinear-transform form of a one-pole high-pass. At 48 kHz a 10 Hz cutoff gives k of
            // about 1528 and a of about -0.9987. The floor of 5 Hz keeps the division away from
            // zero.
            const float k = 2.0f * sampleRate / (std::max (v, 5.0f) * 6.28318f);
            lowCutCoef.b0 = 1.0f;
            lowCutCoef.b1 = -1.0f;
            lowCutCoef.a = (1.0f - k) / (1.0f + k);
            // Only the coefficients are copied; each section keeps its state, so turning the knob
            // does not restart the filters.
            for (auto& section : lowCut)
            {
                section.b0 = lowCutCoef.b0;
                section.b1 = lowCutCoef.b1;
                section.a = lowCutCoef.a;
            }
            break;
        }

        case kHighCut:
            UpdateHighCut();
            break;

        case kModRate:
            modRateHz = v;
            UpdateLfoRate();
            break;

        case kModDepth:
            UpdateModDepth();
            break;

        case kMode:
            SetModeFromValue (v);
            break;

        default:
            break;
    }
}

void KPlug_Gloamdeep::SetModeFromValue (float v) noexcept
{
    modeStable = 0;
    // Engine values count from 1: both 0 and 1 select mode 0, and 24 selects mode 23. The outer
    // max lifts the negative results that low or NaN values produce.
    mode = std::max (0, FloorToInt (v, -1, 24) - 1);
    // The lines and carry still hold the previous mode's signal, which the new network would
    // otherwise pick up as its own.
    Reset();
    UpdateLfoRate();
    displayDelayMs = delayMs;
    delaySamples = delayMs * sampleRate / 1000.0f;
    modeStable = 1;
}

float KPlug_Gloamdeep::CalcSyncedDelay (float ms) noexcept
{
    if (syncMode <= 0)
        return ms;

    delayMs = SyncedDelayMs (bpm, syncMode, syncNote);
    return delayMs;
}

// Values 0 and 1 both mean free time; 2, 3 and 4 become straight, dotted and triplet.
int KPlug_Gloamdeep::SyncModeOf (float value) noexcept { return std::max (0, FloorToInt (value, -1, 8) - 1); }

int KPlug_Gloamdeep::SyncNoteOf (float value) noexcept { return std::max (0, FloorToInt (value, 0, 8)); }

float KPlug_Gloamdeep::SyncedDelayMs (float bpm, int syncMode, int syncNote) noexcept
{
    static constexpr float kNoteFraction[7] = { 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 16.0f, 1.0f / 8.0f,
                                                1.0f / 4.0f,  1.0f / 2.0f,  1.0f };
    // Only the upper end is limited here, so syncNote must not be negative; SyncNoteOf sees to
    // that.
    const float fraction = kNoteFraction[std::min (syncNote, 6)];
    // 60 / bpm is the length of a quarter note, so 4 turns it into a whole note, 6 adds the dot
    // and 8/3 takes two thirds for a triplet. An eighth at 120 bpm is 250 ms straight, 375 ms
    // dotted and about 167 ms as a triplet.
    const float factor = syncMode == 1 ? 4.0f : (syncMode == 2 ? 6.0f : 8.0f / 3.0f);
    return std::min (60.0f / bpm * fraction * 1000.0f * factor, 2000.0f);
}

void KPlug_Gloamdeep::SetHostTempo (double hostBpm) noexcept
{
    const float b = (float) hostBpm;
    // The tempo is a divisor in SyncedDelayMs, so zero, negative, NaN and infinite values leave
    // the last good one in place.
    if (! (b > 0.0f) || ! std::isfinite (b))
        return;

    if (b != bpm)
    {
        bpm = b;
        if (syncMode > 0)
            CalcSyncedDelay (delayMs);
    }

    // Done even when the tempo has not moved, because a change of sync mode or note since the last
    // call has updated delayMs but not delaySamples.
    displayDelayMs = delayMs;
    delaySamples = delayMs * sampleRate / 1000.0f;
}

void KPlug_Gloamdeep::Reset() noexcept
{
    for (auto& section : lowCut)
        section.state = 0.0f;
    for (auto& section : highCut)
        section.state = 0.0f;

    // These also hold the half-gathered input and the wet block being played. ioPos is kept, so
    // the current block simply carries on from its position with silence.
    std::memset (ioL, 0, sizeof (ioL));
    std::memset (ioR, 0, sizeof (ioR));
    std::memset (xL, 0, sizeof (xL));
    std::memset (xR, 0, sizeof (xR));
    std::memset (netL, 0, sizeof (netL));
    std::memset (netR, 0, sizeof (netR));
    std::memset (carry, 0, sizeof (carry));
    std::memset (work, 0, sizeof (work));
    std::memset (reads, 0, sizeof (reads));

    for (auto& line : lines)
        line.Clear();
}

// --- Audio pass ----------------------------------------------------------------------------------

void KPlug_Gloamdeep::ProcessHostBuffer (const float* inL, const float* inR, float* outL, float* outR,
                                         int numSamples, bool hostReady) noexcept
{
    if (numSamples <= 0)
        return;

    const bool run = hostReady && IsReady();

    uint32_t found = inR != inL ? KMod_Finite::Scan (inL, inR, numSamples, kSafetyThreshold)
                                : KMod_Finite::Scan (inL, numSamples, kSafetyThreshold);

    if ((found & KMod_Finite::kNonFinite) == 0)
    {
        PassOrCopy (run, inL, inR, outL, outR, numSamples);
    }
    else
    {
        // NaN or infinities upstream: they would poison the network for good and pass through the dry
        // path. They become silence before either path reads them.
        found = 0;
        for (int start = 0; start < numSamples; start += kGuardChunk)
        {
            const int n = std::min (kGuardChunk, numSamples - start);
            const float* cleanL = guardInput[0];
            const float* cleanR = guardInput[0];
            KMod_Finite::CopyFinite (inL + start, guardInput[0], n);
            found |= KMod_Finite::Scan (cleanL, n, kSafetyThreshold);
            if (inR != inL)
            {
                KMod_Finite::CopyFinite (inR + start, guardInput[1], n);
                cleanR = guardInput[1];
                found |= KMod_Finite::Scan (cleanR, n, kSafetyThreshold);
            }
            PassOrCopy (run, cleanL, cleanR, outL + start, outR + start, n);
        }
    }

    double sumL = 0.0;
    double sumR = 0.0;
    ApplySafetyMute (outL, outR, numSamples, sumL, sumR);

    if (run)
    {
        TrackRunaway (sumL, sumR, numSamples, (found & KMod_Finite::kReachesLevel) == 0);
    }
    else
    {
        runawaySumL = runawaySumR = 0.0;
        runawaySamples = 0;
    }
}

void KPlug_Gloamdeep::PassOrCopy (bool run, const float* inL, const float* inR, float* outL, float* outR,
                                  int numSamples) noexcept
{
    if (run)
    {
        ProcessBlock (inL, inR, outL, outR, numSamples);
        return;
    }

    for (int t = 0; t < numSamples; ++t)
    {
        // Both inputs are read before either output is written: the buffers may be shared.
        const float l = inL[t];
        const float r = inR[t];
        outL[t] = l;
        outR[t] = r;
    }
}

void KPlug_Gloamdeep::TrackRunaway (double sumL, double sumR, int numSamples,
                                    bool inputAtNormalLevel) noexcept
{
    // Input at normal level cannot trip the mute through the dry path, so output above the threshold
    // then comes from the network. Measured over 100 ms rather than per buffer, a network that replays
    // a huge burst as sparse echoes counts as hot too, not only one that is loud in every buffer.
    if (! inputAtNormalLevel)
    {
        runawaySumL = runawaySumR = 0.0;
        runawaySamples = 0;
        return;
    }

    runawaySumL += sumL;
    runawaySumR += sumR;
    runawaySamples += numSamples;
    // The window closes on the first buffer that fills it: at 48 kHz it needs 4800 samples, so
    // buffers of 512 close it after ten, at 5120. The level is averaged over that actual count.
    if (runawaySamples < RunawayWindow())
        return;

    if (AboveSafety (runawaySumL, runawaySumR, runawaySamples))
        Reset();
    runawaySumL = runawaySumR = 0.0;
    runawaySamples = 0;
}

void KPlug_Gloamdeep::ProcessBlock (const float* inL, const float* inR, float* outL, float* outR,
                                    int numSamples) noexcept
{
    const float dry = dryGain;
    const float wet = wetGain;
    int t = 0;

    while (t < numSamples)
    {
        const int pos = ioPos;
        // Stops each piece at the block boundary. With ioPos at 20, a buffer of 64 samples is
        // handled as 12, 32 and 20, and RunBlock runs twice.
        const int count = std::min (numSamples - t, kBlockSize - pos);

        for (int i = 0; i < count; ++i)
        {
            // Inputs and old wet samples are read before anything is written, because the host may
            // share its buffers and each ioL and ioR slot is refilled with new input as its wet
            // sample is played. That reuse is what puts the wet path 32 samples behind.
            const float l = inL[t + i];
            const float r = inR[t + i];
            const float wetL = ioL[pos + i];
            const float wetR = ioR[pos + i];
            ioL[pos + i] = l;
            ioR[pos + i] = r;
            outL[t + i] = dry * l + wet * wetL;
            outR[t + i] = dry * r + wet * wetR;
        }

        t += count;
        ioPos = pos + count;
        if (ioPos == kBlockSize)
        {
            ioPos = 0;
            RunBlock();
        }
    }
}

bool KPlug_Gloamdeep::ApplySafetyMute (float* outL, float* outR, int numSamples) noexcept
{
    double sumL = 0.0;
    double sumR = 0.0;
    return ApplySafetyMute (outL, outR, numSamples, sumL, sumR);
}

bool KPlug_Gloamdeep::ApplySafetyMute (float* outL, float* outR, int numSamples, double& sumL,
                                       double& sumR) noexcept
{
    sumL = sumR = 0.0;
    if (numSamples <= 0)
        return false;

    SumSquares (outL, outR, numSamples, sumL, sumR);
    if (! AboveSafety (sumL, sumR, numSamples))
        return false;

    std::fill (outL, outL + numSamples, 0.0f);
    std::fill (outR, outR + numSamples, 0.0f);
    return true;
}

void KPlug_Gloamdeep::SumSquares (const float* outL, const float* outR, int numSamples, double& sumL,
                                  double& sumR) noexcept
{
    // Single-precision squares summed in double, as the host-side RMS meters do.
    double l2 = 0.0;
    double r2 = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = outL[i];
        const float r = outR[i];
        // A sample beyond about 1.8e19 squares to infinity in single precision; the infinite sum
        // then counts as above the threshold in AboveSafety.
        l2 += l * l;
        r2 += r * r;
    }
    sumL = l2;
    sumR = r2;
}

bool KPlug_Gloamdeep::AboveSafety (double sumL, double sumR, int64_t numSamples) noexcept
{
    // numSamples must be above zero: 0 / 0 is NaN and would read as too loud, so the callers turn
    // empty buffers away first.
    const float rmsL = (float) std::sqrt (sumL / (double) numSamples);
    const float rmsR = (float) std::sqrt (sumR / (double) numSamples);
    // A NaN level is a runaway too: it must not reach the host.
    return ! (rmsL <= kSafetyThreshold && rmsR <= kSafetyThreshold);
}
