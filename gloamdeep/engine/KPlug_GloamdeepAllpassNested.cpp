// Nested allpass modes: each level's section uses the level inside it as its delay, one block late.
//
// carry, by line: the level on line j takes its delayed signal from carry[j + stride], the output the
// level inside it stored last block (for the innermost level, the mix of the innermost reads); the
// slots of the outermost level hold the loop feedback Y. reads[j] holds line j's raw read.
//
// AllpassBlock reads and writes its line sample by sample. While no read can reach the slots the
// block writes, all reads may come first, side by side; a delay wrapping round into those slots
// takes the interleaved path.

#include "KMod_Mixer.h"
#include "KPlug_GloamdeepAllpass.h"

#include <algorithm>

using namespace KPlug_GloamdeepAllpass;

namespace
{
// The levels' lines, then the echo's.
constexpr int kNestedLines[16] = { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
constexpr int kNestedPairs[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
constexpr int kLastLines[4] = { 3, 7, 11, 15 };
constexpr int kLastPair[2] = { 14, 15 };
constexpr int kChannelSections[4] = { 0, 1, 2, 3 };

/** AllpassBlock's section once its read is done: t = d - g a goes to v, g t + a to the line. a and v
    may be one buffer. */
void NestedSection (const float* a, const float* d, float g, float* v, float* written) noexcept
{
    for (int i = 0; i < kN; ++i)
    {
        const float in = a[i];
        const float t = d[i] - g * in;
        written[i] = g * t + in;
        v[i] = t;
    }
}
} // namespace

bool KPlug_Gloamdeep::ReadsStayBehindWrites() const noexcept
{
    for (int j = 0; j < kNumLines; ++j)
    {
        const float farthest = std::max (lines[j].tapDelay[0], apTargets[j]);
        if (! (farthest + 1.0f < (float) lines[j].size))
            return false;
    }
    return true;
}

template <int Channels>
__attribute__ ((always_inline)) inline bool
    KPlug_Gloamdeep::NestedLevels (int levels, int channelStride, int levelStride, const int* readOrder,
                                   const int* echoLines) noexcept
{
    AllpassTargets (false);

    for (int c = 0; c < Channels; ++c)
        FeedIn (apInput[c], carry[channelStride * c], fbLinear, c % 2 == 0 ? xL : xR);

    const float g = densityAllpass;
    const bool readsFirst = ReadsStayBehindWrites();
    // The echo, written after the levels, joins their reads while its reads miss its writes.
    const bool echoFirst = readsFirst && ReadsMissBlockWrites (echoLines, Channels);
    if (readsFirst)
        ReadPre (readOrder, echoFirst ? kNumLines : kNumLines - Channels);
    for (int k = 0; k < levels; ++k)
    {
        KMod_DelayLine* line[Channels];
        float targets[Channels];
        const float* a[Channels];
        float* v[Channels];
        float* dOut[Channels];
        const float* d[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            const int j = channelStride * c + levelStride * k;
            line[c] = &lines[j];
            targets[c] = apTargets[j];
            a[c] = k == 0 ? apInput[c] : reads[j - levelStride];
            v[c] = k == 0 ? apInput[c] : carry[j];
            dOut[c] = reads[j];
            d[c] = carry[j + levelStride];
            if (readsFirst)
            {
                NestedSection (a[c], d[c], g, v[c], work[j]);
                WriteLine (j, work[j]);
            }
        }
        if (! readsFirst)
            LinesSideBySide<Channels, true> (line, targets, dOut, a, v, d, g);
    }
    return echoFirst;
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunCassiopeia (const ModeInfo&) noexcept
{
    // Three levels per channel on lines 4c, 4c + 1, 4c + 2.
    const bool echoFirst = NestedLevels<4> (3, 4, 1, kNestedLines, kLastLines);

    float* mix[4];
    for (int c = 0; c < 4; ++c)
    {
        mix[c] = carry[4 * c + 3];
        Copy (mix[c], reads[4 * c + 2]);
    }
    KMod_Mixer::Householder4 (mix[0], mix[1], mix[2], mix[3]);

    const float* outer[4] = { apInput[0], apInput[1], apInput[2], apInput[3] };
    if (echoFirst)
    {
        for (int c = 0; c < 4; ++c)
            WriteLine (kLastLines[c], outer[c]);
    }
    else
    {
        EchoWriteRead (kLastLines, outer, 4);
    }
    float* f[4] = { reads[3], reads[7], reads[11], reads[15] };
    FilterSections<4, true> (lowCut, highCut, kChannelSections, f, highCutCoef);

    Copy (netL, f[0]);
    Copy (netR, f[1]);
    float* y[4];
    for (int c = 0; c < 4; ++c)
    {
        y[c] = carry[4 * c];
        Copy (y[c], f[c]);
    }
    KMod_Mixer::Householder4 (y[0], y[1], y[2], y[3]);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunOrion (const ModeInfo&) noexcept
{
    // Seven levels, left on the even and right on the odd lines (level k, side s on line 2k + s).
    const bool echoFirst = NestedLevels<2> (7, 1, 2, kNestedPairs, kLastPair);
    SumDifference (reads[12], reads[13], carry[14], carry[15]);

    const float* outer[2] = { apInput[0], apInput[1] };
    if (echoFirst)
    {
        WriteLine (14, outer[0]);
        WriteLine (15, outer[1]);
    }
    else
    {
        EchoWriteRead (kLastPair, outer, 2);
    }
    FilterPair (lowCut, highCut, 0, reads[14], reads[15], highCutCoef);

    SumDifference (reads[14], reads[15], carry[0], carry[1]);
    Copy (netL, carry[0]);
    Copy (netR, carry[1]);
}
