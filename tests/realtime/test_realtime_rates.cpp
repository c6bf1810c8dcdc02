// Sample rates a host hands the processors: one outside 8 kHz to 768 kHz is refused with nothing
// allocated, the engine kept and the output silent until a rate that works is prepared; the ends of
// the range are taken. A legal rate whose engine cannot get its memory is refused the same way.

#include "CallCounters.h"
#include "TestRates.h"
#include "realtime_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr int kBlock = 256;
using kestrune::testsupport::kEndRates;
using kestrune::testsupport::kRefusedRates;
using kestrune::testsupport::TightAddressSpace;

bool allZero (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

uint64_t allocationsDuring (const std::function<void()>& call)
{
    const auto before = callcounters::snapshot().allocations;
    {
        callcounters::WatchThisThread watch;
        call();
    }
    return callcounters::snapshot().allocations - before;
}

template <typename Processor>
void expectRefusedRatesKeepTheEngineAndSilence()
{
    for (const double rate : kRefusedRates)
    {
        Processor p;
        p.setRateAndBufferSizeDetails (44100.0, kBlock);
        ASSERT_TRUE (p.tryPrepareToPlay (44100.0, kBlock));
        ASSERT_FALSE (allZero (realtime::render (p, 4, kBlock, 1)));

        bool accepted = true;
        const auto allocations = allocationsDuring ([&] { accepted = p.tryPrepareToPlay (rate, kBlock); });
        EXPECT_FALSE (accepted) << rate;
        if (callcounters::available())
        {
            EXPECT_EQ (allocations, 0u) << rate;
        }

        // JUCE's wrappers record the host's rate before they prepare.
        p.setRateAndBufferSizeDetails (rate, kBlock);
        EXPECT_TRUE (allZero (realtime::render (p, 4, kBlock, 2))) << rate;
        EXPECT_EQ (p.getEngine().sampleRate, 44100.0f) << rate;

        // A rate that works brings the engine back, as a fresh instance would have it.
        p.setRateAndBufferSizeDetails (48000.0, kBlock);
        EXPECT_TRUE (p.tryPrepareToPlay (48000.0, kBlock)) << rate;
        EXPECT_FALSE (allZero (realtime::render (p, 4, kBlock, 3))) << rate;
        EXPECT_EQ (p.getEngine().sampleRate, 48000.0f) << rate;

        // A host that never prepares only reports its rate, which the engine follows only when
        // supported; 0 Hz says it has none.
        Processor unprepared;
        unprepared.setRateAndBufferSizeDetails (rate, kBlock);
        const auto out = realtime::render (unprepared, 4, kBlock, 4);
        EXPECT_EQ (unprepared.getEngine().sampleRate, 48000.0f) << rate;
        EXPECT_EQ (allZero (out), rate != 0.0) << rate;
    }
}

template <typename Processor>
void expectTheEndsOfTheRangeTaken()
{
    for (const double rate : kEndRates)
    {
        Processor p;
        p.setRateAndBufferSizeDetails (rate, kBlock);
        EXPECT_TRUE (p.tryPrepareToPlay (rate, kBlock)) << rate;
        const auto out = realtime::render (p, 8, kBlock, 5);
        EXPECT_EQ (p.getEngine().sampleRate, (float) rate);
        EXPECT_TRUE (allFinite (out)) << rate;
        EXPECT_FALSE (allZero (out)) << rate;
    }
}

} // namespace

TEST (Rates, DriftloomRefusesRatesOutsideTheRangeAndKeepsItsEngine)
{
    expectRefusedRatesKeepTheEngineAndSilence<KestruneDriftloom>();
}

TEST (Rates, GloamdeepRefusesRatesOutsideTheRangeAndKeepsItsEngine)
{
    expectRefusedRatesKeepTheEngineAndSilence<KestruneGloamdeep>();
}

TEST (Rates, DriftloomTakesTheEndsOfTheRange) { expectTheEndsOfTheRangeTaken<KestruneDriftloom>(); }

TEST (Rates, GloamdeepTakesTheEndsOfTheRange) { expectTheEndsOfTheRangeTaken<KestruneGloamdeep>(); }

TEST (Rates, AnEngineThatCannotGetItsMemoryIsRefusedAndTheOldOneKeepsItsPlace)
{
    // Sanitizers reserve address space of their own, far beyond any limit that would bite here.
    if (! callcounters::available())
        GTEST_SKIP() << "address-space limits are left to plain builds";

    KestruneGloamdeep p;
    p.setRateAndBufferSizeDetails (48000.0, kBlock);
    ASSERT_TRUE (p.tryPrepareToPlay (48000.0, kBlock));
    ASSERT_FALSE (allZero (realtime::render (p, 4, kBlock, 1)));

    bool accepted = true;
    std::vector<float> out;
    {
        // 768 kHz takes 128 MB of delay lines; 48 MB more than now is enough for anything else.
        TightAddressSpace limit (48u << 20);
        ASSERT_TRUE (limit.applied);
        accepted = p.tryPrepareToPlay (768000.0, kBlock);
        out = realtime::render (p, 4, kBlock, 2);
    }
    EXPECT_FALSE (accepted);
    EXPECT_TRUE (allZero (out));
    EXPECT_EQ (p.getEngine().sampleRate, 48000.0f);

    // With the memory back, the same rate works.
    EXPECT_TRUE (p.tryPrepareToPlay (768000.0, kBlock));
    EXPECT_FALSE (allZero (realtime::render (p, 4, kBlock, 3)));
    EXPECT_EQ (p.getEngine().sampleRate, 768000.0f);
}
