/*
 * Checks the grid through its public fields: tests build a small grid, mark cells or write launch
 * orders directly, call one or more methods and compare the whole result. Setting fields directly
 * skips the updates that the grid's methods make, so a test that adds a cell to a row with a
 * stored order calls syncLaunchOrder itself. The shape tests give each cell a letter, which lets
 * one string show where every cell went.
 */
#include "kobu/SceneGrid.h"
#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using kobu::LaunchOrder;
using kobu::LaunchStep;

// The last two values match those of a default step, so the result compares equal to steps the
// grid creates itself.
LaunchStep step (int col, int bars) { return { col, bars, -1, 0 }; }

// A grid of `rowCount` rows and `colCount` columns, every cell empty.
kobu::SceneGrid makeGrid (int rowCount, int colCount)
{
    // All four vectors are resized together because the grid's methods expect one cell per row and
    // column and one order per row. nextNumber keeps its starting value of 1.
    kobu::SceneGrid g; // the default grid, reshaped
    g.rows.assign ((size_t)rowCount, "row");
    g.cols.assign ((size_t)colCount, "col");
    g.cells.assign ((size_t)(rowCount * colCount), kobu::SceneCell {});
    g.launchOrders.assign ((size_t)rowCount, {});
    return g;
}

// Sets the flags only and does not touch the launch order. It returns void because ASSERT_NE needs
// that; a failure leaves this helper, not the calling test.
void use (kobu::SceneGrid& g, int row, int col, bool fill = false)
{
    auto* c = g.cell (row, col);
    ASSERT_NE (c, nullptr);
    c->used = true;
    c->fill = fill;
}
} // namespace

TEST (SceneGridOrder, DefaultOrderPlaysUsedColumnsAndIsNotStored)
{
    auto g = makeGrid (2, 6);
    use (g, 0, 0);
    use (g, 0, 2);
    use (g, 0, 5);
    use (g, 1, 3); // another row's cells do not leak in

    EXPECT_EQ (g.launchOrder (0), (LaunchOrder { step (0, 8), step (2, 8), step (5, 8) }));
    // Asking for the order must not store it, or the row would stop following its cells.
    EXPECT_TRUE (g.launchOrders[0].empty ());
    EXPECT_TRUE (g.launchOrder (-1).empty ());
    // Row 2 is one past the end of this two-row grid.
    EXPECT_TRUE (g.launchOrder (2).empty ());
}

TEST (SceneGridOrder, OrderBarsStoreTheDefaultAndClamp)
{
    auto g = makeGrid (1, 6);
    use (g, 0, 0);
    use (g, 0, 2);
    use (g, 0, 5);

    g.setOrderBars (0, 2, 300);
    // The first edit stores the whole default order, not just the step for column 2, and 300 is
    // cut to 128.
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (0, 8), step (2, 128), step (5, 8) }));
    g.setOrderBars (0, 2, 0);
    // The lower end of the clamp: 0 becomes 1.
    EXPECT_EQ (g.launchOrders[0][1].bars, 1);

    // A column no step names changes nothing; a bad column neither.
    g.setOrderBars (0, 3, 16);
    g.setOrderBars (0, 6, 16);
    g.setOrderBars (0, -1, 16);
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (0, 8), step (2, 1), step (5, 8) }));
}

// Column 1 occurs twice with different lengths, and one call sets both to 6 while column 3 keeps
// its 2 bars.
TEST (SceneGridOrder, OrderBarsSetEveryStepOfTheColumn)
{
    auto g = makeGrid (1, 4);
    use (g, 0, 1);
    use (g, 0, 3);
    g.launchOrders[0] = { step (1, 4), step (3, 2), step (1, 16) };
    g.setOrderBars (0, 1, 6);
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (1, 6), step (3, 2), step (1, 6) }));
}

// Column 5 has two steps with 4 and 2 bars. The sync inside clearCell drops only the step for
// column 0 and must neither merge nor reset the others.
TEST (SceneGridOrder, ClearingACellKeepsEachRemainingStepsOwnBars)
{
    auto g = makeGrid (1, 6);
    use (g, 0, 0);
    use (g, 0, 5);
    g.launchOrders[0] = { step (5, 4), step (0, 8), step (5, 2) };
    g.clearCell (0, 0);
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (5, 4), step (5, 2) }));
    EXPECT_FALSE (g.cell (0, 0)->used);
}

