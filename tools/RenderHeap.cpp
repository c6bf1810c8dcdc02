#include "RenderHeap.h"

#include <juce_core/juce_core.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// The engines allocate megabytes of delay memory when they are built, and filling it page by page
// costs more than reading and writing a minute of audio. Large blocks are taken from one heap that
// asks for transparent huge pages, so the same memory arrives in a few large pages. Nothing is
// mapped per block or trimmed, so a batch's later files reuse the first one's memory.
void prepareRenderHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;

    constexpr size_t kReserve = (size_t) 64 << 20;
    constexpr uintptr_t kHugePage = (uintptr_t) 2 << 20;

    if (mallopt (M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt (M_TRIM_THRESHOLD, 512 << 20) == 0
        || mallopt (M_TOP_PAD, (int) kReserve) == 0)
        return;

    // More than the heap has left, so it grows by the reserve now; nothing past the block is touched.
    void* volatile probe = malloc (1 << 20);
    const auto from = ((uintptr_t) probe + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (uintptr_t) sbrk (0) & ~(kHugePage - 1);
    free (probe);

    if (probe == nullptr || to <= from)
        return;

    madvise ((void*) from, to - from, MADV_HUGEPAGE);

    // The heap below the first huge-page boundary can only have small pages. Taking it now, never
    // touched, makes the engines' blocks start at the boundary. It is reused, so it is never freed.
    static void* belowBoundary = malloc (from - (uintptr_t) probe - 2 * sizeof (size_t));
    juce::ignoreUnused (belowBoundary);
#endif
}
