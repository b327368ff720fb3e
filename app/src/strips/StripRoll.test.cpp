/*
 * Checks the strip's note roll from outside, through its public methods and hand-built mouse, key,
 * wheel and pinch events. The fixture joins a roll to a player and counts the callbacks, so an
 * edit can be followed from the gesture to the note list, the undo history and the pattern that
 * lands in the player's part ring. Helpers turn beats and pitches into pixels using the current
 * view, so a point has to be worked out again after a zoom, scroll or resize. The ring is small: a
 * case with many edits empties it as it goes, because otherwise patterns and part lengths stay
 * waiting in the roll.
 */
#include "StripRoll.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

namespace
{
using kobu::Note;
using kobu::ui::StripRoll;
using Mods = juce::ModifierKeys;

/** The note area's left edge in the piano layout. */
int left () { return kobu::ui::RollGeometry::keyColumnFor (false); }
// At this scale a sixteenth is 40 pixels wide, and the offsets of 0.05 or 0.1 beat used below are
// 8 or 16 pixels, well clear of rounding to whole pixels.
constexpr int kArea = 640; // note-area width: 160 pixels a beat over a 4-beat part
// The row counts expected below depend on this height: 170 / 7 gives the 24 rows of the ROWS
// fader's low end, and 42 fitted rows are just over 4 pixels each.
constexpr int kHeight = 174; // 170 pixels of rows
const juce::Colour kHue (0xff8b7cff);

// Compares the notes in list order, so two lists with the same notes in another order differ.
// Times are doubles and get a tight tolerance, velocities are floats and get a wider one.
bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b)
{
    // This has to come first, because the loop indexes b by the size of a.
    if (a.size () != b.size ())
        return false;
    for (size_t i = 0; i < a.size (); ++i)
        if (std::abs (a[i].start - b[i].start) > 1e-9 || std::abs (a[i].length - b[i].length) > 1e-9
            || a[i].pitch != b[i].pitch || std::abs (a[i].velocity - b[i].velocity) > 1e-6f)
            return false;
    return true;
}

// GoogleTest builds a new fixture for each test, so the counters start at 0 and no notes, history
// or player state carry over from one test to the next.
class RollTest : public kobu::test::UiTest
{
protected:
    kobu::PlayerState player;
    // Declared after the player because it keeps a plain pointer to it: members are destroyed in
    // reverse order, so the roll goes first.
    StripRoll roll { &player, kHue };
    // The commits counter follows onNotesChanged and not the ring, so it also rises for a pattern
    // that is still waiting for room.
    int commits = 0, lengthChanges = 0, viewChanges = 0;
    // The first rises with each note on and falls with each note off. A note started before the
    // previous one was stopped would leave 2 in mostSounding, even if both had ended by the time
    // of the check.
    int sounding = 0, mostSounding = 0, noteOns = 0;

    void SetUp () override
    {
        UiTest::SetUp ();
        // The size is set before the callbacks are installed, so view changes from the first
        // layout are not counted.
        roll.setBounds (0, 0, left () + kArea, kHeight);
        roll.onNotesChanged = [this] (const std::vector<Note>&) { ++commits; };
        roll.onLengthChanged = [this] { ++lengthChanges; };
        roll.onViewChanged = [this] { ++viewChanges; };
        roll.onNoteOn = [this] (int, float)
        {
            ++noteOns;
            // The increment happens inside the max, so the peak includes the note that has just
            // started.
            mostSounding = std::max (mostSounding, ++sounding);
        };
        roll.onNoteOff = [this] { --sounding; };
    }

    void TearDown () override
    {
        // Drops the ring's hold on the patterns a test left behind before the base class tears
        // down.
        for (kobu::PatternPtr p; player.partRing.pop (p);)
            p.reset ();
        UiTest::TearDown ();
    }

    /** A mouse event at p for a press at down (p when not given). */
    juce::MouseEvent event (juce::Point<int> p, Mods mods = Mods::leftButtonModifier, int clicks = 1,
        std::optional<juce::Point<int>> down = {})
    {
        const auto now = juce::Time::getCurrentTime ();
        const auto from = down.value_or (p);
        // Positions are relative to the roll. Press and event share one time stamp, and the last
        // argument marks the event as dragged as soon as p differs from the press point.
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), p.toFloat (), mods,
            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &roll, &roll, now, from.toFloat (), now, clicks, p != from);
    }

    // Press and release at one point with no drag between them. It does not send the double-click
    // callback, even with clicks set to 2.
    void click (juce::Point<int> p, Mods mods = Mods::leftButtonModifier, int clicks = 1)
    {
        roll.mouseDown (event (p, mods, clicks));
        roll.mouseUp (event (p, mods, clicks));
    }

    // Press, one drag event per point of the path, then release at the last point. Each drag event
    // carries the press point, as real ones do, and an empty path makes this a plain click.
    void drag (
        juce::Point<int> from, std::vector<juce::Point<int>> path, Mods mods = Mods::leftButtonModifier)
    {
        roll.mouseDown (event (from, mods));
        for (auto p : path)
            roll.mouseDrag (event (p, mods, 1, from));
        roll.mouseUp (event (path.empty () ? from : path.back (), mods, 1, from));
    }

    /** The pixel nearest to a beat in the view as it stands. */
    int xOf (double beat) const
    {
        // Worked out here from scroll, span and width instead of through beatToX. Rounding is off
        // by half a pixel at most, about 0.003 beats at 160 pixels a beat.
        return (int)std::lround (
            roll.noteLeft () + (beat - roll.scrollPosition ()) / roll.span () * roll.noteWidth ());
    }

    /** The middle of the row that shows the pitch. */
    int yOf (int pitch) const
    {
        // Rows count from the top and pitches from the bottom. With 13 rows from -6, pitch 6 is
        // row 0 and pitch 0 is row 6. A pitch that is not shown gives an index outside the rows,
        // so callers pass visible ones.
        const int i = roll.lowestShownRow () + roll.shownRows () - 1 - pitch;
        return roll.rowTop (i) + roll.rowHeight (i) / 2;
    }

    juce::Point<int> at (double beat, int pitch) const { return { xOf (beat), yOf (pitch) }; }

    // The text character is 0, so the roll has only the key code and the modifiers to go by. The
    // result tells whether the roll used the key.
    bool key (int code, Mods mods = {}) { return roll.keyPressed (juce::KeyPress (code, mods, 0)); }

    /** Patterns the part ring holds, oldest first; the ring is emptied. */
    std::vector<kobu::PatternPtr> takeRing ()
    {
        std::vector<kobu::PatternPtr> out;
        // Moving from p leaves it null, and the next pop fills it again.
        for (kobu::PatternPtr p; player.partRing.pop (p);)
            out.push_back (std::move (p));
        return out;
    }

    void fillRing ()
    {
        // Pushes empty patterns until the ring refuses one, so the capacity need not be known
        // here.
        while (player.partRing.push (std::make_shared<const kobu::Pattern> ()))
        {
        }
    }
};

// --- writing ---------------------------------------------------------------------