TEST (SceneGridOrder, SyncKeepsTypeAndVariantAndDropsMissingColumns)
{
    auto g = makeGrid (1, 3);
    use (g, 0, 1);
    // Three reasons to drop a step: columns 7 and -1 lie outside the grid, and column 0 is inside
    // it but its cell is unused. The surviving step keeps all four values.
    g.launchOrders[0] = { { 1, 4, 2, 1 }, step (7, 8), step (-1, 8), step (0, 8) };
    g.syncLaunchOrder (0);
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { { 1, 4, 2, 1 } }));
}

// The stored order is deliberately unsorted. For column 2 the first step with a higher column is 3
// at the front, so the new step lands there and not next to column 1.
TEST (SceneGridOrder, NewColumnGoesBeforeTheFirstStepNotBelowIt)
{
    auto g = makeGrid (1, 4);
    use (g, 0, 1);
    use (g, 0, 3);
    g.launchOrders[0] = { step (3, 4), step (1, 8) };
    use (g, 0, 2);
    g.syncLaunchOrder (0);
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (2, 8), step (3, 4), step (1, 8) }));

    // A column above every step is appended.
    auto h = makeGrid (1, 4);
    use (h, 0, 0);
    h.launchOrders[0] = { step (0, 2) };
    use (h, 0, 3);
    h.syncLaunchOrder (0);
    EXPECT_EQ (h.launchOrders[0], (LaunchOrder { step (0, 2), step (3, 8) }));
}

// An empty stored order stays empty through both syncs, the one inside clearCell and the explicit
// one, while the derived order already reflects the cleared cell.
TEST (SceneGridOrder, RowWithoutStoredOrderStaysWithout)
{
    auto g = makeGrid (1, 3);
    use (g, 0, 0);
    use (g, 0, 2);
    g.clearCell (0, 0);
    g.syncLaunchOrder (0);
    EXPECT_TRUE (g.launchOrders[0].empty ());
    EXPECT_EQ (g.launchOrder (0), (LaunchOrder { step (2, 8) }));
}

TEST (SceneGridFill, FillRowHasNoOrderAndIsLeftAlone)
{
    auto g = makeGrid (2, 3);
    use (g, 0, 1, true);
    use (g, 0, 2);
    // The step on column 9 would be dropped by a sync, and the one on column 2 would be changed by
    // setOrderBars, so an unchanged order shows that both return early for a fill row.
    const LaunchOrder stored { step (2, 4), step (9, 3) };
    g.launchOrders[0] = stored;

    EXPECT_TRUE (g.isFillRow (0));
    EXPECT_TRUE (g.launchOrder (0).empty ());
    g.syncLaunchOrder (0);
    g.setOrderBars (0, 2, 16);
    EXPECT_EQ (g.launchOrders[0], stored);

    // Only the first used cell counts.
    use (g, 1, 0);
    use (g, 1, 1, true);
    EXPECT_FALSE (g.isFillRow (1));
    // Once the row counts as a normal one, its fill cell gets a step like any other used cell.
    EXPECT_EQ (g.launchOrder (1).size (), 2u);
    EXPECT_FALSE (g.isFillRow (5));
}

// Bad indexes and unused cells give false, null or 0 instead of reaching into the vectors.
TEST (SceneGridQueries, RowHasCellsAndBadIndexes)
{
    auto g = makeGrid (2, 2);
    use (g, 1, 1);
    EXPECT_FALSE (g.rowHasCells (0));
    EXPECT_TRUE (g.rowHasCells (1));
    EXPECT_FALSE (g.rowHasCells (2));
    EXPECT_FALSE (g.rowHasCells (-1));
    EXPECT_EQ (g.cell (0, 2), nullptr);
    EXPECT_EQ (g.cell (2, 0), nullptr);
    g.clearCell (5, 5); // nothing to do, nothing to break
    EXPECT_EQ (g.cellId (0, 0), 0);
    EXPECT_EQ (g.renumberCell (0, 0), 0);
    EXPECT_EQ (g.cellId (9, 0), 0);
}

TEST (SceneGridNumbers, CellIdHandsOutNumbersOnce)
{
    auto g = makeGrid (1, 3);
    use (g, 0, 0);
    use (g, 0, 1);
    EXPECT_EQ (g.cellId (0, 0), 1);
    // Asking again returns the stored number and uses up no new one, so the next cell gets 2.
    EXPECT_EQ (g.cellId (0, 0), 1);
    EXPECT_EQ (g.cellId (0, 1), 2);
    EXPECT_EQ (g.nextNumber, 3);

    // A loaded number above nextNumber pushes it up.
    use (g, 0, 2);
    g.cell (0, 2)->number = 40;
    EXPECT_EQ (g.cellId (0, 2), 40);
    EXPECT_EQ (g.nextNumber, 41);
}

