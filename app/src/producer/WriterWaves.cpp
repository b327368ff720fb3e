#include "producer/AiProducer.h"

#include <algorithm>

// The writers of a landed plan, run in waves on the pool.

namespace kobu::ui
{
bool AiProducer::planWaves ()
{
    // The writers, each once, in the order of its first strip.
    std::vector<int> writers;
    for (const int writer : sheet.writers)
        if (writer >= 0 && writer <= 4
            && std::find (writers.begin (), writers.end (), writer) == writers.end ())
            writers.push_back (writer);
    if (writers.empty ())
        return false;
    {
        std::lock_guard<std::mutex> hold (partsLock);
        firstWaveParts = {};
        writtenParts = {};
    }
    // The writers' own calls are not part of this build yet: the build ends
    // with the plan.
    return false;
}
} // namespace kobu::ui
