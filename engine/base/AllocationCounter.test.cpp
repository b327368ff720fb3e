// The shared allocation counter: it must see every kind of heap allocation,
// in sanitizer builds (through the sanitizer's own allocator) as in others,
// or every "does not allocate" test would pass without looking.
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
struct alignas (64) Wide
{
    float v[16];
};

// Keeps the compiler from leaving out a new that is deleted at once.
void* volatile escape = nullptr;

TEST (AllocationCounter, SeesEveryKindOfNewOnItsOwnThreadOnly)
{
    std::size_t inInner = 0, inOuter = 0, afterThread = 0;
    {
        kobu::test::ScopedAllocationCounter outer;
        {
            kobu::test::ScopedAllocationCounter inner;
            auto* i = new int (3);
            escape = i;
            delete i;
            auto* c = new char[40];
            escape = c;
            delete[] c;
            auto* w = new Wide;
            escape = w;
            delete w;
            auto* d = new (std::nothrow) double;
            escape = d;
            delete d;
            auto shared = std::make_shared<std::vector<int>> (100);
            escape = shared.get();
            inInner = inner.count();
        }
        inOuter = outer.count();

        std::thread other (
            []
            {
                for (int k = 0; k < 100; ++k)
                {
                    auto* i = new int (k);
                    escape = i;
                    delete i;
                }
            });
        other.join();
        afterThread = outer.count();
    }
    EXPECT_EQ (inInner, 6u);
    EXPECT_EQ (inOuter, 6u) << "counters nest";
    EXPECT_LT (afterThread - inOuter, 100u) << "another thread's allocations are not counted (starting it may be)";
}
} // namespace