// The cell's own 12 is higher than nextNumber, so the new number is 13 and not 5.
TEST (SceneGridNumbers, RenumberGoesAboveEverything)
{
    auto g = makeGrid (1, 1);
    use (g, 0, 0);
    g.cell (0, 0)->number = 12;
    g.nextNumber = 5;
    EXPECT_EQ (g.renumberCell (0, 0), 13);
    EXPECT_EQ (g.nextNumber, 14);
}

// The highest number is 20, so new ones start at 21. Going row by row, (0, 1) keeps 7, (1, 0)
// trades -3 for 21, and (1, 1), the second 7, becomes 22.
TEST (SceneGridNumbers, RepairMakesDuplicatesAndNegativesUnique)
{
    auto g = makeGrid (2, 2);
    use (g, 0, 1);
    use (g, 1, 0);
    use (g, 1, 1);
    g.cell (0, 1)->number = 7;
    g.cell (1, 0)->number = -3;
    g.cell (1, 1)->number = 7;
    g.cell (0, 0)->number = 20; // an empty cell still counts for the highest number
    g.repairNumbers ();

    EXPECT_EQ (g.cell (0, 1)->number, 7);
    EXPECT_GT (g.cell (1, 0)->number, 20);
    EXPECT_GT (g.cell (1, 1)->number, 20);
    EXPECT_NE (g.cell (1, 0)->number, g.cell (1, 1)->number);
    EXPECT_GT (g.nextNumber, std::max (g.cell (1, 0)->number, g.cell (1, 1)->number));
}

// One past INT32_MAX stays at INT32_MAX, so nextNumber and the numbers drawn from it remain
// positive.
TEST (SceneGridNumbers, HugeLoadedNumbersDoNotWrapNegative)
{
    auto g = makeGrid (1, 2);
    use (g, 0, 0);
    use (g, 0, 1);
    g.cell (0, 0)->number = std::numeric_limits<int32_t>::max ();
    g.repairNumbers ();
    EXPECT_GT (g.nextNumber, 0);
    EXPECT_GT (g.cell (0, 1)->number, 0);
    EXPECT_GT (g.renumberCell (0, 0), 0);
}

// The players cover the ways a part can have or lack something to play: a sample path, a loop
// without one, a synth, and a kit before and after it gets a pad sample.
TEST (SceneCellParts, TogglePartFlipsSilentOrJoinsWhenThereIsSomethingToPlay)
{
    kobu::SceneCell c;
    EXPECT_FALSE (c.togglePart (0)); // empty cell
    c.used = true;
    c.session.players.resize (4);
    c.session.players[0].samplePath = "a.wav";
    c.session.players[1].mode = kobu::ModeLoop; // empty path
    c.session.players[2].mode = kobu::ModeSynth;
    c.session.players[3].mode = kobu::ModeKit;

    // The first toggle joins, the second silences and the third makes the part heard again;
    // running stays set from the first one on.
    EXPECT_TRUE (c.togglePart (0));
    EXPECT_TRUE (c.partPlays (0));
    EXPECT_TRUE (c.togglePart (0));
    EXPECT_TRUE (c.silent[0]);
    EXPECT_FALSE (c.partPlays (0));
    EXPECT_TRUE (c.togglePart (0));
    EXPECT_FALSE (c.silent[0]);

    EXPECT_FALSE (c.togglePart (1));
    // A refused toggle must leave the part untouched, not half joined.
    EXPECT_FALSE (c.running[1]);
    EXPECT_TRUE (c.togglePart (2));
    EXPECT_FALSE (c.togglePart (3)); // a kit with no pad sample
    c.session.players[3].kit.paths[6] = "tom.wav";
    EXPECT_TRUE (c.togglePart (3));
    EXPECT_FALSE (c.togglePart (4)); // no player in the cell
    EXPECT_FALSE (c.togglePart (24));
    EXPECT_FALSE (c.togglePart (-1));
    EXPECT_FALSE (c.partPlays (24));
}

