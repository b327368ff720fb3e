// Binding a strip row to its player, the setters the main component feeds
// it, its per-frame tick (driven here by the test, with the test's clock)
// and where the first-run guide finds its elements.

#include "StripComponent.h"
#include "StripRowTesting.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::ui::StripComponent;

class StripBindingTest : public kobu::test::UiTest
{
protected:
    kobu::PlayerState ps, other;
    std::unique_ptr<StripComponent> row;
    juce::int64 now = 1000;

    void SetUp () override
    {
        UiTest::SetUp ();
        row = std::make_unique<StripComponent> (3);
        row->clock = [this] { return now; };
        row->setSize (900, 200);
    }

    void TearDown () override
    {
        row.reset ();
        UiTest::TearDown ();
    }

    void bind (kobu::PlayMode mode, kobu::PlayerState& p)
    {
        p.mode.store (mode);
        row->setPlayer (&p, 3);
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            row->tick ();
    }
};

TEST_F (StripBindingTest, WhileATakeIsArmedThePlayButtonBlinksFourTicksOnAndFourOff)
{
    bind (kobu::ModeLoop, ps);
    row->setRecordLamp (true, false, 2);
    for (int t = 1; t <= 24; ++t)
    {
        row->tick ();
        EXPECT_EQ (row->playPill ().isActive (), (t / 4) % 2 == 1) << "tick " << t;
        EXPECT_EQ (row->blinkTickCount (), t);
        EXPECT_EQ (row->takeStateSeen (), 1);
    }
    row->setRecordLamp (false, true, 0);
    for (int t = 0; t < 10; ++t)
    {
        row->tick ();
        EXPECT_TRUE (row->playPill ().isActive ()) << "recording stays lit, tick " << t;
    }
    EXPECT_EQ (row->takeStateSeen (), 2);
    EXPECT_EQ (row->blinkTickCount (), 0);
    row->setRecordLamp (false, false, 0);
    row->tick ();
    EXPECT_FALSE (row->playPill ().isActive ()) << "the take ended";
    EXPECT_EQ (row->takeStateSeen (), 0);
}

TEST_F (StripBindingTest, ALitKitPadKeepsTheBlinkCountingWithoutATake)
{
    bind (kobu::ModeKit, ps);
    row->resized ();
    ASSERT_TRUE (row->kitFace ().isVisible ());
    ps.kit.padPlaying.store (0x01); // pad 1 wanted…
    ps.kit.padsInEffect.store (0x00); // …and not sounding yet: it waits to start
    ticks (5);
    EXPECT_EQ (row->blinkTickCount (), 5);
    ps.kit.padsInEffect.store (0x01);
    row->tick ();
    EXPECT_EQ (row->blinkTickCount (), 0) << "nothing waits: the count starts over";
}

TEST_F (StripBindingTest, SlicesGiveTheRollItsRows)
{
    struct Case
    {
        kobu::PlayMode mode;
        std::vector<float> positions;
        bool rowMode;
        int rows;
        bool kitLayout;
    };
    const Case cases[] = {
        { kobu::ModeKit, {}, true, 8, true },
        { kobu::ModeKit, { 0.1f, 0.3f, 0.6f }, true, 8, true },
        { kobu::ModeSlice, { 0.0f, 0.25f, 0.5f, 0.75f, 0.9f }, true, 5, false },
        { kobu::ModeSlice, {}, false, 0, false },
        { kobu::ModeOneShot, { 0.2f, 0.4f }, false, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.mode);
        bind (c.mode, ps);
        auto* roll = row->pianoRoll ();
        ASSERT_NE (roll, nullptr);
        roll->setRowsFader (0.9f); // the user picked a row count: no longer fitted
        row->setSlices (c.positions, true);
        EXPECT_EQ (roll->inRowMode (), c.rowMode);
        EXPECT_EQ (roll->modeRowCount (), c.rows);
        EXPECT_EQ (roll->kitLayout (), c.kitLayout);
        if (c.rowMode || c.kitLayout)
        {
            EXPECT_TRUE (roll->fitsRows ()) << "a change fits the rows again";
        }
        EXPECT_EQ (row->slicePositions (), c.positions);
        EXPECT_TRUE (row->slicesLive ());
    }
}

