#include "KMod_MultiOsc.h"

#include <cmath>

KMod_MultiOsc::KMod_MultiOsc() noexcept
{
    constexpr float twoPi = KMod_Constants::kTwoPi;

    for (int i = 0; i <= kTableSize; ++i)
        sineTable[i] = std::sin ((float) i / 256.0f * twoPi);

    for (int i = 0; i < 64; ++i)
        triangleTable[i] = (float) i / 64.0f;
    for (int i = 64; i < 128; ++i)
        triangleTable[i] = (float) (128 - i) / 64.0f;
    for (int i = 128; i < 192; ++i)
        triangleTable[i] = -(float) (i - 128) / 64.0f;
    for (int i = 192; i < 256; ++i)
        triangleTable[i] = (float) (i - 256) / 64.0f;
    triangleTable[256] = 0.0f;

    for (int i = 0; i < kTableSize; ++i)
        rampTable[i] = (float) i / 256.0f;
    rampTable[256] = 1.0f;

    for (int i = 0; i < kTableSize; ++i)
        hannTable[i] = (1.0f - std::cos ((float) i / 256.0f * twoPi)) * 0.5f;
    hannTable[256] = 0.0f;
}
