// The VST3 wrapper's setupProcessing and setActive at sample rates a host should not ask for: a rate
// outside 8 kHz to 768 kHz is refused before anything is allocated, and an activation that cannot
// get its memory, like an instance that cannot, fails with an error code instead of an exception.

#include "CallCounters.h"
#include "TestRates.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

Steinberg::IPluginFactory* kestruneDriftloomVst3Factory();
Steinberg::IPluginFactory* kestruneGloamdeepVst3Factory();

namespace
{
using namespace kestrune::vst3test;
using kestrune::testsupport::kEndRates;
using kestrune::testsupport::kRefusedRates;
using kestrune::testsupport::TightAddressSpace;

constexpr int kBlock = 256;

struct Block
{
    std::vector<float> left = std::vector<float> (kBlock, 0.25f);
    std::vector<float> right = std::vector<float> (kBlock, -0.25f);
    float* channels[2] = { left.data(), right.data() };

    bool silent() const
    {
        for (int n = 0; n < kBlock; ++n)
            if (left[(size_t) n] != 0.0f || right[(size_t) n] != 0.0f)
                return false;
        return true;
    }
    bool finite() const
    {
        for (int n = 0; n < kBlock; ++n)
            if (! std::isfinite (left[(size_t) n]) || ! std::isfinite (right[(size_t) n]))
                return false;
        return true;
    }
};

tresult setUp (Instance& instance, double rate)
{
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, kBlock, rate };
    return instance.processor->setupProcessing (setup);
}

class Vst3Rates : public ::testing::TestWithParam<IPluginFactory* (*) ()>
{
protected:
    IPluginFactory& factory() const { return *GetParam()(); }
};
} // namespace

TEST_P (Vst3Rates, SetupProcessingRefusesRatesOutsideTheRangeWithoutAllocatingAndTakesItsEnds)
{
    std::vector<std::pair<double, tresult>> cases;
    for (const double rate : kRefusedRates)
        cases.emplace_back (rate, kResultFalse);
    for (const double rate : kEndRates)
        cases.emplace_back (rate, kResultOk);

    for (const auto& [rate, expected] : cases)
    {
        Instance instance (factory(), 48000.0, kBlock);
        ASSERT_TRUE (instance.ok());
        instance.processor->setProcessing (false);
        instance.component->setActive (false);

        const auto before = callcounters::snapshot().allocations;
        tresult result = kResultOk;
        {
            callcounters::WatchThisThread watch;
            result = setUp (instance, rate);
        }
        EXPECT_EQ (result, expected) << rate;
        if (callcounters::available() && expected != kResultOk)
        {
            EXPECT_EQ (callcounters::snapshot().allocations, before) << rate;
        }

        // A host that activates after a refusal gets the rate the plug-in had, not the one refused.
        EXPECT_EQ (instance.component->setActive (true), kResultOk) << rate;
        instance.processor->setProcessing (true);
        Block block;
        instance.process (block.channels, kBlock);
        EXPECT_TRUE (block.finite()) << rate;
        EXPECT_FALSE (block.silent()) << rate;
    }
}

TEST (Vst3Memory, WithoutMemoryAnInstanceOrAnActivationFailsWithAnErrorCode)
{
    if (! callcounters::available())
        GTEST_SKIP() << "address-space limits are left to plain builds";

    // The plug-in whose delay memory grows with the rate.
    auto& factory = *kestruneGloamdeepVst3Factory();
    Instance instance (factory, 48000.0, kBlock);
    ASSERT_TRUE (instance.ok());
    instance.processor->setProcessing (false);
    instance.component->setActive (false);
    ASSERT_EQ (setUp (instance, 768000.0), kResultOk);

    PClassInfo info;
    ASSERT_EQ (factory.getClassInfo (0, &info), kResultOk);
    tresult activated = kResultOk, created = kResultOk;
    void* made = &info;
    Block block;
    {
        // Enough for a block, not for the 768 kHz delay lines (128 MB).
        TightAddressSpace limit (48u << 20);
        ASSERT_TRUE (limit.applied);
        activated = instance.component->setActive (true);
        instance.processor->setProcessing (true);
        instance.process (block.channels, kBlock);
        instance.processor->setProcessing (false);
        instance.component->setActive (false);
    }
    {
        // Nor for a new instance's 48 kHz lines (8 MB).
        TightAddressSpace limit (4u << 20);
        ASSERT_TRUE (limit.applied);
        created = factory.createInstance (info.cid, Vst::IComponent::iid, &made);
    }
    EXPECT_EQ (activated, kOutOfMemory);
    EXPECT_TRUE (block.silent());
    EXPECT_EQ (created, kOutOfMemory);
    EXPECT_EQ (made, nullptr);

    // With the memory back, the same activation works.
    EXPECT_EQ (instance.component->setActive (true), kResultOk);
    instance.processor->setProcessing (true);
    Block again;
    instance.process (again.channels, kBlock);
    EXPECT_FALSE (again.silent());
}

INSTANTIATE_TEST_SUITE_P (Plugins, Vst3Rates,
                          ::testing::Values (&kestruneDriftloomVst3Factory, &kestruneGloamdeepVst3Factory));
