#pragma once

// The sample rates a careless host may hand a plug-in that every entry point must refuse, and a
// limit on the address space, as `ulimit -v` sets one, for refusals when memory runs out.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <limits>

namespace kestrune::testsupport
{
inline constexpr double kRefusedRates[] = { 0.0,
                                            -1.0,
                                            std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::infinity(),
                                            -std::numeric_limits<double>::infinity(),
                                            1.0,
                                            7999.0,
                                            768001.0,
                                            1e9 };

/** The lowest and highest rates the plug-ins take. */
inline constexpr double kEndRates[] = { 8000.0, 768000.0 };

/** The address space this process has mapped, in bytes. */
inline rlim_t addressSpaceInUse()
{
    std::ifstream statm ("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * (rlim_t) sysconf (_SC_PAGESIZE);
}

/** Limits the address space to what is mapped now plus headroom while it lives. Sanitizers reserve
    address space of their own, so tests that use it run in plain builds only. */
class TightAddressSpace
{
public:
    explicit TightAddressSpace (rlim_t headroom)
    {
        // Memory an earlier test freed stays in the heap, where a large block could be served from
        // it without mapping anything: large blocks are mapped afresh from now on, so they meet the
        // limit whatever ran before.
        mallopt (M_MMAP_THRESHOLD, 64 * 1024);
        malloc_trim (0);
        getrlimit (RLIMIT_AS, &saved);
        const rlimit tight{ addressSpaceInUse() + headroom, saved.rlim_max };
        applied = setrlimit (RLIMIT_AS, &tight) == 0;
    }
    ~TightAddressSpace() { setrlimit (RLIMIT_AS, &saved); }
    TightAddressSpace (const TightAddressSpace&) = delete;
    TightAddressSpace& operator= (const TightAddressSpace&) = delete;

    bool applied = false;

private:
    rlimit saved{};
};
} // namespace kestrune::testsupport
