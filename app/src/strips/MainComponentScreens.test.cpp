// Switching screens on the main component: the eight rows rebound to the
// players of the screen shown, with their tempo, instrument, view, notes
// and kit, the open edit window rebound at its position, the take settings
// kept by position and a sounding audition released.

#include "shell/MainComponentTesting.h"

#include "common/UiState.h"

#include <gtest/gtest.h>

namespace
{
class ScreensTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::EditWindow& window() { return main->editDock().getEditWindow(); }

    /** How many note-offs wait in the player's command queue (the queue is emptied). */
    int noteOffsOf (int player)
    {
        int n = 0;
        kobu::StripCommand c;
        while (rig.engine.strip (player).commands.tryPop (c))
            n += c.kind == kobu::StripCommand::NoteOff ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (ScreensTest, TheScreenIsClampedAndEveryRowShowsItsPlayer)
{
    struct Case
    {
        int asked, shown;
    };
    for (const auto& c : { Case { 5, 2 }, Case { -1, 0 }, Case { 1, 1 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.asked);
        main->setScreen (c.asked);
        EXPECT_EQ (main->shownScreen(), c.shown);
        EXPECT_EQ (main->getMasterBar().screenShown(), c.shown);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (main->stripRow (i).playerIndex(), c.shown * 8 + i) << i;
    }
}

TEST_F (ScreensTest, EachRowTakesTheTransportsTempoAndItsPlayersInstrument)
{
    rig.transport.setTempo (97.0);
    main->players().setShelfForTests (10, 2, 23);
    main->players().setShelfForTests (2, 5, -1);
    main->setScreen (1);
    EXPECT_DOUBLE_EQ (main->stripRow (2).masterTempo(), rig.transport.tempo());
    EXPECT_EQ (main->stripRow (2).familyIndex(), 2);
    EXPECT_EQ (main->stripRow (2).instrumentIndex(), 23);
    main->setScreen (0);
    EXPECT_EQ (main->stripRow (2).familyIndex(), 5) << "screen A's player has its own instrument";
    EXPECT_EQ (main->stripRow (2).instrumentIndex(), -1);
}

TEST_F (ScreensTest, APlayerNeverShownTakesTheSavedRollBesideAndAKeptViewComesBack)
{
    for (const bool beside : { false, true })
    {
        SCOPED_TRACE (beside);
        kobu::ui::uiState().rollBeside = beside;
        main->setScreen (1);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (main->stripRow (i).isRollBeside(), beside) << i;
            EXPECT_FALSE (main->stripRow (i).isRollShown()) << i;
        }
        main->setScreen (0);
    }

    // A view the musician chose on screen A stays with its player; the
    // player behind the same row on B keeps the default, so being shown
    // stored nothing for it.
    kobu::ui::uiState().rollBeside = false;
    main->stripRow (2).setRollBeside (true);
    main->stripRow (2).showRoll (true);
    main->setScreen (1);
    EXPECT_FALSE (main->stripRow (2).isRollBeside());
    EXPECT_FALSE (main->stripRow (2).isRollShown());
    main->setScreen (0);
    EXPECT_TRUE (main->stripRow (2).isRollBeside());
    EXPECT_TRUE (main->stripRow (2).isRollShown());
    kobu::ui::uiState().rollBeside = true;
    main->setScreen (1);
    EXPECT_TRUE (main->stripRow (2).isRollBeside()) << "player 11's view was never stored";
}

TEST_F (ScreensTest, AnOpenEditWindowFollowsItsPositionOntoTheNewScreen)
{
    const std::vector<kobu::Note> part { { 0.0, 1.0, 60, 0.8f }, { 1.0, 0.5, 64, 0.8f }, { 2.0, 0.5, 67, 0.8f } };
    main->players().setPlayerNotes (10, part);
    main->editDock().toggleEditWindow (2, kobu::ui::EditWindow::Sample);
    ASSERT_EQ (window().getPlayer(), &rig.engine.strip (2));

    main->setScreen (1);
    EXPECT_EQ (main->editDock().editWindowChannel(), 2);
    EXPECT_EQ (window().getPlayer(), &rig.engine.strip (10));
    EXPECT_EQ (window().controlRow().player, &rig.engine.strip (10));
    EXPECT_EQ (window().getPlayerName(), main->players().stripTitle (10));
    EXPECT_EQ (window().getNotes().size(), part.size());
    EXPECT_TRUE (window().controlRow().countInPill->isVisible()) << "the window's control row shows";

    main->editDock().toggleEditWindow (2, kobu::ui::EditWindow::Sample); // its view again: closed
    main->setScreen (0);
    EXPECT_EQ (main->editDock().editWindowChannel(), -1) << "a closed window stays closed";
    EXPECT_EQ (window().getPlayer(), nullptr);
}

TEST_F (ScreensTest, TakeSettingsBelongToThePositionsAndReachTheOpenWindowsControlRow)
{
    main->editDock().toggleEditWindow (3, kobu::ui::EditWindow::Sample);
    auto& rowControls = main->stripRow (3).controlRow();
    auto& windowControls = window().controlRow();
    ASSERT_TRUE (windowControls.countInPill->isActive());
    rowControls.toggleCountIn();
    EXPECT_FALSE (windowControls.countInPill->isActive()) << "the row's toggle reaches the window";
    windowControls.toggleCountIn();
    EXPECT_TRUE (rowControls.countInPill->isActive()) << "and the window's reaches the row";
    rowControls.toggleCountIn();

    main->setScreen (2);
    EXPECT_FALSE (main->stripRow (3).controlRow().countInPill->isActive()) << "kept by position";
    EXPECT_FALSE (windowControls.countInPill->isActive());
    EXPECT_TRUE (main->stripRow (4).controlRow().countInPill->isActive());

    // The take source follows the player behind the position: MIDI unless LOOP.
    rig.engine.strip (19).mode.store (kobu::ModeSynth);
    main->setScreen (1);
    main->setScreen (2);
    EXPECT_TRUE (windowControls.takeSourcePill->isActive());
    EXPECT_FALSE (main->stripRow (4).controlRow().takeSourcePill->isActive());
}

TEST_F (ScreensTest, AnAuditionSoundingBeforeTheSwitchIsReleased)
{
    ASSERT_TRUE (main->keys().auditionNoteOn (1, 1, 5, 0.8f));
    ASSERT_TRUE (main->keys().auditionNoteOn (8, 3, 7, 0.8f));
    noteOffsOf (1);
    noteOffsOf (3);
    main->setScreen (1);
    EXPECT_EQ (main->keys().auditionSlot (1).player, -1);
    EXPECT_EQ (main->keys().auditionSlot (8).player, -1);
    EXPECT_EQ (noteOffsOf (1), 1);
    EXPECT_EQ (noteOffsOf (3), 1);
}
