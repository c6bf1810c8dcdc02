#include "KMod_Mixer.h"

namespace
{
void Butterfly (const KMod_Rotation& r, float* const* s, int count) noexcept
{
    for (int distance = 1; distance < count; distance *= 2)
        for (int i = 0; i < count; ++i)
            if ((i & distance) == 0)
                r.Rotate (s[i], s[i + distance]);
}
} // namespace

namespace KMod_Mixer
{
void Mix4 (const KMod_Rotation& r, float* s0, float* s1, float* s2, float* s3) noexcept
{
    r.Rotate (s0, s1);
    r.Rotate (s2, s3);
    r.Rotate (s0, s2);
    r.Rotate (s1, s3);
}

void Mix8 (const KMod_Rotation& r, float* const* s) noexcept { Butterfly (r, s, 8); }

void Mix16 (const KMod_Rotation& r, float* const* s) noexcept { Butterfly (r, s, 16); }

void Householder4 (float* s0, float* s1, float* s2, float* s3) noexcept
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
