#include "KPlug_GloamdeepTaps.h"

#include "KMod_Constants.h"

#include <cmath>

namespace KPlug_GloamdeepTaps
{
namespace
{
using KMod_Constants::kPi;
constexpr float kHalfSqrt2 = 0.70710677f;

inline float Max (float a, float b) noexcept { return a > b ? a : b; }
} // namespace

PhaseTables::PhaseTables() noexcept
{
    for (int k = 0; k < 8; ++k)
    {
        const float quarter = (float) k * kPi / 4.0f;
        const float eighth = (float) (2 * k + 1) * kPi / 8.0f;
        sinQuarter[k] = std::sin (quarter);
        sinEighth[k] = std::sin (eighth);
        cosQuarter[k] = std::cos (quarter);
        cosEighth[k] = std::cos (eighth);
    }
}

void DelaySeries (float D, float M, float W, int exponent, int count, float* d) noexcept
{
    // Powers are left-to-right products so every build rounds them alike.
    float factor = W;
    if (exponent >= 2)
        factor = W * W;
    if (exponent >= 4)
        factor = ((W * W) * W) * W;

    float x = Max (D, M);
    d[0] = x;
    for (int j = 1; j < count; ++j)
    {
        x = Max (x * factor, M);
        d[j] = x;
    }
}

int PatternSize (Pattern pattern) noexcept
{
    switch (pattern)
    {
        case kEightPhasesA:
        case kEightPhasesB:
            return 8;
        case kQuadrature:
            return 4;
        default:
            return 16;
    }
}

void Modulation (Pattern pattern, const PhaseTables& phases, float sn, float cs, float M, float* m) noexcept
{
    // The eight-phase patterns name their 45 degree terms explicitly instead of using the tables.
    const float plus45 = (sn + cs) * kHalfSqrt2;
    const float minus45 = (sn - cs) * kHalfSqrt2;

    switch (pattern)
    {
        case kPairs:
            for (int k = 0; k < 8; ++k)
            {
                const float v = M * (sn * phases.cosQuarter[k] + cs * phases.sinQuarter[k]);
                m[2 * k] = v;
                m[2 * k + 1] = -v;
            }
            break;

        case kSixteenPhases:
            for (int k = 0; k < 8; ++k)
            {
                m[2 * k] = M * (sn * phases.cosQuarter[k] + cs * phases.sinQuarter[k]);
                m[2 * k + 1] = M * (sn * phases.cosEighth[k] + cs * phases.sinEighth[k]);
            }
            break;

        case kEightPhasesA:
        {
            const float v[8] = { sn, plus45, cs, minus45, -sn, -plus45, -cs, -minus45 };
            for (int j = 0; j < 8; ++j)
                m[j] = M * v[j];
            break;
        }

        case kEightPhasesB:
        {
            const float v[8] = { sn, -sn, plus45, -plus45, cs, -cs, minus45, -minus45 };
            for (int j = 0; j < 8; ++j)
                m[j] = M * v[j];
            break;
        }

        case kQuadrature:
        {
            const float v[4] = { sn, cs, -sn, -cs };
            for (int j = 0; j < 4; ++j)
                m[j] = M * v[j];
            break;
        }

        case kQuadratureGroups:
        {
            const float v[16] = { sn, -sn, cs, -cs, cs, -cs, sn, -sn, -sn, sn, -cs, cs, -cs, cs, -sn, sn };
            for (int j = 0; j < 16; ++j)
                m[j] = M * v[j];
            break;
        }
    }
}
} // namespace KPlug_GloamdeepTaps
