// Ocho's AVX-512 loop with the common range's sixteen-lane saturation inline: a call costs the loop
// every vector register it holds across it. Inlining needs every step of the voice built for
// AVX-512, so this file alone is (the build gives it the AVX-512 flags); nothing here may be
// reached without checking the processor first.

#include "KPlug_DriftloomOcho.h"
#include "KPlug_DriftloomWideSatInline.h"

#if defined(__x86_64__) || defined(__i386__)
namespace KPlug_DriftloomModes
{
namespace
{
/** The loop only runs where the processor has AVX-512. */
struct InlineSaturation
{
    static KPLUG_DRIFTLOOM_INLINE void SatTwo (bool, FloatN<8> b0, FloatN<8> b1, FloatN<8>& t0,
                                               FloatN<8>& t1) noexcept
    {
        KPlug_DriftloomSimd::SatWide (b0, b1, t0, t1);
    }

    static KPLUG_DRIFTLOOM_INLINE void SatFour (bool, const FloatN<8> (&b)[4], FloatN<8> (&t)[4]) noexcept
    {
        // Only the common range inline: the others, rare, would make the loop's code far larger.
        using KPlug_DriftloomSimd::TanhRange;
        if (__builtin_expect (KPlug_DriftloomSimd::SatRange (b) == TanhRange::kBelowOne, 1))
            KPlug_DriftloomSimd::Wide::SatQuadIn<true> (b, t);
        else
            KPlug_DriftloomSimd::SatWide (b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3]);
    }
};
} // namespace

void RunOchoAvx512 (KPlug_Driftloom& e, const float* inL, const float* inR, float* outL, float* outR,
                    int numSamples) noexcept
{
    RunFrameQuadsBody<OchoVoiceOf<InlineSaturation>> (e, inL, inR, outL, outR, numSamples);
}
} // namespace KPlug_DriftloomModes
#endif
