// The edit window's roll: writing, selecting, dragging and keying notes, the
// ruler's roll loop, the view gestures and what the roll paints.

#include "EditWindow.h"

#include "common/UiState.h"
#include "common/UiTestKit.h"
#include "kobu/PlayerState.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using kobu::Note;
using kobu::ui::EditWindow;
using Mods = juce::ModifierKeys;

// A window 192 high on the ROLL page with a one-bar roll loop: the side
// panel is 406 wide, the note area starts right of the piano's key column,
// 360 pixels for the four beats in view (90 a beat), and 17 rows of 10
// pixels from y 18, the top row being pitch 14.
int noteX () { return 406 + kobu::ui::RollGeometry::keyColumnFor (false); }
// These four constants hold only for the size SetUp gives the window and for a four-beat view at
// zoom 1. A test that resizes or zooms has to ask the window instead, as the ruler test does with
// xOfBeat (8.0) once eight beats share the 360 pixels.
constexpr int kBeat = 90;
constexpr int kNoteY = 18;
constexpr int kRow = 10;
constexpr int kTopRow = 14;

// Compares two lists in order, so the same notes in another order count as different. Velocity is
// a float and gets a wider tolerance than the double beats, while pitch must match exactly.
bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b)
{
    if (a.size () != b.size ())
        return false;
    for (size_t i = 0; i < a.size (); ++i)
        if (std::abs (a[i].start - b[i].start) > 1e-9 || std::abs (a[i].length - b[i].length) > 1e-9
            || a[i].pitch != b[i].pitch || std::abs (a[i].velocity - b[i].velocity) > 1e-6f)
            return false;
    return true;
}

// Drives a real EditWindow through its mouse and key handlers, with a real player behind it and
// counters in place of the owner. Each test starts from an empty part with a one-bar loop and
// places its events with at, so it speaks in beats and pitches, not pixels.
class EditRollTest : public kobu::test::UiTest
{
protected:
    // Declared before the window on purpose: members are destroyed in reverse order, so the
    // window, which holds a raw pointer to this player, goes first.
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    EditWindow window;
    int partCommits = 0, fillCommits = 0, loopChanges = 0, closes = 0;
    // sounding goes up with each audition and down with each end, so 0 after a release means no
    // preview note was left hanging. lastAudition starts at -1000, far from the rows these tests
    // press, so an audition that never came cannot pass for one that did.
    int sounding = 0, auditions = 0, lastAudition = -1000;
    std::vector<Note> lastPart;

    void SetUp () override
    {
        UiTest::SetUp ();
        // This setting is shared by the whole program and
        // TheKeyColumnSoundsItsRowAndSelectsItsNotes turns it off, so it is set here for each test
        // and not trusted to keep its value.
        kobu::ui::uiState ().hearNotesOnGrid = true;
        // The width is worked out from the piano's key column, so the note area is 360 pixels
        // whatever that column measures. The callbacks are attached before the first bind so that
        // nothing the window reports goes uncounted.
        window.setSize (noteX () + 360, 192);
        window.onPartNotes = [this] (const std::vector<Note>& n) {
            ++partCommits;
            lastPart = n;
        };
        window.onFillNotes = [this] (const std::vector<Note>&) { ++fillCommits; };
        window.onRollLoopChanged = [this] { ++loopChanges; };
        window.onClose = [this] { ++closes; };
        window.onAudition = [this] (int row, float) {
            ++auditions;
            ++sounding;
            lastAudition = row;
        };
        window.onAuditionEnd = [this] { --sounding; };
        bindWith ({});
    }

    void TearDown () override
    {
        // Empties both rings on this thread by popping until pop returns false, and lets go of
        // each pattern before asking for the next one.
        for (kobu::PatternPtr p; player->partRing.pop (p);)
            p.reset ();
        for (kobu::PatternPtr p; player->fillRing.pop (p);)
            p.reset ();
        UiTest::TearDown ();
    }

    // Puts a part into the window as the owner would. loopX100 is the loop in hundredths of a bar,
    // so 100 is four beats and 200 is eight.
    void bindWith (std::vector<Note> part, int loopX100 = 100)
    {
        // The length must be in the player before bind, because binding fits the view to the part
        // and the roll's lengthFixed callback reads this very value.
        player->seqLengthBarsX100.store (loopX100);
        window.bind (player.get (), 2, theme::stripHues[2], "02  keys", std::move (part));
        window.resized ();
        // Zeroed last, so a commit made while binding does not count towards what a test expects
        // of its own gestures.
        partCommits = 0;
    }

    /** The pixel at a beat on a row (the middle of the row). */
    static juce::Point<int> at (double beat, int row)
    {
        // Higher pitches lie further up, so the row is subtracted from the top one. For example at
        // (1.2, 4) is 108 pixels into the note area and 18 + 10 * 10 + 5 = 123 down.
        return { noteX () + (int) std::lround (beat * kBeat), kNoteY + (kTopRow - row) * kRow + kRow / 2 };
    }

