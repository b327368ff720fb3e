#include "render/ShareSections.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace kobu;
using share::PlanEntry;

// A used cell whose first two players play a sample at the given tempo.
SceneCell usedCell (double bpm, const std::string& name = {})
{
    SceneCell c;
    c.used = true;
    c.name = name;
    c.session.bpm = bpm;
    c.session.players.resize (SceneCell::kStrips);
    for (int j = 0; j < 2; ++j)
    {
        c.session.players[(size_t)j].samplePath = "/s/" + std::to_string (j) + ".wav";
        c.session.players[(size_t)j].notes = { { 0.0, 1.0, 0, 0.8f } };
        c.running[(size_t)j] = true;
    }
    return c;
}

// Rows: 0 plain, 1 the fills row, 2 plain with its first cell empty.
SceneGrid smallGrid ()
{
    SceneGrid g;
    g.cols = { "INTRO", "DROP", "OUTRO" };
    g.rows = { "A", "FILLS", "C" };
    g.cells.assign (9, SceneCell {});
    g.launchOrders.assign (3, {});
    *g.cell (0, 0) = usedCell (0.0);
    *g.cell (0, 1) = usedCell (128.0, "BIG DROP");
    *g.cell (0, 2) = usedCell (90.0);
    auto fill = usedCell (120.0);
    fill.fill = true;
    *g.cell (1, 0) = fill;
    *g.cell (1, 1) = fill;
    *g.cell (2, 1) = usedCell (140.0);
    return g;
}

std::vector<int> rowsOf (const std::vector<PlanEntry>& e)
{
    std::vector<int> v;
    for (const auto& x : e)
        v.push_back (x.row);
    return v;
}

std::vector<double> tempos (const std::vector<share::SectionPlan>& plans)
{
    std::vector<double> v;
    for (const auto& p : plans)
        v.push_back (p.session.bpm);
    return v;
}

TEST (ShareSectionsTest, RowsAndColumnsOfTheGrid)
{
    auto g = smallGrid ();
    const auto row0 = share::cellsOfRow (g, 0);
    ASSERT_EQ (row0.size (), 3u);
    EXPECT_EQ (row0[1].column, 1);
    EXPECT_EQ (row0[1].bars, 8);
    EXPECT_EQ (row0[1].repeats, -1);
    EXPECT_FALSE (row0[1].ownParts);

    EXPECT_TRUE (share::cellsOfRow (g, 1).empty ()) << "the fills row";
    EXPECT_TRUE (share::planSections (g, share::cellsOfRow (g, 1), 120.0).empty ());
    EXPECT_TRUE (share::cellsOfRow (g, 3).empty ());
    EXPECT_TRUE (share::cellsOfRow (g, -1).empty ());
    EXPECT_EQ (share::cellsOfRow (g, 2).size (), 1u);

    EXPECT_EQ (rowsOf (share::cellsOfColumn (g, 1)), (std::vector<int> { 0, 2 })) << "the fill row is skipped";
    EXPECT_EQ (rowsOf (share::cellsOfColumn (g, 0)), (std::vector<int> { 0 }));
    EXPECT_TRUE (share::cellsOfColumn (g, 3).empty ());
    EXPECT_TRUE (share::cellsOfColumn (g, -1).empty ());

    // A FILLS cell in a plain row is left out of its row and its column.
    g.cell (2, 2)->used = true;
    g.cell (2, 2)->fill = true;
    *g.cell (2, 0) = usedCell (100.0);
    EXPECT_EQ (share::cellsOfRow (g, 2).size (), 2u);
    EXPECT_TRUE (share::cellsOfColumn (g, 2).size () == 1u && share::cellsOfColumn (g, 2)[0].row == 0);
}

TEST (ShareSectionsTest, TheTempoOfARowOrAColumnIsItsFirstCells)
{
    const auto g = smallGrid ();
    // Row 0 starts on a cell without a tempo: every section keeps the passed one.
    EXPECT_EQ (tempos (share::planSections (g, share::cellsOfRow (g, 0), 111.0)),
        (std::vector<double> { 111.0, 111.0, 111.0 }));
    // Starting at the 128 cell: every later section plays at 128.
    const std::vector<PlanEntry> fromDrop = { { 0, 1 }, { 0, 2 }, { 2, 1 } };
    EXPECT_EQ (tempos (share::planSections (g, fromDrop, 111.0)), (std::vector<double> { 128.0, 128.0, 128.0 }));

    // Entries outside the grid or on empty cells are skipped; index keeps the entry's place.
    const std::vector<PlanEntry> mixed = { { 5, 0 }, { 0, -1 }, { 2, 0 }, { 0, 2, 4, 3, false } };
    const auto plans = share::planSections (g, mixed, 111.0);
    ASSERT_EQ (plans.size (), 1u);
    EXPECT_EQ (plans[0].index, 3);
    EXPECT_EQ (plans[0].bars, 4);
    EXPECT_EQ (plans[0].repeats, 3);
    EXPECT_EQ (plans[0].name, "OUTRO") << "an unnamed cell takes its column's name";
    EXPECT_EQ (share::planSections (g, { { 0, 1 } }, 0.0)[0].name, "BIG DROP");
}

