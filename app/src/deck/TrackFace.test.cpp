// The track face: its boxes by depth and size, what a pad press and the pad
// menu ask for from a fake deck status, the grid-edit row's steps and
// limits, the face's own seek, the pads' lamps and the map targets.

#include "deck/TrackFace.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace
{
using kobu::DeckStatus;
using kobu::ui::MapRegistry;
using kobu::ui::TrackFace;
using kobu::ui::TrackFaceState;
namespace deck = kobu::ui::deck;

// The 60000 samples at 1000 Hz make exactly 60 s, the length the seek test expects a seek past the
// end to be held at.
std::shared_ptr<const kobu::SampleData> minuteTrack ()
{
    return std::make_shared<const kobu::SampleData> (
        "t", "/t.wav", std::vector<float> (60000, 0.1f), std::vector<float> (60000, 0.1f), 1000.0f);
}

// The fixture pairs a face with a PlayerState and a clock that the tests drive. What the face asks
// for lands in setCues and grids, so a test can compare whole lists of requests, including
// requests that must not be made.
class TrackFaceTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        player = std::make_unique<kobu::PlayerState> ();
        face = std::make_unique<TrackFace> (TrackFace::Row, juce::Colour (0xff8b7cffu));
        face->player = player.get ();
        // The face reads its time from millis, which moves only when a test adds to it, so the
        // hold after a seek can be checked without waiting.
        face->clock = [this] { return millis; };
        face->onSetCue = [this] (int i, int bar, double len) { setCues.emplace_back (i, bar, len); };
        face->onGrid
            = [this] (std::optional<double> b, std::optional<double> f) { grids.emplace_back (b, f); };
        face->setSize (600, 120);
        state.sample = minuteTrack ();
        state.tempo = 120.0; // 2 s bars
        // With 2 s bars and the 1 at 0.5 s, bar index n starts at 0.5 + 2n seconds; bar 4 starts
        // at 8.5 s. The expected bars below rest on this.
        state.firstBeat = 0.5;
        state.gridKnown = true;
        face->setState (state);
    }
    void TearDown () override
    {
        // The face holds a raw pointer to the player, so it has to go first; the other order would
        // leave it pointing at a deleted object while it is torn down.
        face.reset ();
        player.reset ();
        UiTest::TearDown ();
    }

    void publish (const DeckStatus& s) { player->deck.publish (s); }

    // Beats last 0.5 s at the fixture's 120 BPM, so beat 16 gives 0.5 + 16 * 0.5 = 8.5 s, the
    // start of bar index 4. A test that changes the tempo or firstBeat can't rely on this time.
    static DeckStatus stoppedAt (double beat)
    {
        DeckStatus s;
        s.loaded = true;
        s.startBeat = beat;
        s.beat = beat;
        s.timeSec = 0.5 + beat * 0.5;
        return s;
    }

    double millis = 1000.0;
    std::unique_ptr<kobu::PlayerState> player;
    std::unique_ptr<TrackFace> face;
    TrackFaceState state;
    std::vector<std::tuple<int, int, double>> setCues;
    std::vector<std::pair<std::optional<double>, std::optional<double>>> grids;
};

// ---- Layout ------------------------------------------------------------------

