// The deck row: which presses reach onAct under which guards, the row and
// panel layouts by width and height, the settings shown without being sent
// back, and the lamps lit from a fake deck status with an injected blink
// phase and master beat.

#include "deck/DeckControls.h"

#include "common/UiTestKit.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using kobu::DeckStatus;
using kobu::ui::DeckControls;
using kobu::ui::MapRegistry;
using kobu::ui::StemPicker;
using kobu::ui::StemState;
namespace deck = kobu::ui::deck;
using Act = deck::Act;
using Sent = std::vector<std::pair<int, int>>;

// Only the length of the audio matters here: 60000 samples at 1000 Hz last 60 s, which at the
// fixture's 120 bpm is 120 beats or 30 bars. The clock test counts its time left from it.
std::shared_ptr<const kobu::SampleData> minuteTrack ()
{
    return std::make_shared<const kobu::SampleData> (
        "t", "/t.wav", std::vector<float> (60000, 0.1f), std::vector<float> (60000, 0.1f), 1000.0f);
}

// Whatever leaves the row lands in sent, in order, as act number and value, so a refused press
// shows as a missing entry. A test starts with a usable grid (known, 120 bpm, not being read) and
// the default settings: Bar, loop row 3, jump row 5.
class DeckControlsTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        controls = std::make_unique<DeckControls> (DeckControls::Row, juce::Colour (0xff8b7cffu));
        controls->onAct = [this] (Act a, int v) { sent.emplace_back ((int)a, v); };
        controls->setTrack (minuteTrack (), 120.0, 0.0, true, false);
    }
    void TearDown () override
    {
        // The base is set up first and torn down last, so the component lives entirely within what
        // the base provides.
        controls.reset ();
        UiTest::TearDown ();
    }

    /** Every user press of the row, once each. */
    void pressEverything ()
    {
        // A step asks for the launch after the shown one, so from Bar the value sent is Sixteenth.
        controls->quantChip ().step ();
        controls->loopPill ().onClick ();
        controls->halvePill ().onClick ();
        controls->doublePill ().onClick ();
        controls->jumpBackPill ().onClick ();
        controls->jumpForwardPill ().onClick ();
        controls->editPill ().onClick ();
        // The fields hand over a table row, not a number of bars: row 2 of the loop lengths is
        // "1", and row 4 of the jump lengths below is "16".
        controls->barsField ().onChange (2);
        controls->jumpField ().onChange (4);
        // Press and release come as a pair, so no hold is left over when a test calls this a
        // second time.
        controls->trigger (Act::CueDown, 0);
        controls->trigger (Act::CueUp, 0);
    }

    // A loaded deck standing at startBeat. The playing flag keeps its default, so a test that
    // needs a running deck sets it on its own copy.
    static DeckStatus stopped (double startBeat, double cueBeat)
    {
        DeckStatus s;
        s.loaded = true;
        s.startBeat = startBeat;
        s.cueBeat = cueBeat;
        s.beat = startBeat;
        return s;
    }

    std::unique_ptr<DeckControls> controls;
    Sent sent;
};

// ---- Guards ------------------------------------------------------------------

TEST_F (DeckControlsTest, EveryPressGoesOutWithItsValueWhileTheGridIsUsable)
{
    pressEverything ();
    EXPECT_EQ (sent,
        (Sent { { Act::Quant, deck::Sixteenth }, { Act::Loop, 0 }, { Act::LoopHalf, 0 },
            { Act::LoopDouble, 0 }, { Act::JumpBack, 0 }, { Act::JumpForward, 0 }, { Act::Edit, 0 },
            { Act::LoopLength, 2 }, { Act::JumpLength, 4 }, { Act::CueDown, 0 }, { Act::CueUp, 0 } }));
}

