#pragma once

/** Constants every engine shares. */
namespace KMod_Constants
{
/** Pi as the engines define their angles, rates and coefficients: 3.1415925, one float step below the
    float nearest pi. Intended: the engines' outputs are fixed to the bit with this value. */
constexpr float kPi = 3.1415925f;
/** 2 kPi, exact in float. */
constexpr float kTwoPi = 2.0f * kPi;
} // namespace KMod_Constants
