/*
 * Runs the note tools on small hand-made lists and compares whole results, order included. The
 * first test is driven by tables whose rows pair a call with the notes it should return; the
 * others cover sort order, stacked starts, strumming, size caps and extreme pitches. Expected
 * values rely on the tools' own tolerance and shortest length, so changing either constant shifts
 * several rows.
 */
#include "kobu/NoteTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using kobu::Note;
using Notes = std::vector<Note>;

Note note (double start, double length, int pitch, float velocity = 0.8f)
{
    return { start, length, pitch, velocity };
}

// The size is asserted first, so the loop cannot read past the shorter list. EXPECT_NEAR fails on
// NaN, so notes with a NaN start have to be left out and checked with std::isnan.
void expectNotes (const Notes& actual, const Notes& expected)
{
    ASSERT_EQ (actual.size (), expected.size ());
    for (size_t i = 0; i < actual.size (); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (actual[i].start, expected[i].start, 1e-12);
        EXPECT_NEAR (actual[i].length, expected[i].length, 1e-12);
        EXPECT_EQ (actual[i].pitch, expected[i].pitch);
        EXPECT_FLOAT_EQ (actual[i].velocity, expected[i].velocity);
    }
}

Notes strummed (Notes n)
{
    kobu::strumNotes (n, 0.035);
    return n;
}

std::array<Notes, 8> kicksOnly (Notes kicks)
{
    std::array<Notes, 8> lanes;
    lanes[0] = std::move (kicks);
    return lanes;
}
} // namespace

