#pragma once

#include <cstdint>

/** Counts what a thread does that a real-time thread must not: allocate, lock a mutex, start a
    process. The test binary replaces the C library's entry points (CallCounters.cpp) when
    KESTRUNE_COUNT_CALLS is 1; sanitizer builds bring their own replacements and leave it 0. */
namespace callcounters
{
struct Counts
{
    uint64_t allocations = 0;
    uint64_t locks = 0;
    uint64_t forks = 0;
};

/** True when the replacements are compiled in and counting works. */
bool available() noexcept;

/** Counts of the calling thread's watched sections, and of forks by any thread. */
Counts snapshot() noexcept;

/** Allocations and locks are counted on this thread while an instance lives. */
class WatchThisThread
{
public:
    WatchThisThread() noexcept;
    ~WatchThisThread();
    WatchThisThread (const WatchThisThread&) = delete;
    WatchThisThread& operator= (const WatchThisThread&) = delete;
};
} // namespace callcounters
