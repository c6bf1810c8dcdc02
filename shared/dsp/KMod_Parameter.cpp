#include "KMod_Parameter.h"

#include <cmath>

void KMod_Parameter::WarpVSTParameter (int type) noexcept
{
    const float v = vstValue;

    switch (type)
    {
        case kWarpLinear:
            value = minimum + (maximum - minimum) * v;
            break;

        case kWarpPower:
        {
            // logf/expf rather than powf: the curves are defined by this pair.
            const float p = v > 0.0f ? std::exp (std::log (v) / curve) : v;
            value = minimum + (maximum - minimum) * p;
            break;
        }

        case kWarpBipolarPower:
            if (v > 0.5f)
                value = maximum * std::exp (std::log ((v - 0.5f) * 2.0f) / curve);
            else if (v < 0.5f)
                value = -maximum * std::exp (std::log ((0.5f - v) * 2.0f) / curve);
            else
                value = 0.0f;
            break;

        case kWarpSpan:
            // The minimum is deliberately not added back: stored mode numbers depend on it.
            value = (maximum - minimum) * v;
            break;

        case kWarpBreakpoints:
        {
            const float* x = breakIn;
            const float* y = breakOut;

            if (v > x[4])
                value = y[4] + (maximum - y[4]) * (v - x[4]) / (1.0f - x[4]);
            else if (v > x[3])
                value = y[3] + (y[4] - y[3]) * (v - x[3]) / (x[4] - x[3]);
            else if (v > x[2])
                value = y[2] + (y[3] - y[2]) * (v - x[2]) / (x[3] - x[2]);
            else if (v > x[1])
                value = y[1] + (y[2] - y[1]) * (v - x[1]) / (x[2] - x[1]);
            else if (v > x[0])
                value = y[0] + (y[1] - y[0]) * (v - x[0]) / (x[1] - x[0]);
            else
                value = minimum + (y[0] - minimum) * v / x[0];
            break;
        }

        default:
            break;
    }
}

float KMod_Parameter::UnwarpVSTParameter (float x) const noexcept
{
    if (minimum > x)
        x = minimum;
    else
        x = std::fmin (maximum, x);

    switch (warpType)
    {
        case kWarpPower:
            return std::pow ((x - minimum) / (maximum - minimum), curve);

        case kWarpBipolarPower:
            if (x < 0.0f)
                return 0.5f - 0.5f * std::pow (-x / maximum, curve);
            return 0.5f + 0.5f * std::pow (x / maximum, curve);

        case kWarpBreakpoints:
        {
            const float* b = breakIn;
            const float* y = breakOut;

            if (x > y[4])
                return b[4] + (1.0f - b[4]) * (x - y[4]) / (maximum - y[4]);
            if (x > y[3])
                return b[3] + (b[4] - b[3]) * (x - y[3]) / (y[4] - y[3]);
            if (x > y[2])
                return b[2] + (b[3] - b[2]) * (x - y[2]) / (y[3] - y[2]);
            if (x > y[1])
                return b[1] + (b[2] - b[1]) * (x - y[1]) / (y[2] - y[1]);
            if (x > y[0])
                return b[0] + (b[1] - b[0]) * (x - y[0]) / (y[1] - y[0]);
            return b[0] * (x - minimum) / (y[0] - minimum);
        }

        default:
            return (x - minimum) / (maximum - minimum);
    }
}
