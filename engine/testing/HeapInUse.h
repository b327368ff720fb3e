#pragma once

// The heap this process holds, for tests that check a step gives back what it
// takes. Under AddressSanitizer the sanitizer's allocator serves every
// allocation and glibc's counters see none of it, so its own count is read.

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own interface; GCC installs no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kobu::test
{
inline std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

/** Heap growth over `times` repetitions of the step, after `warmUp` of them
    have filled whatever caches the step's libraries keep. */
inline std::size_t heapGrowth (const std::function<void()>& step, int times = 200, int warmUp = 10)
{
    for (int i = 0; i < warmUp; ++i)
        step();
    const auto before = heapInUse();
    for (int i = 0; i < times; ++i)
        step();
    const auto after = heapInUse();
    return after > before ? after - before : 0;
}
} // namespace kobu::test