TEST_F (StripBindingTest, TheSettersStoreWhatTheyAreGiven)
{
    bind (kobu::ModeLoop, ps);
    row->setTrackMode (true, 120.0);
    EXPECT_TRUE (row->isTrackMode ());
    EXPECT_DOUBLE_EQ (row->trackTempo (), 120.0);
    row->setTrackMode (false, 120.0);
    EXPECT_FALSE (row->isTrackMode ());
    EXPECT_DOUBLE_EQ (row->trackTempo (), 0.0) << "no track tempo outside track mode";

    // Only a changed tempo reaches the control row.
    row->setMasterBpm (128.0);
    EXPECT_DOUBLE_EQ (row->controlRow ().masterBpm, 128.0);
    row->controlRow ().masterBpm = 0.0;
    row->setMasterBpm (128.0);
    EXPECT_DOUBLE_EQ (row->controlRow ().masterBpm, 0.0) << "the same tempo again is not passed on";
    EXPECT_DOUBLE_EQ (row->masterTempo (), 128.0);

    // Unchanged badges lay nothing out; new ones widen the badge.
    row->setInputBadges ("A1", "M10");
    const int layouts = row->headerLayoutCount ();
    row->setInputBadges ("A1", "M10");
    EXPECT_EQ (row->headerLayoutCount (), layouts);
    row->setInputBadges ("A1+2", "M10");
    EXPECT_GT (row->headerLayoutCount (), layouts);
}

TEST_F (StripBindingTest, AFailedLoadKeepsItsTextAndAGoodOneGivesTheBpmFieldItsDefault)
{
    bind (kobu::ModeLoop, ps);
    const int flashes = row->nameFlashCount ();
    row->setSample (nullptr, "could not read kick.wav", true);
    EXPECT_EQ (row->failureText (), "could not read kick.wav");
    EXPECT_EQ (row->nameFlashRoom (),
        (int)std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), "could not read kick.wav")) + 8);
    EXPECT_EQ (row->nameFlashCount (), flashes + 1);

    ps.sampleBpm.value.store (97.0f);
    row->controlRow ().bpmField->defaultValue = 0.0f;
    row->setSample (kobu::test::rowSample ("kick.wav", 48000), "kick.wav", false);
    EXPECT_TRUE (row->failureText ().isEmpty ());
    EXPECT_EQ (row->nameFlashRoom (), 0);
    EXPECT_FLOAT_EQ (row->controlRow ().bpmField->defaultValue, 97.0f);

    // A failure leaves the field's default alone.
    ps.sampleBpm.value.store (80.0f);
    row->setSample (nullptr, "could not read snare.wav", true);
    EXPECT_FLOAT_EQ (row->controlRow ().bpmField->defaultValue, 97.0f);
}

TEST_F (StripBindingTest, ShowingTheRollWithNothingToChangeDoesNothing)
{
    bind (kobu::ModeSynth, ps);
    int views = 0;
    row->onViewChanged = [&] (int) { ++views; };
    row->showRoll (false);
    const int layouts = row->headerLayoutCount ();
    row->showRoll (false);
    EXPECT_EQ (views, 0);
    EXPECT_EQ (row->headerLayoutCount (), layouts);
    row->showRoll (true);
    EXPECT_EQ (views, 1);
    EXPECT_EQ (row->cardView (), 2);
    row->showRoll (true);
    EXPECT_EQ (views, 1);
}

TEST_F (StripBindingTest, ARebindDropsTheOldRollsHistorySelectionAndWaitingPattern)
{
    bind (kobu::ModeSynth, ps);
    auto* roll = row->pianoRoll ();
    row->setNotes ({ { 0.0, 1.0, 60, 0.8f }, { 1.0, 1.0, 64, 0.8f } });
    ASSERT_EQ (roll->noteList ().size (), 2u);
    while (ps.partRing.push (std::make_shared<const kobu::Pattern> ()))
    {
    }
    roll->selectAll ();
    roll->pushUndo ();
    roll->commit ();
    ASSERT_NE (roll->waitingPattern (), nullptr) << "the ring is full: the pattern waits";
    ASSERT_GT (roll->undoSteps (), 0u);

    bind (kobu::ModeSynth, other);
    roll = row->pianoRoll ();
    EXPECT_EQ (roll->undoSteps (), 0u);
    EXPECT_TRUE (roll->selectedNotes ().empty ());
    EXPECT_EQ (roll->waitingPattern (), nullptr);
    EXPECT_TRUE (roll->noteList ().empty ()) << "the new player's part comes through setNotes";
}

