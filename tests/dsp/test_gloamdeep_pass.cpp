#include "test_gloamdeep_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gloamdeep_test;

namespace
{
constexpr int kLength = 4096;

/** Busy settings: modulation, spread, density and feedback all active. */
Settings Busy (int mode)
{
    Settings s;
    s.mode = mode;
    s.mix = 50.0f;
    s.delayMs = 40.0f;
    s.warp = 40.0f;
    s.feedback = 70.0f;
    s.density = 60.0f;
    s.modDepth = 50.0f;
    s.lowCut = 200.0f;
    s.highCut = 8000.0f;
    return s;
}
} // namespace

TEST (GloamdeepPass, MixZeroPassesTheInputBitExact)
{
    const auto inL = Noise (kLength, 1);
    const auto inR = Noise (kLength, 2);
    for (const int mode : { Engine::kGemini, Engine::kHydra, Engine::kLyra, Engine::kScorpio })
        for (const int block : { 1, 31, 512 })
        {
            auto s = Busy (mode);
            s.mix = 0.0f;
            auto e = MakeEngine (s);
            const auto out = RunEngine (*e, inL, inR, block);
            EXPECT_EQ (out.left, inL) << "mode " << mode << " block " << block;
            EXPECT_EQ (out.right, inR) << "mode " << mode << " block " << block;
        }
}

TEST (GloamdeepPass, WetPathRunsOneBlockBehindTheInput)
{
    // Delay 0 and no modulation: the shortest line delay is 1 sample, so an impulse comes back
    // 32 + 1 samples later, whatever its position inside a block.
    for (const int at : { 100, 127, 128, 131 })
    {
        Settings s;
        s.delayMs = 0.0f;
        auto e = MakeEngine (s);
        const auto in = Impulse (1024, at);
        const auto out = RunEngine (*e, in, in, 64);
        EXPECT_LT (PeakAbs (out.left, 0, at + 33), 1e-6f) << "impulse at " << at;
        EXPECT_LT (PeakAbs (out.right, 0, at + 33), 1e-6f) << "impulse at " << at;
        EXPECT_GT (std::fabs (out.left[(size_t) at + 33]), 1.0f) << "impulse at " << at;
        EXPECT_GT (std::fabs (out.right[(size_t) at + 33]), 1.0f) << "impulse at " << at;
    }
}

TEST (GloamdeepPass, HostBufferSizesDoNotChangeTheOutput)
{
    const auto inL = Noise (kLength, 3);
    const auto inR = Noise (kLength, 4);
    for (const int mode : { Engine::kGemini, Engine::kCirrusMajor })
    {
        auto reference = MakeEngine (Busy (mode));
        const auto expected = RunEngine (*reference, inL, inR, kLength);

        for (const int block : { 1, 7, 31, 32, 33, 4096 })
        {
            auto e = MakeEngine (Busy (mode));
            const auto out = RunEngine (*e, inL, inR, block);
            EXPECT_EQ (out.left, expected.left) << "mode " << mode << " block " << block;
            EXPECT_EQ (out.right, expected.right) << "mode " << mode << " block " << block;
        }
    }
}

TEST (GloamdeepPass, OneSampleBuffersStepOneSampleAndRunTheNetworkOnTheThirtySecond)
{
    auto e = MakeEngine (Busy (Engine::kGemini));
    const auto noise = Noise (64, 5);
    float l = 0.0f, r = 0.0f;
    for (int t = 0; t < 64; ++t)
    {
        const float wetBefore = e->ioL[0];
        l = r = noise[(size_t) t];
        e->ProcessHostBuffer (&l, &r, &l, &r, 1, true);
        EXPECT_EQ (e->ioPos, (t + 1) % 32);
        if ((t + 1) % 32 != 0)
        {
            // Until the block completes, io holds the gathered input.
            EXPECT_EQ (e->ioL[t % 32], noise[(size_t) t]);
        }
        else
        {
            EXPECT_NE (e->ioL[0], wetBefore);
        }
    }
}

TEST (GloamdeepPass, ChannelLayouts)
{
    const auto left = Noise (kLength, 6);
    const auto right = Noise (kLength, 7);

    // Reference: stereo with the left input on both channels.
    auto stereoEngine = MakeEngine (Busy (Engine::kGemini));
    const auto dual = RunEngine (*stereoEngine, left, left);

    // Mono in, stereo out: both engine inputs read channel 0, processed in place.
    {
        auto e = MakeEngine (Busy (Engine::kGemini));
        auto ch0 = left;
        std::vector<float> ch1 (kLength, 0.0f);
        for (int t = 0; t < kLength; t += 256)
            e->ProcessHostBuffer (ch0.data() + t, ch0.data() + t, ch0.data() + t, ch1.data() + t, 256, true);
        EXPECT_EQ (ch0, dual.left);
        EXPECT_EQ (ch1, dual.right);
    }

    // Stereo in, mono out: the one channel ends up holding the right output.
    {
        auto reference = MakeEngine (Busy (Engine::kGemini));
        const auto stereo = RunEngine (*reference, left, right);
        auto e = MakeEngine (Busy (Engine::kGemini));
        auto ch0 = left;
        auto ch1 = right;
        for (int t = 0; t < kLength; t += 256)
            e->ProcessHostBuffer (ch0.data() + t, ch1.data() + t, ch0.data() + t, ch0.data() + t, 256, true);
        EXPECT_EQ (ch0, stereo.right);
    }

    // Mono to mono.
    {
        auto e = MakeEngine (Busy (Engine::kGemini));
        auto ch0 = left;
        for (int t = 0; t < kLength; t += 256)
            e->ProcessHostBuffer (ch0.data() + t, ch0.data() + t, ch0.data() + t, ch0.data() + t, 256, true);
        EXPECT_EQ (ch0, dual.right);
    }
}