TEST_F (RollTest, AClickOnEmptySpaceWritesOneNoteOnTheGridStepBelow)
{
    roll.setNotes ({});
    ASSERT_DOUBLE_EQ (roll.partLengthBeats (), 4.0);
    // 2.9 is nearer to 3.0 than to 2.75, so this tells rounding down to the step from rounding to
    // the nearest one.
    click (at (2.9, 0));
    ASSERT_EQ (roll.noteList ().size (), 1u);
    const auto n = roll.noteList ()[0];
    EXPECT_DOUBLE_EQ (n.start, 2.75);
    EXPECT_DOUBLE_EQ (n.length, 0.25);
    EXPECT_FLOAT_EQ (n.velocity, 0.8f);
    EXPECT_EQ (n.pitch, 0);
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 0 });
    EXPECT_EQ (roll.anchorNote (), 0);
    EXPECT_EQ (commits, 1);
    auto ring = takeRing ();
    ASSERT_EQ (ring.size (), 1u);
    // The pattern carries the whole part, not just the note that was added.
    EXPECT_TRUE (sameNotes (ring[0]->notes, roll.noteList ()));
    EXPECT_DOUBLE_EQ (ring[0]->lengthBeats, 4.0);

    // The same spot again, by a click (now on the note) and by a direct write.
    click (at (2.9, 0));
    // 2.8 lies in the step from 2.75 to 3.0 that the note fills, so a second write there would
    // stack two notes on one cell.
    roll.addNoteAt (at (2.8, 0));
    EXPECT_EQ (roll.noteList ().size (), 1u);
    // The refused writes took no snapshot, otherwise an undo would seem to do nothing.
    EXPECT_EQ (roll.undoSteps (), 1u);
    EXPECT_EQ (commits, 1);

    // Outside the note area nothing is written.
    roll.addNoteAt ({ 20, yOf (0) });
    // The point before this one lies in the key column, this one above the first row, so the note
    // area is tested on both axes.
    roll.addNoteAt ({ xOf (1.0), 1 });
    EXPECT_EQ (roll.noteList ().size (), 1u);
}

TEST_F (RollTest, CtrlClickOnEmptySpaceNeitherClearsTheSelectionNorWrites)
{
    roll.setNotes ({ { 1.0, 0.5, 0, 0.8f } });
    roll.selectAll ();
    // A plain click here would write a note and select it instead of the old one, so the checks
    // below hang on the modifier alone.
    click (at (3.0, 2), Mods (Mods::leftButtonModifier | Mods::ctrlModifier));
    EXPECT_EQ (roll.noteList ().size (), 1u);
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 0 });
    EXPECT_EQ (roll.undoSteps (), 0u);
    // A right click on empty space does nothing either.
    click (at (3.0, 2), Mods::rightButtonModifier);
    EXPECT_EQ (roll.noteList ().size (), 1u);
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 0 });
}

TEST_F (RollTest, ADoubleClickOnEmptySpaceWritesANoteAndDeletesIt)
{
    roll.setNotes ({});
    const auto p = at (1.3, 1);
    roll.mouseDown (event (p, Mods::leftButtonModifier, 1));
    roll.mouseUp (event (p, Mods::leftButtonModifier, 1));
    ASSERT_EQ (roll.noteList ().size (), 1u);
    // JUCE sends the second press and release first and the double-click after them. The second
    // press lands on the note the first click wrote, so it must not write another.
    roll.mouseDown (event (p, Mods::leftButtonModifier, 2));
    roll.mouseUp (event (p, Mods::leftButtonModifier, 2));
    roll.mouseDoubleClick (event (p, Mods::leftButtonModifier, 2));
    EXPECT_TRUE (roll.noteList ().empty ());
    // One step for the write and one for the delete; the second press adds none.
    EXPECT_EQ (roll.undoSteps (), 2u);
    EXPECT_EQ (roll.dragging (), 0);
    // A right double-click on a note leaves it.
    roll.addNoteAt (p);
    roll.mouseDoubleClick (event (p, Mods::rightButtonModifier, 2));
    EXPECT_EQ (roll.noteList ().size (), 1u);
}

