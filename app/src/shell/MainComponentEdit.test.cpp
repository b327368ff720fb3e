// What the edit window's callbacks, the deck controls' questions and the
// EDIT drawer tab do in the main component.

#include "edit/EditWindow.h"
#include "look/DrawerTab.h"
#include "shell/MainComponentTesting.h"

#include <gtest/gtest.h>

namespace
{
class EditWindowCallbacksTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::EditWindow& window() { return main->editDock().getEditWindow(); }
};
} // namespace

TEST_F (EditWindowCallbacksTest, AnAuditionWhileClosedSendsNothingAndTheReleaseGoesToTheWindowsSlot)
{
    ASSERT_EQ (main->editDock().editWindowChannel(), -1);
    window().onAudition (60, 0.8f);
    EXPECT_EQ (main->keys().auditionSlot (8).player, -1);
    window().onAuditionEnd();
    EXPECT_EQ (main->keys().auditionSlot (8).player, -1);

    main->setScreen (1);
    main->editDock().openEditWindow (2);
    window().onAudition (62, 0.7f);
    EXPECT_EQ (main->keys().auditionSlot (8).player, 10);
    EXPECT_EQ (main->keys().auditionSlot (8).note, 62);
    window().onAuditionEnd();
    EXPECT_EQ (main->keys().auditionSlot (8).player, -1) << "released from slot 8";
}

TEST_F (EditWindowCallbacksTest, TheRollPageTakesTheKeysAndAnythingElseLeavesThemToTheWindow)
{
    showOnDesktop();
    // The display hands a new window the keys only once it has mapped it,
    // later than any fixed wait on a slow build: take them once, then let
    // them go, so it is the page changes below that give them back.
    ASSERT_TRUE (kobu::test::takeFocus (*main));
    main->giveAwayKeyboardFocus();
    ASSERT_FALSE (main->hasKeyboardFocus (true));
    window().setView (kobu::ui::EditWindow::Sample); // while closed
    EXPECT_TRUE (main->hasKeyboardFocus (false));
    window().setView (kobu::ui::EditWindow::Roll);
    EXPECT_TRUE (main->hasKeyboardFocus (false)) << "the roll page of a closed window leaves the keys to the main window";

    main->editDock().openEditWindow (1);
    window().setView (kobu::ui::EditWindow::Sample);
    window().setView (kobu::ui::EditWindow::Roll);
    EXPECT_TRUE (window().hasKeyboardFocus (false));
    window().setView (kobu::ui::EditWindow::Sample);
    EXPECT_TRUE (main->hasKeyboardFocus (false));
}

