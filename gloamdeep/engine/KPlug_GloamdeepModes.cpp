#include "KPlug_GloamdeepModes.h"

namespace
{
using KPlug_GloamdeepTaps::kEightPhasesA;
using KPlug_GloamdeepTaps::kEightPhasesB;
using KPlug_GloamdeepTaps::kPairs;
using KPlug_GloamdeepTaps::kQuadrature;
using KPlug_GloamdeepTaps::kQuadratureGroups;
using KPlug_GloamdeepTaps::kSixteenPhases;

// Crossed routing: each line is fed from another line's output and the opposite input.
constexpr int kCrossedSource[8] = { 7, 6, 1, 0, 3, 2, 5, 4 };
constexpr bool kCrossedFromRight[8] = { true, false, true, false, true, false, true, false };

// Shifted routing: each line is fed from the line below it; line 0 closes the ring.
constexpr int kShiftedSource[16] = { 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
constexpr bool kShiftedFromRight[16] = { true, false, true, false, true, false, true, false,
                                         true, false, true, false, true, false, true, false };
} // namespace

const KPlug_Gloamdeep::ModeInfo& KPlug_Gloamdeep::InfoFor (int32_t m) noexcept
{
    using FN = FeedbackNetwork;

    // clang-format off
    //                                        lines source          fromRight          line1@d0 in-loop           outputs              scale        out filters
    static const FN kGemini      = {          16,   nullptr,        nullptr,           false,   FN::kNoFilters,   FN::kEvenOddSums,    0.35355339f, true };
    static const FN kLyra        = {          4,    nullptr,        nullptr,           false,   FN::kNoFilters,   FN::kEvenOddSums,    0.70710677f, true };
    static const FN kCapricorn   = {          8,    nullptr,        nullptr,           false,   FN::kNoFilters,   FN::kEvenOddSums,    0.5f,        true };
    static const FN kCirrusMinor = {          8,    kCrossedSource, kCrossedFromRight, false,   FN::kLowThenHigh, FN::kFirstPair,      1.0f,        false };
    static const FN kAquarius    = {          8,    nullptr,        nullptr,           true,    FN::kLowThenHigh, FN::kFirstPair,      1.0f,        false };
    static const FN kPisces      = {          16,   nullptr,        nullptr,           true,    FN::kNoFilters,   FN::kFirstPair,      1.0f,        true };
    static const FN kScorpio     = {          16,   kShiftedSource, kShiftedFromRight, false,   FN::kHighThenLow, FN::kEvenOddSums,    0.35355339f, false };
    static const FN kVirgo       = {          4,    nullptr,        nullptr,           false,   FN::kLowThenHigh, FN::kFirstPairMixed, 1.0f,        false };

    //                                            source          fromRight          filter  mix    density comp
    static const AllpassChannels kHydra       = { nullptr,        nullptr,           false,  true,  false,  false };
    static const AllpassChannels kCirrusMajor = { kCrossedSource, kCrossedFromRight, true,   false, true,   true };
    // clang-format on

    using K = KPlug_Gloamdeep;
    // clang-format off
    static const ModeInfo kModes[kNumModes] = {
        /*  0 Gemini            */ { &K::RunFeedbackNetwork,      kSixteenPhases,    1, 16, 16, &kGemini,      nullptr },
        /*  1 Hydra             */ { &K::RunAllpassChannels,      kQuadratureGroups, 1, 16, 16, nullptr,       &kHydra },
        /*  2 Centaurus         */ { &K::RunCentaurus,            kQuadratureGroups, 1, 16, 16, nullptr,       nullptr },
        /*  3 Sagittarius       */ { &K::RunSagittarius,          kPairs,            1, 16, 16, nullptr,       nullptr },
        /*  4 Great Annihilator */ { &K::RunGreatAnnihilator,     kQuadratureGroups, 1, 16, 16, nullptr,       nullptr },
        /*  5 Andromeda         */ { &K::RunAndromeda,            kPairs,            1, 16, 16, nullptr,       nullptr },
        /*  6 Lyra              */ { &K::RunFeedbackNetwork,      kQuadrature,       4, 4,  4,  &kLyra,        nullptr },
        /*  7 Capricorn         */ { &K::RunFeedbackNetwork,      kEightPhasesA,     2, 8,  8,  &kCapricorn,   nullptr },
        /*  8 Triangulum        */ { &K::RunTriangulum,           kPairs,            1, 16, 16, nullptr,       nullptr },
        /*  9 Large Magellanic  */ { &K::RunLargeMagellanicCloud, kQuadratureGroups, 1, 16, 16, nullptr,       nullptr },
        /* 10 Cirrus Major      */ { &K::RunAllpassChannels,      kQuadratureGroups, 1, 16, 16, nullptr,       &kCirrusMajor },
        /* 11 Cirrus Minor      */ { &K::RunFeedbackNetwork,      kEightPhasesB,     2, 8,  8,  &kCirrusMinor, nullptr },
        /* 12 Cassiopeia        */ { &K::RunCassiopeia,           kQuadratureGroups, 1, 16, 16, nullptr,       nullptr },
        /* 13 Orion             */ { &K::RunOrion,                kPairs,            1, 16, 16, nullptr,       nullptr },
        /* 14 Aquarius          */ { &K::RunFeedbackNetwork,      kEightPhasesA,     2, 8,  8,  &kAquarius,    nullptr },
        /* 15 Pisces            */ { &K::RunFeedbackNetwork,      kSixteenPhases,    1, 16, 16, &kPisces,      nullptr },
        /* 16 Scorpio           */ { &K::RunFeedbackNetwork,      kSixteenPhases,    1, 16, 16, &kScorpio,     nullptr },
        /* 17 Libra             */ { &K::RunLibra,                kQuadratureGroups, 1, 16, 16, nullptr,       nullptr },
        /* 18 Leo               */ { &K::RunLeo,                  kPairs,            1, 16, 16, nullptr,       nullptr },
        /* 19 Virgo             */ { &K::RunFeedbackNetwork,      kQuadrature,       4, 4,  4,  &kVirgo,       nullptr },
        /* 20 Pleiades          */ { &K::RunPleiades,             kQuadratureGroups, 1, 16, 16, nullptr,       nullptr },
    };
    // clang-format on

    // Mode numbers past the list run Sagittarius.
    return kModes[(m >= 0 && m < kNumModes) ? m : kSagittarius];
}
