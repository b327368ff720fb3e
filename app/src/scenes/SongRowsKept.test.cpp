// What a grid edit and a taken-back fill press keep of the song's FILLS and
// TRANSITIONS rows, and a landing that drops a stale waiting sample.

#include "project/MainComponentTesting.h"

#include "kobu/SampleLoader.h"

#include <functional>

namespace
{
class KeptRowsTest : public kobu::test::MainComponentFixture
{
protected:
    /** A fill cell numbered `number` whose strip 3 plays one note. */
    kobu::SceneCell fillCell (const char* name, int number)
    {
        kobu::SceneCell c;
        c.used = true;
        c.fill = true;
        c.name = name;
        c.number = number;
        c.session = main->captureSession();
        c.running[3] = true;
        c.fills[3] = { kobu::Note { 0.0, 0.25, 38, 0.9f } };
        return c;
    }

    /** FILLS on row 2 with A (column 0) and B (column 1), B chosen;
        TRANSITIONS on row 3 with one cell. */
    void layRows()
    {
        auto& grid = main->getSceneGrid();
        *grid.cell (1, 0) = fillCell ("VERSE", 10);
        grid.cell (1, 0)->fill = false;
        *grid.cell (2, 0) = fillCell ("A", 11);
        *grid.cell (2, 1) = fillCell ("B", 12);
        *grid.cell (3, 0) = fillCell ("INTO CHORUS", 13);
        main->buildState().song.transitionsRow = 3;
        main->selectFillCell (2, 1);
    }

    /** FILL (HOLD) pressed and let go: the cell it fired, or (-1, -1) when it
        held the strips' own fills. */
    std::pair<int, int> fillHoldFires()
    {
        const int before = main->firedFills();
        main->setFillHold (true);
        const bool held = main->launchState().fillHeld;
        main->setFillHold (false);
        if (held || main->firedFills() == before)
            return { -1, -1 };
        return { main->launchState().armedRow, main->launchState().armedCol };
    }

    void gridChanged() { main->getScenesPanel()->onGridChanged(); }
};
} // namespace

TEST_F (KeptRowsTest, GridEditsKeepTheChosenFillAndTheTransitionsWhereTheyMoved)
{
    const struct
    {
        const char* edit;
        std::function<void (kobu::SceneGrid&)> apply;
        std::pair<int, int> fired;
        int transitionsRow;
    } cases[] = {
        { "rename a cell", [] (kobu::SceneGrid& g) { g.cell (2, 1)->name = "BIG B"; }, { 2, 1 }, 3 },
        { "a column's length", [] (kobu::SceneGrid& g) { g.launchOrders[1] = { { 0, 4 } }; }, { 2, 1 }, 3 },
        { "a player dropped on a cell", [] (kobu::SceneGrid& g) { g.cell (2, 0)->running[5] = true; }, { 2, 1 }, 3 },
        { "FILLS moved above the song", [] (kobu::SceneGrid& g) { g.moveRow (2, 0); }, { 0, 1 }, 3 },
        { "a row added on top", [] (kobu::SceneGrid& g) { g.insertRow (0); }, { 3, 1 }, 4 },
        { "FILLS deleted", [] (kobu::SceneGrid& g) { g.deleteRow (2); }, { -1, -1 }, 2 },
        { "TRANSITIONS deleted", [] (kobu::SceneGrid& g) { g.deleteRow (3); }, { 2, 1 }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        main = std::make_unique<MainComponent> (rig);
        layRows();
        c.apply (main->getSceneGrid());
        gridChanged();
        const auto& song = main->buildState().song;
        EXPECT_EQ (song.transitionsRow, c.transitionsRow);
        if (c.transitionsRow >= 0)
        {
            EXPECT_TRUE (main->isTransitionCell (0)) << "the song still loads its transition";
        }
        using Cell = kobu::ui::ScenesPanel::Cell;
        EXPECT_EQ (main->getScenesPanel()->fillCellAt(), (Cell { c.fired.first, c.fired.second }));
        EXPECT_EQ (std::make_pair (song.fillsRow, song.selectedFill), c.fired);
        if (c.fired == std::make_pair (2, 1) && c.transitionsRow == 3)
        {
            EXPECT_EQ (fillHoldFires(), c.fired) << "FILL (HOLD) fires the same cell";
        }
    }
}

TEST_F (KeptRowsTest, AFillPressDraggedBackGivesTheEarlierFillCellBack)
{
    for (const bool afterItLanded : { false, true })
    {
        SCOPED_TRACE (afterItLanded);
        main = std::make_unique<MainComponent> (rig);
        layRows();
        main->selectFillCell (2, 0); // A on the strips
        main->pressCell (2, 1, kobu::ScopePlayersOnly);
        ASSERT_EQ (main->buildState().song.selectedFill, 1) << "the press put B on the strips";
        if (afterItLanded)
            rig.engine.optionsAdopted.fetch_add (1);
        main->dragCell (2, 1);
        EXPECT_EQ (main->buildState().song.fillsRow, 2);
        EXPECT_EQ (main->buildState().song.selectedFill, 0);
        EXPECT_EQ (main->getScenesPanel()->fillCellAt(), (kobu::ui::ScenesPanel::Cell { 2, 0 }));
    }
}

TEST_F (KeptRowsTest, ALandingDropsTheSampleStillWaitingForAStripWhoseSoundItSets)
{
    // Four loads fill the sample ring nobody drains; the fifth waits.
    for (int i = 0; i < 5; ++i)
        main->loadStrip (0, wav ("wait " + juce::String (i) + ".wav").getFullPathName(), false);
    ASSERT_TRUE (main->sampleWaiting (0));
    const auto waiting = main->pathOf (0);

    // Players only, keeping the strip's sound: the waiting sample stays.
    auto keep = main->snapshotCell (main->captureSession(), true);
    keep.name = "keeps";
    main->landCell (keep, kobu::ScopePlayersOnly);
    EXPECT_TRUE (main->sampleWaiting (0));
    EXPECT_EQ (main->pathOf (0), waiting);

    // A cell with another sample on the strip: the waiting one goes.
    const auto other = wav ("the cell's.wav").getFullPathName();
    auto cell = keep;
    cell.name = "other";
    cell.session.players[0].samplePath = other.toStdString();
    main->sceneSamples[other.toStdString()] = kobu::loadSampleData (other);
    ASSERT_NE (main->sceneSamples[other.toStdString()], nullptr);
    main->landCell (cell, kobu::ScopeWholeMoment);
    EXPECT_FALSE (main->sampleWaiting (0)) << "it would later push itself over the cell's sample";
    EXPECT_EQ (main->pathOf (0), other);
    EXPECT_EQ (main->sampleOf (0), main->sceneSamples[other.toStdString()]);
    EXPECT_TRUE (main->nameOf (0).startsWith ("the cell's")) << main->nameOf (0);
}
