#pragma once

#include "KMod_Constants.h"
#include "KMod_DelayLine.h"
#include "KMod_MultiOsc.h"
#include "KMod_Parameter.h"
#include "KPlug_DriftloomRandom.h"

#include <cmath>
#include <cstdint>

/** (b0 + b1 z^-1) / (1 + a1 z^-1) in transposed direct form II. */
struct FirstOrderSection
{
    float a1 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float state = 0.0f;

    float Process (float x) noexcept
    {
        const float y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};

/** x plus g times (x minus a first-order allpass of x): unity at DC, 1 + 2g at Nyquist. */
struct ShelfSection
{
    float state = 0.0f;
    float a = 0.0f;
    float g = 0.0f;

    float Process (float x) noexcept
    {
        const float w = x - a * state;
        const float ap = a * w + state;
        state = w;
        return x + g * (x - ap);
    }
};

/** A smooth walk through random points in [-1, 1), one new point per cycle. */
struct RandomLfo
{
    float phase = 0.5f;
    /** Cycles per sample. */
    float increment = 1.0f / 48000.0f;
    float r0 = 0.0f;
    float r1 = 0.0f;
    float r2 = 0.0f;
    float r3 = 0.0f;

    /** Fills the four points from the generator. */
    void Fill (KPlug_DriftloomRandom& random) noexcept
    {
        r0 = Point (random.Next());
        r1 = Point (random.Next());
        r2 = Point (random.Next());
        r3 = Point (random.Next());
    }

    /** One sample on; returns the new value. */
    float Step (KPlug_DriftloomRandom& random) noexcept
    {
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            r0 = r1;
            r1 = r2;
            r2 = r3;
            r3 = Point (random.Next());
        }
        phase += increment;
        const float u = 1.0f - 2.0f * phase;
        // The cubic smoothstep 3p^2 - 2p^3 written around the cycle's midpoint.
        const float s = (1.0f - u * u / 3.0f) * (-0.75f * u) + 0.5f;
        return r1 + (r2 - r1) * s;
    }

    static float Point (uint32_t n) noexcept { return (float) n * 0x1p-31f * 2.0f - 1.0f; }
};

/** The modulation engine: every piece of signal state, the six parameter records and
    the coefficients derived from them, and the per-sample loops of the eleven modes. */
class KPlug_Driftloom
{
public:
    static constexpr int kNumModes = 11;
    static constexpr int kNumLines = 10;

    enum Mode : int32_t
    {
        kUp = 0,
        kUpDown = 1,
        kTZFlangePlus = 2,
        kTZFlangeMinus = 3,
        kTriFlange = 4,
        kOcho = 5,
        kDoubler = 6,
        kVariUp = 7,
        kVariUpDown = 8,
        kEnsemble360 = 9,
        kSymphonic = 10
    };

    enum ParameterIndex : int
    {
        kWetDry = 0,
        kRate = 1,
        kDepth = 2,
        kFeedback = 3,
        kManual = 4,
        kMode = 5,
        kNumParameters = 6
    };

    // Exact single-precision constants the signal path is defined with.
    static constexpr float kPi = KMod_Constants::kPi;
    static constexpr float kTwoPi = KMod_Constants::kTwoPi;
    static constexpr float kOutputScale = 0.70709997f;
    static constexpr float kMatrixScale = 0.70710677f;
    static constexpr float kPreEmphasisGain = 1.4905360f;
    static constexpr float kDeEmphasisGain = -0.37440568f;

    KPlug_Driftloom();

    KPlug_Driftloom (const KPlug_Driftloom&) = delete;
    KPlug_Driftloom& operator= (const KPlug_Driftloom&) = delete;

    /** Does nothing for the current rate; otherwise clears all memory and recomputes coefficients. */
    void SetSampleRate (int rate) noexcept;
    /** Derives engine values from the warped value of record `index`; other indices do nothing. */
    void CalcParameter (int index) noexcept;
    /** Clears the delay lines and the DC-blocker and allpass states. */
    void Reset() noexcept;

    /** Runs the current algorithm over a block. Buffers may be in place and inL may equal inR.
        Infinite and NaN input samples count as silence, and the output is always finite: a block whose
        wet path went non-finite plays dry only while the engine recovers (Recover). */
    void Process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    /** Mode 0 over a block, guarded as Process; inputs and outputs are {left, right}; n is not read. */
    void ProcessBlockUp (float** inputs, float** outputs, int numSamples, int n) noexcept;

    /** True when every feedback, filter and interpolation state is finite. */
    bool StateIsFinite() const noexcept;
    /** Silences all signal memory: Reset, plus the feedback values and lowpasses and the emphasis shelves. */
    void Recover() noexcept;

    /** Re-seeds the generator and redraws both random oscillators' points from that seed. */
    void SeedRandom (uint32_t seed) noexcept;

    /** Low-level noise added to every delay-line write, about -96 dBFS. */
    float Noise() noexcept { return ((float) random.Next() * 0x1p-31f - 0.5f) * 3.1622778e-5f; }
    static float Sat (float x) noexcept { return 0.5f * std::tanh (2.0f * x); }

    int32_t mode = 0;
    int32_t algorithm = 0;
    KMod_Parameter parameters[kNumParameters];
    float sampleRate = 48000.0f;
    // Dry until a mix has been set: the processor always sets one.
    float wetGain = 0.0f;
    float dryGain = 1.0f;
    float feedbackGain = 0.0f;
    float depthSamples = 0.0f;
    float manualSamples = 0.0f;
    float voiceTable[14] = {};
    float smoothCoef = 0.0f;
    float depthLowpassCoef = 0.0f;
    KMod_MultiOsc osc[3];
    RandomLfo randomLfo[2];
    KMod_DelayLine delay[kNumLines];
    float feedbackState[8] = {};
    /** Each line's whole delay at its last read: where the next block's reads start. */
    int32_t readDelay[kNumLines] = {};
    FirstOrderSection dcBlocker[8];
    FirstOrderSection allpass300[8];
    ShelfSection preEmphasis[2];
    ShelfSection deEmphasis[2];
    float smoothedDepth = 0.0f;
    float smoothedManual = 0.0f;
    float smoothedLowpassCoef = 0.0f;
    float feedbackLowpass[4] = {};
    KPlug_DriftloomRandom random;
    /** Run the AVX2 copies of the loops (set when the processor has AVX2; the results are identical). */
    bool useAvx2 = false;
    /** With useAvx2, also hand pairs of saturations to one AVX-512 pass (identical results). */
    bool useAvx512 = false;

    /** False when the value of KESTRUNE_NO_AVX512 asks engines to leave AVX-512 alone: any value
        but none, an empty one or "0". */
    static bool Avx512Allowed (const char* noAvx512) noexcept;

    /** Samples the guarded loop runs at a time. */
    static constexpr int kGuardChunk = 512;

private:
    void ProcessGuarded (int32_t loop, const float* inL, const float* inR, float* outL, float* outR,
                         int numSamples) noexcept;
    void SetDcBlockers (float w) noexcept;
    void SetFixedCoefficients() noexcept;
    void SelectVoiceTable() noexcept;

    /** The input of the current chunk with its non-finite samples zeroed; it outlives in-place processing. */
    alignas (32) float guardInput[2][kGuardChunk] = {};
};
