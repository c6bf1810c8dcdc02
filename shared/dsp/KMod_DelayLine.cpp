#include "KMod_DelayLine.h"

#include <algorithm>
#include <iterator>

KMod_DelayLine::KMod_DelayLine (int64_t initialSize)
{
    size = initialSize;
    mask = size - 1;
    buffer = new float[(size_t) size]();
    written = size;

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
    // Filling megabytes in the block that clears would cost that block hundreds of ordinary ones.
    if (! pristine)
    {
        clearedAt = writeIndex & mask;
        written = 0;
    }

    std::fill (std::begin (apState), std::end (apState), 0.0f);
}

void KMod_DelayLine::Extend (int64_t n) noexcept
{
    // How far the write position has come down from where the line was cleared: every slot above it
    // should hold signal by now.
    const int64_t reached = (clearedAt - writeIndex) & mask;
    if (reached > written)
    {
        // Moved on without writing: those slots stay silent, and filling them keeps "written" a count.
        ZeroSlots ((writeIndex + 1) & mask, reached - written);
        written = reached;
    }
    written = std::max (written, reached + n);
}

void KMod_DelayLine::ZeroSlots (int64_t first, int64_t count) noexcept
{
    count = std::min (count, size);
    const int64_t start = first & mask;
    const int64_t head = std::min (count, size - start);
    std::fill (buffer + start, buffer + start + head, 0.0f);
    std::fill (buffer, buffer + (count - head), 0.0f);
}

void KMod_DelayLine::Settle() noexcept
{
    if (Settled())
        return;

    ZeroSlots (clearedAt + 1, size - written);
    written = size;
}

void KMod_DelayLine::SetSize (int64_t n)
{
    if (n == size)
        return;

    // Allocated before the old memory goes: a failed allocation leaves the line as it was.
    float* fresh = new float[(size_t) n]();
    delete[] buffer;
    buffer = fresh;
    size = n;
    mask = n - 1;
    lastWrite = 0;
    writeIndex = 0;
    clearedAt = 0;
    written = size;
    pristine = true;
    std::fill (std::begin (apState), std::end (apState), 0.0f);
}
