#pragma once

#include "KMod_DelayLine.h"
#include "KMod_MultiOsc.h"
#include "KMod_Parameter.h"
#include "KMod_Rotation.h"
#include "KPlug_GloamdeepFilters.h"
#include "KPlug_GloamdeepTaps.h"

#include <atomic>
#include <cstdint>

struct KPlug_GloamdeepReadFilters;

/** Signal engine of the reverb/delay plug-in: sixteen modulated delay lines, rotation mixers and
    allpass sections run as one of twenty-one networks on fixed blocks of 32 samples.

    Use from a processor:
    - Construction sets up the 18 parameter records, the 48 kHz state and every default, and starts
      the smoothers at their targets. Pushing the defaults again through SetParameter changes nothing.
    - Parameters: SetParameter (index, normalised) clamps, warps and applies a host value; it returns
      true when something changed (send the change message then; for DelaySync and DelayNote write
      params[kDelay].UnwarpVSTParameter (delayMs) back to the host).
    - Every host buffer: SetSampleRate (hostRate); SetHostTempo (bpm) when the play head reports a
      position; ProcessHostBuffer (...) with the processor's own readiness.
    - prepareToPlay: SetSampleRate (rate). reset(): Reset().

    Threads: SetParameter / CalcParameter may run on any host thread; SetSampleRate, SetHostTempo
    and the processing calls on the audio thread. The three ready flags keep the audio pass away
    from a mode change or rate change in progress.
*/
class KPlug_Gloamdeep
{
public:
    static constexpr int kBlockSize = 32;
    static constexpr int kNumParameters = 18;
    static constexpr int kNumLines = 16;
    static constexpr int kNumStages = 42;
    static constexpr int kNumFilterSections = 16;
    static constexpr int kNumModes = 21;
    /** +12 dBFS as a linear RMS value. */
    static constexpr float kSafetyThreshold = 3.981072f;

    /** Parameter indices, as the host sees them. */
    enum Parameter
    {
        kMix = 0,
        kDelaySync,
        kDelayNote,
        kDelay,
        kWarp,
        kClear,
        kFeedback,
        kDensity,
        kWidth,
        kLowCut,
        kHighCut,
        kModRate,
        kModDepth,
        kMode,
        kReserved1,
        kReserved2,
        kReserved3,
        kReserved4
    };

    /** Engine mode numbers; 21..23 run Sagittarius. */
    enum Mode
    {
        kGemini = 0,
        kHydra,
        kCentaurus,
        kSagittarius,
        kGreatAnnihilator,
        kAndromeda,
        kLyra,
        kCapricorn,
        kTriangulum,
        kLargeMagellanicCloud,
        kCirrusMajor,
        kCirrusMinor,
        kCassiopeia,
        kOrion,
        kAquarius,
        kPisces,
        kScorpio,
        kLibra,
        kLeo,
        kVirgo,
        kPleiades
    };

    KPlug_Gloamdeep();
    ~KPlug_Gloamdeep() = default;

    KPlug_Gloamdeep (const KPlug_Gloamdeep&) = delete;
    KPlug_Gloamdeep& operator= (const KPlug_Gloamdeep&) = delete;

    // --- Host-facing calls ---------------------------------------------------------------------

    /** Stores a normalised host value (clamped to 0..1, NaN ignored), warps it into params[index].value
        and applies it with CalcParameter. Returns false when the value was ignored or unchanged. */
    bool SetParameter (int index, float normalised) noexcept;

    /** Reconfigures for a new rate (clears all memory, may reallocate the lines); no work when unchanged.
        A rate of 0 or below is ignored. */
    void SetSampleRate (int rate);

    /** Turns params[index].value into engine coefficients; 14..17 do nothing. */
    void CalcParameter (int index) noexcept;

    /** With a sync mode active, sets delayMs from bpm and the note (at most 2000 ms) and returns it;
        otherwise returns ms unchanged. */
    float CalcSyncedDelay (float ms) noexcept;

    /** Host tempo for this buffer, to be called whenever the play head reports a position: refreshes
        the synced delay and the delay in use. Tempos that are not finite and positive are ignored. */
    void SetHostTempo (double hostBpm) noexcept;

    /** Clears all audio memory; smoothers, positions, LFO phase and coefficients stay. */
    void Reset() noexcept;

    /** Starts the block smoothers at their targets and the LFO pair at phase 0 (done by the constructor). */
    void StartSmoothers() noexcept;
    /** The smoothed delay and warp jump to their targets (a restored state). */
    void SnapDelaySmoothing() noexcept;
    /** Every parameter's smoother jumps to its target (processing starts); the LFO pair runs on. */
    void SnapSmoothing() noexcept;

