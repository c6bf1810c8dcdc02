#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <sys/resource.h>
#include <time.h>

namespace
{
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

long threadMinorFaults()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

/** The first processBlock after construction, as an LV2 host's first run() sees it. Whatever the
    constructor left behind (copy-on-write pages after a fork, lazily built tables) is paid here,
    so one iteration per process is the honest figure; later iterations show the steady cost.
    Timed in thread CPU time, which includes the kernel's page-fault handling and is not skewed by
    other processes; minor_faults counts the page faults of the timed call. */
template <typename Processor>
void firstBlock (benchmark::State& state)
{
    constexpr int kBlock = 512;

    long faults = 0;

    for (auto _ : state)
    {
        auto processor = std::make_unique<Processor>();
        processor->setRateAndBufferSizeDetails (48000.0, kBlock);
        processor->prepareToPlay (48000.0, kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < kBlock; ++n)
                buffer.setSample (c, n, (float) ((n * 7 + c) % 19) / 19.0f - 0.5f);
        juce::MidiBuffer midi;

        const long faultsBefore = threadMinorFaults();
        const double start = threadCpuSeconds();
        processor->processBlock (buffer, midi);
        state.SetIterationTime (threadCpuSeconds() - start);
        faults += threadMinorFaults() - faultsBefore;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["minor_faults"] = benchmark::Counter ((double) faults, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (firstBlock<KestruneDriftloom>)
    ->Name ("FirstBlock/Driftloom")
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (firstBlock<KestruneGloamdeep>)
    ->Name ("FirstBlock/Gloamdeep")
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (firstBlock<KestruneDriftloom>)
    ->Name ("FirstBlock/Driftloom/Steady")
    ->Iterations (20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (firstBlock<KestruneGloamdeep>)
    ->Name ("FirstBlock/Gloamdeep/Steady")
    ->Iterations (20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // A host has a message thread by the time it instantiates plug-ins.
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
