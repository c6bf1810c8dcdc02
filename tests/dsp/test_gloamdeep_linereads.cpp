#include "KPlug_GloamdeepFilters.h"
#include "KPlug_GloamdeepLineReads.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

TEST (GloamdeepLineReads, LockstepReadsMatchOneLineAtATime)
{
    // Random histories, glides up and down with fractional targets, over several blocks so the
    // interpolation state carries: both lockstep readers must agree bit for bit with the line's own
    // block read, for every group size they split into. Short lines with write positions near the
    // wrap send the vector reader to its fallback; long lines with reads far from it keep it on the
    // vector path.
    using Reader = void (*) (KMod_DelayLine* const*, float* const*, const float*, int) noexcept;
    struct Layout
    {
        int size;
        bool nearWrap;
    };
    for (const Reader read : { &KPlug_GloamdeepReadLines, &KPlug_GloamdeepReadLinesScalar })
    {
        for (const Layout layout : { Layout{ 4096, true }, Layout{ 65536, false } })
        {
            std::mt19937 rng (3);
            std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
            std::uniform_real_distribution<float> delay (layout.nearWrap ? 1.0f : 34.0f, 3000.0f);
            std::uniform_int_distribution<int> position (layout.nearWrap ? 0 : 20000,
                                                         layout.nearWrap ? 4095 : 60000);
            const int64_t mask = layout.size - 1;

            for (const int count : { 1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 16 })
            {
                std::vector<std::unique_ptr<KMod_DelayLine>> a, b;
                std::vector<KMod_DelayLine*> lines;
                for (int c = 0; c < count; ++c)
                {
                    a.push_back (std::make_unique<KMod_DelayLine>());
                    b.push_back (std::make_unique<KMod_DelayLine>());
                    a.back()->SetSize (layout.size);
                    b.back()->SetSize (layout.size);
                    // Near the wrap, some start right at it.
                    const int w = layout.nearWrap && c % 2 != 0 ? c : position (rng);
                    a.back()->writeIndex = b.back()->writeIndex = w;
                    for (int k = 0; k < layout.size; ++k)
                        a.back()->buffer[k] = b.back()->buffer[k] = sample (rng);
                    lines.push_back (a.back().get());
                }

                for (int block = 0; block < 6; ++block)
                {
                    std::vector<float> targets ((size_t) count);
                    std::vector<std::vector<float>> outA ((size_t) count, std::vector<float> (32)),
                        outB ((size_t) count, std::vector<float> (32));
                    std::vector<float*> ptrA ((size_t) count);
                    for (int c = 0; c < count; ++c)
                    {
                        targets[(size_t) c] = block == 3 && layout.nearWrap ? 1.0f : delay (rng);
                        ptrA[(size_t) c] = outA[(size_t) c].data();
                    }

                    read (lines.data(), ptrA.data(), targets.data(), count);
                    for (int c = 0; c < count; ++c)
                        b[(size_t) c]->ReadBlockModulated (outB[(size_t) c].data(), 32, 0,
                                                           targets[(size_t) c], 1.0f, 1.0f / 32.0f);

                    for (int c = 0; c < count; ++c)
                    {
                        EXPECT_EQ (outA[(size_t) c], outB[(size_t) c])
                            << count << " lines of " << layout.size << ", line " << c << " block " << block;
                        EXPECT_EQ (a[(size_t) c]->apState[0], b[(size_t) c]->apState[0]);
                        EXPECT_EQ (a[(size_t) c]->tapDelay[0], b[(size_t) c]->tapDelay[0]);
                        a[(size_t) c]->writeIndex = b[(size_t) c]->writeIndex =
                            (a[(size_t) c]->writeIndex - 32) & mask;
                    }
                }
            }
        }
    }
}