    // Builds an event whose press position is down, or p itself when none is given. The last
    // argument tells JUCE whether the mouse has moved since the press; it is taken from p != from,
    // so a drag that returns to its exact start reports no movement at that point.
    juce::MouseEvent event (juce::Point<int> p, Mods mods = Mods::leftButtonModifier, int clicks = 1,
        std::optional<juce::Point<int>> down = {})
    {
        const auto now = juce::Time::getCurrentTime ();
        const auto from = down.value_or (p);
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), p.toFloat (), mods, 1.0f, 0.0f,
            0.0f, 0.0f, 0.0f, &window, &window, now, from.toFloat (), now, clicks, p != from);
    }

    // Sends a press and a release at one spot and nothing else. JUCE's separate mouseDoubleClick
    // call is not made here, even with clicks at 2, so a test that wants it sends it itself.
    void click (juce::Point<int> p, Mods mods = Mods::leftButtonModifier, int clicks = 1)
    {
        window.mouseDown (event (p, mods, clicks));
        window.mouseUp (event (p, mods, clicks));
    }

    /** A press at from, drag steps through the points, a release at the last. */
    void drag (juce::Point<int> from, std::vector<juce::Point<int>> steps, Mods mods = Mods::leftButtonModifier)
    {
        window.mouseDown (event (from, mods));
        for (auto p : steps)
            window.mouseDrag (event (p, mods, 1, from));
        window.mouseUp (event (steps.empty () ? from : steps.back (), mods, 1, from));
    }

    // Returns what keyPressed returns: true when the window took the key, false when it leaves it
    // to others. Tests check both, since a key wrongly taken would never reach the rest of the
    // program.
    bool key (int code, Mods mods = {}, juce::juce_wchar text = 0)
    {
        return window.keyPressed (juce::KeyPress (code, mods, text));
    }
};
} // namespace

// xOfBeat and beatAt undo each other, but rowTop and rowAt do not: rowTop takes a line counted
// down from the top of the view, while rowAt gives back a pitch. So rowTop (0) is y 18 and rowAt
// (18) is 14. A row owns its first pixel and not its last plus one: y 27 is still 14, y 28 is
// already 13.
TEST_F (EditRollTest, TheGeometryPutsBeatsAndRowsWhereTheRollPaintsThem)
{
    EXPECT_EQ (window.noteBox (), juce::Rectangle<int> (noteX (), kNoteY, 360, 170));
    EXPECT_EQ (window.xOfBeat (0.0), noteX ());
    EXPECT_EQ (window.xOfBeat (2.0), noteX () + 2 * kBeat);
    EXPECT_NEAR (window.beatAt (noteX () + kBeat), 1.0, 1e-9);
    EXPECT_EQ (window.rowTop (0), kNoteY);
    EXPECT_EQ (window.rowAt (kNoteY), kTopRow);
    EXPECT_EQ (window.rowAt (kNoteY + kRow - 1), kTopRow);
    EXPECT_EQ (window.rowAt (kNoteY + kRow), kTopRow - 1);
    EXPECT_EQ (window.rowAt (0), kTopRow) << "above the rows counts as the top row";
    // Far below the rows the answer stops at the bottom one, 14 - 16 = -2, which is the first row
    // the window opens with.
    EXPECT_EQ (window.rowAt (1000), kTopRow - 16);
}

TEST_F (EditRollTest, AClickOnEmptyGridWritesOneStepOnTheLineAtOrBeforeThePointer)
{
    // Beat 1.2 lies nearer to the line at 1.25 than to 1.0, so getting 1.0 shows that writing
    // takes the line before the pointer and does not round to the nearest.
    click (at (1.2, 4));
    ASSERT_EQ (window.getNotes ().size (), 1u);
    const auto n = window.getNotes ()[0];
    EXPECT_DOUBLE_EQ (n.start, 1.0);
    EXPECT_DOUBLE_EQ (n.length, 0.25);
    EXPECT_EQ (n.pitch, 4);
    EXPECT_FLOAT_EQ (n.velocity, 0.8f);
    EXPECT_TRUE (window.isSelected (0));
    EXPECT_EQ (window.getLeadNote (), 0);
    EXPECT_EQ (partCommits, 1);
    EXPECT_EQ (lastPart.size (), 1u);
    kobu::PatternPtr pushed;
    // pop returns the oldest entry, so finding one note in it also shows that the bind in SetUp
    // left no empty pattern ahead of it.
    ASSERT_TRUE (player->partRing.pop (pushed)) << "the commit reaches the part ring at once";
    EXPECT_EQ (pushed->notes.size (), 1u);
    EXPECT_EQ (sounding, 0) << "the release ends the audition";

    click (at (1.05, 4)); // on the note just written
    EXPECT_EQ (window.getNotes ().size (), 1u) << "the same cell again writes nothing";
}