TEST_F (EditWindowCallbacksTest, EscapeClosesTheWindow)
{
    main->editDock().openEditWindow (3);
    ASSERT_EQ (main->editDock().editWindowChannel(), 3);
    EXPECT_TRUE (window().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (main->editDock().editWindowChannel(), -1);
    EXPECT_FALSE (window().isVisible());
}

TEST_F (EditWindowCallbacksTest, TheEditSideSyncRefreshesTheStripRowClampedUnderTheGuard)
{
    // Row 7's control row shows a tempo its player no longer has.
    rig.engine.strip (7).sampleBpm.value = 97.0f;
    auto& bpm = *main->stripRow (7).controlRow().bpmField;
    ASSERT_NE (bpm.value, 97.0f);
    int steps = 0;
    main->getControlSync().setSyncStepForTests ([&] { ++steps; });
    window().onControlsChanged (9);
    EXPECT_FLOAT_EQ (bpm.value, 97.0f) << "row 9 is strip row 7";
    EXPECT_EQ (steps, 1) << "the row's own change report during its refresh did not sync again";
    EXPECT_FALSE (main->getControlSync().isSyncing());
}

TEST_F (EditWindowCallbacksTest, TheEditSideTakeOptionsReachTheirRowOnly)
{
    window().onTakeOptions (9, false, false, true);
    EXPECT_TRUE (main->stripRow (7).takeCountIn()) << "above 7: nothing";
    window().onTakeOptions (5, false, true, true);
    EXPECT_FALSE (main->stripRow (5).takeCountIn());
    EXPECT_TRUE (main->stripRow (5).takeOverdub());
}

TEST_F (EditWindowCallbacksTest, ThePlayPillTestKeepsTheRightAndBottomEdgesOutside)
{
    showOnDesktop();
    juce::Component pill;
    pill.setBounds (100, 50, 40, 20);
    main->addAndMakeVisible (pill);
    const auto b = pill.getScreenBounds();
    struct Case
    {
        juce::Point<int> p;
        bool inside;
    };
    for (const auto& c : { Case { b.getPosition(), true }, Case { { b.getRight() - 1, b.getBottom() - 1 }, true },
                           Case { { b.getRight(), b.getY() }, false }, Case { { b.getX(), b.getBottom() }, false },
                           Case { { b.getX() - 1, b.getY() }, false } })
        EXPECT_EQ (kobu::ui::isOverPill (&pill, c.p), c.inside) << c.p.toString();
    pill.setVisible (false);
    EXPECT_FALSE (kobu::ui::isOverPill (&pill, b.getPosition())) << "a hidden pill";
    EXPECT_FALSE (kobu::ui::isOverPill (nullptr, b.getPosition()));
    main->removeChildComponent (&pill);

    auto& deck = window().deckControls();
    ASSERT_TRUE (deck.releaseOverPlay);
    EXPECT_FALSE (deck.releaseOverPlay (b.getPosition())) << "the edit window is closed";
}

TEST_F (EditWindowCallbacksTest, CueLetGoOverARowsOwnPlayPillCountsOnlyInsideIt)
{
    showOnDesktop();
    auto& pill = main->stripRow (3).playPill();
    ASSERT_TRUE (pill.isShowing());
    const auto b = pill.getScreenBounds();
    auto& rowDeck = main->stripRow (3).deckControls();
    struct Case
    {
        juce::Point<int> p;
        bool inside;
    };
    for (const auto& c : { Case { b.getPosition(), true }, Case { { b.getRight() - 1, b.getBottom() - 1 }, true },
                           Case { { b.getRight(), b.getY() }, false }, Case { { b.getX(), b.getBottom() }, false } })
        EXPECT_EQ (rowDeck.releaseOverPlay (c.p), c.inside) << c.p.toString();
    EXPECT_FALSE (main->stripRow (2).deckControls().releaseOverPlay (b.getPosition())) << "another row's pill";
    EXPECT_FALSE (window().deckControls().releaseOverPlay (b.getPosition())) << "the edit window is closed";

    main->editDock().openEditWindow (3);
    if (pill.isShowing())
    {
        EXPECT_TRUE (window().deckControls().releaseOverPlay (pill.getScreenBounds().getPosition()));
    }
    main->editDock().toggleEditWindowForSelected(); // open: closes it

    pill.setVisible (false);
    EXPECT_FALSE (rowDeck.releaseOverPlay (b.getPosition())) << "a hidden pill";
}

TEST_F (EditWindowCallbacksTest, DeckControlsReachTheirRowsPlayerAndReadTheTransport)
{
    main->setScreen (1);
    kobu::test::LogMark mark;
    auto& deck = main->stripRow (3).deckControls();
    deck.onStem (1 | 4);
    EXPECT_TRUE (mark.has ("stems: strip 12 plays")) << mark.lines().joinIntoString ("\n");

    rig.transport.setTempo (100.0);
    rig.transport.setPosition (rig.transport.sampleAtBar (2));
    EXPECT_DOUBLE_EQ (deck.beatNow(), rig.transport.beatAt (rig.transport.getPosition()));
    EXPECT_DOUBLE_EQ (deck.tempoNow(), rig.transport.tempo());
}

TEST_F (EditWindowCallbacksTest, TheEditTabClosesAnOpenMixerFirst)
{
    auto& tab = main->getDrawerTab();
    ASSERT_TRUE (tab.onClick);
    main->selectChannel (2);

    // Mixer and edit window open: the first click only shuts the mixer.
    main->editDock().openEditWindow (2);
    main->openMixer();
    kobu::test::LogMark mark;
    tab.onClick();
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_TRUE (mark.has ("mixer: shut"));
    EXPECT_EQ (main->editDock().editWindowChannel(), 2);
    tab.onClick();
    EXPECT_EQ (main->editDock().editWindowChannel(), -1);

    // Mixer open, edit window closed: the mixer shuts and the window opens on the selected row.
    main->openMixer();
    tab.onClick();
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_EQ (main->editDock().editWindowChannel(), 2);
}

TEST_F (EditWindowCallbacksTest, WhatABindCannotHandOverReachesThePreviousPlayerThroughTheRetryOnly)
{
    auto& first = rig.engine.strip (2);
    auto& second = rig.engine.strip (3);
    main->editDock().openEditWindow (2);
    for (kobu::PatternPtr p; first.partRing.pop (p);)
    {
    }
    auto filler = std::make_shared<const kobu::Pattern>();
    while (first.partRing.push (filler))
    {
    }
    while (first.fillRing.push (filler))
    {
    }
    window().setRollLength (200);
    window().showFill (true);
    window().clearButton().onClick();
    window().showFill (false);

    main->editDock().openEditWindow (3);
    kobu::PatternPtr got;
    EXPECT_FALSE (second.partRing.pop (got)) << "never the newly bound player";
    EXPECT_FALSE (second.fillRing.pop (got));
    EXPECT_EQ (first.rollLoop().seqLengthBarsX100, 0);

    main->players().retryPendingPatterns();
    EXPECT_EQ (first.rollLoop().seqLengthBarsX100, 0) << "still full";
    for (kobu::PatternPtr p; first.partRing.pop (p);)
    {
    }
    for (kobu::PatternPtr p; first.fillRing.pop (p);)
    {
    }
    main->players().retryPendingPatterns();
    ASSERT_TRUE (first.partRing.pop (got));
    EXPECT_DOUBLE_EQ (got->lengthBeats, 8.0);
    EXPECT_EQ (first.rollLoop().seqLengthBarsX100, 200) << "the loop after its part";
    ASSERT_TRUE (first.fillRing.pop (got));
    EXPECT_TRUE (got->notes.empty());
    EXPECT_TRUE (main->players().fillOf (2).empty()) << "the strip keeps what its player plays";
    EXPECT_FALSE (second.partRing.pop (got));
}

TEST_F (EditWindowCallbacksTest, ARollEditKeepsTheNotesAsTheStripsPartAndGivesThemToItsRow)
{
    main->setScreen (1);
    main->editDock().openEditWindow (4);
    window().loadNotes ({ { 0.0, 1.0, 3, 0.8f }, { 1.0, 1.0, 5, 0.8f } });
    EXPECT_EQ (main->players().notesOf (12).size(), 2u);
    ASSERT_NE (main->stripRow (4).pianoRoll(), nullptr);
    EXPECT_EQ (main->stripRow (4).pianoRoll()->noteList().size(), 2u);
    EXPECT_TRUE (main->players().notesOf (4).empty()) << "screen 0's strip is another";
}

TEST_F (EditWindowCallbacksTest, AModeChosenOnTheWindowsControlRowDoesTheRowsModeWorkForItsPlayer)
{
    main->setScreen (1);
    rig.engine.strip (10).mode = kobu::ModeOneShot;
    main->players().setPlayerNotes (10, { { 0.0, 1.0, 60, 0.8f }, { 1.0, 1.0, 64, 0.8f } });
    main->editDock().openEditWindow (2);
    auto& controls = window().controlRow();
    ASSERT_EQ (controls.player, &rig.engine.strip (10));

    auto pitches = [this] {
        std::vector<int> out;
        for (const auto& n : main->players().notesOf (10))
            out.push_back (n.pitch);
        return out;
    };
    controls.chooseMode (kobu::ModeKit);
    EXPECT_EQ (rig.engine.strip (10).mode.load(), (int) kobu::ModeKit);
    EXPECT_EQ (pitches(), (std::vector<int> { 0, 4 })) << "into KIT the lowest note lands on pad 1";

    EXPECT_FALSE (main->sounds().synthChosenOf (10));
    controls.chooseMode (kobu::ModeSynth);
    EXPECT_TRUE (main->sounds().synthChosenOf (10)) << "a first sound before the player becomes SYNTH";
    EXPECT_EQ (pitches(), (std::vector<int> { 60, 64 })) << "out of KIT the part goes back where it was";

    EXPECT_TRUE (main->players().notesOf (2).empty());
    EXPECT_FALSE (main->sounds().synthChosenOf (2)) << "screen 0's strip is another";
}

TEST_F (EditWindowCallbacksTest, LoopOnATracksControlsReadsTheDeckStateAgainIntoTheRowAndTheWindow)
{
    main->editDock().openEditWindow (3);
    auto& state = rig.engine.strip (3);
    ASSERT_EQ (state.mode.load(), (int) kobu::ModeLoop);
    auto& rowControls = main->stripRow (3).controlRow();
    auto& windowControls = window().controlRow();
    ASSERT_EQ (windowControls.player, &state);
    rowControls.setTrackMode (true, 120.0);
    windowControls.setTrackMode (true, 120.0);

    struct Case
    {
        const char* pressedOn;
        kobu::ui::PlayerControls* controls;
        float pitchBehindTheirBack;
    };
    for (const auto& c : { Case { "the row", &rowControls, 3.0f }, Case { "the window", &windowControls, -5.0f } })
    {
        state.pitchSemitones.value = c.pitchBehindTheirBack;
        c.controls->chooseMode (kobu::ModeLoop);
        EXPECT_EQ (state.mode.load(), (int) kobu::ModeLoop) << c.pressedOn;
        EXPECT_FLOAT_EQ (rowControls.pitchField->value, c.pitchBehindTheirBack) << c.pressedOn;
        EXPECT_FLOAT_EQ (windowControls.pitchField->value, c.pitchBehindTheirBack) << c.pressedOn;
    }
}

TEST_F (EditWindowCallbacksTest, APadHitOnTheWindowsKitPlaysTheBoundRowsPlayerAndNothingWhileClosed)
{
    kobu::StripCommand c;
    window().kitFace().onPadHit (3);
    for (int i = 0; i < 24; ++i)
        EXPECT_FALSE (rig.engine.strip (i).commands.tryPop (c)) << "closed: player " << i;

    main->setScreen (2);
    main->editDock().openEditWindow (1);
    window().kitFace().onPadHit (3);
    ASSERT_TRUE (rig.engine.strip (17).commands.tryPop (c));
    EXPECT_EQ (c.kind, kobu::StripCommand::NoteOn);
    EXPECT_EQ (c.pitch, 3.0f);
    EXPECT_FALSE (rig.engine.strip (1).commands.tryPop (c)) << "screen 0's strip is another";
}

TEST_F (EditWindowCallbacksTest, TheWindowsRecordLampFollowsATakeOnTheRowItShowsOnly)
{
    auto& lamp = *window().controlRow().recordButton;
    auto slowTick = [this] {
        for (int i = 0; i < 5; ++i)
            main->timerCallback();
    };
    auto& ps = rig.engine.strip (2);
    ps.mode.store (kobu::ModeSynth);
    ps.seqLengthBarsX100.store (100);
    rig.transport.setPlaying (true);
    rig.transport.setPosition (rig.transport.sampleAtBar (2) - 100);

    main->getControlSync().takeOptionsChanged (2, false, true, false); // no count-in
    main->editDock().openEditWindow (5);
    main->players().toggleStripTake (2); // another row: the window's lamp stays dark
    ASSERT_TRUE (main->players().takeRecordsNotes());
    ASSERT_EQ (rig.noteRecorder.state(), kobu::NoteRecorder::Armed);
    slowTick();
    EXPECT_FALSE (lamp.isWaiting());
    EXPECT_TRUE (main->stripRow (2).recordButton().isWaiting());

    main->editDock().openEditWindow (2);
    slowTick();
    EXPECT_TRUE (lamp.isWaiting());
    EXPECT_FALSE (lamp.isRecording());
    EXPECT_EQ (lamp.count(), main->stripRow (2).recordButton().count());

    rig.transport.setPosition (rig.transport.sampleAtBar (2) + 100);
    slowTick();
    ASSERT_EQ (rig.noteRecorder.state(), kobu::NoteRecorder::Recording);
    EXPECT_FALSE (lamp.isWaiting());
    EXPECT_TRUE (lamp.isRecording());
    EXPECT_EQ (lamp.count(), 0);

    const int repaints = lamp.repaintCount();
    for (int i = 0; i < 10; ++i)
        slowTick();
    EXPECT_EQ (lamp.repaintCount(), repaints) << "an unchanged take repaints nothing";
    rig.transport.setPlaying (false);
}

TEST_F (EditWindowCallbacksTest, APartStillPendingAtClosingReachesItsPlayerWithItsLoopOnALaterSlowTick)
{
    auto slowTick = [this] {
        for (int i = 0; i < 5; ++i)
            main->timerCallback();
    };
    auto& ps = rig.engine.strip (3);
    auto drain = [&ps] {
        std::vector<kobu::PatternPtr> taken;
        for (kobu::PatternPtr p; ps.partRing.pop (p);)
            taken.push_back (p);
        return taken;
    };
    struct Case
    {
        const char* what;
        bool byTab; // the EDIT tab hides the window still bound; CLOSE unbinds it
    };
    for (const auto& c : { Case { "the EDIT tab", true }, Case { "CLOSE", false } })
    {
        SCOPED_TRACE (c.what);
        ps.seqLengthBarsX100.store (0);
        main->editDock().openEditWindow (3);
        window().loadNotes ({ kobu::Note { 0.0, 1.0, 0, 0.8f } });
        drain();
        auto filler = std::make_shared<const kobu::Pattern>();
        while (ps.partRing.push (filler))
        {
        }
        window().setRegion (0.0, 8.0); // a two-bar roll loop with the part that goes with it
        ASSERT_NE (window().getPendingPart(), nullptr);

        if (c.byTab)
            main->editDock().toggleEditWindowForSelected();
        else
            window().closeButton().onClick();
        ASSERT_EQ (main->editDock().editWindowChannel(), -1);
        slowTick();
        EXPECT_EQ (ps.seqLengthBarsX100.load(), 0) << "the ring is full: the loop waits for its part";
        if (c.byTab)
        {
            EXPECT_NE (window().getPendingPart(), nullptr);
        }

        drain();
        slowTick();
        EXPECT_EQ (window().getPendingPart(), nullptr);
        EXPECT_EQ (ps.seqLengthBarsX100.load(), 200);
        const auto taken = drain();
        ASSERT_FALSE (taken.empty());
        EXPECT_DOUBLE_EQ (taken.back()->lengthBeats, 8.0);
        EXPECT_EQ (taken.back()->notes.size(), 1u);
    }
}

TEST_F (EditWindowCallbacksTest, TheSameRowSwitchesTheViewAndInItsViewClosesTheWindowAndHandsBackTheKeys)
{
    showOnDesktop();
    main->editDock().toggleEditWindow (3, kobu::ui::EditWindow::Sample);
    EXPECT_EQ (main->editDock().editWindowChannel(), 3);
    EXPECT_EQ (main->selectedRow(), 3) << "the window's row becomes the selected one";
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (window().view(), kobu::ui::EditWindow::Sample);
    EXPECT_TRUE (window().controlRow().countInPill->isVisible());
    EXPECT_TRUE (main->hasKeyboardFocus (false)) << "the sample page leaves the keys to the main component";

    main->editDock().toggleEditWindow (3, kobu::ui::EditWindow::Roll);
    EXPECT_EQ (main->editDock().editWindowChannel(), 3);
    EXPECT_EQ (window().view(), kobu::ui::EditWindow::Roll);
    EXPECT_TRUE (window().hasKeyboardFocus (false));

    window().onAudition (62, 0.7f);
    ASSERT_EQ (main->keys().auditionSlot (8).player, 3);
    main->editDock().toggleEditWindow (3, kobu::ui::EditWindow::Roll);
    EXPECT_EQ (main->editDock().editWindowChannel(), -1);
    EXPECT_FALSE (window().isVisible());
    EXPECT_FALSE (window().controlRow().countInPill->isVisible());
    EXPECT_EQ (main->keys().auditionSlot (8).player, -1) << "closing releases the window's audition slot";
    EXPECT_TRUE (main->hasKeyboardFocus (false));

    // Another row opens it there; a row past the last is the last.
    main->editDock().openEditRoll (12);
    EXPECT_EQ (main->editDock().editWindowChannel(), 7);
    EXPECT_EQ (window().view(), kobu::ui::EditWindow::Roll);
    EXPECT_EQ (window().getPlayer(), &rig.engine.strip (7));
    main->editDock().toggleEditWindow (1, kobu::ui::EditWindow::Sample);
    EXPECT_EQ (main->editDock().editWindowChannel(), 1);
    EXPECT_EQ (window().getPlayer(), &rig.engine.strip (1));
    EXPECT_EQ (window().view(), kobu::ui::EditWindow::Sample);
}
