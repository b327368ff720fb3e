/*
 * Checks that a song's rows, columns and chosen cells are found again after an edit of the grid.
 * Each test lays out a grid and a song, takes the marks, applies one edit and lets followSongRows
 * correct the song, then compares the indices. The cases cover numbered cells, rows with nothing
 * but an index, and a song row told by names before it is captured and by numbers afterwards.
 */
#include "scenes/SongRowMarks.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using kobu::SceneGrid;
using kobu::ui::BuildState;

/** Five rows: the song on row 1, FILLS on row 2 (cells 1 and 2 used, cell 2
    chosen), TRANSITIONS on row 3 (cell 0 on the strips, transition cells
    {3,0} and {3,1}); every used cell numbered. */
struct Fixture
{
    SceneGrid grid;
    BuildState::Song song;

    Fixture()
    {
        int number = 1;
        // Numbers follow the order of the calls, so the six cells get 1 to 6: the chosen fill at
        // (2, 2) is 4 and the transition on the strips at (3, 0) is 5.
        const auto use = [&] (int row, int col) {
            auto* cell = grid.cell (row, col);
            cell->used = true;
            cell->fill = row >= 2;
            cell->number = number++;
        };
        use (1, 0);
        use (1, 1);
        use (2, 1);
        use (2, 2);
        use (3, 0);
        use (3, 1);
        song.row = 1;
        song.fillsRow = 2;
        song.selectedFill = 2;
        song.transitionsRow = 3;
        song.preparedTransition = 0;
        song.transitionCells = { { 3, 0, 0 }, { 3, 1, 1 } };
    }
};

// Leaves out the third value of a transition cell, so that the checks compare places only, in
// their stored order.
std::vector<std::pair<int, int>> cellsOf (const BuildState::Song& song)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& t : song.transitionCells)
        out.emplace_back (t.row, t.col);
    return out;
}
} // namespace

