// The editing core both rolls share: every gesture runs over the strip
// roll's layout and rules and over the edit window's, and the two give the
// same notes except where the rolls are meant to differ.

#include "RollEditor.h"

#include "edit/EditWindow.h"
#include "strips/StripRoll.h"

#include "common/UiTestKit.h"
#include "kobu/Pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using kobu::Note;
using kobu::ui::NoteSelection;
using kobu::ui::RollEditor;
using Mods = juce::ModifierKeys;

/** Where a roll puts its notes: the strip roll in a 674 × 174 component and
    the edit window's roll in an 800 × 192 window on its ROLL page, both with
    four beats across and 17 rows of 10 pixels. */
struct Layout
{
    const char* name;
    kobu::ui::RollRules rules;
    juce::Rectangle<int> area;
    int firstRow;
};

std::vector<Layout> layouts ()
{
    return {
        { "strip roll", kobu::ui::StripRoll::rules (), { 34, 2, 640, 170 }, -8 },
        { "edit window", kobu::ui::EditWindow::rollRules (), { 440, 18, 360, 170 }, -2 },
    };
}

bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b)
{
    if (a.size () != b.size ())
        return false;
    for (size_t i = 0; i < a.size (); ++i)
        if (std::abs (a[i].start - b[i].start) > 1e-9 || std::abs (a[i].length - b[i].length) > 1e-9
            || a[i].pitch != b[i].pitch || std::abs (a[i].velocity - b[i].velocity) > 1e-5f)
            return false;
    return true;
}

std::string text (const std::vector<Note>& notes)
{
    std::string s;
    for (const auto& n : notes)
        s += "{" + std::to_string (n.start) + " " + std::to_string (n.length) + " " + std::to_string (n.pitch) + " "
            + std::to_string (n.velocity) + "} ";
    return s;
}

/** A core over one layout with a host that records what leaves it. A free
    length part grows to its notes; setLength takes the new length. */
struct Roll
{
    explicit Roll (const Layout& layout)
        : editor (layout.rules)
    {
        surface.setBounds (0, 0, 800, 200);
        auto& view = editor.view;
        view.area = [area = layout.area] { return area; };
        view.firstRow = layout.firstRow;
        auto& host = editor.host;
        host.commit = [this] {
            ++commits;
            committed = editor.noteList ();
        };
        host.audition = [this] (int row, float) {
            ++sounding;
            lastAudition = row;
        };
        host.stopAudition = [this] { --sounding; };
        host.lengthFixed = [this] { return fixedLength; };
        host.growToNotes = [this] {
            if (!fixedLength)
                editor.view.length = std::max (editor.view.length, kobu::patternLengthBeats (editor.noteList ()));
            editor.clampView ();
        };
        host.setLength = [this] (double beats) {
            editor.view.length = beats;
            editor.clampView ();
        };
    }

    RollEditor editor;
    juce::Component surface; // the events' component
    bool fixedLength = false;
    int commits = 0, sounding = 0, lastAudition = RollEditor::kSilent;
    std::vector<Note> committed;

    /** The pixel nearest a beat, in the middle of a row. */
    juce::Point<int> at (double beat, int row) const
    {
        const auto& view = editor.view;
        const auto area = view.noteArea ();
        const int i = view.indexOfRow (row);
        return { area.getX () + (int)std::lround ((beat - view.scrollBeats) / view.span () * area.getWidth ()),
            view.rowTop (i) + view.rowHeight (i) / 2 };
    }

    /** On the key cell of a row. */
    juce::Point<int> keyOf (int row) const { return { editor.view.keyLeft () + 4, at (0.0, row).y }; }

    juce::MouseEvent event (juce::Point<int> p, Mods mods = Mods::leftButtonModifier, int clicks = 1,
        std::optional<juce::Point<int>> down = {})
    {
        const auto now = juce::Time::getCurrentTime ();
        const auto from = down.value_or (p);
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), p.toFloat (), mods, 1.0f, 0.0f,
            0.0f, 0.0f, 0.0f, &surface, &surface, now, from.toFloat (), now, clicks, p != from);
    }

    void click (juce::Point<int> p, Mods mods = Mods::leftButtonModifier)
    {
        editor.mouseDown (event (p, mods));
        editor.mouseUp (event (p, mods));
    }

    void drag (juce::Point<int> from, std::vector<juce::Point<int>> path, Mods mods = Mods::leftButtonModifier)
    {
        editor.mouseDown (event (from, mods));
        for (auto p : path)
            editor.mouseDrag (event (p, mods, 1, from));
        editor.mouseUp (event (path.empty () ? from : path.back (), mods, 1, from));
    }

    bool key (int code, Mods mods = {}) { return editor.keyPressed (juce::KeyPress (code, mods, 0)); }
};

