// What the scenes panel's callbacks do in the main component: the copy note,
// the drops of players and tempos with their notes, saving with held digit
// keys, the reset after a grid change that keeps the armed cell landing, the
// share sheet following the grid, and the product's play and manual pages.

#include "common/OpenExternally.h"
#include "project/UpdateCheck.h"
#include "render/SharePanel.h"
#include "shell/MainComponentTesting.h"

#include <gtest/gtest.h>

namespace
{
using DropOn = kobu::ui::DropOn;
using Cells = std::vector<std::pair<int, int>>;

// The expected notes contain arrows, dashes and middle dots written as UTF-8 byte escapes. A plain
// juce::String built from a char pointer is meant for ASCII, so literals with such bytes must come
// through here to compare equal.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The tests call the panel's callbacks directly, as a press or drop would, and then read the
// outcome in the scene grid, the master bar's note, the log or the controllers' state.
class ScenesPanelCallbacksTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::ScenesPanel& panel() { return *main->getScenesPanel(); }
    kobu::SceneGrid& grid() { return main->getSceneGrid(); }
    juce::String note() { return main->getMasterBar().noteText(); }

    /** A used cell at (row, col) holding the present moment, with the
        players given running and one note on each. */
    kobu::SceneCell& filled (int row, int col, std::initializer_list<int> players, const char* name = "")
    {
        // A reference into the grid, which is also what the caller gets back: later changes by a
        // callback show through it. The reset below it wipes what an earlier fill left, so one
        // place can be filled again for each case of a test.
        auto& c = *grid().cell (row, col);
        c = {};
        c.used = true;
        c.name = name;
        // The whole live project is the base, and the loop then replaces the notes of the listed
        // players. Anything a test needs in the cell from the live side must be set before this
        // call.
        c.session = main->project().captureSession();
        for (const int p : players)
        {
            c.running[(size_t) p] = true;
            // The pitch tells the players apart: player 2 gets 62, player 6 gets 66. Tests that
            // look for notes from elsewhere use other pitches.
            c.session.players[(size_t) p].notes = { kobu::Note { 0.0, 1.0, 60 + p, 0.8f } };
        }
        // The returned id is dropped. The call is made for the cell's number, which the reset
        // above cleared and which the tests read from the cell afterwards.
        grid().cellId (row, col);
        return c;
    }

    void slowTick()
    {
        // A single timerCallback need not reach the slow part of the timer's work, so it is
        // repeated until the counter moves. The loop has no other way out and relies on that
        // counter advancing.
        const int before = main->slowTickCount();
        while (main->slowTickCount() == before)
            main->timerCallback();
    }
};
} // namespace

TEST_F (ScenesPanelCallbacksTest, ACopiedCellIsNotedAndLoggedOneBased)
{
    filled (0, 1, { 2 });
    auto& target = filled (2, 0, { 3 });
    const int from = grid().cell (0, 1)->number, to = target.number;
    kobu::test::LogMark mark;
    panel().onCellCopied (0, 1, 2, 0, false);
    // The log counts rows and columns from one: (0, 1) reads 1:2 and (2, 0) reads 3:1. The note
    // names the same two cells by their numbers instead.
    EXPECT_TRUE (mark.has ("scenes: 1:2 -> 3:1 copied"));
    EXPECT_EQ (note(), "SNAP " + juce::String (from) + utf8 (" \xe2\x86\x92 SNAP ") + juce::String (to)
                           + utf8 (" \xe2\x80\x94 copied"));
    panel().onCellCopied (0, 1, 2, 0, true);
    EXPECT_TRUE (mark.has ("scenes: 1:2 -> 3:1 replaced"));
    EXPECT_TRUE (note().endsWith (utf8 (" \xe2\x80\x94 replaced")));

    // An empty place still yields a cell to read. This one was not filled, so it has no number and
    // its label is the bare word.
    auto& unnumbered = *grid().cell (4, 4);
    EXPECT_EQ (kobu::ui::cellLabel (unnumbered), "SNAP");
}

