#include "KMod_Mixer.h"

// 256-bit copies on CPUs with AVX2: the same products and sums per sample, so the same bits. The
// copies are picked by the loader (ifunc), which only ELF systems have; sanitiser builds skip them, as
// the picking runs before the sanitiser's runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)         \
    && ! defined(__SANITIZE_ADDRESS__)
#define KMOD_MIXER_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define KMOD_MIXER_VECTOR_CLONES
#endif

namespace KMod_Mixer
{
KMOD_MIXER_VECTOR_CLONES void Mix8 (const KMod_Rotation& r, float* const* s) noexcept
{
    // Distances 1 and 2 inside each half, then distance 4.
    Mix4 (r, s[0], s[1], s[2], s[3]);
    Mix4 (r, s[4], s[5], s[6], s[7]);
    for (int i = 0; i < 4; ++i)
        r.Rotate (s[i], s[i + 4]);
}

KMOD_MIXER_VECTOR_CLONES void Mix16 (const KMod_Rotation& r, float* const* s) noexcept
{
    // Distances 1 and 2 inside each group of four, then 4 and 8 across the groups.
    for (int g = 0; g < 16; g += 4)
        Mix4 (r, s[g], s[g + 1], s[g + 2], s[g + 3]);
    for (int i = 0; i < 4; ++i)
        Mix4 (r, s[i], s[i + 4], s[i + 8], s[i + 12]);
}

KMOD_MIXER_VECTOR_CLONES void Householder4 (float* s0, float* s1, float* s2, float* s3) noexcept
{
    for (int i = 0; i < KMod_Rotation::kBlockSize; ++i)
    {
        const float half = (((s0[i] + s1[i]) + s2[i]) + s3[i]) * 0.5f;
        s0[i] = s0[i] - half;
        s1[i] = s1[i] - half;
        s2[i] = s2[i] - half;
        s3[i] = s3[i] - half;
    }
}
} // namespace KMod_Mixer