TEST (ShareSectionsTest, ASongFollowsTheCellsThatRecallTheirSettings)
{
    auto g = smallGrid ();
    g.launchOrders[0] = { { 0, 8, -1, 0 }, { 1, 16, 2, 0 }, { 2, 8, -1, 0 }, { 0, 4, -1, 0 } };
    struct Case
    {
        const char* what;
        bool knobsOnDrop;
        double passed;
        std::vector<double> expected;
    };
    const Case cases[] = {
        { "no cell recalls its settings", false, 100.0, { 100.0, 100.0, 100.0, 100.0 } },
        { "the drop recalls them, later cells keep its tempo", true, 100.0, { 100.0, 128.0, 128.0, 128.0 } },
        { "no tempo passed: each cell its own", false, 0.0, { 0.0, 128.0, 90.0, 0.0 } },
    };
    for (const auto& c : cases)
    {
        g.cell (0, 1)->knobs = c.knobsOnDrop;
        const auto plans = share::planSong (g, 0, c.passed);
        EXPECT_EQ (tempos (plans), c.expected) << c.what;
        ASSERT_EQ (plans.size (), 4u);
        EXPECT_EQ (plans[1].bars, 16);
        EXPECT_EQ (plans[1].repeats, 2);
    }
    EXPECT_TRUE (share::planSong (g, 1, 120.0).empty ()) << "the fills row has no launch order";
    EXPECT_TRUE (share::planSong (g, 7, 120.0).empty ());
}

TEST (ShareSectionsTest, AStepsFlagTakesTheCellsStoredParts)
{
    auto g = smallGrid ();
    g.launchOrders[0] = { { 0, 8, -1, 1 }, { 1, 8, -1, 1 } };
    // The drop holds a stored part for player 1 only.
    g.cell (0, 1)->variant[1] = { { 1.0, 0.5, 5, 1.0f }, { 2.0, 0.5, 7, 1.0f } };
    const auto plans = share::planSong (g, 0, 120.0);
    ASSERT_EQ (plans.size (), 2u);
    EXPECT_FALSE (plans[0].ownParts) << "a cell without stored parts keeps its snapshot's notes";
    EXPECT_EQ (plans[0].session.players[1].notes.size (), 1u);
    EXPECT_TRUE (plans[1].ownParts);
    EXPECT_EQ (plans[1].session.players[0].notes.size (), 1u) << "an empty stored part leaves the player's notes";
    ASSERT_EQ (plans[1].session.players[1].notes.size (), 2u);
    EXPECT_EQ (plans[1].session.players[1].notes[1].pitch, 7);

    // Without the flag the stored parts stay out.
    g.launchOrders[0][1].variant = 0;
    EXPECT_FALSE (share::planSong (g, 0, 120.0)[1].ownParts);
}

TEST (ShareSectionsTest, WhoPlaysInASection)
{
    auto g = smallGrid ();
    auto& cell = *g.cell (0, 0);
    auto& players = cell.session.players;
    for (int j = 2; j < 8; ++j)
        cell.running[(size_t)j] = true;
    players[2].mode = ModeSynth;
    players[3].mode = ModeKit;
    players[3].kit.paths[5] = "/k/clap.wav";
    players[4].mode = ModeKit; // no pad sample
    players[5].mode = ModeLoop; // no sample
    players[6].mode = ModeSynth;
    cell.silent[6] = true;
    players[8].mode = ModeSynth; // not running
    const auto plays = share::planSections (g, { { 0, 0 } }, 120.0)[0].plays;
    const bool expected[] = { true, true, true, true, false, false, false, false, false };
    for (size_t j = 0; j < std::size (expected); ++j)
        EXPECT_EQ (plays[j], expected[j]) << "player " << j;
}

TEST (ShareSectionsTest, NormalisingTheClips)
{
    const auto clip = [] (std::vector<float> l, std::vector<float> r, float peak)
    { return share::RenderedClip { std::move (l), std::move (r), peak }; };

    std::vector<share::RenderedClip> quiet { clip ({ 0.5f, -0.25f }, { 0.1f, 0.2f }, 0.5f) };
    EXPECT_EQ (share::normaliseClips (quiet), 1.0f);
    EXPECT_EQ (quiet[0].left[0], 0.5f);

    std::vector<share::RenderedClip> loud { clip ({ 1.782f, -0.5f }, { 0.2f, 0.1f }, 1.782f),
        clip ({ 0.4f }, { -0.9f }, 0.9f), clip ({}, {}, 0.3f) };
    EXPECT_FLOAT_EQ (share::normaliseClips (loud), 0.5f);
    EXPECT_FLOAT_EQ (loud[0].left[0], 0.891f);
    EXPECT_FLOAT_EQ (loud[0].left[1], -0.25f);
    EXPECT_FLOAT_EQ (loud[0].right[0], 0.1f);
    EXPECT_FLOAT_EQ (loud[0].peak, 0.891f);
    EXPECT_FLOAT_EQ (loud[1].peak, 0.45f) << "measured again from its samples";
    EXPECT_EQ (loud[2].peak, 0.0f) << "a clip without samples";

    for (const float peak : { 0.891f, std::numeric_limits<float>::quiet_NaN () })
    {
        std::vector<share::RenderedClip> set { clip ({ 0.891f }, { 0.0f }, peak), clip ({ 2.0f }, { 0.0f }, 0.2f) };
        EXPECT_EQ (share::normaliseClips (set), 1.0f) << peak;
        EXPECT_EQ (set[1].left[0], 2.0f);
    }
    std::vector<share::RenderedClip> none;
    EXPECT_EQ (share::normaliseClips (none), 1.0f);
}
} // namespace
