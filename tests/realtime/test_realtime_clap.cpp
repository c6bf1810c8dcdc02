// The CLAP wrapper's process call under a storm: every block carries values for every parameter and
// the bypass at several offsets, modulation of the continuous ones and the host's tempo, while the
// host's main thread reads values and texts, types texts back and saves and loads the state. The
// audio thread must neither allocate nor lock, the output must stay finite, and the last values
// must hold.

#include "CallCounters.h"
#include "ClapTestHost.h"
#include "HostStorm.h"

#include <gtest/gtest.h>

#include <cmath>

#include <juce_core/juce_core.h>

const clap_plugin_entry_t& kestruneDriftloomClapEntry();
const clap_plugin_entry_t& kestruneGloamdeepClapEntry();

namespace
{
using namespace kestrune::claptest;

constexpr clap_id kBypassId = 1652125811;

struct ClapStormResult : realtime::StormCounts
{
    uint32_t errors = 0;
};

ClapStormResult clapStorm (const Library& library, uint32_t blockSize, int steps,
                           std::vector<double>& finalValues, std::vector<double>& heldValues)
{
    Instance instance (library);
    ClapStormResult result;
    EXPECT_TRUE (instance.ok() && instance.activate (48000.0, blockSize));
    if (! instance.processing)
        return result;

    const auto parameters = instance.parameters();
    const auto savedState = instance.save();

    EventList events, out;
    realtime::storm ((int) blockSize, steps,
                     [&] (int block, float* const* channels, juce::Random& r)
                     {
                         events.clear();
                         out.clear();
                         for (size_t p = 0; p < parameters.size(); ++p)
                         {
                             const auto& info = parameters[p];
                             const bool bypass = info.id == kBypassId;
                             for (uint32_t k = (uint32_t) p % 7; k < blockSize; k += 29)
                             {
                                 const double span = info.max_value - info.min_value;
                                 double v = info.min_value + r.nextDouble() * span * (bypass ? 0.6 : 1.0);
                                 if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
                                     v = std::round (v);
                                 events.value (info.id, k, v);
                             }
                             if ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0)
                                 events.mod (info.id, (uint32_t) (block % (int) blockSize),
                                             block % 5 == 0 ? 0.0 : r.nextDouble() - 0.5);
                         }
                         clap_process_status status;
                         {
                             callcounters::WatchThisThread watch;
                             status =
                                 instance.process (channels, blockSize, &events, &out, 90.0 + block % 60);
                         }
                         if (status == CLAP_PROCESS_ERROR)
                             ++result.errors;
                     },
                     [&] (int step, juce::Random& r)
                     {
                         const auto& info = parameters[(size_t) r.nextInt ((int) parameters.size())];
                         const auto shown = instance.text (
                             info.id, info.min_value + r.nextDouble() * (info.max_value - info.min_value));
                         double typed = 0.0;
                         instance.fromText (info.id, shown, typed);
                         instance.value (info.id);
                         if (step % 17 == 0)
                             instance.load (step % 34 == 0 ? savedState : instance.save(), 64);
                     },
                     result);

    // The last values, at their offsets in one block, are what the instance holds, modulation ended.
    EventList last;
    finalValues.clear();
    for (size_t p = 0; p < parameters.size(); ++p)
    {
        const auto& info = parameters[p];
        double v = info.id == kBypassId
                       ? 0.0
                       : info.min_value + (double) ((p * 5) % 11) / 10.0 * (info.max_value - info.min_value);
        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
            v = std::round (v);
        last.value (info.id, (uint32_t) (p * 3) % blockSize, info.max_value - v);
        last.value (info.id, blockSize - 1, v);
        if ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0)
            last.mod (info.id, 0, 0.0);
        finalValues.push_back (v);
    }
    std::vector<float> left (blockSize, 0.1f), right (blockSize, -0.1f);
    float* channels[2] = { left.data(), right.data() };
    instance.process (channels, blockSize, &last);
    heldValues.clear();
    for (const auto& info : parameters)
        heldValues.push_back (instance.value (info.id));
    EXPECT_EQ (instance.host.wrongThread.load(), 0)
        << (instance.host.wrongCall.load() != nullptr ? instance.host.wrongCall.load() : "");
    return result;
}

class ClapStorm : public ::testing::TestWithParam<uint32_t>
{
};
} // namespace

TEST_P (ClapStorm, ProcessNeitherAllocatesNorLocksAndKeepsTheLastValues)
{
    for (const auto* entry : { &kestruneDriftloomClapEntry(), &kestruneGloamdeepClapEntry() })
    {
        const Library library (*entry);
        ASSERT_TRUE (library.ok());
        std::vector<double> finalValues, held;
        const auto result = clapStorm (library, GetParam(), 400, finalValues, held);
        realtime::expectAStormWithoutHarm (result, finalValues, held);
        EXPECT_EQ (result.errors, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, ClapStorm, ::testing::Values (1u, 31u, 512u));
