#pragma once

// The song's row, its FILLS and TRANSITIONS rows and the cells chosen in
// them, told by the numbers of the cells they hold, so that an edit of the
// grid (a row or column moved, added or deleted, a cell renamed or given a
// player) finds them again at their new places. The song's own cells are laid
// unused (no number) until the song is captured, so its row and columns are
// also told by the row's name and the cells' names. Pure; message thread by
// its callers.

#include "producer/TrackBuild.h"

#include "kobu/SceneGrid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kobu::ui
{
/** What the song's rows and chosen cells held when last looked at. */
struct SongRowMarks
{
    std::vector<int32_t> songRow, fillsRow, transitionsRow; ///< the numbers of each row's used cells
    std::string songRowName;               ///< the song row's name
    struct SongColumn
    {
        int32_t number = 0; ///< the section cell's number, 0 while unused
        std::string name;   ///< the section cell's name
    };
    std::vector<SongColumn> songColumns;   ///< per section in `Song::columns`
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
    has that row; the song's row, holding none yet, is first looked for by its
    name, and a section's unused cell by its name in that row. */
void followSongRows (const SceneGrid& grid, const SongRowMarks& marks, BuildState::Song& song);
} // namespace kobu::ui
