#include "NoteOps.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using kobu::Note;
using kobu::ui::NoteSelection;
using kobu::ui::NoteSnapshot;
namespace noteops = kobu::ui::noteops;

bool same (const std::vector<Note>& a, const std::vector<Note>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].pitch != b[i].pitch
            || a[i].velocity != b[i].velocity)
            return false;
    return true;
}

// --- moving ---------------------------------------------------------------------

TEST (NoteOps, MoveSelectionClampsTheWholeSelectionTogether)
{
    struct Case
    {
        const char* name;
        std::vector<Note> notes;
        NoteSelection selection;
        double beats;
        int rows;
        bool moved;
        double startShift; // applied to every selected note
        int rowShift;
    };
    const double limit = 16.0;
    const int lo = 0, hi = 24;
    const std::vector<Case> cases {
        { "earliest at beat 1 moved by -3 moves by -1", { { 1, 1, 5, 0.5f }, { 3, 1, 7, 0.6f } }, { 0, 1 }, -3, 0,
          true, -1, 0 },
        { "a note 2 beats before the limit stops a +10 move at +2", { { 4, 2, 5, 0.5f }, { 10, 4, 6, 0.5f } },
          { 0, 1 }, 10, 0, true, 2, 0 },
        { "rows stop where the highest selected note meets the top row", { { 0, 1, 20, 1 }, { 1, 1, 10, 1 } },
          { 0, 1 }, 0, 7, true, 0, 4 },
        { "and where the lowest meets the bottom row", { { 0, 1, 3, 1 }, { 1, 1, 10, 1 } }, { 0, 1 }, 0, -9, true,
          0, -3 },
        { "a move of nothing", { { 2, 1, 5, 1 } }, { 0 }, 0, 0, false, 0, 0 },
        { "a move clamped away entirely", { { 0, 1, 24, 1 } }, { 0 }, -2, 3, false, 0, 0 },
        { "an empty selection", { { 2, 1, 5, 1 } }, {}, 1, 1, false, 0, 0 },
        { "only indices outside the list", { { 2, 1, 5, 1 } }, { -1, 1, 7 }, 1, 1, false, 0, 0 },
        { "bad indices beside a good one are skipped", { { 2, 1, 5, 1 }, { 6, 1, 9, 1 } }, { -4, 1, 9 }, 1, 1, true,
          1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto notes = c.notes;
        EXPECT_EQ (noteops::moveSelection (notes, c.selection, c.beats, c.rows, limit, lo, hi), c.moved);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const bool selected = c.moved && c.selection.count ((int) i) != 0;
            EXPECT_DOUBLE_EQ (notes[i].start, c.notes[i].start + (selected ? c.startShift : 0.0)) << i;
            EXPECT_EQ (notes[i].pitch, c.notes[i].pitch + (selected ? c.rowShift : 0)) << i;
            EXPECT_EQ (notes[i].length, c.notes[i].length) << "lengths never change";
            EXPECT_EQ (notes[i].velocity, c.notes[i].velocity) << "velocities never change";
        }
    }
}

// --- resizing -------------------------------------------------------------------

TEST (NoteOps, ResizingKeepsHalfAStepAtLeastAndStopsAtTheLimit)
{
    struct Case
    {
        const char* name;
        Note note;
        double delta;
        double expected;
    };
    const double step = 0.25, limit = 8.0;
    for (const auto& c : { Case { "a negative length gives half a step", { 1, 0.5, 0, 1 }, -2.0, 0.125 },
                           Case { "a small positive one keeps it", { 1, 0.5, 0, 1 }, -0.4, 0.125 },
                           Case { "an ordinary growth", { 1, 0.5, 0, 1 }, 0.75, 1.25 },
                           Case { "past the limit the note ends there", { 6, 1, 0, 1 }, 5.0, 2.0 },
                           Case { "one step short of the limit", { 7.75, 0.05, 0, 1 }, 3.0, 0.25 },
                           Case { "less than half a step short ends at the limit", { 7.9375, 0.05, 0, 1 }, 3.0, 0.0625 },
                           Case { "shrunk there it still ends at the limit", { 7.9375, 0.05, 0, 1 }, -1.0, 0.0625 },
                           Case { "past the limit it keeps half a step", { 8.0, 0.5, 0, 1 }, 1.0, 0.125 } })
    {
        SCOPED_TRACE (c.name);
        std::vector<Note> notes { c.note };
        noteops::resizeSelection (notes, { 0, 5, -1 }, c.delta, step, limit);
        EXPECT_DOUBLE_EQ (notes[0].length, c.expected);

        notes = { c.note };
        noteops::resizeFromSnapshot (notes, { { 0, c.note.length }, { 3, 9.0 } }, c.delta, step, limit);
        EXPECT_DOUBLE_EQ (notes[0].length, c.expected) << "from the snapshot: the same rule";
    }
}