TEST_F (EditRollTest, APressThatTravelsBecomesABandAndWritesNothing)
{
    bindWith ({ { 0.0, 0.5, 6, 0.8f }, { 1.0, 0.5, 5, 0.8f }, { 3.0, 0.5, 6, 0.8f } });
    // The band covers beats 0.1 to 1.6 and rows 2 to 7. Note 0 starts at 0.0, outside the band,
    // and is still taken, so touching a note is enough. Note 2 at beat 3.0 is out of reach.
    drag (at (0.1, 2), { at (0.5, 3), at (1.6, 7) });
    EXPECT_EQ (window.getNotes ().size (), 3u);
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 0, 1 }));
    EXPECT_EQ (window.getLeadNote (), 0);
    EXPECT_EQ (partCommits, 0);

    drag (at (2.9, 6), { at (3.2, 6) }, Mods (Mods::leftButtonModifier | Mods::shiftModifier));
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 0, 1, 2 })) << "a shift band adds";
}

TEST_F (EditRollTest, AClickNearTheEditLimitWritesNoLaterThanOneStepBeforeIt)
{
    window.snapButton ().onClick (); // SNAP off
    ASSERT_FALSE (window.isSnapOn ());
    window.scrollBy (100.0);
    ASSERT_DOUBLE_EQ (window.getScroll (), 12.0) << "a 16-beat canvas with four in view";
    // With 12 beats scrolled away, pixel 355 is beat 12 + 355 / 90 = 15.94. A step of 0.25 from
    // there would pass beat 16, so the start is held at 15.75. SNAP is off because the grid alone
    // would also have given 15.75 and hidden the limit.
    click ({ noteX () + 355, kNoteY + 5 });
    ASSERT_EQ (window.getNotes ().size (), 1u);
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].start, 16.0 - 0.25);
}

// The first click writes a note and the double click takes it away again. Both are edits of their
// own, hence two undo steps and an empty roll.
TEST_F (EditRollTest, ADoubleClickOnEmptyGridLeavesNoNoteBehind)
{
    const auto p = at (2.1, 0);
    click (p);
    ASSERT_EQ (window.getNotes ().size (), 1u);
    // The second press, its release and then the double click come in the order JUCE sends them,
    // each with a click count of 2.
    window.mouseDown (event (p, Mods::leftButtonModifier, 2));
    window.mouseUp (event (p, Mods::leftButtonModifier, 2));
    window.mouseDoubleClick (event (p, Mods::leftButtonModifier, 2));
    EXPECT_TRUE (window.getNotes ().empty ());
    EXPECT_EQ (window.undoDepth (), 2u);
}

TEST_F (EditRollTest, ARightClickErasesTheNoteUnderIt)
{
    bindWith ({ { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 0, 0.8f } });
    click (at (0.5, 0), Mods::rightButtonModifier);
    ASSERT_EQ (window.getNotes ().size (), 1u);
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].start, 2.0);
    click (at (1.5, 0), Mods::rightButtonModifier); // empty grid
    EXPECT_EQ (window.getNotes ().size (), 1u);
    // Only the press that erased something commits; the one on empty grid must not send an
    // unchanged part to the player.
    EXPECT_EQ (partCommits, 1);
}

TEST_F (EditRollTest, ShiftClickTakesASelectedNoteOutAndAddsAnUnselectedOneWithAMove)
{
    bindWith ({ { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 3, 0.8f } });
    window.selectAll ();
    const Mods shift (Mods::leftButtonModifier | Mods::shiftModifier);
    window.mouseDown (event (at (0.5, 0), shift));
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 1 }));
    EXPECT_EQ (window.dragging (), 0) << "no drag starts";
    window.mouseUp (event (at (0.5, 0), shift));

    // The same press again now finds note 0 unselected, so it adds the note, makes it the lead and
    // starts a move, which dragging reports as 1.
    window.mouseDown (event (at (0.5, 0), shift));
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 0, 1 }));
    EXPECT_EQ (window.dragging (), 1);
    EXPECT_EQ (window.getLeadNote (), 0);
    window.mouseUp (event (at (0.5, 0), shift));
}

TEST_F (EditRollTest, AMoveDragCarriesTheSelectionOnTheGridAndCommitsEveryStep)
{
    bindWith ({ { 0.0, 1.0, 0, 0.8f }, { 1.0, 1.0, 2, 0.8f }, { 3.0, 1.0, 5, 0.8f } });
    window.selectAll ();
    window.mouseDown (event (at (1.5, 2))); // grabs note 1, keeps the selection
    // Each drag step is measured from the press. The last one is 2.6 - 1.5 = 1.1 beats and two
    // rows up; the grid turns that into one beat, and all three notes shift by the same amount,
    // keeping their distances. The release adds no commit, so two steps make two.
    window.mouseDrag (event (at (2.1, 4), Mods::leftButtonModifier, 1, at (1.5, 2)));
    EXPECT_EQ (partCommits, 1);
    window.mouseDrag (event (at (2.6, 4), Mods::leftButtonModifier, 1, at (1.5, 2)));
    window.mouseUp (event (at (2.6, 4), Mods::leftButtonModifier, 1, at (1.5, 2)));
    EXPECT_EQ (partCommits, 2);
    const auto& n = window.getNotes ();
    EXPECT_DOUBLE_EQ (n[0].start, 1.0);
    EXPECT_DOUBLE_EQ (n[1].start, 2.0);
    EXPECT_DOUBLE_EQ (n[2].start, 4.0);
    EXPECT_EQ (n[0].pitch, 2);
    EXPECT_EQ (n[1].pitch, 4);
    EXPECT_EQ (n[2].pitch, 7);
    EXPECT_EQ (window.undoDepth (), 1u) << "one undo step for the whole drag";
    window.undo ();
    EXPECT_DOUBLE_EQ (window.getNotes ()[1].start, 1.0);
}

