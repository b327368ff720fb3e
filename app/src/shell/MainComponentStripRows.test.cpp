// What the strip rows' callbacks do in the main component: files dropped and
// hovering, the take options, the controls sync and its guard, views, the
// instrument pick, the crate arrows and favourites.

#include "common/DragPayloads.h"
#include "shell/MainComponentTesting.h"

#include "browser/SamplesPanel.h"
#include "scenes/ScenesPanel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
class StripRowCallbacksTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::StripComponent& row (int r) { return main->stripRow (r); }
    kobu::PlayerState& player (int p) { return rig.engine.strip (p); }
};
} // namespace

TEST_F (StripRowCallbacksTest, FilesDroppedOnARowFillItAndTheRowsBelowUpToTheLast)
{
    const juce::StringArray paths { wav ("a.wav").getFullPathName(), wav ("b.wav").getFullPathName(),
                                    wav ("c.wav").getFullPathName() };
    row (6).onFilesDropped (6, paths);
    EXPECT_EQ (main->players().pathOf (6), paths[0]);
    EXPECT_EQ (main->players().pathOf (7), paths[1]);
    EXPECT_TRUE (main->players().pathOf (8).isEmpty()) << "the third file has no row: ignored";

    main->setScreen (1);
    row (0).onFileDropped (0, juce::File (paths[2]));
    EXPECT_EQ (main->players().pathOf (8), paths[2]) << "a row stands for its player on the screen shown";
}

TEST_F (StripRowCallbacksTest, HoveringFilesShowTheirNamesOnTheRowsTheyWouldFill)
{
    row (3).onFilesHover (3, { "/music/kick one.wav", "C:\\loops\\Snare.Tight.aif", "/x/third.wav" });
    const char* titles[] = { "", "", "", "kick one", "Snare.Tight", "third", "", "" };
    for (int r = 0; r < 8; ++r)
    {
        EXPECT_EQ (row (r).isDropHintShown(), *titles[r] != 0) << r;
        EXPECT_EQ (row (r).dropHintTitle(), juce::String (titles[r])) << r;
    }
    row (7).onFilesHover (7, { "/a/one.wav", "/a/two.wav" });
    EXPECT_FALSE (row (3).isDropHintShown()) << "the earlier hint is cleared";
    EXPECT_EQ (row (7).dropHintTitle(), "one");
    row (0).onFilesHover (-1, {});
    for (int r = 0; r < 8; ++r)
        EXPECT_FALSE (row (r).isDropHintShown()) << r;
}

TEST_F (StripRowCallbacksTest, TakeOptionsBelongToTheRowAndReachEveryRow)
{
    row (0).onTakeSettings (8, false, false, true);
    for (int r = 0; r < 8; ++r)
    {
        EXPECT_TRUE (row (r).takeCountIn()) << "a row above 7 changes nothing";
        EXPECT_TRUE (row (r).takeLoop());
        EXPECT_FALSE (row (r).takeOverdub());
    }
    row (2).onTakeSettings (2, false, false, true);
    EXPECT_FALSE (row (2).takeCountIn());
    EXPECT_FALSE (row (2).takeLoop());
    EXPECT_TRUE (row (2).takeOverdub());
    EXPECT_TRUE (row (1).takeCountIn());
    main->setScreen (2);
    EXPECT_TRUE (row (2).takeOverdub()) << "kept by the row across screens";
}

TEST_F (StripRowCallbacksTest, TheControlsSyncRunsOnceAndLowersItsFlagEvenWhenAStepFails)
{
    int steps = 0;
    main->getControlSync().setSyncStepForTests ([&] {
        ++steps;
        EXPECT_TRUE (main->getControlSync().isSyncing());
        // The edit window's refresh reports its controls as changed.
        row (1).onControlsChanged (1);
    });
    row (1).onControlsChanged (1);
    EXPECT_EQ (steps, 1);
    EXPECT_FALSE (main->getControlSync().isSyncing());

    main->getControlSync().setSyncStepForTests ([] { throw std::runtime_error ("a step failed"); });
    EXPECT_THROW (row (1).onControlsChanged (1), std::runtime_error);
    EXPECT_FALSE (main->getControlSync().isSyncing());
    main->getControlSync().setSyncStepForTests ([&] { ++steps; });
    row (4).onControlsChanged (4);
    EXPECT_EQ (steps, 2) << "the next change syncs again";
}