TEST (NoteOps, ResizeFromSnapshotTwiceWithOneDeltaEqualsOnce)
{
    std::vector<Note> notes { { 0, 1, 0, 1 }, { 2, 0.5, 3, 1 } };
    const NoteSnapshot lengths { { 0, 1.0 }, { 1, 0.5 } };
    noteops::resizeFromSnapshot (notes, lengths, 0.75, 0.25, 16);
    const auto once = notes;
    noteops::resizeFromSnapshot (notes, lengths, 0.75, 0.25, 16);
    EXPECT_TRUE (same (notes, once));
    EXPECT_DOUBLE_EQ (notes[0].length, 1.75);

    noteops::resizeSelection (notes, { 0 }, 0.75, 0.25, 16);
    EXPECT_DOUBLE_EQ (notes[0].length, 2.5) << "the direct resize works from the current length";
}

// --- duplicating and deleting ------------------------------------------------------

TEST (NoteOps, DuplicateSelectionPlacesCopiesAfterTheSelectionWhereThereIsRoom)
{
    struct Case
    {
        double limit;
        bool made;
        double shift;
    };
    for (const auto c : { Case { 16, true, 4 }, Case { 6, true, 2 }, Case { 4, false, 0 } })
    {
        SCOPED_TRACE (c.limit);
        std::vector<Note> notes { { 0, 1, 5, 0.4f }, { 9, 1, 1, 1 }, { 3, 1, 7, 0.9f } };
        const auto before = notes;
        NoteSelection selection { 0, 2, 11 };
        EXPECT_EQ (noteops::duplicateSelection (notes, selection, c.limit, 100.0), c.made);
        if (! c.made)
        {
            EXPECT_TRUE (same (notes, before));
            EXPECT_EQ (selection, (NoteSelection { 0, 2, 11 }));
            continue;
        }
        ASSERT_EQ (notes.size(), 5u);
        EXPECT_EQ (selection, (NoteSelection { 3, 4 })) << "the copies are selected";
        EXPECT_DOUBLE_EQ (notes[3].start, 0 + c.shift);
        EXPECT_EQ (notes[3].pitch, 5);
        EXPECT_EQ (notes[3].velocity, 0.4f);
        EXPECT_DOUBLE_EQ (notes[4].start, 3 + c.shift);
        EXPECT_EQ (notes[4].pitch, 7);
    }
}

TEST (NoteOps, DuplicateSelectionCountsTheEarliestStartFromTheBound)
{
    std::vector<Note> notes { { 4, 1, 0, 1 } };
    NoteSelection selection { 0 };
    ASSERT_TRUE (noteops::duplicateSelection (notes, selection, 16, 2.0));
    EXPECT_DOUBLE_EQ (notes[1].start, 4 + 3) << "the span is measured from the bound at beat 2";
}

TEST (NoteOps, DeleteSelectionErasesInOrderAndClearsTheSelection)
{
    std::vector<Note> notes;
    for (int i = 0; i < 5; ++i)
        notes.push_back ({ (double) i, 1, i, 1 });
    NoteSelection selection { -2, 1, 3, 5, 40 };
    EXPECT_TRUE (noteops::deleteSelection (notes, selection));
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].pitch, 0);
    EXPECT_EQ (notes[1].pitch, 2);
    EXPECT_EQ (notes[2].pitch, 4);
    EXPECT_TRUE (selection.empty());
    EXPECT_FALSE (noteops::deleteSelection (notes, selection));
    EXPECT_EQ (notes.size(), 3u);
}

