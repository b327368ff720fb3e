/*
 * Keeps a grid of cells, the row and column names and one launch order per row in line with each
 * other while the grid changes shape. The cells sit in one flat vector, row after row, so a row
 * change shifts a block while a column change rebuilds the vector and may renumber launch steps.
 * An empty stored order stands for a default derived from the used cells; setOrderBars stores it,
 * and from then on syncLaunchOrder must run after cells come or go. Cell numbers are drawn from
 * the shared nextNumber, with 0 meaning not numbered yet.
 */
#include "kobu/SceneGrid.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_set>

namespace kobu
{
namespace
{
// setOrderBars clamps to this range. Orders that were stored by other means are not checked
// against it, so barWithinStep guards its own divisor.
constexpr int32_t kMinBars = 1;
constexpr int32_t kMaxBars = 128;

// Numbers are read from project files: one past INT32_MAX stays there rather
// than wrapping to a negative identity.
int32_t onePast (int64_t n) noexcept
{
    // The sum is made in 64 bits, so INT32_MAX + 1 is still valid when std::min brings it back
    // into range.
    return (int32_t)std::min<int64_t> (n + 1, std::numeric_limits<int32_t>::max ());
}

// Shared by launchOrder and syncLaunchOrder, so a derived step and one added later to a stored
// order start out equal.
LaunchStep defaultStep (int col) noexcept { return { (int32_t)col, 8, -1, 0 }; }
} // namespace

bool SceneCell::partPlays (int strip) const noexcept
{
    return used && strip >= 0 && strip < kStrips && running[(size_t)strip] && !silent[(size_t)strip];
}

// Returns true if the part changed. A running part only flips between silent and heard and stays
// running; one that is not running joins if its player has something to play.
bool SceneCell::togglePart (int strip)
{
    if (!used || strip < 0 || strip >= kStrips)
        return false;
    const auto s = (size_t)strip;
    // Tested before the player checks, so a running part can still be silenced whatever its player
    // holds now.
    if (running[s])
    {
        silent[s] = !silent[s];
        return true;
    }
    // The session may hold fewer players than there are strips, so the strip check above does not
    // cover this index.
    if (s >= session.players.size ())
        return false;

    if (!session.players[s].hasSound ())
        return false;

    running[s] = true;
    // A silent flag left from before would keep partPlays false for the part that just joined.
    silent[s] = false;
    return true;
}

SceneGrid::SceneGrid ()
    : rows ((size_t)kDefaultRows), cols ((size_t)kDefaultCols), cells ((size_t)(kDefaultRows * kDefaultCols)),
      launchOrders ((size_t)kDefaultRows), nextNumber (1)
{
}

// A new last row lies at the end of the flat vector, so growing it leaves the existing cells at
// their indexes.
void SceneGrid::addRow ()
{
    rows.emplace_back ();
    cells.resize (rows.size () * cols.size ());
    launchOrders.emplace_back ();
}

// Out-of-range positions are clamped, so -5 inserts at the top and a large value appends. With 3
// columns, row 1 starts at cell index 3, and 3 empty cells go in there.
void SceneGrid::insertRow (int at)
{
    const size_t row = (size_t)std::clamp (at, 0, (int)rows.size ());
    const size_t width = cols.size ();
    cells.insert (cells.begin () + (std::ptrdiff_t)std::min (row * width, cells.size ()), width, SceneCell {});
    rows.insert (rows.begin () + (std::ptrdiff_t)row, std::string ());
    launchOrders.insert (launchOrders.begin () + (std::ptrdiff_t)std::min (row, launchOrders.size ()), LaunchOrder {});
}

// A wider row moves the cells of every row but the first: with 2 columns, cell (1, 0) goes from
// index 2 to 3. Launch steps need no change because the existing columns keep their indexes.
void SceneGrid::addColumn ()
{
    const size_t width = cols.size ();
    std::vector<SceneCell> wider (rows.size () * (width + 1));
    for (size_t r = 0; r < rows.size (); ++r)
        for (size_t c = 0; c < width && r * width + c < cells.size (); ++c)
            wider[r * (width + 1) + c] = std::move (cells[r * width + c]);
    cells = std::move (wider);
    cols.emplace_back ();
}

// The row ends up at index to, and the rows between shift by one. Steps name columns, so they move
// along unchanged.
void SceneGrid::moveRow (int from, int to)
{
    const int n = (int)rows.size ();
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    const size_t width = cols.size ();
    // The rotations below assume full vectors; with shorter ones their iterators would run past
    // the end.
    if (cells.size () < rows.size () * width || launchOrders.size () < rows.size ())
        return;
    // One rotation serves all three vectors: stride is the number of elements per row. Moving 0 to
    // 2 rotates elements 0 to 2 so that 1 comes first, turning a, b, c into b, c, a.
    const auto rotate = [from, to] (auto first, size_t stride)
    {
        const auto at = [&] (int r) { return first + (std::ptrdiff_t)((size_t)r * stride); };
        if (from < to)
            std::rotate (at (from), at (from + 1), at (to + 1));
        else
            std::rotate (at (to), at (from), at (from + 1));
    };
    rotate (cells.begin (), width);
    rotate (rows.begin (), 1);
    rotate (launchOrders.begin (), 1);
}

void SceneGrid::moveColumn (int from, int to)
{
    const int n = (int)cols.size ();
    if (from == to || from < 0 || to < 0 || from >= n || to >= n || cells.size () < rows.size () * cols.size ())
        return;
    std::vector<int> order; // new position -> old column
    for (int c = 0; c < n; ++c)
        if (c != from)
            order.push_back (c);
    // Since from was left out above, to is already the final position. Moving 0 to 2 among three
    // columns gives order { 1, 2, 0 }.
    order.insert (order.begin () + to, from);
    // The inverse map, old column to new position: { 1, 2, 0 } becomes { 2, 0, 1 }. The cells are
    // read through order, the launch steps are rewritten through this.
    std::vector<int> newIndex ((size_t)n);
    for (int i = 0; i < n; ++i)
        newIndex[(size_t)order[(size_t)i]] = i;

    const size_t width = cols.size ();
    std::vector<SceneCell> moved (cells.size ());
    for (size_t r = 0; r < rows.size (); ++r)
        for (size_t i = 0; i < width; ++i)
            moved[r * width + i] = std::move (cells[r * width + (size_t)order[i]]);
    cells = std::move (moved);
    std::vector<std::string> names;
    for (int c : order)
        names.push_back (std::move (cols[(size_t)c]));
    cols = std::move (names);
    // Steps that name a column outside the grid have no entry in newIndex and stay as they are;
    // syncLaunchOrder drops such steps.
    for (auto& steps : launchOrders)
        for (auto& step : steps)
            if (step.col >= 0 && step.col < n)
                step.col = newIndex[(size_t)step.col];
}

// Returns false and changes nothing for a bad index or when only one row is left.
bool SceneGrid::deleteRow (int row)
{
    if (row < 0 || row >= (int)rows.size () || rows.size () < 2)
        return false;
    const size_t width = cols.size ();
    const auto first = (std::ptrdiff_t)std::min ((size_t)row * width, cells.size ());
    const auto last = (std::ptrdiff_t)std::min (((size_t)row + 1) * width, cells.size ());
    cells.erase (cells.begin () + first, cells.begin () + last);
    rows.erase (rows.begin () + row);
    if ((size_t)row < launchOrders.size ())
        launchOrders.erase (launchOrders.begin () + row);
    return true;
}

// Steps on the deleted column go and those to its right move down by one. An order that loses all
// its steps is empty and so counts as the default again.
bool SceneGrid::deleteColumn (int col)
{
    const size_t width = cols.size ();
    if (col < 0 || col >= (int)width || width < 2 || cells.size () < rows.size () * width)
        return false;
    std::vector<SceneCell> narrower;
    narrower.reserve (rows.size () * (width - 1));
    for (size_t r = 0; r < rows.size (); ++r)
        for (size_t c = 0; c < width; ++c)
            if ((int)c != col)
                narrower.push_back (std::move (cells[r * width + c]));
    cells = std::move (narrower);
    cols.erase (cols.begin () + col);
    for (auto& steps : launchOrders)
    {
        // Removal must come before the renumbering: otherwise a step on col + 1 would become col
        // and be removed too.
        steps.erase (std::remove_if (steps.begin (), steps.end (), [col] (const LaunchStep& s) { return s.col == col; }),
                     steps.end ());
        for (auto& step : steps)
            if (step.col > col)
                --step.col;
    }
    return true;
}

// Returns 0 to refuse, 1 for a drop on an unused cell and 2 for one that replaces a used cell. It
// only answers and changes nothing.
int SceneGrid::cellDropMode (int fromRow, int fromCol, int toRow, int toCol, std::pair<int, int> armed,
                             std::pair<int, int> playing) const noexcept
{
    const auto* source = cell (fromRow, fromCol);
    const auto* target = cell (toRow, toCol);
    if (source == nullptr || target == nullptr || (fromRow == toRow && fromCol == toCol) || !source->used)
        return 0;
    if (!target->used && !target->name.empty ())
        return 0;
    const std::pair<int, int> at { toRow, toCol };
    // The target is known to lie inside the grid here, so a pair such as { -1, -1 } matches no
    // cell.
    if (at == armed || at == playing)
        return 0;
    // A row without used cells is not a fill row, so a fill cannot be dropped there.
    if (source->fill != isFillRow (toRow))
        return 0;
    return target->used ? 2 : 1;
}

// Also checks launchOrders, because callers index it with the same row.
bool SceneGrid::validRow (int row) const noexcept
{
    return row >= 0 && (size_t)row < rows.size () && (size_t)row < launchOrders.size ();
}

SceneCell* SceneGrid::cell (int row, int col) noexcept
{
    return const_cast<SceneCell*> (static_cast<const SceneGrid&> (*this).cell (row, col));
}

// Returns null outside the grid. The pointer goes into the cells vector, so do not keep it across
// a call that reshapes the grid.
const SceneCell* SceneGrid::cell (int row, int col) const noexcept
{
    if (row < 0 || col < 0 || (size_t)row >= rows.size () || (size_t)col >= cols.size ())
        return nullptr;
    const size_t i = (size_t)row * cols.size () + (size_t)col;
    return i < cells.size () ? &cells[i] : nullptr;
}

void SceneGrid::clearCell (int row, int col)
{
    auto* c = cell (row, col);
    if (c == nullptr)
        return;
    *c = SceneCell {};
    // Must follow the reset, since the sync drops steps by looking at the cell's used flag.
    syncLaunchOrder (row);
}

// The leftmost used cell decides for the whole row, even if later cells differ.
bool SceneGrid::isFillRow (int row) const noexcept
{
    if (!validRow (row))
        return false;
    for (int c = 0; c < (int)cols.size (); ++c)
        if (const auto* sc = cell (row, c); sc != nullptr && sc->used)
            return sc->fill;
    return false;
}

bool SceneGrid::rowHasCells (int row) const noexcept
{
    if (!validRow (row))
        return false;
    for (int c = 0; c < (int)cols.size (); ++c)
        if (const auto* sc = cell (row, c); sc != nullptr && sc->used)
            return true;
    return false;
}

// Returns a copy. A derived order is not stored, so it keeps following the cells until
// setOrderBars stores one.
LaunchOrder SceneGrid::launchOrder (int row) const
{
    if (!validRow (row) || isFillRow (row))
        return {};
    if (!launchOrders[(size_t)row].empty ())
        return launchOrders[(size_t)row];

    LaunchOrder order;
    for (int c = 0; c < (int)cols.size (); ++c)
        if (const auto* sc = cell (row, c); sc != nullptr && sc->used)
            order.push_back (defaultStep (c));
    return order;
}

void SceneGrid::syncLaunchOrder (int row)
{
    if (!validRow (row) || isFillRow (row))
        return;
    auto& order = launchOrders[(size_t)row];
    if (order.empty ())
        return;

    // Dropping steps in place keeps the sequence, the repeats and the bars of those that remain.
    order.erase (std::remove_if (order.begin (), order.end (),
                     [&] (const LaunchStep& s)
                     {
                         const auto* sc = cell (row, s.col);
                         return sc == nullptr || !sc->used;
                     }),
        order.end ());

    for (int c = 0; c < (int)cols.size (); ++c)
    {
        const auto* sc = cell (row, c);
        if (sc == nullptr || !sc->used || findStep (order, c, -1) >= 0)
            continue;
        // A stored order need not be sorted, so the new step goes before the first one with a
        // higher column: adding 2 to { 3, 1 } gives { 2, 3, 1 }. If there is none, it is appended.
        const auto at
            = std::find_if (order.begin (), order.end (), [c] (const LaunchStep& s) { return s.col >= c; });
        order.insert (at, defaultStep (c));
    }
}

void SceneGrid::setOrderBars (int row, int col, int bars)
{
    if (!validRow (row) || col < 0 || (size_t)col >= cols.size () || isFillRow (row))
        return;
    bars = std::clamp<int> (bars, kMinBars, kMaxBars);
    auto& order = launchOrders[(size_t)row];
    // The default has to be stored first, or there would be no step to edit.
    if (order.empty ())
        order = launchOrder (row);
    for (auto& s : order)
        if (s.col == col)
            s.bars = bars;
}

// Numbers a used cell on first request and returns the same number afterwards; 0 means there is no
// used cell.
int SceneGrid::cellId (int row, int col)
{
    auto* c = cell (row, col);
    if (c == nullptr || !c->used)
        return 0;
    const int32_t n = nextNumber > 0 ? nextNumber : 1;
    nextNumber = n;
    if (c->number > 0)
    {
        // A cell may arrive with a number that nextNumber has not reached: with 40 on the cell and
        // nextNumber 3, nextNumber becomes 41.
        nextNumber = std::max (n, onePast (c->number));
        return c->number;
    }
    c->number = n;
    nextNumber = onePast (n);
    return n;
}

// Replaces the number even if the cell has one. With number 12 and nextNumber 5 the cell gets 13,
// and nextNumber becomes 14.
int SceneGrid::renumberCell (int row, int col)
{
    auto* c = cell (row, col);
    if (c == nullptr || !c->used)
        return 0;
    const int32_t n = std::max ({ nextNumber, (int32_t)1, onePast (c->number) });
    c->number = n;
    nextNumber = onePast (n);
    return n;
}

// Walks row by row, so the first used cell with a given number keeps it and later duplicates are
// renumbered.
void SceneGrid::repairNumbers ()
{
    int32_t highest = 0;
    for (const auto& c : cells)
        highest = std::max (highest, c.number);
    // Has to happen before the second pass, or cellId could hand out a number that a cell further
    // on already holds.
    nextNumber = std::max ({ nextNumber, (int32_t)1, onePast (highest) });

    std::unordered_set<int32_t> seen;
    for (int r = 0; r < (int)rows.size (); ++r)
        for (int col = 0; col < (int)cols.size (); ++col)
        {
            auto* c = cell (r, col);
            if (c == nullptr || !c->used)
                continue;
            // Zero makes cellId treat the cell as unnumbered and draw a fresh number.
            if (c->number < 0 || (c->number > 0 && seen.count (c->number) > 0))
                c->number = 0;
            if (c->number > 0)
                seen.insert (c->number);
            else
                seen.insert (cellId (r, col));
        }
}

// Wraps the elapsed bars into the step's length: with 4 bars, 9 gives 1 and -1 gives 3. A bad
// index gives 0.
int barWithinStep (const LaunchOrder& order, int index, int64_t barsElapsed) noexcept
{
    if (index < 0 || (size_t)index >= order.size ())
        return 0;
    // A stored length of 0 or less counts as 1, which also keeps the modulo from dividing by zero.
    const int64_t len = std::max<int64_t> (order[(size_t)index].bars, 1);
    int64_t r = barsElapsed % len;
    // In C++ the remainder takes the sign of the dividend, so -1 % 4 is -1, and adding 4 gives 3.
    if (r < 0)
        r += len;
    return (int)r;
}

int nextStepIndex (const LaunchOrder& order, int index) noexcept
{
    if (order.empty ())
        return -1;
    if (index < 0 || (size_t)index + 1 >= order.size ())
        return 0;
    return index + 1;
}

// Searches once round the order, starting behind after, so the step at after is tried last. An
// after outside the order starts the search at index 0.
int findStep (const LaunchOrder& order, int col, int after) noexcept
{
    if (order.empty ())
        return -1;
    const size_t n = order.size ();
    const size_t from = after >= 0 && (size_t)after < n ? (size_t)after + 1 : 0;
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = (from + k) % n;
        if (order[i].col == col)
            return (int)i;
    }
    return -1;
}
} // namespace kobu
