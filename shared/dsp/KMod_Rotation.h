#pragma once

/** Plane rotation of two 32-sample signals, the mixing element of the reverb/delay networks.

    Holds {sin, cos, -sin} of its angle so that a block rotation is four products and two sums.
*/
class KMod_Rotation
{
public:
    static constexpr int kBlockSize = 32;

    /** c0 = sin, c1 = cos, c2 = -sin of the angle in radians (single precision). */
    void SetAngle (float theta) noexcept;

    /** Stores the three coefficients as given (the fixed +-45 degree stages). */
    void SetCoefficients (float s0, float s1, float s2) noexcept
    {
        c0 = s0;
        c1 = s1;
        c2 = s2;
    }

    /** Rotates a and b in place over one block: a' = a c1 + b c2, b' = a c0 + b c1. */
    void Rotate (float* a, float* b) const noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = a[i];
            const float y = b[i];
            const float u = y * c2 + x * c1;
            b[i] = y * c1 + x * c0;
            a[i] = u;
        }
    }

    /** sin of the angle. */
    float c0 = 0.0f;
    /** cos of the angle. */
    float c1 = 1.0f;
    /** -sin of the angle. */
    float c2 = -0.0f;
};