TEST_F (TrackFaceTest, ARowFaceKeepsItsControlsRowFrom71PixelsAndItsOverviewFrom72)
{
    face->setSize (500, 70);
    EXPECT_TRUE (face->controlsBox ().isEmpty ());
    EXPECT_FALSE (face->deckControls ()->isVisible ());
    // One pixel more brings the 32 pixel controls row in, flush with the bottom edge: 39 + 32 =
    // 71.
    face->setSize (500, 71);
    EXPECT_EQ (face->controlsBox (), juce::Rectangle<int> (0, 39, 500, 32));
    EXPECT_TRUE (face->deckControls ()->isVisible ());
    EXPECT_EQ (face->deckControls ()->getBounds (), face->controlsBox ());

    struct Case
    {
        int faceArea, overview;
    };
    // These are the sizes on both sides of two steps: the overview appears at a face area of 72
    // and grows from 12 to 16 pixels at 120. The face is set 31 pixels higher than the area
    // because the controls row takes that much below it.
    for (const auto& c : { Case { 71, 0 }, Case { 72, 12 }, Case { 119, 12 }, Case { 120, 16 } })
    {
        face->setSize (500, c.faceArea + 31);
        EXPECT_EQ (face->overviewBox ().getHeight (), c.overview) << c.faceArea;
        EXPECT_EQ (face->padBox (), juce::Rectangle<int> (0, c.faceArea - 18, 500, 18)) << c.faceArea;
        // The deck view ends one pixel above whatever comes next. At a face area of 71 there is no
        // overview, the pads start at 53, and the deck view is 52 pixels high.
        const int top = c.overview > 0 ? face->overviewBox ().getY () : face->padBox ().getY ();
        EXPECT_EQ (face->deckBox (), juce::Rectangle<int> (0, 0, 500, top - 1)) << c.faceArea;
    }
    // Below 40 pixels only the pads remain.
    face->setSize (500, 30);
    EXPECT_EQ (face->padBox (), juce::Rectangle<int> (0, 0, 500, 30));
    EXPECT_TRUE (face->deckBox ().isEmpty ());
    EXPECT_FALSE (face->deckView ().isVisible ());
}

TEST_F (TrackFaceTest, AFullFaceUsesTallerRowsFrom220PixelsAndSharesThePadRowEvenly)
{
    TrackFace full (TrackFace::Full, juce::Colour (0xff8b7cffu));
    EXPECT_EQ (full.deckControls (), nullptr);
    // At 219 pixels the pads take 179 to 219 and the overview 150 to 178, with one free pixel
    // between them. One pixel more in height switches both rows to the taller sizes, 44 and 32.
    full.setSize (803, 219);
    EXPECT_EQ (full.padBox (), juce::Rectangle<int> (0, 179, 803, 40));
    EXPECT_EQ (full.overviewBox (), juce::Rectangle<int> (0, 150, 803, 28));
    full.setSize (803, 220);
    EXPECT_EQ (full.padBox (), juce::Rectangle<int> (0, 176, 803, 44));
    EXPECT_EQ (full.overviewBox (), juce::Rectangle<int> (0, 143, 803, 32));
    full.setSize (803, 149); // 149 − 28 − 40 − 2 < 80
    EXPECT_TRUE (full.overviewBox ().isEmpty ());
    full.setSize (803, 150);
    EXPECT_FALSE (full.overviewBox ().isEmpty ());
    // 803 pixels over 8 pads is 100 each with 3 left over, and the first three pads take one extra
    // pixel each. Pad 3 therefore starts at 3 * 101 = 303 and the last pad ends exactly at the
    // right edge.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (full.pad (i).getWidth (), i < 3 ? 101 : 100) << i;
    EXPECT_EQ (full.pad (3).getX (), 303);
    EXPECT_EQ (full.pad (7).getRight (), 803);
    // The owner's inset narrows the views only.
    full.leftInset = 56;
    // The size has not changed, so JUCE would not lay the face out again by itself; the call makes
    // the new inset count.
    full.resized ();
    EXPECT_EQ (full.deckView ().getX (), 56);
    EXPECT_EQ (full.deckView ().getWidth (), 803 - 56);
    EXPECT_EQ (full.pad (0).getX (), 0);
}

// ---- Pads --------------------------------------------------------------------

