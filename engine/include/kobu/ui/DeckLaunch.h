#pragma once

#include <cstdint>

namespace kobu::ui::deck
{
/** When a deck's cues, loops and jumps land: the deck controls send it, the
    deck player keeps it as its launch grid. BAR steps by 4 beats, 1/16 by a
    quarter beat, NOW does not round. No other value is sent. */
enum Launch : int32_t
{
    Bar = 0, ///< on the next bar
    Sixteenth = 1, ///< on the next sixteenth
    Now = 2, ///< at once
};
} // namespace kobu::ui::deck