TEST_F (RollTest, BeforeSetNotesEditsStayInTheRollAndLengthsGoStraightToThePlayer)
{
    // The roll edits its notes even without owning a part, but commit passes nothing on until
    // setNotes has been called.
    roll.addNoteAt (at (1.0, 0));
    roll.moveSelectedBy (0.5, 1);
    EXPECT_EQ (roll.noteList ().size (), 1u);
    EXPECT_FALSE (roll.ownsNotes ());
    EXPECT_EQ (commits, 0);
    EXPECT_TRUE (player.partRing.empty ());
    EXPECT_EQ (roll.waitingPattern (), nullptr);

    // With no pattern for the length to travel with, it is stored in the player at once: 8 beats
    // are 2 bars, or 200 hundredths, so one beat is 25.
    roll.setLengthBeats (8);
    EXPECT_EQ (player.seqLengthBarsX100.load (), 200);
    EXPECT_EQ (lengthChanges, 1);
    EXPECT_TRUE (player.partRing.empty ());

    // A roll without a player takes no input and commits nothing.
    StripRoll orphan (nullptr, kHue);
    // The events below are built for the fixture's roll. Equal bounds make their coordinates fit
    // this one too.
    orphan.setBounds (roll.getBounds ());
    orphan.setNotes ({ { 0, 1, 0, 0.5f } });
    orphan.mouseDown (event ({ xOf (2.0), 50 }));
    orphan.mouseUp (event ({ xOf (2.0), 50 }));
    EXPECT_FALSE (orphan.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    orphan.selectAll ();
    orphan.deleteSelected ();
    orphan.setLengthBeats (8);
    EXPECT_EQ (orphan.waitingPattern (), nullptr);
    // The length stays at the 4 beats that setNotes gave it, so the request for 8 has no effect
    // without a player.
    EXPECT_DOUBLE_EQ (orphan.partLengthBeats (), 4.0);
}

// --- undo and commit -------------------------------------------------------------

TEST_F (RollTest, ThirtyTwoUndoStepsRestoreTheStatesBeforeTheLastThirtyTwoEdits)
{
    roll.setNotes ({});
    std::vector<std::vector<Note>> after;
    for (int k = 0; k < 33; ++k)
    {
        // k % 11 picks the step and k / 11 the row, so the 33 notes land in 33 different empty
        // cells. The extra 0.05 beat puts the click 8 pixels inside its step, away from the
        // border.
        roll.addNoteAt (at ((k % 11) * 0.25 + 0.05, k / 11));
        after.push_back (roll.noteList ());
        // Without this the ring would fill after a few notes and later patterns would wait in the
        // roll, where the check for one pattern per undo would not find them.
        takeRing ();
    }
    ASSERT_EQ (roll.noteList ().size (), 33u);
    EXPECT_EQ (roll.undoSteps (), 32u) << "the 33rd snapshot pushed out the oldest";
    for (int j = 1; j <= 32; ++j)
    {
        roll.undo ();
        // after[k] holds k + 1 notes. The first undo gives after[31] with 32 notes, the last one
        // after[0] with a single note. The empty start was the snapshot pushed out.
        ASSERT_TRUE (sameNotes (roll.noteList (), after[(size_t)(32 - j)])) << j;
        EXPECT_TRUE (roll.selectedNotes ().empty ());
        EXPECT_EQ (roll.anchorNote (), -1);
        auto ring = takeRing ();
        ASSERT_EQ (ring.size (), 1u) << "every undo commits";
        EXPECT_TRUE (sameNotes (ring[0]->notes, roll.noteList ()));
    }
    EXPECT_EQ (roll.noteList ().size (), 1u);
    // With the history used up an undo leaves the notes alone and commits nothing, which the empty
    // ring below shows.
    roll.undo ();
    EXPECT_EQ (roll.noteList ().size (), 1u) << "the oldest state is gone";
    EXPECT_TRUE (takeRing ().empty ());

    // No redo: no key brings an undone edit back.
    EXPECT_FALSE (key ('Y', Mods::commandModifier));
    EXPECT_EQ (roll.noteList ().size (), 1u);
}

TEST_F (RollTest, EditsThatCannotHappenChangeNothingAndLeaveNoUndoStep)
{
    player.seqLengthBarsX100 = 100; // 4 beats, edits up to 16
    // One note starts at 0 and the other ends exactly at 16, so each already touches one end of
    // the editable range.
    roll.setNotes ({ { 0.0, 0.5, 0, 0.8f }, { 15.75, 0.25, 2, 0.8f } });
    ASSERT_DOUBLE_EQ (roll.editLimit (), 16.0);
    const auto before = roll.noteList ();

    struct Case
    {
        const char* name;
        std::set<int> select;
        std::function<void ()> edit;
    };
    // The cases run in turn on one roll, so each relies on the one before having changed nothing.
    // Keys with nothing to act on still return true: the roll uses them up and they do not travel
    // on to its parent.
    const std::vector<Case> cases {
        { "moving the note at 0 earlier", { 0 }, [this] { roll.moveSelectedBy (-1.0, 0); } },
        { "moving the note at the limit later", { 1 }, [this] { roll.moveSelectedBy (0.25, 0); } },
        { "Left on the note at 0", { 0 }, [this] { key (juce::KeyPress::leftKey); } },
        { "Ctrl+D at the edit limit", { 1 }, [this] { key ('D', Mods::commandModifier); } },
        { "Ctrl+D with nothing selected", {}, [this] { EXPECT_TRUE (key ('D', Mods::commandModifier)); } },
        { "Delete with nothing selected", {}, [this] { EXPECT_TRUE (key (juce::KeyPress::deleteKey)); } },
        { "Ctrl+] with nothing selected", {}, [this] { EXPECT_TRUE (key (']', Mods::commandModifier)); } },
        { "a move with nothing selected", {}, [this] { roll.moveSelectedBy (1.0, 1); } },
        { "a resize with nothing selected", {}, [this] { roll.resizeSelectedBy (1.0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.select.empty ())
            roll.selectRow (30, false); // a row without notes: nothing selected
        else
        {
            // Selecting everything first means the row selection has to replace it. The two notes
            // have different pitches, so exactly the wanted one is left.
            roll.selectAll ();
            roll.selectRow (roll.noteList ()[(size_t)*c.select.begin ()].pitch, false);
        }
        c.edit ();
        EXPECT_TRUE (sameNotes (roll.noteList (), before));
        EXPECT_EQ (roll.undoSteps (), 0u);
    }
    EXPECT_EQ (commits, 0);
}

TEST_F (RollTest, AFullPartRingKeepsOnlyTheNewestEditAndItsLengthWaiting)
{
    roll.setNotes ({});
    // From here each commit finds no room, as it would with an audio thread that is not taking
    // patterns.
    fillRing ();
    for (int k = 0; k < 3; ++k)
        roll.addNoteAt (at (k * 0.5, 0));
    ASSERT_NE (roll.waitingPattern (), nullptr);
    // Each pattern holds the full note list, so dropping the two older ones loses no edit.
    EXPECT_EQ (roll.waitingPattern ()->notes.size (), 3u) << "only the third edit waits";
    EXPECT_EQ (commits, 3);

    // 16 beats are 4 bars, so 400 waits beside the pattern. Storing it in the player now would let
    // the new length play with the old notes.
    roll.setLengthBeats (16);
    EXPECT_EQ (roll.waitingLength (), 400);
    EXPECT_EQ (player.seqLengthBarsX100.load (), 0) << "the length waits for its pattern";
    // The player still says 0, a free length. Reading that here would undo the change on the very
    // next frame, so the waiting length has to win.
    roll.syncLength ();
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 16.0) << "a tick while it waits keeps the new length";
    roll.addNoteAt (at (3.0, 1));
    EXPECT_EQ (roll.waitingLength (), 400) << "a newer edit carries the waiting length";
    roll.flushPattern ();
    EXPECT_EQ (player.seqLengthBarsX100.load (), 0) << "a tick that finds no room changes nothing";

    kobu::PatternPtr taken;
    // Taking one pattern makes room for exactly the one that waits.
    ASSERT_TRUE (player.partRing.pop (taken)); // the audio thread takes one
    roll.flushPattern ();
    EXPECT_EQ (roll.waitingPattern (), nullptr);
    EXPECT_EQ (roll.waitingLength (), -2);
    EXPECT_EQ (player.seqLengthBarsX100.load (), 400);
    auto ring = takeRing ();
    // Two filler patterns are left and the roll's own is last, so this ring holds three at most.
    ASSERT_EQ (ring.size (), 3u);
    EXPECT_EQ (ring.back ()->notes.size (), 4u);
    EXPECT_DOUBLE_EQ (ring.back ()->lengthBeats, 16.0);
    // Nothing waits any more, so the length now comes from the player, and it has to be the same
    // 16 beats.
    roll.syncLength ();
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 16.0);
}

// --- lengths ---------------------------------------------------------------------

TEST_F (RollTest, ScalingTheLengthRepeatsOrCutsTheLoopWindow)
{
    // The second note ends at 4.5, past the first 4 beats, which is why the free part is 8 long.
    // Fixing the length at 4 below leaves that note hanging over the end of the loop window.
    roll.setNotes ({ { 1.0, 0.25, 0, 0.8f }, { 3.5, 1.0, 3, 0.8f } });
    ASSERT_DOUBLE_EQ (roll.partLengthBeats (), 8.0) << "a free part holds its notes";
    player.seqLengthBarsX100 = 100;
    roll.syncLength ();
    ASSERT_DOUBLE_EQ (roll.partLengthBeats (), 4.0);

    // Notes that start in the window from 0 to 4 are repeated 4 beats later: 1.0 gives 5.0 and 3.5
    // gives 7.5. The copy keeps its full length, although it ends at 8.5.
    roll.scaleLength (2.0);
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 8.0);
    EXPECT_EQ (player.seqLengthBarsX100.load (), 200);
    EXPECT_TRUE (sameNotes (roll.noteList (),
        { { 1.0, 0.25, 0, 0.8f }, { 3.5, 1.0, 3, 0.8f }, { 5.0, 0.25, 0, 0.8f }, { 7.5, 1.0, 3, 0.8f } }));
    EXPECT_EQ (roll.undoSteps (), 1u);

    // The new end is beat 4, so the note at 3.5 is cut from 1.0 to 0.5. Notes beyond the end stay
    // in the list untouched and are there again when the part is lengthened.
    roll.scaleLength (0.5);
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 4.0);
    EXPECT_EQ (player.seqLengthBarsX100.load (), 100);
    EXPECT_TRUE (sameNotes (roll.noteList (),
        { { 1.0, 0.25, 0, 0.8f }, { 3.5, 0.5, 3, 0.8f }, { 5.0, 0.25, 0, 0.8f }, { 7.5, 1.0, 3, 0.8f } }));
    EXPECT_EQ (lengthChanges, 2);

    // A cut never leaves less than half a grid step; no change, no step.
    roll.setNotes ({ { 3.95, 1.0, 0, 0.8f } });
    player.seqLengthBarsX100 = 200;
    roll.syncLength ();
    roll.scaleLength (0.5);
    // The cut at beat 4 would leave 0.05 beats; the note keeps half of the 0.25 grid step and so
    // reaches a little past the end.
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].length, 0.125);
    roll.setNotes ({});
    player.seqLengthBarsX100 = 3200;
    roll.syncLength ();
    // The part is already 3200 / 25 = 128 beats long, so doubling it is capped to no change.
    roll.scaleLength (2.0);
    EXPECT_EQ (roll.undoSteps (), 0u) << "128 beats is the most";
}

TEST_F (RollTest, LengthsAreWholeBeatsBetweenAQuarterBarAndThirtyTwoBars)
{
    // The beats are rounded first and then limited to 1..128: 1.4 gives 1 beat (25), 1.6 gives 2
    // (50), 0.3 rounds to 0 and is raised to 1, and 129 comes down to 128 (3200).
    const std::vector<std::pair<double, int>> cases { { 200, 3200 }, { 0.3, 25 }, { 1.4, 25 }, { 1.6, 50 },
        { 16, 400 }, { -5, 25 }, { 129, 3200 } };
    roll.setNotes ({});
    for (const auto& [beats, x100] : cases)
    {
        roll.setLengthBeats (beats);
        EXPECT_EQ (player.seqLengthBarsX100.load (), x100) << beats;
        EXPECT_DOUBLE_EQ (roll.partLengthBeats (), x100 / 25.0) << beats;
        // A full ring would hold the next length back in the roll, and the player's value read
        // above would be the one from an earlier case.
        takeRing ();
    }
    // Not a number cannot be rounded or limited in a useful way, so the call is ignored and the
    // 3200 of the last case stays.
    roll.setLengthBeats (std::numeric_limits<double>::quiet_NaN ());
    EXPECT_EQ (player.seqLengthBarsX100.load (), 3200);
}

