// What a grid edit and a taken-back fill press keep of the song's FILLS and
// TRANSITIONS rows, and a landing that drops a stale waiting sample; with an
// audio thread of the test's own, so every launch really reaches the engine.

#include "shell/MainComponentTesting.h"

#include "AudioPump.h"
#include "kobu/SampleLoader.h"

#include <functional>

namespace
{
class KeptRowsTest : public kobu::test::MainComponentFixture
{
protected:
    void TearDown() override
    {
        main.reset();
        pump.reset();
        caseRig.reset();
        MainComponentFixture::TearDown();
    }

    /** A main component on a rig of its own, whose rings only the pump empties. */
    void freshMain()
    {
        main.reset();
        pump.reset();
        caseRig = std::make_unique<kobu::test::QuietRig>();
        main = std::make_unique<MainComponent> (*caseRig);
        pump = std::make_unique<kobu::test::AudioPump> (caseRig->engine, caseRig->transport);
    }

    kobu::Engine& engine() { return caseRig->engine; }
    kobu::Transport& transport() { return caseRig->transport; }

    void slowTick()
    {
        const int before = main->slowTickCount();
        while (main->slowTickCount() == before)
            main->timerCallback();
    }

    void playAtBar (int64_t bar)
    {
        transport().setPlaying (true);
        transport().setPosition (transport().sampleAtBar (bar) + 100);
    }

    /** The audio thread renders until it adopts the snapshot in its ring (its
        clock runs from where the pump left it, whatever bar the test put the
        transport on); the slow tick then sees the landing. False when
        nothing landed. */
    bool land()
    {
        const int before = engine().optionsAdopted.load();
        for (int i = 0; i < 20000 && engine().optionsAdopted.load() == before; ++i)
            pump->runBlocks (1);
        slowTick();
        return engine().optionsAdopted.load() != before;
    }

    /** A fill cell numbered `number` whose strip 3 plays the notes. */
    kobu::SceneCell fillCell (const char* name, int number, std::vector<kobu::Note> notes)
    {
        kobu::SceneCell c;
        c.used = true;
        c.fill = true;
        c.name = name;
        c.number = number;
        c.session = main->project().captureSession();
        c.running[3] = true;
        c.fills[3] = std::move (notes);
        return c;
    }

    static std::vector<kobu::Note> hits (int n, int pitch)
    {
        std::vector<kobu::Note> notes;
        for (int i = 0; i < n; ++i)
            notes.push_back ({ i * 1.0, 0.25, pitch, 0.9f });
        return notes;
    }

    /** The song on row 1 (VERSE, four bars), FILLS on row 2 with A (column 0)
        and B (column 1), B chosen; TRANSITIONS on row 3 with one cell out of
        VERSE. Strip 3 plays, so the strips' own fills have someone to arm. */
    void layRows()
    {
        auto& grid = main->getSceneGrid();
        auto verse = fillCell ("VERSE", 10, {});
        verse.fill = false;
        *grid.cell (1, 0) = verse;
        grid.launchOrders[1] = { { 0, 4 } };
        *grid.cell (2, 0) = fillCell ("A", 11, hits (1, 38));
        *grid.cell (2, 1) = fillCell ("B", 12, hits (2, 38));
        *grid.cell (3, 0) = fillCell ("INTO CHORUS", 13, hits (3, 49));
        main->builder().buildState().song.transitionsRow = 3;
        main->scenes().selectFillCell (2, 1);
        engine().strip (3).clipState = 2;
    }

    /** FILL (HOLD) pressed and let go while playing: the cell it fired, once
        its snapshot reached the engine, or (-1, -1) when it held the strips'
        own fills. */
    std::pair<int, int> fillHoldFires()
    {
        const int before = main->scenes().firedFills();
        main->scenes().setFillHold (true);
        const bool held = main->scenes().launchState().fillHeld;
        const std::pair<int, int> armed { main->scenes().launchState().armedRow, main->scenes().launchState().armedCol };
        main->scenes().setFillHold (false);
        if (held || main->scenes().firedFills() == before)
            return { -1, -1 };
        EXPECT_TRUE (main->scenes().launchState().fillArmed);
        EXPECT_TRUE (land()) << "the fill's snapshot reached the engine";
        return armed;
    }

