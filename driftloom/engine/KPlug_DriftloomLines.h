#pragma once

// A mode's delay lines as the lanes of one vector for the length of a block. The
// bank takes each line's position, interpolation state, DC blocker and feedback value
// from the engine when the block starts and hands them back when it ends, so the
// per-sample work is vector arithmetic plus one store and two loads per line.
// Lane by lane it computes exactly what KMod_DelayLine, FirstOrderSection and the
// engine's Noise compute, drawing the noise in lane order.

#include "KPlug_Driftloom.h"
#include "KPlug_DriftloomSimd.h"

#include <algorithm>
#include <cstddef>

namespace KPlug_DriftloomSimd
{
/** The noise drawn at the generator counters x, one per lane. */
template <int N>
KPLUG_DRIFTLOOM_INLINE FloatN<N> NoiseAt (UIntN<N> x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    const FloatN<N> n = __builtin_convertvector((IntN<N>) (x >> 1), FloatN<N>);
    return (n * 0x1p-31f - 0.5f) * 3.1622778e-5f;
}

/** Fresh noise for lanes [0, count), drawn in lane order; other lanes get unused draws. */
template <int N>
KPLUG_DRIFTLOOM_INLINE FloatN<N> Noise (KPlug_DriftloomRandom& random, int count) noexcept
{
    using U = UIntN<N>;
    using I = IntN<N>;
    const U x =
        Splat<U> (random.counter) + (U) (LaneIndex<I>() + Splat<I> (1)) * KPlug_DriftloomRandom::kStep;
    random.counter += (uint32_t) count * KPlug_DriftloomRandom::kStep;
    return NoiseAt<N> (x);
}

template <int N>
class LineBank
{
public:
    using F = FloatN<N>;
    using I = IntN<N>;
    static constexpr int kUnused = -1;

    /** lines[k] is the engine line of lane k, or kUnused. */
    LineBank (KPlug_Driftloom& engine, const int (&lines)[N]) noexcept
        : e (engine)
    {
        for (int k = 0; k < N; ++k)
        {
            line[k] = lines[k];
            if (line[k] == kUnused)
            {
                buffer[k] = spare;
                write[k] = 0;
                mask[k] = kSpareSize - 1;
                ap[k] = 0.0f;
                cleared[k] = 0;
                live[k] = kSpareSize;
                continue;
            }
            KMod_DelayLine& d = e.delay[line[k]];
            buffer[k] = d.buffer;
            write[k] = (int32_t) d.writeIndex;
            mask[k] = (int32_t) d.mask;
            ap[k] = d.apState[0];
            cleared[k] = 0;
            live[k] = (int32_t) d.size;
            if (! d.Settled())
            {
                d.Wrote (0);
                gated = true;
                cleared[k] = (int32_t) d.clearedAt;
                live[k] = (int32_t) d.written;
            }
            if (line[k] < 8)
            {
                const FirstOrderSection& s = e.dcBlocker[line[k]];
                dcA1[k] = s.a1;
                dcB0[k] = s.b0;
                dcB1[k] = s.b1;
                dcState[k] = s.state;
                feedback[k] = e.feedbackState[line[k]];
            }
        }
        Prefetch();
        // A gather addresses every lane from the first lane's buffer with 32-bit offsets.
        for (int k = 0; k < N; ++k)
        {
            const std::ptrdiff_t offset = buffer[k] - buffer[0];
            gatherable = gatherable && offset >= -0x40000000 && offset <= 0x40000000;
            laneBase[k] = (int32_t) (gatherable ? offset : 0);
        }
    }

