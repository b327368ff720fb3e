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
    counter made with AllThreads watches every thread of the process instead,
    for paths that run on several threads at once (the parallel strip render):
    nothing else may run meanwhile. */
class ScopedAllocationCounter
{
public:
    struct AllThreads
    {
    };

    ScopedAllocationCounter() noexcept;
    explicit ScopedAllocationCounter (AllThreads) noexcept;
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
    bool everyThread = false;
};
} // namespace kobu::test
