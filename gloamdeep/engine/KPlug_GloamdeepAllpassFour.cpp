// Allpass-network modes built from four-channel levels: level i runs on the lines 4c + i of the four
// channels c, which start from (xL, xR, xL, xR).

#include "KMod_Mixer.h"
#include "KPlug_GloamdeepAllpass.h"
#include "KPlug_GloamdeepLineReads.h"

#include <algorithm>
#include <cmath>

using namespace KPlug_GloamdeepAllpass;

namespace
{
// All lines, level by level; the first line of each channel.
constexpr int kLevelLines[16] = { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
constexpr int kFirstLines[4] = { 0, 4, 8, 12 };
// Lines of levels 0..2, then of the echo on the last line of each channel.
constexpr int kLowerLevelLines[16] = { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
constexpr int kLastLines[4] = { 3, 7, 11, 15 };
constexpr int kChannelSections[4] = { 0, 1, 2, 3 };

/** Read c passes section lineIndex[c], low cut then high cut. */
KPlug_GloamdeepReadFilters LowCutFirst (KPlug_Gloamdeep& e, const int* lineIndex, int count) noexcept
{
    KPlug_GloamdeepReadFilters filters;
    filters.k = e.highCutCoef;
    for (int c = 0; c < count; ++c)
    {
        filters.order[c] = KPlug_GloamdeepReadFilters::kLowFirst;
        filters.lowCut[c] = &e.lowCut[lineIndex[c]];
        filters.highCut[c] = &e.highCut[lineIndex[c]];
    }
    return filters;
}
} // namespace

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunCentaurus (const ModeInfo&) noexcept
{
    const float g = fbAllpass;
    AllpassTargets (false);
    ReadPre (kLevelLines, 16);

    const float* x[4] = { xL, xR, xL, xR };
    for (int i = 0; i < 4; ++i)
        FourChannelLevel (i, stages[0], g, x);

    // ioL and ioR still hold the raw input: the offset must not be cancelled with the dry path.
    CancelDryLeak (netL, x[0], ioL, g, 4);
    CancelDryLeak (netR, x[1], ioR, g, 4);
    FilterPair (lowCut, highCut, 0, netL, netR, highCutCoef);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunGreatAnnihilator (const ModeInfo&) noexcept
{
    const float g = fbAllpass;
    AllpassTargets (false);

    // The echo on the first line of each channel is written first, so all sixteen lines can be read
    // in one go.
    const float* in[4] = { xL, xR, xL, xR };
    for (int c = 0; c < 4; ++c)
    {
        FeedIn (apInput[c], carry[c], fbLinear, in[c]);
        WriteLine (kFirstLines[c], apInput[c]);
    }
    ReadPre (kLevelLines, 16);
    float* mixed[4] = { reads[0], reads[4], reads[8], reads[12] };
    KMod_Mixer::Mix4 (stages[0], mixed);

    const float* x[4] = { mixed[0], mixed[1], mixed[2], mixed[3] };
    for (int i = 1; i < 4; ++i)
        FourChannelLevel (i, stages[0], g, x);

    for (int c = 0; c < 4; ++c)
        Copy (carry[c], x[c]);
    Copy (netL, x[0]);
    Copy (netR, x[1]);
    FilterPair (lowCut, highCut, 0, netL, netR, highCutCoef);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunLargeMagellanicCloud (const ModeInfo&) noexcept
{
    const float g = densityAllpass;
    AllpassTargets (false);
    // The echo on the last lines is written after the levels; while its reads miss those writes it
    // is read with the levels' lines.
    const bool echoFirst = ReadsMissBlockWrites (kLastLines, 4);
    ReadPre (kLowerLevelLines, echoFirst ? 16 : 12);

    const float* in[4] = { xL, xR, xL, xR };
    for (int c = 0; c < 4; ++c)
        FeedIn (apInput[c], carry[c], fbLinear, in[c]);
    const float* x[4] = { apInput[0], apInput[1], apInput[2], apInput[3] };
    for (int i = 0; i < 3; ++i)
        FourChannelLevel (i, stages[0], g, x);

    if (echoFirst)
    {
        for (int c = 0; c < 4; ++c)
            WriteLine (kLastLines[c], x[c]);
    }
    else
    {
        EchoWriteRead (kLastLines, x, 4);
    }
    float* f[4] = { reads[3], reads[7], reads[11], reads[15] };
    FilterSections<4, false> (lowCut, highCut, kChannelSections, f, highCutCoef);

    Copy (netL, f[0]);
    Copy (netR, f[1]);
    for (int c = 0; c < 4; ++c)
        Copy (carry[c], f[c]);
    KMod_Mixer::Householder4 (carry[0], carry[1], carry[2], carry[3]);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES bool KPlug_Gloamdeep::FilteredLevelsOpening (bool reversedDelays,
                                                                           float feedback) noexcept
{
    AllpassTargets (reversedDelays);
    // The echo on the last lines is written after the levels; while its reads miss those writes it
    // is read and filtered with the levels' lines, all sixteen side by side.
    const bool echoFirst = ReadsMissBlockWrites (kLastLines, 4);
    // Every read passes its own section, low cut then high cut: a level's before the mixer.
    const int readCount = echoFirst ? 16 : 12;
    const KPlug_GloamdeepReadFilters filters = LowCutFirst (*this, kLowerLevelLines, readCount);
    ReadPre (kLowerLevelLines, readCount, &filters);

    const float* in[4] = { xL, xR, xL, xR };
    for (int c = 0; c < 4; ++c)
        FeedIn (apInput[c], carry[c], feedback, in[c]);
    return echoFirst;
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::FilteredLevelsEcho (bool echoFirst,
                                                                        const float* const* x) noexcept
{
    if (echoFirst)
    {
        for (int c = 0; c < 4; ++c)
            WriteLine (kLastLines[c], x[c]);
    }
    else
    {
        EchoWriteRead (kLastLines, x, 4);
        FilterLineReads (kLastLines, 4, false);
    }
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunLibra (const ModeInfo&) noexcept
{
    const float g = densityAllpass;
    const bool echoFirst = FilteredLevelsOpening (false, fbLinear);

    const float* x[4] = { apInput[0], apInput[1], apInput[2], apInput[3] };
    for (int i = 0; i < 3; ++i)
        FourChannelLevel (i, stages[32 + i], g, x);

    FilteredLevelsEcho (echoFirst, x);
    float* y[4] = { carry[0], carry[1], carry[2], carry[3] };
    for (int c = 0; c < 4; ++c)
        Copy (y[c], reads[kLastLines[c]]);
    KMod_Mixer::Mix4 (stages[35], y);

    Copy (netL, y[0]);
    Copy (netR, y[1]);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunPleiades (const ModeInfo&) noexcept
{
    // Scaled so that the sections stay at or below 0.618 at full Density.
    const float g = 0.679158151f * densityAllpass;
    const bool echoFirst = FilteredLevelsOpening (true, fbSqrt);

    // netL and netR accumulate the even and odd channels of every level's filtered reads.
    std::fill (netL, netL + kN, 0.0f);
    std::fill (netR, netR + kN, 0.0f);
    const float* x[4] = { apInput[0], apInput[1], apInput[2], apInput[3] };
    for (int k = 0; k < 3; ++k)
    {
        const float* a0 = reads[k];
        const float* a1 = reads[4 + k];
        const float* a2 = reads[8 + k];
        const float* a3 = reads[12 + k];
        for (int i = 0; i < kN; ++i)
        {
            netL[i] += a0[i] + a2[i];
            netR[i] += a1[i] + a3[i];
        }
        FourChannelLevel (k, stages[32 + k], g, x);
    }

    FilteredLevelsEcho (echoFirst, x);
    float* f[4] = { reads[3], reads[7], reads[11], reads[15] };
    for (int i = 0; i < kN; ++i)
    {
        netL[i] += f[0][i] + f[2][i];
        netR[i] += f[1][i] + f[3][i];
    }

    float* y[4] = { carry[0], carry[1], carry[2], carry[3] };
    for (int c = 0; c < 4; ++c)
        Copy (y[c], f[c]);
    KMod_Mixer::Mix4 (stages[35], y);

    const float scale = std::sqrt (1.0f / std::max (1.0f, 4.0f * fbSqrt));
    for (int i = 0; i < kN; ++i)
    {
        netL[i] = netL[i] * scale;
        netR[i] = netR[i] * scale;
    }
}