TEST_F (RollTest, AFreeLengthPartGrowsToItsNotesAndNeverShrinksWhileEditing)
{
    roll.setNotes ({ { 3.75, 0.25, 0, 0.8f } });
    ASSERT_DOUBLE_EQ (roll.partLengthBeats (), 4.0);
    ASSERT_DOUBLE_EQ (roll.editLimit (), 8.0);
    roll.selectAll ();
    // The note moves to 6.0 and ends at 6.25, past the old end, so the part grows from 4 to 8
    // beats. The pattern handed over has to carry the new length along with the moved note.
    roll.moveSelectedBy (2.25, 0);
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, 6.0);
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 8.0);
    EXPECT_DOUBLE_EQ (takeRing ().back ()->lengthBeats, 8.0);
    roll.moveSelectedBy (-5.0, 0);
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 8.0) << "never shrinks while editing";
    // The part is 8 beats now and the edit limit has risen to 16 with it. The note at 1.0 asks for
    // 40.25 beats and gets 15, ending at the limit.
    roll.resizeSelectedBy (40.0);
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start + roll.noteList ()[0].length, 16.0)
        << "ends by the edit limit";
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 16.0);
    // A new start re-reads the length from the notes.
    roll.setNotes ({ { 0.5, 0.25, 0, 0.8f } });
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 4.0);
}

// --- mouse and keys ---------------------------------------------------------------

TEST_F (RollTest, AMovedNoteLandsOnTheNearestSixteenthToTheMouseLessTheGrab)
{
    struct Case
    {
        double mouseBeat;
        int pitch;
        double start;
    };
    // The grab is 0.1 beat into the note, and this is taken off before rounding: 2.375 gives 2.275
    // and lands on 2.25, 2.2 gives 2.1 and lands on 2.0. The mouse at 0.05 would put the start at
    // -0.05, which stops at 0.
    const std::vector<Case> cases { { 2.375, 0, 2.25 }, { 2.2, 2, 2.0 }, { 1.7, -1, 1.5 }, { 0.05, 1, 0.0 },
        { 3.9, 0, 3.75 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mouseBeat);
        roll.setNotes ({ { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.25, 3, 0.8f } });
        // 1.1 beats are a whole number of pixels here, so the grab is exactly 0.1. It also proves
        // that the view is still 4 beats wide before each case.
        ASSERT_EQ (xOf (1.1), left () + 176);
        // The stop at 1.5 on the way shows that a drag is measured from the press and that two
        // moves still cost one undo step.
        drag (at (1.1, 0), { at (1.5, 0), at (c.mouseBeat, c.pitch) });
        EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, c.start);
        EXPECT_EQ (roll.noteList ()[0].pitch, c.pitch);
        EXPECT_DOUBLE_EQ (roll.noteList ()[1].start, 2.0) << "only the selection moves";
        EXPECT_EQ (roll.undoSteps (), 1u) << "a drag pushes once";
        EXPECT_EQ (roll.dragging (), 0);
    }
    // A shift-click adds a note, and the drag then moves both. (The last
    // move lengthened the part under a frozen view, which doubled the zoom.)
    roll.setNotes ({ { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.25, 3, 0.8f } });
    // setNotes leaves the zoom alone: a factor of 2 over the new 4-beat part shows 2 beats.
    ASSERT_DOUBLE_EQ (roll.span (), 2.0);
    // The middle of the fader shows just the part, which brings back the 160 pixels a beat that
    // the points below need.
    roll.setViewFader (0.5f);
    ASSERT_DOUBLE_EQ (roll.span (), 4.0);
    click (at (2.1, 3));
    roll.mouseDown (event (at (1.1, 0), Mods (Mods::leftButtonModifier | Mods::shiftModifier)));
    EXPECT_EQ (roll.selectedNotes (), (std::set<int> { 0, 1 }));
    // The mouse goes one beat right and one row up. Both notes take the same step, so the second
    // goes from 2.0 to 3.0 and from pitch 3 to 4.
    roll.mouseDrag (event (at (2.1, 1), Mods::leftButtonModifier, 1, at (1.1, 0)));
    roll.mouseUp (event (at (2.1, 1)));
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, 2.0);
    EXPECT_DOUBLE_EQ (roll.noteList ()[1].start, 3.0);
    EXPECT_EQ (roll.noteList ()[1].pitch, 4);
    // Shift-clicking a selected note takes it out, and nothing is dragged.
    roll.mouseDown (event (at (2.1, 1), Mods (Mods::leftButtonModifier | Mods::shiftModifier)));
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 1 });
    EXPECT_EQ (roll.dragging (), 0);
}

TEST_F (RollTest, ResizingStopsAtHalfAGridStepAndFollowsTheMouseWithoutSnap)
{
    roll.setNotes ({ { 1.0, 1.0, 0, 0.8f } });
    // Two pixels inside the right end, where a press takes hold of the note's end and not of its
    // body.
    const auto end = juce::Point<int> { xOf (2.0) - 2, yOf (0) };
    // The mouse asks for a length of 0.01, and half a grid step, 0.125, is the least a drag
    // leaves.
    drag (end, { at (1.01, 0) });
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].length, 0.125);
    // The end goes to the grid line nearest to the mouse, from 2.6 to 2.5, and the start stays
    // where it was.
    drag ({ xOf (1.125) - 1, yOf (0) }, { at (2.6, 0) });
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].length, 1.5);
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, 1.0);

    roll.setGrid (false, 0.25);
    // With snapping off the end goes to the mouse itself: 1.6 less the start at 1.0 is 0.6, and
    // the pixel between grab and note end does not count.
    drag ({ xOf (2.5) - 1, yOf (0) }, { at (1.6, 0) });
    EXPECT_NEAR (roll.noteList ()[0].length, 0.6, 1e-9);
    // The mouse is left of the note's start. The length stops at its minimum instead of turning
    // negative, and half a grid step applies without snapping too.
    drag ({ xOf (1.6) - 1, yOf (0) }, { at (0.5, 0) });
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].length, 0.125);
}

TEST_F (RollTest, AVelocityDragMovesEverySelectedNoteAHundredthAPixel)
{
    roll.setNotes ({ { 1.0, 0.5, 0, 0.5f }, { 2.0, 0.5, 1, 0.8f }, { 3.0, 0.5, 2, 0.6f } });
    roll.selectRow (0, false);
    roll.selectRow (1, true);
    const auto from = at (1.2, 0);
    const Mods ctrl (Mods::leftButtonModifier | Mods::ctrlModifier);
    roll.mouseDown (event (from, ctrl));
    roll.mouseDrag (event (from.translated (0, -10), ctrl, 1, from));
    // The change counts from the press, not from the last event: 30 pixels up turn 0.5 into 0.8.
    // Adding up the 10 and the 30 would give 0.9.
    roll.mouseDrag (event (from.translated (0, -30), ctrl, 1, from));
    EXPECT_NEAR (roll.noteList ()[0].velocity, 0.8f, 1e-5);
    EXPECT_FLOAT_EQ (roll.noteList ()[1].velocity, 1.0f) << "stops at 1";
    EXPECT_FLOAT_EQ (roll.noteList ()[2].velocity, 0.6f) << "not selected";
    // 200 pixels down would take both far below zero. They stop at 0.05, so a note cannot be
    // dragged to silence.
    roll.mouseDrag (event (from.translated (0, 200), ctrl, 1, from));
    roll.mouseUp (event (from.translated (0, 200), ctrl, 1, from));
    EXPECT_FLOAT_EQ (roll.noteList ()[0].velocity, 0.05f);
    EXPECT_FLOAT_EQ (roll.noteList ()[1].velocity, 0.05f);
    EXPECT_EQ (roll.undoSteps (), 1u);
}