TEST_F (DeckControlsTest, WhileTheTrackIsReadOnlyTheLengthFieldsSend)
{
    // Only the reading flag differs from the fixture's setup, so it alone causes the refusals
    // below.
    controls->setTrack (minuteTrack (), 120.0, 0.0, true, true);
    pressEverything ();
    // The refused cue press still counts as held, so its release goes out. Holding is tracked
    // apart from sending, and an owner must cope with a CueUp that had no CueDown before it.
    EXPECT_EQ (sent, (Sent { { Act::LoopLength, 2 }, { Act::JumpLength, 4 }, { Act::CueUp, 0 } }));
    EXPECT_FALSE (controls->quantChip ().clickable);
    EXPECT_FALSE (controls->cueButton ().clickable);
    EXPECT_FALSE (controls->editPill ().isClickable ());

    // Without a known grid the grid actions are refused but EDIT and CUE work.
    sent.clear ();
    // The zero tempo or the unknown grid alone would fail gridUsable. Reading is false again,
    // which is what lets EDIT and the cue press through.
    controls->setTrack (minuteTrack (), 0.0, 0.0, false, false);
    pressEverything ();
    EXPECT_EQ (sent,
        (Sent { { Act::Edit, 0 }, { Act::LoopLength, 2 }, { Act::JumpLength, 4 }, { Act::CueDown, 0 },
            { Act::CueUp, 0 } }));
}

// A mapped press does not arrive as a click on the pill, so the limit has to hold on both paths.
// Row 0 (1/4 bar) cannot be halved, row 7 (32 bars) cannot be doubled, and row 3 (2 bars) allows
// both.
TEST_F (DeckControlsTest, HalveAndDoubleStopAtTheEndsOfTheLengthsEvenWhenMapped)
{
    MapRegistry registry;
    controls->registerMapTargets (registry, "s0.", "SCREEN POSITION 1");
    struct Case
    {
        int loopIndex;
        bool halve, twice;
    };
    for (const auto& c : { Case { 0, false, true }, Case { 7, true, false }, Case { 3, true, true } })
    {
        controls->setSettings (deck::Bar, c.loopIndex, 5);
        EXPECT_EQ (controls->halvePill ().isClickable (), c.halve) << c.loopIndex;
        EXPECT_EQ (controls->doublePill ().isClickable (), c.twice) << c.loopIndex;
        // Each case is judged on its own presses only.
        sent.clear ();
        // No 0 is set between the cases, so the expectations also need a mapped press to fire
        // again on a repeated 1.
        registry.set ("s0.loophalf", 1.0f);
        registry.set ("s0.looptwice", 1.0f);
        Sent expected;
        if (c.halve)
            expected.emplace_back (Act::LoopHalf, 0);
        if (c.twice)
            expected.emplace_back (Act::LoopDouble, 0);
        EXPECT_EQ (sent, expected) << c.loopIndex;
    }
}

TEST_F (DeckControlsTest, AMappedCueWithoutATrackSendsOnlyTheRelease)
{
    controls->setTrack (nullptr, 0.0, 0.0, false, false);
    MapRegistry registry;
    controls->registerMapTargets (registry, "s0.", "SCREEN POSITION 1");
    registry.set ("s0.cue", 1.0f);
    EXPECT_TRUE (sent.empty ());
    // The target reads back the hold, not what was sent: it is 1 although the press was refused
    // for lack of a track.
    EXPECT_FLOAT_EQ (registry.value ("s0.cue"), 1.0f);
    registry.set ("s0.cue", 0.0f);
    EXPECT_EQ (sent, (Sent { { Act::CueUp, 0 } }));
    EXPECT_FLOAT_EQ (registry.value ("s0.cue"), 0.0f);
}

// A press can arrive twice, for example from the mouse and from a mapped control. The row closes
// the first hold with a CueUp of value 0 before it sends the new CueDown, so the owner sees
// strictly alternating presses and releases. The last CueUp finds no hold and is dropped.
TEST_F (DeckControlsTest, ASecondCuePressFirstReleasesTheFirst)
{
    controls->trigger (Act::CueDown, 0);
    controls->trigger (Act::CueDown, 0);
    controls->trigger (Act::CueUp, 1);
    controls->trigger (Act::CueUp, 1); // nothing held any more
    EXPECT_EQ (
        sent, (Sent { { Act::CueDown, 0 }, { Act::CueUp, 0 }, { Act::CueDown, 0 }, { Act::CueUp, 1 } }));
}

