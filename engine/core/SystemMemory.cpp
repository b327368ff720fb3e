/*
 * Reads the machine's physical memory from the system, or takes a value forced by a test, and
 * turns a memory size into a budget of about a quarter of it.
 */
#include "kobu/SystemMemory.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace kobu
{
namespace
{
// Zero means that nothing is forced.
std::atomic<uint64_t> memoryOverride { 0 };
}

uint64_t physicalMemoryBytes() noexcept
{
    if (const auto forced = memoryOverride.load(); forced != 0)
        return forced;
    const long pages = ::sysconf (_SC_PHYS_PAGES);
    const long pageSize = ::sysconf (_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return (uint64_t) pages * (uint64_t) pageSize;
}

void overridePhysicalMemoryForTests (uint64_t bytes) noexcept { memoryOverride.store (bytes); }

uint64_t stemRouterBudget (uint64_t physicalBytes) noexcept
{
    constexpr uint64_t kMiB = 1024 * 1024;
    const auto mib = (uint32_t) std::min<uint64_t> (physicalBytes / kMiB, 0x7fffffff);
    // The added MiB keeps the budget above zero: an unknown size of 0 gives 256 KiB, and 8 GiB
    // gives 8193 MiB / 4.
    return ((uint64_t) mib + 1) * kMiB / 4;
}
} // namespace kobu