TEST_F (StripBindingTest, TheWaveformsLoopEdgesWriteThePlayersMarkers)
{
    bind (kobu::ModeOneShot, ps);
    std::vector<int> told;
    row->onLoopChanged = [&] (int s) { told.push_back (s); };
    auto* wave = row->waveformView ();
    ASSERT_NE (wave, nullptr);
    wave->onLoopEdge (kobu::ui::WaveformView::LoopStart, 0.25f);
    EXPECT_FLOAT_EQ (ps.markerLS.value.load (), 0.25f);
    wave->onLoopEdge (kobu::ui::WaveformView::LoopEnd, 0.75f);
    EXPECT_FLOAT_EQ (ps.markerLE.value.load (), 0.75f);
    EXPECT_EQ (told, (std::vector<int> { 3, 3 }));
}

TEST_F (StripBindingTest, TheTickHandsAWaitingPatternOverOnceTheRingHasRoomAndMovesThePlayhead)
{
    bind (kobu::ModeSynth, ps);
    auto* roll = row->pianoRoll ();
    row->setNotes ({ { 0.0, 1.0, 60, 0.8f } });
    while (ps.partRing.push (std::make_shared<const kobu::Pattern> ()))
    {
    }
    roll->commit ();
    ASSERT_NE (roll->waitingPattern (), nullptr);
    row->tick ();
    EXPECT_NE (roll->waitingPattern (), nullptr) << "still full";
    for (kobu::PatternPtr p; ps.partRing.pop (p);)
    {
    }
    row->tick ();
    EXPECT_EQ (roll->waitingPattern (), nullptr);
    kobu::PatternPtr handed;
    ASSERT_TRUE (ps.partRing.pop (handed));
    ASSERT_NE (handed, nullptr);
    EXPECT_EQ (handed->notes.size (), 1u);
    EXPECT_FALSE (ps.partRing.pop (handed)) << "handed over once";

    ps.rollBeat.store (2.5);
    row->tick ();
    EXPECT_DOUBLE_EQ (roll->playhead (), 2.5);
    ps.rollBeat.store (-1.0);
    row->tick ();
    EXPECT_DOUBLE_EQ (roll->playhead (), -1.0);
}

TEST_F (StripBindingTest, SynthAndKitHeadersFollowTheirSoundOnEverySixthTickOnly)
{
    for (const auto mode : { kobu::ModeSynth, kobu::ModeKit })
    {
        SCOPED_TRACE ((int)mode);
        kobu::PlayerState p;
        bind (mode, p);
        row->tick ();
        const auto before = row->headerText ();
        // Change the sound behind the row's back.
        if (mode == kobu::ModeSynth)
            p.synth.setNameText ("WARM PAD");
        else
        {
            kobu::SessionData::Player::Kit k;
            k.name = "TAPE KIT";
            row->setKit (k);
            ASSERT_EQ (row->headerText (), "TAPE KIT"); // setKit refreshes at once
            continue;
        }
        int seen = -1;
        for (int t = 2; t <= 13; ++t)
        {
            row->tick ();
            if (seen < 0 && row->headerText () != before)
                seen = t;
        }
        EXPECT_EQ (seen, 6) << "the first sixth tick after binding";
    }
}

TEST_F (StripBindingTest, ATrackDecksFaceBlinksWithTheClock)
{
    bind (kobu::ModeLoop, ps);
    row->setTrackMode (true, 120.0);
    kobu::ui::TrackFaceState track;
    track.sample = kobu::test::rowSample ("kick.wav", 48000);
    track.tempo = 120.0;
    track.gridKnown = true;
    row->trackFaceView ().setState (track);
    row->resized ();
    ASSERT_TRUE (row->trackFaceView ().isVisible ());
    ASSERT_TRUE (row->deckControls ().isVisible ());
    struct Case
    {
        juce::int64 ms;
        bool blink;
    };
    const Case cases[]
        = { { 0, false }, { 166, false }, { 167, true }, { 333, true }, { 334, false }, { 167 * 7, true } };
    for (const auto& c : cases)
    {
        now = c.ms;
        row->tick ();
        EXPECT_EQ (row->deckControls ().cueButton ().blink, c.blink) << c.ms;
    }
}