TEST_F (ScenesPanelCallbacksTest, APlayerDroppedOnARowHeaderNotesWhatEachCellDid)
{
    // Cells 0 and 1 hold player 4 (they take its sound), cell 2 does not (it
    // joins silent), cell 3 is an empty place (nothing).
    filled (1, 0, { 4 });
    filled (1, 1, { 4, 2 });
    filled (1, 2, { 2 });
    main->players().setShelfForTests (4, 4, -1);
    const Cells cells { { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 } };
    // One word stands for the whole drop even though the cells fared differently: two took the
    // sound and one gained the player, and the answer is SOUND.
    const auto word = panel().onDropPlayerOnCells (4, DropOn::OnRow, 1, cells);
    EXPECT_EQ (word, "SOUND");
    // Row index 1 has no name yet, so it shows as SONG 2, and player 4 shows as 5. Of the four
    // places, one counts as added and two as new sound; the empty one is not mentioned.
    EXPECT_EQ (note(), utf8 ("SONG 2 \xc2\xb7 Bass (5) \xe2\x80\x94 1 added, silent \xc2\xb7 2 new sound"));
    const auto& joined = *grid().cell (1, 2);
    EXPECT_TRUE (joined.running[4]);
    EXPECT_TRUE (joined.silent[4]) << "added silent";
    EXPECT_EQ (grid().cell (1, 1)->session.players[4].notes.size(), 1u) << "the cell keeps its notes";

    // A named row and a column header name themselves.
    grid().rows[1] = "VERSE";
    panel().onDropPlayerOnCells (4, DropOn::OnRow, 1, { { 1, 0 } });
    EXPECT_TRUE (note().startsWith (utf8 ("VERSE \xc2\xb7 "))) << note();
    panel().onDropPlayerOnCells (4, DropOn::OnColumn, 0, { { 1, 0 } });
    EXPECT_TRUE (note().startsWith (utf8 ("PART 1 \xc2\xb7 "))) << note();
    panel().onDropPlayerOnCells (4, DropOn::AllCells, 0, { { 1, 0 } });
    EXPECT_TRUE (note().startsWith (utf8 ("ALL \xc2\xb7 "))) << note();
}

TEST_F (ScenesPanelCallbacksTest, ADropEveryCellRefusesShowsNoNoteAndReturnsNothing)
{
    // A marker text: if it is still there at the end, none of the refused drops wrote a note of
    // its own.
    main->getMasterBar().setNote ("before", juce::Colours::white);
    EXPECT_EQ (panel().onDropPlayerOnCells (4, DropOn::OnRow, 0, { { 0, 0 }, { 0, 1 } }), "");
    // Player indexes run from 0 to 23, so 30 is out of range. The drop must be turned down with an
    // empty word before the index reaches any per-player array.
    EXPECT_EQ (panel().onDropPlayerOnCells (30, DropOn::OnRow, 0, { { 0, 0 } }), "") << "no such player";
    EXPECT_EQ (panel().onDropPlayer (30, 0, 0, kobu::ScopeWholeMoment), "");
    EXPECT_EQ (note(), "before");
}