TEST_F (RollTest, AnAltDragCopiesTheSelectionAndReplacesWhatItCovers)
{
    roll.setNotes ({ { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.7f } });
    click (at (0.1, 0));
    ASSERT_EQ (roll.selectedNotes (), std::set<int> { 0 });
    const Mods alt (Mods::leftButtonModifier | Mods::altModifier);
    const auto from = at (0.1, 0);
    roll.mouseDown (event (from, alt));
    // Eight pixels are less than half a grid step, so the snapped start is still 0 and there is
    // nothing to copy yet.
    roll.mouseDrag (event (at (0.15, 0), alt, 1, from));
    EXPECT_EQ (roll.noteList ().size (), 3u) << "no copy before it moves";
    roll.mouseDrag (event (at (2.1, 0), alt, 1, from));
    roll.mouseUp (event (at (2.1, 0), alt, 1, from));
    // The copy of the note at 0 lands on 2 and replaces the note there.
    ASSERT_EQ (roll.noteList ().size (), 3u);
    // The velocity tells the notes at 2.0 apart: the one replaced had 0.7, the copy brings 0.8.
    // The count stays at three because one note came and one went.
    EXPECT_TRUE (sameNotes (
        roll.noteList (), { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.8f } }));
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 2 });
    EXPECT_EQ (roll.anchorNote (), 2);
    EXPECT_EQ (roll.undoSteps (), 1u);
}

TEST_F (RollTest, ACopyDragBackToItsStartLeavesTheGrabbedNoteTheAnchor)
{
    const std::vector<Note> part { { 0.1, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.7f } };
    roll.setNotes (part);
    roll.setGrid (false, 0.25); // off the grid, so the drag can come back to the exact start
    click (at (0.2, 0));
    const Mods alt (Mods::leftButtonModifier | Mods::altModifier);
    const auto from = at (0.2, 0);
    roll.mouseDown (event (from, alt));
    roll.mouseDrag (event (at (2.1, 0), alt, 1, from));
    ASSERT_EQ (roll.noteList ().size (), 3u) << "the copy replaced the note at 2";
    ASSERT_EQ (roll.anchorNote (), 2);
    // Coming back takes the copy away and also restores the note it had replaced, so a drag must
    // not lose what it covers on its way.
    roll.mouseDrag (event (from, alt, 1, from));
    roll.mouseUp (event (from, alt, 1, from));
    EXPECT_TRUE (sameNotes (roll.noteList (), part));
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 0 });
    EXPECT_EQ (roll.anchorNote (), 0) << "not the copy's old index, now an unselected note";

    // Right measures from the grabbed note: one step after its rounded start.
    roll.setGrid (true, 0.25);
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    // 0.1 rounds to 0.0 and one step more is 0.25. Just adding the step would give 0.35.
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, 0.25);
    EXPECT_DOUBLE_EQ (roll.noteList ()[2].start, 2.0);
}

TEST_F (RollTest, UpAndDownWithNothingSelectedChangeTheRowsShown)
{
    struct Case
    {
        const char* name;
        int rowsBefore; // set through the ROWS fader; 0 keeps the fitted rows
        bool kit;
        int code;
        Mods mods;
        int rowsAfter;
    };
    // Up takes 12 rows away and Down adds 12, between 5 and the 24 that fit: 13 - 12 stops at 5,
    // and 20 + 12 stops at 24.
    const std::vector<Case> cases {
        { "Up from 24 rows", 24, false, juce::KeyPress::upKey, {}, 12 },
        { "Up from 13 rows stops at 5", 0, false, juce::KeyPress::upKey, {}, 5 },
        { "Down from 5 rows", 5, false, juce::KeyPress::downKey, {}, 17 },
        { "Down stops at the tallest fit", 20, false, juce::KeyPress::downKey, {}, 24 },
        { "Shift+Up scrolls instead", 13, false, juce::KeyPress::upKey, Mods::shiftModifier, 13 },
        { "the KIT layout keeps its eight rows", 0, true, juce::KeyPress::upKey, {}, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripRoll r (&player, kHue);
        r.setBounds (roll.getBounds ());
        r.setKitRows (c.kit);
        if (c.kit)
            r.setRowMode (true, 8);
        r.setNotes ({});
        if (c.rowsBefore > 0)
        {
            // The inverse of the fader's scale, where 1 is 5 rows and each further row takes off
            // 1/44. 24 rows sit at 1 - 19/44, about 0.57.
            r.setRowsFader (1.0f - (c.rowsBefore - 5) / 44.0f);
            ASSERT_EQ (r.shownRows (), c.rowsBefore);
        }
        const int bottom = r.lowestShownRow ();
        EXPECT_TRUE (r.keyPressed (juce::KeyPress (c.code, c.mods, 0)));
        EXPECT_EQ (r.shownRows (), c.rowsAfter);
        if (c.mods.isShiftDown ())
        {
            // Scrolling by hand moves the view an octave and ends the automatic fit, which could
            // otherwise pull the rows back.
            EXPECT_EQ (r.lowestShownRow (), bottom + 12);
            EXPECT_FALSE (r.fitsRows ());
        }
    }
}

TEST_F (RollTest, ArrowKeysMoveTheSelectionByTheAnchorOrScrollTheView)
{
    // The anchor is at 1.1, which rounds to 1.0 and lands on 1.25. That is a move of 0.15, and it
    // takes the other note from 2.0 to 2.15, off the grid.
    roll.setNotes ({ { 1.1, 0.25, 0, 0.8f }, { 2.0, 0.25, 3, 0.8f } });
    roll.selectAll ();
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, 1.25) << "the anchor lands one step after its rounded start";
    EXPECT_NEAR (roll.noteList ()[1].start, 2.15, 1e-9) << "the rest keep their distance";
    EXPECT_TRUE (key (juce::KeyPress::upKey, Mods::shiftModifier));
    EXPECT_EQ (roll.noteList ()[0].pitch, 12);
    EXPECT_TRUE (key (juce::KeyPress::downKey, Mods::commandModifier)) << "ctrl leaves other keys alone";
    EXPECT_EQ (roll.noteList ()[0].pitch, 11);
    EXPECT_TRUE (key (']', Mods::commandModifier));
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].length, 0.5);
    EXPECT_TRUE (key (juce::KeyPress::backspaceKey));
    EXPECT_TRUE (roll.noteList ().empty ());
    // One step each for Right, Shift+Up, Ctrl+Down, Ctrl+] and Backspace.
    EXPECT_EQ (roll.undoSteps (), 5u);
    EXPECT_FALSE (key ('D')) << "D alone is not a key of the roll";
    EXPECT_FALSE (key ('q', Mods::commandModifier));

    // With nothing selected, Right and Left scroll.
    player.seqLengthBarsX100 = 100;
    roll.syncLength ();
    // Zooming in makes the span differ from 4 beats, so that the two scroll steps below can be
    // told apart.
    roll.zoomIn ();
    roll.zoomIn ();
    const double span = roll.span ();
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), 4.0);
    EXPECT_TRUE (key (juce::KeyPress::rightKey, Mods::shiftModifier));
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), 4.0 + span);
    EXPECT_TRUE (key (juce::KeyPress::leftKey, Mods::commandModifier));
    // A plain or Ctrl arrow scrolls 4 beats and a Shift arrow one visible span, so the view goes
    // to 4, to 4 + span and back to span.
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), span);
}

