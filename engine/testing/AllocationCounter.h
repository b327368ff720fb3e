#pragma once

#include <cstddef>

namespace kobu::test
{
/** Counts heap allocations made on the calling thread while it lives.

    Every test program links a replacement of the global operator new that
    consults this counter, so a test can prove that a real-time path does not
    allocate:

        {
            kobu::test::ScopedAllocationCounter allocations;
            rig.render (...);
            EXPECT_EQ (allocations.count(), 0u);
        }

    Only the thread that created the counter is watched; counters nest. A
    counter made with ThreadsNamed watches, besides the thread that created
    it, every thread whose name begins with the prefix, for paths that run on
    several threads at once (the parallel strip render's "kobu-strips-"): what
    other threads of the process do meanwhile (a runtime library's own
    housekeeping, a thread an earlier test left) is not counted. One such
    counter at a time. */
class ScopedAllocationCounter
{
public:
    struct ThreadsNamed
    {
        const char* prefix;
    };

    ScopedAllocationCounter() noexcept;
    explicit ScopedAllocationCounter (ThreadsNamed) noexcept;
    ~ScopedAllocationCounter() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations (new, new[], malloc through operator new) since construction. */
    std::size_t count() const noexcept;

    /** Frees through operator delete of a non-null pointer since
        construction. Under a sanitizer, which keeps its own delete, always 0. */
    std::size_t freeCount() const noexcept;

private:
    std::size_t startCount;
    std::size_t startFrees;
    bool wasArmed;
    bool namedThreads = false;
};
} // namespace kobu::test
