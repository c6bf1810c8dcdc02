#pragma once

// Small fixed-width vectors for the per-sample loops: a mode's delay lines run as
// lanes of one vector, so their reads, filters, saturations and noise draws are one
// operation each. Every lane computes exactly what the scalar code computes, in the
// same order and precision; nothing here trades accuracy for speed.

#include <cstdint>

// Eight-lane vectors pass by value between always-inlined helpers only, never across a
// call boundary, so the note that their ABI differs without AVX does not apply.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wpsabi"
#else
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The hot helpers must inline into the per-ISA copies of the mode loops.
#define KPLUG_DRIFTLOOM_INLINE inline __attribute__ ((always_inline))

// Code that only the AVX2 loops run, and that may use AVX2 instructions directly.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KPLUG_DRIFTLOOM_AVX2 __attribute__ ((target ("avx2")))
#else
#define KPLUG_DRIFTLOOM_AVX2
#endif

namespace KPlug_DriftloomSimd
{
template <int N>
struct Lanes;

template <>
struct Lanes<4>
{
    typedef float F __attribute__ ((vector_size (16)));
    typedef int32_t I __attribute__ ((vector_size (16)));
    typedef uint32_t U __attribute__ ((vector_size (16)));
};

template <>
struct Lanes<8>
{
    typedef float F __attribute__ ((vector_size (32)));
    typedef int32_t I __attribute__ ((vector_size (32)));
    typedef uint32_t U __attribute__ ((vector_size (32)));
};

template <int N>
using FloatN = typename Lanes<N>::F;
template <int N>
using IntN = typename Lanes<N>::I;
template <int N>
using UIntN = typename Lanes<N>::U;

using Float4 = FloatN<4>;
using Int4 = IntN<4>;

template <typename V, typename S>
KPLUG_DRIFTLOOM_INLINE V Splat (S s) noexcept
{
    V zero = {};
    return zero + s;
}

/** mask ? a : b, lane by lane (mask lanes are all ones or all zeros). */
template <typename F, typename I>
KPLUG_DRIFTLOOM_INLINE F Select (I mask, F a, F b) noexcept
{
    return (F) ((mask & (I) a) | (~mask & (I) b));
}

/** Lanes 0-3 of an eight-lane vector. */
template <typename V8>
KPLUG_DRIFTLOOM_INLINE auto Low (V8 v) noexcept
{
    return __builtin_shufflevector (v, v, 0, 1, 2, 3);
}

/** Lanes 4-7 of an eight-lane vector. */
template <typename V8>
KPLUG_DRIFTLOOM_INLINE auto High (V8 v) noexcept
{
    return __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

/** a in lanes 0-3, b in lanes 4-7. */
template <typename V4>
KPLUG_DRIFTLOOM_INLINE auto Join (V4 a, V4 b) noexcept
{
    return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

/** The lane numbers 0, 1, 2, ... */
template <typename I>
KPLUG_DRIFTLOOM_INLINE I LaneIndex() noexcept
{
    I v = {};
    for (int k = 0; k < (int) (sizeof (I) / sizeof (int32_t)); ++k)
        v[k] = k;
    return v;
}
} // namespace KPlug_DriftloomSimd
