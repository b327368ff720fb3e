/*
 * Counts heap allocations and frees by passing global operator new and delete, or a sanitizer's
 * allocator hooks, through noteAllocation and noteFree. Those raise thread-local totals while the
 * calling thread is armed, and shared atomic totals while a name prefix is set and the thread
 * matches it. The totals are not reset: a ScopedAllocationCounter remembers them at construction
 * and reports the difference. A counter made without a prefix therefore has to be read on the
 * thread that made it.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/prctl.h>

namespace
{
thread_local bool armed = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;
// The counter over named threads: its prefix while armed, its own thread.
std::atomic<const char*> namedPrefix { nullptr };
// Lets the thread that made a named counter be counted whatever its own name is.
thread_local bool namedOwner = false;
std::atomic<std::size_t> namedAllocations { 0 };
std::atomic<std::size_t> namedFrees { 0 };

// Runs on every allocation and every non-null free, so the prefix is tested first and the system
// call is spared while no named counter lives. Linux keeps at most 15 characters of a thread name,
// so a longer prefix matches none; the 12 of "kobu-strips-" leave three for a suffix.
bool watchedByName() noexcept
{
    const char* prefix = namedPrefix.load (std::memory_order_acquire);
    if (prefix == nullptr)
        return false;
    if (namedOwner)
        return true;
    // The calling thread's own name, by a system call that allocates nothing.
    char name[17] {};
    return ::prctl (PR_GET_NAME, name) == 0 && std::strncmp (name, prefix, std::strlen (prefix)) == 0;
}

void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
    if (watchedByName())
        namedAllocations.fetch_add (1, std::memory_order_relaxed);
}

void noteFree (const volatile void* p) noexcept
{
    if (p != nullptr)
    {
        if (armed)
            ++frees;
        if (watchedByName())
            namedFrees.fetch_add (1, std::memory_order_relaxed);
    }
}

#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
void countedFree (void* p) noexcept
{
    noteFree (p);
    std::free (p);
}

void* countedAlloc (std::size_t size)
{
    // Noted before malloc, so an attempt that ends in bad_alloc counts too.
    noteAllocation();
    // malloc (0) may return null, which would pass for a failure here.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    auto a = static_cast<std::size_t> (align);
    if (a < sizeof (void*))
        a = sizeof (void*);
    // Rounded up to a multiple of the alignment, as C11 asks of aligned_alloc: 20 bytes at
    // alignment 16 become 32. A size of 0 stays 0 and is raised to one alignment below.
    size = (size + a - 1) / a * a;
    if (size == 0)
        size = a;
    if (void* p = std::aligned_alloc (a, size))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

namespace kobu::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocations), startFrees (frees), wasArmed (armed)
{
    armed = true;
}

ScopedAllocationCounter::ScopedAllocationCounter (ThreadsNamed threads) noexcept
    : startCount (namedAllocations.load()), startFrees (namedFrees.load()), wasArmed (armed), namedThreads (true)
{
    namedOwner = true;
    // Only the pointer is kept, so the prefix text has to outlive the counter; a literal does.
    namedPrefix.store (threads.prefix, std::memory_order_release);
}

// Putting back the state found at construction, rather than false, keeps an outer counter counting
// after an inner one ends.
ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    if (namedThreads)
    {
        namedPrefix.store (nullptr, std::memory_order_release);
        namedOwner = false;
    }
    else
        armed = wasArmed;
}

std::size_t ScopedAllocationCounter::count() const noexcept
{
    return (namedThreads ? namedAllocations.load() : allocations) - startCount;
}

std::size_t ScopedAllocationCounter::freeCount() const noexcept
{
    return (namedThreads ? namedFrees.load() : frees) - startFrees;
}
} // namespace kobu::test

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer brings its own allocator and its own operator new and delete,
// which check every pairing of new with delete: replacing them would blind
// those checks. Its allocation and free hooks count instead, and see malloc
// and free as well.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));
namespace
{
void countSanitizerAlloc (const volatile void*, std::size_t) noexcept { noteAllocation(); }
void countSanitizerFree (const volatile void* p) noexcept { noteFree (p); }
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countSanitizerAlloc, countSanitizerFree);
} // namespace
#else
void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // countedAlloc reports failure by throwing, while the nothrow form owes its caller a null
    // pointer.
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
// Every form of delete can end in std::free, which takes memory from malloc and aligned_alloc
// alike; size and alignment are not needed.
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
#endif