TEST_F (DeckControlsTest, CueReleasedOverThePlayButtonSendsOne)
{
    juce::Component top;
    top.setBounds (0, 0, 800, 100);
    top.addAndMakeVisible (*controls);
    // The offset (100, 20) inside the parent makes row coordinates and top-level coordinates
    // differ, so a point passed on without conversion would fail the check below.
    controls->setBounds (100, 20, 655, 29);
    std::vector<juce::Point<int>> asked;
    controls->releaseOverPlay = [&] (juce::Point<int> p)
    {
        asked.push_back (p);
        // The point's x is at least 105, so this answers false and the release carries 0.
        return p.x < 50;
    };
    auto& cue = controls->cueButton ();
    const auto at = juce::Point<int> (5, 5);
    cue.mouseDown (kobu::test::mouseAt (cue, at, at));
    cue.mouseUp (kobu::test::mouseAt (cue, at, at));
    ASSERT_EQ (asked.size (), 1u);
    // The point is the sum of three offsets: the press inside CUE, CUE inside the row, and the row
    // inside the top component.
    EXPECT_EQ (asked[0], cue.getPosition () + juce::Point<int> (100 + 5, 20 + 5));
    EXPECT_EQ (sent, (Sent { { Act::CueDown, 0 }, { Act::CueUp, 0 } }));
    controls->releaseOverPlay = [] (juce::Point<int>) { return true; };
    cue.mouseDown (kobu::test::mouseAt (cue, at, at));
    cue.mouseUp (kobu::test::mouseAt (cue, at, at));
    // The same gesture with a predicate that answers true changes only the value of the release,
    // from 0 to 1.
    EXPECT_EQ (sent.back (), std::make_pair ((int)Act::CueUp, 1));
}

TEST_F (DeckControlsTest, TheNineMapTargetsInOrder)
{
    MapRegistry registry;
    controls->registerMapTargets (registry, "s3.", "SCREEN POSITION 4");
    std::vector<std::string> ids;
    for (const auto& t : registry.targets ())
    {
        ids.push_back (t.id);
        EXPECT_EQ (t.group, "SCREEN POSITION 4");
    }
    // The ids are the prefix plus a fixed word. The comparison covers both order and spelling, so
    // renaming or moving a target fails here.
    EXPECT_EQ (ids,
        (std::vector<std::string> { "s3.quant", "s3.deckloop", "s3.loophalf", "s3.looptwice", "s3.looplen",
            "s3.jumpback", "s3.jumpfwd", "s3.jumplen", "s3.cue" }));
    // CUE is a toggle because its release matters as much as its press; QUANT acts on the press
    // alone.
    EXPECT_EQ (registry.find ("s3.cue")->kind, MapRegistry::Kind::Toggle);
    EXPECT_EQ (registry.find ("s3.quant")->kind, MapRegistry::Kind::Press);
    EXPECT_EQ (registry.find ("s3.looplen")->label, "DECK LOOP BARS");
    registry.set ("s3.quant", 1.0f);
    EXPECT_EQ (sent, (Sent { { Act::Quant, deck::Sixteenth } }));
    registry.set ("s3.jumplen", 1.0f); // the last item
    // Full value picks row 6, the last of the seven jump lengths, which is 64 bars.
    EXPECT_EQ (sent.back (), std::make_pair ((int)Act::JumpLength, 6));
}

// ---- Settings ----------------------------------------------------------------

TEST_F (DeckControlsTest, SettingsAreShownClampedAndNeverSentBack)
{
    // Loop row 9 clamps to 7, labelled "32", and jump row -3 clamps to 0, labelled "1".
    controls->setSettings (deck::Now, 9, -3);
    EXPECT_EQ (controls->barsField ().currentText (), "32");
    EXPECT_EQ (controls->jumpField ().currentText (), "1");
    EXPECT_EQ (controls->quantChip ().launch, deck::Now);
    EXPECT_EQ (
        controls->quantChip ().getTooltip (), "Cues, loops and jumps land at once - press for the next");
    const int shown = controls->settingsShown ();
    // The comparison is made after clamping. If the raw 9 and -3 were compared with the shown 7
    // and 0, each repeated call would count as a change.
    controls->setSettings (deck::Now, 9, -3);
    EXPECT_EQ (controls->settingsShown (), shown);
    EXPECT_TRUE (sent.empty ());
}

