// Every mode's output pinned to a digest of its bits, on each instruction-set path the engine
// can take. The other tests compare the paths with each other and check what the modes do;
// this one catches a change that moves every path's output alike, such as a rewrite of the
// loops that reorders an addition or a noise draw.

#include "test_driftloom_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <string>
#include <vector>

using namespace driftloom_test;

namespace
{
/** FNV-1a over the bits of both channels, left first. */
uint64_t Digest (const Stereo& s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto* channel : { &s.left, &s.right })
        for (float x : *channel)
        {
            uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 0x100000001b3ull;
            }
        }
    return h;
}

struct Path
{
    const char* name;
    bool avx2;
    bool avx512;
};

std::vector<Path> AvailablePaths()
{
    std::vector<Path> paths{ { "baseline", false, false } };
    if (__builtin_cpu_supports ("avx2"))
        paths.push_back ({ "avx2", true, false });
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("avx512f")
        && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl")
        && __builtin_cpu_supports ("avx512bw"))
        paths.push_back ({ "avx512", true, true });
    return paths;
}

// Moderate settings keep the wide loops on four samples at a time; the second set keeps the
// delays within a few samples, so they keep falling back to pairs and single samples; the third
// runs from the starting values with heavy negative feedback and a negative manual delay. The
// odd buffer leaves a remainder at the end of every block.
const Settings kSettings[] = { Settings{ 70.0f, 0.8f, 6.0f, 55.0f, 2.0f },
                               Settings{ 100.0f, 7.0f, 0.08f, 90.0f, 0.02f },
                               Settings{ 100.0f, 2.5f, 25.0f, -95.0f, -8.0f } };
constexpr int kBuffer = 301;

struct Expected
{
    int mode;
    uint64_t digest[3];
};

const Expected kExpected[] = {
    { KPlug_Driftloom::kUp, { 0x03cb3a0c0d53a135ull, 0xc0f1eb9e83934fddull, 0x63bf808fee8e0d27ull } },
    { KPlug_Driftloom::kUpDown, { 0xa0445516d7dc45fdull, 0x8eeba9c4bbbaa1b2ull, 0x00208e387823b673ull } },
    { KPlug_Driftloom::kTZFlangePlus,
      { 0x7494cd3ff94b6d79ull, 0x37fff786ccfe6e36ull, 0x1f91545134cc2b25ull } },
    { KPlug_Driftloom::kTZFlangeMinus,
      { 0xa8dba8a6938da8d8ull, 0x600d716019cb8391ull, 0xf1b63a7e257299beull } },
    { KPlug_Driftloom::kTriFlange, { 0xd79d0c9f7e5c13b2ull, 0xd65c5bc9619b9924ull, 0x1b757822c0ecfdacull } },
    { KPlug_Driftloom::kOcho, { 0x19a8fa0b182f9302ull, 0x98025a3663816fc8ull, 0xf24c1f34518b4b8bull } },
    { KPlug_Driftloom::kDoubler, { 0x695907bae5d25716ull, 0xe7ca3990c09936e1ull, 0x13e420e353d33d18ull } },
    { KPlug_Driftloom::kVariUp, { 0x84aa1bd2d0ac04beull, 0x6b2ba615c2859ce9ull, 0xfd51199c563bfd15ull } },
    { KPlug_Driftloom::kVariUpDown, { 0xb684a302a51ab113ull, 0x45d0ce922308f748ull, 0x6da089d043bfdadaull } },
    { KPlug_Driftloom::kEnsemble360,
      { 0xeba6b038fedbc6bdull, 0x6aebce712de17f70ull, 0x640f7d8f18c92bcdull } },
    { KPlug_Driftloom::kSymphonic, { 0xb0c5ad783df43d8eull, 0x1ae6a31f985dcc39ull, 0x2cf267ca1c070568ull } },
};
} // namespace

TEST (DriftloomFingerprints, EveryModeOnEveryPathGivesItsRecordedBits)
{
    const auto inL = WhiteNoise (29, 0.9f, 9000);
    const auto inR = Sine (230.0f, 0.7f, 48000, 9000);
    for (const Path& path : AvailablePaths())
        for (const Expected& expected : kExpected)
            for (int s = 0; s < 3; ++s)
            {
                auto e = MakeEngine (expected.mode, kSettings[s], 48000, s < 2);
                e->useAvx2 = path.avx2;
                e->useAvx512 = path.avx512;
                const uint64_t digest = Digest (RunEngine (*e, inL, inR, kBuffer));
                EXPECT_EQ (digest, expected.digest[s])
                    << "mode " << expected.mode << ", settings " << s << ", " << path.name << " path: 0x"
                    << std::hex << std::setw (16) << std::setfill ('0') << digest;
            }
}
