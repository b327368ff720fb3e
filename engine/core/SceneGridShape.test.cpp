/*
 * Checks that growing a scene grid keeps its shape and moves whole cells and launch orders with
 * their rows. Cells are filled by marked(), which derives the tested fields from one id, so a cell
 * that lands in the wrong place or loses a part shows up when expectSameCell() compares it with a
 * fresh marked() of the same id. Empty places are compared with a default SceneCell. The last test
 * runs random growth against a plain table of ids.
 */
#include "kobu/SceneGrid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using kobu::SceneCell;
using kobu::SceneGrid;

// A used cell whose every part says which one it is.
SceneCell marked (int id)
{
    SceneCell c;
    c.used = true;
    c.name = "CELL " + std::to_string (id);
    c.number = id;
    c.session.bpm = 60.0 + id;
    c.session.players.resize (2);
    c.session.players[1].samplePath = "/loops/" + std::to_string (id) + ".wav";
    // Id 6 sets running[6] and silent[7], and is both even and a multiple of 3, so knobs and fill
    // are true. The modulo keeps larger ids inside the 24 slots.
    c.running[(size_t)(id % 24)] = true;
    c.silent[(size_t)((id + 1) % 24)] = true;
    c.knobs = id % 2 == 0;
    c.fill = id % 3 == 0;
    c.fills[(size_t)(id % 24)] = { { 0.0, 1.0, id, 0.5f } };
    c.fillParts[3].lengthBeats = id;
    c.variant[5] = { { 1.0, 0.5, -id, 0.9f } };
    c.variantParts[7].anchor = id;
    return c;
}

// Notes are compared by pitch and parts by one field each, the ones marked() sets from the id. The
// size checks come before the indexing they protect; an ASSERT here leaves only this helper, so
// the calling test goes on.
void expectSameCell (const SceneCell& a, const SceneCell& b)
{
    EXPECT_EQ (a.used, b.used);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.number, b.number);
    EXPECT_EQ (a.session.bpm, b.session.bpm);
    ASSERT_EQ (a.session.players.size (), b.session.players.size ());
    for (size_t i = 0; i < a.session.players.size (); ++i)
        EXPECT_EQ (a.session.players[i].samplePath, b.session.players[i].samplePath);
    EXPECT_EQ (a.running, b.running);
    EXPECT_EQ (a.silent, b.silent);
    EXPECT_EQ (a.knobs, b.knobs);
    EXPECT_EQ (a.fill, b.fill);
    for (size_t s = 0; s < 24; ++s)
    {
        ASSERT_EQ (a.fills[s].size (), b.fills[s].size ()) << s;
        for (size_t k = 0; k < a.fills[s].size (); ++k)
            EXPECT_EQ (a.fills[s][k].pitch, b.fills[s][k].pitch);
        ASSERT_EQ (a.variant[s].size (), b.variant[s].size ()) << s;
        for (size_t k = 0; k < a.variant[s].size (); ++k)
            EXPECT_EQ (a.variant[s][k].pitch, b.variant[s][k].pitch);
        EXPECT_EQ (a.fillParts[s].lengthBeats, b.fillParts[s].lengthBeats) << s;
        EXPECT_EQ (a.variantParts[s].anchor, b.variantParts[s].anchor) << s;
    }
}

void expectDefaultCell (const SceneCell& c) { expectSameCell (c, SceneCell {}); }

// Cells are one flat list, so their count is the product of rows and columns; launch orders go one
// to a row.
void expectShape (const SceneGrid& g, size_t rows, size_t cols)
{
    EXPECT_EQ (g.rows.size (), rows);
    EXPECT_EQ (g.cols.size (), cols);
    EXPECT_EQ (g.cells.size (), rows * cols);
    EXPECT_EQ (g.launchOrders.size (), rows);
}

// The five members against a newly made grid.
bool isNewGrid (const SceneGrid& g)
{
    const SceneGrid fresh;
    if (g.rows != fresh.rows || g.cols != fresh.cols || g.launchOrders != fresh.launchOrders
        || g.nextNumber != fresh.nextNumber || g.cells.size () != fresh.cells.size ())
        return false;
    // Looks at three fields of each cell only, so tests that need whole default cells also call
    // expectDefaultCell().
    for (const auto& c : g.cells)
        if (c.used || !c.name.empty () || c.number != 0)
            return false;
    return true;
}

