#pragma once

// Engine-internal: how each mode's block is assembled. Included by the engine's sources only.

#include "KPlug_Gloamdeep.h"

/** The block loops get a 256-bit copy, chosen when the library loads, on CPUs with AVX2: the same
    float operations in the same order per sample, without contraction, so the bits stay the same.
    The loader picks the copy (ifunc), so other systems build only the plain one, and so do sanitiser
    builds: the picking runs before the sanitiser's runtime is ready. */
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)         \
    && ! defined(__SANITIZE_ADDRESS__)
#define KPLUG_GLOAMDEEP_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define KPLUG_GLOAMDEEP_VECTOR_CLONES
#endif

/** A feedback network: lines fed by G z(src(k)) + x(k), read back, filtered, mixed and fed back. */
struct KPlug_Gloamdeep::FeedbackNetwork
{
    enum Filters
    {
        kNoFilters,
        kLowThenHigh,
        kHighThenLow
    };

    enum Outputs
    {
        kEvenOddSums,   // L = scale * sum of the even lines, R = scale * sum of the odd lines
        kFirstPair,     // L = line 0, R = line 1, before the mixer
        kFirstPairMixed // L = mixed line 0, R = mixed line 1
    };

    /** 4, 8 or 16 lines, 0..lines-1. */
    int lines;
    /** Line whose previous mixed output feeds line k; null: line k itself. */
    const int* source;
    /** Whether line k takes the right input; null: the odd lines do. */
    const bool* fromRight;
    /** Line 1 reads with the first delay of the series, so the first echoes coincide. */
    bool line1ReadsFirstDelay;
    /** Filters on each line's output, inside the loop (section k for line k). */
    Filters inLoop;
    Outputs outputs;
    /** Gain of the even/odd sums. */
    float outputScale;
    /** Low cut then high cut on L and R (sections 0 and 1). */
    bool outputFilters;
};

/** Eight channels on the sixteen lines: a feedback line (2k) followed by one allpass section whose
    delay is line 2k + 1. */
struct KPlug_Gloamdeep::AllpassChannels
{
    /** Channel whose previous allpass output feeds channel k; null: channel k itself. */
    const int* source;
    /** Whether channel k takes the right input; null: the odd channels do. */
    const bool* fromRight;
    /** Low cut then high cut (section k) on each channel's line input. */
    bool filterInputs;
    /** Eight-signal mixer on the feedback lines' outputs. */
    bool mixReads;
    /** Allpass gain from Density instead of Feedback. */
    bool densityGain;
    /** Feedback gain compensation on L and R instead of the output filters. */
    bool compensate;
};

/** Everything the block driver needs to run one mode. */
struct KPlug_Gloamdeep::ModeInfo
{
    Network run;
    KPlug_GloamdeepTaps::Pattern pattern;
    /** Exponent of the warp factor between successive delays: 1, 2 or 4. */
    int exponent;
    /** Number of delays in the series. */
    int seriesCount;
    /** Lines 0..linesUsed-1 advance after each block. */
    int linesUsed;
    const FeedbackNetwork* feedback;
    const AllpassChannels* allpass;
};