// Checks the rate and both limits: 10 pixels up add 0.1, 0.95 + 0.1 is held at 1.0, and 200 pixels
// down would give -1.5 but stop at 0.05, so a note cannot be dragged to silence.
TEST_F (EditRollTest, AVelocityDragMovesEverySelectedVelocityByAHundredthAPixel)
{
    struct Case
    {
        const char* what;
        float from;
        int dy;
        float to;
    };
    const Case cases[] = {
        { "ten pixels up", 0.5f, -10, 0.6f },
        { "never above 1", 0.95f, -10, 1.0f },
        { "far down stops at 0.05", 0.5f, 200, 0.05f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bindWith ({ { 0.0, 1.0, 0, c.from }, { 2.0, 1.0, 1, c.from } });
        window.selectAll ();
        const Mods ctrl (Mods::leftButtonModifier | Mods::ctrlModifier);
        const auto from = at (0.5, 0);
        window.mouseDown (event (from, ctrl));
        ASSERT_EQ (window.dragging (), 3);
        // The drag arrives in two steps to show that the change is counted from the press. Ten
        // pixels up in two halves gives 0.55 and then 0.6; adding each step's whole distance would
        // give 0.65.
        window.mouseDrag (event (from + juce::Point<int> (0, c.dy / 2), ctrl, 1, from));
        window.mouseDrag (event (from + juce::Point<int> (0, c.dy), ctrl, 1, from));
        window.mouseUp (event (from + juce::Point<int> (0, c.dy), ctrl, 1, from));
        for (const auto& n : window.getNotes ())
            EXPECT_NEAR (n.velocity, c.to, 1e-5f);
    }
}

TEST_F (EditRollTest, AResizeDragStopsAtHalfAGridStep)
{
    bindWith ({ { 1.0, 1.0, 0, 0.8f } });
    const auto end = juce::Point<int> (noteX () + 2 * kBeat - 2, at (0, 0).y);
    window.mouseDown (event (end));
    ASSERT_EQ (window.dragging (), 2);
    // The pointer goes to pixel 60, beat 0.67, which is before the note's own start at 1.0. The
    // length cannot follow it there and stays at half of the 0.25 step, 0.125.
    window.mouseDrag (event ({ noteX () + kBeat - 30, end.y }, Mods::leftButtonModifier, 1, end));
    window.mouseUp (event ({ noteX () + kBeat - 30, end.y }, Mods::leftButtonModifier, 1, end));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].length, 0.125);

    window.mouseDown (event ({ noteX () + kBeat + 10, end.y }));
    ASSERT_EQ (window.dragging (), 2);
    // The note now spans pixels 90 to 101, so a press at 100 still finds its end. The pointer
    // stops at pixel 290, beat 3.22; the end goes to the line at 3.25, which gives a length of
    // 2.25 from beat 1.0.
    window.mouseDrag (event ({ noteX () + 3 * kBeat + 20, end.y }, Mods::leftButtonModifier, 1, end));
    window.mouseUp (event ({ noteX () + 3 * kBeat + 20, end.y }));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].length, 2.25) << "on the grid";
}

TEST_F (EditRollTest, ACopyDragBackToItsStartRestoresThePressAndACopyOnANoteReplacesIt)
{
    // The two notes differ in velocity so that the result tells them apart: after the copy lands
    // on beat 2.0 the note there must carry 0.8, not 0.5.
    const std::vector<Note> part { { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 0, 0.5f } };
    bindWith (part);
    const Mods alt (Mods::leftButtonModifier | Mods::altModifier);
    const auto from = at (0.5, 0);
    window.mouseDown (event (from, alt));
    ASSERT_EQ (window.dragging (), 8);
    window.mouseDrag (event (at (1.5, 0), alt, 1, from));
    EXPECT_EQ (window.getNotes ().size (), 3u) << "the copy travels, the original stays";
    // Back at the press point the copy vanishes, and the notes and the selection are as they were,
    // with no duplicate left on top of the original.
    window.mouseDrag (event (from, alt, 1, from));
    window.mouseUp (event (from, alt, 1, from));
    EXPECT_TRUE (sameNotes (window.getNotes (), part));
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 0 }));

    window.mouseDown (event (from, alt));
    window.mouseDrag (event (at (2.5, 0), alt, 1, from));
    window.mouseUp (event (at (2.5, 0), alt, 1, from));
    const std::vector<Note> landed { { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 0, 0.8f } };
    EXPECT_TRUE (sameNotes (window.getNotes (), landed)) << "the copy replaced the note it landed on";
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 1 }));
    EXPECT_EQ (window.getLeadNote (), 1);
}