// --- quantising and repeating ------------------------------------------------------

TEST (NoteOps, QuantiseStartsWorksFromTheSnapshotAtAnyStrength)
{
    struct Case
    {
        float strength;
        double first, second;
    };
    for (const auto c : { Case { 1.0f, 0.0, 0.5 }, Case { 0.5f, 0.05, 0.45 }, Case { 0.0f, 0.1, 0.4 },
                          Case { 3.0f, 0.0, 0.5 }, Case { -1.0f, 0.1, 0.4 } })
    {
        SCOPED_TRACE (c.strength);
        std::vector<Note> notes { { 0.3, 0.25, 0, 1 }, { 0.3, 0.25, 1, 1 } }; // already moved once
        noteops::quantiseStarts (notes, { { 0, 0.1 }, { 1, 0.4 }, { 7, 1.0 } }, c.strength, 0.25, 16);
        EXPECT_NEAR (notes[0].start, c.first, 1e-12);
        EXPECT_NEAR (notes[1].start, c.second, 1e-12);
    }
}

TEST (NoteOps, QuantiseStartsKeepsNotesInsideTheLimit)
{
    std::vector<Note> notes { { 0, 1.5, 0, 1 } };
    noteops::quantiseStarts (notes, { { 0, 15.9 } }, 1.0f, 1.0, 16);
    EXPECT_DOUBLE_EQ (notes[0].start, 14.5);
}

TEST (NoteOps, RepeatRangeCopiesOneSpanOnceAndSkipsTakenPlaces)
{
    std::vector<Note> bar;
    for (int i = 0; i < 4; ++i)
        bar.push_back ({ (double) i, 0.5, i, 1 });
    noteops::repeatRange (bar, 0, 4, 8);
    ASSERT_EQ (bar.size(), 8u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ (bar[(size_t) i + 4].start, i + 4.0);
        EXPECT_EQ (bar[(size_t) i + 4].pitch, i);
    }
    noteops::repeatRange (bar, 0, 4, 8);
    EXPECT_EQ (bar.size(), 8u) << "a second call adds nothing";

    std::vector<Note> notes { { 0, 1, 0, 1 }, { 2, 1, 1, 1 }, { 3.5, 1, 2, 1 }, { 6, 1, 1, 1 },
                              { 4.0000005, 1, 0, 1 }, { 4, 1, 3, 1 } };
    noteops::repeatRange (notes, 0, 4, 8);
    // The note at 0 lands on the row-0 note at 4.0000005 (within 1e-6): not
    // copied; 2 -> 6 lands on the row-1 note at 6: not copied; 3.5 -> 7.5 is.
    ASSERT_EQ (notes.size(), 7u);
    EXPECT_DOUBLE_EQ (notes[6].start, 7.5);
    EXPECT_EQ (notes[6].pitch, 2);

    noteops::repeatRange (notes, 0, 4, 8);
    EXPECT_EQ (notes.size(), 7u) << "a second call adds nothing";

    std::vector<Note> edge { { 3, 1, 0, 1 } };
    noteops::repeatRange (edge, 0, 4, 7);
    EXPECT_EQ (edge.size(), 1u) << "a copy at from + total is not appended";
    noteops::repeatRange (edge, 0, 4, 7.5);
    EXPECT_EQ (edge.size(), 2u);
}

// --- properties over random lists -------------------------------------------------

struct RandomEdits
{
    std::mt19937 rng { 20261227u };

    double uniform (double a, double b) { return std::uniform_real_distribution<double> (a, b) (rng); }
    int integer (int a, int b) { return std::uniform_int_distribution<int> (a, b) (rng); }

