#pragma once

/** Per-block delay times and modulation offsets of the reverb/delay lines.

    Every block, each mode derives its line lengths from one smoothed delay D, depth M and
    warp W, and its modulation offsets from the smoothed LFO pair (sn, cs) = (sin L, cos L).
*/
namespace KPlug_GloamdeepTaps
{
/** How the lines of a mode are spread around the LFO. */
enum Pattern
{
    kPairs,            // 0, 45, 90 ... 315 degrees, each line pair in antiphase
    kSixteenPhases,    // 0 ... 337.5 degrees in 22.5 degree steps
    kEightPhasesA,     // 0, 45, 90, -45, 180, 225, 270, 135 degrees
    kEightPhasesB,     // 0, 180, 45, 225, 90, 270, -45, 135 degrees
    kQuadrature,       // 0, 90, 180, 270 degrees
    kQuadratureGroups, // sixteen lines on the four quadrature phases
};

/** sin and cos of k pi / 4 and (2k + 1) pi / 8, k = 0..7, in single precision. */
struct PhaseTables
{
    PhaseTables() noexcept;

    /** sin (k pi / 4). */
    float sinQuarter[8];
    /** sin ((2k + 1) pi / 8). */
    float sinEighth[8];
    /** cos (k pi / 4). */
    float cosQuarter[8];
    /** cos ((2k + 1) pi / 8). */
    float cosEighth[8];
};

/** d(0) = max (D, M), d(j) = max (d(j - 1) W^exponent, M) for j < count; exponent is 1, 2 or 4. */
void DelaySeries (float D, float M, float W, int exponent, int count, float* d) noexcept;

/** The modulation offset m(j) of each of the pattern's lines (4, 8 or 16 values) in samples. */
void Modulation (Pattern pattern, const PhaseTables& phases, float sn, float cs, float M, float* m) noexcept;

/** Number of offsets Modulation writes for a pattern. */
int PatternSize (Pattern pattern) noexcept;

/** Read target of a line that is read before it is written in the block. */
inline float PreTarget (float d, float m) noexcept
{
    const float dm = d + m;
    return ((dm < 0.0f ? -dm : dm) + 32.0f) + 1.0f;
}

/** Read target of a line that is written before it is read in the block. */
inline float PostTarget (float d, float m) noexcept { return (d + m) + 1.0f; }
} // namespace KPlug_GloamdeepTaps