TEST (GloamdeepPass, WidthSwapsAndBlendsTheChannels)
{
    // Left-only input into Gemini at Density 0: the network's right result is silent, so the output
    // channels show the direct and cross gains.
    auto in = Impulse (8192, 200);
    const std::vector<float> silence (in.size(), 0.0f);
    struct Case
    {
        float width;
        float direct;
        float cross;
    };
    const Case cases[] = { { 100.0f, 1.0f, 0.0f },
                           { -100.0f, 0.0f, 1.0f },
                           { 0.0f, 0.70710677f, 0.70710677f } };

    Settings s;
    auto reference = MakeEngine (s);
    const auto wet = RunEngine (*reference, in, silence);
    for (const auto& c : cases)
    {
        s.width = c.width;
        auto e = MakeEngine (s);
        const auto out = RunEngine (*e, in, silence);
        for (size_t i = 300; i < in.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], wet.left[i] * c.direct, 1e-6f)
                << "width " << c.width << " sample " << i;
            ASSERT_NEAR (out.right[i], wet.left[i] * c.cross, 1e-6f)
                << "width " << c.width << " sample " << i;
        }
    }
}

TEST (GloamdeepPass, SafetyMuteSilencesBothChannelsAboveTwelveDecibels)
{
    struct Case
    {
        float left, right;
        bool hostReady;
        bool muted;
    };
    const Case cases[] = {
        { 3.9f, 3.9f, true, false },                                // +11.8 dBFS passes
        { 4.0f, 0.0f, true, true },                                 // one hot channel mutes both
        { 0.0f, -4.2f, true, true },   { 4.0f, 0.1f, false, true }, // the unprocessed copy is tested too
        { 3.9f, -3.9f, false, false },
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.mix = 0.0f;
        auto e = MakeEngine (s);
        std::vector<float> l (256, c.left), r (256, c.right);
        e->ProcessHostBuffer (l.data(), r.data(), l.data(), r.data(), 256, c.hostReady);
        EXPECT_EQ (l, std::vector<float> (256, c.muted ? 0.0f : c.left)) << c.left << " / " << c.right;
        EXPECT_EQ (r, std::vector<float> (256, c.muted ? 0.0f : c.right)) << c.left << " / " << c.right;
    }

    // RMS, not peak: one loud sample in a quiet buffer passes.
    std::vector<float> l (512, 0.01f), r (512, 0.01f);
    l[100] = 50.0f;
    EXPECT_FALSE (Engine::ApplySafetyMute (l.data(), r.data(), 512));
    l[101] = 50.0f;
    l[102] = 50.0f;
    l[103] = 50.0f;
    l[104] = 50.0f;
    l[105] = 50.0f;
    l[106] = 50.0f;
    EXPECT_TRUE (Engine::ApplySafetyMute (l.data(), r.data(), 512));
    EXPECT_FALSE (Engine::ApplySafetyMute (l.data(), r.data(), 0));

    // A NaN or infinity anywhere is a runaway as well and never reaches the host.
    for (float bad : { std::nanf (""), INFINITY })
    {
        std::vector<float> a (64, 0.01f), b (64, 0.01f);
        b[10] = bad;
        EXPECT_TRUE (Engine::ApplySafetyMute (a.data(), b.data(), 64)) << bad;
        EXPECT_EQ (a, std::vector<float> (64, 0.0f));
        EXPECT_EQ (b, std::vector<float> (64, 0.0f));
    }
}

TEST (GloamdeepPass, NotReadyCopiesTheInputAndLeavesTheEngineAlone)
{
    auto e = MakeEngine (Busy (Engine::kGemini));
    const auto in = Noise (100, 8);
    auto ch0 = in;
    std::vector<float> ch1 (100, 0.0f);
    e->ProcessHostBuffer (ch0.data(), ch0.data(), ch0.data(), ch1.data(), 100, false);
    EXPECT_EQ (ch0, in);
    EXPECT_EQ (ch1, in);
    EXPECT_EQ (e->ioPos, 0);

    e->modeStable = 0;
    auto l = in;
    auto r = in;
    e->ProcessHostBuffer (l.data(), r.data(), l.data(), r.data(), 100, true);
    EXPECT_EQ (l, in);
    EXPECT_EQ (e->ioPos, 0);
}

TEST (GloamdeepPass, ModesPastTheListRunSagittarius)
{
    const auto inL = Noise (kLength, 9);
    const auto inR = Noise (kLength, 10);
    auto reference = MakeEngine (Busy (Engine::kSagittarius));
    const auto expected = RunEngine (*reference, inL, inR);
    for (const int mode : { 21, 22, 23 })
    {
        auto s = Busy (Engine::kGemini);
        auto e = MakeEngine (s);
        SetMode (*e, mode);
        const auto out = RunEngine (*e, inL, inR);
        EXPECT_EQ (out.left, expected.left) << "mode " << mode;
        EXPECT_EQ (out.right, expected.right) << "mode " << mode;
    }
}
