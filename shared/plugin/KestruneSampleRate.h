#pragma once

namespace kestrune
{
/** The sample rates the plug-ins are made for, in Hz. The engines size their delay memory from the
    rate, so a host's 1e9 (or NaN) must be refused at the door rather than allocated for. */
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;

/** True for a finite rate within [kMinSampleRate, kMaxSampleRate]; NaN compares false. */
constexpr bool isSupportedSampleRate (double rate) noexcept
{
    return rate >= kMinSampleRate && rate <= kMaxSampleRate;
}
} // namespace kestrune