// ---- Layouts -----------------------------------------------------------------

TEST_F (DeckControlsTest, ANarrowRowGivesUpItsItemsInTurn)
{
    using W = std::array<int, DeckControls::kRowItems>;
    struct Case
    {
        int width;
        W widths; // QUANT LOOP ½ BARS ×2 back JUMP fwd CLOCK STRETCH CUE STEM
    };
    // STRETCH goes first, then the stem picker shrinks from 216 to 50, then the clock goes, then
    // the three jump items together, then ½ and ×2 together. At 699 the items add up to 686, so
    // the full row needs 13 px beyond them; without STRETCH it is 628 plus 12, hence 640. QUANT,
    // LOOP, BARS, CUE and the small picker stay even at 50, where their 226 px no longer fit.
    for (const auto& c : { Case { 699, W { 46, 46, 24, 40, 24, 24, 40, 24, 100, 58, 44, 216 } },
             Case { 698, W { 46, 46, 24, 40, 24, 24, 40, 24, 100, 0, 44, 216 } },
             Case { 640, W { 46, 46, 24, 40, 24, 24, 40, 24, 100, 0, 44, 216 } },
             Case { 639, W { 46, 46, 24, 40, 24, 24, 40, 24, 100, 0, 44, 50 } },
             Case { 473, W { 46, 46, 24, 40, 24, 24, 40, 24, 0, 0, 44, 50 } },
             Case { 372, W { 46, 46, 24, 40, 24, 0, 0, 0, 0, 0, 44, 50 } },
             Case { 281, W { 46, 46, 0, 40, 0, 0, 0, 0, 0, 0, 44, 50 } },
             Case { 50, W { 46, 46, 0, 40, 0, 0, 0, 0, 0, 0, 44, 50 } } })
        EXPECT_EQ (DeckControls::rowWidths (c.width, true), c.widths) << c.width;
    // Without stems the stem picker takes nothing and STRETCH fits at 482.
    EXPECT_EQ (DeckControls::rowWidths (482, false)[DeckControls::ItemStretch], 58);
    // Without the picker the items add up to 686 - 216 = 470, and 12 px more make 482, so 481 is
    // one short.
    EXPECT_EQ (DeckControls::rowWidths (481, false)[DeckControls::ItemStretch], 0);
    EXPECT_EQ (DeckControls::rowWidths (482, false)[DeckControls::ItemStem], 0);
}

TEST_F (DeckControlsTest, TheStemPickerNarrowsToItsMenuButtonAndComesBack)
{
    StemState state;
    state.available = true;
    // This is a plain field that lays nothing out itself; the setSize below is what puts it into
    // effect.
    controls->showStems = true;
    controls->setStemState (state);
    controls->setSize (699, 32);
    EXPECT_TRUE (controls->stemPicker ().isVisible ());
    EXPECT_TRUE (controls->stretchPill ().isVisible ());
    EXPECT_EQ (controls->stemPicker ().getLayout (), StemPicker::row);
    // One pixel under the 640 that the full picker needs, so the change of picker layout is caught
    // right at its edge.
    controls->setSize (639, 32);
    EXPECT_FALSE (controls->stretchPill ().isVisible ());
    EXPECT_EQ (controls->stemPicker ().getLayout (), StemPicker::menuButton);
    controls->setSize (281, 32);
    EXPECT_FALSE (controls->halvePill ().isVisible ());
    EXPECT_FALSE (controls->clock ().isVisible ());
    EXPECT_TRUE (controls->quantChip ().isVisible ());
    EXPECT_TRUE (controls->cueButton ().isVisible ());
    EXPECT_TRUE (controls->barsField ().isVisible ());
    // Growing again restores everything, so the layout must follow from the current width alone
    // and not from what was given up earlier.
    controls->setSize (743, 32);
    EXPECT_EQ (controls->stemPicker ().getLayout (), StemPicker::row);
    EXPECT_TRUE (controls->halvePill ().isVisible ());
    // EDIT has no entry among the row items, so no width brings it into this layout.
    EXPECT_FALSE (controls->editPill ().isVisible ());

    // The picker losing its stems lays the row out again.
    state.available = false;
    // No resize follows, so the picker can only disappear if setStemState itself lays the row out.
    controls->setStemState (state);
    EXPECT_FALSE (controls->stemPicker ().isVisible ());
}

