#pragma once

/** First-order low cut y[n] = b0 x[n] + s, s = b1 x[n] - a y[n], with its own state per signal. */
struct KPlug_GloamdeepLowCut
{
    float b0 = 1.0f;
    float b1 = -1.0f;
    float a = 0.0f;
    /** Carried from block to block. */
    float state = 0.0f;

    /** Filters n samples in place. */
    void Process (float* x, int n) noexcept
    {
        float s = state;
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            const float y = b0 * in + s;
            s = b1 * in - a * y;
            x[i] = y;
        }
        state = s;
    }
};

/** One-pole high cut z = z (1 - k) + x k, with its own state per signal. */
struct KPlug_GloamdeepHighCut
{
    /** Carried from block to block. */
    float state = 0.0f;

    /** Filters n samples in place with coefficient k. */
    void Process (float* x, int n, float k) noexcept
    {
        const float keep = 1.0f - k;
        float z = state;
        for (int i = 0; i < n; ++i)
        {
            z = z * keep + x[i] * k;
            x[i] = z;
        }
        state = z;
    }
};

/** Filters count <= 16 signals of n <= 32 samples in place, signal g through lowCut[g] and highCut[g]:
    low cut then high cut, or high cut first. Each filter is a serial recursion, so the signals run in
    lockstep for the CPU to overlap them; the results equal filtering one signal after another.
    Always inlined, so a caller's AVX2 copy runs it in the same encoding: called out of line from
    there it ran several times slower. */
template <int Count, bool HighFirst>
__attribute__ ((always_inline)) inline void
    KPlug_GloamdeepFilterSignals (KPlug_GloamdeepLowCut* lowCut, KPlug_GloamdeepHighCut* highCut,
                                  float* const* x, int n, float k) noexcept
{
    const float keep = 1.0f - k;
    float b0[Count], b1[Count], a[Count], s[Count], z[Count];
    for (int g = 0; g < Count; ++g)
    {
        b0[g] = lowCut[g].b0;
        b1[g] = lowCut[g].b1;
        a[g] = lowCut[g].a;
        s[g] = lowCut[g].state;
        z[g] = highCut[g].state;
    }

    for (int i = 0; i < n; ++i)
    {
        for (int g = 0; g < Count; ++g)
        {
            float v = x[g][i];
            if (HighFirst)
            {
                z[g] = z[g] * keep + v * k;
                v = z[g];
            }
            const float y = b0[g] * v + s[g];
            s[g] = b1[g] * v - a[g] * y;
            v = y;
            if (! HighFirst)
            {
                z[g] = z[g] * keep + v * k;
                v = z[g];
            }
            x[g][i] = v;
        }
    }

    for (int g = 0; g < Count; ++g)
    {
        lowCut[g].state = s[g];
        highCut[g].state = z[g];
    }
}
