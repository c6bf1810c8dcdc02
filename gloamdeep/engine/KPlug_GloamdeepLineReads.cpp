#include "KPlug_GloamdeepLineReads.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
// GCC reports the deliberately undefined vectors inside its own AVX-512 intrinsics as uninitialised.
#if ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace
{
constexpr int kN = 32;

/** G lines side by side. Gated: lines may have been cleared and not yet written all round, and their
    cleared slots read as zero (KMod_DelayLine::Holds). */
template <int G, bool Gated = false>
void ReadGroup (KMod_DelayLine* const* lines, float* const* out, const float* targets) noexcept
{
    int32_t mask[G];
    const float* table[G];
    const float* buffer[G];
    float state[G];

    for (int g = 0; g < G; ++g)
    {
        const KMod_DelayLine& l = *lines[g];
        mask[g] = (int32_t) l.mask;
        table[g] = l.apCoefTable;
        buffer[g] = l.buffer;
        state[g] = l.apState[0];
    }

    // Phase 1, vectorised across the lines: positions, slots and table entries of the whole block.
    alignas (64) int32_t newer[kN][G];
    alignas (64) int32_t older[kN][G];
    alignas (64) int32_t entry[kN][G];
    KPlug_GloamdeepGlide<G> (lines, targets, newer, older, entry);

    if constexpr (Gated)
    {
        // Each read's two slots, or a zero where a slot was cleared and not written since.
        static const float zero = 0.0f;
        int32_t cleared[G], written[G];
        for (int g = 0; g < G; ++g)
        {
            cleared[g] = (int32_t) lines[g]->clearedAt;
            written[g] = (int32_t) (lines[g]->Settled() ? lines[g]->size : lines[g]->written);
        }
        const float* newerAt[kN][G];
        const float* olderAt[kN][G];
        for (int i = 0; i < kN; ++i)
        {
            for (int g = 0; g < G; ++g)
            {
                const bool n = ((cleared[g] - newer[i][g]) & mask[g]) < written[g];
                const bool o = ((cleared[g] - older[i][g]) & mask[g]) < written[g];
                newerAt[i][g] = n ? buffer[g] + newer[i][g] : &zero;
                olderAt[i][g] = o ? buffer[g] + older[i][g] : &zero;
            }
        }
        for (int i = 0; i < kN; ++i)
        {
            for (int g = 0; g < G; ++g)
            {
                const float c = table[g][entry[i][g]];
                const float y = c * (*newerAt[i][g] - state[g]) + *olderAt[i][g];
                out[g][i] = y;
                state[g] = y;
            }
        }
    }
    else
    {
        // Phase 2: the serial allpass recursions, G of them interleaved.
        for (int i = 0; i < kN; ++i)
        {
            for (int g = 0; g < G; ++g)
            {
                const float c = table[g][entry[i][g]];
                const float y = c * (buffer[g][newer[i][g]] - state[g]) + buffer[g][older[i][g]];
                out[g][i] = y;
                state[g] = y;
            }
        }
    }

    for (int g = 0; g < G; ++g)
    {
        lines[g]->apState[0] = state[g];
        lines[g]->tapDelay[0] = targets[g];
    }
}
#if defined(__x86_64__)
/** V groups of eight lines with their recursions in the lanes of AVX vectors; lanes past count read
    silence and are dropped. Bit for bit ReadGroup: per lane the same float operations in the same
    order. Returns false, having changed nothing, when a line's reads in this block could straddle its
    wrap: the slot pairs below are loaded as one 8-byte word each, which needs the two side by side.
    Gated: lines may have been cleared and not yet written all round, and their cleared slots read as
    zero (KMod_DelayLine::Holds, worked out for both slots of every read). */
/** Each read's interpolation coefficient from its table entry, worked out with the table's own
    operations, so it is the entry bit for bit; zero in silent lanes. entry and coef hold 32 rows of
    Lanes. A gather from the tables costs more than this arithmetic. */
template <int Lanes>
__attribute__ ((target ("avx2"))) void Coefficients (const int32_t* entry, const int32_t* live,
                                                     float* coef) noexcept
{
    for (int n = 0; n < kN * Lanes; n += 8)
    {
        const __m256 on = _mm256_load_ps ((const float*) (live + n % Lanes));
        const __m256i e = _mm256_load_si256 ((const __m256i*) (entry + n));
        const __m256 x = _mm256_mul_ps (_mm256_cvtepi32_ps (e), _mm256_set1_ps (1.0f / 256.0f));
        const __m256 c = _mm256_div_ps (_mm256_sub_ps (_mm256_set1_ps (1.0f), x),
                                        _mm256_add_ps (_mm256_set1_ps (1.0f), x));
        _mm256_store_ps (coef + n, _mm256_and_ps (_mm256_min_ps (c, _mm256_set1_ps (0.99f)), on));
    }
}

/** The same sixteen at a time, where the CPU divides 512-bit vectors as fast as 256-bit ones. */
template <int Lanes>
__attribute__ ((target ("avx2,avx512f"))) void CoefficientsWide (const int32_t* entry, const int32_t* live,
                                                                 float* coef) noexcept
{
    alignas (64) int32_t on16[16];
    for (int g = 0; g < 16; ++g)
        on16[g] = live[g % Lanes];
    const __m512 on = _mm512_castsi512_ps (_mm512_load_si512 (on16));
    for (int n = 0; n < kN * Lanes; n += 16)
    {
        const __m512i e = _mm512_load_si512 (entry + n);
        const __m512 x = _mm512_mul_ps (_mm512_cvtepi32_ps (e), _mm512_set1_ps (1.0f / 256.0f));
        const __m512 c = _mm512_div_ps (_mm512_sub_ps (_mm512_set1_ps (1.0f), x),
                                        _mm512_add_ps (_mm512_set1_ps (1.0f), x));
        const __m512 m = _mm512_min_ps (c, _mm512_set1_ps (0.99f));
        _mm512_store_ps (coef + n, _mm512_castsi512_ps (
                                       _mm512_and_epi32 (_mm512_castps_si512 (m), _mm512_castps_si512 (on))));
    }
}

template <int V, bool Filtered, bool UnitTaps = false, bool Gated = false,
          KPlug_GloamdeepReadFilters::Order Uniform = KPlug_GloamdeepReadFilters::kNone>
__attribute__ ((target ("avx2"))) bool
    ReadEights (KMod_DelayLine* const* lines, float* const* out, const float* targets, int count,
                const KPlug_GloamdeepReadFilters* filters, bool wide) noexcept
{
    constexpr int kLanes = 8 * V;
    // A silent lane reads slots 1..33 of this with coefficient 0.
    alignas (32) static const float silence[40] = {};

    alignas (32) float pos[kLanes] = {}, step[kLanes] = {}, state[kLanes] = {};
    alignas (32) int32_t base[kLanes];
    alignas (32) int64_t buffer[kLanes];
    alignas (32) int32_t live[kLanes];
    // Per lane for Gated: clearedAt, the slots written since (all of them for silent lanes) and mask.
    constexpr int kGatedLanes = Gated ? kLanes : 1;
    alignas (32) int32_t cleared[kGatedLanes] = {}, written[kGatedLanes] = {}, wrap[kGatedLanes] = {};
    const intptr_t origin = (intptr_t) silence;
    for (int g = 0; g < kLanes; ++g)
    {
        if (g < count)
        {
            const KMod_DelayLine& l = *lines[g];
            const float from = l.tapDelay[0];
            const float to = targets[g];
            // The glide stays within a sample of its two ends; two samples of margin. Slots past either
            // end of the memory are reached by moving the whole block's reads by the line's length.
            const float w = (float) l.writeIndex;
            const float nearest = from < to ? from : to;
            const float farthest = from < to ? to : from;
            const float first = w + nearest - (float) (kN + 3);
            const float last = w + farthest + 4.0f;
            const float size = (float) l.size;
            int32_t shift = 0;
            if (first >= 0.0f && last < size)
                shift = 0;
            else if (first >= size && last < 2.0f * size)
                shift = -(int32_t) l.size;
            else
                return false;
            pos[g] = from;
            step[g] = (to - from) * (1.0f / 32.0f);
            base[g] = (int32_t) l.writeIndex + shift;
            buffer[g] = (int64_t) ((intptr_t) l.buffer - origin);
            live[g] = -1;
            state[g] = l.apState[0];
            if constexpr (Gated)
            {
                cleared[g] = (int32_t) l.clearedAt;
                written[g] = (int32_t) (l.written < l.size ? l.written : l.size);
                wrap[g] = (int32_t) l.mask;
            }
        }
        else
        {
            base[g] = kN;
            buffer[g] = 0;
            live[g] = 0;
            if constexpr (Gated)
                written[g] = 0x7fffffff;
        }
    }

    // Phase 1, eight lines to a vector: each read's coefficient and the byte offset of its slot pair.
    // A gather from the tables costs more than the arithmetic that filled them: the coefficient is
    // worked out here with the table's own operations, so it is the entry bit for bit.
    alignas (64) float coef[kN][kLanes];
    alignas (64) int32_t entry[kN][kLanes];
    alignas (32) int64_t where[kN][kLanes];
    // Gated: all ones where the read's newer (older) slot holds signal, zero where it reads as zero.
    alignas (32) int32_t holdsNewer[Gated ? kN : 1][kLanes];
    alignas (32) int32_t holdsOlder[Gated ? kN : 1][kLanes];
    for (int v = 0; v < V; ++v)
    {
        __m256 p = _mm256_load_ps (pos + 8 * v);
        const __m256 dp = _mm256_load_ps (step + 8 * v);
        __m256i b = _mm256_load_si256 ((const __m256i*) (base + 8 * v));
        const __m256i buf0 = _mm256_load_si256 ((const __m256i*) (buffer + 8 * v));
        const __m256i buf1 = _mm256_load_si256 ((const __m256i*) (buffer + 8 * v + 4));
        for (int i = 0; i < kN; ++i)
        {
            p = _mm256_add_ps (p, dp);
            const __m256i q = _mm256_cvttps_epi32 (p);
            const __m256 f = _mm256_sub_ps (p, _mm256_cvtepi32_ps (q));
            const __m256i e = _mm256_cvttps_epi32 (_mm256_mul_ps (f, _mm256_set1_ps (256.0f)));
            const __m256i k = _mm256_add_epi32 (q, b);
            b = _mm256_sub_epi32 (b, _mm256_set1_epi32 (1));
            if constexpr (Gated)
            {
                // Slot k is k's distance below clearedAt; it holds signal when that is under written.
                const __m256i c = _mm256_load_si256 ((const __m256i*) (cleared + 8 * v));
                const __m256i m = _mm256_load_si256 ((const __m256i*) (wrap + 8 * v));
                const __m256i n = _mm256_load_si256 ((const __m256i*) (written + 8 * v));
                const __m256i below = _mm256_sub_epi32 (c, k);
                const __m256i newer = _mm256_and_si256 (below, m);
                const __m256i older = _mm256_and_si256 (_mm256_sub_epi32 (below, _mm256_set1_epi32 (1)), m);
                _mm256_store_si256 ((__m256i*) (holdsNewer[i] + 8 * v), _mm256_cmpgt_epi32 (n, newer));
                _mm256_store_si256 ((__m256i*) (holdsOlder[i] + 8 * v), _mm256_cmpgt_epi32 (n, older));
            }

            const __m256i k0 = _mm256_slli_epi64 (_mm256_cvtepu32_epi64 (_mm256_castsi256_si128 (k)), 2);
            const __m256i k1 = _mm256_slli_epi64 (_mm256_cvtepu32_epi64 (_mm256_extracti128_si256 (k, 1)), 2);
            _mm256_store_si256 ((__m256i*) (where[i] + 8 * v), _mm256_add_epi64 (buf0, k0));
            _mm256_store_si256 ((__m256i*) (where[i] + 8 * v + 4), _mm256_add_epi64 (buf1, k1));

            _mm256_store_si256 ((__m256i*) (entry[i] + 8 * v), e);
        }
    }
    if (wide)
        CoefficientsWide<kLanes> (entry[0], live, coef[0]);
    else
        Coefficients<kLanes> (entry[0], live, coef[0]);

    // The filters in the same lanes: a lane's sections see its reads in order, as they would after
    // the block. Both places of the high cut are worked out and the lane's own is kept.
    alignas (32) float b0[kLanes] = {}, b1[kLanes] = {}, ca[kLanes] = {}, lowState[kLanes] = {},
                       highState[kLanes] = {};
    alignas (32) int32_t highFirst[kLanes] = {}, lowFirst[kLanes] = {};
    __m256 lb0[V], lb1[V], la[V], ls[V], hz[V], hf[V], lf[V];
    __m256 keep = _mm256_setzero_ps(), gain = _mm256_setzero_ps();
    if (Filtered)
    {
        for (int g = 0; g < count; ++g)
        {
            const KPlug_GloamdeepReadFilters::Order o = filters->order[g];
            if (o == KPlug_GloamdeepReadFilters::kNone)
                continue;
            const KPlug_GloamdeepLowCut& lc = *filters->lowCut[g];
            b0[g] = lc.b0;
            b1[g] = lc.b1;
            ca[g] = lc.a;
            lowState[g] = lc.state;
            highState[g] = filters->highCut[g]->state;
            highFirst[g] = o == KPlug_GloamdeepReadFilters::kHighFirst ? -1 : 0;
            lowFirst[g] = o == KPlug_GloamdeepReadFilters::kLowFirst ? -1 : 0;
        }
        keep = _mm256_set1_ps (1.0f - filters->k);
        gain = _mm256_set1_ps (filters->k);
        for (int v = 0; v < V; ++v)
        {
            lb0[v] = _mm256_load_ps (b0 + 8 * v);
            lb1[v] = _mm256_load_ps (b1 + 8 * v);
            la[v] = _mm256_load_ps (ca + 8 * v);
            ls[v] = _mm256_load_ps (lowState + 8 * v);
            hz[v] = _mm256_load_ps (highState + 8 * v);
            hf[v] = _mm256_load_ps ((const float*) (highFirst + 8 * v));
            lf[v] = _mm256_load_ps ((const float*) (lowFirst + 8 * v));
        }
    }

    // Phase 2: the serial allpass recursions, V vectors of eight interleaved.
    const char* const at = (const char*) silence;
    __m256 s[V];
    for (int v = 0; v < V; ++v)
        s[v] = _mm256_load_ps (state + 8 * v);
    alignas (32) float y[kN][kLanes];
    for (int i = 0; i < kN; ++i)
    {
        for (int v = 0; v < V; ++v)
        {
            const int64_t* a = where[i] + 8 * v;
            // Each load brings a read's newer slot and the older one after it. Slots are only
            // float-aligned, so the pair is an unaligned 64-bit load.
            const __m128 p01 =
                _mm_loadh_pi (_mm_castsi128_ps (_mm_loadu_si64 (at + a[0])), (const __m64*) (at + a[1]));
            const __m128 p23 =
                _mm_loadh_pi (_mm_castsi128_ps (_mm_loadu_si64 (at + a[2])), (const __m64*) (at + a[3]));
            const __m128 p45 =
                _mm_loadh_pi (_mm_castsi128_ps (_mm_loadu_si64 (at + a[4])), (const __m64*) (at + a[5]));
            const __m128 p67 =
                _mm_loadh_pi (_mm_castsi128_ps (_mm_loadu_si64 (at + a[6])), (const __m64*) (at + a[7]));
            const __m256 lo = _mm256_insertf128_ps (_mm256_castps128_ps256 (p01), p45, 1);
            const __m256 hi = _mm256_insertf128_ps (_mm256_castps128_ps256 (p23), p67, 1);
            __m256 newer = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            __m256 older = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
            if constexpr (Gated)
            {
                newer = _mm256_and_ps (newer, _mm256_load_ps ((const float*) (holdsNewer[i] + 8 * v)));
                older = _mm256_and_ps (older, _mm256_load_ps ((const float*) (holdsOlder[i] + 8 * v)));
            }
            const __m256 c = _mm256_load_ps (coef[i] + 8 * v);
            s[v] = _mm256_add_ps (_mm256_mul_ps (c, _mm256_sub_ps (newer, s[v])), older);
            if (Filtered && Uniform == KPlug_GloamdeepReadFilters::kLowFirst)
            {
                // Every line low cut first: the general form below with its choices made.
                const __m256 u = s[v];
                const __m256 low =
                    UnitTaps ? _mm256_add_ps (u, ls[v]) : _mm256_add_ps (_mm256_mul_ps (lb0[v], u), ls[v]);
                ls[v] = _mm256_sub_ps (UnitTaps ? _mm256_xor_ps (u, _mm256_set1_ps (-0.0f))
                                                : _mm256_mul_ps (lb1[v], u),
                                       _mm256_mul_ps (la[v], low));
                hz[v] = _mm256_add_ps (_mm256_mul_ps (hz[v], keep), _mm256_mul_ps (low, gain));
                _mm256_store_ps (y[i] + 8 * v, hz[v]);
            }
            else if (Filtered && Uniform == KPlug_GloamdeepReadFilters::kHighFirst)
            {
                const __m256 u = s[v];
                hz[v] = _mm256_add_ps (_mm256_mul_ps (hz[v], keep), _mm256_mul_ps (u, gain));
                const __m256 w = hz[v];
                const __m256 low =
                    UnitTaps ? _mm256_add_ps (w, ls[v]) : _mm256_add_ps (_mm256_mul_ps (lb0[v], w), ls[v]);
                ls[v] = _mm256_sub_ps (UnitTaps ? _mm256_xor_ps (w, _mm256_set1_ps (-0.0f))
                                                : _mm256_mul_ps (lb1[v], w),
                                       _mm256_mul_ps (la[v], low));
                _mm256_store_ps (y[i] + 8 * v, low);
            }
            else if (Filtered)
            {
                const __m256 u = s[v];
                const __m256 zBefore = _mm256_add_ps (_mm256_mul_ps (hz[v], keep), _mm256_mul_ps (u, gain));
                const __m256 w = _mm256_blendv_ps (u, zBefore, hf[v]);
                // With b0 = 1 and b1 = -1, b0 w is w and b1 w is -w, bit for bit.
                const __m256 low =
                    UnitTaps ? _mm256_add_ps (w, ls[v]) : _mm256_add_ps (_mm256_mul_ps (lb0[v], w), ls[v]);
                ls[v] = _mm256_sub_ps (UnitTaps ? _mm256_xor_ps (w, _mm256_set1_ps (-0.0f))
                                                : _mm256_mul_ps (lb1[v], w),
                                       _mm256_mul_ps (la[v], low));
                const __m256 zAfter = _mm256_add_ps (_mm256_mul_ps (hz[v], keep), _mm256_mul_ps (low, gain));
                hz[v] = _mm256_blendv_ps (_mm256_blendv_ps (hz[v], zAfter, lf[v]), zBefore, hf[v]);
                const __m256 filtered = _mm256_blendv_ps (low, zAfter, lf[v]);
                _mm256_store_ps (y[i] + 8 * v, _mm256_blendv_ps (u, filtered, _mm256_or_ps (hf[v], lf[v])));
            }
            else
            {
                _mm256_store_ps (y[i] + 8 * v, s[v]);
            }
        }
    }
    for (int v = 0; v < V; ++v)
        _mm256_store_ps (state + 8 * v, s[v]);
    if (Filtered)
    {
        for (int v = 0; v < V; ++v)
        {
            _mm256_store_ps (lowState + 8 * v, ls[v]);
            _mm256_store_ps (highState + 8 * v, hz[v]);
        }
        for (int g = 0; g < count; ++g)
        {
            if (filters->order[g] == KPlug_GloamdeepReadFilters::kNone)
                continue;
            filters->lowCut[g]->state = lowState[g];
            filters->highCut[g]->state = highState[g];
        }
    }

    // Back to one row per line, four samples of four lines at a time.
    for (int q = 0; q < kLanes / 4; ++q)
    {
        if (4 * q >= count)
            break;
        float* o[4];
        alignas (16) float drop[4][kN];
        for (int j = 0; j < 4; ++j)
            o[j] = 4 * q + j < count ? out[4 * q + j] : drop[j];
        for (int i = 0; i < kN; i += 4)
        {
            __m128 r0 = _mm_load_ps (y[i] + 4 * q);
            __m128 r1 = _mm_load_ps (y[i + 1] + 4 * q);
            __m128 r2 = _mm_load_ps (y[i + 2] + 4 * q);
            __m128 r3 = _mm_load_ps (y[i + 3] + 4 * q);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_storeu_ps (o[0] + i, r0);
            _mm_storeu_ps (o[1] + i, r1);
            _mm_storeu_ps (o[2] + i, r2);
            _mm_storeu_ps (o[3] + i, r3);
        }
    }
    for (int g = 0; g < count; ++g)
    {
        lines[g]->apState[0] = state[g];
        lines[g]->tapDelay[0] = targets[g];
    }
    return true;
}
#endif

#if defined(__x86_64__)
/** Where the CPU has AVX-512 and KESTRUNE_NO_AVX512 allows it (unset, empty or "0"). */
bool WideDivisions() noexcept
{
    const char* no = std::getenv ("KESTRUNE_NO_AVX512");
    const bool allowed = no == nullptr || no[0] == '\0' || std::strcmp (no, "0") == 0;
    return allowed && __builtin_cpu_supports ("avx512f");
}
#endif

template <bool Gated = false>
void ReadScalar (KMod_DelayLine* const* lines, float* const* out, const float* targets, int count) noexcept
{
    int c = 0;
    for (; c + 8 <= count; c += 8)
        ReadGroup<8, Gated> (lines + c, out + c, targets + c);
    for (; c + 4 <= count; c += 4)
        ReadGroup<4, Gated> (lines + c, out + c, targets + c);
    for (; c < count; ++c)
        ReadGroup<1, Gated> (lines + c, out + c, targets + c);
}

bool AllSettled (KMod_DelayLine* const* lines, int count) noexcept
{
    bool settled = true;
    for (int c = 0; c < count; ++c)
        settled &= lines[c]->Settled();
    return settled;
}

/** ReadScalar for lines in any state: lines cleared since they were last written all round read
    their cleared slots as zero. */
void ReadScalarAnyState (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                         int count) noexcept
{
    // Once the reads have left the cleared slots behind, they need no check.
    bool hold = true;
    for (int c = 0; c < count; ++c)
        hold = hold && lines[c]->BlockReadHolds (0, targets[c], kN);
    if (hold)
        ReadScalar<false> (lines, out, targets, count);
    else
        ReadScalar<true> (lines, out, targets, count);
}

template <bool Gated>
void ReadPlain (KMod_DelayLine* const* lines, float* const* out, const float* targets, int count) noexcept
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    static const bool wide = avx2 && WideDivisions();
    // Fewer than eight lines wait on their recursions either way, and the scalar groups do less.
    if (avx2 && count >= 8 && count <= 16)
    {
        if (count == 8 ? ReadEights<1, false, false, Gated> (lines, out, targets, count, nullptr, wide)
                       : ReadEights<2, false, false, Gated> (lines, out, targets, count, nullptr, wide))
            return;
    }
#endif
    ReadScalarAnyState (lines, out, targets, count);
}