    std::vector<Note> notes (double limit, int lo, int hi)
    {
        std::vector<Note> out ((size_t) integer (0, 12));
        for (auto& n : out)
        {
            n.length = uniform (0.05, limit / 4);
            n.start = uniform (0, limit - n.length);
            n.pitch = integer (lo, hi);
            n.velocity = (float) uniform (0, 1);
        }
        return out;
    }

    NoteSelection selection (size_t size)
    {
        NoteSelection out;
        for (int k = integer (0, 6); k > 0; --k)
            out.insert (integer (-2, (int) size + 2));
        return out;
    }
};

TEST (NoteOps, RandomEditsKeepNotesInsideTheLimitAndRows)
{
    RandomEdits r;
    for (int round = 0; round < 2000; ++round)
    {
        const double limit = r.uniform (4, 64);
        const int lo = r.integer (-24, 0), hi = r.integer (1, 36);
        auto notes = r.notes (limit, lo, hi);
        const auto selection = r.selection (notes.size());
        const auto before = notes;
        const bool moved
            = noteops::moveSelection (notes, selection, r.uniform (-80, 80), r.integer (-60, 60), limit, lo, hi);
        if (! moved)
        {
            ASSERT_TRUE (same (notes, before)) << round;
        }
        for (int i : selection)
        {
            if (i < 0 || i >= (int) notes.size())
                continue;
            const auto& n = notes[(size_t) i];
            ASSERT_GE (n.start, -1e-9) << round;
            ASSERT_LE (n.start + n.length, limit + 1e-9) << round;
            ASSERT_GE (n.pitch, lo) << round;
            ASSERT_LE (n.pitch, hi) << round;
        }
    }
}

TEST (NoteOps, RandomQuantisingDependsOnlyOnTheSnapshot)
{
    RandomEdits r;
    for (int round = 0; round < 2000; ++round)
    {
        const double limit = r.uniform (4, 64);
        const double step = std::pow (2.0, r.integer (-4, 1));
        auto notes = r.notes (limit, 0, 12);
        NoteSnapshot starts;
        for (int i : r.selection (notes.size()))
            starts.push_back ({ i, i >= 0 && i < (int) notes.size() ? notes[(size_t) i].start : 0.0 });
        const float first = (float) r.uniform (-0.5, 1.5), second = (float) r.uniform (-0.5, 1.5);

        auto alone = notes;
        noteops::quantiseStarts (alone, starts, second, step, limit);
        noteops::quantiseStarts (notes, starts, first, step, limit);
        noteops::quantiseStarts (notes, starts, second, step, limit);
        ASSERT_TRUE (same (notes, alone)) << round;
        for (const auto& n : notes)
        {
            ASSERT_GE (n.start, 0.0) << round;
            ASSERT_LE (n.start, std::max (0.0, limit - n.length) + 1e-9) << round;
        }
    }
}

TEST (NoteOps, RandomDuplicatesLeaveTheOriginalsAndSelectExactlyTheCopies)
{
    RandomEdits r;
    for (int round = 0; round < 2000; ++round)
    {
        const double limit = r.uniform (4, 64);
        auto notes = r.notes (limit, 0, 12);
        auto selection = r.selection (notes.size());
        const auto before = notes;
        const auto selectedBefore = selection;
        const bool made = noteops::duplicateSelection (notes, selection, limit, r.uniform (0, limit));
        ASSERT_TRUE (same (std::vector<Note> (notes.begin(), notes.begin() + (std::ptrdiff_t) before.size()), before))
            << round;
        if (! made)
        {
            ASSERT_EQ (notes.size(), before.size()) << round;
            ASSERT_EQ (selection, selectedBefore) << round;
            continue;
        }
        NoteSelection appended;
        for (size_t i = before.size(); i < notes.size(); ++i)
            appended.insert ((int) i);
        ASSERT_FALSE (appended.empty()) << round;
        ASSERT_EQ (selection, appended) << round;
    }
}

// --- keys, names and the velocity bar --------------------------------------------

