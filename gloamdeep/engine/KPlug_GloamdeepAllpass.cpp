// Steps shared by the allpass-network modes: read targets, stereo stages, four-channel levels and
// echoes. Every read lies at least 33 samples back, behind the block being written, yet each line
// keeps its stated order of read and write: a delay longer than the line's memory wraps round into
// that very block.

#include "KPlug_GloamdeepAllpass.h"
#include "KMod_Mixer.h"
#include "KPlug_GloamdeepLineReads.h"

#include <algorithm>

using namespace KPlug_GloamdeepAllpass;

namespace
{
template <int Count>
__attribute__ ((always_inline)) inline void
    FilterReads (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut, const int* lineIndex,
                 float (*reads)[kN], bool highFirst, float k) noexcept
{
    float* x[Count];
    for (int g = 0; g < Count; ++g)
        x[g] = reads[lineIndex[g]];
    if (highFirst)
        FilterSections<Count, true> (lowCut, highCut, lineIndex, x, k);
    else
        FilterSections<Count, false> (lowCut, highCut, lineIndex, x, k);
}
} // namespace

void KPlug_Gloamdeep::AllpassTargets (bool reversedDelays) noexcept
{
    for (int j = 0; j < kNumLines; ++j)
        apTargets[j] =
            KPlug_GloamdeepTaps::PreTarget (series[reversedDelays ? kNumLines - 1 - j : j], offsets[j]);
}

void KPlug_Gloamdeep::ReadPre (const int* lineIndex, int count,
                               const KPlug_GloamdeepReadFilters* filters) noexcept
{
    KMod_DelayLine* line[kNumLines];
    float* out[kNumLines];
    float targets[kNumLines];
    for (int c = 0; c < count; ++c)
    {
        line[c] = &lines[lineIndex[c]];
        out[c] = reads[lineIndex[c]];
        targets[c] = apTargets[lineIndex[c]];
    }
    if (filters != nullptr)
        KPlug_GloamdeepReadLines (line, out, targets, count, *filters);
    else
        KPlug_GloamdeepReadLines (line, out, targets, count);
}

bool KPlug_Gloamdeep::ReadsMissBlockWrites (const int* lineIndex, int count) const noexcept
{
    // A read glides between the two delays and takes the slot at its whole part and the next one;
    // the block writes the 32 slots from the write position back. One sample of margin either side
    // covers the rounding of the glide.
    for (int c = 0; c < count; ++c)
    {
        const KMod_DelayLine& l = lines[lineIndex[c]];
        const float nearest = std::min (l.tapDelay[0], apTargets[lineIndex[c]]);
        const float farthest = std::max (l.tapDelay[0], apTargets[lineIndex[c]]);
        if (! (nearest >= (float) (kBlockSize + 1) && farthest + (float) (kBlockSize + 2) < (float) l.size))
            return false;
    }
    return true;
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::StereoStage (int line, const KMod_Rotation& rotation,
                                                                 float g, const float** x) noexcept
{
    float* a = reads[line];
    float* b = reads[line + 1];
    rotation.Rotate (a, b);
    Section (a, x[0], g, work[line]);
    Section (b, x[1], g, work[line + 1]);
    WriteLine (line, work[line]);
    WriteLine (line + 1, work[line + 1]);
    x[0] = a;
    x[1] = b;
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::FourChannelLevel (int level,
                                                                      const KMod_Rotation& rotation, float g,
                                                                      const float** x) noexcept
{
    float* a[4];
    for (int c = 0; c < 4; ++c)
        a[c] = reads[4 * c + level];
    KMod_Mixer::Mix4 (rotation, a);
    for (int c = 0; c < 4; ++c)
    {
        const int line = 4 * c + level;
        Section (a[c], x[c], g, work[line]);
        WriteLine (line, work[line]);
        x[c] = a[c];
    }
}

void KPlug_Gloamdeep::EchoWriteRead (const int* lineIndex, const float* const* x, int count) noexcept
{
    for (int c = 0; c < count; ++c)
        WriteLine (lineIndex[c], x[c]);
    ReadPre (lineIndex, count);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::FilterLineReads (const int* lineIndex, int count,
                                                                     bool highFirst) noexcept
{
    // Line j's read passes section j; the usual counts run all their lines side by side.
    const float k = highCutCoef;
    if (count == 16)
    {
        FilterReads<16> (lowCut, highCut, lineIndex, reads, highFirst, k);
        return;
    }
    if (count == 14)
    {
        FilterReads<14> (lowCut, highCut, lineIndex, reads, highFirst, k);
        return;
    }
    if (count == 12)
    {
        FilterReads<12> (lowCut, highCut, lineIndex, reads, highFirst, k);
        return;
    }
    int c = 0;
    for (; count - c >= 8; c += 8)
        FilterReads<8> (lowCut, highCut, lineIndex + c, reads, highFirst, k);
    if (count - c >= 4)
    {
        FilterReads<4> (lowCut, highCut, lineIndex + c, reads, highFirst, k);
        c += 4;
    }
    if (count - c >= 2)
    {
        FilterReads<2> (lowCut, highCut, lineIndex + c, reads, highFirst, k);
        c += 2;
    }
    if (count - c >= 1)
        FilterReads<1> (lowCut, highCut, lineIndex + c, reads, highFirst, k);
}