#if defined(__x86_64__)
template <bool Gated, KPlug_GloamdeepReadFilters::Order Uniform>
bool ReadOrdered (KMod_DelayLine* const* lines, float* const* out, const float* targets, int count,
                  const KPlug_GloamdeepReadFilters& filters, bool unitTaps, bool wide) noexcept
{
    if (count <= 8)
        return unitTaps
                   ? ReadEights<1, true, true, Gated, Uniform> (lines, out, targets, count, &filters, wide)
                   : ReadEights<1, true, false, Gated, Uniform> (lines, out, targets, count, &filters, wide);
    return unitTaps ? ReadEights<2, true, true, Gated, Uniform> (lines, out, targets, count, &filters, wide)
                    : ReadEights<2, true, false, Gated, Uniform> (lines, out, targets, count, &filters, wide);
}
#endif

template <bool Gated>
void ReadFiltered (KMod_DelayLine* const* lines, float* const* out, const float* targets, int count,
                   const KPlug_GloamdeepReadFilters& filters) noexcept
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    static const bool wide = avx2 && WideDivisions();
    // Fewer than eight lines wait on their recursions either way, and the scalar groups do less.
    if (avx2 && count >= 8 && count <= 16)
    {
        // The engine's sections all have b0 = 1 and b1 = -1.
        bool unitTaps = true;
        for (int c = 0; c < count; ++c)
            if (filters.order[c] != KPlug_GloamdeepReadFilters::kNone)
                unitTaps = unitTaps && filters.lowCut[c]->b0 == 1.0f && filters.lowCut[c]->b1 == -1.0f;
        // All lines filtered in one order take a loop without the choices.
        KPlug_GloamdeepReadFilters::Order uniform = filters.order[0];
        for (int c = 1; c < count; ++c)
            if (filters.order[c] != uniform)
                uniform = KPlug_GloamdeepReadFilters::kNone;
        const bool done =
            uniform == KPlug_GloamdeepReadFilters::kLowFirst
                ? ReadOrdered<Gated, KPlug_GloamdeepReadFilters::kLowFirst> (lines, out, targets, count,
                                                                             filters, unitTaps, wide)
            : uniform == KPlug_GloamdeepReadFilters::kHighFirst
                ? ReadOrdered<Gated, KPlug_GloamdeepReadFilters::kHighFirst> (lines, out, targets, count,
                                                                              filters, unitTaps, wide)
                : ReadOrdered<Gated, KPlug_GloamdeepReadFilters::kNone> (lines, out, targets, count, filters,
                                                                         unitTaps, wide);
        if (done)
            return;
    }
