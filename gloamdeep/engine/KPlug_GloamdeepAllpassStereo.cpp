// Allpass-network modes built from stereo stages on the line pairs (2s, 2s + 1).

#include "KPlug_GloamdeepAllpass.h"
#include "KPlug_GloamdeepLineReads.h"

using namespace KPlug_GloamdeepAllpass;

namespace
{
// The line pairs of the stages in order; the last pair.
constexpr int kStageLines[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
constexpr int kLastPair[2] = { 14, 15 };
} // namespace

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunSagittarius (const ModeInfo&) noexcept
{
    const float g = fbAllpass;
    AllpassTargets (false);
    ReadPre (kStageLines, 16);

    const float* x[2] = { xL, xR };
    for (int s = 0; s < 8; ++s)
        StereoStage (2 * s, stages[0], g, x);

    // ioL and ioR still hold the raw input: the offset must not be cancelled with the dry path.
    CancelDryLeak (netL, x[0], ioL, g, 8);
    CancelDryLeak (netR, x[1], ioR, g, 8);
    FilterPair (lowCut, highCut, 0, netL, netR, highCutCoef);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunAndromeda (const ModeInfo&) noexcept
{
    const float g = fbAllpass;
    AllpassTargets (false);

    // The echo on lines 0 and 1 is written first, so all sixteen lines can be read in one go.
    FeedIn (apInput[0], carry[0], g, xL);
    FeedIn (apInput[1], carry[1], g, xR);
    WriteLine (0, apInput[0]);
    WriteLine (1, apInput[1]);
    ReadPre (kStageLines, 16);
    stages[0].Rotate (reads[0], reads[1]);

    const float* x[2] = { reads[0], reads[1] };
    for (int s = 1; s < 8; ++s)
        StereoStage (2 * s, stages[0], g, x);

    Copy (carry[0], x[0]);
    Copy (carry[1], x[1]);
    Copy (netL, x[0]);
    Copy (netR, x[1]);
    FilterPair (lowCut, highCut, 0, netL, netR, highCutCoef);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunTriangulum (const ModeInfo&) noexcept
{
    const float g = densityAllpass;
    AllpassTargets (false);
    // The echo pair, written after the stages, is read with them while its reads miss its writes.
    const bool echoFirst = ReadsMissBlockWrites (kLastPair, 2);
    ReadPre (kStageLines, echoFirst ? 16 : 14);

    // Crossed: each pass through the loop comes back on the other side.
    FeedIn (apInput[0], carry[1], fbLinear, xL);
    FeedIn (apInput[1], carry[0], fbLinear, xR);
    const float* x[2] = { apInput[0], apInput[1] };
    for (int s = 0; s < 7; ++s)
        StereoStage (2 * s, stages[0], g, x);

    if (echoFirst)
    {
        WriteLine (14, x[0]);
        WriteLine (15, x[1]);
    }
    else
    {
        EchoWriteRead (kLastPair, x, 2);
    }
    float* y[2] = { reads[14], reads[15] };
    FilterPair (lowCut, highCut, 0, y[0], y[1], highCutCoef);

    Copy (carry[0], y[0]);
    Copy (carry[1], y[1]);
    Copy (netL, y[0]);
    Copy (netR, y[1]);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunLeo (const ModeInfo&) noexcept
{
    const float g = densityAllpass;
    AllpassTargets (false);
    // The echo pair is written after the stages; while its reads miss those writes it is read with
    // the stages' lines, eight and eight.
    const bool echoFirst = ReadsMissBlockWrites (kLastPair, 2);
    // Each stage filters its two reads (high cut first) before the rotation; the echo pair's reads pass
    // low cut then high cut.
    if (echoFirst)
    {
        KPlug_GloamdeepReadFilters filters;
        filters.k = highCutCoef;
        for (int j = 0; j < kNumLines; ++j)
        {
            filters.order[j] =
                j < 14 ? KPlug_GloamdeepReadFilters::kHighFirst : KPlug_GloamdeepReadFilters::kLowFirst;
            filters.lowCut[j] = &lowCut[j];
            filters.highCut[j] = &highCut[j];
        }
        ReadPre (kStageLines, 16, &filters);
    }
    else
    {
        ReadPre (kStageLines, 14);
        FilterLineReads (kStageLines, 14, true);
    }

    FeedIn (apInput[0], carry[1], fbLinear, xL);
    FeedIn (apInput[1], carry[0], fbLinear, xR);
    const float* x[2] = { apInput[0], apInput[1] };
    for (int s = 0; s < 7; ++s)
        StereoStage (2 * s, stages[32 + s], g, x);

    float* y[2] = { reads[14], reads[15] };
    if (echoFirst)
    {
        WriteLine (14, x[0]);
        WriteLine (15, x[1]);
    }
    else
    {
        EchoWriteRead (kLastPair, x, 2);
        FilterPair (lowCut, highCut, 14, y[0], y[1], highCutCoef);
    }
    stages[39].Rotate (y[0], y[1]);

    Copy (carry[0], y[0]);
    Copy (carry[1], y[1]);
    Copy (netL, y[0]);
    Copy (netR, y[1]);
}
