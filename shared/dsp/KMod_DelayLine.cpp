#include "KMod_DelayLine.h"

#include <algorithm>
#include <iterator>

KMod_DelayLine::KMod_DelayLine (int64_t initialSize)
{
    size = initialSize;
    mask = size - 1;
    buffer = new float[(size_t) size]();

    std::fill (std::begin (tapDelay), std::end (tapDelay), 100.0f);

    for (int i = 0; i < 256; ++i)
    {
        const float c = (1.0f - (float) i / 256.0f) / (1.0f + (float) i / 256.0f);
        apCoefTable[i] = c >= 0.99f ? 0.99f : c;
    }
}

KMod_DelayLine::~KMod_DelayLine() { delete[] buffer; }

void KMod_DelayLine::Clear() noexcept
{
    if (size > 0)
        std::fill (buffer, buffer + size, 0.0f);

    std::fill (std::begin (apState), std::end (apState), 0.0f);
}

void KMod_DelayLine::SetSize (int64_t n)
{
    if (n == size)
        return;

    delete[] buffer;
    size = n;
    buffer = new float[(size_t) size]();
    mask = n - 1;
    lastWrite = 0;
    writeIndex = 0;
    std::fill (std::begin (apState), std::end (apState), 0.0f);
}