#endif
    ReadScalarAnyState (lines, out, targets, count);
    for (int c = 0; c < count; ++c)
    {
        if (filters.order[c] == KPlug_GloamdeepReadFilters::kHighFirst)
        {
            filters.highCut[c]->Process (out[c], kN, filters.k);
            filters.lowCut[c]->Process (out[c], kN);
        }
        else if (filters.order[c] == KPlug_GloamdeepReadFilters::kLowFirst)
        {
            filters.lowCut[c]->Process (out[c], kN);
            filters.highCut[c]->Process (out[c], kN, filters.k);
        }
    }
}
} // namespace

void KPlug_GloamdeepReadLinesScalar (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                                     int count) noexcept
{
    ReadScalarAnyState (lines, out, targets, count);
}

void KPlug_GloamdeepReadLines (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                               int count) noexcept
{
    if (AllSettled (lines, count))
        ReadPlain<false> (lines, out, targets, count);
    else
        ReadPlain<true> (lines, out, targets, count);
}

void KPlug_GloamdeepReadLines (KMod_DelayLine* const* lines, float* const* out, const float* targets,
                               int count, const KPlug_GloamdeepReadFilters& filters) noexcept
{
    if (AllSettled (lines, count))
        ReadFiltered<false> (lines, out, targets, count, filters);
    else
        ReadFiltered<true> (lines, out, targets, count, filters);
}
