#pragma once

// Where the musician is in the window: the screen of players shown (three
// screens of eight), the selected strip row and the edit window's channel.

namespace kobu::ui
{
struct Focus
{
    static constexpr int kRows = 8;

    int screen = 0;            ///< 0..2
    int screenPosition = -1;   ///< the selected strip row 0..7, -1 none
    int editChannel = -1;      ///< the channel the edit window is open on, -1 closed

    /** The player a strip row of the shown screen stands for. */
    int playerOfColumn (int column) const noexcept { return screen * kRows + column; }
    bool isShown (int player) const noexcept { return player / kRows == screen; }
};
} // namespace kobu::ui
