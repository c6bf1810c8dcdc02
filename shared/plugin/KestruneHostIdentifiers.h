#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace kestrune
{
/** The identifiers VST3 and CLAP hosts know our parameters by and have stored in projects: the hash
    JUCE's earlier VST3 wrapper took of each index's decimal text (48 ... 57, 1567 ...). */
constexpr uint32_t hostParameterId (int index) noexcept
{
    char digits[12] = {};
    int n = 0;
    do
    {
        digits[n++] = (char) ('0' + index % 10);
        index /= 10;
    } while (index > 0 && n < 12);

    uint32_t hash = 0;
    while (n > 0)
        hash = 31u * hash + (uint32_t) digits[--n];
    return hash & 0x7fffffffu;
}

/** The bypass switch's identifier ('byps'), as JUCE's wrapper gave it. */
constexpr uint32_t kBypassParameterId = 0x62797073;

/** Every index's identifier, built before any audio thread asks. */
template <int numParameters>
constexpr std::array<uint32_t, numParameters> hostParameterIds() noexcept
{
    std::array<uint32_t, numParameters> ids{};
    for (int i = 0; i < numParameters; ++i)
        ids[(size_t) i] = hostParameterId (i);
    return ids;
}

/** The index whose identifier is id among ids, or -1 for an identifier that is none of them. */
template <size_t numParameters>
constexpr int hostParameterIndex (const std::array<uint32_t, numParameters>& ids, uint32_t id) noexcept
{
    for (size_t i = 0; i < numParameters; ++i)
        if (ids[i] == id)
            return (int) i;
    return -1;
}

/** The transport a format wrapper passes on to the processor: only the host's tempo, if it gives one. */
class HostTempo final : public juce::AudioPlayHead
{
public:
    void setBpm (juce::Optional<double> bpm) noexcept
    {
        if (! bpm.hasValue())
        {
            info.reset();
            return;
        }
        info.emplace();
        info->setBpm (bpm);
    }
    juce::Optional<PositionInfo> getPosition() const override { return info; }

private:
    juce::Optional<PositionInfo> info;
};
} // namespace kestrune