TEST (LaunchOrderSteps, BarWithinStep)
{
    const LaunchOrder order { step (0, 4), step (1, 0) };
    // One bar before the start counts as the last bar of a 4-bar step.
    EXPECT_EQ (kobu::barWithinStep (order, 0, -1), 3);
    EXPECT_EQ (kobu::barWithinStep (order, 0, 9), 1);
    EXPECT_EQ (kobu::barWithinStep (order, 1, 5), 0); // 0 bars counts as 1
    EXPECT_EQ (kobu::barWithinStep (order, 2, 5), 0);
    EXPECT_EQ (kobu::barWithinStep (order, -1, 5), 0);
    // A negative length also counts as 1, and any bar count modulo 1 is 0.
    EXPECT_EQ (kobu::barWithinStep ({ step (0, -5) }, 0, 7), 0);
}

// Column 2 occurs twice, at indexes 0 and 2, so the result depends on where the search starts.
TEST (LaunchOrderSteps, NextAndFindWrap)
{
    const LaunchOrder order { step (2, 8), step (4, 8), step (2, 8) };
    EXPECT_EQ (kobu::nextStepIndex (order, 0), 1);
    EXPECT_EQ (kobu::nextStepIndex (order, 2), 0);
    // An index outside the order restarts at 0; only an empty order gives -1.
    EXPECT_EQ (kobu::nextStepIndex (order, -4), 0);
    EXPECT_EQ (kobu::nextStepIndex ({}, 0), -1);

    EXPECT_EQ (kobu::findStep (order, 2, 2), 0); // from the last step the search wraps to 0
    EXPECT_EQ (kobu::findStep (order, 2, 0), 2);
    EXPECT_EQ (kobu::findStep (order, 4, 1), 1); // the step itself comes last
    // A start index past the end is ignored and the search begins at 0.
    EXPECT_EQ (kobu::findStep (order, 2, 99), 0);
    EXPECT_EQ (kobu::findStep (order, 3, -1), -1);
    EXPECT_EQ (kobu::findStep ({}, 2, -1), -1);
}

namespace
{
// The grid's cells as text, one letter per cell: the cell's name, "." for an
// empty unnamed one; rows joined by "|".
std::string layout (const kobu::SceneGrid& g)
{
    // Cells are read without a null check, so the grid must hold a cell for each row and column.
    std::string s;
    for (int r = 0; r < (int)g.rows.size (); ++r)
    {
        if (r > 0)
            s += '|';
        for (int c = 0; c < (int)g.cols.size (); ++c)
            s += g.cell (r, c)->name.empty () ? std::string (".") : g.cell (r, c)->name;
    }
    return s;
}

// Letters run row by row, so a 2 by 3 grid reads "abc|def". Cells are named but not marked used,
// which is enough because the move and delete methods do not look at that flag.
kobu::SceneGrid lettered (int rowCount, int colCount)
{
    auto g = makeGrid (rowCount, colCount);
    for (int r = 0; r < rowCount; ++r)
    {
        g.rows[(size_t)r] = "row" + std::to_string (r);
        for (int c = 0; c < colCount; ++c)
            g.cell (r, c)->name = std::string (1, (char)('a' + r * colCount + c));
    }
    for (int c = 0; c < colCount; ++c)
        g.cols[(size_t)c] = "col" + std::to_string (c);
    return g;
}
} // namespace

TEST (SceneGridShape, MovingARowCarriesItsCellsNameAndOrder)
{
    struct Case
    {
        int from, to;
        const char* cells;
    };
    // Covers a move in each direction, a move onto itself, and a target and a source outside the
    // grid; the last three must leave the layout as it was.
    for (const auto& k : { Case { 0, 2, "cd|ef|ab" }, Case { 2, 0, "ef|ab|cd" }, Case { 1, 1, "ab|cd|ef" },
                           Case { 0, 3, "ab|cd|ef" }, Case { -1, 0, "ab|cd|ef" } })
    {
        auto g = lettered (3, 2);
        g.launchOrders[0] = { step (1, 4) };
        g.moveRow (k.from, k.to);
        EXPECT_EQ (layout (g), k.cells) << k.from << " -> " << k.to;
        if (k.from == 0 && k.to == 2)
        {
            EXPECT_EQ (g.rows, (std::vector<std::string> { "row1", "row2", "row0" }));
            // The order stored for row 0 has to arrive with it at index 2.
            EXPECT_EQ (g.launchOrders[2], (LaunchOrder { step (1, 4) }));
            EXPECT_TRUE (g.launchOrders[0].empty ());
        }
    }
}