TEST_F (DeckControlsTest, CueFirstLeadsTheRowWithAGroupRuleAfterIt)
{
    controls->setSize (699, 32);
    // The reference stays bound to the row's own layout, so the checks after the second layout
    // read the new items through it.
    const auto& row = controls->firstRow ();
    ASSERT_FALSE (row.items.empty ());
    EXPECT_EQ (row.items.front ().component, &controls->quantChip ());
    EXPECT_EQ (row.items.back ().component, &controls->cueButton ());
    // The rule flag sits on the item that begins a new group. With CUE last that is CUE itself;
    // with CUE leading it is QUANT, the item after it.
    EXPECT_TRUE (row.items.back ().rule);
    controls->cueFirst = true;
    // Setting cueFirst does not lay out again, so the test has to ask for it.
    controls->resized ();
    ASSERT_GE (row.items.size (), 2u);
    EXPECT_EQ (row.items[0].component, &controls->cueButton ());
    EXPECT_EQ (row.items[1].component, &controls->quantChip ());
    EXPECT_TRUE (row.items[1].rule);
    EXPECT_EQ (controls->cueButton ().getX (), 0);
}

TEST_F (DeckControlsTest, PanelBoxesByHeightAndWidth)
{
    using B = DeckControls::PanelBoxes;
    // Three rows of 32 px that share two borders need 3 * 32 - 2 = 94 px, so 93 leaves every box
    // empty instead of cutting a row off.
    const B low = DeckControls::panelBoxes ({ 10, 20, 400, 93 });
    EXPECT_TRUE (low.row1.isEmpty () && low.row2.isEmpty () && low.cue.isEmpty () && low.clock.isEmpty ());
    const B tall = DeckControls::panelBoxes ({ 10, 20, 400, 94 });
    EXPECT_EQ (tall.row1, juce::Rectangle<int> (10, 20, 400, 32));
    // Rows start 31 px apart because neighbours share a border line: 20, then 51. The same holds
    // sideways: the second row ends at 349 and the CUE box starts at 348, running 62 px to the
    // right edge at 410.
    EXPECT_EQ (tall.row2, juce::Rectangle<int> (10, 51, 339, 32));
    EXPECT_EQ (tall.cue, juce::Rectangle<int> (348, 51, 62, 32));
    const B narrow = DeckControls::panelBoxes ({ 0, 0, 248, 100 });
    EXPECT_TRUE (narrow.owner.isEmpty ());
    // The spare height of 100 goes unused: the clock row stays at 2 * 31 = 62 and keeps its 32 px.
    EXPECT_EQ (narrow.clock, juce::Rectangle<int> (0, 62, 248, 32));
    const B wide = DeckControls::panelBoxes ({ 0, 0, 249, 100 });
    // From 249 px on the owner box gets its place. The clock shrinks to 102, and the owner starts
    // on the shared border at 101 and takes the remaining 148.
    EXPECT_EQ (wide.clock, juce::Rectangle<int> (0, 62, 102, 32));
    EXPECT_EQ (wide.owner, juce::Rectangle<int> (101, 62, 148, 32));

    DeckControls panel (DeckControls::Panel, juce::Colour (0xff8b7cffu));
    panel.setSize (300, 93);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.quantChip (),
             &panel.cueButton (), &panel.editPill (), &panel.clock (), &panel.jumpField () })
        EXPECT_FALSE (c->isVisible ());
    panel.setSize (300, 94);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.quantChip (),
             &panel.cueButton (), &panel.editPill (), &panel.clock (), &panel.jumpField () })
        EXPECT_TRUE (c->isVisible ());
    // The panel has no box for STRETCH or the stem picker, so they stay hidden even when
    // everything else fits.
    EXPECT_FALSE (panel.stretchPill ().isVisible ());
    EXPECT_FALSE (panel.stemPicker ().isVisible ());
    // The CUE box is flush right, 300 - 62 = 238, and one row step down at 31.
    EXPECT_EQ (panel.cueButton ().getBounds (), juce::Rectangle<int> (238, 31, 62, 32));
}

