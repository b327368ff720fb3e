/*
 * Drives a ScenesPanel with made-up mouse events, key presses, drag details, menu ids and mapped
 * controller values, and checks what it reports, edits, repaints and draws. The early tests build
 * a bare panel and count its repaints. The later ones share ScenesGridTest, which shows the grid
 * from sampleGrid and lets wire turn callbacks into text lines in Calls::log, so one comparison
 * covers which calls came, with what arguments and in what order. The panel edits the fixture's
 * grid in place, so results are read there. Most expected numbers follow from that sample and from
 * a fixed cell layout.
 */
#include "ScenesPanel.h"
#include "common/DragPayloads.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "midi/MapRegistry.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::DropOn;
using kobu::ui::DragPayloads;
using kobu::ui::ScenesPanel;

// Holds no panel of its own: each test here makes one, so its repaint count starts at zero and
// exact totals can be asserted.
class ScenesPanelTest : public kobu::test::UiTest
{
};

// A mapped value takes the same two steps as a user would cause: it switches the light and it
// calls the owner. The owner's own setters, in the next test, do the first without the second.
TEST_F (ScenesPanelTest, HoldAndFillTargetsSwitchTheLightsAndTellTheOwner)
{
    ScenesPanel panel;
    kobu::ui::MapRegistry registry;
    panel.registerMapTargets (registry);
    ASSERT_EQ (registry.targets ().size (), 2u);
    // Targets are checked by position, so registering them in another order fails here even when
    // both are present.
    EXPECT_EQ (registry.targets ()[0].id, "t.hold");
    EXPECT_EQ (registry.targets ()[0].label, "HOLD SECTION");
    EXPECT_EQ (registry.targets ()[1].id, "t.fill");
    EXPECT_EQ (registry.targets ()[1].label, "FILL (HOLD)");
    for (const auto& t : registry.targets ())
    {
        EXPECT_EQ (t.group, "SCENES GRID");
        EXPECT_EQ (t.kind, kobu::ui::MapRegistry::Kind::Toggle);
        EXPECT_EQ (t.widget, nullptr);
    }

    std::vector<bool> holds, fills;
    panel.onHoldSection = [&] (bool on) { holds.push_back (on); };
    panel.onFillHold = [&] (bool on) { fills.push_back (on); };
    registry.set ("t.hold", 0.5f);
    EXPECT_TRUE (panel.isHoldLit ());
    // A toggle reads back as its state, not as the value sent: 0.5 switched it on, so value gives
    // 1.0.
    EXPECT_EQ (registry.value ("t.hold"), 1.0f);
    registry.set ("t.hold", 0.9f); // already on: nothing
    registry.set ("t.hold", 0.2f);
    // Three sends (0.5, 0.9, 0.2) make two calls, because 0.9 finds the light already on. The
    // callback runs on a change of state, not on each incoming value.
    EXPECT_EQ (holds, (std::vector<bool> { true, false }));
    registry.set ("t.fill", 1.0f);
    EXPECT_TRUE (panel.isFillHoldLit ());
    EXPECT_EQ (fills, (std::vector<bool> { true }));
    // Hold on, hold off and fill on are the three changes, each with one repaint.
    EXPECT_EQ (panel.repaintCount (), 3);
}

// The owner pushes its state into the panel through these setters. They must stay silent, or an
// owner that sets a light from within its own callback could end up calling itself.
TEST_F (ScenesPanelTest, TheOwnersLightsAndFillSwitchCallNobodyAndRepaintOnAChange)
{
    ScenesPanel panel;
    int calls = 0;
    panel.onFillHold = [&] (bool) { ++calls; };
    panel.onHoldSection = [&] (bool) { ++calls; };
    panel.setFillHoldLit (true);
    panel.setFillHoldLit (true);
    EXPECT_TRUE (panel.isFillHoldLit ());
    panel.setFillsAvailable (true);
    panel.setFillsAvailable (true);
    EXPECT_TRUE (panel.fillsAvailable ());
    panel.setHoldLit (true);
    // Five setter calls so far, two of them repeats, leave three changes and so three repaints.
    EXPECT_EQ (panel.repaintCount (), 3);
    panel.setFillHoldLit (false);
    panel.setFillsAvailable (false);
    EXPECT_FALSE (panel.isFillHoldLit ());
    EXPECT_FALSE (panel.fillsAvailable ());
    EXPECT_EQ (panel.repaintCount (), 5);
    EXPECT_EQ (calls, 0);

    // Pointing the panel at a grid always repaints.
    kobu::SceneGrid grid;
    EXPECT_EQ (panel.shownGrid (), nullptr);
    panel.setGrid (&grid);
    // The same pointer does not mean the same content, since a grid can be edited or reassigned at
    // its address. So a repeated setGrid is not skipped, and two calls take the count from 5 to 7.
    panel.setGrid (&grid);
    EXPECT_EQ (panel.shownGrid (), &grid);
    EXPECT_EQ (panel.repaintCount (), 7);
}

TEST_F (ScenesPanelTest, PadWindowRepaintsOnlyWhenItChanges)
{
    ScenesPanel panel;
    panel.setPadWindow ({ 1, 2, 4, 4 });
    panel.setPadWindow ({ 1, 2, 4, 4 });
    EXPECT_EQ (panel.repaintCount (), 1);
    EXPECT_EQ (panel.padWindow (), (kobu::ui::PadWindow { 1, 2, 4, 4 }));
    // A default window differs from the one shown, so taking the window away counts as a change
    // too.
    panel.setPadWindow ({});
    EXPECT_EQ (panel.repaintCount (), 2);
}

TEST_F (ScenesPanelTest, TheArmedCellBlinksUntilItIsClearedAndTheMarksRepaintOnlyOnAChange)
{
    using Cell = ScenesPanel::Cell;
    ScenesPanel panel;
    panel.setArmed (2, 3);
    EXPECT_EQ (panel.armedAt (), (Cell { 2, 3 }));
    EXPECT_TRUE (panel.isBlinking ());
    // Arming starts the blink in its lit phase, so the mark shows at once. The pixel test of an
    // armed cell further down relies on this.
    EXPECT_TRUE (panel.blinkPhase ());
    panel.setArmed (2, 3);
    EXPECT_EQ (panel.repaintCount (), 1) << "the same cell again";

    // The blink flips its phase on the message thread while the cell waits.
    const int before = panel.repaintCount ();
    // JUCE timers are delivered by the message loop, so the test pumps it in 20 ms slices. It
    // leaves at the first extra repaint; after five seconds without one it gives up and lets the
    // next check fail instead of hanging.
    const auto until = juce::Time::getMillisecondCounter () + 5000;
    while (panel.repaintCount () == before && juce::Time::getMillisecondCounter () < until)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    EXPECT_GT (panel.repaintCount (), before);

    // The column 7 is dropped together with the bad row: what is stored is the default Cell. That
    // is why the later call with (-1, -1) finds nothing to change.
    panel.setArmed (-1, 7);
    EXPECT_EQ (panel.armedAt (), Cell {}) << "a row below 0 is no cell";
    EXPECT_FALSE (panel.isBlinking ());
    // Taken once the blink has stopped, so no timer adds repaints and the totals below can be
    // exact.
    const int cleared = panel.repaintCount ();
    panel.setArmed (-1, -1);
    EXPECT_EQ (panel.repaintCount (), cleared);

    panel.setPlaying (1, 0);
    panel.setPlaying (1, 0);
    EXPECT_EQ (panel.playingAt (), (Cell { 1, 0 }));
    panel.setPlaying (-1, -1);
    EXPECT_EQ (panel.playingAt (), Cell {});
    // Setting, repeating and clearing the playing cell gives two changes on top of the cleared
    // count; the part flag below adds two more in the same way.
    EXPECT_EQ (panel.repaintCount (), cleared + 2);

    panel.setPartFlag (true);
    panel.setPartFlag (true);
    EXPECT_TRUE (panel.partFlag ());
    panel.setPartFlag (false);
    EXPECT_EQ (panel.repaintCount (), cleared + 4);
}
} // namespace

