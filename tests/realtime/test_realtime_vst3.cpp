// The VST3 wrapper's process call under a storm: every block carries points for every parameter
// and the bypass at several offsets, with the host's tempo, while the host's thread sets values,
// reads texts and saves and restores the state. The audio thread must neither allocate nor lock,
// the output must stay finite, and the final values must hold.

#include "CallCounters.h"
#include "HostStorm.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

Steinberg::IPluginFactory* kestruneDriftloomVst3Factory();
Steinberg::IPluginFactory* kestruneGloamdeepVst3Factory();

namespace
{
using namespace kestrune::vst3test;

constexpr Vst::ParamID kBypassId = 1652125811;

using Vst3StormResult = realtime::StormCounts;

Vst3StormResult vst3Storm (IPluginFactory& factory, int blockSize, int steps,
                           std::vector<double>& finalValues, std::vector<double>& heldValues)
{
    Instance instance (factory, 48000.0, blockSize);
    EXPECT_TRUE (instance.ok());
    Vst3StormResult result;
    if (! instance.ok())
        return result;

    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        instance.controller->getParameterInfo (i, info);
        ids.push_back (info.id);
    }
    const auto savedState = instance.getState();

    Changes changes;
    realtime::storm (
        blockSize, steps,
        [&] (int block, float* const* channels, juce::Random& r)
        {
            changes.clear();
            for (size_t p = 0; p < ids.size(); ++p)
                for (int k = (int) p % 7; k < blockSize; k += 29)
                    changes.add (ids[p], k, r.nextFloat() * (ids[p] == kBypassId ? 0.6f : 1.0f));
            callcounters::WatchThisThread watch;
            instance.process (channels, blockSize, &changes, 90.0 + block % 60);
        },
        [&] (int step, juce::Random& r)
        {
            const auto id = ids[(size_t) r.nextInt ((int) ids.size())];
            instance.controller->setParamNormalized (id, r.nextDouble());
            Vst::String128 text{};
            instance.controller->getParamStringByValue (id, r.nextDouble(), text);
            instance.controller->getParamNormalized (id);
            if (step % 17 == 0)
                instance.setState (step % 34 == 0 ? savedState : instance.getState());
        },
        result);

    // The last values, at their offsets in one block, are what the instance holds.
    Changes last;
    finalValues.clear();
    for (size_t p = 0; p < ids.size(); ++p)
    {
        const double v = ids[p] == kBypassId ? 0.0 : (double) ((p * 5) % 11) / 10.0;
        last.add (ids[p], (int) (p * 3) % blockSize, 1.0 - v);
        last.add (ids[p], blockSize - 1, v);
        finalValues.push_back (v);
    }
    std::vector<float> left ((size_t) blockSize, 0.1f), right ((size_t) blockSize, -0.1f);
    float* channels[2] = { left.data(), right.data() };
    instance.process (channels, blockSize, &last);
    heldValues.clear();
    for (const auto id : ids)
        heldValues.push_back (instance.controller->getParamNormalized (id));
    return result;
}

class Vst3Storm : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (Vst3Storm, ProcessNeitherAllocatesNorLocksAndKeepsTheLastValues)
{
    for (auto* factory : { kestruneDriftloomVst3Factory(), kestruneGloamdeepVst3Factory() })
    {
        std::vector<double> finalValues, held;
        const auto result = vst3Storm (*factory, GetParam(), 400, finalValues, held);
        realtime::expectAStormWithoutHarm (result, finalValues, held);
    }
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, Vst3Storm, ::testing::Values (1, 31, 512));
