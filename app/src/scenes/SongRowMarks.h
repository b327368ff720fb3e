#pragma once

// The song's FILLS and TRANSITIONS rows and the cells chosen in them, told
// by the numbers of the cells they hold, so that an edit of the grid (a row
// or column moved, added or deleted, a cell renamed or given a player) finds
// them again at their new places. Pure; message thread by its callers.

#include "strips/TrackBuild.h"

#include "kobu/SceneGrid.h"

#include <cstdint>
#include <vector>

namespace kobu::ui
{
/** What the song's rows and chosen cells held when last looked at. */
struct SongRowMarks
{
    std::vector<int32_t> fillsRow, transitionsRow; ///< the numbers of each row's used cells
    int32_t selectedFill = 0;        ///< the chosen fill cell's number, 0 none
    int32_t preparedTransition = 0;  ///< the transition cell on the strips, 0 none
    std::vector<int32_t> transitionCells; ///< per stored transition cell its number, 0 none
};

/** The marks of the song's rows and cells in the grid as it is. */
SongRowMarks markSongRows (const SceneGrid& grid, const BuildState::Song& song);

/** After an edit of the grid, every row and cell found again by its marks
    takes its new index. A row or cell whose marked cells are all gone is
    cleared (-1; a stored transition cell is dropped); a chosen cell goes with
    its row. A row that held no used cell keeps its index while the grid still
    has that row. */
void followSongRows (const SceneGrid& grid, const SongRowMarks& marks, BuildState::Song& song);
} // namespace kobu::ui