// ---- the grid on the panel ------------------------------------------------------------

namespace
{
using Hit = ScenesPanel::Hit;
using Cell = ScenesPanel::Cell;

// A 3 x 3 grid: (0, 0) saved with players 1 playing, 2 silent and 3 with a
// sound only, (0, 1) saved, (1, 2) empty but named, and row 2 the fills row.
kobu::SceneGrid sampleGrid ()
{
    // The four lists have to agree: 3 rows by 3 columns need 9 cells, stored row after row, and
    // one launch order for each row. Code that resizes a grid by hand has to resize them together.
    kobu::SceneGrid g;
    g.rows.assign (3, "");
    g.cols.assign (3, "");
    g.cells.assign (9, kobu::SceneCell {});
    g.launchOrders.assign (3, {});
    auto& a = *g.cell (0, 0);
    a.used = true;
    a.number = 4;
    // There are 24 player slots, counted from 0, so index 2 is player 3. Index 1 has both running
    // and silent set, which makes player 2 a member of the cell that is switched off; index 2 has
    // a sound but neither flag.
    a.session.players.resize (24);
    a.running[0] = true;
    a.running[1] = true;
    a.silent[1] = true;
    a.session.players[2].samplePath = "/loops/c.wav";
    auto& b = *g.cell (0, 1);
    b.used = true;
    b.name = "Verse";
    b.number = 5;
    b.session.players.resize (24);
    b.running[9] = true; // player 10, on the second screen
    g.cell (1, 2)->name = "kept";
    auto& f = *g.cell (2, 0);
    f.used = true;
    f.fill = true;
    f.number = 6;
    f.session.players.resize (24);
    f.running[0] = true;
    g.rows[2] = "fills";
    // One above the numbers 4, 5 and 6 used here. The first snapshot copied in a later test is
    // expected to get exactly this 7.
    g.nextNumber = 7;
    return g;
}

// Keeps one line of text per callback, so a single vector comparison checks calls, arguments and
// order. Tests clear the log between steps to keep each expectation short.
struct Calls
{
    std::vector<std::string> log;
    void add (const std::string& s) { log.push_back (s); }
};

// Sets the callbacks that the grid tests have in common. Others, such as onShare or onDropPlayer,
// are left to the tests that need them, because setting one can change the panel itself: onShare
// adds a footer button. The lambdas hold a reference to calls, so it has to be alive whenever an
// event is sent.
void wire (ScenesPanel& panel, Calls& calls)
{
    panel.onSaveMoment = [&] (int r, int c) { calls.add ("save " + std::to_string (r) + "," + std::to_string (c)); };
    // Any scope other than ScopePlayersOnly is logged as snap.
    panel.onJump = [&] (int r, int c, kobu::SceneScope s)
    { calls.add ("jump " + std::to_string (r) + "," + std::to_string (c) + (s == kobu::ScopePlayersOnly ? " midi" : " snap")); };
    panel.onPlayerDot = [&] (int r, int c, int p)
    { calls.add ("dot " + std::to_string (r) + "," + std::to_string (c) + " " + std::to_string (p)); };
    panel.onGridChanged = [&] { calls.add ("grid"); };
    panel.onPlayRow = [&] (int r) { calls.add ("play " + std::to_string (r)); };
    panel.onClose = [&] { calls.add ("close"); };
    panel.onDragCell = [&] (int r, int c) { calls.add ("drag " + std::to_string (r) + "," + std::to_string (c)); };
    panel.onHoldSection = [&] (bool on) { calls.add (on ? "hold on" : "hold off"); };
    panel.onFillHold = [&] (bool on) { calls.add (on ? "fill on" : "fill off"); };
}

juce::Point<int> centreOf (juce::Rectangle<int> r) { return r.getCentre (); }

// Gives each test a 500 x 300 panel with a fresh sample grid and an empty log. The helpers call
// the panel's handlers directly, so an event has been handled by the time the helper returns.
class ScenesGridTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        // GoogleTest calls just this override, so the base class's preparation has to be started
        // from here, before the panel is used.
        UiTest::SetUp ();
        grid = sampleGrid ();
        panel.setSize (500, 300);
        panel.setGrid (&grid);
        wire (panel, calls);
    }

    // The last argument of mouseAt is where the button went down. Passing the same point twice
    // makes a click without movement.
    void press (juce::Point<int> p)
    {
        panel.mouseDown (kobu::test::mouseAt (panel, p, p));
        panel.mouseUp (kobu::test::mouseAt (panel, p, p));
    }

    // Sends no mouseUp, so the button stays down afterwards. A caller that wants the gesture to
    // end sends the release itself.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        panel.mouseDown (kobu::test::mouseAt (panel, from, from));
        panel.mouseDrag (kobu::test::mouseAt (panel, to, from));
    }

    static juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

    // The panel keeps this object's address after setGrid and edits it in place. It is declared
    // before the panel so that it is destroyed after it.
    kobu::SceneGrid grid;
    ScenesPanel panel;
    Calls calls;
};
} // namespace

// Cells start at (96, 30) and repeat every 117 px across and 55 px down, so cell (1, 2) begins at
// x = 96 + 2 * 117 = 330 and y = 30 + 55 = 85. The sums in the table spell this out; a change of
// layout means redoing them.
TEST_F (ScenesGridTest, APointHitsWhatTheLayoutPutsThere)
{
    // half is 0 on the SNAP side and 1 on the MIDI side, and stays 0 where no cell is hit. row,
    // col and square are -1 where they do not apply.
    struct Case
    {
        juce::Point<int> at;
        Hit kind;
        int row, col, half, square;
    };
    const auto cell = ScenesPanel::cellRect (0, 0);
    for (const auto& k : {
             // 43 px into the cell is already the MIDI side. The squares stand in two columns at
             // the right and count across, then down, so (90, 3) is square 0 and (105, 50) is
             // square 7, in the fourth line. A hit on a square still reports half 1. The play spot
             // at x = 12 exists just where the row has something to play; in rows 1 and 2 the same
             // x falls through to the row header.
             Case { { 100, 50 }, ScenesPanel::HitCell, 0, 0, 0, -1 },
             Case { { cell.getX () + 43, 50 }, ScenesPanel::HitCell, 0, 0, 1, -1 },
             Case { { cell.getX () + 90, cell.getY () + 3 }, ScenesPanel::HitCell, 0, 0, 1, 0 },
             Case { { cell.getX () + 105, cell.getY () + 50 }, ScenesPanel::HitCell, 0, 0, 1, 7 },
             Case { { 96 + 117 * 2 + 90, 30 + 55 + 3 }, ScenesPanel::HitCell, 1, 2, 1, -1 }, // empty: no squares
             Case { { 12, 50 }, ScenesPanel::HitRowPlay, 0, -1, 0, -1 },
             Case { { 12, 30 + 55 + 10 }, ScenesPanel::HitRowHeader, 1, -1, 0, -1 }, // nothing to play
             Case { { 12, 30 + 110 + 10 }, ScenesPanel::HitRowHeader, 2, -1, 0, -1 }, // the fills row
             Case { { 60, 50 }, ScenesPanel::HitRowHeader, 0, -1, 0, -1 },
             Case { { 96 + 117 + 5, 15 }, ScenesPanel::HitColumnHeader, -1, 1, 0, -1 },
             Case { { 20, 15 }, ScenesPanel::HitCorner, -1, -1, 0, -1 },
             Case { { 20, 30 + 165 + 5 }, ScenesPanel::HitAddRow, -1, -1, 0, -1 },
             Case { { 96 + 351 + 5, 15 }, ScenesPanel::HitAddColumn, -1, -1, 0, -1 },
             Case { centreOf (panel.holdBox ()), ScenesPanel::HitHold, -1, -1, 0, -1 },
             Case { centreOf (panel.fillBox ()), ScenesPanel::HitFill, -1, -1, 0, -1 },
             Case { centreOf (panel.footerButton (ScenesPanel::HitCommunity)), ScenesPanel::HitCommunity, -1, -1, 0, -1 },
             Case { centreOf (panel.footerButton (ScenesPanel::HitManual)), ScenesPanel::HitManual, -1, -1, 0, -1 },
             Case { { 250, panel.getHeight () - 3 }, ScenesPanel::HitNone, -1, -1, 0, -1 }, // footer, no button
         })
    {
        const auto hit = panel.hitTest (k.at);
        EXPECT_EQ (hit.kind, k.kind) << k.at.toString ();
        EXPECT_EQ (hit.row, k.row) << k.at.toString ();
        EXPECT_EQ (hit.col, k.col) << k.at.toString ();
        EXPECT_EQ (hit.half, k.half) << k.at.toString ();
        EXPECT_EQ (hit.square, k.square) << k.at.toString ();
    }
    // Without onShare there is no SHARE button; with it, COMMUNITY moves right.
    EXPECT_TRUE (panel.footerButton (ScenesPanel::HitShare).isEmpty ());
    // With no SHARE button COMMUNITY takes the left margin of 9 px, the same margin that MANUAL
    // keeps at the right edge.
    EXPECT_EQ (panel.footerButton (ScenesPanel::HitCommunity).getX (), 9);
    // The button's place depends on whether this callback is set, and it moves without a resize.
    // Rectangles fetched before the change are stale, so footerButton is asked again.
    panel.onShare = [] (kobu::share::What, int) {};
    EXPECT_EQ (panel.footerButton (ScenesPanel::HitCommunity).getX (),
               panel.footerButton (ScenesPanel::HitShare).getRight () + 8);
    EXPECT_EQ (panel.footerButton (ScenesPanel::HitManual).getRight (), panel.getWidth () - 9);

    // Three rows and columns give 476 x 273. Without a grid the panel asks for the size that five
    // by five would need: 5 * 117 + 125 = 710 and 5 * 55 + 108 = 383.
    EXPECT_EQ (panel.preferredWidth (), 3 * 117 + 125);
    EXPECT_EQ (panel.preferredHeight (), 3 * 55 + 108);
    panel.setGrid (nullptr);
    EXPECT_EQ (panel.hitTest ({ 100, 50 }).kind, ScenesPanel::HitNone);
    EXPECT_EQ (panel.preferredWidth (), 710);
    EXPECT_EQ (panel.preferredHeight (), 383);
}