TEST_F (ScenesPanelCallbacksTest, APlayerDroppedOnOneCellJoinsReplacesOrGivesItsNotes)
{
    main->players().setShelfForTests (6, 6, -1);
    struct Case
    {
        kobu::SceneScope scope;
        bool before; // the player is in the cell before the drop
        const char* word;
    };
    // Scope matters only when the player is already in the cell: the whole moment then answers
    // SNAP and notes only answers MIDI. An absent player is ADDED under either scope.
    for (const auto& c : { Case { kobu::ScopeWholeMoment, false, "ADDED" }, Case { kobu::ScopeWholeMoment, true, "SNAP" },
                           Case { kobu::ScopePlayersOnly, true, "MIDI" }, Case { kobu::ScopePlayersOnly, false, "ADDED" } })
    {
        // Either branch rebuilds the cell, so no case sees the one before. Player 1 keeps the cell
        // in use when player 6 is absent; otherwise the drop would meet an empty place, which is
        // checked after the loop.
        if (c.before)
            filled (0, 0, { 6 });
        else
            filled (0, 0, { 1 });
        // Each case starts with the part marked silent, yet it must play after the drop. This is
        // the difference from a drop on a row header, where a joining player stays silent.
        grid().cell (0, 0)->silent[6] = true;
        EXPECT_EQ (panel().onDropPlayer (6, 0, 0, c.scope), c.word);
        EXPECT_TRUE (grid().cell (0, 0)->partPlays (6)) << c.word;
        EXPECT_TRUE (note().startsWith (kobu::ui::cellLabel (*grid().cell (0, 0)) + utf8 (" \xe2\x80\x94 ")))
            << note();
        EXPECT_TRUE (note().endsWith ("MELODIES (7)")) << note();
    }
    // An empty place gets a new cell holding the player.
    EXPECT_EQ (panel().onDropPlayer (6, 3, 3, kobu::ScopeWholeMoment), "ADDED");
    EXPECT_TRUE (grid().cell (3, 3)->used);
    EXPECT_TRUE (grid().cell (3, 3)->partPlays (6));
    EXPECT_FALSE (grid().cell (3, 3)->partPlays (1));
    // A fill cell takes no player this way.
    filled (2, 2, { 1 }).fill = true;
    // The refusal belongs to this callback. The drop on a list of cells does accept a fill cell
    // whose part exists, and gives it the live sound.
    EXPECT_EQ (panel().onDropPlayer (6, 2, 2, kobu::ScopeWholeMoment), "");
}

TEST_F (ScenesPanelCallbacksTest, TempoTextsAndTempoDrops)
{
    // The label rounds to one decimal first and then drops a zero decimal: 97.35 becomes 97.4,
    // while 119.96 rounds to 120.0 and so reads 120. Testing for a whole number before rounding
    // would give 120.0 there.
    EXPECT_EQ (kobu::ui::bpmLabel (97.35), "97.4 BPM");
    EXPECT_EQ (kobu::ui::bpmLabel (120.0), "120 BPM");
    EXPECT_EQ (kobu::ui::bpmLabel (119.96), "120 BPM");
    EXPECT_EQ (kobu::ui::bpmLabel (88.04), "88 BPM");

    auto& one = filled (0, 2, { 1 });
    EXPECT_EQ (panel().onDropBpm (128.0, DropOn::OneCell, 0, { { 0, 2 } }), "BPM");
    EXPECT_EQ (note(), utf8 ("SNAP ") + juce::String (one.number) + utf8 (" \xc2\xb7 128 BPM"));
    EXPECT_DOUBLE_EQ (one.session.bpm, 128.0);

    // Column index 2 reads PART 3. Three places are handed over but just (0, 2) is filled, so the
    // note counts one snapshot, in the singular.
    EXPECT_EQ (panel().onDropBpm (90.0, DropOn::OnColumn, 2, { { 0, 2 }, { 1, 2 }, { 2, 2 } }), "BPM");
    EXPECT_EQ (note(), utf8 ("PART 3 \xc2\xb7 90 BPM \xe2\x80\x94 1 snapshot"));
    filled (1, 2, { 3 });
    // The cell at (0, 2) already has 90 BPM from the drop above and is counted again: the note
    // gives the filled cells reached, not the tempos that differ.
    panel().onDropBpm (90.0, DropOn::OnColumn, 2, { { 0, 2 }, { 1, 2 }, { 2, 2 } });
    EXPECT_EQ (note(), utf8 ("PART 3 \xc2\xb7 90 BPM \xe2\x80\x94 2 snapshots"));

    main->getMasterBar().setNote ("before", juce::Colours::white);
    EXPECT_EQ (panel().onDropBpm (100.0, DropOn::OnRow, 4, { { 4, 0 }, { 9, 9 } }), "") << "no filled cell in the grid";
    EXPECT_EQ (note(), "before");
}