TEST_F (RollTest, ClicksOnTheKeyColumnSelectRows)
{
    roll.setNotes (
        { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 2, 0.8f }, { 3.0, 0.5, 4, 0.8f } });
    const Mods shift (Mods::leftButtonModifier | Mods::shiftModifier);
    // An x of 12 pixels lies inside the key column, left of the notes.
    const auto keyOf = [this] (int pitch) { return juce::Point<int> { 12, yOf (pitch) }; };
    click (keyOf (0));
    EXPECT_EQ (roll.selectedNotes (), (std::set<int> { 0, 1 }));
    EXPECT_EQ (roll.anchorNote (), 0);
    click (keyOf (2), shift);
    EXPECT_EQ (roll.selectedNotes (), (std::set<int> { 0, 1, 2 }));
    EXPECT_EQ (roll.anchorNote (), 2);
    click (keyOf (0), shift);
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 2 }) << "exactly the row's notes go";
    EXPECT_EQ (roll.anchorNote (), 2);
    click (keyOf (2), Mods (Mods::leftButtonModifier | Mods::ctrlModifier));
    EXPECT_TRUE (roll.selectedNotes ().empty ());
    EXPECT_EQ (roll.anchorNote (), -1);
    click (keyOf (1));
    EXPECT_TRUE (roll.selectedNotes ().empty ()) << "a row without notes selects nothing";
    click (keyOf (4), Mods::rightButtonModifier);
    EXPECT_TRUE (roll.selectedNotes ().empty ()) << "a right click selects nothing";
}

TEST_F (RollTest, AtMostOneAuditionNoteSounds)
{
    roll.setNotes ({ { 1.0, 0.5, 0, 0.6f }, { 2.0, 0.5, 3, 0.8f } });
    // Two keys are pressed with no release between them, so the second press itself has to stop
    // the first note.
    roll.mouseDown (event ({ 12, yOf (2) }));
    EXPECT_EQ (roll.auditionPitch (), 2);
    roll.mouseDown (event ({ 12, yOf (4) }));
    EXPECT_EQ (roll.auditionPitch (), 4);
    // Even force does not start a pitch again while it sounds.
    roll.audition (4, 0.8f, true);
    EXPECT_EQ (noteOns, 2) << "a sounding pitch is not started again";
    roll.mouseUp (event ({ 12, yOf (4) }));
    EXPECT_EQ (sounding, 0);
    // A grabbed note sounds at its own velocity and follows a move to another row.
    roll.mouseDown (event (at (1.1, 0)));
    EXPECT_EQ (roll.auditionPitch (), 0);
    roll.mouseDrag (event (at (1.1, 2), Mods::leftButtonModifier, 1, at (1.1, 0)));
    EXPECT_EQ (roll.auditionPitch (), 2);
    roll.mouseUp (event (at (1.1, 2)));
    // A press on empty space sounds its row until it becomes a rubber band.
    roll.mouseDown (event (at (3.0, 4)));
    EXPECT_EQ (roll.auditionPitch (), 4);
    roll.mouseDrag (event (at (3.5, 3), Mods::leftButtonModifier, 1, at (3.0, 4)));
    // -1000 means that nothing sounds. A value such as -1 would not do, since it is an ordinary
    // pitch in a range that goes down to -36.
    EXPECT_EQ (roll.auditionPitch (), -1000);
    roll.mouseUp (event (at (3.5, 3)));
    roll.mouseDoubleClick (event (at (3.5, 3), Mods::leftButtonModifier, 2));
    EXPECT_EQ (mostSounding, 1);
    EXPECT_EQ (sounding, 0);

    // With placed notes not heard, only the keys sound.
    folder.createDirectory ();
    folder.getChildFile ("general.json").replaceWithText (R"({"hearNotesOnGrid":false})");
    // The setting is read again only here, so the file has to be written first.
    reloadUiState ();
    const int ons = noteOns;
    // The earlier drag left the first note at pitch 2, so this press does grab a note and is
    // silent because of the setting.
    roll.mouseDown (event (at (1.1, 2)));
    roll.mouseUp (event (at (1.1, 2)));
    EXPECT_EQ (noteOns, ons);
    roll.mouseDown (event ({ 12, yOf (1) }));
    EXPECT_EQ (noteOns, ons + 1);
    roll.mouseUp (event ({ 12, yOf (1) }));
    EXPECT_EQ (mostSounding, 1);
}

TEST_F (RollTest, ARubberBandSelectsWhatItTouchesAndShiftAddsToTheSelection)
{
    roll.setNotes (
        { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 1, 0.8f }, { 2.0, 0.5, 2, 0.8f }, { 3.0, 0.5, 4, 0.8f } });
    // The band runs from 0.8 to 2.2 and over the rows 2 to 0. It reaches only the beginning of the
    // note at 2.0, and touching is enough; the note in row 0 ends at 0.5 and stays out.
    drag (at (0.8, 2), { at (1.2, 1), at (2.2, 0) });
    EXPECT_EQ (roll.selectedNotes (), (std::set<int> { 1, 2 }));
    EXPECT_EQ (roll.noteList ().size (), 4u) << "a band writes no note";
    const Mods shift (Mods::leftButtonModifier | Mods::shiftModifier);
    // The press is at 2.9, just before the note at 3.0. On the note itself it would be a
    // shift-click and not a band.
    drag (at (2.9, 4), { at (3.3, 4) }, shift);
    EXPECT_EQ (roll.selectedNotes (), (std::set<int> { 1, 2, 3 }));
    // A press that moves three pixels or less still writes its note.
    drag (at (0.7, -1), { at (0.7, -1).translated (2, 1) });
    EXPECT_EQ (roll.noteList ().size (), 5u);
    EXPECT_EQ (roll.selectedNotes (), std::set<int> { 4 });
}

TEST_F (RollTest, QuantisingAlwaysStartsFromTheRecordedStarts)
{
    roll.setNotes ({ { 0.1, 0.25, 0, 0.8f }, { 1.2, 0.25, 1, 0.8f } });
    roll.beginQuantise ();
    EXPECT_EQ (roll.undoSteps (), 1u);
    roll.quantise (0.5f);
    // The same strength twice has to give the same place. Starting from the moved notes, the
    // second call would take 0.05 on to 0.025.
    roll.quantise (0.5f);
    EXPECT_NEAR (roll.noteList ()[0].start, 0.05, 1e-9);
    EXPECT_NEAR (roll.noteList ()[1].start, 1.225, 1e-9);
    roll.beginQuantise ();
    EXPECT_EQ (roll.undoSteps (), 1u) << "one gesture, one step";
    roll.quantise (1.0f);
    EXPECT_NEAR (roll.noteList ()[1].start, 1.25, 1e-9);
    roll.dropQuantise ();
    // Strength 0 would put the recorded starts back, 1.2 for this note, if the gesture still held
    // them.
    roll.quantise (0.0f);
    EXPECT_NEAR (roll.noteList ()[1].start, 1.25, 1e-9) << "a dropped gesture moves nothing";
    // A single undo goes back to before the whole gesture, however many strengths were tried.
    roll.undo ();
    EXPECT_NEAR (roll.noteList ()[0].start, 0.1, 1e-9);
}

// --- view --------------------------------------------------------------------------