TEST_F (ScenesGridTest, PressesSaveJumpSwitchPlayersAndGrowTheGrid)
{
    // 20 px into a cell lies on the SNAP side. 60 px, used by the next helper, lies on the MIDI
    // side and still short of the squares, which sit around 90 px and beyond.
    const auto snap = [] (int r, int c) { return ScenesPanel::cellRect (r, c).getPosition () + juce::Point<int> (20, 30); };
    const auto midi = [] (int r, int c) { return ScenesPanel::cellRect (r, c).getPosition () + juce::Point<int> (60, 30); };
    press (snap (0, 0));
    press (midi (0, 0));
    press (snap (1, 0)); // empty, unnamed: saves
    press (snap (1, 2)); // empty with a name: nothing
    EXPECT_EQ (calls.log, (std::vector<std::string> { "jump 0,0 snap", "jump 0,0 midi", "save 1,0" }));
    // The press on (1, 2) called nobody, yet the cursor went there: it follows the press, not the
    // action.
    EXPECT_EQ (panel.cursorCell (), (Cell { 1, 2 }));

    calls.log.clear ();
    // The panel asks this before it jumps. Only the cell named Verse is refused, so the press on
    // (0, 1) logs nothing, while (0, 0), with its empty name, passes.
    panel.isCellReady = [] (const kobu::SceneCell& c) { return c.name != "Verse"; };
    press (snap (0, 1)); // its samples are still loading
    press (ScenesPanel::cellRect (0, 0).getPosition () + juce::Point<int> (104, 16)); // square 3
    // A bank shows eight players in the same squares, so square 3 means index 3 in bank 0 and 8 +
    // 3 = 11 in bank 1.
    panel.setBank (1);
    press (ScenesPanel::cellRect (0, 0).getPosition () + juce::Point<int> (104, 16));
    press ({ 12, 50 });
    EXPECT_EQ (calls.log, (std::vector<std::string> { "dot 0,0 3", "dot 0,0 11", "play 0" }));

    calls.log.clear ();
    // Three rows end at y = 30 + 165 = 195 and three columns at x = 96 + 351 = 447, so both points
    // lie 5 px past the grid. Adding the row first does not move the column strip, so the second
    // point still fits.
    press ({ 20, 30 + 165 + 5 });
    press ({ 96 + 351 + 5, 15 });
    EXPECT_EQ (grid.rows.size (), 4u);
    EXPECT_EQ (grid.cols.size (), 4u);
    // Cells grow with both lists: 4 * 4 = 16, and each of the two presses reports its own change.
    EXPECT_EQ (grid.cells.size (), 16u);
    EXPECT_EQ (calls.log, (std::vector<std::string> { "grid", "grid" }));
}

TEST_F (ScenesGridTest, HoldSwitchesAndFillHoldsOnlyWhileThePressLastsAndAFillExists)
{
    // HOLD is a latch: a whole click flips it and the release leaves it on. FILL, below, follows
    // the button down and up.
    press (centreOf (panel.holdBox ()));
    EXPECT_TRUE (panel.isHoldLit ());
    press (centreOf (panel.fillBox ())); // no fill yet
    EXPECT_FALSE (panel.isFillHoldLit ());
    EXPECT_TRUE (panel.tooltipAt (centreOf (panel.fillBox ())).startsWith ("No fill written yet"));

    panel.setFillsAvailable (true);
    EXPECT_EQ (panel.tooltipAt (centreOf (panel.fillBox ())), "");
    const auto p = centreOf (panel.fillBox ());
    // The click is split so that the light can be checked while the button is still down.
    panel.mouseDown (kobu::test::mouseAt (panel, p, p));
    EXPECT_TRUE (panel.isFillHoldLit ());
    panel.mouseUp (kobu::test::mouseAt (panel, p, p));
    EXPECT_FALSE (panel.isFillHoldLit ());
    EXPECT_EQ (calls.log, (std::vector<std::string> { "hold on", "fill on", "fill off" }));

    // Lit from a controller, the light outlives a mouse release.
    calls.log.clear ();
    kobu::ui::MapRegistry registry;
    panel.registerMapTargets (registry);
    registry.set ("t.fill", 1.0f);
    // A release ends a fill that the mouse began. This one began at the registry, so a click
    // elsewhere must not switch it off, or a mouse user would cut off a held controller.
    press ({ 100, 50 }); // anywhere
    EXPECT_TRUE (panel.isFillHoldLit ());
}

TEST_F (ScenesGridTest, FooterButtonsActOnlyWhenReleasedOverThemselves)
{
    std::vector<std::string> opened;
    panel.onShare = [&] (kobu::share::What what, int index)
    { opened.push_back ("share " + std::to_string ((int)what) + " " + std::to_string (index)); };
    panel.onPlayPage = [&] { opened.push_back ("community"); };
    panel.onManualPage = [&] { opened.push_back ("manual"); };
    // onShare has to be set before this loop: without it the SHARE rectangle is empty and its
    // centre would not hit the button.
    for (auto which : { ScenesPanel::HitShare, ScenesPanel::HitCommunity, ScenesPanel::HitManual })
        press (centreOf (panel.footerButton (which)));
    const auto share = centreOf (panel.footerButton (ScenesPanel::HitShare));
    panel.mouseDown (kobu::test::mouseAt (panel, share, share));
    // The release lands over the grid, so nothing opens and the list keeps the three entries from
    // the loop. This lets a user back out of a press.
    panel.mouseUp (kobu::test::mouseAt (panel, { 250, 50 }, share));
    EXPECT_EQ (opened, (std::vector<std::string> { "share 0 -1", "community", "manual" }));
}