TEST_F (ScenesPanelCallbacksTest, WithADigitKeyHeldSavingKeepsTheHeldStripsPart)
{
    kobu::test::LogMark mark;
    // No digit key is held yet, so this takes the ordinary path and stores the whole moment. It is
    // the contrast for the held save below, which goes through the same callback.
    panel().onSaveMoment (0, 0);
    EXPECT_TRUE (mark.has ("scenes: the moment stored in row 1, column 1"));
    EXPECT_FALSE (mark.has ("held strips"));

    // Set directly in place of a real key press. Index 2 is the strip the notes call 3.
    main->keys().heldKeys().screenKeys[2] = true;
    main->players().setPlayerNotes (2, { kobu::Note { 0.0, 0.5, 67, 0.7f } });
    panel().onSaveMoment (1, 1);
    EXPECT_TRUE (mark.has ("scenes: the held strips' parts stored in row 2, column 2"));
    EXPECT_FALSE (mark.has ("scenes: the moment stored in row 2"));
    const auto& cell = *grid().cell (1, 1);
    EXPECT_TRUE (cell.running[2]);
    EXPECT_TRUE (cell.silent[2]) << "its strip does not play now";
    EXPECT_TRUE (cell.knobs);
    ASSERT_EQ (cell.session.players[2].notes.size(), 1u);
    EXPECT_EQ (cell.session.players[2].notes[0].pitch, 67);
    const auto label = kobu::ui::cellLabel (cell);
    EXPECT_EQ (note(), label + utf8 (" \xe2\x80\x94 saved 3"));
    EXPECT_TRUE (main->keys().heldKeys().latch) << "the held keys were used";

    main->players().setPlayerNotes (2, { kobu::Note { 0.0, 0.5, 69, 0.7f } });
    // The pitch changed from 67 to 69 just before, so the stored note shows that this call saved
    // again. The scope passed to the jump is kept, which is why the part's silent mark is left
    // alone.
    panel().onJump (1, 1, kobu::ScopePlayersOnly);
    EXPECT_EQ (note(), label + utf8 (" \xe2\x80\x94 the part of 3")) << "a jump saves too while a key is held";
    EXPECT_EQ (cell.session.players[2].notes[0].pitch, 69);
    EXPECT_TRUE (cell.silent[2]) << "notes only: the part stays as it was";
    // The held key diverts the jump to the save, so the cell press that would arm the cell is not
    // reached.
    EXPECT_EQ (main->scenes().launchState().armedRow, -1) << "nothing was launched";
}

TEST_F (ScenesPanelCallbacksTest, AGridChangeClearsTheMarksButTheArmedCellStillLands)
{
    auto& cell = filled (0, 1, { 3 });
    // Pitch 72 replaces the 63 that filling gave player 3, so the note found after the landing can
    // be traced to this cell. It has to be in place before the press arms the cell.
    cell.session.players[3].notes = { kobu::Note { 0.0, 1.0, 72, 0.9f } };
    main->scenes().pressCell (0, 1, kobu::ScopeWholeMoment);
    ASSERT_EQ (main->scenes().launchState().armedRow, 0);
    auto& s = main->scenes().launchState();
    // The marks are set by hand, without a real launch or fill, so that the grid change has
    // something to clear. The reference stays on the controller's own state and shows each change
    // directly.
    s.playingRow = 2;
    s.playingCol = 2;
    s.fillArmed = s.fillReturnPending = true;
    s.interruptedSection = 3;
    panel().setFillCell (4, 4);

    // A row inserted above: the mark follows the cell.
    grid().insertRow (0);
    panel().onGridChanged();
    // The cell was armed at row 0 and the inserted row pushed it to row 1. A mark left at row 0
    // would point at the new, empty row.
    EXPECT_EQ (s.armedRow, 1);
    EXPECT_EQ (s.armedCol, 1);
    EXPECT_EQ (panel().armedAt(), (kobu::ui::ScenesPanel::Cell { 1, 1 }));
    EXPECT_EQ (s.playingRow, -1);
    EXPECT_EQ (panel().playingAt(), (kobu::ui::ScenesPanel::Cell { -1, -1 }));
    EXPECT_EQ (panel().fillCellAt(), (kobu::ui::ScenesPanel::Cell { -1, -1 }));
    EXPECT_FALSE (s.fillArmed);
    EXPECT_FALSE (s.fillReturnPending);
    EXPECT_EQ (s.interruptedSection, -1);

    // The cell cleared: its mark goes, the armed cell stays.
    grid().clearCell (1, 1);
    panel().onGridChanged();
    EXPECT_EQ (panel().armedAt().row, -1);
    // The grid's cell is gone but the armed one still has its content, so a pending launch does
    // not read from the grid when it lands.
    EXPECT_TRUE (main->scenes().armedSceneCell().used);

    // The engine adopts the snapshot: the cell lands with its part.
    const int landed = main->scenes().landedCells();
    // Raising the counter by hand plays the engine's part. The landing itself is done by the slow
    // tick, so both steps are needed, and the landed count has to be read before them.
    rig.engine.optionsAdopted.fetch_add (1);
    slowTick();
    EXPECT_EQ (main->scenes().landedCells(), landed + 1);
    ASSERT_EQ (main->players().notesOf (3).size(), 1u);
    EXPECT_EQ (main->players().notesOf (3)[0].pitch, 72);
}