TEST_F (EditRollTest, TheUndoStackKeepsTheNewest64AndAnEmptyOneChangesNothing)
{
    window.undo ();
    EXPECT_TRUE (window.getNotes ().empty ());
    EXPECT_EQ (partCommits, 0);

    // The integer division spreads 65 notes over distinct cells: four beats to a row, from row -2
    // up to row 14, where note 64 stands alone. All of them are inside the 17 rows in view, and
    // none falls on an earlier note, which would write nothing.
    for (int i = 0; i < 65; ++i)
        window.writeNoteAt (at (i % 4 + 0.1, i / 4 - 2));
    ASSERT_EQ (window.getNotes ().size (), 65u);
    EXPECT_EQ (window.undoDepth (), 64u);
    // Of 65 saved states only 64 are kept, and the lost one is the empty roll. Undoing back to the
    // oldest one left gives the roll with its first note, and the six undos beyond that must
    // change nothing.
    for (int i = 0; i < 70; ++i)
        window.undo ();
    EXPECT_EQ (window.getNotes ().size (), 1u) << "the oldest step, the empty roll, was dropped";
}

TEST_F (EditRollTest, ScalingTheLoopRepeatsItsNotesUpToTheNewEnd)
{
    struct Case
    {
        double factor;
        std::vector<double> starts;
        double length;
    };
    // The loop is four beats long, so each repeat adds 4: the notes at 1.0 and 3.5 come again at
    // 5.0 and 7.5, then at 9.0 and 11.5. These values are exact in binary, which is why the lists
    // can be compared with plain equality.
    const Case cases[] = {
        { 2.0, { 1.0, 3.5, 5.0, 7.5 }, 8.0 },
        { 3.0, { 1.0, 3.5, 5.0, 7.5, 9.0, 11.5 }, 12.0 },
        { 4.0, { 1.0, 3.5, 5.0, 7.5, 9.0, 11.5, 13.0, 15.5 }, 16.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        bindWith ({ { 1.0, 0.25, 0, 0.8f }, { 3.5, 0.5, 3, 0.8f } }, 100);
        window.scaleLength (c.factor);
        EXPECT_DOUBLE_EQ (window.getRegionLength (), c.length);
        std::vector<double> starts;
        for (const auto& n : window.getNotes ())
            starts.push_back (n.start);
        EXPECT_EQ (starts, c.starts);
        EXPECT_EQ (window.undoDepth (), 1u);
    }
}

TEST_F (EditRollTest, TheKeysEditTheSelectionAndMoveTheView)
{
    const Mods ctrl (Mods::ctrlModifier), shift (Mods::shiftModifier);
    bindWith ({ { 0.0, 1.0, 0, 0.8f }, { 1.0, 1.0, 2, 0.8f } });

    EXPECT_TRUE (key ('a', ctrl));
    EXPECT_EQ (window.getSelection ().size (), 2u);
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].start, 0.25) << "one grid step";
    // A bar to the right of 0.25 would be 4.25; the shifted arrow lands on the bar line at 4.0
    // instead, and note 1 keeps its distance of one beat.
    EXPECT_TRUE (key (juce::KeyPress::rightKey, shift));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].start, 4.0) << "a bar, landing on it";
    EXPECT_TRUE (key (juce::KeyPress::leftKey, ctrl));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].start, 3.75);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (window.getNotes ()[1].pitch, 3);
    EXPECT_TRUE (key (juce::KeyPress::downKey, Mods (Mods::ctrlModifier | Mods::shiftModifier)));
    EXPECT_EQ (window.getNotes ()[1].pitch, -9);
    EXPECT_TRUE (key (']', ctrl));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].length, 1.25);
    EXPECT_TRUE (key ('[', ctrl));
    EXPECT_DOUBLE_EQ (window.getNotes ()[0].length, 1.0);
    EXPECT_TRUE (key ('d', ctrl));
    EXPECT_EQ (window.getNotes ().size (), 4u);
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 2, 3 }));
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (window.getNotes ().size (), 2u);
    // A delete with nothing selected must take the key yet save no undo step. The undo that
    // follows shows it: it brings back the two notes of the delete before, four in all, where an
    // empty step would leave two.
    EXPECT_TRUE (key (juce::KeyPress::deleteKey)) << "handled without a selection";
    EXPECT_TRUE (key ('z', ctrl));
    EXPECT_EQ (window.getNotes ().size (), 4u);

    EXPECT_TRUE (key ('s'));
    EXPECT_FALSE (window.isSnapOn ());
    EXPECT_FALSE (window.snapButton ().isActive ());
    EXPECT_FALSE (key ('s', ctrl)) << "command + S is not the roll's";
    EXPECT_TRUE (key ('G'));
    EXPECT_DOUBLE_EQ (window.getGridStep (), 1.0 / 3.0);
    EXPECT_FALSE (key ('g', ctrl));
    EXPECT_FALSE (key ('q'));
}

