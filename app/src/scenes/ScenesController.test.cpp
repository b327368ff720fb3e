// Scene launching without a window: the players', sounds', decks' and song
// options' shared grounds on a host that renders nothing, and a port that
// keeps the cells the scenes panel is told to mark and counts what else the
// window is asked. The engine taking a launch snapshot is the test adding to its
// launch count; the controller's slow-tick steps land what it armed.

#include "scenes/ScenesController.h"

#include "common/BarKeyTesting.h"
#include "scenes/CellLabels.h"
#include "strips/SongOptionsTesting.h"

#include <gtest/gtest.h>

namespace
{
using kobu::SceneCell;
using kobu::ui::ScenesController;

// Only start and pitch differ between notes, so the tests tell one part from another by its pitch.
kobu::Note note (double start, int pitch) { return kobu::Note { start, 0.5, pitch, 0.9f }; }

// Ties a real controller to the grid, players and sounds of the shared ground. Each port callback
// either records into a field of this fixture or does nothing, so the controller must not outlive
// the fixture.
class ScenesControllerTest : public kobu::test::SongOptionsFixture
{
protected:
    void SetUp() override
    {
        SongOptionsFixture::SetUp();
        ScenesController::Port port;
        // Of the four numbers, only the armed row and the playing column are kept. They are enough
        // to show that the panel was told about a mark as well as the launch state being changed.
        port.markCells = [this] (int armedRow, int, int, int playingCol) {
            markedArmedRow = armedRow;
            markedPlayingCol = playingCol;
        };
        // The requests no test looks at get empty bodies, so the controller can make them at any
        // point of a launch.
        port.markFillCell = [] (int, int) {};
        port.markSongRow = [] (int) {};
        port.markSongPosition = [] (kobu::ui::SongPosition) {};
        port.lightHold = [] (bool) {};
        port.lightFillHold = [] (bool) {};
        port.offerFills = [] (bool) {};
        port.redrawGrid = [] {};
        port.rereadGrid = [] {};
        port.bar = barKey.port();
        // Each call builds a new moment from what plays now. The players are sized before the
        // capture because storing a player in a cell is refused when its index is past the end of
        // moment.players.
        port.captureMoment = [this] {
            kobu::SessionData moment;
            moment.players.resize ((size_t) kobu::ui::Players::kPlayers);
            ground.control.capture (moment);
            return moment;
        };
        port.closeEditWindow = [this] { ++editWindowClosed; };
        port.showScreen = [this] { ++screensShown; };
        port.refreshMasterFxBar = [] (double) {};
        // The port is moved in last, so every callback has to be set above this point; the local
        // port is spent afterwards.
        scenes = std::make_unique<ScenesController> (host, players, sounds, ground.grid, soundsGround.cache,
            ground.build, soundsGround.blocks, writtenRoot, ground.control, soundsGround.band, *soundsControl,
            *songOptions->control, ground.focus, ground.status, std::move (port));
    }

    void TearDown() override
    {
        // The controller was built on objects the base fixture provides, so it goes first, while
        // they still exist.
        scenes.reset();
        SongOptionsFixture::TearDown();
    }

    // Puts the playhead 100 samples into the bar, clear of the bar line itself. The next bar to
    // land on is then the following one: playing in bar 4, a press is expected to land on bar 5.
    void playAtBar (int64_t bar)
    {
        host.transport.setPlaying (true);
        host.transport.setPosition (host.transport.sampleAtBar (bar) + 100);
    }

    /** The engine takes a launch snapshot (its ring of four is never
        emptied here, so a test pushes at most four), and the slow tick lands it. */
    void adoptAndLand()
    {
        // Moving this count is the whole of the engine's part here. landLaunch() lands something
        // only after the count has moved, so calling it alone tests the waiting state.
        host.engine.optionsAdopted.fetch_add (1);
        scenes->landLaunch();
    }