TEST_F (ScenesPanelCallbacksTest, AGridChangeStopsASongWhoseRowsChanged)
{
    filled (1, 0, { 2 });
    filled (1, 1, { 2 });
    panel().onPlayRow (1);
    ASSERT_EQ (main->scenes().launchState().songRow, 1);
    panel().onGridChanged();
    EXPECT_EQ (main->scenes().launchState().songRow, 1) << "the same rows: the song plays on";
    // Adding a row is enough to end the song, although the row being played keeps its cells. The
    // earlier grid change passed with the same rows and left it running.
    grid().addRow();
    panel().onGridChanged();
    EXPECT_EQ (main->scenes().launchState().songRow, -1);
    // The checks above read just the song's row, so the transport is stopped explicitly and does
    // not run on into the teardown.
    rig.transport.setPlaying (false);
}

TEST_F (ScenesPanelCallbacksTest, TheShareSheetFollowsAGridChange)
{
    auto& share = main->getSharePanel();
    filled (0, 2, { 1 });
    filled (3, 2, { 1 });
    panel().onShare (kobu::share::Column, 2);
    ASSERT_TRUE (share.isVisible());
    EXPECT_EQ (share.getTarget().what, kobu::share::Column);
    EXPECT_EQ (share.getTarget().index, 2);
    EXPECT_TRUE (panel().isSharing()) << "SHARE is lit";
    EXPECT_EQ (panel().sharedWhat(), kobu::share::Column);
    EXPECT_EQ (panel().sharedIndex(), 2) << "the shared column's header is marked";
    const int counts = share.recountCount();

    // Silencing the part leaves the cell at (0, 2) playing in that column, so the sheet has
    // something to share. It must stay open and recount exactly once for the change.
    grid().cell (3, 2)->silent[1] = true; // row 3 no longer plays there
    panel().onGridChanged();
    EXPECT_TRUE (share.isVisible()) << "its column still shares";
    EXPECT_EQ (share.recountCount(), counts + 1);

    grid().clearCell (0, 2);
    grid().clearCell (3, 2);
    panel().onGridChanged();
    EXPECT_FALSE (share.isVisible()) << "its column is empty";
    EXPECT_FALSE (panel().isSharing());
    EXPECT_EQ (panel().sharedIndex(), -1);

    panel().onShare (kobu::share::Song, -1);
    EXPECT_TRUE (share.isVisible()) << "a negative index opens on the default target";
    // The same target asked for again acts as a toggle, so the second call closes what the first
    // opened.
    panel().onShare (kobu::share::Song, -1);
    EXPECT_FALSE (share.isVisible()) << "and closes an open sheet";
}

