// The engine's saturation on sixteen lanes at once with AVX-512, as a call. A sixteen-lane pass
// costs about what an eight-lane one does, so the AVX2 loops hand two eight-lane saturations to it
// as one call when the processor has AVX-512.

#include "KPlug_DriftloomWideSatInline.h"

#if defined(__x86_64__) || defined(__i386__)
namespace KPlug_DriftloomSimd
{
__attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl,avx512bw"))) void
    SatWide (FloatN<8> a, FloatN<8> b, FloatN<8>& sa, FloatN<8>& sb) noexcept
{
    Wide::SatPair (a, b, sa, sb);
}

__attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl,avx512bw"))) void
    SatWide (FloatN<8> a, FloatN<8> b, FloatN<8> c, FloatN<8> d, FloatN<8>& sa, FloatN<8>& sb, FloatN<8>& sc,
             FloatN<8>& sd) noexcept
{
    const FloatN<8> x[4] = { a, b, c, d };
    FloatN<8> s[4];
    Wide::SatQuad (x, s);
    sa = s[0];
    sb = s[1];
    sc = s[2];
    sd = s[3];
}
} // namespace KPlug_DriftloomSimd
#endif
