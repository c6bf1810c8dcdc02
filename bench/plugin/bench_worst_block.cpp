#include "KestruneDriftloom.h"
#include "KestruneGloamdeep.h"
#include "PluginTraits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <time.h>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
/** Ordinary blocks between two changes, as lv2-blockhost -a 500 spaces its automation. */
constexpr int kGap = 500;

double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e6 * (double) t.tv_sec + 1.0e-3 * (double) t.tv_nsec;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[(v.size() - 1) / 2];
}

/** Settings a user could have on each side of a change: applied through the host's parameter
    interface, and also saved as a preset file and as a host state blob. */
struct Setting
{
    std::vector<std::pair<int, float>> values;
};

enum class Change
{
    kMode,
    kClear,
    kPreset,
    kState
};

template <typename Processor>
struct Plugin;

template <>
struct Plugin<KestruneDriftloom> : kestrune::testsupport::PluginTraits<KestruneDriftloom>
{
    // wetDry, rate, depth, feedback, manual: the peer benchmark's settings, and a second set.
    static Setting first()
    {
        return { { { Engine::kWetDry, 0.5f },
                   { Engine::kRate, 0.7f },
                   { Engine::kDepth, 0.6f },
                   { Engine::kFeedback, 0.7f },
                   { kMode, modeValue (Engine::kOcho) } } };
    }
    static Setting second()
    {
        return { { { Engine::kWetDry, 0.4f },
                   { Engine::kRate, 0.3f },
                   { Engine::kDepth, 0.8f },
                   { Engine::kFeedback, 0.6f },
                   { Engine::kManual, 0.7f },
                   { kMode, modeValue (Engine::kSymphonic) } } };
    }
    static int numModes() { return kNumModes; }
};

template <>
struct Plugin<KestruneGloamdeep> : kestrune::testsupport::PluginTraits<KestruneGloamdeep>
{
    // Mix, Delay_Ms, DelayWarp, Feedback, Density: the peer benchmark's settings, and a long, spread
    // second set, so that a preset or state change also moves every delay a long way.
    static Setting first()
    {
        return { { { Engine::kMix, 0.5f },
                   { Engine::kFeedback, 0.7f },
                   { Engine::kDensity, 0.75f },
                   { kMode, modeValue (Engine::kGemini) } } };
    }
    static Setting second()
    {
        return { { { Engine::kMix, 0.4f },
                   { Engine::kDelay, 0.9f },
                   { Engine::kWarp, 0.8f },
                   { Engine::kFeedback, 0.6f },
                   { Engine::kDensity, 0.3f },
                   { kMode, modeValue (Engine::kOrion) } } };
    }
    static int numModes() { return kNumModes; }
};

template <typename Processor>
void apply (Processor& p, const Setting& s)
{
    for (const auto& [index, value] : s.values)
        p.setParameter (index, value);
}

/** The cost of the block that carries a change, against an ordinary block, at host block size
    range(0): kGap ordinary blocks of noise, then a change made from the host's side, then the block
    that carries it, timed in thread CPU time as lv2-blockhost -T times run(). Each iteration is one
    change; the reported time is the mean changed block. Counters: block_us, block_p50_us and
    block_max_us over the ordinary blocks (those right after a change included), changed_p50_us and
    changed_max_us over the changed blocks, and ratio, their median over the median block: the
    figure the goal (at most 4) is stated in. */
