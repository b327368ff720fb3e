/*
 * Keeps a song pointing at the same rows and cells of the grid across an edit. markSongRows has to
 * run before the edit and notes cell numbers and names; followSongRows runs after it, with those
 * marks and the same song, and rewrites the song's indices in place. The lookups between them
 * search by cell number first, and fall back on a name or the old index when there is no number.
 * An index of -1 means not found.
 */
#include "scenes/SongRowMarks.h"

namespace kobu::ui
{
namespace
{
std::vector<int32_t> numbersOfRow (const SceneGrid& grid, int row)
{
    std::vector<int32_t> numbers;
    for (int col = 0; col < (int) grid.cols.size(); ++col)
        if (const auto* cell = grid.cell (row, col); cell != nullptr && cell->used && cell->number > 0)
            numbers.push_back (cell->number);
    return numbers;
}

// Gives 0 for a missing or unused cell, which placeOf answers with (-1, -1).
int32_t numberAt (const SceneGrid& grid, int row, int col)
{
    const auto* cell = grid.cell (row, col);
    return cell != nullptr && cell->used ? cell->number : 0;
}

/** Where the used cell of that number lies now; (-1, -1) when it is gone. */
std::pair<int, int> placeOf (const SceneGrid& grid, int32_t number)
{
    if (number <= 0)
        return { -1, -1 };
    for (int row = 0; row < (int) grid.rows.size(); ++row)
        for (int col = 0; col < (int) grid.cols.size(); ++col)
            if (numberAt (grid, row, col) == number)
                return { row, col };
    return { -1, -1 };
}

// The first marked number still in the grid decides: with {3, 4} marked and cell 3 deleted, the
// row now holding cell 4 is taken. With no numbers only the index is left, so a shift of the rows
// goes unnoticed.
int followRow (const SceneGrid& grid, const std::vector<int32_t>& numbers, int row)
{
    if (row < 0)
        return -1;
    if (numbers.empty())
        return row < (int) grid.rows.size() ? row : -1;
    for (const auto number : numbers)
        if (const auto at = placeOf (grid, number); at.first >= 0)
            return at.first;
    return -1;
}

/** The one index below n that matches; -1 for none or two, which cannot be
    told apart. */
template <typename Matches>
int onlyMatch (int n, Matches matches)
{
    int found = -1;
    for (int i = 0; i < n; ++i)
        if (matches (i))
        {
            // A second match ends the search: among A, B, A the name B gives 1 and A gives -1.
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

/** The one row named `name`; -1 for none, an empty name or two such rows. */
int rowNamed (const SceneGrid& grid, const std::string& name)
{
    if (name.empty())
        return -1;
    return onlyMatch ((int) grid.rows.size(), [&] (int row) { return grid.rows[(size_t) row] == name; });
}

// Tries the numbers of the used cells, then the row's name, then the section cells' names at the
// old index. `columns` must still be those from before the edit.
int followSongRow (const SceneGrid& grid, const SongRowMarks& marks, const std::vector<int32_t>& columns, int row)
{
    if (row < 0)
        return -1;
    for (const auto number : marks.songRow)
        if (const auto at = placeOf (grid, number); at.first >= 0)
            return at.first;
    if (const int named = rowNamed (grid, marks.songRowName); named >= 0)
        return named;
    if (! marks.songRow.empty() || row >= (int) grid.rows.size())
        return -1; // its cells and its name are gone: so is the row
    // Renamed, or deleted and another row now in its place: the row is still
    // the song's when a section cell there still has its name.
    bool named = false;
    for (size_t i = 0; i < marks.songColumns.size() && i < columns.size(); ++i)
    {
        if (marks.songColumns[i].name.empty())
            continue;
        named = true;
        if (const auto* cell = grid.cell (row, columns[i]); cell != nullptr && cell->name == marks.songColumns[i].name)
            return row;
    }
    // A section name that was looked for and missed clears the row; with no name to look for,
    // nothing speaks against the old index.
    return named ? -1 : row;
}

/** A section's column on the song row `row` (already followed). */
int followSongColumn (const SceneGrid& grid, const SongRowMarks::SongColumn& mark, int row, int col)
{
    if (row < 0 || col < 0)
        return -1;
    if (mark.number > 0)
    {
        const auto at = placeOf (grid, mark.number);
        return at.first == row ? at.second : -1;
    }
    const auto nameAt = [&] (int c) {
        const auto* cell = grid.cell (row, c);
        return cell != nullptr && cell->name == mark.name;
    };
    // The old column wins while it still has the name, so two sections of one name stay put if
    // they did not move. Otherwise the name must be the only one in the row: with VERSE in column
    // 0, CHORUS in 1 and column 0 moved to 2, VERSE gives 2 and CHORUS 0.
    if (mark.name.empty() || nameAt (col))
        return col < (int) grid.cols.size() ? col : -1;
    return onlyMatch ((int) grid.cols.size(), nameAt);
}

int followCol (const SceneGrid& grid, int32_t number, int row, int col)
{
    if (row < 0 || col < 0)
        return -1;
    if (number <= 0)
        return col < (int) grid.cols.size() ? col : -1;
    const auto at = placeOf (grid, number);
    // A cell found on a different row no longer counts as the choice in this one.
    return at.first == row ? at.second : -1;
}
} // namespace

SongRowMarks markSongRows (const SceneGrid& grid, const BuildState::Song& song)
{
    SongRowMarks marks;
    if (song.row >= 0)
    {
        marks.songRow = numbersOfRow (grid, song.row);
        if (song.row < (int) grid.rows.size())
            marks.songRowName = grid.rows[(size_t) song.row];
        for (const auto col : song.columns)
        {
            SongRowMarks::SongColumn mark;
            if (const auto* cell = grid.cell (song.row, col); cell != nullptr)
            {
                mark.number = cell->used ? cell->number : 0;
                mark.name = cell->name;
            }
            // Added even when there is no cell, because marks and columns are matched by index
            // later.
            marks.songColumns.push_back (mark);
        }
    }
    if (song.fillsRow >= 0)
        marks.fillsRow = numbersOfRow (grid, song.fillsRow);
    if (song.transitionsRow >= 0)
        marks.transitionsRow = numbersOfRow (grid, song.transitionsRow);
    marks.selectedFill = numberAt (grid, song.fillsRow, song.selectedFill);
    marks.preparedTransition = numberAt (grid, song.transitionsRow, song.preparedTransition);
    for (const auto& t : song.transitionCells)
        marks.transitionCells.push_back (numberAt (grid, t.row, t.col));
    return marks;
}

void followSongRows (const SceneGrid& grid, const SongRowMarks& marks, BuildState::Song& song)
{
    // Saved before it is overwritten below, to tell which stored cells lay on that row.
    const int oldTransitions = song.transitionsRow;
    // The song row is settled first: it is found with the old columns, and the columns are then
    // looked up on the new row.
    song.row = followSongRow (grid, marks, song.columns, song.row);
    for (size_t i = 0; i < song.columns.size() && i < marks.songColumns.size(); ++i)
        song.columns[i] = followSongColumn (grid, marks.songColumns[i], song.row, song.columns[i]);
    song.fillsRow = followRow (grid, marks.fillsRow, song.fillsRow);
    song.transitionsRow = followRow (grid, marks.transitionsRow, song.transitionsRow);
    song.selectedFill = followCol (grid, marks.selectedFill, song.fillsRow, song.selectedFill);
    song.preparedTransition = followCol (grid, marks.preparedTransition, song.transitionsRow, song.preparedTransition);

    std::vector<BuildState::Song::TransitionCell> kept;
    for (size_t i = 0; i < song.transitionCells.size(); ++i)
    {
        auto t = song.transitionCells[i];
        const int32_t number = i < marks.transitionCells.size() ? marks.transitionCells[i] : 0;
        if (number > 0)
        {
            // A numbered cell is taken wherever it lies now, whether or not that is the
            // TRANSITIONS row.
            const auto at = placeOf (grid, number);
            if (at.first < 0)
                continue;
            t.row = at.first;
            t.col = at.second;
        }
        else
        {
            // An empty cell of the row goes where its row went.
            if (t.row == oldTransitions)
                t.row = song.transitionsRow;
            // When the TRANSITIONS row was cleared to -1, its cells without a number are dropped
            // here.
            if (t.row < 0 || t.row >= (int) grid.rows.size() || t.col >= (int) grid.cols.size())
                continue;
        }
        kept.push_back (t);
    }
    song.transitionCells = std::move (kept);
}
} // namespace kobu::ui