// ---- Lamps -------------------------------------------------------------------

TEST_F (DeckControlsTest, TheCueLampBlinksAwayFromTheCueAndIsSteadyOnIt)
{
    auto& cue = controls->cueButton ();
    controls->showStatus (stopped (8.0, 0.0), true);
    // Lamp 2 is the deck stopped away from its cue, and it alone takes on the blink phase here; 1
    // is stopped on the cue, 0 is playing and 3 is a held cue.
    EXPECT_EQ (cue.lamp, 2);
    EXPECT_TRUE (cue.blink);
    controls->showStatus (stopped (8.0, 0.0), false);
    EXPECT_FALSE (cue.blink);
    controls->showStatus (stopped (8.0, 8.0), true);
    EXPECT_EQ (cue.lamp, 1);
    auto playing = stopped (8.0, 0.0);
    playing.playing = true;
    controls->showStatus (playing, false);
    EXPECT_EQ (cue.lamp, 0);
    auto latched = playing;
    // A held cue outranks playing: the same running status goes from lamp 0 to 3.
    latched.cueHeld = true;
    controls->showStatus (latched, false);
    EXPECT_EQ (cue.lamp, 3);
    // Without a grid the times decide.
    DeckStatus timed = stopped (std::nan (""), std::nan (""));
    // The row itself still has a known grid, so the NaN beats in the status are what switch the
    // comparison to seconds. The times lie 0.00005 s apart and must count as equal, so an exact
    // comparison would fail.
    timed.timeSec = 3.0;
    timed.cueSec = 3.00005;
    controls->showStatus (timed, false);
    EXPECT_EQ (cue.lamp, 1);
    // A snapshot without a track leaves the lamp as it was.
    controls->showStatus (DeckStatus {}, false);
    EXPECT_EQ (cue.lamp, 1);
    // A cue holding a loop shows its mark.
    auto looped = stopped (8.0, 8.0);
    // The loop mark depends on the cue's stored length and comes on top of the lamp.
    looped.cueLoopBars = 2.0;
    controls->showStatus (looped, false);
    EXPECT_TRUE (cue.loopMark);
}

TEST_F (DeckControlsTest, TheQuantRingFollowsTheMasterBarOnlyForAWaitThatLandsOnIt)
{
    // Captured by reference below, so assigning to it moves the master clock.
    double beat = 5.0;
    controls->beatNow = [&] { return beat; };
    DeckStatus hot = stopped (0.0, 0.0);
    hot.playing = true;
    hot.waiting = DeckStatus::WaitBarJump;
    hot.waitingBar = 4;
    controls->showStatus (hot, false);
    // With Bar shown, beat 5 is one beat into a bar of four: 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ (controls->quantChip ().progress, 0.25f);
    const int repaints = controls->ringRepaints ();
    controls->showStatus (hot, false);
    EXPECT_EQ (controls->ringRepaints (), repaints) << "an unchanged ring does not repaint";

    controls->setSettings (deck::Sixteenth, 3, 5);
    beat = 5.1;
    controls->showStatus (hot, false);
    // A sixteenth is a quarter of a beat, so 0.1 beat past beat 5 is 0.1 / 0.25 = 0.4. The
    // tolerance covers the rounding of 5.1.
    EXPECT_NEAR (controls->quantChip ().progress, 0.4f, 1e-5);
    controls->setSettings (deck::Now, 3, 5);
    controls->showStatus (hot, false);
    // The jump still waits in the status, but with Now there is no boundary to count towards; -1
    // stands for no ring.
    EXPECT_FLOAT_EQ (controls->quantChip ().progress, -1.0f);

    // A pending loop exit lands at the loop's end: the ring is the pass so far.
    controls->setSettings (deck::Bar, 3, 5);
    // The exit is measured on the deck's own beat: bar 3 in a loop from 2 to 6 gives (3 - 2) / (6
    // - 2) = 0.25. The master beat, still 5.1, would give 0.275, so the two cannot be mixed up
    // unnoticed.
    DeckStatus exit = hot;
    exit.waiting = DeckStatus::WaitLoopExit;
    exit.loopOn = true;
    exit.loopStartBar = 2.0;
    exit.loopEndBar = 6.0;
    exit.beat = 12.0; // bar 3: a quarter through
    controls->showStatus (exit, false);
    EXPECT_FLOAT_EQ (controls->quantChip ().progress, 0.25f);
    // Nothing waits, or a loop waits at a stopped deck: no ring.
    DeckStatus idle = hot;
    idle.waiting = DeckStatus::WaitNothing;
    controls->showStatus (idle, false);
    EXPECT_FLOAT_EQ (controls->quantChip ().progress, -1.0f);
}