    /** A used cell on the grid whose player 0 plays the given notes. */
    SceneCell& cellWith (int row, int col, std::vector<kobu::Note> notes, bool fill = false)
    {
        // The cell is used without a null check, so row and column must lie inside the fixture's
        // grid.
        auto& c = *ground.grid.cell (row, col);
        c.used = true;
        c.fill = fill;
        c.name = fill ? "FILL" : "VERSE";
        // The players must exist before player 0 gets its notes. The others stay at their defaults
        // and are not marked as running.
        c.session.players.resize ((size_t) kobu::ui::Players::kPlayers);
        c.session.players[0].notes = std::move (notes);
        c.running[0] = true;
        return c;
    }

    kobu::test::BarKeyState barKey;
    // Minus one is also what the controller sends for no mark, so a test that expects -1 shows
    // something only after a press has set another value.
    int markedArmedRow = -1, markedPlayingCol = -1;
    int editWindowClosed = 0, screensShown = 0;
    std::unique_ptr<ScenesController> scenes;
};

TEST_F (ScenesControllerTest, APressedCellArmsForTheNextBarAndLandsWhenTheEngineTakesIt)
{
    // The present part has one note at 60 and the cell two from 67, so both the count and the
    // pitch show which of them is playing.
    ground.control.setPlayerNotes (0, { note (0.0, 60) });
    cellWith (0, 1, { note (0.0, 67), note (1.0, 69) });
    playAtBar (4);

    scenes->pressCell (0, 1, kobu::ScopeWholeMoment);
    // This is a reference to the live state, so the checks further down see each change without
    // asking for it again.
    const auto& s = scenes->launchState();
    EXPECT_EQ (s.armedRow, 0);
    EXPECT_EQ (s.armedCol, 1);
    EXPECT_EQ (s.landingBar, 5);
    EXPECT_TRUE (s.pressPending);
    EXPECT_EQ (markedArmedRow, 0);
    EXPECT_EQ (players[0].notes.size(), 1u) << "nothing lands before the engine takes it";

    scenes->landLaunch(); // the engine has not taken it yet
    EXPECT_EQ (scenes->landedCells(), 0);

    adoptAndLand();
    EXPECT_EQ (scenes->landedCells(), 1);
    EXPECT_EQ (s.armedRow, -1);
    EXPECT_EQ (s.playingRow, 0);
    EXPECT_EQ (s.playingCol, 1);
    EXPECT_EQ (markedPlayingCol, 1);
    ASSERT_EQ (players[0].notes.size(), 2u);
    EXPECT_EQ (players[0].notes[0].pitch, 67);
    EXPECT_EQ (editWindowClosed, 1);
    EXPECT_EQ (screensShown, 1);

    // A launch another part of the program posted is not the grid's to land.
    host.engine.optionsAdopted.fetch_add (1);
    // Marking the moved count as seen leaves landLaunch() with nothing new, so the number of
    // landed cells stays at 1.
    scenes->markLaunchSeen();
    scenes->landLaunch();
    EXPECT_EQ (scenes->landedCells(), 1);
}

TEST_F (ScenesControllerTest, AFiredFillLandsOnItsBarAndComesBackToTheMomentBefore)
{
    ground.control.setPlayerNotes (0, { note (0.0, 60) });
    cellWith (1, 0, { note (0.0, 38) }, true);
    playAtBar (8);

    scenes->fireFill (1, 0, kobu::ScopePlayersOnly);
    const auto& s = scenes->launchState();
    EXPECT_EQ (scenes->firedFills(), 1);
    EXPECT_TRUE (s.fillArmed);
    EXPECT_EQ (scenes->returnSceneCell().name, "back");
    EXPECT_EQ (ground.build.song.fillsRow, 1) << "the fired cell is the strips' fill cell";

    adoptAndLand(); // the fill's bar: its return is armed for the next one
    EXPECT_FALSE (s.fillArmed);
    EXPECT_TRUE (s.fillReturnPending);
    // The transport is never moved in this test: it still stands in bar 8, and 9 is the bar after
    // it.
    EXPECT_EQ (s.landingBar, 9);

    adoptAndLand(); // back
    EXPECT_FALSE (s.fillReturnPending);
    EXPECT_EQ (s.playingRow, -1);
    // The fill and the return each count as a landing, which makes two.
    EXPECT_EQ (scenes->landedCells(), 2);
    ASSERT_EQ (players[0].notes.size(), 1u);
    EXPECT_EQ (players[0].notes[0].pitch, 60);
}

TEST_F (ScenesControllerTest, APressDraggedAfterItLandedRevertsToTheMomentBefore)
{
    ground.control.setPlayerNotes (0, { note (0.0, 60) });
    cellWith (0, 2, { note (0.0, 72) });
    playAtBar (2);

    scenes->pressCell (0, 2, kobu::ScopeWholeMoment);
    // The press has to land first. Dragged while still armed, it would be unarmed instead of
    // reverted, as the next test shows.
    adoptAndLand();
    ASSERT_EQ (players[0].notes.size(), 1u);
    EXPECT_EQ (players[0].notes[0].pitch, 72);

    // A drag of another cell is not the press's.
    scenes->dragCell (0, 1);
    EXPECT_FALSE (scenes->launchState().revertPending);

    scenes->dragCell (0, 2);
    const auto& s = scenes->launchState();
    EXPECT_TRUE (s.revertPending);
    EXPECT_FALSE (s.pressPending);
    EXPECT_EQ (scenes->beforePressCell().name, "before the press");

    // The launch count the drag saw does not land the revert; the next does.
    scenes->landLaunch();
    // The revert is a launch of its own: it waits for the count to move again before the old notes
    // come back.
    EXPECT_TRUE (s.revertPending);
    adoptAndLand();
    EXPECT_FALSE (s.revertPending);
    ASSERT_EQ (players[0].notes.size(), 1u);
    EXPECT_EQ (players[0].notes[0].pitch, 60);
    EXPECT_EQ (s.playingRow, -1) << "the moment before the press played no cell";
}

TEST_F (ScenesControllerTest, APressDraggedBeforeItsBarIsUnarmedAndNothingLands)
{
    ground.control.setPlayerNotes (0, { note (0.0, 60) });
    cellWith (0, 3, { note (0.0, 74) });
    playAtBar (6);

    scenes->pressCell (0, 3, kobu::ScopeWholeMoment);
    scenes->dragCell (0, 3);
    const auto& s = scenes->launchState();
    EXPECT_EQ (s.armedRow, -1);
    EXPECT_FALSE (s.revertPending);
    EXPECT_EQ (markedArmedRow, -1);

    // The count does move here, yet the part stays at pitch 60 and never becomes the cell's 74.
    adoptAndLand(); // the moment before the press, taken over at once
    ASSERT_EQ (players[0].notes.size(), 1u);
    EXPECT_EQ (players[0].notes[0].pitch, 60);
    EXPECT_EQ (s.playingRow, -1);
}
TEST_F (ScenesControllerTest, ATempoDroppedOnCellsSetsTheUsedOnesAndSaysWhere)
{
    cellWith (0, 1, {});
    cellWith (2, 2, {});
    using DropOn = kobu::ui::DropOn;
    // The separators are given as UTF-8 bytes and read with fromUTF8, because a plain char literal
    // handed to juce::String is expected to be ASCII.
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 "), dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    const auto bpm = kobu::ui::bpmLabel (128.0);

    EXPECT_EQ (scenes->dropBpm (128.0, DropOn::OneCell, 0, { { 0, 1 } }), "BPM");
    EXPECT_EQ (ground.status.lines.strings.getLast(), "done: VERSE" + dot + bpm) << "one cell: its name, no count";
    // Three places are named but (1, 1) is unused, so the line counts 2 snapshots.
    EXPECT_EQ (scenes->dropBpm (128.0, DropOn::AllCells, 0, { { 0, 1 }, { 1, 1 }, { 2, 2 } }), "BPM");
    EXPECT_EQ (ground.status.lines.strings.getLast(), "done: ALL" + dot + bpm + dash + "2 snapshots");
    EXPECT_EQ (ground.grid.cell (2, 2)->session.bpm, 128.0);
    EXPECT_FALSE (ground.grid.cell (1, 1)->used) << "an empty place stays empty";

    // The number of lines is kept so that the next drop, which changes no cell, can be shown to
    // add none.
    const int lines = ground.status.lines.size();
    EXPECT_EQ (scenes->dropBpm (90.0, DropOn::OnRow, 1, { { 1, 0 }, { 1, 1 } }), "") << "a row of no used cell";
    EXPECT_EQ (ground.status.lines.size(), lines);
}

TEST_F (ScenesControllerTest, AfterAGridEditTheArmedMarkFollowsItsCellAndThePlayingMarkGoes)
{
    // The number is what gridChanged() looks the armed cell up by; a cell with number 0 or less is
    // never found.
    cellWith (0, 1, { note (0.0, 67) }).number = 7;
    playAtBar (4);
    scenes->pressCell (0, 1, kobu::ScopeWholeMoment);
    auto& s = scenes->launchState();
    // The playing mark is set by hand, without a landing, so that the grid edit has one to clear.
    s.playingRow = s.playingCol = 2;

    // A new row at the top moves the cell from (0, 1) to (1, 1), and the armed mark must follow it
    // there.
    ground.grid.insertRow (0);
    scenes->gridChanged();
    EXPECT_EQ (s.armedRow, 1);
    EXPECT_EQ (s.armedCol, 1);
    EXPECT_FALSE (s.armedOffGrid);
    EXPECT_EQ (s.playingRow, -1);
    EXPECT_EQ (markedArmedRow, 1) << "the panel is told the mark where the cell went";

    ASSERT_TRUE (ground.grid.deleteRow (1));
    scenes->gridChanged();
    EXPECT_EQ (s.armedRow, -1);
    EXPECT_TRUE (s.armedOffGrid) << "gone from the grid, the armed cell still lands";
    // The cell no longer exists in the grid, so the notes that land come from the copy made when
    // it was armed.
    adoptAndLand();
    EXPECT_EQ (scenes->landedCells(), 1);
    EXPECT_EQ (players[0].notes[0].pitch, 67);
}

TEST_F (ScenesControllerTest, TheHeldRowsPlayersAreStoredIntoTheCell)
{
    ground.control.setPlayerNotes (0, { note (0.0, 60) });
    ground.control.setPlayerNotes (1, { note (0.0, 62) });
    // Set by hand to stand for a press still held, which storing the parts must end.
    scenes->launchState().pressPending = true;
    std::array<bool, ScenesController::kRows> held {};
    held[1] = true;

    scenes->saveCellMidi (3, 2, kobu::ScopePlayersOnly, held);
    // The cell is fetched only after the save, which turned the empty place into a used one.
    const auto* cell = ground.grid.cell (3, 2);
    ASSERT_TRUE (cell->used) << "made for the held player";
    EXPECT_TRUE (cell->running[1]);
    EXPECT_FALSE (cell->running[0]) << "a row not held stays out";
    EXPECT_FALSE (scenes->launchState().pressPending);
    // Player 1 is shown as 2, since the status line counts players from one.
    EXPECT_TRUE (ground.status.lines.strings.getLast().endsWith ("saved 2")) << ground.status.lines.joinIntoString ("|");

    const int lines = ground.status.lines.size();
    scenes->saveCellMidi (3, 3, kobu::ScopePlayersOnly, {});
    EXPECT_FALSE (ground.grid.cell (3, 3)->used);
    EXPECT_EQ (ground.status.lines.size(), lines) << "nothing held, nothing said";
}
} // namespace