const Mods command (Mods::commandModifier);
const Mods shift (Mods::shiftModifier);
const Mods shiftPress (Mods::leftButtonModifier | Mods::shiftModifier);

class RollEditorTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        kobu::ui::uiState ().hearNotesOnGrid = true;
    }

    /** Runs a gesture from the notes over every layout. */
    void forEachLayout (const std::vector<Note>& start, const std::function<void (Roll&, const Layout&)>& check)
    {
        for (const auto& layout : layouts ())
        {
            SCOPED_TRACE (layout.name);
            auto roll = std::make_unique<Roll> (layout);
            roll->editor.replaceNotes (start);
            check (*roll, layout);
        }
    }
};

TEST_F (RollEditorTest, EveryGestureEditsTheSameOnBothLayouts)
{
    struct Case
    {
        const char* gesture;
        std::vector<Note> start;
        std::function<void (Roll&)> act;
        std::vector<Note> result;
        NoteSelection selected;
    };
    const std::vector<Case> cases {
        { "a click on empty space writes a step on the line at or before it", {},
            [] (Roll& r) { r.click (r.at (2.9, 0)); }, { { 2.75, 0.25, 0, 0.8f } }, { 0 } },
        { "a click on a note writes nothing", { { 2.75, 0.25, 0, 0.8f } }, [] (Roll& r) { r.click (r.at (2.8, 0)); },
            { { 2.75, 0.25, 0, 0.8f } }, { 0 } },
        { "a press that travels is a band: it selects and writes nothing",
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 1, 0.8f }, { 2.0, 0.5, 2, 0.8f }, { 3.0, 0.5, 4, 0.8f } },
            [] (Roll& r) { r.drag (r.at (0.8, 2), { r.at (1.2, 1), r.at (2.2, 0) }); },
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 1, 0.8f }, { 2.0, 0.5, 2, 0.8f }, { 3.0, 0.5, 4, 0.8f } }, { 1, 2 } },
        { "a move lands on the grid line nearest the pointer less the grab",
            { { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.25, 3, 0.8f } },
            [] (Roll& r) { r.drag (r.at (1.1, 0), { r.at (1.5, 0), r.at (2.375, 2) }); },
            { { 2.25, 0.5, 2, 0.8f }, { 2.0, 0.25, 3, 0.8f } }, { 0 } },
        { "a resize stops at half a grid step", { { 1.0, 1.0, 0, 0.8f } },
            [] (Roll& r) {
                const auto end = juce::Point<int> (r.editor.view.xOfBeat (2.0) - 2, r.at (0.0, 0).y);
                r.drag (end, { r.at (1.01, 0) });
            },
            { { 1.0, 0.125, 0, 0.8f } }, { 0 } },
        { "a velocity drag raises the selection a hundredth a pixel",
            { { 1.0, 0.5, 0, 0.5f }, { 2.0, 0.5, 1, 0.8f }, { 3.0, 0.5, 2, 0.6f } },
            [] (Roll& r) {
                r.editor.selectRow (1, false);
                r.editor.selectRow (0, true);
                const auto from = r.at (1.2, 0);
                r.drag (from, { from.translated (0, -10), from.translated (0, -30) },
                    Mods (Mods::leftButtonModifier | Mods::commandModifier));
            },
            { { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 1, 1.0f }, { 3.0, 0.5, 2, 0.6f } }, { 0, 1 } },
        { "an alt drag copies and replaces the note it lands on",
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.7f } },
            [] (Roll& r) {
                r.click (r.at (0.1, 0));
                r.drag (r.at (0.1, 0), { r.at (0.15, 0), r.at (2.1, 0) },
                    Mods (Mods::leftButtonModifier | Mods::altModifier));
            },
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.8f } }, { 2 } },
        { "an alt drag back to its start leaves the notes as they were pressed",
            { { 0.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.5f } },
            [] (Roll& r) {
                r.drag (r.at (0.25, 0), { r.at (1.25, 0), r.at (0.25, 0) },
                    Mods (Mods::leftButtonModifier | Mods::altModifier));
            },
            { { 0.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 0, 0.5f } }, { 0 } },
        { "a right press erases the note under it", { { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 0, 0.8f } },
            [] (Roll& r) { r.click (r.at (0.5, 0), Mods::rightButtonModifier); }, { { 2.0, 1.0, 0, 0.8f } }, {} },
        { "a double click on empty space leaves no note", {},
            [] (Roll& r) {
                const auto p = r.at (1.3, 1);
                r.click (p);
                r.editor.mouseDown (r.event (p, Mods::leftButtonModifier, 2));
                r.editor.mouseUp (r.event (p, Mods::leftButtonModifier, 2));
                r.editor.mouseDoubleClick (r.event (p, Mods::leftButtonModifier, 2));
            },
            {}, {} },
        { "a shift press adds a note and the drag moves both", { { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.25, 3, 0.8f } },
            [] (Roll& r) {
                r.click (r.at (2.1, 3));
                r.drag (r.at (1.1, 0), { r.at (2.1, 1) }, shiftPress);
            },
            { { 2.0, 0.5, 1, 0.8f }, { 3.0, 0.25, 4, 0.8f } }, { 0, 1 } },
        { "the key column selects a row, shift adds one or takes it out",
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 2, 0.8f } },
            [] (Roll& r) {
                r.click (r.keyOf (0));
                r.click (r.keyOf (2), shiftPress);
                r.click (r.keyOf (0), shiftPress);
            },
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 2, 0.8f } }, { 2 } },
        { "command D copies the selection right after itself", { { 0.0, 1.0, 0, 0.8f }, { 1.0, 1.0, 2, 0.8f } },
            [] (Roll& r) {
                r.key ('a', command);
                r.key ('d', command);
            },
            { { 0.0, 1.0, 0, 0.8f }, { 1.0, 1.0, 2, 0.8f }, { 2.0, 1.0, 0, 0.8f }, { 3.0, 1.0, 2, 0.8f } }, { 2, 3 } },
        { "Delete erases the selection", { { 0.0, 1.0, 0, 0.8f }, { 1.0, 1.0, 2, 0.8f } },
            [] (Roll& r) {
                r.editor.selectRow (2, false);
                r.key (juce::KeyPress::deleteKey);
            },
            { { 0.0, 1.0, 0, 0.8f } }, {} },
        { "command Z takes a written note back", { { 0.0, 1.0, 0, 0.8f } },
            [] (Roll& r) {
                r.click (r.at (2.1, 0));
                r.key ('z', command);
            },
            { { 0.0, 1.0, 0, 0.8f } }, {} },
        { "Right moves the lead note a step after its rounded start, the rest with it",
            { { 1.1, 0.25, 0, 0.8f }, { 2.0, 0.25, 3, 0.8f } },
            [] (Roll& r) {
                r.key ('a', command);
                r.key (juce::KeyPress::rightKey);
            },
            { { 1.25, 0.25, 0, 0.8f }, { 2.15, 0.25, 3, 0.8f } }, { 0, 1 } },
        { "Up moves a row, shift an octave, command ] a step longer", { { 1.0, 0.25, 0, 0.8f } },
            [] (Roll& r) {
                r.key ('a', command);
                r.key (juce::KeyPress::upKey);
                r.key (juce::KeyPress::upKey, shift);
                r.key (']', command);
            },
            { { 1.0, 0.5, 13, 0.8f } }, { 0 } },
        { "doubling the length repeats the loop's notes", { { 1.0, 0.25, 0, 0.8f }, { 3.5, 1.0, 3, 0.8f } },
            [] (Roll& r) { r.editor.scaleLength (2.0); },
            { { 1.0, 0.25, 0, 0.8f }, { 3.5, 1.0, 3, 0.8f }, { 5.0, 0.25, 0, 0.8f }, { 7.5, 1.0, 3, 0.8f } }, {} },
        { "halving the length cuts notes across the new end, never under half a step",
            { { 1.5, 1.0, 0, 0.8f }, { 1.95, 1.0, 1, 0.8f }, { 3.0, 1.0, 2, 0.8f } },
            [] (Roll& r) { r.editor.scaleLength (0.5); },
            { { 1.5, 0.5, 0, 0.8f }, { 1.95, 0.125, 1, 0.8f }, { 3.0, 1.0, 2, 0.8f } }, {} },
        { "quantising twice at half strength moves from the recorded starts",
            { { 0.1, 0.25, 0, 0.8f }, { 1.2, 0.25, 1, 0.8f } },
            [] (Roll& r) {
                r.editor.beginQuantise ();
                r.editor.quantise (0.5f);
                r.editor.quantise (0.5f);
            },
            { { 0.05, 0.25, 0, 0.8f }, { 1.225, 0.25, 1, 0.8f } }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        forEachLayout (c.start, [&] (Roll& r, const Layout&) {
            c.act (r);
            EXPECT_TRUE (sameNotes (r.editor.noteList (), c.result)) << text (r.editor.noteList ());
            EXPECT_EQ (r.editor.selected (), c.selected);
            EXPECT_EQ (r.editor.dragging (), RollEditor::idle);
            EXPECT_EQ (r.sounding, 0) << "every release stops the audition";
            if (r.commits > 0)
            {
                EXPECT_TRUE (sameNotes (r.committed, r.editor.noteList ())) << "the last commit is what shows";
            }
        });
    }
}