    /** Hands the state back to the engine. */
    void Store() noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            if (line[k] == kUnused)
                continue;
            KMod_DelayLine& d = e.delay[line[k]];
            d.writeIndex = write[k];
            d.apState[0] = ap[k];
            if (written[k])
            {
                d.lastWrite = lastWrite[k];
                d.pristine = false;
            }
            if (gated)
                d.written = std::min<int64_t> (live[k], d.size);
            if (line[k] < 8)
            {
                e.dcBlocker[line[k]].state = dcState[k];
                e.feedbackState[line[k]] = feedback[k];
            }
            e.readDelay[line[k]] = lastDelay[k];
        }
    }

    /** Stores x in lanes [first, first + count). */
    KPLUG_DRIFTLOOM_INLINE void Write (F x, int first = 0, int count = N) noexcept
    {
        for (int k = first; k < first + count; ++k)
        {
            buffer[k][write[k]] = x[k];
            lastWrite[k] = write[k];
            written[k] = true;
        }
        if (gated)
            CountWrites (first, count);
    }

    /** Write for the sample `behind` samples before the current one, whose slot the bank has
        already advanced past, in lanes [first, first + count). */
    KPLUG_DRIFTLOOM_INLINE void WriteBehind (F x, int behind, int first, int count) noexcept
    {
        for (int k = first; k < first + count; ++k)
        {
            const int32_t slot = (write[k] + behind) & mask[k];
            buffer[k][slot] = x[k];
            lastWrite[k] = slot;
            written[k] = true;
        }
        if (gated)
            CountWrites (first, count);
    }

    /** The allpass-interpolated read at delays d >= 1, one per lane. */
    KPLUG_DRIFTLOOM_INLINE F Read (F d) noexcept
    {
        I idx, older;
        F eta;
        Slots<0> (d, idx, older, eta);
        F newerSample, olderSample;
        Load (idx, older, newerSample, olderSample);
        return Interpolate (newerSample, olderSample, idx, older, eta);
    }

    /** True when reads at delays d, taken `ahead` samples after the first of a group, cannot
        reach the slots of any of the group's writes up to their own, so all the group's reads
        may run before any of its writes. */
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE static bool Separated (F d, int count = N,
                                                                       int ahead = 1) noexcept
    {
        const I ok = (d >= (float) (ahead + 1)) & (d < 32768.0f);
        const int lanes = (1 << count) - 1;
#if defined(__x86_64__) || defined(__i386__)
        int bits;
        if constexpr (N == 8)
            bits = _mm256_movemask_ps ((__m256) ok);
        else
            bits = _mm_movemask_ps ((__m128) ok);
        return (bits & lanes) == lanes;
#else
        int bits = 0;
        for (int k = 0; k < N; ++k)
            bits |= (ok[k] != 0) << k;
        return (bits & lanes) == lanes;
#endif
    }

    /** Read for the samples kAhead and kAhead + 1 after the current one (lanes 0 to N-1,
        delays d0 and d1), all Separated. The interpolators run in sample order; everything
        else runs on both at once. */
    template <int kAhead = 0>
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE void ReadPair (F d0, F d1, F& y0, F& y1) noexcept
    {
        using F2 = FloatN<2 * N>;
        using I2 = IntN<2 * N>;
        const F2 d = Join (d0, d1);
        const I2 i = __builtin_convertvector(d, I2);
        lastDelay = High (i);
        const F2 f = d - __builtin_convertvector(i, F2);
        const I2 idx = (Join (write - kAhead, write - (kAhead + 1)) + i) & Join (mask, mask);
        const I2 older = (idx + 1) & Join (mask, mask);
        const F2 eta = Eta (f);
        F2 newerSample = {}, olderSample = {};
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (N == 4)
        {
            if (gatherable)
            {
                const I2 base = Join (laneBase, laneBase);
                newerSample = (F2) _mm256_i32gather_ps (buffer[0], (__m256i) (base + idx), 4);
                olderSample = (F2) _mm256_i32gather_ps (buffer[0], (__m256i) (base + older), 4);
            }
        }
        if (! gatherable || N != 4)
#endif
            for (int k = 0; k < 2 * N; ++k)
            {
                newerSample[k] = buffer[k % N][idx[k]];
                olderSample[k] = buffer[k % N][older[k]];
            }
        if (gated)
        {
            // Both samples' reads come before either sample's write.
            const I2 from = Join (cleared, cleared);
            const I2 count = Join (live, live);
            newerSample = Held (newerSample, idx, from, count, Join (mask, mask));
            olderSample = Held (olderSample, older, from, count, Join (mask, mask));
        }
        y0 = Low (eta) * (Low (newerSample) - ap) + Low (olderSample);
        y1 = High (eta) * (High (newerSample) - y0) + High (olderSample);
        ap = y1;
    }

    /** Read for the sample kAhead after the current one, Separated from the writes in between;
        eight lanes come in two gathers. */
    template <int kAhead>
    KPLUG_DRIFTLOOM_AVX2 KPLUG_DRIFTLOOM_INLINE F ReadAhead (F d) noexcept
    {
        I idx, older;
        F eta;
        Slots<kAhead> (d, idx, older, eta);
        F newerSample = {}, olderSample = {};
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (N == 8)
        {
            if (gatherable)
            {
                newerSample = (F) _mm256_i32gather_ps (buffer[0], (__m256i) (laneBase + idx), 4);
                olderSample = (F) _mm256_i32gather_ps (buffer[0], (__m256i) (laneBase + older), 4);
            }
        }
        if (! gatherable || N != 8)
#endif
            Load (idx, older, newerSample, olderSample);
        return Interpolate (newerSample, olderSample, idx, older, eta);
    }

    /** The DC blockers of the bank's lines. */
    KPLUG_DRIFTLOOM_INLINE F BlockDc (F x) noexcept
    {
        const F y = dcB0 * x + dcState;
        dcState = dcB1 * x - dcA1 * y;
        return y;
    }

    KPLUG_DRIFTLOOM_INLINE void Advance() noexcept { write = (write - 1) & mask; }

    /** Feedback values, one per lane, carried from one sample to the next. */
    F feedback = {};