TEST_F (RollTest, AnEmptyRollNamesTheDoubleClickOnlyWhenThereIsRoom)
{
    // The hint's pixels: what changes, away from the new note's row, once a
    // note is written and the hint goes.
    const auto hintPixels = [this] (int width)
    {
        roll.setSize (left () + width, kHeight);
        roll.setNotes ({});
        const auto empty = kobu::test::snapshot (roll);
        const int top = roll.lowestShownRow () + roll.shownRows () - 1;
        roll.addNoteAt (at (0.1, top));
        const auto written = kobu::test::snapshot (roll);
        int n = 0;
        // The written note sits in row 0, so counting from row 1 down leaves the hint as the
        // difference.
        for (int y = roll.rowTop (1); y < kHeight; ++y)
            for (int x = 0; x < roll.getWidth (); ++x)
                n += empty.getPixelAt (x, y) != written.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    roll.setSize (left () + 419, kHeight);
    EXPECT_EQ (roll.emptyHint (), "click to write a note");
    const int narrow = hintPixels (419);
    // A hint that was not drawn at all would make the comparison with the wider roll meaningless.
    EXPECT_GT (narrow, 30);
    roll.setSize (left () + 420, kHeight);
    EXPECT_EQ (roll.emptyHint (),
        juce::String::fromUTF8 ("click to write a note  \xc2\xb7  double-click to delete"));
    EXPECT_GT (hintPixels (420), narrow * 3 / 2);
    // Both read at the type floor, whole where they fit, and a roll too
    // narrow for the short one cuts it at its end ("?" is how the reader
    // spells the ellipsis).
    roll.setNotes ({});
    for (const auto& [width, shown] : { std::pair<int, const char*> { 420, "clicktowriteanote?double-clicktodelete" },
             { 300, "clicktowriteanote" }, { 60, "" } })
    {
        roll.setSize (left () + width, kHeight);
        int found = 0;
        for (const auto& t : kobu::test::drawnTexts (roll))
            if (t.text.startsWith ("c"))
            {
                ++found;
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << width;
                if (*shown != 0)
                {
                    EXPECT_EQ (t.text, shown) << width;
                }
                else
                    EXPECT_TRUE (t.text.endsWith ("?") && t.text.length() < 17) << width << ": " << t.text;
            }
        // The checks above run only for texts that were found, so without this a roll that draws
        // no hint would pass.
        EXPECT_EQ (found, 1) << width;
    }
}

TEST_F (RollTest, SixteenthLinesVanishWhenCloserThanThreePixels)
{
    // One beat across 12 or 11 pixels: sixteenths 3 or 2.75 pixels apart.
    player.seqLengthBarsX100 = 100;
    roll.setNotes ({});
    const auto linesAt = [this] (int width)
    {
        roll.setSize (left () + width, kHeight);
        const auto image = kobu::test::snapshot (roll);
        const int y = yOf (3) + 2; // inside a black-key row, away from its lines and the hint
        // The last column before the right edge holds no grid line, so it gives the plain colour
        // of the row to compare with.
        const auto lane = image.getPixelAt (left () + width - 1, y);
        int lines = 0;
        // Each line is one pixel wide, so the number of differing pixels is the number of lines.
        for (int x = left (); x < left () + width; ++x)
            lines += image.getPixelAt (x, y) != lane ? 1 : 0;
        return lines;
    };
    EXPECT_EQ (linesAt (48), 16) << "every sixteenth of four beats";
    // 47 pixels for 16 steps are just under 3 a step, so the sixteenths go and the four beats,
    // 11.75 pixels apart, stay.
    EXPECT_EQ (linesAt (47), 4) << "beat and bar lines stay";
}

TEST_F (RollTest, TakeNotesAreShownButNeverBecomeThePart)
{
    player.seqLengthBarsX100 = 100;
    roll.setNotes ({ Note { 0.0, 1.0, 0, 0.8f } });
    // Puts one step into the history, so that a take that added to it or cleared it would show.
    roll.pushUndo ();
    // The second note overlaps the part's own note in the same row, which must not cut or replace
    // it. The list is out of time order and is kept as given.
    const std::vector<Note> take { Note { 2.0, 1.0, 0, 1.0f }, Note { 0.25, 0.5, 0, 1.0f } };
    roll.setTakeNotes (take);
    EXPECT_TRUE (sameNotes (roll.takeNoteList (), take));
    EXPECT_TRUE (sameNotes (roll.noteList (), { Note { 0.0, 1.0, 0, 0.8f } })) << "the part is untouched";
    EXPECT_EQ (roll.undoSteps (), 1u);
    EXPECT_EQ (commits, 0);
    EXPECT_TRUE (takeRing ().empty ());

    roll.setTakeNotes ({});
    EXPECT_TRUE (roll.takeNoteList ().empty ());
    EXPECT_EQ (roll.undoSteps (), 1u);
}

TEST_F (RollTest, PinchKeepsTheBeatUnderThePointerUntilTheZoomStops)
{
    player.seqLengthBarsX100 = 100;
    roll.setNotes ({});
    const int x = xOf (1.5);
    const auto pinch = [&] (float scale)
    {
        roll.mouseMagnify (event ({ x, 50 }), scale);
        return roll.xToBeat (x);
    };
    // Six steps of 1.25 leave 4 / 3.81, about 1.05 beats. The seventh runs into the limit of one
    // beat and still has to keep the beat in place.
    for (int i = 0; i < 7; ++i)
    {
        const double beat = pinch (1.25f);
        // The view may be off by what one pixel covers, because the pointer itself stands on a
        // whole pixel.
        EXPECT_NEAR (beat, 1.5, roll.span () / kArea + 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ (roll.span (), 1.0) << "one beat across at most";
    const double scroll = roll.scrollPosition ();
    // The zoom cannot change any more, so the scroll must not creep either.
    pinch (1.25f);
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), scroll);
    while (roll.span () < 16.0 - 1e-9)
        pinch (0.8f);
    EXPECT_DOUBLE_EQ (roll.span (), 16.0) << "the whole extent at least";
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), 0.0);

    const double zoom = roll.zoomFactor ();
    // Zero, negative and non-finite scales are ignored; one taken into the zoom would spoil the
    // later geometry, which divides by the span.
    for (float bad :
        { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity () })
        pinch (bad);
    EXPECT_DOUBLE_EQ (roll.zoomFactor (), zoom);
}

TEST_F (RollTest, ViewFadersAndLabelsFollowTheZoomAndRows)
{
    player.seqLengthBarsX100 = 100;
    roll.setNotes ({});
    EXPECT_EQ (roll.spanLabel (), "1 BAR");
    roll.setViewFader (0.0f);
    EXPECT_EQ (roll.spanLabel (), "4 BARS");
    EXPECT_FLOAT_EQ (roll.viewFaderValue (), 0.0f);
    roll.setViewFader (1.0f);
    EXPECT_EQ (roll.spanLabel (), "1 BEAT");
    // The window from 0 to 4 has its middle at 2, and one visible beat round it starts at 1.5.
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), 1.5) << "centred on the loop window";
    roll.zoomOut ();
    // One step out widens the span by 1.6.
    EXPECT_EQ (roll.spanLabel (), "1.6 BEATS");
    roll.setViewFader (0.5f);
    EXPECT_NEAR (roll.viewFaderValue (), 0.5f, 1e-6);
    // The fader's ends are 16 beats and 1 beat and its middle is 4, so equal ways on the fader are
    // equal zoom ratios.
    EXPECT_EQ (roll.spanLabel (), "1 BAR");
    roll.setRowsFader (0.0f);
    EXPECT_EQ (roll.rowsLabel (), "24") << "as many as fit at 7 pixels";
    roll.setRowsFader (1.0f);
    EXPECT_EQ (roll.rowsLabel (), "5");
    EXPECT_FLOAT_EQ (roll.rowsFaderValue (), 1.0f);
    EXPECT_FALSE (roll.fitsRows ());
    roll.resumeAutoFit ();
    // 13 is the fit for an empty roll of this height. It replaces the 5 rows set by hand.
    EXPECT_EQ (roll.shownRows (), 13);
}

