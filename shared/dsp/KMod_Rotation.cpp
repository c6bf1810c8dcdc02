#include "KMod_Rotation.h"

#include <cmath>

void KMod_Rotation::SetAngle (float theta) noexcept
{
    const float s = std::sin (theta);
    c0 = s;
    c1 = std::cos (theta);
    c2 = -s;
}
