#pragma once

// The heap this process holds, for tests that check a step gives back what it
// takes. Under AddressSanitizer the sanitizer's allocator serves every
// allocation and glibc's counters see none of it, so its own count is read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    have filled whatever caches the step's libraries keep: the least of
    `rounds` such measurements. A library may keep a buffer over a few steps
    and give it back at a later one (the model runtime's sessions do, up to
    half a megabyte), which a single round counts as growth; a leak grows in
    every round. */
inline std::size_t heapGrowth (const std::function<void()>& step, int times = 200, int warmUp = 10, int rounds = 3)
{
    for (int i = 0; i < warmUp; ++i)
        step();
    std::size_t least = SIZE_MAX;
    for (int round = 0; round < rounds && least > 0; ++round)
    {
        const auto before = heapInUse();
        for (int i = 0; i < times; ++i)
            step();
        const auto after = heapInUse();
        least = std::min (least, after > before ? after - before : 0);
    }
    return least;
}
} // namespace kobu::test