TEST (NoteOps, BlackKeysAndNoteNames)
{
    for (int pitch = -13; pitch <= 13; ++pitch)
    {
        const int pc = ((pitch % 12) + 12) % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        EXPECT_EQ (kobu::ui::isBlackKey (pitch), black) << pitch;
    }
    struct Case
    {
        int pitch;
        const char* name;
    };
    for (const auto c : { Case { 0, "C0" }, Case { 13, "C#1" }, Case { -1, "B-1" }, Case { -12, "C-1" },
                          Case { -13, "B-2" }, Case { 60, "C5" }, Case { 11, "B0" } })
        EXPECT_EQ (kobu::ui::noteName (c.pitch), juce::String (c.name)) << c.pitch;
}

class VelocityBar : public kobu::test::UiTest
{
protected:
    juce::Image draw (juce::Rectangle<int> note, float velocity, float alpha)
    {
        juce::Image image (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        kobu::ui::drawVelocityBar (g, note, velocity, alpha);
        return image;
    }

    // The image keeps premultiplied pixels, so a colour read back at partial
    // alpha may be a step or two off in each channel.
    static bool near (juce::Colour c, juce::Colour expected)
    {
        return std::abs (c.getRed() - expected.getRed()) <= 2 && std::abs (c.getGreen() - expected.getGreen()) <= 2
            && std::abs (c.getBlue() - expected.getBlue()) <= 2;
    }

    static int painted (const juce::Image& image)
    {
        return kobu::test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; });
    }
};

TEST_F (VelocityBar, NothingInANoteTooNarrowOrTooFlat)
{
    EXPECT_EQ (painted (draw ({ 5, 5, 4, 10 }, 1.0f, 1.0f)), 0);
    EXPECT_EQ (painted (draw ({ 5, 5, 20, 2 }, 1.0f, 1.0f)), 0);
    EXPECT_GT (painted (draw ({ 5, 5, 5, 3 }, 1.0f, 1.0f)), 0);
}

TEST_F (VelocityBar, HalfVelocityDrawsNinePixelsInTheContrastColourOverAShadow)
{
    for (int m : { 0, 1 })
    {
        SCOPED_TRACE (m == 0 ? "DARK" : "LIGHT");
        useMode (m);
        const juce::Colour contrast (m == 0 ? 0xffffffffu : 0xff0a0810u);
        ASSERT_EQ (theme::contrast, contrast);
        const auto image = draw ({ 6, 7, 20, 10 }, 0.5f, 1.0f);
        const juce::Rectangle<int> bar { 7, 11, 9, 2 };
        const juce::Rectangle<int> shadow { 7, 13, 9, 1 };
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = bar.getY(); y < bar.getBottom(); ++y)
            for (int x = bar.getX(); x < bar.getRight(); ++x)
            {
                const auto c = data.getPixelColour (x, y);
                EXPECT_EQ (c.getAlpha(), 242) << "0.95 of full" << x << "," << y;
                EXPECT_TRUE (near (c, contrast)) << c.toString() << " at " << x << "," << y;
            }
        for (int x = shadow.getX(); x < shadow.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, shadow.getY());
            EXPECT_EQ (c.getAlpha(), 89) << "0.35 of full";
            EXPECT_TRUE (near (c, juce::Colour (0xff000000))) << c.toString() << " at " << x;
        }
        EXPECT_EQ (painted (image), 9 * 2 + 9) << "nothing outside the bar and its shadow";
    }
}

TEST_F (VelocityBar, LengthAndThicknessFollowTheNote)
{
    struct Case
    {
        juce::Rectangle<int> note;
        float velocity;
        int pixels;
    };
    for (const auto c : { Case { { 0, 0, 20, 10 }, 1.0f, 18 * 2 + 18 }, // the whole inner width
                          Case { { 0, 0, 20, 10 }, 0.0f, 1 * 2 + 1 },   // never below one pixel
                          Case { { 0, 0, 20, 10 }, 7.0f, 18 * 2 + 18 }, // clamped
                          Case { { 0, 0, 12, 6 }, 0.5f, 5 + 5 } })      // under 8 high: one pixel thick
    {
        EXPECT_EQ (painted (draw (c.note, c.velocity, 1.0f)), c.pixels) << c.note.toString() << " " << c.velocity;
    }
}
} // namespace