// The edge rows of every tool, one table each.
TEST (NoteTools, EdgeRows)
{
    // Counts become 1, 2, 4 or 8, rounding down in between; zero and negative input gives 1.
    const std::pair<int, int> bars[]
        = { { 0, 1 }, { 3, 2 }, { 5, 4 }, { 7, 4 }, { 8, 8 }, { 100, 8 }, { -3, 1 } };
    for (const auto& [in, out] : bars)
        EXPECT_EQ (kobu::roundBars (in), out) << in;

    // Both ends of the range are covered: around 0, -12 and 23 stay while -13 and 24 move. Around
    // 5 the upper limit is 29, so 35 drops one octave to 23.
    const std::array<int, 3> folds[] = { { -13, 0, -1 }, { -25, 0, -1 }, { 24, 0, 12 }, { 23, 0, 23 },
        { 35, 5, 23 }, { -12, 0, -12 }, { 500, 0, 20 } };
    for (const auto& [pitch, centre, out] : folds)
        EXPECT_EQ (kobu::foldPitch (pitch, centre), out) << pitch << " around " << centre;

    struct NoteRow
    {
        const char* what;
        std::function<Notes ()> run;
        Notes expected;
    };
    const NoteRow rows[] = {
        { "strum C-E-G given as G, C, E",
            [] {
                // Equal starts are ordered by pitch before the delays of 0, 0.035 and 0.07, and
                // each length shrinks by its delay, so all three still end at beat 2.
                return strummed ({ note (1, 1, 67), note (1, 1, 60), note (1, 1, 64) });
            },
            { note (1, 1, 60), note (1.035, 0.965, 64), note (1.07, 0.93, 67) } },
        { "strum: the fourth note of a group keeps the shortest length",
            [] {
                // The fourth delay is 3 * 0.035 = 0.105, which would leave a length of -0.055, so
                // the minimum of 1/32 takes over.
                return strummed ({ note (0, 1, 1), note (0, 1, 2), note (0, 1, 3), note (0, 0.05, 4) });
            },
            { note (0, 1, 1), note (0.035, 0.965, 2), note (0.07, 0.93, 3), note (0.105, 1.0 / 32, 4) } },
        { "strum: a group is measured from its first note",
            [] {
                // 0.02 is close to 0.01 but too far from 0.0, so only the first two form a group.
                // Pitch 3 is the lower and keeps its start at 0.01, while pitch 5 moves to 0.035.
                return strummed ({ note (0.0, 1, 5), note (0.01, 1, 3), note (0.02, 1, 1) });
            },
            { note (0.01, 1, 3), note (0.035, 0.965, 5), note (0.02, 1, 1) } },
        { "fit a bass part in A",
            [] {
                // The median 16 moves down an octave to 4, making the notes 0, 4 and 7; key 9 has
                // its centre at -3, which gives -3, 1 and 4.
                return kobu::fitPartNotes ({ note (0, 1, 12), note (1, 1, 16), note (2, 1, 19) }, 11, 4, 9);
            },
            { note (0, 1, -3), note (1, 1, 1), note (2, 1, 4) } },
        { "fit over 3 bars keeps 2 bars and clamps lengths to them",
            [] {
                // Three bars round down to two, a span of 8 beats. A start of exactly 8 is already
                // outside, and the length of 20 is cut to 8.
                return kobu::fitPartNotes (
                    { note (7.5, 20, 0), note (8, 1, 0), note (-0.5, 1, 0) }, 0, 3, -1);
            },
            { note (7.5, 8, 0) } },
        { "fit a chords part keeps the lowest note of each onset",
            []
            {
                // The lowest notes are 0 and 5. Their lower median is 0, so nothing shifts and the
                // centre of key 0 adds nothing.
                return kobu::fitPartNotes ({ note (0, 1, 0), note (0, 1, 4), note (0, 1, 7), note (2, 1, 5),
                                               note (2, 1, 9), note (2, 1, 12) },
                    13, 1, 0);
            },
            { note (0, 1, 0), note (2, 1, 5) } },
        { "fit clamps velocity and short or NaN lengths; drums get pitch 0",
            [] {
                // The NaN length becomes 0.25 and 0.001 becomes 1/32. The notes are given out of
                // order to show that the result is sorted.
                return kobu::fitPartNotes (
                    { note (1, 0.001, 40, 3.0f), note (0, std::nan (""), 38, -1.0f) }, 2, 1, -1);
            },
            { note (0, 0.25, 0, 0.0f), note (1, 1.0 / 32, 0, 1.0f) } },
        { "lanes: two kicks 0.01 apart merge at the louder velocity",
            [] {
                // The merged hit keeps the first one's start and length; only the velocity comes
                // from the second.
                return kobu::lanesToNotes (
                    kicksOnly ({ note (1, 0.25, 36, 0.5f), note (1.01, 0.25, 36, 0.9f) }), 1);
            },
            { note (1, 0.25, 0, 0.9f) } },
        { "lanes: pads become pitch rows, sorted by start then pad",
            []
            {
                // The written pitches 36, 38 and 49 disappear, and the notes carry lane numbers 0,
                // 1 and 7 instead.
                std::array<Notes, 8> lanes;
                lanes[1] = { note (1, 0.25, 38) };
                lanes[0] = { note (0, 0.25, 36), note (1, 0.25, 36) };
                lanes[7] = { note (0, 0.25, 49) };
                return kobu::lanesToNotes (lanes, 1);
            },
            { note (0, 0.25, 0), note (0, 0.25, 7), note (1, 0.25, 0), note (1, 0.25, 1) } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        expectNotes (row.run (), row.expected);
    }

    // Rejected are "F/A" for its slash, "Csus4add9" for a quality of eight characters, "Hm" for
    // its root and the lone tab for being blank.
    const std::vector<std::string> symbols { "  c#Maj7 ", "bb", "Am7b5", "F/A", "Csus4add9", "Hm", "\t", "G#",
        "e" };
    EXPECT_EQ (
        kobu::cleanChordSymbols (symbols), (std::vector<std::string> { "C#maj7", "Bb", "Am7b5", "G#", "E" }));
    // Repeats are not removed, so twelve equal symbols fill the limit of eight.
    const std::vector<std::string> twelve (12, "Dm7");
    EXPECT_EQ (kobu::cleanChordSymbols (twelve).size (), 8u);
}

TEST (NoteTools, SortsAreStableAndPutNaNStartsLast)
{
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    // The last two notes differ only in length, so their order in each result shows whether the
    // sort is stable.
    Notes n { note (nan, 1, 1), note (2, 1, 5), note (1, 1, 5), note (1, 1, 3), note (1, 0.5, 3) };

    Notes byStart = n;
    kobu::sortNotes (byStart, kobu::NoteOrder::byStart);
    expectNotes ({ byStart.begin (), byStart.end () - 1 },
        { note (1, 1, 5), note (1, 1, 3), note (1, 0.5, 3), note (2, 1, 5) });
    EXPECT_TRUE (std::isnan (byStart.back ().start));

    Notes byStartThenPitch = n;
    kobu::sortNotes (byStartThenPitch, kobu::NoteOrder::byStartThenPitch);
    expectNotes ({ byStartThenPitch.begin (), byStartThenPitch.end () - 1 },
        { note (1, 1, 3), note (1, 0.5, 3), note (1, 1, 5), note (2, 1, 5) });

    Notes byPitchThenStart = n;
    kobu::sortNotes (byPitchThenStart, kobu::NoteOrder::byPitchThenStart);
    EXPECT_TRUE (std::isnan (byPitchThenStart[0].start)); // pitch 1 first, whatever its start
    expectNotes ({ byPitchThenStart.begin () + 1, byPitchThenStart.end () },
        { note (1, 1, 3), note (1, 0.5, 3), note (1, 1, 5), note (2, 1, 5) });

    Notes byPitch = n;
    kobu::sortNotes (byPitch, kobu::NoteOrder::byPitch);
    // The 5 at beat 2 stays ahead of the 5 at beat 1, as given, because this order ignores the
    // start.
    expectNotes ({ byPitch.begin () + 1, byPitch.end () },
        { note (1, 1, 3), note (1, 0.5, 3), note (2, 1, 5), note (1, 1, 5) });
}

TEST (NoteTools, StackedNotesLookAtEveryPair)
{
    EXPECT_FALSE (kobu::hasStackedNotes ({}));
    EXPECT_FALSE (kobu::hasStackedNotes ({ note (0, 1, 0) }));
    // The close pair is first and last in the list, so comparing neighbours without sorting would
    // miss it.
    EXPECT_TRUE (kobu::hasStackedNotes ({ note (0, 1, 0), note (3, 1, 0), note (0.01, 1, 0) }));
    // 1/64 apart is just too far to count as stacked, and the NaN start matches nothing.
    EXPECT_FALSE (
        kobu::hasStackedNotes ({ note (0, 1, 0), note (1.0 / 64, 1, 0), note (std::nan (""), 1, 0) }));
}

TEST (NoteTools, StrumPartSortsAgainAndBadSpacingDoesNothing)
{
    Notes chord { note (0, 1, 64), note (0, 1, 60), note (0.1, 1, 40) };
    // The 64 stands before the 60, so a call that only reordered the chord by pitch would show up
    // as well.
    Notes untouched = chord;
    kobu::strumNotes (untouched, 0.0);
    kobu::strumNotes (untouched, std::nan (""));
    expectNotes (untouched, chord);

    kobu::strumPart (chord, 0.2); // 64 moves to 0.2, past the note at 0.1
    expectNotes (chord, { note (0, 1, 60), note (0.1, 1, 40), note (0.2, 0.8, 64) });
}

TEST (NoteTools, FittedAndMergedPartsAreCapped)
{
    Notes many;
    // The last start is 29.95, inside the 32 beats of eight bars, so only the cap can shorten the
    // result.
    for (int i = 0; i < 600; ++i)
        many.push_back (note (i * 0.05, 0.05, i % 12));
    EXPECT_EQ (kobu::fitPartNotes (many, 14, 8, 0).size (), 256u);

    std::array<Notes, 8> lanes;
    // 800 hits, eight on every quarter beat. They are cut after sorting by start, so 512 / 8 = 64
    // whole steps remain and the last starts at 63 * 0.25.
    for (auto& lane : lanes)
        for (int i = 0; i < 100; ++i)
            lane.push_back (note (i * 0.25, 0.25, 0));
    const auto kit = kobu::lanesToNotes (lanes, 8);
    ASSERT_EQ (kit.size (), 512u);
    EXPECT_EQ (kit[0].pitch, 0);
    EXPECT_EQ (kit[7].pitch, 7);
    EXPECT_DOUBLE_EQ (kit.back ().start, 63 * 0.25);
}

TEST (NoteTools, ExtremePitchesStayInTheRegister)
{
    // The median is 0, so there is no shift, and the two extremes are brought into the range
    // around centre 2, which runs from -10 to 25.
    const auto out
        = kobu::fitPartNotes ({ note (0, 1, std::numeric_limits<int32_t>::max ()),
                                  note (1, 1, std::numeric_limits<int32_t>::min ()), note (2, 1, 0) },
            11, 1, 2);
    ASSERT_EQ (out.size (), 3u);
    for (const auto& n : out)
    {
        EXPECT_GE (n.pitch, 2 - 12);
        EXPECT_LE (n.pitch, 2 + 23);
    }
    // centre + 24 does not fit in 32 bits here. The pitch equals the centre, so it has to come
    // back unchanged.
    EXPECT_EQ (kobu::foldPitch (std::numeric_limits<int32_t>::max (), std::numeric_limits<int32_t>::max ()),
        std::numeric_limits<int32_t>::max ());
}