TEST_F (TrackFaceTest, AnEmptyPadTakesThePlayingLoopOrElseTheCurrentBar)
{
    DeckStatus s = stoppedAt (0.0);
    s.playing = true;
    s.loopOn = true;
    s.loopStartBar = 8.0;
    s.loopEndBar = 12.0;
    // This is 18.5 s, the start of bar index 9, which lies inside the loop from 8 to 12. The
    // loop's start and the current bar thus differ, and the result shows which of them the pad
    // took.
    s.timeSec = 0.5 + 9.0 * 2.0;
    publish (s);
    face->cuePressed (2);
    s.loopOn = false;
    // The face reads the published status, not this local copy, so a change to s has no effect on
    // a press until it is published again.
    publish (s);
    face->cuePressed (3);
    // A loop still waiting to engage is not yet the deck's loop.
    s.loopOn = true;
    s.waiting = DeckStatus::WaitLoopArmed;
    publish (s);
    face->cuePressed (4);
    using Set = std::tuple<int, int, double>;
    // The third value is the loop length in bars: 12 - 8 = 4 for the engaged loop, and 0 for a
    // plain cue at the current bar.
    EXPECT_EQ (setCues, (std::vector<Set> { Set { 2, 8, 4.0 }, Set { 3, 9, 0.0 }, Set { 4, 9, 0.0 } }));
}

TEST_F (TrackFaceTest, ASetPadFiresItsLoopOrItsHotCueOrJumps)
{
    state.cues[0].bar = 4;
    state.cues[0].loopBars = 2.0;
    state.cues[1].bar = 6;
    face->setState (state);
    std::vector<std::pair<int, double>> loops;
    std::vector<int> hot, jumps;
    face->onLoopCue = [&] (int bar, double len) { loops.emplace_back (bar, len); };
    face->onHotCue = [&] (int bar) { hot.push_back (bar); };
    face->onJumpToBar = [&] (int bar) { jumps.push_back (bar); };
    face->cuePressed (0);
    face->cuePressed (1);
    // A set pad without a loop prefers onHotCue and falls back to onJumpToBar when that callback
    // is empty, so the same pad now ends up in jumps.
    face->onHotCue = nullptr;
    face->cuePressed (1);
    face->cuePressed (8); // no such pad
    EXPECT_EQ (loops, (std::vector<std::pair<int, double>> { { 4, 2.0 } }));
    EXPECT_EQ (hot, (std::vector<int> { 6 }));
    EXPECT_EQ (jumps, (std::vector<int> { 6 }));
    EXPECT_TRUE (setCues.empty ());

    // While reading nothing fires.
    state.reading = true;
    // Reading blocks even a pad that is set and fired before; loops keeps its single entry from
    // the first press.
    face->setState (state);
    face->cuePressed (0);
    EXPECT_EQ (loops.size (), 1u);
}

TEST_F (TrackFaceTest, ThePadMenuNamesTheBarUnderThePlayhead)
{
    // Flattens a menu into id, text and enabled flag so that whole menus compare at once. The
    // iterator walks the menu it is given, so the menu is held in a named parameter for the length
    // of the loop.
    const auto items = [] (juce::PopupMenu menu)
    {
        std::vector<std::tuple<int, juce::String, bool>> out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
            out.emplace_back (it.getItem ().itemID, it.getItem ().text, it.getItem ().isEnabled);
        return out;
    };
    using Item = std::tuple<int, juce::String, bool>;
    publish (stoppedAt (16.0)); // bar index 4
    EXPECT_EQ (face->currentBar (), 4);
    EXPECT_EQ (items (face->buildPadMenu (2, face->currentBar ())),
        (std::vector<Item> { Item { 2, "Set cue 3 here (bar 5)", true } }));
    // The cue now sits on the bar the menu is opened for, so moving it there would change nothing
    // and the item is disabled. Clearing stays possible.
    state.cues[2].bar = 4;
    face->setState (state);
    EXPECT_EQ (items (face->buildPadMenu (2, 4)),
        (std::vector<Item> {
            Item { 1, "Clear cue 3", true }, Item { 2, "Move cue 3 here (bar 5)", false } }));
    EXPECT_EQ (items (face->buildPadMenu (2, 6)),
        (std::vector<Item> { Item { 1, "Clear cue 3", true }, Item { 2, "Move cue 3 here (bar 7)", true } }));
    // Bar -1 stands for no usable bar. The text still adds one, giving bar 0, but the item can't
    // be chosen.
    EXPECT_EQ (items (face->buildPadMenu (5, -1)),
        (std::vector<Item> { Item { 2, "Set cue 6 here (bar 0)", false } }));

    // The arguments are pad, bar and chosen item id. Id 1 clears by asking for bar -1, id 2 sets
    // the cue at the bar given, and id 0, which JUCE returns for a dismissed menu, does nothing.
    // Id 2 with bar -1 is refused as well, hence two entries from four calls.
    face->padMenuResult (2, 4, 1);
    face->padMenuResult (5, 6, 2);
    face->padMenuResult (5, -1, 2);
    face->padMenuResult (5, 6, 0);
    using Set = std::tuple<int, int, double>;
    EXPECT_EQ (setCues, (std::vector<Set> { Set { 2, -1, 0.0 }, Set { 5, 6, 0.0 } }));
}

