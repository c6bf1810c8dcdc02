// A minimal CLAP host for counting what a plug-in costs per frame, beside the VST3 one: it loads a
// .clap with our test host, runs blocks of a fixed stereo signal through it at 48 kHz, 32-bit float,
// optionally with K parameters automated at a point every P samples, and prints the frames
// processed. Buffers go in place. Under callgrind, count only the measured blocks:
//
//   valgrind --tool=callgrind --toggle-collect=kestrune_clap_measured_blocks
//       kestrune-clap-blockhost KestruneGloamdeep.clap --block 512 --blocks 200
//
// then divide the instructions (callgrind_annotate's total) by the frames printed.

#include "ClapTestHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrune::claptest;

namespace
{
constexpr int kSignalLength = 1 << 16;

struct Run
{
    Instance* instance = nullptr;
    uint32_t block = 512;
    uint32_t every = 32;
    std::vector<clap_param_info_t> automated;
    std::vector<float> signal[2], io[2];
    EventList events{ 8192 }, out{ 1024 };
    int64_t position = 0;
};

void runBlock (Run& run)
{
    // copied, not generated, so the host's own share of the count stays small
    for (int c = 0; c < 2; ++c)
        for (uint32_t done = 0; done < run.block;)
        {
            const auto from = (uint32_t) ((run.position + done) & (kSignalLength - 1));
            const auto n = std::min<uint32_t> (run.block - done, kSignalLength - from);
            std::memcpy (run.io[c].data() + done, run.signal[c].data() + from, n * sizeof (float));
            done += n;
        }

    run.events.clear();
    run.out.clear();
    const auto first = (uint32_t) ((run.every - run.position % run.every) % run.every);
    for (const auto& info : run.automated)
        for (uint32_t k = first; k < run.block; k += run.every)
        {
            // A slow swing of +-5 % around the middle, period two seconds.
            const double phase = (double) (run.position + k) / 96000.0;
            const double v = 0.5 + 0.05 * std::sin (6.283185307179586 * phase);
            run.events.value (info.id, k, info.min_value + v * (info.max_value - info.min_value));
        }
    float* channels[2] = { run.io[0].data(), run.io[1].data() };
    run.instance->process (channels, run.block, &run.events, &run.out);
    run.position += run.block;
}
} // namespace

// Not inlined and with a plain name, so that callgrind can count exactly these blocks.
extern "C" __attribute__ ((noinline)) void kestrune_clap_measured_blocks (Run* run, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        runBlock (*run);
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fputs ("usage: kestrune-clap-blockhost FILE.clap [--block B (512)] [--blocks N (1000)] "
                    "[--warmup W (16)] [--automate K (0)] [--every P (32)]\n",
                    stderr);
        return 2;
    }
    Run run;
    int blocks = 1000, warmup = 16, automate = 0;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        const int value = std::atoi (argv[i + 1]);
        if (arg == "--block")
            run.block = (uint32_t) value;
        else if (arg == "--blocks")
            blocks = value;
        else if (arg == "--warmup")
            warmup = value;
        else if (arg == "--automate")
            automate = value;
        else if (arg == "--every")
            run.every = (uint32_t) value;
        else
            return 2;
    }
    if (run.block == 0 || run.every == 0)
        return 2;

    Library library (argv[1]);
    if (! library.ok())
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], library.error.c_str());
        return 1;
    }
    Instance instance (library);
    if (! instance.ok() || ! instance.activate (48000.0, run.block))
    {
        std::fputs ("no active instance could be made\n", stderr);
        return 1;
    }
    run.instance = &instance;
    // In place, as the VST3 block host hands its buffers over.
    instance.inPlace = true;
    for (const auto& info : instance.parameters())
        if ((int) run.automated.size() < automate && (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0
            && (info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS)) == 0)
            run.automated.push_back (info);

    // Stereo low-passed noise plus a 440 Hz sine, the same every run.
    uint32_t seed = 0x4b657374;
    float low[2] = { 0.0f, 0.0f };
    for (int c = 0; c < 2; ++c)
    {
        run.signal[c].resize (kSignalLength);
        run.io[c].resize (run.block);
    }
    for (int i = 0; i < kSignalLength; ++i)
        for (int c = 0; c < 2; ++c)
        {
            seed = seed * 1664525u + 1013904223u;
            low[c] = 0.97f * low[c] + 0.03f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
            run.signal[c][(size_t) i] =
                0.4f * low[c] + 0.1f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * i / 48000.0);
        }

    for (int b = 0; b < warmup; ++b)
        runBlock (run);
    kestrune_clap_measured_blocks (&run, blocks);
    std::printf ("frames %lld\n", (long long) blocks * run.block);
    instance.deactivate();
    return 0;
}