TEST (SongRowMarks, AnEditFollowsTheRowsAndCellsToTheirNewPlaces)
{
    using Cells = std::vector<std::pair<int, int>>;
    // Moving column 2 to 0 pushes columns 0 and 1 to 1 and 2, which puts the chosen fill at 0 and
    // the transitions at 1 and 2. Deleting column 1 removes cells 3 and 6: FILLS is then found by
    // cell 4, which slides to column 1, and one transition is left.
    const struct
    {
        const char* edit;
        std::function<void (SceneGrid&)> apply;
        int fillsRow, selectedFill, transitionsRow, prepared;
        Cells transitions;
    } cases[] = {
        { "rename a cell", [] (SceneGrid& g) { g.cell (2, 2)->name = "BIG FILL"; }, 2, 2, 3, 0, { { 3, 0 }, { 3, 1 } } },
        { "a column's length", [] (SceneGrid& g) { g.launchOrders[1] = { { 0, 4 }, { 1, 8 } }; }, 2, 2, 3, 0,
          { { 3, 0 }, { 3, 1 } } },
        { "a player dropped on a cell", [] (SceneGrid& g) { g.cell (2, 1)->running[4] = true; }, 2, 2, 3, 0,
          { { 3, 0 }, { 3, 1 } } },
        { "FILLS moved above the song", [] (SceneGrid& g) { g.moveRow (2, 0); }, 0, 2, 3, 0, { { 3, 0 }, { 3, 1 } } },
        { "a row added above", [] (SceneGrid& g) { g.insertRow (0); }, 3, 2, 4, 0, { { 4, 0 }, { 4, 1 } } },
        { "the chosen fill's column moved", [] (SceneGrid& g) { g.moveColumn (2, 0); }, 2, 0, 3, 1,
          { { 3, 1 }, { 3, 2 } } },
        { "FILLS deleted", [] (SceneGrid& g) { g.deleteRow (2); }, -1, -1, 2, 0, { { 2, 0 }, { 2, 1 } } },
        { "TRANSITIONS deleted", [] (SceneGrid& g) { g.deleteRow (3); }, 2, 2, -1, -1, {} },
        { "the chosen fill's column deleted", [] (SceneGrid& g) { g.deleteColumn (2); }, 2, -1, 3, 0,
          { { 3, 0 }, { 3, 1 } } },
        { "one transition's column deleted", [] (SceneGrid& g) { g.deleteColumn (1); }, 2, 1, 3, 0, { { 3, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        Fixture f;
        // The marks must be taken before the edit, while the song's indices still fit the grid.
        const auto marks = kobu::ui::markSongRows (f.grid, f.song);
        c.apply (f.grid);
        kobu::ui::followSongRows (f.grid, marks, f.song);
        EXPECT_EQ (f.song.fillsRow, c.fillsRow);
        EXPECT_EQ (f.song.selectedFill, c.selectedFill);
        EXPECT_EQ (f.song.transitionsRow, c.transitionsRow);
        EXPECT_EQ (f.song.preparedTransition, c.prepared);
        EXPECT_EQ (cellsOf (f.song), c.transitions);
    }
}

TEST (SongRowMarks, RowsWithoutUsedCellsKeepTheirPlaceWhileTheGridHasIt)
{
    SceneGrid grid;
    BuildState::Song song;
    song.fillsRow = 3;
    song.transitionsRow = 4;
    const auto marks = kobu::ui::markSongRows (grid, song);
    // Five rows become four, so index 3 still exists and 4 does not. No cell is numbered, so
    // fillsRow stays 3 although the row it meant now lies at 2.
    grid.deleteRow (0);
    kobu::ui::followSongRows (grid, marks, song);
    EXPECT_EQ (song.fillsRow, 3);
    EXPECT_EQ (song.transitionsRow, -1) << "row 4 is gone";

    // Nothing set stays nothing.
    BuildState::Song none;
    kobu::ui::followSongRows (grid, kobu::ui::markSongRows (grid, none), none);
    EXPECT_EQ (none.fillsRow, -1);
    EXPECT_EQ (none.selectedFill, -1);
}

TEST (SongRowMarks, TheSongRowAndItsSectionColumnsFollowAnEdit)
{
    // The song laid on row 1 and not captured yet: its cells are unused and
    // unnumbered, named after their sections; the third section is never
    // played, so it has no column. Then the same song captured: each cell
    // used and numbered.
    struct Case
    {
        const char* edit;
        std::function<void (SceneGrid&)> apply;
        int row;
        std::vector<int32_t> columns;
    };
    // One expectation serves both the laid and the captured song, though names find the first and
    // numbers the second. After the song row is deleted another row sits at index 1, but it has
    // neither the name nor the section cells, so the row and its columns are all cleared.
    const Case cases[] = {
        { "a row added above", [] (SceneGrid& g) { g.insertRow (0); }, 2, { 0, 1, -1 } },
        { "the song row moved down", [] (SceneGrid& g) { g.moveRow (1, 3); }, 3, { 0, 1, -1 } },
        { "another row moved above it", [] (SceneGrid& g) { g.moveRow (4, 0); }, 2, { 0, 1, -1 } },
        { "a column moved", [] (SceneGrid& g) { g.moveColumn (0, 2); }, 1, { 2, 0, -1 } },
        { "a column added", [] (SceneGrid& g) { g.addColumn(); }, 1, { 0, 1, -1 } },
        { "a row below deleted", [] (SceneGrid& g) { g.deleteRow (3); }, 1, { 0, 1, -1 } },
        { "the song row deleted", [] (SceneGrid& g) { g.deleteRow (1); }, -1, { -1, -1, -1 } },
        { "the chorus column deleted", [] (SceneGrid& g) { g.deleteColumn (1); }, 1, { 0, -1, -1 } },
    };
    for (const bool captured : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.edit) + (captured ? ", captured" : ", laid"));
            SceneGrid grid;
            BuildState::Song song;
            grid.rows[1] = "NIGHT DRIVE";
            grid.cell (1, 0)->name = "VERSE";
            grid.cell (1, 1)->name = "CHORUS";
            if (captured)
                for (int col : { 0, 1 })
                {
                    grid.cell (1, col)->used = true;
                    // The result is not used; the call is there so that the cell has its number
                    // before the marks are taken.
                    grid.cellId (1, col);
                }
            song.row = 1;
            // The third section starts at -1 and has to stay there through each edit.
            song.columns = { 0, 1, -1 };
            const auto marks = kobu::ui::markSongRows (grid, song);
            c.apply (grid);
            kobu::ui::followSongRows (grid, marks, song);
            EXPECT_EQ (song.row, c.row);
            EXPECT_EQ (song.columns, c.columns);
        }

    // A renamed song row holding no used cell yet is told by its section
    // cells' names; with none named it has nothing but its place.
    for (const bool cellsNamed : { true, false })
    {
        SceneGrid grid;
        BuildState::Song song;
        grid.rows[1] = "NIGHT DRIVE";
        if (cellsNamed)
            grid.cell (1, 0)->name = "VERSE";
        song.row = 1;
        song.columns = { 0 };
        const auto marks = kobu::ui::markSongRows (grid, song);
        // The search by row name now fails, and both rounds end on row 1 by different ways:
        // through VERSE still at (1, 0), or by keeping the index because no section name was
        // marked.
        grid.rows[1] = "LATE";
        kobu::ui::followSongRows (grid, marks, song);
        EXPECT_EQ (song.row, 1) << cellsNamed;
    }
}