TEST_F (TrackFaceTest, APadMenuAnsweredAfterTheFaceIsGoneDoesNothing)
{
    // A SafePointer turns null when its component is deleted, so a late menu answer can tell that
    // the face has gone.
    juce::Component::SafePointer<TrackFace> safe (face.get ());
    face.reset ();
    EXPECT_EQ (safe.getComponent (), nullptr);
    // What the menu's callback does with a face that went away.
    if (auto* f = safe.getComponent ())
        f->padMenuResult (0, 3, 2);
    EXPECT_TRUE (setCues.empty ());
}

TEST_F (TrackFaceTest, AHotCueWaitingForItsBarMakesOnlyItsOwnPadBlink)
{
    state.cues[0].bar = 4;
    state.cues[1].bar = 8;
    // Cue 1 covers bars 4 to 7, and the deck is put at bar 5 inside it while a jump to cue 2 at
    // bar 8 is pending. One status thus exercises the playing and the waiting lamp together.
    state.spans = { 4, 4, 0, 0, 0, 0, 0, 0 };
    face->setState (state);
    DeckStatus s = stoppedAt (0.0);
    s.playing = true;
    s.bar = 5;
    s.waiting = DeckStatus::WaitBarJump;
    s.waitingBar = 8;
    face->showStatus (s, true);
    EXPECT_EQ (face->pad (0).lamp, 2); // the deck plays in cue 1's section
    EXPECT_EQ (face->pad (1).lamp, 3);
    EXPECT_EQ (face->pad (2).lamp, 0);
    // Only the first empty pad is marked as the next free one; pad 3 is empty too but comes after
    // it.
    EXPECT_TRUE (face->pad (2).nextFree);
    EXPECT_FALSE (face->pad (3).nextFree);
    EXPECT_TRUE (face->pad (1).blink);
    s.waiting = DeckStatus::WaitNothing;
    s.playing = false;
    face->showStatus (s, false);
    // With the deck stopped and nothing waiting, both set pads fall back to lamp 1, even though
    // s.bar still lies in the first cue's section.
    EXPECT_EQ (face->pad (0).lamp, 1);
    EXPECT_EQ (face->pad (1).lamp, 1);
}

// ---- Grid edit ---------------------------------------------------------------

TEST_F (TrackFaceTest, TheGridEditRowStepsTheOneAndTheTempoWithinLimits)
{
    state.tempo = 124.0;
    face->setState (state);
    face->fineStepper ().onStep (1);
    ASSERT_EQ (grids.size (), 1u);
    // One fine step moves the 1 by 2 ms; the unchanged tempo is reported along with it.
    EXPECT_DOUBLE_EQ (*grids[0].second, 0.5 + 0.002);
    EXPECT_DOUBLE_EQ (*grids[0].first, 124.0);
    face->beatStepper ().onStep (-1);
    // A beat lasts 60 / 124, about 0.484 s. The step starts from 0.502, not 0.5, so the face has
    // kept the fine step in its own state without a setState from outside.
    EXPECT_DOUBLE_EQ (*grids[1].second, 0.502 - 60.0 / 124.0);
    EXPECT_TRUE (face->shownState ().edited);

    face->bpmField ().setValue (20.0f, true); // typed
    // The typed 20 is raised to the lower limit of 40.
    EXPECT_DOUBLE_EQ (*grids.back ().first, 40.0);
    // Starting from the shown state keeps the edits made so far, and only the tempo is replaced
    // before the upper limit is tried.
    state = face->shownState ();
    state.tempo = 200.0;
    face->setState (state);
    face->doublePill ().onClick ();
    // Doubling 200 would give 400, so the result stops at 300. The next step down is 0.01 BPM and
    // starts from that limit.
    EXPECT_DOUBLE_EQ (*grids.back ().first, 300.0);
    face->bpmStepper ().onStep (-1);
    EXPECT_NEAR (*grids.back ().first, 299.99, 1e-9);

    // Without a known grid halving does nothing.
    state.gridKnown = false;
    face->setState (state);
    const auto before = grids.size ();
    face->halvePill ().onClick ();
    face->beatStepper ().onStep (1);
    EXPECT_EQ (grids.size (), before);
}

