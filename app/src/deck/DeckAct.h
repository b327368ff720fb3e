#pragma once

namespace kobu::ui::deck
{
/** A press of a deck's controls, as the controls send it with a value to
    whoever drives the deck. */
enum Act : int
{
    Quant = 0,
    LoopLength = 1,
    JumpLength = 2,
    Loop = 3,
    LoopHalf = 4,
    LoopDouble = 5,
    JumpBack = 6,
    JumpForward = 7,
    Edit = 8,
    CueDown = 9,
    CueUp = 10, ///< value 1: released over the play button
};
} // namespace kobu::ui::deck