TEST_F (ScenesPanelCallbacksTest, ThePlayAndManualButtonsOpenTheSitesPages)
{
    std::vector<juce::StringArray> opened;
    // Takes the place of the real opener, so no browser starts. Returning true reports success,
    // which keeps the fallback of copying the address out of the test.
    kobu::ui::setOpenerForTests ([&] (const juce::StringArray& args) {
        opened.push_back (args);
        return true;
    });
    panel().onPlayPage();
    panel().onManualPage();
    // The opener holds a reference to the local list, so it is removed before the list goes away.
    // It also stands before the first ASSERT, which would leave the test early and skip it.
    kobu::ui::setOpenerForTests ({});
    const auto site = "https://" + kobu::ui::UpdateCheck::siteHost();
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[0], (juce::StringArray { "xdg-open", site + "/play" }));
    EXPECT_EQ (opened[1], (juce::StringArray { "xdg-open", site + "/manual" }));
}

TEST_F (ScenesPanelCallbacksTest, APlayersDotSwitchesItInTheCellFromTheNextPress)
{
    filled (0, 0, { 2, 5 });
    kobu::test::LogMark mark;
    panel().onPlayerDot (0, 0, 5);
    EXPECT_FALSE (grid().cell (0, 0)->partPlays (5));
    const auto label = kobu::ui::cellLabel (*grid().cell (0, 0));
    EXPECT_TRUE (mark.has ("scenes: 1:1 " + label + " player 6 off"));
    EXPECT_TRUE (note().startsWith (label + utf8 (" \xc2\xb7 6 OFF \xe2\x80\x94 from the next press"))) << note();
    panel().onPlayerDot (0, 0, 5);
    EXPECT_TRUE (grid().cell (0, 0)->partPlays (5));
    EXPECT_TRUE (mark.has ("scenes: 1:1 " + label + " player 6 plays"));
    EXPECT_EQ (note(), label + utf8 (" \xc2\xb7 6 PLAYS \xe2\x80\x94 from the next press"));
    // A player the cell holds nothing for: nothing changes, and the note says so.
    panel().onPlayerDot (0, 0, 7);
    // A dot switches a part the cell already holds; it does not add one. Player 7 has no part
    // here, so the press changes nothing and the note calls it 8.
    EXPECT_FALSE (grid().cell (0, 0)->running[7]);
    EXPECT_EQ (note(), label + utf8 (" \xc2\xb7 nothing saved on 8"));
}

TEST_F (ScenesPanelCallbacksTest, ThePanelShowsTheGridAndANewProjectForgetsTheFillRows)
{
    EXPECT_EQ (panel().shownGrid(), &grid());
    auto& fills = *grid().cell (3, 1);
    fills.used = fills.fill = true;
    fills.session = main->project().captureSession();
    main->scenes().selectFillCell (3, 1);
    main->builder().buildState().song.transitionsRow = 4;
    ASSERT_EQ (panel().fillCellAt(), (kobu::ui::ScenesPanel::Cell { 3, 1 }));
    // Taken after the fill cell was selected and just before the reset, so a repaint caused by the
    // setup cannot satisfy the later comparison.
    const int repaints = panel().repaintCount();

    main->project().resetProject();
    // The panel was handed the grid's address once, when it was built. A reset has to empty that
    // same object; a replaced grid would leave the panel with the old pointer.
    EXPECT_EQ (panel().shownGrid(), &grid());
    EXPECT_GT (panel().repaintCount(), repaints);
    const auto& song = main->builder().buildState().song;
    EXPECT_EQ (song.fillsRow, -1);
    EXPECT_EQ (song.selectedFill, -1);
    EXPECT_EQ (song.transitionsRow, -1);
    EXPECT_EQ (panel().fillCellAt(), kobu::ui::ScenesPanel::Cell {});
}

