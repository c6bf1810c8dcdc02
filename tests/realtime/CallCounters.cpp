#include "CallCounters.h"

#include <atomic>

#if KESTRUNE_COUNT_CALLS

#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

// glibc's own allocator entry points: forwarding to them needs no symbol lookup, which could
// itself allocate.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    // The mutex functions' own glibc entry points under their old version names: reached without a
    // symbol lookup, which would lock a mutex of its own.
    int kestrune_real_mutex_lock (pthread_mutex_t*);
    int kestrune_real_mutex_trylock (pthread_mutex_t*);
    int kestrune_real_rwlock_rdlock (pthread_rwlock_t*);
    int kestrune_real_rwlock_wrlock (pthread_rwlock_t*);
}

__asm__(".symver kestrune_real_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver kestrune_real_mutex_trylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver kestrune_real_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver kestrune_real_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

namespace
{
thread_local int watchDepth = 0;
std::atomic<uint64_t> allocations{ 0 };
std::atomic<uint64_t> locks{ 0 };
std::atomic<uint64_t> forks{ 0 };

// Set by a debugger (or KESTRUNE_TRAP_CALLS=1) to stop at the first counted call and show who made it.
const bool trapCalls = std::getenv ("KESTRUNE_TRAP_CALLS") != nullptr;

void noteAllocation() noexcept
{
    if (watchDepth > 0)
    {
        if (trapCalls)
            __builtin_trap();
        allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

void noteLock() noexcept
{
    if (watchDepth > 0)
    {
        if (trapCalls)
            __builtin_trap();
        locks.fetch_add (1, std::memory_order_relaxed);
    }
}

template <typename Function>
Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C"
{
    void* malloc (size_t n)
    {
        noteAllocation();
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        noteAllocation();
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }

    void* memalign (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** result, size_t alignment, size_t n)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, n);
        return *result != nullptr ? 0 : 12;
    }

    void free (void* p) { __libc_free (p); }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        return kestrune_real_mutex_lock (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        noteLock();
        return kestrune_real_mutex_trylock (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteLock();
        return kestrune_real_rwlock_rdlock (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteLock();
        return kestrune_real_rwlock_wrlock (l);
    }

    pid_t fork()
    {
        forks.fetch_add (1);
        static auto real = next<pid_t (*)()> ("fork");
        return real();
    }

    // vfork's child would run on this wrapper's stack frame; an ordinary fork is the safe stand-in.
    pid_t vfork() { return fork(); }

    int posix_spawn (pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
    {
        forks.fetch_add (1);
        static auto real =
            next<int (*) (pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const[], char* const[])> ("posix_spawn");
        return real (pid, path, actions, attributes, argv, envp);
    }

    int posix_spawnp (pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                      const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
    {
        forks.fetch_add (1);
        static auto real =
            next<int (*) (pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const[], char* const[])> ("posix_spawnp");
        return real (pid, file, actions, attributes, argv, envp);
    }
}

// C++ allocations go through malloc above, so operator new needs no replacement of its own.

namespace callcounters
{
bool available() noexcept { return true; }

Counts snapshot() noexcept { return { allocations.load(), locks.load(), forks.load() }; }

WatchThisThread::WatchThisThread() noexcept { ++watchDepth; }
WatchThisThread::~WatchThisThread() { --watchDepth; }
} // namespace callcounters

#else

namespace callcounters
{
bool available() noexcept { return false; }
Counts snapshot() noexcept { return {}; }
WatchThisThread::WatchThisThread() noexcept {}
WatchThisThread::~WatchThisThread() {}
} // namespace callcounters

#endif