private:
    /** The two slots a read at delays d, kAhead samples after the current one, interpolates
        between, and the interpolator's coefficient. */
    template <int kAhead>
    KPLUG_DRIFTLOOM_INLINE void Slots (F d, I& idx, I& older, F& eta) noexcept
    {
        const I i = __builtin_convertvector(d, I);
        lastDelay = i;
        const F f = d - __builtin_convertvector(i, F);
        idx = (write - kAhead + i) & mask;
        older = (idx + 1) & mask;
        eta = Eta (f);
    }

    /** The samples in the slots, lane by lane. */
    KPLUG_DRIFTLOOM_INLINE void Load (I idx, I older, F& newerSample, F& olderSample) const noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            newerSample[k] = buffer[k][idx[k]];
            olderSample[k] = buffer[k][older[k]];
        }
    }

    /** The allpass interpolation of one read from its slots' samples, as the lines see them. */
    KPLUG_DRIFTLOOM_INLINE F Interpolate (F newerSample, F olderSample, I idx, I older, F eta) noexcept
    {
        if (gated)
        {
            newerSample = Held (newerSample, idx, cleared, live, mask);
            olderSample = Held (olderSample, older, cleared, live, mask);
        }
        const F y = eta * (newerSample - ap) + olderSample;
        ap = y;
        return y;
    }

    /** The interpolating allpass's coefficient for the fractional delays f, in any lane width. */
    template <typename V>
    static KPLUG_DRIFTLOOM_INLINE V Eta (V f) noexcept
    {
        const V x = f - 0.5f;
        return ((((x * 64.0f / 243.0f) - 0.39506173f) * x + 0.5925926f) * x - 0.8888889f) * x + 0.33333334f;
    }

    /** Samples loaded from slots, as the lines' reads see them: zero where a slot was cleared and not
        written since (KMod_DelayLine::Holds, lane by lane). */
    template <typename V, typename J>
    static KPLUG_DRIFTLOOM_INLINE V Held (V sample, J slot, J from, J count, J masks) noexcept
    {
        return (V) ((J) sample & (((from - slot) & masks) < count));
    }

    /** Asks for the slots the next two short blocks will touch (the positions run downwards): the
        writes' slots, and the reads' from the last read's delay on. Among many instances on one
        core they are otherwise gone from the caches when the block comes to them; two blocks
        ahead cost 2 ns a frame less than one at 32 instances, four no less than two. */
    void Prefetch() const noexcept
    {
        constexpr int kSpan = 128;
        constexpr int kStep = 64 / (int) sizeof (float);
        for (int k = 0; k < N; ++k)
        {
            if (line[k] == kUnused)
                continue;
            const int32_t w = write[k];
            const int32_t r = w + e.readDelay[line[k]];
            for (int s = -kSpan; s <= kStep; s += kStep)
            {
                __builtin_prefetch (buffer[k] + ((r + s) & mask[k]), 0, 3);
                __builtin_prefetch (buffer[k] + ((w + s) & mask[k]), 1, 3);
            }
        }
    }

    /** One more slot written in lanes [first, first + count). */
    KPLUG_DRIFTLOOM_INLINE void CountWrites (int first, int count) noexcept
    {
        const I lane = LaneIndex<I>();
        live -= (lane >= first) & (lane < first + count);
    }

    static constexpr int kSpareSize = 4;

    KPlug_Driftloom& e;
    int line[N];
    float* buffer[N];
    I write;
    I mask;
    I laneBase = {};
    bool gatherable = true;
    F ap = {};
    F dcA1 = {};
    F dcB0 = {};
    F dcB1 = {};
    F dcState = {};
    int32_t lastWrite[N] = {};
    bool written[N] = {};
    /** True while a line of the bank reads cleared slots as zero (it was cleared and has not been
        written all round since): then each lane keeps its clearedAt and its slots written since. */
    bool gated = false;
    I cleared = {};
    I live = {};
    /** The whole delays of the last read, lane by lane. */
    I lastDelay = {};
    float spare[kSpareSize] = {};
};
} // namespace KPlug_DriftloomSimd