TEST_F (StripRowCallbacksTest, TheControlsSyncShowsEachRowsTakeKind)
{
    player (2).mode.store (kobu::ModeSynth);
    player (5).mode.store (kobu::ModeKit);
    row (0).onControlsChanged (0);
    for (int r = 0; r < 8; ++r)
    {
        const bool midi = r == 2 || r == 5;
        EXPECT_EQ (row (r).controlRow().takeSourcePill->getText(), midi ? "MIDI" : "AUDIO") << r;
    }
}

TEST_F (StripRowCallbacksTest, TheViewIsKeptWithThePlayer)
{
    main->setScreen (1);
    row (4).showRoll (true);
    row (4).onViewChanged (4);
    EXPECT_EQ (main->project().captureSession().players[12].cardView, 2);
    row (4).showRoll (false);
    row (4).onViewChanged (4);
    EXPECT_EQ (main->project().captureSession().players[12].cardView, 1);

    // The second switch comes from the saved interface state.
    main.reset();
    kobu::ui::uiState().rollBeside = true;
    main = std::make_unique<MainComponent> (rig);
    main->stripRow (0).showRoll (true);
    main->stripRow (0).onViewChanged (0);
    EXPECT_EQ (main->project().captureSession().players[0].cardView, 4);
    kobu::ui::uiState().rollBeside = false;
}

TEST_F (StripRowCallbacksTest, PartNotesFromARowAreKeptForItsPlayer)
{
    main->setScreen (2);
    const std::vector<kobu::Note> notes { { 0.0, 1.0, 60, 0.8f }, { 1.0, 0.5, 64, 0.6f } };
    row (1).onNotesChanged (1, notes);
    ASSERT_EQ (main->players().notesOf (17).size(), 2u);
    EXPECT_EQ (main->players().notesOf (17)[1].pitch, 64);
    EXPECT_TRUE (main->players().notesOf (1).empty());
    row (1).onNotesChanged (1, main->players().notesOf (17)); // its own list
    EXPECT_EQ (main->players().notesOf (17).size(), 2u);
}

TEST_F (StripRowCallbacksTest, AnInstrumentPickLeavesSynthForTheModeItCameFrom)
{
    using M = kobu::PlayMode;
    struct Case
    {
        M beforeKit, beforeSynth, expected;
    };
    // The modes a player came from are kept by the mode changes themselves.
    for (const auto& c : { Case { kobu::ModeSlice, kobu::ModeKit, kobu::ModeSlice },
                           Case { kobu::ModeSynth, kobu::ModeKit, kobu::ModeLoop },
                           Case { kobu::ModeLoop, kobu::ModeOneShot, kobu::ModeOneShot },
                           Case { kobu::ModeLoop, kobu::ModeLoop, kobu::ModeLoop } })
    {
        const int p = 1;
        main->players().changePlayerMode (p, c.beforeKit, kobu::ModeKit);
        main->players().changePlayerMode (p, c.beforeSynth, kobu::ModeSynth);
        player (p).mode.store (kobu::ModeSynth);
        main->players().setCrateForTests (p, { { "/a.wav" }, { "/b.wav" } });
        row (1).onInstrumentPicked (1, 4, 9, "MOOG");
        EXPECT_EQ ((int) player (p).mode.load(), (int) c.expected) << (int) c.beforeKit << " " << (int) c.beforeSynth;
        EXPECT_EQ (main->players().familyOf (p), 4);
        EXPECT_EQ (main->players().instrumentOf (p), 9);
        EXPECT_EQ (main->players().userInstrumentOf (p), "MOOG");
        EXPECT_TRUE (main->players().crateOf (p).empty());
        EXPECT_EQ (main->players().cratePickOf (p), 0);
    }
}

TEST_F (StripRowCallbacksTest, AnInstrumentPickTakesAKitPlayerBack)
{
    main->players().changePlayerMode (3, kobu::ModeOneShot, kobu::ModeKit);
    player (3).mode.store (kobu::ModeKit);
    row (3).onInstrumentPicked (3, 0, 0, "");
    EXPECT_EQ (player (3).mode.load(), kobu::ModeOneShot);
}

