// The 32-sample block driver: per-block modulation, block input, dispatch, output stage.

#include "KMod_Finite.h"
#include "KPlug_GloamdeepLineReads.h"
#include "KPlug_GloamdeepModes.h"

#include <algorithm>
#include <cmath>

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::RunBlock() noexcept
{
    const ModeInfo& info = InfoFor (mode);
    UpdateBlockModulation (info);

    // The alternating offset keeps silent networks out of denormal range without a DC build-up.
    const float o0 = denormOffset[0];
    const float o1 = denormOffset[1];
    for (int i = 0; i < kBlockSize; ++i)
    {
        xL[i] = ioL[i] + o0;
        xR[i] = ioR[i] + o1;
    }
    denormOffset[0] = -o0;
    denormOffset[1] = -o1;

    (this->*info.run) (info);

    OutputStage();
    AdvanceLines (info.linesUsed);

    // Only input near the float limit can overflow a network; NaN and infinities never go away on their
    // own. The network starts again from silence and this wet block is dropped before any of it plays.
    if (! KMod_Finite::AllFinite (ioL, ioR, kBlockSize))
        Reset();
}

void KPlug_Gloamdeep::UpdateBlockModulation (const ModeInfo& info) noexcept
{
    const float sinRaw = lfo.Lookup (lfo.sineTable, 0);
    const float cosRaw = lfo.Lookup (lfo.sineTable, 64);
    lfo.Step();

    smoothSin += (sinRaw - smoothSin) * lfoSmooth;
    smoothCos += (cosRaw - smoothCos) * lfoSmooth;
    smoothDelay += (delaySamples - smoothDelay) * smooth300;
    smoothDepth += (modDepthSamples - smoothDepth) * smooth300;
    smoothWarp += (warpFactor - smoothWarp) * smooth300;

    blockDelay = smoothDelay;
    blockDepth = smoothDepth;
    blockWarp = smoothWarp;

    KPlug_GloamdeepTaps::DelaySeries (blockDelay, blockDepth, blockWarp, info.exponent, info.seriesCount,
                                      series);
    KPlug_GloamdeepTaps::Modulation (info.pattern, tapPhase, smoothSin, smoothCos, blockDepth, offsets);
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::OutputStage() noexcept
{
    const float direct = widthDirect;
    const float cross = widthCross;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float l = netL[i];
        const float r = netR[i];
        ioL[i] = l * direct + r * cross;
        ioR[i] = r * direct + l * cross;
    }
}

float KPlug_Gloamdeep::CompensationGain() const noexcept
{
    return std::sqrt (1.0f / std::max (1.0f, 5.0f * fbSqrt));
}

KPLUG_GLOAMDEEP_VECTOR_CLONES void KPlug_Gloamdeep::WriteLine (int line, const float* x) noexcept
{
    KMod_DelayLine& l = lines[line];
    const int64_t w = l.writeIndex;
    const int64_t mask = l.mask;
    float* buffer = l.buffer;

    if (w >= kBlockSize - 1)
    {
        // The usual case: one descending run without wrap.
        float* dst = buffer + w;
        for (int j = 0; j < kBlockSize; ++j)
            dst[-j] = x[j];
    }
    else
    {
        for (int j = 0; j < kBlockSize; ++j)
            buffer[(w - j) & mask] = x[j];
    }
    // Only a line that is still all zeros, or was cleared and not yet written all round, has to
    // note the write.
    if (__builtin_expect (l.pristine || ! l.Settled(), 0))
        l.Wrote (kBlockSize);
}

void KPlug_Gloamdeep::AdvanceLines (int count) noexcept
{
    for (int l = 0; l < count; ++l)
    {
        KMod_DelayLine& line = lines[l];
        const int64_t w = (line.writeIndex - kBlockSize) & line.mask;
        line.writeIndex = w;

        // Every line's next read span and write span, fetched now: with many instances on a core the
        // others' blocks run before this one's next, and evict what its lines wrote a delay ago, so
        // without this each block waits on its reads and writes one cache line at a time. The reads
        // glide by under a sample from the last target. The tops of both spans border what this
        // block read and wrote, so their cache lines are here already.
        const float* b = line.buffer;
        const int64_t m = line.mask;
        const int64_t top = w + (int64_t) line.tapDelay[0];
        __builtin_prefetch (b + ((top - 34) & m), 0, 3);
        __builtin_prefetch (b + ((top - 18) & m), 0, 3);
        __builtin_prefetch (b + ((top - 2) & m), 0, 3);
        __builtin_prefetch (b + ((w - 31) & m), 1, 3);
        __builtin_prefetch (b + ((w - 15) & m), 1, 3);
    }
}

void KPlug_Gloamdeep::ReadLines (const int* lineIndex, float* const* out, const float* targets, int count,
                                 const KPlug_GloamdeepReadFilters* filters) noexcept
{
    KMod_DelayLine* group[kNumLines];
    for (int c = 0; c < count; ++c)
        group[c] = &lines[lineIndex[c]];
    if (filters != nullptr)
        KPlug_GloamdeepReadLines (group, out, targets, count, *filters);
    else
        KPlug_GloamdeepReadLines (group, out, targets, count);
}

void KPlug_Gloamdeep::RunSilent (const ModeInfo&) noexcept
{
    std::fill (netL, netL + kBlockSize, 0.0f);
    std::fill (netR, netR + kBlockSize, 0.0f);
}