TEST_F (EditRollTest, WithoutASelectionTheArrowsAndPlusMinusMoveTheView)
{
    const Mods ctrl (Mods::ctrlModifier), shift (Mods::shiftModifier);
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_DOUBLE_EQ (window.getScroll (), 4.0);
    EXPECT_TRUE (key (juce::KeyPress::leftKey, shift));
    EXPECT_DOUBLE_EQ (window.getScroll (), 0.0);
    // The arrows change the view by 12 rows with a floor of 6. Starting from 17, Up would give 5
    // and stops at 6; Down then gives 18, not 17, so the two keys do not cancel out here.
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (window.getVisibleRows (), 6) << "Up shows fewer rows";
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (window.getVisibleRows (), 18);
    const int first = window.getFirstRow ();
    EXPECT_TRUE (key (juce::KeyPress::upKey, shift));
    EXPECT_EQ (window.getFirstRow (), first + 12);
    EXPECT_TRUE (key ('-', {}, '-'));
    EXPECT_EQ (window.getVisibleRows (), 30);
    EXPECT_TRUE (key ('=', {}, '='));
    EXPECT_EQ (window.getVisibleRows (), 18);
    const double zoom = window.getZoom ();
    EXPECT_TRUE (key ('=', ctrl, '='));
    EXPECT_NEAR (window.getZoom (), zoom * 1.6, 1e-9);
    EXPECT_TRUE (key ('-', ctrl, '-'));
    EXPECT_NEAR (window.getZoom (), zoom, 1e-9);
}

TEST_F (EditRollTest, EscapeClosesOnTheRollPageAndTheSamplePageLeavesEveryKeyAndPress)
{
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (key (juce::KeyPress::escapeKey, Mods::ctrlModifier)) << "command + Escape closes too";
    EXPECT_EQ (closes, 2);

    window.setView (EditWindow::Sample);
    EXPECT_FALSE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (key ('a', Mods::ctrlModifier));
    EXPECT_EQ (closes, 2);
    // This point lies over the sample, where the roll would have its notes on the ROLL page. The
    // press, the double click and a full turn of the wheel must leave the notes and the first row,
    // still -2, as they were.
    const auto p = juce::Point<int> (600, 100);
    click (p);
    window.mouseDoubleClick (event (p, Mods::leftButtonModifier, 2));
    window.mouseWheelMove (event (p), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_TRUE (window.getNotes ().empty ());
    EXPECT_EQ (window.getFirstRow (), -2);
    EXPECT_EQ (window.view (), EditWindow::Sample);
}

TEST_F (EditRollTest, TheKeyColumnSoundsItsRowAndSelectsItsNotes)
{
    kobu::ui::uiState ().hearNotesOnGrid = false;
    bindWith ({ { 0.0, 1.0, 4, 0.8f }, { 2.0, 1.0, 4, 0.8f }, { 1.0, 1.0, 5, 0.8f } });
    // Four pixels into the key cells, which begin 8 pixels right of the side panel, so the press
    // is on a key and not on the note grid.
    const int keyX = 406 + 8 + 4;
    window.mouseDown (event ({ keyX, at (0, 4).y }));
    EXPECT_EQ (lastAudition, 4) << "the key column sounds even with placed notes unheard";
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 0, 1 }));
    window.mouseUp (event ({ keyX, at (0, 4).y }));
    EXPECT_EQ (sounding, 0);

    window.mouseDown (event ({ keyX, at (0, 5).y }, Mods (Mods::leftButtonModifier | Mods::shiftModifier)));
    window.mouseUp (event ({ keyX, at (0, 5).y }));
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 0, 1, 2 }));
    // Holding ctrl switches a whole row: since both notes of row 4 are selected, the press takes
    // them out and leaves note 2, which the shift press had added from row 5.
    window.mouseDown (event ({ keyX, at (0, 4).y }, Mods (Mods::leftButtonModifier | Mods::ctrlModifier)));
    window.mouseUp (event ({ keyX, at (0, 4).y }));
    EXPECT_EQ (window.getSelection (), (kobu::ui::NoteSelection { 2 })) << "all selected: taken out";

    const int before = auditions;
    click (at (3.1, 0)); // empty grid, unforced
    EXPECT_EQ (auditions, before);
}