TEST_F (StripRowCallbacksTest, TheCrateArrowsWalkThePlayersCrateBothWays)
{
    const auto a = wav ("one.wav"), b = wav ("two.wav"), c = wav ("three.wav");
    main->players().setCrateForTests (2, { { a.getFullPathName().toStdString() }, { b.getFullPathName().toStdString() },
                                 { c.getFullPathName().toStdString() } });
    row (2).onCrateStep (2, 1);
    EXPECT_EQ (main->players().cratePickOf (2), 1);
    EXPECT_EQ (main->players().pathOf (2), b.getFullPathName());
    row (2).onCrateStep (2, -1);
    row (2).onCrateStep (2, -1);
    EXPECT_EQ (main->players().cratePickOf (2), 2) << "wraps";
    EXPECT_EQ (main->players().pathOf (2), c.getFullPathName());
    row (2).onCrateStep (2, 0);
    EXPECT_EQ (main->players().cratePickOf (2), 2) << "0 takes the current entry";
}

TEST_F (StripRowCallbacksTest, AFavouriteThatCannotBeAppliedIsLoggedWithItsReason)
{
    kobu::test::LogMark mark;
    const auto pathBefore = main->players().pathOf (2);
    row (2).onApplyFavorite (2, "NO SUCH ONE");
    const auto lines = mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("favorites: NO SUCH ONE NOT applied: ")) << lines;
    EXPECT_FALSE (lines.contains ("NOT applied: \n")) << "the reason is given";
    EXPECT_EQ (main->players().pathOf (2), pathBefore);
    EXPECT_FALSE (main->sounds().wholePlayerPending());
}

TEST_F (StripRowCallbacksTest, APlayerCardDroppedOnARowCopiesItOntoThatRowsPlayer)
{
    main->setScreen (1);
    auto card = [] (int p) {
        return juce::DragAndDropTarget::SourceDetails (
            kobu::ui::DragPayloads::makePlayerPayload (p, juce::Colours::red), nullptr, { 5, 5 });
    };
    ASSERT_TRUE (row (2).isInterestedInDragSource (card (0)));
    row (2).itemDropped (card (0));
    EXPECT_TRUE (logHas ("player: 1 copied whole onto 11")) << "the row stands for player 11 on screen B";
    EXPECT_TRUE (main->sounds().wholePlayerPending());
    EXPECT_FALSE (row (2).isDropHintShown());

    EXPECT_FALSE (row (2).isInterestedInDragSource (card (10))) << "its own card";
    const auto before = kobu::readDiagnostics();
    row (2).itemDropped (card (10));
    EXPECT_EQ (kobu::readDiagnostics(), before) << "a copy onto itself does nothing";
}

TEST_F (StripRowCallbacksTest, AFavouriteDroppedOnARowLandsOnThatRowsPlayer)
{
    kobu::ui::wholeplayer::Preset favourite;
    favourite.name = "PAD";
    favourite.player.mode = kobu::ModeOneShot;
    juce::String error;
    ASSERT_TRUE (main->sounds().getFavoriteStore().save (favourite, error)) << error;
    main->setScreen (2);
    const juce::DragAndDropTarget::SourceDetails drop (
        kobu::ui::SamplesPanel::favoriteDragText ("PAD"), nullptr, { 5, 5 });
    ASSERT_TRUE (row (4).isInterestedInDragSource (drop));
    row (4).itemDropped (drop);
    EXPECT_TRUE (logHas ("favorites: PAD onto player 21"));
    EXPECT_TRUE (main->sounds().wholePlayerPending());
}

TEST_F (StripRowCallbacksTest, TheTakeControlArmsTheRowAndLetsItGo)
{
    player (1).mode.store (kobu::ModeSynth);
    row (1).onRecord (1);
    EXPECT_EQ (main->players().takeRow(), 1);
    EXPECT_TRUE (main->players().takeRecordsNotes());
    row (4).onRecord (4);
    EXPECT_EQ (main->players().takeRow(), 4);
    EXPECT_FALSE (main->players().takeRecordsNotes()) << "a looping sample records audio";
    row (4).onRecord (4);
    EXPECT_EQ (main->players().takeRow(), -1);
}

TEST_F (StripRowCallbacksTest, ASidechainChoiceByHandEndsTheKitsOwnKickDucking)
{
    main->setScreen (1);
    auto& ps = player (10);
    ps.mode = kobu::ModeKit;
    kobu::SessionData::Player::Kit kit;
    kit.name = "BOOM";
    kit.paths[0] = wav ("Kick_Boom.wav").getFullPathName().toStdString();
    main->sounds().setKit (10, kit, true, "kit BOOM", -1, true);
    ASSERT_TRUE (waitForKit (10));
    ASSERT_TRUE (main->sounds().kitKeyedDuckerOf (10));
    row (2).onSidechainSource (2);
    EXPECT_FALSE (main->sounds().kitKeyedDuckerOf (10));
}
