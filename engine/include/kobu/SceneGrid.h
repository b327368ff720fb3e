#pragma once

// The scene grid: the message thread's store of saved moments. Each used cell
// holds a whole copy of the project (all 24 players) plus which strips take
// part in it; each row may carry a launch order that plays its cells as a song.

#include "kobu/Note.h"
#include "kobu/SessionData.h"
#include "kobu/harmony/GridDegrees.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kobu
{
/** How much of a cell a launch takes: the whole moment (tempo and master
    settings too) or only its players. */
enum SceneScope : int32_t
{
    ScopeWholeMoment = 0,
    ScopePlayersOnly = 1
};

/** One saved moment. A plain value, copied whole when a moment is taken or
    launched. A cell whose `used` is false is empty and every query treats it
    as holding nothing. Strip i of the cell is player i of `session`; strips
    beyond `session.players` have no player in the cell. */
struct SceneCell
{
    static constexpr int kStrips = 24;

    bool used = false;
    std::string name;
    int32_t number = 0; ///< stable identity among used cells; 0 = none yet
    SessionData session;
    std::array<bool, kStrips> running {}; ///< the strip takes part in the cell
    std::array<bool, kStrips> silent {}; ///< a running strip that stops when the cell lands
    bool knobs = false; ///< a song step launches the whole moment, not only the players
    bool fill = false; ///< a fill cell
    std::array<std::vector<Note>, kStrips> fills; ///< per-strip fill parts
    std::array<harmony::DegreePart, kStrips> fillParts; ///< the fill parts in degrees
    std::array<std::vector<Note>, kStrips> variant; ///< what a strip plays when a song revisits the cell
    std::array<harmony::DegreePart, kStrips> variantParts; ///< the variant parts in degrees
    std::array<double, kStrips> variantBeats {}; ///< a variant part's own length in beats; 0: the strip's part length
    std::array<bool, kStrips> variantStrum {};   ///< a variant part's chords are strummed

    /** True when the cell is used and the strip (0..23) is running and not silent. */
    bool partPlays (int strip) const noexcept;

    /** Switches a strip on or off in the cell: a running strip has its silent
        flag flipped; a strip that is not running joins only when the cell's
        player for it has something to play (a synth, a kit with a pad sample,
        or a sample path). False when nothing could change. */
    bool togglePart (int strip);
};

/** One step of a row's launch order. */
struct LaunchStep
{
    int32_t col = 0;
    int32_t bars = 8; ///< 1..128
    int32_t type = -1; ///< song section type; -1 when not from a song
    int32_t variant = 0; ///< 1: a repeat visit that plays the cell's variant notes

    bool operator== (const LaunchStep& o) const noexcept
    {
        return col == o.col && bars == o.bars && type == o.type && variant == o.variant;
    }
    bool operator!= (const LaunchStep& o) const noexcept { return !(*this == o); }
};

using LaunchOrder = std::vector<LaunchStep>;

/** Named rows and columns of cells, row-major, with one launch order per row.

    Message thread only. Whoever adds, inserts or moves rows and columns keeps
    `cells` at rows × cols elements and `launchOrders` at one list per row.
    Every operation checks its indexes and does nothing (returning false, 0,
    -1 or an empty list) for a bad index or an empty cell. */
struct SceneGrid
{
    static constexpr int kDefaultRows = 5;
    static constexpr int kDefaultCols = 5;

    std::vector<std::string> rows;
    std::vector<std::string> cols;
    std::vector<SceneCell> cells; ///< cell (r, c) is element r × cols + c
    std::vector<LaunchOrder> launchOrders; ///< empty list: no order stored
    int32_t nextNumber = 1; ///< next cell number; 0 or less (from a file) counts as 1

    /** The default grid: five unnamed rows and columns of empty cells, no
        launch orders, next number 1. Resetting a grid is assigning a new one
        over it (`grid = SceneGrid {}`). */
    SceneGrid ();

    /** Appends an unnamed row of empty cells and an empty launch order. */
    void addRow ();

    /** Inserts an unnamed row of empty cells and an empty launch order before
        row `at`, clamped to 0..rows (so a negative value inserts at the top
        and one past the end appends). The rows below keep their cells. */
    void insertRow (int at);

    /** Appends an unnamed column of empty cells, moving every cell whole to
        its new place in the row-major order; launch orders stay as they are. */
    void addColumn ();

    /** Takes the row (cells, name, launch order) out and puts it back at
        `to`; the rows in between move by one. Nothing for from == to or an
        index outside the grid. */
    void moveRow (int from, int to);

    /** Puts column `from` at position `to`, the others keeping their order;
        every row's cells and the column names follow, and each launch step
        names its column's new index. Nothing for from == to or a bad index. */
    void moveColumn (int from, int to);

    /** Removes the row with its cells, name and launch order; false for a
        bad index or the grid's last row. */
    bool deleteRow (int row);

    /** Removes the column from every row with its name; launch steps of the
        column go and those of higher columns are renumbered one lower. False
        for a bad index or the grid's last column. */
    bool deleteColumn (int col);

    /** What dropping the snapshot of one cell on another does: 0 refused (a
        cell outside the grid, the same cell, an empty source, an empty target
        that carries a name, the armed or the playing cell as target, or a
        fill cell moving out of the fills row or a plain one into it), 1 a copy
        into an empty cell, 2 the replacement of a saved one. The armed and
        playing cells are given as (row, col); (-1, -1) for none. */
    int cellDropMode (int fromRow, int fromCol, int toRow, int toCol, std::pair<int, int> armed,
                      std::pair<int, int> playing) const noexcept;

    /** The cell, or null for a bad index. */
    SceneCell* cell (int row, int col) noexcept;
    const SceneCell* cell (int row, int col) const noexcept;

    /** Resets the cell to an empty one, then repairs the row's stored order. */
    void clearCell (int row, int col);

    /** The row's order as it plays: a copy of the stored order, else one
        default step per used cell in column order (not stored). Empty for a
        bad row or a fill row. */
    LaunchOrder launchOrder (int row) const;

    /** The fill flag of the row's first used cell; false without one. */
    bool isFillRow (int row) const noexcept;

    /** True when any cell of the row is used. */
    bool rowHasCells (int row) const noexcept;

    /** After cells of the row changed: drops steps that name a missing or
        empty column and inserts a default step for each used column that no
        step names. A row without a stored order keeps playing its default. */
    void syncLaunchOrder (int row);

    /** Gives every step of the column `bars` (clamped to 1..128), storing the
        default order first when the row has none. */
    void setOrderBars (int row, int col, int bars);

    /** The cell's number, handing out the next one when it has none; 0 for a
        bad index or an empty cell. */
    int cellId (int row, int col);

    /** Gives the cell a number above every one handed out; 0 for a bad index
        or an empty cell. */
    int renumberCell (int row, int col);

    /** After loading: the used cells get unique positive numbers; the first
        cell (row-major) with a number keeps it. */
    void repairNumbers ();

private:
    bool validRow (int row) const noexcept;
};

/** The bar inside step `index`, counted from 0; 0 for an index outside the order. */
int barWithinStep (const LaunchOrder& order, int index, int64_t barsElapsed) noexcept;

/** The step after `index`, wrapping to 0; -1 for an empty order. */
int nextStepIndex (const LaunchOrder& order, int index) noexcept;

/** The first step after `after` (cyclically, from 0 when `after` is not a
    step) that plays `col`; -1 when none does. */
int findStep (const LaunchOrder& order, int col, int after) noexcept;
} // namespace kobu