TEST_F (EditRollTest, TheRulerMovesAndResizesTheRollLoopInWholeBeats)
{
    bindWith ({ { 0.0, 1.0, 0, 0.8f } }, 100);
    const int y = 5;
    // The ruler answers 5 at the loop's start edge, 6 at its end edge and 7 between them. dragging
    // reports the same numbers once a press has started there.
    EXPECT_EQ (window.rulerZone (noteX ()), 5);
    EXPECT_EQ (window.rulerZone (noteX () + 4 * kBeat - 3), 6);
    EXPECT_EQ (window.rulerZone (noteX () + 2 * kBeat), 7);

    // The end edge from 4 beats out to 8: the view keeps its span meanwhile.
    const juce::Point<int> end (noteX () + 4 * kBeat - 3, y);
    window.mouseDown (event (end));
    ASSERT_EQ (window.dragging (), 6);
    window.mouseDrag (event ({ noteX () + 4 * kBeat + 2 * kBeat, y }, Mods::leftButtonModifier, 1, end));
    // The pointer ends at pixel 700, beat 7.78, outside the 360 pixels of the note area, and the
    // loop takes the nearest whole beat, 8. This only works out if a beat stays 90 pixels wide
    // while the loop grows under the drag.
    window.mouseDrag (event ({ noteX () + 8 * kBeat - 20, y }, Mods::leftButtonModifier, 1, end));
    window.mouseUp (event ({ noteX () + 8 * kBeat - 20, y }));
    EXPECT_DOUBLE_EQ (window.getRegionLength (), 8.0);
    EXPECT_GE (loopChanges, 1);
    EXPECT_EQ (player->seqLengthBarsX100.load (), 200) << "written with its part";

    // Dragged far left the loop keeps one beat.
    window.setZoom (1.0); // all eight beats in view
    const juce::Point<int> edge (window.xOfBeat (8.0) - 3, y);
    window.mouseDown (event (edge));
    ASSERT_EQ (window.dragging (), 6);
    window.mouseDrag (event ({ noteX () - 200, y }, Mods::leftButtonModifier, 1, edge));
    window.mouseUp (event ({ noteX () - 200, y }));
    // One beat is a quarter of a bar, so the player's value in hundredths of a bar becomes 25.
    EXPECT_DOUBLE_EQ (window.getRegionLength (), 1.0);
    EXPECT_EQ (player->seqLengthBarsX100.load (), 25);

    EXPECT_EQ (EditWindow::barsText (4.0 / 4.0), "1 BAR");
    EXPECT_EQ (EditWindow::barsText (8.0 / 4.0), "2 BARS");
    EXPECT_EQ (EditWindow::barsText (1.0 / 4.0), "0.25 BARS");

    window.showFill (true);
    EXPECT_EQ (window.rulerZone (noteX ()), 0) << "the fill's loop is fixed";
}

TEST_F (EditRollTest, HoveringTheRulerNamesItsZoneAndLeavingClearsIt)
{
    window.mouseMove (event ({ noteX () + 2, 5 }));
    EXPECT_EQ (window.rulerHoverZone (), 5);
    window.mouseMove (event ({ noteX () + 150, 5 }));
    EXPECT_EQ (window.rulerHoverZone (), 7);
    window.mouseMove (event ({ noteX () + 150, 60 }));
    EXPECT_EQ (window.rulerHoverZone (), 0) << "off the ruler";
    window.mouseMove (event ({ noteX () + 150, 5 }));
    window.mouseExit (event ({ 900, 5 }));
    EXPECT_EQ (window.rulerHoverZone (), 0);
}