TEST (SceneGridShape, MovingAColumnRenumbersTheLaunchSteps)
{
    auto g = lettered (2, 3);
    g.launchOrders[0] = { step (0, 4), step (2, 8), step (1, 16) };
    g.moveColumn (0, 2);
    EXPECT_EQ (layout (g), "bca|efd");
    EXPECT_EQ (g.cols, (std::vector<std::string> { "col1", "col2", "col0" }));
    // Old columns 0, 1 and 2 are now at 2, 0 and 1. The steps keep their sequence and bars, and
    // only the column numbers change.
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (2, 4), step (1, 8), step (0, 16) }));
    // The reverse move must restore the layout; the out-of-range move and the move onto itself
    // after it must not disturb it.
    g.moveColumn (2, 0);
    EXPECT_EQ (layout (g), "abc|def");
    g.moveColumn (1, 5);
    g.moveColumn (1, 1);
    EXPECT_EQ (layout (g), "abc|def");
}

TEST (SceneGridShape, DeletingKeepsTheLastRowAndColumnAndRenumbersSteps)
{
    auto g = lettered (3, 3);
    g.launchOrders[1] = { step (0, 4), step (1, 8), step (2, 16) };
    EXPECT_TRUE (g.deleteRow (0));
    EXPECT_EQ (layout (g), "def|ghi");
    EXPECT_EQ (g.rows, (std::vector<std::string> { "row1", "row2" }));
    // Row 1 has become row 0, and its order has moved up with it.
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (0, 4), step (1, 8), step (2, 16) }));

    EXPECT_TRUE (g.deleteColumn (1));
    EXPECT_EQ (layout (g), "df|gi");
    EXPECT_EQ (g.cols, (std::vector<std::string> { "col0", "col2" }));
    // The step on deleted column 1 is gone, and the step on column 2 now says 1, with its 16 bars
    // kept.
    EXPECT_EQ (g.launchOrders[0], (LaunchOrder { step (0, 4), step (1, 16) }));

    // Two rows are left at this point, so index 2 is out of range.
    EXPECT_FALSE (g.deleteRow (2));
    EXPECT_FALSE (g.deleteColumn (-1));
    // From "df|gi", deleting row 1 leaves "df", and deleting column 0 then leaves "f". Both
    // further deletes are refused.
    EXPECT_TRUE (g.deleteRow (1));
    EXPECT_FALSE (g.deleteRow (0)) << "the last row stays";
    EXPECT_TRUE (g.deleteColumn (0));
    EXPECT_FALSE (g.deleteColumn (0)) << "the last column stays";
    EXPECT_EQ (layout (g), "f");
    EXPECT_EQ (g.cells.size (), 1u);
    EXPECT_EQ (g.launchOrders.size (), 1u);
}

// Row 0 holds plain cells, row 1 has no used cell but one with a name, and row 2 holds a fill.
// Each case breaks at most one rule, so a wrong mode points to the check behind it.
TEST (SceneGridShape, DropModeRefusesWhatCannotTakeASnapshot)
{
    auto g = makeGrid (3, 3);
    use (g, 0, 0);
    use (g, 0, 1);
    use (g, 2, 0, true); // the fills row
    g.cell (1, 2)->name = "kept";
    // Lies outside the grid, so it equals no target and stands for nothing armed or playing.
    const std::pair<int, int> none { -1, -1 };
    struct Case
    {
        int fromRow, fromCol, toRow, toCol;
        std::pair<int, int> armed, playing;
        int mode;
    };
    for (const auto& k : {
             Case { 0, 0, 1, 0, none, none, 1 },      // into an empty cell: copy
             Case { 0, 0, 0, 1, none, none, 2 },      // over a saved one: replace
             Case { 0, 0, 0, 0, none, none, 0 },      // onto itself
             Case { 1, 0, 1, 1, none, none, 0 },      // from an empty cell
             Case { 0, 0, 1, 2, none, none, 0 },      // an empty cell with a name
             Case { 0, 0, 1, 0, { 1, 0 }, none, 0 },  // the armed cell
             Case { 0, 0, 0, 1, none, { 0, 1 }, 0 },  // the playing cell
             Case { 0, 0, 2, 1, none, none, 0 },      // a plain cell into the fills row
             Case { 2, 0, 1, 1, none, none, 0 },      // a fill out of it
             Case { 2, 0, 2, 1, none, none, 1 },      // a fill within it
             Case { 0, 0, 5, 0, none, none, 0 },      // outside the grid
         })
        EXPECT_EQ (g.cellDropMode (k.fromRow, k.fromCol, k.toRow, k.toCol, k.armed, k.playing), k.mode)
            << k.fromRow << "," << k.fromCol << " -> " << k.toRow << "," << k.toCol;
}