TEST_F (TrackFaceTest, ResetAsksForTheAnalysisAndChangesNothingItself)
{
    face->resetPill ().onClick (); // not edited: nothing
    EXPECT_TRUE (grids.empty ());
    state.edited = true;
    face->setState (state);
    face->resetPill ().onClick ();
    ASSERT_EQ (grids.size (), 1u);
    // Two empty optionals are the request for the analysed grid; the face goes on showing the
    // edited one until its owner sets a new state.
    EXPECT_FALSE (grids[0].first.has_value ());
    EXPECT_FALSE (grids[0].second.has_value ());
    EXPECT_EQ (face->shownState (), state);
}

// A row's grid edit from the narrowest row the window lays out (272 px,
// beside the tracks view) to a wide one, in a row under the edit window and
// a full-height one: its seven widgets and three labels each lie whole
// inside the face and clear of one another, and each label's word fits its
// box at the type floor, on one line or on two.
TEST_F (TrackFaceTest, AtEveryRowWidthTheGridEditLiesWholeAndApartInsideTheFace)
{
    const auto& floorFont = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    // Returns the first fault as text, or an empty string when the layout holds, so that a failing
    // assertion names the box and not just the size.
    const auto firstFault = [this, &floorFont] () -> std::string
    {
        const auto inFace = face->getLocalBounds ();
        std::vector<juce::Rectangle<int>> taken;
        for (juce::Component* w : std::initializer_list<juce::Component*> { &face->beatStepper (),
                 &face->fineStepper (), &face->bpmField (), &face->bpmStepper (), &face->halvePill (),
                 &face->doublePill (), &face->resetPill () })
        {
            if (!w->isVisible ())
                return "a widget is hidden";
            taken.push_back (w->getBounds ());
        }
        for (int k = 0; k < 3; ++k)
        {
            if (theme::textWidth (floorFont, face->gridLabel (k)) > (float)face->gridLabelBox (k).getWidth ())
                return "label " + face->gridLabel (k).toStdString () + " is cut";
            taken.push_back (face->gridLabelBox (k));
        }
        for (size_t i = 0; i < taken.size (); ++i)
        {
            // The empty check is needed on its own: an empty rectangle intersects nothing and
            // would slip through the overlap test below.
            if (taken[i].isEmpty () || !inFace.contains (taken[i]))
                return taken[i].toString ().toStdString () + " is not whole in the face";
            // Comparing only with earlier boxes checks each pair once, 45 pairs for the ten boxes.
            for (size_t j = 0; j < i; ++j)
                if (taken[i].intersects (taken[j]))
                    return taken[i].toString ().toStdString () + " lies over " + taken[j].toString ().toStdString ();
        }
        return {};
    };
    for (const int height : { 91, 155 })
        for (int width = 272; width <= 720; ++width)
        {
            face->setSize (width, height);
            face->setGridEdit (true);
            ASSERT_TRUE (face->isGridEditOn ()) << width << " x " << height;
            const auto fault = firstFault ();
            ASSERT_EQ (fault, "") << "at " << width << " x " << height;
        }
}