TEST_F (EditRollTest, TheWheelScrollsRowsAndAcrossAndZoomsWithCommand)
{
    const int first = window.getFirstRow ();
    const auto p = at (1.0, 0);
    window.mouseWheelMove (event (p), juce::MouseWheelDetails { 0.0f, 0.05f, false, false, false });
    EXPECT_EQ (window.getFirstRow (), first) << "less than a step is carried";
    // The 0.05 from before was kept, and with 0.25 it makes 0.3, three rows at 0.1 a row. Without
    // the carry, 0.25 alone would move only two.
    window.mouseWheelMove (event (p), juce::MouseWheelDetails { 0.0f, 0.25f, false, false, false });
    EXPECT_EQ (window.getFirstRow (), first + 3);
    window.mouseWheelMove (event (p), juce::MouseWheelDetails { 0.0f, -0.3f, false, false, false });
    EXPECT_EQ (window.getFirstRow (), first);

    window.mouseWheelMove (event (p, Mods::shiftModifier), juce::MouseWheelDetails { 0.0f, -0.5f, false, false, false });
    EXPECT_DOUBLE_EQ (window.getScroll (), 2.0) << "shift turns the wheel across";
    EXPECT_EQ (window.getFirstRow (), first);

    const double zoom = window.getZoom ();
    const double beat = window.beatAt (p.x);
    window.mouseWheelMove (event (p, Mods::ctrlModifier), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_NEAR (window.getZoom (), zoom * 1.6, 1e-9);
    EXPECT_NEAR (window.beatAt (p.x), beat, 0.02) << "the beat under the pointer stays";
    // A trackpad value that is not a number must leave the zoom alone, because once it got into
    // the zoom every position worked out from it would be lost as well.
    window.mouseMagnify (event (p), std::numeric_limits<float>::quiet_NaN ());
    EXPECT_NEAR (window.getZoom (), zoom * 1.6, 1e-9);
}

TEST_F (EditRollTest, NothingHappensWithoutAPlayer)
{
    window.bind (nullptr, 0, theme::stripHues[0]);
    window.resized ();
    click (at (1.0, 0));
    EXPECT_TRUE (window.getNotes ().empty ());
    EXPECT_EQ (partCommits, 0);
}

TEST_F (EditRollTest, TheKeysAndRowsPaintTheirColoursAndKitRowsTheirPads)
{
    auto image = kobu::test::snapshot (window);
    const int keyX = 406 + 8 + 12;
    // Reads the image two pixels below the middle of a key, near its left side. Row 0 and row 12
    // are the two C keys in view and have colours of their own; the others look like piano keys.
    auto keyColour = [&] (int row) { return image.getPixelAt (keyX, at (0, row).y + 2); };
    EXPECT_TRUE (kobu::test::nearColour (keyColour (0), theme::red));
    EXPECT_TRUE (kobu::test::nearColour (keyColour (12), theme::blue));
    EXPECT_TRUE (kobu::test::nearColour (keyColour (1), theme::keyBlack));
    EXPECT_TRUE (kobu::test::nearColour (keyColour (2), theme::keyWhite));

    // A KIT player: eight pad rows that no ROWS change alters.
    player->mode = kobu::ModeKit;
    window.setRowMode (true, 8);
    window.setKitRows (true);
    EXPECT_EQ (window.getVisibleRows (), 8);
    EXPECT_EQ (window.getFirstRow (), 0);
    window.changeVisibleRows (5);
    EXPECT_EQ (window.getVisibleRows (), 8);
    EXPECT_EQ (window.keyColumnWidth (), kobu::ui::RollGeometry::keyColumnFor (true));
    EXPECT_FALSE (window.rowsFaderView ().isVisible ());

    // A SLICE player with three slices still has six rows, the last three shaded.
    player->mode = kobu::ModeSlice;
    window.setKitRows (false);
    // Naming is switched off before the three slices are set, so the window sees the rows become
    // newly named and resets the view, instead of carrying on from the eight kit rows.
    window.setRowMode (false, 0);
    window.setRowMode (true, 3);
    EXPECT_EQ (window.getVisibleRows (), 6);
    EXPECT_EQ (window.highestRowValue (), 5);
    image = kobu::test::snapshot (window);
    const auto area = window.noteBox ();
    const int rowH = area.getHeight () / 6;
    // The bottom row is row 0 and the second from the top is row 4. Both are even, so a tint that
    // alternates between rows cannot account for the difference.
    const auto used = image.getPixelAt (area.getRight () - 3, area.getBottom () - rowH / 2); // slice 1
    const auto unused = image.getPixelAt (area.getRight () - 3, area.getY () + rowH / 2 + rowH); // slice 5, even
    EXPECT_FALSE (kobu::test::nearColour (used, unused, 1)) << "rows beyond the slices are shaded";
}

// The key cells hold their names at the type floor. A roll names its keys
// only where every row in view holds a name, so none goes missing among the
// others; below that a C's key carries a mark at its right instead.
TEST_F (EditRollTest, TheKeysAreNamedAllOrNoneAndALowCCarriesAMark)
{
    const int keyLeft = 406 + 8, keyRight = keyLeft + window.keyColumnWidth () - 10;
    // Collects the texts drawn in the key column, top to bottom, and checks on the way that each
    // is large enough and stays inside its key. Texts are picked by the centre of their ink, so
    // one that sticks out of its key is still caught.
    const auto keyNames = [&] {
        juce::StringArray names;
        for (const auto& t : kobu::test::drawnTexts (window))
            if (t.inkArea.getCentreX () > 406.0f && t.inkArea.getCentreX () < (float) noteX ())
            {
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\"";
                EXPECT_TRUE (t.inkArea.getX () >= (float) keyLeft && t.inkArea.getRight () <= (float) keyRight)
                    << "\"" << t.text << "\" at " << t.inkArea.toString () << " leaves its key";
                names.add (t.text);
            }
        return names;
    };
    // Rows of 10 pixels: no name, and C0 (red) and C1 (blue) marked black at their right.
    ASSERT_EQ (window.rowTop (1) - window.rowTop (0), 10);
    EXPECT_TRUE (keyNames ().isEmpty ()) << keyNames ().joinIntoString ("|");
    auto image = kobu::test::snapshot (window);
    for (const auto& [row, colour] : { std::pair { 0, theme::red }, std::pair { 12, theme::blue } })
    {
        SCOPED_TRACE (row);
        // The mark is narrow: one pixel in from the key's right end is black, while five pixels in
        // already shows the key's own colour.
        EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (keyRight - 1, at (0, row).y), theme::keyBlack));
        EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (keyRight - 5, at (0, row).y), colour));
    }

    // Rows of 11 pixels: both C's in view named whole, no mark.
    window.setSize (window.getWidth (), 192 + 17);
    window.resized ();
    ASSERT_EQ (window.rowTop (1) - window.rowTop (0), 11);
    EXPECT_EQ (keyNames ().joinIntoString ("|"), "C1|C0");
    image = kobu::test::snapshot (window);
    // at cannot be used here, as it counts on rows of 10 pixels. rowTop (14) is the line of pitch
    // 0, fourteen lines below the top pitch 14.
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (keyRight - 1, window.rowTop (14) + 1), theme::red))
        << "C0 unmarked";
}