template <typename Processor>
void worstBlock (benchmark::State& state, Change change)
{
    using P = Plugin<Processor>;
    const int block = (int) state.range (0);

    auto processor = std::make_unique<Processor>();
    processor->setRateAndBufferSizeDetails (kRate, block);
    processor->prepareToPlay (kRate, block);

    // The two settings as a preset file and a state blob each, made on a scratch instance.
    juce::TemporaryFile presetA (".kpreset"), presetB (".kpreset");
    juce::MemoryBlock stateA, stateB;
    {
        Processor scratch;
        apply (scratch, P::first());
        scratch.saveAsPresetFile (presetA.getFile());
        scratch.getStateInformation (stateA);
        apply (scratch, P::second());
        scratch.saveAsPresetFile (presetB.getFile());
        scratch.getStateInformation (stateB);
    }

    if (! presetA.getFile().existsAsFile() || ! presetB.getFile().existsAsFile())
    {
        state.SkipWithError ("could not write the preset files");
        return;
    }

    apply (*processor, P::first());

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (5);
    float pinkL = 0.0f, pinkR = 0.0f;
    auto fill = [&]
    {
        for (int n = 0; n < block; ++n)
        {
            // Gently lowpassed noise: a signal in every line, nothing near the mute.
            pinkL = 0.97f * pinkL + 0.03f * (random.nextFloat() - 0.5f);
            pinkR = 0.97f * pinkR + 0.03f * (random.nextFloat() - 0.5f);
            buffer.setSample (0, n, 2.0f * pinkL);
            buffer.setSample (1, n, 2.0f * pinkR);
        }
    };
    auto timedBlock = [&]
    {
        fill();
        const double start = threadCpuMicroseconds();
        processor->processBlock (buffer, midi);
        const double us = threadCpuMicroseconds() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return us;
    };

    // A second of sound first, so every line holds signal when the first change comes.
    for (int done = 0; done < (int) kRate; done += block)
        timedBlock();

    std::vector<double> ordinary, changed;
    int event = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < kGap; ++b)
            ordinary.push_back (timedBlock());

        ++event;
        switch (change)
        {
            case Change::kMode:
                // Every mode in turn, each a different one from the last.
                processor->setParameter (P::kMode, P::modeValue ((event * 3) % P::numModes()));
                break;
            case Change::kClear:
                processor->setParameter (P::kClear, (event & 1) != 0 ? 0.0f : 1.0f);
                break;
            case Change::kPreset:
                processor->setStateFromFile ((event & 1) != 0 ? presetB.getFile() : presetA.getFile());
                break;
            case Change::kState:
            {
                const auto& blob = (event & 1) != 0 ? stateB : stateA;
                processor->setStateInformation (blob.getData(), (int) blob.getSize());
                break;
            }
        }
        const double us = timedBlock();
        changed.push_back (us);
        state.SetIterationTime (us * 1.0e-6);
    }

    double sum = 0.0;
    for (double us : ordinary)
        sum += us;
    const double blockP50 = median (ordinary);
    state.counters["block_us"] = sum / (double) std::max<size_t> (1, ordinary.size());
    state.counters["block_p50_us"] = blockP50;
    state.counters["block_max_us"] =
        ordinary.empty() ? 0.0 : *std::max_element (ordinary.begin(), ordinary.end());
    state.counters["changed_p50_us"] = median (changed);
    state.counters["changed_max_us"] =
        changed.empty() ? 0.0 : *std::max_element (changed.begin(), changed.end());
    state.counters["ratio"] = blockP50 > 0.0 ? median (changed) / blockP50 : 0.0;
}

void registerCases()
{
    struct Case
    {
        const char* name;
        void (*run) (benchmark::State&, Change);
        Change change;
    };
    const Case cases[] = {
        { "WorstBlock/Driftloom/Mode", &worstBlock<KestruneDriftloom>, Change::kMode },
        { "WorstBlock/Driftloom/Preset", &worstBlock<KestruneDriftloom>, Change::kPreset },
        { "WorstBlock/Driftloom/State", &worstBlock<KestruneDriftloom>, Change::kState },
        { "WorstBlock/Gloamdeep/Mode", &worstBlock<KestruneGloamdeep>, Change::kMode },
        { "WorstBlock/Gloamdeep/Clear", &worstBlock<KestruneGloamdeep>, Change::kClear },
        { "WorstBlock/Gloamdeep/Preset", &worstBlock<KestruneGloamdeep>, Change::kPreset },
        { "WorstBlock/Gloamdeep/State", &worstBlock<KestruneGloamdeep>, Change::kState },
    };
    for (const auto& c : cases)
    {
        const auto run = c.run;
        const auto change = c.change;
        benchmark::RegisterBenchmark (c.name, [run, change] (benchmark::State& s) { run (s, change); })
            ->Arg (64)
            ->Arg (512)
            ->Iterations (40)
            ->UseManualTime()
            ->Unit (benchmark::kMicrosecond);
    }
}

[[maybe_unused]] const bool registered = (registerCases(), true);
} // namespace
