#pragma once

#include <cstdint>

/** Warp curves from a host's normalised value (0..1) to an engine value. */
enum KMod_WarpType : int32_t
{
    kWarpLinear = 0,
    kWarpPower = 1,
    kWarpBipolarPower = 2,
    kWarpSpan = 3,
    kWarpBreakpoints = 4
};

/** One automatable parameter: its range, its curve and both current values. */
struct KMod_Parameter
{
    /** Engine value at normalised 0 (unused by the bipolar warp). */
    float minimum = 0.0f;
    /** Engine value at normalised 1; the magnitude at both ends for the bipolar warp. */
    float maximum = 1.0f;
    /** Default in engine units. */
    float defaultValue = 0.0f;
    /** Current engine value, written by the warp. */
    float value = -10000.0f;
    /** Current normalised value; -1 so the first host value never compares equal. */
    float vstValue = -1.0f;
    /** One of KMod_WarpType. */
    int32_t warpType = kWarpLinear;
    /** Exponent divisor of the power warps. */
    float curve = 1.0f;
    /** Normalised breakpoints x1 < ... < x5 of the breakpoint warp. */
    float breakIn[5] = {};
    /** Engine values at those breakpoints. */
    float breakOut[5] = {};
    /** Display label with a leading and trailing blank; informational. */
    const char* label = "";
    /** Unit text; informational. */
    const char* units = "";

    /** Writes the warp of vstValue into value; an unknown type leaves value alone. */
    void WarpVSTParameter (int type) noexcept;
    /** Engine value back to a normalised value, after clamping into the range. */
    float UnwarpVSTParameter (float x) const noexcept;
    /** The normalised value of defaultValue. */
    float DefaultVSTValue() const noexcept { return UnwarpVSTParameter (defaultValue); }
};
