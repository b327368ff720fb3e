#pragma once

// Where the scene launches stand: the armed and the playing cell, a fill
// and its return, the song row and its step, the last press on the grid.
// The window's timer lands what it arms; the track building lays its song
// rows beside it.

#include "players/Players.h"

#include "kobu/SceneGrid.h"

#include <array>
#include <cstdint>
#include <limits>

namespace kobu::ui
{
/** The scene launch state the timer lands and the grid arms. */
struct LaunchState
{
    int armedRow = -1, armedCol = -1;
    kobu::SceneScope armedScope = kobu::ScopeWholeMoment;
    int64_t armedBar = -1;
    int playingRow = -1, playingCol = -1;
    kobu::SceneScope returnScope = kobu::ScopeWholeMoment;
    bool fillArmed = false;
    bool fillReturnPending = false;
    int64_t fillReturnBar = -1; ///< the return's bar while the full ring refused it; -1 none
    int interruptedSection = -1;
    bool revertPending = false;
    int revertLaunchCount = 0;
    bool songArmedCell = false;
    int songRow = -1;
    bool songStarted = false; ///< the song row has seen the transport running
    bool holdSection = false; ///< HOLD SECTION: the song stays on its entry
    int songSection = 0;
    int pendingSection = -1;
    int64_t songStartBar = std::numeric_limits<int64_t>::min();
    bool fillHeld = false;
    int64_t holdStartBar = std::numeric_limits<int64_t>::min();
    std::array<int64_t, 2> fillBars { -1, -1 };
    // The last press on the grid, which a drag of the same cell takes back.
    bool pressPending = false;
    int pressRow = -1, pressCol = -1;
    int pressLaunchCount = 0; ///< the engine's launch count at the press
    bool rearmAfterRevert = false;
    int64_t landingBar = -1; ///< landing bar of the last prepared cell
    std::array<bool, Players::kPlayers> followFlags {}; ///< the player's fill came from the follow re-voicing
    std::array<bool, Players::kPlayers> revoicedPlayers {}; ///< the last prepared cell was re-voiced for the player
    bool armedOffGrid = false; ///< the armed cell left the grid and still lands
    int songGridRows = 0; ///< the grid's rows when the song row started
};
} // namespace kobu::ui