TEST (GloamdeepLineReads, FilteredReadsMatchReadThenFilter)
{
    // Reads with their in-loop filters, the orders mixed line by line (high cut first, low cut first,
    // none) or all one order (which the vector path runs without choosing per line), over blocks so
    // every state carries: the same bits as reading, then filtering each line. Near the wrap the
    // vector path falls back; far from it, it runs.
    using Order = KPlug_GloamdeepReadFilters::Order;
    constexpr int kMixed = -1;
    for (const int orders : { kMixed, (int) KPlug_GloamdeepReadFilters::kHighFirst,
                              (int) KPlug_GloamdeepReadFilters::kLowFirst })
        for (const bool nearWrap : { true, false })
        {
            const int size = nearWrap ? 4096 : 65536;
            std::mt19937 rng (5);
            std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
            std::uniform_real_distribution<float> delay (34.0f, 3000.0f);
            std::uniform_int_distribution<int> position (nearWrap ? 0 : 20000, nearWrap ? 4095 : 60000);

            for (const int count : { 2, 7, 14, 16 })
            {
                std::vector<std::unique_ptr<KMod_DelayLine>> a, b;
                std::vector<KMod_DelayLine*> lines;
                KPlug_GloamdeepLowCut lowA[16], lowB[16];
                KPlug_GloamdeepHighCut highA[16], highB[16];
                KPlug_GloamdeepReadFilters filters;
                filters.k = 0.3f;
                for (int c = 0; c < count; ++c)
                {
                    a.push_back (std::make_unique<KMod_DelayLine>());
                    b.push_back (std::make_unique<KMod_DelayLine>());
                    a.back()->SetSize (size);
                    b.back()->SetSize (size);
                    a.back()->writeIndex = b.back()->writeIndex = position (rng);
                    for (int k = 0; k < size; ++k)
                        a.back()->buffer[k] = b.back()->buffer[k] = sample (rng);
                    lines.push_back (a.back().get());
                    lowA[c].a = lowB[c].a = -0.9f - 0.005f * (float) c;
                    if (count == 7)
                    {
                        // Taps other than the engine's 1 and -1 take the general arithmetic.
                        lowA[c].b0 = lowB[c].b0 = 0.75f;
                        lowA[c].b1 = lowB[c].b1 = -0.5f;
                    }
                    filters.order[c] = orders == kMixed ? (Order) (c % 3) : (Order) orders;
                    filters.lowCut[c] = &lowA[c];
                    filters.highCut[c] = &highA[c];
                }

                for (int block = 0; block < 6; ++block)
                {
                    float outA[16][32], outB[16][32];
                    float* rows[16];
                    float targets[16];
                    for (int c = 0; c < count; ++c)
                    {
                        targets[c] = delay (rng);
                        rows[c] = outA[c];
                    }
                    KPlug_GloamdeepReadLines (lines.data(), rows, targets, count, filters);

                    for (int c = 0; c < count; ++c)
                    {
                        b[(size_t) c]->ReadBlockModulated (outB[c], 32, 0, targets[c], 1.0f, 1.0f / 32.0f);
                        if (filters.order[c] == KPlug_GloamdeepReadFilters::kHighFirst)
                        {
                            highB[c].Process (outB[c], 32, 0.3f);
                            lowB[c].Process (outB[c], 32);
                        }
                        else if (filters.order[c] == KPlug_GloamdeepReadFilters::kLowFirst)
                        {
                            lowB[c].Process (outB[c], 32);
                            highB[c].Process (outB[c], 32, 0.3f);
                        }
                        for (int i = 0; i < 32; ++i)
                            ASSERT_EQ (outA[c][i], outB[c][i])
                                << count << " lines of " << size << ", orders " << orders << ", line " << c
                                << " block " << block << " sample " << i;
                        EXPECT_EQ (lowA[c].state, lowB[c].state);
                        EXPECT_EQ (highA[c].state, highB[c].state);
                        EXPECT_EQ (a[(size_t) c]->apState[0], b[(size_t) c]->apState[0]);
                        a[(size_t) c]->writeIndex = b[(size_t) c]->writeIndex =
                            (a[(size_t) c]->writeIndex - 32) & (size - 1);
                    }
                }
            }
        }
}

TEST (GloamdeepLineReads, CoefficientTableIsTheFormulaTheVectorReadsUse)
{
    // The vector reader computes each coefficient instead of looking it up; the table must hold
    // exactly these values, entry by entry, in every line.
    KMod_DelayLine line;
    line.SetSize (1024);
    for (int i = 0; i < 256; ++i)
    {
        const float x = (float) i * (1.0f / 256.0f);
        const float c = (1.0f - x) / (1.0f + x);
        EXPECT_EQ (line.apCoefTable[i], c < 0.99f ? c : 0.99f) << "entry " << i;
    }
}

TEST (GloamdeepLineReads, LockstepFiltersMatchOneSignalAtATime)
{
    // Low cut then high cut, or high cut first, over blocks so the states carry.
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    for (const bool highFirst : { false, true })
    {
        KPlug_GloamdeepLowCut lowA[8], lowB[8];
        KPlug_GloamdeepHighCut highA[8], highB[8];
        for (int g = 0; g < 8; ++g)
            lowA[g].a = lowB[g].a = -0.9f - 0.01f * (float) g;

        for (int block = 0; block < 4; ++block)
        {
            float a[8][32], b[8][32];
            float* rows[8];
            for (int g = 0; g < 8; ++g)
            {
                for (int i = 0; i < 32; ++i)
                    a[g][i] = b[g][i] = sample (rng);
                rows[g] = a[g];
            }
            if (highFirst)
                KPlug_GloamdeepFilterSignals<8, true> (lowA, highA, rows, 32, 0.3f);
            else
                KPlug_GloamdeepFilterSignals<8, false> (lowA, highA, rows, 32, 0.3f);

            for (int g = 0; g < 8; ++g)
            {
                if (highFirst)
                {
                    highB[g].Process (b[g], 32, 0.3f);
                    lowB[g].Process (b[g], 32);
                }
                else
                {
                    lowB[g].Process (b[g], 32);
                    highB[g].Process (b[g], 32, 0.3f);
                }
                for (int i = 0; i < 32; ++i)
                    ASSERT_EQ (a[g][i], b[g][i]) << "signal " << g << " block " << block << " sample " << i;
            }
        }
    }
}