    /** The song plays row `songRow` from bar 10; two bars before the end of
        its four-bar entry the strips take the entry's transition as their
        fills. The fill notes strip 3 has then. */
    size_t transitionOnTheFillBar (int songRow)
    {
        auto& s = main->scenes().launchState();
        s.songRow = songRow;
        s.songSection = 0;
        s.songGridRows = (int) main->getSceneGrid().rows.size();
        playAtBar (10);
        slowTick();
        playAtBar (12);
        slowTick();
        return main->players().fillOf (3).size();
    }

    void gridChanged() { main->getScenesPanel()->onGridChanged(); }

    std::unique_ptr<kobu::test::QuietRig> caseRig;
    std::unique_ptr<kobu::test::AudioPump> pump;
};
} // namespace

TEST_F (KeptRowsTest, GridEditsKeepTheChosenFillAndTheTransitionsWhereTheyMoved)
{
    const struct
    {
        const char* edit;
        std::function<void (kobu::SceneGrid&)> apply;
        std::pair<int, int> fired; ///< (-1, -1): the strips' own fills are held
        int songRow, transitionsRow;
    } cases[] = {
        { "rename a cell", [] (kobu::SceneGrid& g) { g.cell (2, 1)->name = "BIG B"; }, { 2, 1 }, 1, 3 },
        { "a column's length", [] (kobu::SceneGrid& g) { g.setOrderBars (1, 0, 4); }, { 2, 1 }, 1, 3 },
        { "a player dropped on a cell", [] (kobu::SceneGrid& g) { g.cell (2, 0)->running[5] = true; }, { 2, 1 }, 1, 3 },
        { "FILLS moved above the song", [] (kobu::SceneGrid& g) { g.moveRow (2, 0); }, { 0, 1 }, 2, 3 },
        { "a row added on top", [] (kobu::SceneGrid& g) { g.insertRow (0); }, { 3, 1 }, 2, 4 },
        { "FILLS deleted", [] (kobu::SceneGrid& g) { g.deleteRow (2); }, { -1, -1 }, 1, 2 },
        { "TRANSITIONS deleted", [] (kobu::SceneGrid& g) { g.deleteRow (3); }, { 2, 1 }, 1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        freshMain();
        layRows();
        c.apply (main->getSceneGrid());
        gridChanged();
        const auto& song = main->builder().buildState().song;
        EXPECT_EQ (song.transitionsRow, c.transitionsRow);
        using Cell = kobu::ui::ScenesPanel::Cell;
        EXPECT_EQ (main->getScenesPanel()->fillCellAt(), (Cell { c.fired.first, c.fired.second }));
        EXPECT_EQ (std::make_pair (song.fillsRow, song.selectedFill), c.fired);

        // The song loads its entry's transition on the entry's fill bar, and
        // only while the TRANSITIONS row is there.
        const auto before = main->players().fillOf (3).size();
        EXPECT_EQ (transitionOnTheFillBar (c.songRow), c.transitionsRow >= 0 ? 3u : before);
        EXPECT_EQ (song.preparedTransition, c.transitionsRow >= 0 ? 0 : -1);

        EXPECT_EQ (fillHoldFires(), c.fired) << "FILL (HOLD) fires the same cell";
        if (c.fired.first < 0)
        {
            EXPECT_EQ (main->scenes().firedFills(), 0);
            EXPECT_GE (engine().strip (3).fillBar.load(), 0) << "the strip's own fill is armed";
        }
        transport().setPlaying (false);
    }
}

TEST_F (KeptRowsTest, AFillPressDraggedBackGivesTheEarlierFillCellBack)
{
    for (const bool afterItLanded : { false, true })
    {
        SCOPED_TRACE (afterItLanded ? "after B landed" : "before its bar");
        freshMain();
        layRows();
        main->scenes().selectFillCell (2, 0); // A on the strips
        playAtBar (6);
        main->scenes().pressCell (2, 1, kobu::ScopePlayersOnly);
        ASSERT_EQ (main->builder().buildState().song.selectedFill, 1) << "the press put B on the strips";
        ASSERT_EQ (main->players().fillOf (3).size(), 2u);
        if (afterItLanded)
        {
            ASSERT_TRUE (land());
            playAtBar (7);
        }
        main->scenes().dragCell (2, 1);
        EXPECT_EQ (main->builder().buildState().song.fillsRow, 2);
        EXPECT_EQ (main->builder().buildState().song.selectedFill, 0);
        EXPECT_EQ (main->getScenesPanel()->fillCellAt(), (kobu::ui::ScenesPanel::Cell { 2, 0 }));
        EXPECT_EQ (main->players().fillOf (3).size(), 1u) << "A's lanes are the strips' fills again";
        ASSERT_TRUE (land()) << "the moment before the press comes back";
        playAtBar (8);

        EXPECT_EQ (fillHoldFires(), (std::pair<int, int> { 2, 0 })) << "FILL (HOLD) fires A";
        transport().setPlaying (false);
    }
}

TEST_F (KeptRowsTest, AFillThatCannotReachTheEngineIsNotReportedArmed)
{
    // Nothing renders: the scene ring takes three snapshots and then no more.
    freshMain();
    layRows();
    for (int i = 0; i < 3; ++i)
        main->scenes().fireFill (2, 0, kobu::ScopePlayersOnly);
    ASSERT_TRUE (main->scenes().launchState().fillArmed);
    main->scenes().launchState().fillArmed = false;
    main->scenes().launchState().armedRow = main->scenes().launchState().armedCol = -1;
    const int fired = main->scenes().firedFills();
    const kobu::test::LogMark mark;

    main->scenes().setFillHold (true);
    main->scenes().setFillHold (false);
    EXPECT_EQ (main->scenes().firedFills(), fired);
    EXPECT_FALSE (main->scenes().launchState().fillArmed);
    EXPECT_EQ (main->scenes().launchState().armedRow, -1);
    EXPECT_FALSE (mark.has ("fill: \"A\" armed"));
    EXPECT_TRUE (mark.has (juce::String::fromUTF8 ("fill: \"A\" not fired -- queue full \xe2\x80\x94 try again")))
        << mark.lines().joinIntoString ("\n");
}

TEST_F (KeptRowsTest, ALandingDropsTheSampleStillWaitingForAStripWhoseSoundItSets)
{
    freshMain();
    // Loads that nobody drains fill the sample ring; the last one waits.
    for (int i = 0; i < 5 && ! main->players().sampleWaiting (0); ++i)
        main->players().loadStrip (0, wav ("wait " + juce::String (i) + ".wav").getFullPathName(), false);
    ASSERT_TRUE (main->players().sampleWaiting (0));
    std::weak_ptr<const kobu::SampleData> waiting = main->players().sampleOf (0);
    const auto waitingPath = main->players().pathOf (0);

    // Players only, keeping the strip's sound: the waiting sample stays.
    auto keep = main->scenes().snapshotCell (main->project().captureSession(), true);
    keep.name = "keeps";
    main->scenes().landCell (keep, kobu::ScopePlayersOnly);
    EXPECT_TRUE (main->players().sampleWaiting (0));
    EXPECT_EQ (main->players().pathOf (0), waitingPath);

    // A cell with another sample on the strip, launched whole.
    const auto other = wav ("the cell's.wav").getFullPathName();
    auto cell = keep;
    cell.name = "other";
    cell.session.players[0].samplePath = other.toStdString();
    main->sceneSamples().decoded()[other.toStdString()] = kobu::loadSampleData (other);
    const auto cellSample = main->sceneSamples().decoded()[other.toStdString()];
    ASSERT_NE (cellSample, nullptr);
    *main->getSceneGrid().cell (1, 0) = cell;
    main->scenes().pressCell (1, 0, kobu::ScopeWholeMoment);
    ASSERT_TRUE (land());
    EXPECT_FALSE (main->players().sampleWaiting (0)) << "it would later push itself over the cell's sample";
    // Only the grid's sample cache, here on the message thread, still holds it.
    main->sceneSamples().decoded().erase (waitingPath.toStdString());
    EXPECT_TRUE (waiting.expired()) << "never handed to the audio thread";

    for (int i = 0; i < 10; ++i)
    {
        pump->runBlocks (4);
        slowTick();
    }
    EXPECT_EQ (engine().stripAudioOf (0).sampler.sample, cellSample) << "the player holds the cell's sample";
    EXPECT_EQ (main->players().pathOf (0), other);
    EXPECT_EQ (main->players().sampleOf (0), cellSample);
    EXPECT_TRUE (main->players().nameOf (0).startsWith ("the cell's")) << main->players().nameOf (0);
    EXPECT_TRUE (main->stripRow (0).sampleName().startsWith ("the cell's")) << main->stripRow (0).sampleName();
}