TEST (SceneGridShape, ANewGridIsFiveByFiveAndEmpty)
{
    const SceneGrid g;
    expectShape (g, 5, 5);
    for (const auto& n : g.rows)
        EXPECT_TRUE (n.empty ());
    for (const auto& n : g.cols)
        EXPECT_TRUE (n.empty ());
    for (const auto& c : g.cells)
        expectDefaultCell (c);
    for (const auto& o : g.launchOrders)
        EXPECT_TRUE (o.empty ());
    EXPECT_EQ (g.nextNumber, 1);
    EXPECT_TRUE (isNewGrid (g));
}

TEST (SceneGridShape, GrowingANewGrid)
{
    struct Case
    {
        const char* what;
        void (*grow) (SceneGrid&);
        size_t rows, cols;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    for (const auto c : { Case { "addRow", [] (SceneGrid& g) { g.addRow (); }, 6, 5 },
             Case { "insertRow", [] (SceneGrid& g) { g.insertRow (2); }, 6, 5 },
             Case { "addColumn", [] (SceneGrid& g) { g.addColumn (); }, 5, 6 } })
    {
        SCOPED_TRACE (c.what);
        SceneGrid g;
        c.grow (g);
        expectShape (g, c.rows, c.cols);
        for (const auto& o : g.launchOrders)
            EXPECT_TRUE (o.empty ());
        EXPECT_FALSE (isNewGrid (g));
    }
}

TEST (SceneGridShape, TheFirstNumberedCellOfANewGridGetsOne)
{
    SceneGrid g;
    g.cell (2, 3)->used = true;
    // The id comes from nextNumber, which starts at 1 and moves on to 2 once that id is handed
    // out.
    EXPECT_EQ (g.cellId (2, 3), 1);
    EXPECT_EQ (g.nextNumber, 2);
}

TEST (SceneGridShape, ResettingGivesANewGridMemberByMember)
{
    SceneGrid g;
    // Three more rows make eight, which also brings launchOrders to eight entries; with three
    // columns that calls for the 24 cells below.
    for (int i = 0; i < 3; ++i)
        g.addRow ();
    g.rows = { "INTRO", "A", "B", "C", "D", "E", "F", "G" };
    g.cols.assign (3, "X");
    g.cells.assign (24, SceneCell {});
    for (int i = 0; i < 24; i += 5)
        g.cells[(size_t)i] = marked (i + 1);
    g.launchOrders[1] = { { 0, 4, 1, 0 } };
    g.nextNumber = 12;

    g = SceneGrid {};
    EXPECT_TRUE (isNewGrid (g));
    expectShape (g, 5, 5);
    for (const auto& c : g.cells)
        expectDefaultCell (c);
}

TEST (SceneGridShape, RowsGoWhereTheyAreAskedAndCellsBelowKeepTheirContents)
{
    SceneGrid g;
    g.rows.clear ();
    g.cols.clear ();
    g.cells.clear ();
    g.launchOrders.clear ();
    // With all lists empty a row can still be added: one row by no columns makes no cells.
    g.addRow ();
    expectShape (g, 1, 0);

    g = SceneGrid {};
    g.rows.assign (2, "R");
    g.cols.assign (3, "C");
    g.cells.assign (6, SceneCell {});
    g.launchOrders.assign (2, {});
    // Row-major: the cell at (r, c) has index r * 3 + c and an id one higher.
    for (int i = 0; i < 6; ++i)
        g.cells[(size_t)i] = marked (i + 1);
    g.launchOrders[1] = { { 2, 8, -1, 0 } };

    // A negative position is taken as 0. The six old cells move from indexes 0..5 to 3..8, one row
    // of three further on.
    g.insertRow (-5);
    expectShape (g, 3, 3);
    EXPECT_TRUE (g.rows[0].empty ());
    for (int c = 0; c < 3; ++c)
        expectDefaultCell (*g.cell (0, c));
    for (int i = 0; i < 6; ++i)
        expectSameCell (g.cells[(size_t)(3 + i)], marked (i + 1));
    EXPECT_EQ (g.launchOrders[2], (kobu::LaunchOrder { { 2, 8, -1, 0 } })) << "the order moves with its row";

    // A position past the end is taken as the row count, here 3, so the row is appended.
    g.insertRow (99);
    expectShape (g, 4, 3);
    EXPECT_TRUE (g.rows[3].empty ());
    for (int c = 0; c < 3; ++c)
        expectDefaultCell (*g.cell (3, c));
    expectSameCell (*g.cell (2, 2), marked (6));
}

TEST (SceneGridShape, AddingAColumnMovesEveryCellWhole)
{
    SceneGrid g;
    g.rows.assign (2, "R");
    g.cols.assign (3, "C");
    g.cells.assign (6, SceneCell {});
    g.launchOrders.assign (2, {});
    for (int i = 0; i < 6; ++i)
        g.cells[(size_t)i] = marked (i + 1);
    g.launchOrders[0] = { { 1, 4, -1, 0 } };

    g.addColumn ();
    expectShape (g, 2, 4);
    expectSameCell (g.cells[5], marked (5)); // row 1, column 1 was at 4
    // The new column is the last in each row of four, at indexes 3 and 7.
    expectDefaultCell (g.cells[3]);
    expectDefaultCell (g.cells[7]);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            expectSameCell (*g.cell (r, c), marked (r * 3 + c + 1));
    EXPECT_EQ (g.launchOrders[0], (kobu::LaunchOrder { { 1, 4, -1, 0 } }));
    EXPECT_TRUE (g.cols[3].empty ());
}

TEST (SceneGridShape, AnySequenceOfGrowthKeepsTheShapeAndEveryCell)
{
    // A fixed seed repeats the same sequences each time, so a failure can be reproduced.
    std::mt19937 rng (31);
    for (int run = 0; run < 40; ++run)
    {
        SceneGrid g;
        // The model: the id of the cell expected at each (row, column), 0 for empty.
        std::vector<std::vector<int>> model (5, std::vector<int> (5, 0));
        int next = 1;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (rng () % 2 != 0)
                {
                    *g.cell (r, c) = marked (next);
                    model[(size_t)r][(size_t)c] = next++;
                }
        for (int op = 0; op < 12; ++op)
        {
            const size_t width = model.empty () ? g.cols.size () : model[0].size ();
            switch (rng () % 3)
            {
            case 0:
                g.addRow ();
                model.emplace_back (width, 0);
                break;
            case 1:
            {
                // Gives -3 to 8, so some positions fall outside the grid. The model has to clamp
                // as insertRow() does: with five rows, -3 becomes 0 and 8 becomes 5.
                const int at = (int)(rng () % 12) - 3;
                g.insertRow (at);
                const auto pos = (size_t)std::clamp (at, 0, (int)model.size ());
                model.insert (model.begin () + (std::ptrdiff_t)pos, std::vector<int> (width, 0));
                break;
            }
            default:
                g.addColumn ();
                for (auto& row : model)
                    row.push_back (0);
            }
            // The shape is checked after each step, the contents only once the twelve steps are
            // over.
            ASSERT_EQ (g.cells.size (), g.rows.size () * g.cols.size ());
            ASSERT_EQ (g.launchOrders.size (), g.rows.size ());
        }
        ASSERT_EQ (g.rows.size (), model.size ());
        for (size_t r = 0; r < model.size (); ++r)
            for (size_t c = 0; c < model[r].size (); ++c)
            {
                SCOPED_TRACE (testing::Message () << "run " << run << " cell " << r << "," << c);
                const int id = model[r][c];
                if (id == 0)
                    expectDefaultCell (*g.cell ((int)r, (int)c));
                else
                    expectSameCell (*g.cell ((int)r, (int)c), marked (id));
                // Failures inside the helpers don't end this test, so stop at the first bad cell
                // instead of reporting all that follow from it.
                if (HasFailure ())
                    return;
            }
    }
}
} // namespace
