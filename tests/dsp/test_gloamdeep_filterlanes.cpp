#include "KPlug_GloamdeepFilterLanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
template <int Count, bool HighFirst>
void ExpectLanesMatchOneSignalAtATime (std::mt19937& rng)
{
    // Distinct coefficients and carried states per signal, large and tiny samples, several blocks:
    // the lane filters must agree bit for bit with each signal filtered on its own.
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_real_distribution<float> coef (0.001f, 0.999f);

    KPlug_GloamdeepLowCut lowA[Count], lowB[Count];
    KPlug_GloamdeepHighCut highA[Count], highB[Count];
    for (int g = 0; g < Count; ++g)
    {
        lowA[g].b0 = coef (rng);
        lowA[g].b1 = -coef (rng);
        lowA[g].a = -coef (rng);
        lowA[g].state = sample (rng);
        highA[g].state = sample (rng);
        lowB[g] = lowA[g];
        highB[g] = highA[g];
    }

    for (int block = 0; block < 4; ++block)
    {
        const float k = coef (rng);
        std::vector<std::vector<float>> a (Count, std::vector<float> (32)),
            b (Count, std::vector<float> (32));
        float* pa[Count];
        for (int g = 0; g < Count; ++g)
        {
            for (int i = 0; i < 32; ++i)
                a[(size_t) g][(size_t) i] = sample (rng) * (i % 7 == 3 ? 1e-30f : 1.0f);
            b[(size_t) g] = a[(size_t) g];
            pa[g] = a[(size_t) g].data();
        }

        KPlug_GloamdeepFilterSignalLanes<Count, HighFirst> (lowA, highA, pa, 32, k);
        for (int g = 0; g < Count; ++g)
        {
            float* one[1] = { b[(size_t) g].data() };
            KPlug_GloamdeepFilterSignals<1, HighFirst> (lowB + g, highB + g, one, 32, k);
        }

        for (int g = 0; g < Count; ++g)
        {
            EXPECT_EQ (std::memcmp (a[(size_t) g].data(), b[(size_t) g].data(), 32 * sizeof (float)), 0)
                << Count << " signals, high first " << HighFirst << ", signal " << g << ", block " << block;
            EXPECT_EQ (lowA[g].state, lowB[g].state);
            EXPECT_EQ (highA[g].state, highB[g].state);
        }
    }
}
} // namespace

TEST (GloamdeepFilterLanes, LaneFiltersMatchOneSignalAtATime)
{
    std::mt19937 rng (11);
    // Whole vectors and counts that leave lanes over.
    ExpectLanesMatchOneSignalAtATime<4, false> (rng);
    ExpectLanesMatchOneSignalAtATime<4, true> (rng);
    ExpectLanesMatchOneSignalAtATime<8, true> (rng);
    ExpectLanesMatchOneSignalAtATime<12, false> (rng);
    ExpectLanesMatchOneSignalAtATime<14, true> (rng);
    ExpectLanesMatchOneSignalAtATime<14, false> (rng);
    ExpectLanesMatchOneSignalAtATime<16, true> (rng);
    ExpectLanesMatchOneSignalAtATime<2, false> (rng);
}