TEST_F (ScenesPanelCallbacksTest, TheRestReachTheirOperations)
{
    filled (0, 0, { 1 });
    EXPECT_TRUE (panel().isCellReady (*grid().cell (0, 0)));
    // The panel is added hidden, so the first toggle shows it. The close callback is the same
    // toggle, not a plain hide, so it has to be open before that call.
    main->toggleScenesPanel();
    ASSERT_TRUE (panel().isVisible());
    panel().onClose();
    EXPECT_FALSE (panel().isVisible());
    panel().onHoldSection (true);
    EXPECT_TRUE (main->scenes().launchState().holdSection);
    panel().onFillHold (true);
    EXPECT_TRUE (main->scenes().launchState().fillHeld);
    panel().onFillHold (false);
    EXPECT_FALSE (main->scenes().launchState().fillHeld);
}

namespace
{
TEST_F (ScenesPanelCallbacksTest, CellEditsKeepWhatTheCellOwnsAndTakeTheRestFromNow)
{
    // An empty place with a name: the whole moment, knobs on, only the player running.
    grid().cell (3, 3)->name = "Outro";
    EXPECT_EQ (panel().onDropPlayer (4, 3, 3, kobu::ScopeWholeMoment), "ADDED");
    const auto& made = *grid().cell (3, 3);
    EXPECT_EQ (made.name, "Outro");
    EXPECT_TRUE (made.knobs);
    EXPECT_GT (made.number, 0);
    // Dropping on an empty place captures the whole live session, but the running flags single out
    // player 4. The other players' data is stored without being part of the cell.
    for (int p = 0; p < 24; ++p)
        EXPECT_EQ (made.running[(size_t) p], p == 4) << p;

    // Notes only: the stored sound stays, notes, part length and loop start follow.
    auto& cell = filled (0, 0, { 6 });
    // A path the live player does not have: if the drop copied the sound along with the notes,
    // this text would be lost.
    cell.session.players[6].samplePath = "/kept.wav";
    cell.session.players[6].seqLengthBarsX100 = 100;
    main->players().setPlayerNotes (6, { kobu::Note { 0.0, 0.25, 80, 0.7f } });
    // Captured before the drop as the reference: the cell's length and loop start must match the
    // live player's afterwards, not the 100 stored just above.
    const auto now = main->project().captureSession().players[6];
    EXPECT_EQ (panel().onDropPlayer (6, 0, 0, kobu::ScopePlayersOnly), "MIDI");
    EXPECT_EQ (cell.session.players[6].samplePath, "/kept.wav");
    ASSERT_EQ (cell.session.players[6].notes.size(), 1u);
    EXPECT_EQ (cell.session.players[6].notes[0].pitch, 80);
    EXPECT_EQ (cell.session.players[6].seqLengthBarsX100, now.seqLengthBarsX100);
    EXPECT_EQ (cell.session.players[6].loopStartBarsX100, now.loopStartBarsX100);

    // The live sound into a fill cell's part keeps its notes and lengths.
    auto& fill = filled (2, 2, { 6 });
    fill.fill = true;
    fill.session.players[6].loopLengthBarsX100 = 50;
    fill.session.players[6].seqLengthBarsX100 = 50;
    // This is 66, from the filling, while the live player still has the note at 80 set earlier. An
    // unchanged pitch therefore shows that the drop brought the sound without the notes.
    const int fillPitch = fill.session.players[6].notes.at (0).pitch;
    EXPECT_EQ (panel().onDropPlayerOnCells (6, kobu::ui::DropOn::OneCell, -1, { { 2, 2 } }), "SOUND");
    EXPECT_EQ (fill.session.players[6].loopLengthBarsX100, 50);
    EXPECT_EQ (fill.session.players[6].seqLengthBarsX100, 50);
    ASSERT_EQ (fill.session.players[6].notes.size(), 1u);
    EXPECT_EQ (fill.session.players[6].notes[0].pitch, fillPitch);

    // Overwriting keeps the name and the number.
    auto& saved = filled (1, 0, { 1 }, "Verse");
    const int number = saved.number;
    // No digit key is held, so the whole moment is written over a used cell. Name and number
    // identify the cell to the user and must outlive its content.
    panel().onSaveMoment (1, 0);
    EXPECT_EQ (saved.name, "Verse");
    EXPECT_EQ (saved.number, number);
    EXPECT_TRUE (saved.used);
}
} // namespace