TEST_F (ScenesGridTest, KeysMoveTheCursorFireOnceAndDeleteTheSelectedHeader)
{
    using KP = juce::KeyPress;
    // From (0, 0), three steps right end at column 2, the last one, and up from row 0 stays put.
    // The panel still claims keys that could not move the cursor.
    EXPECT_TRUE (panel.keyPressed (key (KP::rightKey)));
    EXPECT_TRUE (panel.keyPressed (key (KP::rightKey)));
    EXPECT_TRUE (panel.keyPressed (key (KP::rightKey))); // stays in the grid
    EXPECT_TRUE (panel.keyPressed (key (KP::upKey)));
    EXPECT_EQ (panel.cursorCell (), (Cell { 0, 2 }));
    // Shift+Left is turned down and the cursor stays in column 2, so exactly two plain Lefts are
    // needed to get back to (0, 0), where Return fires below.
    EXPECT_FALSE (panel.keyPressed (key (KP::leftKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (panel.keyPressed (key (KP::leftKey)));
    EXPECT_TRUE (panel.keyPressed (key (KP::leftKey)));

    // Return fires once while held; Shift+Return jumps with the players only.
    EXPECT_TRUE (panel.keyPressed (key (KP::returnKey)));
    EXPECT_TRUE (panel.keyPressed (key (KP::returnKey)));
    // Tells the panel that the key has gone up. Without it the next Return would count as a repeat
    // of the held key and be swallowed.
    panel.keyStateChanged (false);
    EXPECT_TRUE (panel.keyPressed (key (KP::returnKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (calls.log, (std::vector<std::string> { "jump 0,0 snap", "jump 0,0 midi" }));

    // Delete without a selected header is not the panel's.
    calls.log.clear ();
    // Returning false leaves the key for other components, so Delete keeps its meaning elsewhere
    // as long as no header is selected.
    EXPECT_FALSE (panel.keyPressed (key (KP::deleteKey)));
    press ({ 96 + 117 + 5, 15 }); // column 1's header
    EXPECT_EQ (panel.selectedColumnHeader (), 1);
    EXPECT_TRUE (panel.keyPressed (key (KP::deleteKey)));
    EXPECT_EQ (grid.cols.size (), 2u);
    EXPECT_EQ (grid.cell (0, 1)->used, false) << "column 2 moved into its place";
    press ({ 60, 30 + 55 + 10 }); // row 1's header
    EXPECT_TRUE (panel.keyPressed (key (KP::backspaceKey)));
    EXPECT_EQ (grid.rows.size (), 2u);
    EXPECT_EQ (calls.log, (std::vector<std::string> { "grid", "grid" }));

    // The last row stays; the key still reports a change.
    grid = sampleGrid ();
    // Leaves one row of three columns: cells are stored row by row, so the first three are row 0.
    // The grid changed behind the panel's pointer, hence the new call to setGrid.
    grid.rows.resize (1);
    grid.cells.resize (3);
    grid.launchOrders.resize (1);
    panel.setGrid (&grid);
    calls.log.clear ();
    press ({ 60, 50 });
    EXPECT_TRUE (panel.keyPressed (key (KP::deleteKey)));
    EXPECT_EQ (grid.rows.size (), 1u);
    // The deletion is refused but the selection is still dropped, so a second Delete would no
    // longer be the panel's.
    EXPECT_EQ (panel.selectedRowHeader (), -1);
    EXPECT_EQ (calls.log, (std::vector<std::string> { "grid" }));

    // Escape closes the panel, with or without a grid.
    panel.setGrid (nullptr);
    EXPECT_TRUE (panel.keyPressed (key (KP::escapeKey)));
    // Return needs a cell to fire and is turned down without a grid, while Escape does not depend
    // on one.
    EXPECT_FALSE (panel.keyPressed (key (KP::returnKey)));
    EXPECT_EQ (calls.log.back (), "close");
}

TEST_F (ScenesGridTest, DraggingAHeaderSevenPixelsMovesItsRowOrColumnUnlessSomethingPlays)
{
    const juce::Point<int> row0 { 60, 40 };
    press (row0); // selects row 0
    panel.mouseDown (kobu::test::mouseAt (panel, row0, row0));
    panel.mouseDrag (kobu::test::mouseAt (panel, row0 + juce::Point<int> (0, 6), row0));
    panel.mouseUp (kobu::test::mouseAt (panel, row0 + juce::Point<int> (0, 6), row0));
    EXPECT_EQ (grid.cell (0, 0)->number, 4) << "6 px is no drag";

    // The selection is made by the press itself: press, drag, release.
    panel.mouseDown (kobu::test::mouseAt (panel, row0, row0));
    // y = 105 lies inside row 1, which runs from 85 to 140. The pointer's row decides the new
    // place, not the distance moved.
    const juce::Point<int> row1 { 60, 30 + 55 + 20 };
    panel.mouseDrag (kobu::test::mouseAt (panel, row1, row0));
    panel.mouseUp (kobu::test::mouseAt (panel, row1, row0));
    EXPECT_EQ (grid.cell (1, 0)->number, 4);
    // The selection travels with the row, so a key pressed after the drag acts on the row that was
    // moved.
    EXPECT_EQ (panel.selectedRowHeader (), 1);
    EXPECT_EQ (calls.log, (std::vector<std::string> { "grid" }));

    // Columns follow the pointer's column.
    const juce::Point<int> col0 { 96 + 20, 15 }, col2 { 96 + 234 + 20, 15 };
    // x = 350 lies in column 2, which starts at 330. The cell numbered 4 is in row 1 after the row
    // move, so it must arrive at (1, 2).
    panel.mouseDown (kobu::test::mouseAt (panel, col0, col0));
    panel.mouseDrag (kobu::test::mouseAt (panel, col2, col0));
    panel.mouseUp (kobu::test::mouseAt (panel, col2, col0));
    EXPECT_EQ (grid.cell (1, 2)->number, 4);
    EXPECT_EQ (panel.selectedColumnHeader (), 2);

    // While a cell plays, headers stay where they are.
    panel.setPlaying (0, 0);
    panel.mouseDown (kobu::test::mouseAt (panel, col2, col2));
    panel.mouseDrag (kobu::test::mouseAt (panel, col0, col2));
    panel.mouseUp (kobu::test::mouseAt (panel, col0, col2));
    EXPECT_EQ (grid.cell (1, 2)->number, 4);
}

TEST_F (ScenesGridTest, ASevenPixelMoveFromAUsedCellStartsItsSnapshotDrag)
{
    const auto at = ScenesPanel::cellRect (0, 0).getPosition () + juce::Point<int> (20, 30);
    // A press acts on the way down, so the jump is logged before any movement. The 6 px gesture
    // gives a jump alone; the 7 px one gives its jump first and then the drag, which makes the
    // three lines expected below.
    drag (at, at + juce::Point<int> (6, 0));
    panel.mouseUp (kobu::test::mouseAt (panel, at, at));
    drag (at, at + juce::Point<int> (5, 5)); // 7.07 rounds to 7
    EXPECT_EQ (calls.log, (std::vector<std::string> { "jump 0,0 snap", "jump 0,0 snap", "drag 0,0" }));
    // An empty cell is never dragged.
    calls.log.clear ();
    // The press asks for a save, and the wired callback merely logs it, so the cell is still empty
    // while the pointer moves 20 px. No drag may follow.
    const auto empty = ScenesPanel::cellRect (1, 1).getPosition () + juce::Point<int> (20, 30);
    drag (empty, empty + juce::Point<int> (20, 0));
    EXPECT_EQ (calls.log, (std::vector<std::string> { "save 1,1" }));
}

TEST_F (ScenesGridTest, CellMenusOfferWhatTheCellHoldsAndTheirResultsEditTheGrid)
{
    // Writes each entry as its id, a star if it is ticked, and its text. Separators are left out,
    // so the indexes used below count real entries.
    const auto items = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::string> texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        {
            const auto& item = it.getItem ();
            if (item.isSeparator)
                continue;
            texts.push_back (std::to_string (item.itemID) + (item.isTicked ? "*" : "") + " "
                             + item.text.toStdString ());
        }
        return texts;
    };
    EXPECT_EQ (items (panel.cellMenu (1, 1)), (std::vector<std::string> { "5 Save this moment here" }));
    EXPECT_EQ (items (panel.cellMenu (2, 0)),
               (std::vector<std::string> { "7 Put this fill on the players", "3 Rename", "4 Clear" }));
    // sampleGrid leaves the launch orders empty. This gives cell (0, 0) a step of 16 bars, while
    // (0, 1) in the same row still has none and shows the default.
    grid.setOrderBars (0, 0, 16);
    const auto full = items (panel.cellMenu (0, 0));
    ASSERT_EQ (full.size (), 9u);
    EXPECT_EQ (full[0], "1 Jump on the bar \xe2\x80\x94 SNAP, the whole moment");
    EXPECT_EQ (full[1], "6 Jump on the bar \xe2\x80\x94 players only");
    EXPECT_EQ (full[2], "2 Overwrite with this moment");
    // A length entry's id is 100 plus its bars: 116 stands for 16 bars, and the result 132 taken
    // below sets 32.
    EXPECT_EQ (full[7], "116* Length: 16 bars");
    EXPECT_EQ (items (panel.cellMenu (0, 1))[6], "108* Length: 8 bars") << "no step: 8 bars";

    // Chosen ids are handed in directly, so no menu has to be opened. The new length is stored in
    // the row's launch order and adds nothing to the log; the single grid line comes from clearing
    // (0, 1).
    panel.takeCellMenuResult (0, 0, 132);
    EXPECT_EQ (grid.launchOrder (0)[0].bars, 32);
    panel.takeCellMenuResult (0, 1, 6);
    panel.takeCellMenuResult (2, 0, 7);
    panel.takeCellMenuResult (1, 1, 5);
    panel.takeCellMenuResult (0, 1, 4);
    EXPECT_FALSE (grid.cell (0, 1)->used);
    EXPECT_EQ (calls.log, (std::vector<std::string> { "jump 0,1 midi", "jump 2,0 snap", "save 1,1", "grid" }));
}

TEST_F (ScenesGridTest, RenamesWriteTrimmedTextAndBlankBringsTheDefaultBack)
{
    panel.beginRename (ScenesPanel::HitCell, 0, 1);
    ASSERT_NE (panel.renameBox (), nullptr);
    EXPECT_EQ (panel.renameBox ()->getText (), "Verse");
    // The box sits at the cell's corner and is 86 px wide, less than the 117 px step, so the
    // player squares stay uncovered.
    EXPECT_EQ (panel.renameBox ()->getBounds (), juce::Rectangle<int> (96 + 117, 30, 86, 21));
    panel.renameBox ()->setText ("  Chorus  ");
    panel.commitRename ();
    EXPECT_EQ (panel.renameBox (), nullptr);
    EXPECT_EQ (grid.cell (0, 1)->name, "Chorus");

    panel.beginRename (ScenesPanel::HitColumnHeader, -1, 2);
    panel.renameBox ()->setText ("Drop");
    panel.beginRename (ScenesPanel::HitRowHeader, 1, -1); // a new rename commits the open one
    EXPECT_EQ (grid.cols[2], "Drop");
    // Trimming leaves an empty string, and that is what gets stored. An empty name means none was
    // given, so the header can fall back to its default.
    panel.renameBox ()->setText ("   ");
    panel.commitRename ();
    EXPECT_EQ (grid.rows[1], "");

    panel.beginRename (ScenesPanel::HitRowHeader, 2, -1);
    EXPECT_EQ (panel.renameBox (), nullptr) << "the fills row keeps its name";

    // Escape cancels; a rename whose row is gone writes nothing.
    panel.beginRename (ScenesPanel::HitRowHeader, 0, -1);
    panel.renameBox ()->setText ("lost");
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (panel.renameBox (), nullptr);
    EXPECT_EQ (grid.rows[0], "");
    panel.beginRename (ScenesPanel::HitRowHeader, 1, -1);
    panel.renameBox ()->setText ("gone");
    kobu::SceneGrid small;
    small.rows.assign (1, "");
    small.cols.assign (1, "");
    small.cells.assign (1, {});
    small.launchOrders.assign (1, {});
    // The open rename belongs to row 1, but the new grid has just row 0. Swapping the grid has to
    // close the box without writing to an index that no longer exists, and without putting the
    // text into row 0.
    panel.setGrid (&small);
    EXPECT_EQ (panel.renameBox (), nullptr);
    EXPECT_EQ (small.rows[0], "");
    EXPECT_EQ (calls.log.size (), 4u) << "each commit reports a change";
}

TEST_F (ScenesGridTest, TooltipsSayWhoPlaysInTheCell)
{
    const auto square = [] (int i)
    {
        const auto r = ScenesPanel::squareRect (ScenesPanel::cellRect (0, 0), i);
        return r.getCentre ();
    };
    // The leading number is the player, index plus one, and the one after SNAP is the cell's own
    // number. In the fourth text the two fours are therefore different things: cell number 4 and
    // the player at index 3.
    EXPECT_EQ (panel.tooltipAt (square (0)), "1 plays when SNAP 4 fires \xe2\x80\x94 press: off");
    EXPECT_EQ (panel.tooltipAt (square (1)), "2 is off in SNAP 4 \xe2\x80\x94 press: plays");
    EXPECT_EQ (panel.tooltipAt (square (2)), "3 is not in SNAP 4 \xe2\x80\x94 press: plays the sound saved with it");
    EXPECT_EQ (panel.tooltipAt (square (3)), "SNAP 4 saved no sound on 4");
    // The text depends on the player's mode as well as its flags: a silent synth is offered as a
    // sound that loads without starting.
    grid.cell (0, 0)->session.players[1].mode = kobu::ModeSynth;
    EXPECT_EQ (panel.tooltipAt (square (1)), "2 is off in SNAP 4 \xe2\x80\x94 its sound loads, it does not start");
    EXPECT_EQ (panel.tooltipAt ({ 100, 50 }), "");
}

// ---- drops ------------------------------------------------------------------------------

namespace
{
using Details = juce::DragAndDropTarget::SourceDetails;
}

TEST_F (ScenesGridTest, OnlyItsOwnSnapshotsPlayersAndTemposInterestThePanel)
{
    // Something else to drag from. Row and column in a scene payload make sense just within the
    // panel that made them, so the source is compared; players and tempos are taken from anywhere.
    juce::Component stranger;
    const auto scene = DragPayloads::makeScenePayload (0, 0);
    EXPECT_TRUE (panel.isInterestedInDragSource (Details (scene, &panel, {})));
    EXPECT_FALSE (panel.isInterestedInDragSource (Details (scene, &stranger, {})));
    EXPECT_TRUE (panel.isInterestedInDragSource (Details (DragPayloads::makePlayerPayload (0, {}), &stranger, {})));
    EXPECT_TRUE (panel.isInterestedInDragSource (Details (DragPayloads::makeBpmPayload (120.0), &stranger, {})));
    // 0 stands for no tempo: draggedBpm also gives 0.0 for payloads of another kind, so a tempo of
    // 0 could not be told from one that is absent.
    EXPECT_FALSE (panel.isInterestedInDragSource (Details (DragPayloads::makeBpmPayload (0.0), &stranger, {})));
    EXPECT_FALSE (panel.isInterestedInDragSource (Details (juce::var ("fx:1"), &stranger, {})));
    panel.setGrid (nullptr);
    EXPECT_FALSE (panel.isInterestedInDragSource (Details (DragPayloads::makeBpmPayload (120.0), &stranger, {})));

    // The descriptions read back; foreign ones read as nothing.
    int row = 7, col = 8;
    EXPECT_FALSE (DragPayloads::isScenePayload (juce::var ("text"), row, col));
    EXPECT_EQ (row, 7);
    EXPECT_TRUE (DragPayloads::isScenePayload (DragPayloads::makeScenePayload (2, 3), row, col));
    EXPECT_EQ (std::make_pair (row, col), std::make_pair (2, 3));
    EXPECT_EQ (DragPayloads::draggedBpm (DragPayloads::makeBpmPayload (97.5)), 97.5);
    EXPECT_EQ (DragPayloads::draggedBpm (DragPayloads::makePlayerPayload (1, {})), 0.0);
    EXPECT_EQ (DragPayloads::draggedColour (DragPayloads::makePlayerPayload (1, juce::Colour (0xFF8B7CFF))).getARGB (),
               0xFF8B7CFFu);
    // 0xFF8B7CFF is 4287331583, more than the 2147483647 a signed 32-bit number can hold. Carried
    // as a 64-bit integer, the colour stays positive and reads back whole.
    EXPECT_EQ ((juce::int64)DragPayloads::makePlayerPayload (1, juce::Colour (0xFF8B7CFF)).getProperty ("colour", {}),
               (juce::int64)4287331583);
    EXPECT_EQ (DragPayloads::draggedColour (juce::var ("text")).getARGB (), 0u);
}

TEST_F (ScenesGridTest, ASnapshotCopiesOrReplacesWhereTheGridAllowsAndTheSourceStays)
{
    std::vector<std::string> copies;
    panel.onCellCopied = [&] (int fr, int fc, int tr, int tc, bool replaced)
    {
        copies.push_back (std::to_string (fr) + "," + std::to_string (fc) + "->" + std::to_string (tr) + ","
                          + std::to_string (tc) + (replaced ? " replaced" : " copied"));
    };
    const auto scene = DragPayloads::makeScenePayload (0, 0);
    const auto over = [&] (int r, int c) { return Details (scene, &panel, ScenesPanel::cellRect (r, c).getCentre ()); };
    // Mode 1 copies into an empty cell, 2 replaces a used one and 0 refuses. The four refusals
    // below are the source itself, an empty cell that has a name, the armed cell and a cell in the
    // fills row.
    struct Case
    {
        int row, col, mode;
    };
    panel.setArmed (1, 1);
    for (const auto& k : { Case { 1, 0, 1 }, Case { 0, 1, 2 }, Case { 0, 0, 0 }, Case { 1, 2, 0 }, Case { 1, 1, 0 },
                           Case { 2, 1, 0 } })
    {
        panel.itemDragMove (over (k.row, k.col));
        EXPECT_EQ (panel.sceneDropTarget ().mode, k.mode) << k.row << "," << k.col;
    }
    panel.itemDragExit (over (0, 0));
    EXPECT_EQ (panel.sceneDropTarget ().mode, 0);

    // The target is overwritten as a whole: the name Verse goes and the source's running players
    // come. Its number is neither the old 5 nor the source's 4 but the grid's next free one.
    panel.itemDropped (over (0, 1));
    EXPECT_EQ (grid.cell (0, 1)->name, "");
    EXPECT_TRUE (grid.cell (0, 1)->running[0]);
    EXPECT_EQ (grid.cell (0, 1)->number, 7) << "a new number above all others";
    EXPECT_EQ (grid.cell (0, 0)->number, 4) << "the source stays";
    EXPECT_EQ (panel.cursorCell (), (Cell { 0, 1 }));
    panel.itemDropped (over (1, 0));
    panel.itemDropped (over (1, 1)); // the armed cell: refused
    EXPECT_FALSE (grid.cell (1, 1)->used);
    // The flag tells a used target from an empty one. The refused drop on the armed cell calls
    // nobody, so two lines are all.
    EXPECT_EQ (copies, (std::vector<std::string> { "0,0->0,1 replaced", "0,0->1,0 copied" }));
    EXPECT_EQ (grid.launchOrder (1).size (), 1u) << "the target row's order knows its new cell";
}

TEST_F (ScenesGridTest, PlayersAndTemposPreviewWhereTheyWouldLand)
{
    const auto player = DragPayloads::makePlayerPayload (0, juce::Colour (0xFF8B7CFF));
    const auto snapHalf = [] (int r, int c) { return ScenesPanel::cellRect (r, c).getPosition () + juce::Point<int> (20, 30); };
    const auto midiHalf = [] (int r, int c) { return ScenesPanel::cellRect (r, c).getPosition () + juce::Point<int> (60, 30); };
    const auto dot = std::string ("\xc2\xb7");
    // Where shown is false the loop skips the remaining fields, so in those entries they are mere
    // fillers.
    struct Case
    {
        juce::var what;
        juce::Point<int> at;
        bool shown;
        DropOn on;
        bool wholeCell;
        int half;
        std::string label;
    };
    const auto bpm = DragPayloads::makeBpmPayload (123.46);
    for (const auto& k : {
             // Player index 0 runs in (0, 0), so there the half under the pointer counts. Where it
             // does not run yet, and in a fill, the whole cell is marked and half stays 0. Index 3
             // has no part in the fill at (2, 0), and index 24 is one past the last of 24 slots,
             // so neither gets a preview. The tempo 123.46 is shown with one decimal, as 123.5.
             Case { player, midiHalf (0, 0), true, DropOn::OneCell, false, 1, "1 " + dot + " MIDI" },
             Case { player, snapHalf (0, 0), true, DropOn::OneCell, false, 0, "1 " + dot + " SNAP" },
             Case { player, snapHalf (0, 1), true, DropOn::OneCell, true, 0, "ADD 1" }, // not running there
             Case { player, snapHalf (1, 1), true, DropOn::OneCell, true, 0, "ADD 1" }, // empty
             Case { player, snapHalf (2, 0), true, DropOn::OneCell, true, 0, "1 " + dot + " PLAYER" }, // fill part
             Case { DragPayloads::makePlayerPayload (3, {}), snapHalf (2, 0), false, DropOn::OneCell, true, 0, "" },
             Case { player, { 60, 40 }, true, DropOn::OnRow, true, 0, "1 " + dot + " PLAYER" },
             Case { player, { 60, 30 + 55 + 20 }, false, DropOn::OneCell, true, 0, "" }, // nothing in the row
             Case { DragPayloads::makePlayerPayload (24, {}), snapHalf (1, 1), false, DropOn::OneCell, true, 0, "" },
             Case { bpm, snapHalf (0, 0), true, DropOn::OneCell, true, 0, "123.5 BPM" },
             Case { bpm, snapHalf (1, 1), false, DropOn::OneCell, true, 0, "" }, // an empty cell
             Case { bpm, { 96 + 20, 15 }, true, DropOn::OnColumn, true, 0, "123.5 BPM" },
             Case { bpm, { 20, 15 }, true, DropOn::AllCells, true, 0, "123.5 BPM" },
         })
    {
        panel.updateDropPreview (k.what, k.at);
        const auto& p = panel.dropPreview ();
        EXPECT_EQ (p.shown (), k.shown) << k.label << " at " << k.at.toString ();
        if (! k.shown)
            continue;
        EXPECT_EQ (p.on, k.on) << k.label;
        EXPECT_EQ (p.wholeCell, k.wholeCell) << k.label;
        EXPECT_EQ (p.half, k.half) << k.label;
        EXPECT_EQ (p.label.toStdString (), k.label);
    }
    // A tempo over a column reaches its fill cells too; a player only those it runs in.
    EXPECT_EQ (panel.affectedCells (DropOn::OnColumn, 0, -1), (std::vector<std::pair<int, int>> { { 0, 0 }, { 2, 0 } }));
    // Index 3 runs in none of the saved cells, yet both ordinary ones are listed; the fill at (2,
    // 0) alone drops out. The -1 in the call above stands for no player, which is how a tempo
    // asks.
    EXPECT_EQ (panel.affectedCells (DropOn::AllCells, -1, 3),
               (std::vector<std::pair<int, int>> { { 0, 0 }, { 0, 1 } }));
    // A single cell is not worked out here: the list is for rows, columns and the whole grid.
    EXPECT_TRUE (panel.affectedCells (DropOn::OneCell, 0, -1).empty ());

    // Moving within one preview repaints nothing.
    panel.updateDropPreview (player, midiHalf (0, 0));
    const int before = panel.repaintCount ();
    // The pointer moves but stays on the same half of the same cell. The preview is compared by
    // what it shows, so a drag does not redraw the panel at each mouse step.
    panel.updateDropPreview (player, midiHalf (0, 0) + juce::Point<int> (3, 2));
    EXPECT_EQ (panel.repaintCount (), before);
    panel.itemDragExit (Details (player, nullptr, {}));
    EXPECT_FALSE (panel.dropPreview ().shown ());
}

TEST_F (ScenesGridTest, DropsGoToTheirCallbacksAndOnlyWhatWasDoneFlashes)
{
    std::vector<std::string> seen;
    // The text a drop callback returns decides what follows: if it is not empty, the drop counts
    // as done, its cells flash and a grid change is reported. An empty answer means nothing was
    // done.
    juce::String answer = "ADDED";
    panel.onDropPlayer = [&] (int p, int r, int c, kobu::SceneScope s)
    {
        seen.push_back ("cell " + std::to_string (p) + " " + std::to_string (r) + "," + std::to_string (c)
                        + (s == kobu::ScopePlayersOnly ? " midi" : " snap"));
        return answer;
    };
    panel.onDropPlayerOnCells = [&] (int p, DropOn on, int index, const std::vector<std::pair<int, int>>& cells)
    {
        seen.push_back ("cells " + std::to_string (p) + " on " + std::to_string ((int)on) + " " + std::to_string (index)
                        + " x" + std::to_string (cells.size ()));
        return answer;
    };
    panel.onDropBpm = [&] (double bpm, DropOn on, int index, const std::vector<std::pair<int, int>>& cells)
    {
        seen.push_back ("bpm " + std::to_string ((int)bpm) + " on " + std::to_string ((int)on) + " "
                        + std::to_string (index) + " x" + std::to_string (cells.size ()));
        return answer;
    };
    const auto player = DragPayloads::makePlayerPayload (0, juce::Colour (0xFF8B7CFF));
    const auto midi = ScenesPanel::cellRect (0, 0).getPosition () + juce::Point<int> (60, 30);
    panel.itemDropped (Details (player, nullptr, midi));
    EXPECT_EQ (panel.flashedCells (), (std::vector<std::pair<int, int>> { { 0, 0 } }));
    panel.itemDropped (Details (player, nullptr, ScenesPanel::cellRect (2, 0).getCentre ())); // a fill part
    panel.itemDropped (Details (player, nullptr, { 20, 15 })); // ALL
    panel.itemDropped (Details (DragPayloads::makeBpmPayload (100.0), nullptr, { 96 + 20, 15 })); // column 0
    // An ordinary cell goes to onDropPlayer with the half as its scope, while a fill goes to the
    // list callback with one cell. Player index 0 dropped on ALL reaches three cells, since it
    // also runs in the fill. The numbers after "on" are DropOn values, so reordering that enum
    // breaks these texts.
    EXPECT_EQ (seen, (std::vector<std::string> { "cell 0 0,0 midi", "cells 0 on 0 -1 x1", "cells 0 on 3 -1 x3",
                                                 "bpm 100 on 2 0 x2" }));
    // Only the last drop's cells flash: column 0 holds the saved cell (0, 0) and the fill (2, 0).
    EXPECT_EQ (panel.flashedCells (), (std::vector<std::pair<int, int>> { { 0, 0 }, { 2, 0 } }));
    EXPECT_EQ (std::count (calls.log.begin (), calls.log.end (), "grid"), 4);
    EXPECT_FALSE (panel.dropPreview ().shown ());

    // Nothing done: no flash, no change reported.
    answer = {};
    calls.log.clear ();
    panel.itemDropped (Details (DragPayloads::makeBpmPayload (90.0), nullptr, ScenesPanel::cellRect (0, 1).getCentre ()));
    EXPECT_TRUE (calls.log.empty ());
    EXPECT_EQ (panel.flashedCells ().size (), 2u) << "the last drop's flash is left as it was";

    // The flash goes after 600 ms; an older clear-up leaves a newer flash alone.
    answer = "SOUND";
    // Waits for the column drop's flash to run out, so the timing below starts with nothing lit.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return panel.flashedCells ().empty (); }));
    panel.itemDropped (Details (player, nullptr, midi));
    // Half a flash passes before the second drop, so the first drop's clear-up falls due about 300
    // ms after the second drop, while the second's own comes after 600 ms.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (300);
    panel.itemDropped (Details (player, nullptr, ScenesPanel::cellRect (0, 1).getCentre ()));
    const auto second = juce::Time::getMillisecondCounterHiRes ();
    EXPECT_EQ (panel.flashedCells (), (std::vector<std::pair<int, int>> { { 0, 1 } }));
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return panel.flashedCells ().empty (); }));
    // 450 ms lies between those two moments: less would mean the older clear-up did it, and the
    // margin below 600 allows for timer slack.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes () - second, 450.0)
        << "the first drop's clear-up took the second drop's flash";
}

// ---- on screen ------------------------------------------------------------------------

TEST_F (ScenesGridTest, ScreenShowsCellsSquaresMarksAndTheFooter)
{
    for (int mode : { 0, 1 })
    {
        // The theme colours compared below depend on the mode, so it has to be set before the
        // picture is made. Golden images are kept for both, with 0 as dark and 1 as light.
        useMode (mode);
        grid = sampleGrid ();
        grid.rows[0] = "Intro";
        grid.cols[1] = "drop";
        ScenesPanel sheet;
        sheet.setSize (500, 300);
        sheet.setGrid (&grid);
        sheet.onShare = [] (kobu::share::What, int) {};
        sheet.setPlaying (0, 0);
        // The snapshot follows while the blink is still in the lit phase it starts with, so the
        // amber is there to be found.
        sheet.setArmed (0, 1);
        sheet.setSongRow (0);
        sheet.setSongPosition ({ 0, 0, 3, 8, 1 });
        sheet.setPadWindow ({ 0, 0, 2, 2 });
        sheet.setHoldLit (true);
        sheet.setFillsAvailable (true);
        const auto image = kobu::test::snapshot (sheet);

        const auto pixel = [&] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };
        const auto a = ScenesPanel::cellRect (0, 0), b = ScenesPanel::cellRect (0, 1);
        const auto mixed = [] (juce::Colour under, juce::Colour over) { return under.overlaidWith (over); };
        // Blended colours may round differently by a step, so they get a tolerance of 3. Flat
        // opaque colours are compared exactly.
        const auto near = [] (juce::Colour p, juce::Colour q) { return kobu::test::nearColour (p, q, 3); };
        // The playing cell's mint bar, its filled square, the silent one's
        // outline over its dimmed fill, and the sound-only square's dim frame.
        EXPECT_EQ (pixel (a.getPosition () + juce::Point<int> (1, 40)), theme::mint);
        const auto sq0 = ScenesPanel::squareRect (a, 0), sq1 = ScenesPanel::squareRect (a, 1),
                   sq2 = ScenesPanel::squareRect (a, 2);
        EXPECT_EQ (pixel (sq0.getPosition () + juce::Point<int> (1, 1)), theme::adapt (theme::stripHues[0]));
        EXPECT_EQ (pixel (sq1.getPosition ()), theme::adapt (theme::stripHues[1]));
        // 1 px inside the outline is the fill: the player's hue at alpha 0x61, 97 of 255 or about
        // 38 percent, over the track colour.
        EXPECT_TRUE (near (pixel (sq1.getPosition () + juce::Point<int> (1, 1)),
                           mixed (theme::track, theme::adapt (theme::stripHues[1]).withAlpha ((juce::uint8)0x61))));
        EXPECT_EQ (pixel (sq2.getPosition ()), theme::textDim);
        EXPECT_EQ (pixel (ScenesPanel::squareRect (a, 3).getCentre ()), theme::track) << "no sound, no square";
        // The armed cell blinks amber over its main part; the face beside it.
        EXPECT_TRUE (near (pixel (b.getPosition () + juce::Point<int> (30, 50)),
                           mixed (theme::track, theme::amber.withAlpha ((juce::uint8)0x4C))));
        // 100 px in is past the cell's 86 px main part, so the amber must not reach it.
        EXPECT_EQ (pixel (b.getPosition () + juce::Point<int> (100, 50)), theme::track);
        // An empty cell is a well, the fill cell sits on the body colour.
        EXPECT_EQ (pixel (ScenesPanel::cellRect (1, 1).getPosition () + juce::Point<int> (50, 40)), theme::well);
        EXPECT_EQ (pixel (ScenesPanel::cellRect (2, 0).getPosition () + juce::Point<int> (100, 50)), theme::surface);
        // The song row's stop square, the mint song position, the pad window.
        EXPECT_EQ (pixel (ScenesPanel::rowHeaderRect (0).getPosition () + juce::Point<int> (9, 27)), theme::mint);
        // Text edges are smoothed, so no single pixel is certain. The test looks through the right
        // 45 px of the 86 x 21 name strip and asks for more than 10 pixels with a hue close to
        // mint and enough saturation not to be grey.
        EXPECT_GT (kobu::test::countPixels (image, a.withWidth (86).withHeight (21).removeFromRight (45),
                                            [&] (juce::Colour c)
                                            { return std::abs (c.getHue () - theme::mint.getHue ()) < 0.05f
                                                     && c.getSaturation () > 0.3f; }),
                   10);
        // 2 px left of the cell is in the gap before it, where the window's frame runs.
        EXPECT_TRUE (near (pixel (a.getPosition () - juce::Point<int> (2, 0) + juce::Point<int> (0, 20)),
                           mixed (theme::panel, theme::blue.withAlpha (0.85f))));
        // HOLD lit, the column header raised, the footer line.
        EXPECT_TRUE (near (pixel (sheet.holdBox ().getPosition () + juce::Point<int> (2, 2)),
                           mixed (theme::surface, theme::amber.withAlpha ((juce::uint8)0x4C))));
        EXPECT_EQ (pixel (ScenesPanel::columnHeaderRect (2).getPosition () + juce::Point<int> (2, 2)), theme::panel);
        EXPECT_TRUE (near (pixel ({ 200, sheet.footerArea ().getY () }), mixed (theme::surface, theme::lineStrong)));
        EXPECT_TRUE (kobu::test::matchesGolden (
            image, kobu::test::goldenFolder ("app/src/scenes/golden")
                       .getChildFile (juce::String ("scenespanel-") + (mode == 0 ? "dark" : "light") + ".png")));
    }
}

TEST_F (ScenesGridTest, ScreenShowsTheDropFeedback)
{
    ScenesPanel sheet;
    sheet.setSize (500, 300);
    sheet.setGrid (&grid);
    sheet.setExternalDrag (true);
    const auto purple = juce::Colour (0xFF8B7CFF);
    sheet.updateDropPreview (DragPayloads::makePlayerPayload (0, purple), { 20, 15 }); // ALL
    auto image = kobu::test::snapshot (sheet);
    // The expected cells come from affectedCells, so the outline drawn and the cells a drop would
    // reach are held to the same list. The probe is on the cell's left edge.
    for (const auto& [r, c] : sheet.affectedCells (DropOn::AllCells, -1, 0))
        EXPECT_EQ (image.getPixelAt (ScenesPanel::cellRect (r, c).getX (), ScenesPanel::cellRect (r, c).getY () + 30),
                   purple)
            << r << "," << c;
    EXPECT_EQ (image.getPixelAt (10, 15), purple) << "the corner's outline";

    // A snapshot over a saved cell: REPLACE in red.
    const auto scene = DragPayloads::makeScenePayload (0, 0);
    // Clears the player's preview before the snapshot drag begins, so the picture below shows one
    // kind of feedback.
    sheet.itemDragExit ({ scene, &sheet, {} });
    sheet.itemDragMove ({ scene, &sheet, ScenesPanel::cellRect (0, 1).getCentre () });
    image = kobu::test::snapshot (sheet);
    EXPECT_EQ (image.getPixelAt (ScenesPanel::cellRect (0, 1).getX (), ScenesPanel::cellRect (0, 1).getY () + 40),
               theme::red);
    EXPECT_TRUE (kobu::test::matchesGolden (
        image, kobu::test::goldenFolder ("app/src/scenes/golden").getChildFile ("scenespanel-drop.png")));
}

// Every text the panel draws reads at the type floor: the headers, the
// cells' names, numbers, SNAP and MIDI halves and the squares' player
// numbers, the song position, HOLD, FILL, the hint line and the footer's
// buttons, and what a drag over it draws (COPY, REPLACE, a player's label
// over one half, over a whole cell and over ALL).
TEST_F (ScenesGridTest, EveryTextReachesTheTypeFloor)
{
    grid.rows[0] = "Intro";
    grid.cols[1] = "drop";
    panel.setSize (1404, 560);
    panel.onShare = [] (kobu::share::What, int) {};
    const auto purple = juce::Colour (0xFF8B7CFF);
    const auto scene = DragPayloads::makeScenePayload (0, 0);
    const auto cell = ScenesPanel::cellRect (0, 1);
    // The stages run in order on one panel and each starts from what the one before left behind,
    // so they cannot be reordered freely: the second ends the snapshot drag of the first, and the
    // last switches the outside drag off again.
    struct Case
    {
        const char* what;
        std::function<void ()> stage;
        std::vector<const char*> words;
    };
    // Expected words are written without spaces, as in SHARETOKOBUCOMMUNITY, to match how the
    // drawn text is read back. An empty word list, as for the player over ALL, checks the sizes
    // alone. The column name is given as drop and expected as DROP, while the row name keeps its
    // case.
    const std::vector<Case> cases {
        { "a snapshot over a saved cell",
          [&]
          {
              panel.itemDragExit ({ scene, &panel, {} });
              panel.itemDragMove ({ scene, &panel, cell.getCentre () });
          },
          { "REPLACE" } },
        { "a player over a cell's half",
          [&]
          {
              panel.itemDragExit ({ scene, &panel, {} });
              panel.setExternalDrag (true);
              panel.updateDropPreview (DragPayloads::makePlayerPayload (0, purple),
                                       cell.getPosition () + juce::Point<int> (60, 40));
          },
          { "ALL" } },
        { "a player over ALL",
          [&] { panel.updateDropPreview (DragPayloads::makePlayerPayload (0, purple), { 20, 15 }); }, {} },
        { "at rest",
          [&]
          {
              panel.setExternalDrag (false);
              panel.setPlaying (0, 0);
              panel.setArmed (0, 1);
              panel.setSongRow (0);
              panel.setSongPosition ({ 0, 0, 3, 8, 1 });
              panel.setHoldLit (true);
              panel.setFillsAvailable (true);
          },
          { "PART1", "DROP", "Intro", "SONG2", "FILLS", "SNAP", "MIDI", "Verse", "5", "HOLD", "FILL", "SHARETOKOBUCOMMUNITY", "GOTOKOBUCOMMUNITY", "MANUAL", "emptysaves" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.stage ();
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (panel))
        {
            // The floor applies to the measured ink of each text the panel draws in that stage,
            // including those no word list mentions, so a new small label fails without anyone
            // listing it.
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        // The bar keeps neighbouring texts apart, so a word cannot be found by chance across the
        // end of one and the start of the next.
        const auto read = seen.joinIntoString ("|");
        for (const char* word : c.words)
            EXPECT_TRUE (read.contains (word)) << "\"" << word << "\" is read in " << read;
    }
}