    /** True while all three engine flags are up. */
    bool IsReady() const noexcept;

    /** One host buffer in place: the dry/wet pass when hostReady and IsReady(), else a copy of input to
        output; then the safety mute. inR may equal inL (mono input); outR may equal outL (mono output,
        which then holds the right output). Infinite and NaN input samples count as silence on both
        paths. A network whose output keeps its RMS above the mute threshold for 100 ms of input at
        normal level (every sample below kSafetyThreshold in size) is cleared, so the mute cannot last. */
    void ProcessHostBuffer (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                            bool hostReady) noexcept;

    /** The dry/wet pass alone: dry input plus the wet block of 32 samples earlier; runs the network
        every 32 samples, wherever the host buffers start and end. Same pointer rules as above; the input
        must be finite (ProcessHostBuffer sees to that). */
    void ProcessBlock (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    /** The sync mode (0 Msec, 1 note, 2 dotted, 3 triplet) a DelaySync engine value selects. */
    static int SyncModeOf (float value) noexcept;
    /** The note (0 1/64 ... 6 4/4) a DelayNote engine value selects; larger values read as 4/4. */
    static int SyncNoteOf (float value) noexcept;
    /** The delay in ms of a synced note at bpm, for a sync mode above 0; at most 2000 ms. */
    static float SyncedDelayMs (float bpm, int syncMode, int syncNote) noexcept;

    /** Zeroes both channels when either channel's RMS over n samples exceeds +12 dBFS; true if muted. */
    static bool ApplySafetyMute (float* outL, float* outR, int numSamples) noexcept;
    /** The same, also giving each channel's sum of squares before the mute (0 for no samples). */
    static bool ApplySafetyMute (float* outL, float* outR, int numSamples, double& sumL,
                                 double& sumR) noexcept;

    /** Host-buffer samples per network-level window of the runaway check: 100 ms. */
    int RunawayWindow() const noexcept { return (int) (sampleRate * 0.1f); }

    // --- Engine state, readable by the processor and editor ------------------------------------

    /** Current mode 0..23 (21..23 run Sagittarius). */
    int32_t mode = 0;
    /** 0 free delay time, 1 straight, 2 dotted, 3 triplet note. */
    int32_t syncMode = 0;
    /** Note value of the synced delay: 0 = 1/64 ... 5 = 1/2, 6 and above = 1. */
    int32_t syncNote = 0;
    /** Hz. */
    float sampleRate = 48000.0f;
    /** The delay in ms that the Delay text shows (synced or free). */
    float displayDelayMs = 300.0f;

    /** 1 once the constructor has finished. */
    std::atomic<uint8_t> constructed{ 0 };
    /** 0 while a mode change is applied. */
    std::atomic<uint8_t> modeStable{ 1 };
    /** 0 while SetSampleRate runs. */
    std::atomic<uint8_t> rateStable{ 1 };

    /** One record per parameter index. */
    KMod_Parameter params[kNumParameters];

    /** Linear gains of the wet and dry paths. */
    float wetGain = 0.0f;
    float dryGain = 1.0f;
    /** Effective delay time, ms. */
    float delayMs = 300.0f;
    /** Effective delay time, samples. */
    float delaySamples = 14400.0f;
    /** Ratio between successive line lengths, 1 at Warp 0 %. */
    float warpFactor = 1.0f;
    /** Feedback gains: linear, square-root and allpass forms of Feedback. */
    float fbLinear = 1e-7f;
    float fbSqrt = 1e-7f;
    float fbAllpass = 1e-7f;
    /** Allpass gain following Density. */
    float densityAllpass = 1e-7f;
    /** Output stage gains: same-side and cross-side. */
    float widthDirect = 1.0f;
    float widthCross = 0.0f;
    /** Low cut {b0, b1, a}, copied into every section. */
    KPlug_GloamdeepLowCut lowCutCoef;
    /** One-pole high cut coefficient. */
    float highCutCoef = 1.0f;
    /** LFO rate, Hz. */
    float modRateHz = 0.5f;
    /** Modulation depth, samples. */
    float modDepthSamples = 0.0f;
    /** Host tempo, beats per minute. */
    float bpm = 120.0f;
    /** Clear value seen last; a crossing of 0.5 clears. */
    float lastClearValue = 1.0f;

    /** Samples per network block. */
    float blockSize = (float) kBlockSize;
    /** Per-block smoothing coefficients of the delay times and of the LFO pair. */
    float smooth300 = 0.0f;
    float lfoSmooth = 0.0f;
    /** Block smoother states: delay and depth in samples, warp factor, LFO sine and cosine. */
    float smoothDelay = 0.0f;
    float smoothDepth = 0.0f;
    float smoothWarp = 0.0f;
    float smoothSin = 0.0f;
    float smoothCos = 0.0f;

    /** Modulation LFO, stepped once per block. */
    KMod_MultiOsc lfo;
    /** Phase tables of the modulation patterns. */
    KPlug_GloamdeepTaps::PhaseTables tapPhase;
    /** +-1e-15 added to each block input, sign flipped every block. */
    float denormOffset[2] = { 1e-15f, 1e-15f };
    /** Position 0..31 inside the current block. */
    int32_t ioPos = 0;

    /** Filter sections; section k filters signal k of a mode. */
    KPlug_GloamdeepLowCut lowCut[kNumFilterSections];
    KPlug_GloamdeepHighCut highCut[kNumFilterSections];

    /** 0..31 follow Density; 32..41 are fixed +-45 degree rotations. */
    KMod_Rotation stages[kNumStages];

    /** Per channel: the input block being gathered, then the wet block being played. */
    alignas (64) float ioL[kBlockSize] = {};
    alignas (64) float ioR[kBlockSize] = {};

    /** Born at the length for the default rate: filling a default-sized line first and then the
        real one would make building an instance touch a quarter more memory than it keeps. */
    struct Line : KMod_DelayLine
    {
        Line()
            : KMod_DelayLine (LineLength (48000))
        {
        }
    };
    static_assert (sizeof (Line) == sizeof (KMod_DelayLine), "lines are also walked as KMod_DelayLine");

    /** All of one length, a power of two at or above two seconds. */
    Line lines[kNumLines];

    /** Block update values of the current block: smoothed D, M, W, the delay series and the offsets. */
    float blockDelay = 0.0f;
    float blockDepth = 0.0f;
    float blockWarp = 1.0f;
    float series[kNumLines] = {};
    float offsets[kNumLines] = {};

private:
    struct ModeInfo;
    struct FeedbackNetwork;
    struct AllpassChannels;
    using Network = void (KPlug_Gloamdeep::*) (const ModeInfo&) noexcept;

    static const ModeInfo& InfoFor (int32_t mode) noexcept;

    void SetUpParameters() noexcept;
    void ResizeDelayLines (int rate);
    /** The line length for a sample rate: the power of two at or above two seconds. */
    static int64_t LineLength (int rate) noexcept;
    void SetModeFromValue (float v) noexcept;
    void UpdateLfoRate() noexcept;
    void UpdateSmoothingCoefficients() noexcept;
    void UpdateHighCut() noexcept;
    void UpdateModDepth() noexcept;

    /** The pass or the unprocessed copy, on input that is already finite. */
    void PassOrCopy (bool run, const float* inL, const float* inR, float* outL, float* outR,
                     int numSamples) noexcept;
    /** Sums of squares of both channels, the mute's measure. */
    static void SumSquares (const float* outL, const float* outR, int numSamples, double& sumL,
                            double& sumR) noexcept;
    /** Whether sums over n samples exceed the mute threshold on either channel (NaN counts as above). */
    static bool AboveSafety (double sumL, double sumR, int64_t numSamples) noexcept;
    /** Adds a processed buffer to the runaway window; clears the network when a full window of
        normal-level input still gave output above the mute threshold. */
    void TrackRunaway (double sumL, double sumR, int numSamples, bool inputAtNormalLevel) noexcept;

    void RunBlock() noexcept;
    void UpdateBlockModulation (const ModeInfo& info) noexcept;
    void OutputStage() noexcept;
    float CompensationGain() const noexcept;

    // Block helpers on the lines.
    void WriteLine (int line, const float* x) noexcept;
    void AdvanceLines (int count) noexcept;
    /** Reads the listed lines; with filters, each read then passes its in-loop filters. */
    void ReadLines (const int* lineIndex, float* const* out, const float* targets, int count,
                    const KPlug_GloamdeepReadFilters* filters = nullptr) noexcept;

    // Networks.
    void RunSilent (const ModeInfo& info) noexcept;
    void RunFeedbackNetwork (const ModeInfo& info) noexcept;
    void RunAllpassChannels (const ModeInfo& info) noexcept;

    // --- Allpass-network modes (KPlug_GloamdeepAllpass*.cpp) ----------------------------------
    // Their state between blocks (the loop feedback, the nested levels' outputs) lives in carry, so
    // Reset clears it; reads[j] and work[j] hold line j's read and write within a block.

    // Stereo stages on the line pairs (2s, 2s + 1).
    void RunSagittarius (const ModeInfo& info) noexcept;
    void RunAndromeda (const ModeInfo& info) noexcept;
    void RunTriangulum (const ModeInfo& info) noexcept;
    void RunLeo (const ModeInfo& info) noexcept;
    // Four-channel levels on the lines (i, 4 + i, 8 + i, 12 + i).
    void RunCentaurus (const ModeInfo& info) noexcept;
    void RunGreatAnnihilator (const ModeInfo& info) noexcept;
    void RunLargeMagellanicCloud (const ModeInfo& info) noexcept;
    void RunLibra (const ModeInfo& info) noexcept;
    void RunPleiades (const ModeInfo& info) noexcept;
    // Nested allpass sections, each level the delay of the level outside it.
    void RunCassiopeia (const ModeInfo& info) noexcept;
    void RunOrion (const ModeInfo& info) noexcept;
    /** The nested modes' opening: channel c of Channels starts from its input and the loop feedback,
        and its levels run on lines channelStride c + levelStride k, outermost (k = 0) first, each
        with the output the level inside it stored last block as its delay. readOrder lists the
        levels' lines, then echoLines (one per channel), which the network writes after the levels.
        True when the echo's reads were made with the levels', so its lines need only their writes. */
    template <int Channels>
    bool NestedLevels (int levels, int channelStride, int levelStride, const int* readOrder,
                       const int* echoLines) noexcept;
    /** Libra's and Pleiades' opening: every level's read passes its own section, low cut first, and
        each channel starts from its input plus feedback times the loop output. True when the echo on
        the channels' last lines was read and filtered with the levels. */
    bool FilteredLevelsOpening (bool reversedDelays, float feedback) noexcept;
    /** Their echo on the channels' last lines, fed x: written, and read and filtered too unless the
        opening did that. */
    void FilteredLevelsEcho (bool echoFirst, const float* const* x) noexcept;

    /** This block's read target of every line; reversed: line j uses the delay of line 15 - j. */
    void AllpassTargets (bool reversedDelays) noexcept;
    /** Reads the listed lines into reads[line]; with filters, read c then passes the filters listed c. */
    void ReadPre (const int* lineIndex, int count,
                  const KPlug_GloamdeepReadFilters* filters = nullptr) noexcept;
    /** The stage on lines (line, line + 1) from their reads; x moves on to the stage's output. */
    void StereoStage (int line, const KMod_Rotation& rotation, float g, const float** x) noexcept;
    /** The level on lines 4c + level from their reads; x moves on to the level's output. */
    void FourChannelLevel (int level, const KMod_Rotation& rotation, float g, const float** x) noexcept;
    /** Writes x into the lines, then reads them back into reads[line]. */
    void EchoWriteRead (const int* lineIndex, const float* const* x, int count) noexcept;
    /** Filters reads[line] through the sections numbered like the lines, high cut first or last. */
    void FilterLineReads (const int* lineIndex, int count, bool highFirst) noexcept;
    /** True when no line's reads this block reach as far back as its length, so none wraps round into
        the slots the block writes. */
    bool ReadsStayBehindWrites() const noexcept;
    /** True when the listed lines' reads this block stay clear of every slot the block writes, so a
        line written before it is read may be read first. */
    bool ReadsMissBlockWrites (const int* lineIndex, int count) const noexcept;
    // --- End of the allpass-network modes ---------------------------------------------------

    // Work buffers of the networks, cleared by Reset.
    alignas (64) float xL[kBlockSize] = {};
    alignas (64) float xR[kBlockSize] = {};
    alignas (64) float netL[kBlockSize] = {};
    alignas (64) float netR[kBlockSize] = {};
    /** Carried from block to block: the mixed line outputs or the allpass outputs. */
    alignas (64) float carry[kNumLines][kBlockSize] = {};
    alignas (64) float work[kNumLines][kBlockSize] = {};
    alignas (64) float reads[kNumLines][kBlockSize] = {};

    // Allpass-network modes: rewritten every block before use, so Reset need not clear them.
    /** Read target of each line in the current block (the pre rule). */
    float apTargets[kNumLines] = {};
    /** The network's input channels, v = G Y + x. */
    alignas (64) float apInput[4][kBlockSize] = {};

    /** Samples the sanitised input is copied in at a time. */
    static constexpr int kGuardChunk = 512;
    /** A chunk of input with its non-finite samples zeroed, used only when such samples arrived. */
    alignas (64) float guardInput[2][kGuardChunk] = {};
    /** The runaway window so far: output sums of squares before the mute, and its length. */
    double runawaySumL = 0.0;
    double runawaySumR = 0.0;
    int64_t runawaySamples = 0;
};