TEST_F (TrackFaceTest, GridEditCannotOpenWhileReadingAndClosesWhenReadingStarts)
{
    face->setGridEdit (true);
    EXPECT_TRUE (face->isGridEditOn ());
    // Opening grid edit moves the deck view to zoom index 1 and puts the edit row in place of the
    // deck controls; closing sets the zoom index to 4.
    EXPECT_EQ (face->deckView ().zoomIndex (), 1);
    EXPECT_TRUE (face->beatStepper ().isVisible ());
    EXPECT_FALSE (face->deckControls ()->isVisible ());
    state.reading = true;
    face->setState (state);
    EXPECT_FALSE (face->isGridEditOn ());
    EXPECT_EQ (face->deckView ().zoomIndex (), 4);
    EXPECT_FALSE (face->beatStepper ().isVisible ());
    face->setGridEdit (true);
    EXPECT_FALSE (face->isGridEditOn ());
    EXPECT_FALSE (face->canGridEdit ());
    // A row too low for the controls row has no room for it either.
    state.reading = false;
    face->setState (state);
    // 60 pixels is under the 71 from which a row face has its controls row, so grid edit is
    // refused even though nothing is being read.
    face->setSize (600, 60);
    EXPECT_FALSE (face->canGridEdit ());
}

TEST_F (TrackFaceTest, OpeningGridEditOnAStoppedDeckMovesItToTheOne)
{
    publish (stoppedAt (8.0));
    std::vector<double> scrubs;
    face->onScrub = [&] (double t) { scrubs.push_back (t); };
    face->setGridEdit (true);
    // Beat 8 is at 4.5 s; the face asks for one scrub to firstBeat, 0.5 s, so the 1 being edited
    // is in view.
    EXPECT_EQ (scrubs, (std::vector<double> { 0.5 }));
}

TEST_F (TrackFaceTest, ASeekOnAStoppedDeckShowsAtOnceFor180Milliseconds)
{
    DeckStatus s = stoppedAt (0.0);
    // The deck still reports 3 s after the seek to 20 s, as it would before it has caught up. The
    // face has to show its own target for a while or the playhead would jump back.
    s.timeSec = 3.0;
    face->seekTo (20.0);
    face->showStatus (s, false);
    EXPECT_NEAR (face->deckView ().playheadSeconds (), 20.0, 1e-9);
    millis += 179.0;
    face->showStatus (s, false);
    EXPECT_NEAR (face->deckView ().playheadSeconds (), 20.0, 1e-9);
    // Now 181 ms have passed since the seek, and the deck's own time counts again. The limit of
    // exactly 180 ms is not tested.
    millis += 2.0;
    face->showStatus (s, false);
    EXPECT_NEAR (face->deckView ().playheadSeconds (), 3.0, 1e-9);
    // Past the end it is held at the track's length.
    face->seekTo (500.0);
    face->showStatus (s, false);
    EXPECT_NEAR (face->deckView ().playheadSeconds (), 60.0, 1e-9);
}

TEST_F (TrackFaceTest, ThePadsAndTheRowsDeckControlsAreMapTargets)
{
    MapRegistry registry;
    face->registerMapTargets (registry, "s0.", "SCREEN POSITION 1");
    for (int n = 1; n <= 8; ++n)
    {
        const auto* t = registry.find ("s0.cue" + std::to_string (n));
        ASSERT_NE (t, nullptr) << n;
        EXPECT_EQ (t->kind, MapRegistry::Kind::Press);
        EXPECT_EQ (t->label, "CUE " + std::to_string (n));
    }
    ASSERT_NE (registry.find ("s0.cue"), nullptr);
    // The id without a number is the deck's own CUE control, a toggle, and must stay distinct from
    // the pads' cue1 to cue8.
    EXPECT_EQ (registry.find ("s0.cue")->kind, MapRegistry::Kind::Toggle);
    EXPECT_EQ (registry.targets ().size (), 8u + 9u);

    publish (stoppedAt (12.0));
    // Map ids count pads from 1 and the face from 0, so cue2 presses pad 1. Beat 12 is bar index
    // 3, and the empty pad takes it as a plain cue.
    registry.set ("s0.cue2", 1.0f);
    using Set = std::tuple<int, int, double>;
    EXPECT_EQ (setCues, (std::vector<Set> { Set { 1, 3, 0.0 } }));
}
} // namespace
