#pragma once

#include <cstdint>

namespace kobu::ui
{
/** What a player's stem picker shows; compared field by field. */
struct StemState
{
    bool available = false;   ///< the player can play stems; else nothing is drawn or claimed
    int32_t mask = 0;         ///< stems chosen, 0 = the whole sample
    int32_t soundingMask = 0; ///< stems the audio thread plays now
    int32_t readyChunks = 0;  ///< blocks of the current stem set separated so far
    int32_t totalChunks = 0;
    bool preparing = false;   ///< the stem model is still being prepared
    bool memoryFull = false;  ///< the request waits for memory
    bool failed = false;      ///< making the stems failed

    bool operator== (const StemState& o) const noexcept
    {
        return available == o.available && mask == o.mask && soundingMask == o.soundingMask
               && readyChunks == o.readyChunks && totalChunks == o.totalChunks && preparing == o.preparing
               && memoryFull == o.memoryFull && failed == o.failed;
    }
    bool operator!= (const StemState& o) const noexcept { return ! (*this == o); }
};
} // namespace kobu::ui
