#pragma once

#include <cstdint>

namespace kobu
{
/** The machine's total physical memory in bytes (from sysconf), or the value
    a test set with overridePhysicalMemoryForTests. Any thread. */
uint64_t physicalMemoryBytes() noexcept;

/** Makes physicalMemoryBytes report `bytes`; 0 restores the real value. */
void overridePhysicalMemoryForTests (uint64_t bytes) noexcept;

/** The stem router's budget for a machine of `physicalBytes`: a quarter of
    its memory rounded up to a whole MiB, ((MiB as a 32-bit integer) + 1) x
    1 MiB / 4. */
uint64_t stemRouterBudget (uint64_t physicalBytes) noexcept;
} // namespace kobu