TEST_F (StripBindingTest, LocateFindsTheGuidesElements)
{
    bind (kobu::ModeLoop, ps);
    row->setSample (kobu::test::rowSample ("kick.wav", 48000), "kick.wav", false);
    row->resized ();
    const auto empty = juce::Rectangle<int> ();
    auto* wave = row->waveformView ();
    ASSERT_TRUE (wave->isVisible ());
    const auto r = ps.playRegion (48000, 48000.0f, ps.loopLengthBarsX100.load ());
    const int startX = wave->getX ()
        + wave->xOfFrame (r.loopStart >= 0 && r.loopStart < r.loopEnd ? r.loopStart : r.start);
    const int midY = wave->getY () + wave->getHeight () / 2;

    struct Case
    {
        const char* name;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "S+5", { startX + 5, midY, 1, 1 } },
        { "S", { startX, midY, 1, 1 } },
        { "S-500", { wave->getX (), midY, 1, 1 } }, // kept inside the waveform
        { "pad3", empty }, // no kit face on a LOOP row
        { "body.left", empty }, // the roll is not beside
        { "gear", row->gear ().getBounds () },
        { "view", row->viewSwitchControl ().getBounds () },
        { "play", row->playPill ().getBounds () },
        { "nonsense", empty },
        { "S+x", empty },
    };
    for (const auto& c : cases)
        EXPECT_EQ (row->locate (c.name), c.expected) << c.name;

    // The header's items give their cells.
    const auto& names = row->headerItemNames ();
    for (int i = 0; i < names.size (); ++i)
        if (names[i] != "gear" && names[i] != "view" && names[i] != "PITCH" && names[i] != "play")
        {
            EXPECT_EQ (row->locate (names[i]), row->headerRowLayout ().cell (i)) << names[i];
        }

    // A hidden element gives nothing.
    row->gear ().setVisible (false);
    EXPECT_EQ (row->locate ("gear"), empty);
}

TEST_F (StripBindingTest, LocateFindsKitPadsAndTheBodiesSideBySide)
{
    bind (kobu::ModeKit, ps);
    row->setSize (1500, 300);
    row->setRollBeside (true);
    ASSERT_TRUE (row->doesRollFit ());
    ASSERT_TRUE (row->kitFace ().isVisible ());
    const auto& tile = row->kitFace ().tile (2);
    EXPECT_EQ (row->locate ("pad3"), row->getLocalArea (&row->kitFace (), tile.getBounds ()));
    if (tile.muteButton.isVisible ())
    {
        EXPECT_EQ (row->locate ("pad3.M"), row->getLocalArea (&tile, tile.muteButton.getBounds ()));
    }
    EXPECT_EQ (row->locate ("pad3.NOPE"), juce::Rectangle<int> ());
    EXPECT_EQ (row->locate ("pad9"), juce::Rectangle<int> ());
    EXPECT_EQ (row->locate ("pad0"), juce::Rectangle<int> ());
    const auto left = row->engineViewArea ().getCentre (), right = row->rollViewArea ().getCentre ();
    EXPECT_EQ (row->locate ("body.left"), juce::Rectangle<int> (left.x, left.y, 1, 1));
    EXPECT_EQ (row->locate ("body.roll"), juce::Rectangle<int> (right.x, right.y, 1, 1));
}
TEST_F (StripBindingTest, InTrackModeTheEditButtonIsLitOnlyWhileTheGridIsEdited)
{
    bind (kobu::ModeLoop, ps);
    row->setEditRowOpen (true);
    EXPECT_TRUE (row->editPill ().isActive ());
    EXPECT_EQ (row->editPill ().getStyle (), kobu::ui::Pill::styleTileText);
    row->setEditRowOpen (false);
    row->setTrackMode (true, 120.0);
    row->setEditRowOpen (true);
    EXPECT_FALSE (row->editPill ().isActive ()) << "an open edit row does not light GRID";
    kobu::ui::TrackFaceState track;
    track.sample = kobu::test::rowSample ("kick.wav", 48000);
    track.tempo = 120.0;
    track.gridKnown = true;
    row->trackFaceView ().setState (track);
    row->trackFaceView ().setGridEdit (true);
    if (row->trackFaceView ().isGridEditOn ())
    {
        row->refreshGridButton ();
        EXPECT_TRUE (row->editPill ().isActive ());
        EXPECT_EQ (row->editPill ().getStyle (), kobu::ui::Pill::styleTile);
    }
    // Leaving track mode ends the grid edit.
    row->setTrackMode (false, 0.0);
    EXPECT_FALSE (row->trackFaceView ().isGridEditOn ());
    EXPECT_TRUE (row->editPill ().isActive ()) << "the edit row is still open";
    EXPECT_EQ (row->editPill ().getStyle (), kobu::ui::Pill::styleTileText);
}
} // namespace

