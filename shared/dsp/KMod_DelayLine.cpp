#include "KMod_DelayLine.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace
{
/** Colours of the buffers' starts, in cache lines: spread over one way of a 64 KB-per-way cache. */
constexpr int64_t kColours = 1024;
constexpr int64_t kFloatsPerCacheLine = 16;

/** The next line's lead-in in samples: consecutive lines far apart, every colour in turn. */
int64_t NextLeadIn() noexcept
{
    static std::atomic<uint32_t> made{ 0 };
    const uint32_t colour = (made.fetch_add (1, std::memory_order_relaxed) * 389u) % (uint32_t) kColours;
    return (int64_t) colour * kFloatsPerCacheLine;
}
} // namespace

KMod_DelayLine::KMod_DelayLine (int64_t initialSize)
{
    size = initialSize;
    mask = size - 1;
    Allocate (size);
    written = size;

    std::fill (std::begin (tapDelay), std::end (tapDelay), 100.0f);

    for (int i = 0; i < 256; ++i)
    {
        const float c = (1.0f - (float) i / 256.0f) / (1.0f + (float) i / 256.0f);
        apCoefTable[i] = c >= 0.99f ? 0.99f : c;
    }
}

KMod_DelayLine::~KMod_DelayLine() { delete[] storage; }

void KMod_DelayLine::Allocate (int64_t n)
{
    // Only the buffer is filled: the pages of the lead-in before it are never touched, so they take
    // address space but no memory.
    const int64_t leadIn = NextLeadIn();
    float* fresh = new float[(size_t) (leadIn + n)];
    std::fill (fresh + leadIn, fresh + leadIn + n, 0.0f);
    delete[] storage;
    storage = fresh;
    buffer = fresh + leadIn;
}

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
    Allocate (n);
    size = n;
    mask = n - 1;
    lastWrite = 0;
    writeIndex = 0;
    clearedAt = 0;
    written = size;
    pristine = true;
    std::fill (std::begin (apState), std::end (apState), 0.0f);
}
