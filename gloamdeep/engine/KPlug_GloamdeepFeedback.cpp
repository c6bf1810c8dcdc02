// The feedback-network modes: lines fed back through an orthogonal mixer.

#include "KMod_Mixer.h"
#include "KPlug_GloamdeepFilterLanes.h"
#include "KPlug_GloamdeepLineReads.h"
#include "KPlug_GloamdeepModes.h"

#include <algorithm>

using KPlug_GloamdeepTaps::PostTarget;
using KPlug_GloamdeepTaps::PreTarget;

namespace
{
constexpr int kN = KPlug_Gloamdeep::kBlockSize;

// The helpers below are always inlined: called out of line from the networks' AVX2 copies, the
// filters among them ran several times slower.
#define KPLUG_GLOAMDEEP_INLINE __attribute__ ((always_inline)) inline

KPLUG_GLOAMDEEP_INLINE void Mix (const KMod_Rotation& r, float* const* s, int count) noexcept
{
    if (count == 16)
        KMod_Mixer::Mix16 (r, s);
    else if (count == 8)
        KMod_Mixer::Mix8 (r, s);
    else
        KMod_Mixer::Mix4 (r, s);
}

/** Low cut then high cut (or high cut first) on each line, section k for line k: all lines side
    by side, so their serial recursions overlap. */
template <bool HighFirst>
KPLUG_GLOAMDEEP_INLINE void FilterLines (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut,
                                         float* const* y, int count, float hc) noexcept
{
    if (count == 16)
        KPlug_GloamdeepFilterSignalLanes<16, HighFirst> (lowCut, highCut, y, kN, hc);
    else if (count == 8)
        KPlug_GloamdeepFilterSignalLanes<8, HighFirst> (lowCut, highCut, y, kN, hc);
    else if (count == 4)
        KPlug_GloamdeepFilterSignalLanes<4, HighFirst> (lowCut, highCut, y, kN, hc);
}

KPLUG_GLOAMDEEP_INLINE void FilterLines (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut,
                                         float* const* y, int count, float hc, bool highFirst) noexcept
{
    if (highFirst)
        FilterLines<true> (lowCut, highCut, y, count, hc);
    else
        FilterLines<false> (lowCut, highCut, y, count, hc);
}

/** Low cut then high cut on the two outputs, sections 0 and 1, side by side in vector lanes. */
KPLUG_GLOAMDEEP_INLINE void FilterOutputs (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut,
                                           float* left, float* right, float hc) noexcept
{
    float* const lr[2] = { left, right };
    KPlug_GloamdeepFilterSignalLanes<2, false> (lowCut, highCut, lr, kN, hc);
}

KPLUG_GLOAMDEEP_INLINE void Scale (float* x, float gain) noexcept
{
    for (int i = 0; i < kN; ++i)
        x[i] = x[i] * gain;
}
} // namespace

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunFeedbackNetwork (const ModeInfo& info) noexcept
{
    const FeedbackNetwork& net = *info.feedback;
    const int n = net.lines;
    const float g = fbSqrt;

    // Line inputs from the previous block's mixed outputs, all formed before any line is read.
    for (int k = 0; k < n; ++k)
    {
        const float* z = carry[net.source != nullptr ? net.source[k] : k];
        const bool right = net.fromRight != nullptr ? net.fromRight[k] : (k & 1) != 0;
        const float* x = right ? xR : xL;
        for (int i = 0; i < kN; ++i)
            work[k][i] = g * z[i] + x[i];
        WriteLine (k, work[k]);
    }

    int index[kNumLines] = {};
    float* y[kNumLines] = {};
    float targets[kNumLines] = {};
    for (int k = 0; k < n; ++k)
    {
        const int d = (net.line1ReadsFirstDelay && k == 1) ? 0 : k;
        index[k] = k;
        y[k] = carry[k];
        targets[k] = PostTarget (series[d], offsets[k]);
    }
    const float hc = highCutCoef;
    if (net.inLoop != FeedbackNetwork::kNoFilters && n < 8)
    {
        ReadLines (index, y, targets, n);
        FilterLines (lowCut, highCut, y, n, hc, net.inLoop == FeedbackNetwork::kHighThenLow);
    }
    else if (net.inLoop != FeedbackNetwork::kNoFilters)
    {
        // The in-loop filters run as the lines are read, section k on line k.
        KPlug_GloamdeepReadFilters filters;
        filters.k = hc;
        for (int k = 0; k < n; ++k)
        {
            filters.order[k] = net.inLoop == FeedbackNetwork::kHighThenLow
                                   ? KPlug_GloamdeepReadFilters::kHighFirst
                                   : KPlug_GloamdeepReadFilters::kLowFirst;
            filters.lowCut[k] = &lowCut[k];
            filters.highCut[k] = &highCut[k];
        }
        ReadLines (index, y, targets, n, &filters);
    }
    else
    {
        ReadLines (index, y, targets, n);
    }

    if (net.outputs == FeedbackNetwork::kEvenOddSums)
    {
        // Summed from zero in line order, one line at a time so the sums vectorise.
        std::fill (netL, netL + kN, 0.0f);
        std::fill (netR, netR + kN, 0.0f);
        for (int k = 0; k < n; k += 2)
        {
            const float* even = y[k];
            const float* odd = y[k + 1];
            for (int i = 0; i < kN; ++i)
            {
                netL[i] += even[i];
                netR[i] += odd[i];
            }
        }
        Scale (netL, net.outputScale);
        Scale (netR, net.outputScale);
    }

    if (net.outputs == FeedbackNetwork::kFirstPair)
    {
        std::copy (y[0], y[0] + kN, netL);
        std::copy (y[1], y[1] + kN, netR);
    }

    Mix (stages[0], y, n);

    if (net.outputs == FeedbackNetwork::kFirstPairMixed)
    {
        std::copy (y[0], y[0] + kN, netL);
        std::copy (y[1], y[1] + kN, netR);
    }

    const float comp = CompensationGain();
    Scale (netL, comp);
    Scale (netR, comp);

    if (net.outputFilters)
        FilterOutputs (lowCut, highCut, netL, netR, hc);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunAllpassChannels (const ModeInfo& info) noexcept
{
    const AllpassChannels& net = *info.allpass;
    const float feedback = fbSqrt;
    const float g = net.densityGain ? densityAllpass : fbAllpass;
    const float hc = highCutCoef;

    // Feedback lines 2k take the previous block's allpass outputs X.
    for (int k = 0; k < 8; ++k)
    {
        const float* fromX = carry[net.source != nullptr ? net.source[k] : k];
        const bool right = net.fromRight != nullptr ? net.fromRight[k] : (k & 1) != 0;
        const float* x = right ? xR : xL;
        for (int i = 0; i < kN; ++i)
            work[k][i] = feedback * fromX[i] + x[i];
    }
    float* v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = work[k];
    if (net.filterInputs)
        FilterLines (lowCut, highCut, v, 8, hc, false);
    for (int k = 0; k < 8; ++k)
        WriteLine (2 * k, work[k]);

    // Feedback lines are read after their write, allpass lines 2k + 1 before theirs.
    int index[kNumLines] = {};
    float* out[kNumLines] = {};
    float targets[kNumLines] = {};
    for (int k = 0; k < 8; ++k)
    {
        index[2 * k] = 2 * k;
        out[2 * k] = reads[k];
        targets[2 * k] = PostTarget (series[2 * k], offsets[2 * k]);
        index[2 * k + 1] = 2 * k + 1;
        out[2 * k + 1] = carry[k];
        targets[2 * k + 1] = PreTarget (series[2 * k + 1], offsets[2 * k + 1]);
    }
    ReadLines (index, out, targets, kNumLines);

    float* u[8];
    float* a[8];
    for (int k = 0; k < 8; ++k)
    {
        u[k] = reads[k];
        a[k] = carry[k];
    }
    if (net.mixReads)
        KMod_Mixer::Mix8 (stages[0], u);
    KMod_Mixer::Mix8 (stages[1], a);

    // One allpass section per channel; X stays in carry for the next block.
    for (int k = 0; k < 8; ++k)
    {
        float* X = carry[k];
        for (int i = 0; i < kN; ++i)
        {
            const float xk = X[i] - g * u[k][i];
            X[i] = xk;
            work[k][i] = u[k][i] + g * xk;
        }
        WriteLine (2 * k + 1, work[k]);
    }

    std::copy (carry[0], carry[0] + kN, netL);
    std::copy (carry[1], carry[1] + kN, netR);

    if (net.compensate)
    {
        const float comp = CompensationGain();
        Scale (netL, comp);
        Scale (netR, comp);
    }
    else
    {
        FilterOutputs (lowCut, highCut, netL, netR, hc);
    }
}