TEST_F (DeckControlsTest, LoopAndJumpLampsFollowWhatWaits)
{
    DeckStatus s = stopped (0.0, 0.0);
    s.playing = true;
    // The waiting jumps further down are compared with this bar.
    s.bar = 6;
    struct Case
    {
        int waiting;
        bool loopOn, blink;
        bool lit, armed;
    };
    // A loop still ahead is armed only in the on phase of the blink and is not lit, even with
    // loopOn set. An armed loop is lit and armed with the blink off, and a pending exit or a loop
    // waiting at a stopped deck is lit without being armed. With nothing waiting, the lamp follows
    // loopOn.
    for (const auto& c : { Case { DeckStatus::WaitLoopAhead, true, true, false, true },
             Case { DeckStatus::WaitLoopAhead, true, false, false, false },
             Case { DeckStatus::WaitLoopArmed, false, false, true, true },
             Case { DeckStatus::WaitLoopExit, true, false, true, false },
             Case { DeckStatus::WaitStoppedLoop, false, false, true, false },
             Case { DeckStatus::WaitNothing, true, false, true, false },
             Case { DeckStatus::WaitNothing, false, false, false, false } })
    {
        s.waiting = c.waiting;
        s.loopOn = c.loopOn;
        controls->showStatus (s, c.blink);
        EXPECT_EQ (controls->loopPill ().isActive (), c.lit) << c.waiting << c.loopOn << c.blink;
        EXPECT_EQ (controls->loopPill ().isArmed (), c.armed) << c.waiting << c.loopOn << c.blink;
    }
    s.loopOn = false;
    s.waiting = DeckStatus::WaitBarsJump;
    // The direction comes from the target alone: bar 2 lies before the deck's bar 6 and arms the
    // back pill, while bar 10 lies after it and arms the forward pill.
    s.waitingBar = 2;
    controls->showStatus (s, false);
    EXPECT_TRUE (controls->jumpBackPill ().isArmed ());
    EXPECT_FALSE (controls->jumpForwardPill ().isArmed ());
    s.waitingBar = 10;
    controls->showStatus (s, false);
    EXPECT_FALSE (controls->jumpBackPill ().isArmed ());
    EXPECT_TRUE (controls->jumpForwardPill ().isArmed ());
    // While the track is read nothing is lit.
    controls->setTrack (minuteTrack (), 120.0, 0.0, true, true);
    // The status is the one that armed the forward pill just before, so the lamp has to be
    // actively cleared.
    controls->showStatus (s, false);
    EXPECT_FALSE (controls->jumpForwardPill ().isArmed ());
}

TEST_F (DeckControlsTest, TheClockShowsBarBeatAndTheTimeLeftAtTheMasterTempo)
{
    controls->tempoNow = [] { return 240.0; };
    DeckStatus s = stopped (0.0, 0.0);
    s.playing = true;
    // Bars and beats are shown counting from 1: beat 9 is two whole bars and one beat, so "3.2".
    s.beat = 9.0;
    s.timeSec = 20.0;
    controls->showStatus (s, false);
    EXPECT_EQ (controls->clock ().barText, "3.2");
    // 40 s of the track left at twice its tempo.
    EXPECT_EQ (controls->clock ().leftText, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "0:20");
    EXPECT_TRUE (controls->clock ().warn);
    // The 120 bpm is still passed in, but with the grid unknown it must not be used: the 40 s left
    // are shown unscaled and the bar text gives way to a placeholder.
    controls->setTrack (minuteTrack (), 120.0, 0.0, false, false);
    controls->showStatus (s, false);
    EXPECT_EQ (controls->clock ().barText, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
    EXPECT_EQ (controls->clock ().leftText, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "0:40");
}
} // namespace