// ---- replayed gestures --------------------------------------------------------

class StripReplayTest : public StripBindingTest
{
};

TEST_F (StripReplayTest, AClickOnTheRollAddsANoteAndADoubleClickOnItTakesItAway)
{
    bind (kobu::ModeSynth, ps);
    row->showRoll (true);
    row->resized ();
    auto* roll = row->pianoRoll ();
    ASSERT_NE (roll, nullptr);
    ASSERT_TRUE (roll->isVisible ());
    ASSERT_GT (roll->getWidth (), 0);

    ASSERT_TRUE (row->replayClick (StripComponent::Gesturing::roll, 0.6f, 0.5f, 1));
    ASSERT_EQ (roll->noteList ().size (), 1u) << "a single click on empty space writes a note";
    ASSERT_TRUE (row->replayClick (StripComponent::Gesturing::roll, 0.6f, 0.5f, 2));
    EXPECT_TRUE (roll->noteList ().empty ()) << "the double-click on the note deletes it";
}

TEST_F (StripReplayTest, ADragAcrossTheRollSelectsWithoutWriting)
{
    bind (kobu::ModeSynth, ps);
    row->setNotes ({ { 0.0, 1.0, 60, 0.8f } });
    row->showRoll (true);
    row->resized ();
    auto* roll = row->pianoRoll ();
    ASSERT_NE (roll, nullptr);
    ASSERT_TRUE (row->replayDrag (StripComponent::Gesturing::roll, { 0.02f, 0.02f }, { 0.98f, 0.98f }, 1));
    EXPECT_EQ (roll->noteList ().size (), 1u) << "a band drag writes nothing";
}

TEST_F (StripReplayTest, ADoubleTapOnASliceWaveformTogglesASliceThere)
{
    bind (kobu::ModeSlice, ps);
    row->setSample (kobu::test::rowSample (), "loop.wav", false);
    row->setSlices ({ 0.0f }, true);
    row->showRoll (false);
    row->resized ();
    std::vector<float> toggled;
    row->onSliceToggle = [&] (int, float position, int) { toggled.push_back (position); };
    ASSERT_NE (row->waveformView (), nullptr);
    ASSERT_TRUE (row->replayClick (StripComponent::Gesturing::waveform, 0.5f, 0.5f, 2));
    ASSERT_EQ (toggled.size (), 1u);
    EXPECT_NEAR (toggled[0], 0.5f, 0.05f);
}

TEST_F (StripReplayTest, APressOnARailFaderSetsItsPlayerWhereItLands)
{
    bind (kobu::ModeLoop, ps);
    row->resized ();
    ASSERT_TRUE (row->railFader (4).isVisible ());
    ASSERT_TRUE (row->pressRailFader (4, 0.75f));
    EXPECT_NEAR (row->railFader (4).value, 0.75f, 0.05f);
    EXPECT_NEAR (ps.delaySend.value.load (), 0.75f, 0.05f) << "through the fader's own wiring";
    ASSERT_TRUE (row->pressRailFader (5, 0.25f));
    EXPECT_NEAR (ps.reverbSend.value.load (), 0.25f, 0.05f);
    EXPECT_NEAR (ps.delaySend.value.load (), 0.75f, 0.05f) << "the other fader is left alone";
}

TEST_F (StripReplayTest, APieceThatIsMissingHiddenOrHasNoSizeGetsNothing)
{
    EXPECT_FALSE (row->replayClick (StripComponent::Gesturing::roll, 0.5f, 0.5f, 1)) << "unbound: no roll";
    EXPECT_FALSE (row->replayClick (StripComponent::Gesturing::waveform, 0.5f, 0.5f, 1)) << "unbound: no waveform";
    EXPECT_FALSE (row->pressRailFader (8, 0.5f));
    EXPECT_FALSE (row->pressRailFader (-1, 0.5f));

    bind (kobu::ModeSynth, ps);
    row->setSize (0, 0);
    EXPECT_FALSE (row->replayDrag (StripComponent::Gesturing::roll, { 0.1f, 0.5f }, { 0.9f, 0.5f }, 1));
    row->railFader (0).setVisible (false);
    EXPECT_FALSE (row->pressRailFader (0, 0.5f)) << "a hidden fader";
}