TEST_F (RollEditorTest, EditsThatCannotHappenLeaveNoUndoStepOnEitherLayout)
{
    const std::vector<Note> start { { 0.0, 0.5, 0, 0.8f }, { 15.75, 0.25, 2, 0.8f } };
    struct Case
    {
        const char* edit;
        std::function<void (Roll&)> act;
    };
    const std::vector<Case> cases {
        { "command D at the edit limit",
            [] (Roll& r) {
                r.editor.selectRow (2, false);
                EXPECT_TRUE (r.key ('d', command));
            } },
        { "command D, Delete and command ] with nothing selected",
            [] (Roll& r) {
                EXPECT_TRUE (r.key ('d', command));
                EXPECT_TRUE (r.key (juce::KeyPress::deleteKey));
                EXPECT_TRUE (r.key (']', command));
            } },
        { "an undo with nothing to take back", [] (Roll& r) { r.editor.undo (); } },
        { "arrows with nothing selected are the roll's own", [] (Roll& r) { EXPECT_FALSE (r.key (juce::KeyPress::leftKey)); } },
        { "a press with command on empty space", [] (Roll& r) { r.click (r.at (2.0, 1), Mods (Mods::leftButtonModifier | Mods::commandModifier)); } },
        { "a scale by a factor that is no number", [] (Roll& r) { r.editor.scaleLength (std::nan ("")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        forEachLayout (start, [&] (Roll& r, const Layout&) {
            r.fixedLength = true; // edits reach to beat 16
            c.act (r);
            EXPECT_TRUE (sameNotes (r.editor.noteList (), start));
            EXPECT_EQ (r.editor.undoSteps (), 0u);
            EXPECT_EQ (r.commits, 0);
        });
    }
}

TEST_F (RollEditorTest, TheRollsDifferWhereTheirRulesSay)
{
    struct Expect
    {
        const char* layout;
        int value;
    };
    const auto expectFor = [] (const Layout& layout, std::vector<Expect> values) {
        for (const auto& v : values)
            if (std::string (v.layout) == layout.name)
                return v.value;
        return -1;
    };

    // A band that only touches a note's end.
    forEachLayout ({ { 1.0, 1.0, 0, 0.8f } }, [&] (Roll& r, const Layout& layout) {
        r.drag (r.at (2.0, 1), { r.at (3.0, 0) });
        EXPECT_EQ ((int)r.editor.selected ().size (), expectFor (layout, { { "strip roll", 0 }, { "edit window", 1 } }));
    });

    // A press six pixels before a note's end.
    forEachLayout ({ { 1.0, 1.0, 0, 0.8f } }, [&] (Roll& r, const Layout& layout) {
        r.editor.mouseDown (r.event ({ r.editor.view.xOfBeat (2.0) - 6, r.at (1.0, 0).y }));
        EXPECT_EQ (r.editor.dragging (), expectFor (layout, { { "strip roll", RollEditor::resizing },
                                                  { "edit window", RollEditor::moving } }));
    });

    // Left on a note at beat 0: nothing moves either way.
    forEachLayout ({ { 0.0, 0.5, 0, 0.8f } }, [&] (Roll& r, const Layout& layout) {
        r.key ('a', command);
        EXPECT_TRUE (r.key (juce::KeyPress::leftKey));
        EXPECT_DOUBLE_EQ (r.editor.noteList ()[0].start, 0.0);
        EXPECT_EQ ((int)r.editor.undoSteps (), expectFor (layout, { { "strip roll", 0 }, { "edit window", 1 } }));
        EXPECT_EQ (r.commits, expectFor (layout, { { "strip roll", 0 }, { "edit window", 1 } }));
    });

    // A note written after the end of a free-length part.
    forEachLayout ({}, [&] (Roll& r, const Layout& layout) {
        r.editor.scrollBy (4.0);
        r.click (r.at (5.1, 0));
        ASSERT_EQ (r.editor.noteList ().size (), 1u);
        EXPECT_DOUBLE_EQ (r.editor.noteList ()[0].start, 5.0);
        EXPECT_EQ ((int)r.editor.view.length, expectFor (layout, { { "strip roll", 8 }, { "edit window", 4 } }));
    });

    // Up past the top row shown.
    forEachLayout ({}, [&] (Roll& r, const Layout& layout) {
        const int top = layout.firstRow + 16;
        r.editor.replaceNotes ({ { 1.0, 0.5, top, 0.8f } });
        r.key ('a', command);
        r.key (juce::KeyPress::upKey);
        EXPECT_EQ (r.editor.noteList ()[0].pitch, top + 1);
        EXPECT_EQ (r.editor.view.firstRow - layout.firstRow,
            expectFor (layout, { { "strip roll", 0 }, { "edit window", 1 } }));
    });

    // The undo history's depth.
    forEachLayout ({}, [&] (Roll& r, const Layout& layout) {
        for (int i = 0; i < 70; ++i)
            r.click (r.at ((i % 16) * 0.25 + 0.05, i / 16));
        EXPECT_EQ ((int)r.editor.undoSteps (), expectFor (layout, { { "strip roll", 32 }, { "edit window", 64 } }));
    });
}

TEST_F (RollEditorTest, AGrabbedNoteSoundsOnceAndFollowsItsRow)
{
    forEachLayout ({ { 1.0, 0.5, 0, 0.6f } }, [&] (Roll& r, const Layout&) {
        const auto from = r.at (1.1, 0);
        r.editor.mouseDown (r.event (from));
        EXPECT_EQ (r.lastAudition, 0);
        r.editor.mouseDrag (r.event (r.at (1.1, 3), Mods::leftButtonModifier, 1, from));
        EXPECT_EQ (r.lastAudition, 3);
        EXPECT_EQ (r.sounding, 1) << "the old row stopped first";
        r.editor.mouseUp (r.event (r.at (1.1, 3), Mods::leftButtonModifier, 1, from));
        EXPECT_EQ (r.sounding, 0);
        EXPECT_EQ (r.editor.undoSteps (), 1u) << "one step for the whole drag";
    });
}

TEST_F (RollEditorTest, TheRowUnderAPointIsTheRowWhoseBandHoldsIt)
{
    // Rows of rounded heights, more rows than pixels among them: every y
    // falls in the band [rowTop, next rowTop) of the row it names.
    for (int height : { 0, 3, 20, 41, 170, 173 })
        for (int rows : { 1, 5, 6, 17, 24, 49 })
        {
            kobu::ui::RollGeometry view;
            view.area = [height] { return juce::Rectangle<int> (34, 18, 360, height); };
            view.visibleRows = rows;
            view.firstRow = -3;
            for (int y = 0; y < height + 40; ++y)
            {
                int expected = 0; // the last band starting at or above y
                while (expected < rows - 1 && y >= view.rowTop (expected + 1))
                    ++expected;
                ASSERT_EQ (view.indexOfRow (view.rowAt (y)), expected) << height << " " << rows << " " << y;
            }
        }
}
} // namespace