TEST_F (RollTest, RowsAreFittedToTheLayoutAndTheNotes)
{
    struct Case
    {
        const char* name;
        int height;
        bool kit;
        int sliceRows; // -1: piano
        std::vector<int> pitches;
        int rows, bottom;
    };
    // Notes get a free row on both sides where there is room: -5 to 20 are 26 rows and show 28,
    // from -6. From -30 to 30 is more than the 42 that fit, so the view centres from -21. The
    // notes at 34 and 36 would need row 37, but the range ends at 36, so the five rows begin at
    // 32.
    const std::vector<Case> cases {
        { "KIT", 174, true, 8, { 3 }, 8, 0 },
        { "three slices show five rows", 174, false, 3, {}, 5, 0 },
        { "sixteen slices", 174, false, 16, { 15 }, 16, 0 },
        { "sixty slices as many as fit", 174, false, 60, {}, 42, 0 },
        { "an empty piano roll centres C0", 174, false, -1, {}, 13, -6 },
        { "a low empty roll shows five rows", 44, false, -1, {}, 5, -2 },
        { "a tall empty roll stops at 17", 400, false, -1, {}, 17, -8 },
        { "notes close together: five rows round them", 174, false, -1, { 0, 2 }, 5, -1 },
        { "a free row above and below", 174, false, -1, { -5, 20 }, 28, -6 },
        { "too many: the middle", 174, false, -1, { -30, 30 }, 42, -21 },
        { "at the top of the range", 174, false, -1, { 34, 36 }, 5, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripRoll r (&player, kHue);
        r.setBounds (0, 0, left () + kArea, c.height);
        r.setKitRows (c.kit);
        if (c.sliceRows >= 0)
            r.setRowMode (true, c.sliceRows);
        std::vector<Note> notes;
        for (int p : c.pitches)
            notes.push_back ({ 0.0, 0.25, p, 0.8f });
        // Comes after the bounds and the layout, since both decide how many rows the fit may show.
        r.setNotes (notes);
        EXPECT_EQ (r.shownRows (), c.rows);
        EXPECT_EQ (r.lowestShownRow (), c.bottom);
    }
}

TEST_F (RollTest, TheMarkersAndTheWheelScrollTheRows)
{
    roll.setNotes ({ { 0.0, 0.5, 0, 0.8f } });
    roll.setRowsFader (1.0f); // five rows round pitch 0
    // Pushes the note out at the top, because the upper marker is there only while notes lie above
    // the view.
    roll.scrollRows (-20);
    ASSERT_LT (roll.lowestShownRow () + roll.shownRows () - 1, 0);
    const int bottom = roll.lowestShownRow ();
    roll.mouseDown (event ({ 16, 4 }));
    EXPECT_EQ (roll.lowestShownRow (), bottom + 12) << "the upper marker";
    // The press on the marker scrolls and does nothing else: no note written and no row selected.
    EXPECT_TRUE (roll.noteList ().size () == 1u && roll.selectedNotes ().empty ());

    const auto wheel = [this] (float dx, float dy, Mods mods = {})
    {
        juce::MouseWheelDetails w { dx, dy, false, false, false };
        roll.mouseWheelMove (event ({ xOf (1.0), 60 }, mods), w);
    };
    const int b = roll.lowestShownRow ();
    wheel (0.0f, 0.1f);
    EXPECT_EQ (roll.lowestShownRow (), b);
    // Two turns of 0.1 make 0.2: one row is used and 0.05 is kept. With that rest the -0.4 below
    // comes to -0.35, which is two rows down.
    wheel (0.0f, 0.1f);
    EXPECT_EQ (roll.lowestShownRow (), b + 1) << "every full 0.15";
    wheel (0.0f, -0.4f);
    EXPECT_EQ (roll.lowestShownRow (), b - 1);

    player.seqLengthBarsX100 = 100;
    roll.syncLength ();
    roll.zoomIn ();
    const double span = roll.span ();
    // The sideways part is the larger one, so this scrolls in time, by half of the visible span.
    wheel (-0.5f, 0.1f);
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), span * 0.5);
    wheel (0.0f, -0.25f, Mods::shiftModifier);
    EXPECT_DOUBLE_EQ (roll.scrollPosition (), span * 0.75);
    const double zoom = roll.zoomFactor ();
    wheel (0.0f, 0.2f, Mods::ctrlModifier);
    EXPECT_DOUBLE_EQ (roll.zoomFactor (), zoom * 1.6);
    // Alt zooms as Ctrl does, and a turn the other way divides by the same 1.6.
    wheel (0.0f, -0.2f, Mods::altModifier);
    EXPECT_NEAR (roll.zoomFactor (), zoom, 1e-12);
}

TEST_F (RollTest, TheLoopWindowFollowsThePlayer)
{
    player.seqLengthBarsX100 = 200;
    player.loopStartBarsX100 = 100;
    roll.setNotes ({ { 2.0, 0.5, 0, 0.8f } });
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 8.0);
    EXPECT_DOUBLE_EQ (roll.loopStart (), 4.0);
    EXPECT_DOUBLE_EQ (roll.extentBeats (), 32.0);
    const int views = viewChanges;
    // This runs on every frame, so it must report a change only when length or loop start really
    // differ.
    roll.syncLength ();
    EXPECT_EQ (viewChanges, views) << "nothing changed";
    // 0 stands for a free length. The player still holds a loop start of 100, which no longer
    // counts, and the note ending at 2.5 gives a part of 4 beats.
    player.seqLengthBarsX100 = 0;
    roll.syncLength ();
    EXPECT_DOUBLE_EQ (roll.loopStart (), 0.0) << "a free part loops from its start";
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 4.0);
    // Length and loop start change together but are reported once.
    EXPECT_EQ (viewChanges, views + 1);
}

TEST_F (RollTest, EveryGestureOnRandomPointsKeepsTheNotesInBounds)
{
    // The fixed seed gives the same gestures on each run, so a failing step can be repeated.
    std::mt19937 random (7);
    const auto any = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    roll.setNotes ({ { 1.0, 0.5, 0, 0.8f }, { 2.0, 1.0, 3, 0.5f } });
    const Mods modifiers[]
        = { Mods::leftButtonModifier, Mods (Mods::leftButtonModifier | Mods::shiftModifier),
              Mods (Mods::leftButtonModifier | Mods::ctrlModifier),
              Mods (Mods::leftButtonModifier | Mods::altModifier), Mods::rightButtonModifier };
    for (int step = 0; step < 600; ++step)
    {
        // The points reach past the roll on each side, so presses on the key column, beyond the
        // edges and outside the rows are included.
        const juce::Point<int> from { any (-20, left () + kArea + 20), any (-10, kHeight + 10) };
        const auto mods = modifiers[any (0, 4)];
        std::vector<juce::Point<int>> path;
        // With no points the gesture is a plain click.
        for (int k = any (0, 4); k > 0; --k)
            path.push_back ({ any (-40, left () + kArea + 40), any (-20, kHeight + 20) });
        drag (from, path, mods);
        if (step % 7 == 0)
            key (std::vector<int> { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey,
                     juce::KeyPress::downKey, 'D', 'Z' }[(size_t)any (0, 5)],
                any (0, 1) ? Mods::commandModifier : Mods::shiftModifier);
        takeRing ();
        for (const auto& n : roll.noteList ())
        {
            ASSERT_GE (n.start, 0.0);
            // A resize keeps one grid step even where the limit leaves less.
            ASSERT_LE (n.start + n.length, roll.editLimit () + roll.gridStep () + 1e-9);
            ASSERT_GE (n.length, roll.gridStep () / 2 - 1e-9);
            ASSERT_TRUE (n.pitch >= -36 && n.pitch <= 36);
            ASSERT_TRUE (n.velocity >= 0.05f && n.velocity <= 1.0f);
        }
        // The selection holds indices into the note list, so an edit that removes notes has to
        // renumber it or drop the stale ones.
        for (int i : roll.selectedNotes ())
            ASSERT_TRUE (i >= 0 && i < (int)roll.noteList ().size ());
        ASSERT_LE (roll.undoSteps (), 32u);
        ASSERT_LE (mostSounding, 1);
    }
}
} // namespace
