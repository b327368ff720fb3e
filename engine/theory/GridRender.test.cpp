/*
 * Checks how renderDegrees turns the steps of a DegreePart into pitched notes over a ChordTrack,
 * and how degreesAfterEdit turns edited notes back into steps. Small helpers build the inputs, and
 * played strips a loop to start, length and pitch so that a whole result can be compared at once.
 * Pitches are semitones with C at 0, so 7 is the G above it and -5 the G below. Times are
 * multiples of a quarter beat, which doubles hold exactly, so they are compared without a
 * tolerance.
 */
#include "kobu/harmony/GridRender.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace kobu::harmony;
using kobu::Note;
using K = DegreeKind;

const Key kCMajor { 0, 0, 1.0f, 1 };

// The -1 in the last slot names no separate bass, which leaves the root as the bass.
ChordSpan chord (double start, double beats, int root, const char* quality = "M")
{
    return ChordSpan { start, beats, root, quality, -1 };
}

DegreeNote step (double start, double length, K kind, int degree = 1, int octave = 0, bool follows = true)
{
    return DegreeNote { start, length, 0.8f, kind, degree, octave, 0, follows };
}

DegreePart partOf (double lengthBeats, std::vector<DegreeNote> steps)
{
    DegreePart p;
    p.lengthBeats = lengthBeats;
    p.notes = std::move (steps);
    return p;
}

// wideRegister keeps the octave folding shown in RegisterFold away, so expected pitches are plain
// sums.
DegreeRenderOptions wide()
{
    DegreeRenderOptions o;
    o.polyphonic = true;
    o.wideRegister = true;
    return o;
}

using Played = std::tuple<double, double, int>;  // start, length, pitch

std::vector<Played> played (const NoteLoop& loop)
{
    std::vector<Played> out;
    for (const auto& n : loop.notes)
        out.emplace_back (n.start, n.length, n.pitch);
    return out;
}

const ChordTrack kCThenF { 8, { chord (0, 4, 0), chord (4, 4, 5) }, kCMajor };

TEST (RenderDegrees, AOneBarPartRepeatsOverTheTrack)
{
    // The 4-beat part fits twice into the 8-beat track, and each pass reads the chord under it.
    const auto loop = renderDegrees (partOf (4, { step (0, 4, K::Degree, 1) }), kCThenF, 1, wide());
    EXPECT_EQ (loop.lengthBeats, 8.0);
    EXPECT_EQ (played (loop), (std::vector<Played> { { 0, 4, 0 }, { 4, 4, 5 } }));
}

TEST (RenderDegrees, HeldStepsSplitAtChordChangesAndHoldCommonTones)
{
    // Degree 5 is a fifth over the root of the moment: 0 + 7 = 7, then 5 + 7 = 12.
    EXPECT_EQ (played (renderDegrees (partOf (8, { step (0, 8, K::Degree, 5) }), kCThenF, 1, wide())),
               (std::vector<Played> { { 0, 4, 7 }, { 4, 4, 12 } }));

    const ChordTrack cThenAm { 8, { chord (0, 4, 0), chord (4, 4, 9, "m") }, kCMajor };
    const auto whole = partOf (8, { step (0, 8, K::Chord) });
    // C is voiced -5, 0, 4 and A minor -3, 0, 4. The shared 0 and 4 run through all 8 beats
    // instead of being struck again; the -5 gives way to -3 at beat 4.
    EXPECT_EQ (played (renderDegrees (whole, cThenAm, 1, wide())),
               (std::vector<Played> { { 0, 4, -5 }, { 0, 8, 0 }, { 0, 8, 4 }, { 4, 4, -3 } }));

    auto noSplit = wide();
    noSplit.noSplit = true;
    EXPECT_EQ (played (renderDegrees (whole, cThenAm, 1, noSplit)),
               (std::vector<Played> { { 0, 8, -5 }, { 0, 8, 0 }, { 0, 8, 4 } }));

    auto derived = whole;
    derived.notes[0].follows = false;
    EXPECT_EQ (renderDegrees (derived, cThenAm, 1, wide()).notes.size(), 3u) << "a derived step never splits";
}

TEST (RenderDegrees, AnticipationOfTheComingChord)
{
    const auto at = [&] (double start, const DegreeRenderOptions& o) {
        return played (renderDegrees (partOf (8, { step (start, 1, K::Degree, 1) }), kCThenF, 1, o));
    };
    // The step starts half a beat before the change and lasts past it, so it takes the F root for
    // its full beat.
    EXPECT_EQ (at (3.5, wide()), (std::vector<Played> { { 3.5, 1, 5 } }));
    auto steady = wide();
    steady.noAnticipation = true;
    EXPECT_EQ (at (3.5, steady), (std::vector<Played> { { 3.5, 0.5, 0 }, { 4, 0.5, 5 } }));
    steady.noSplit = true;
    EXPECT_EQ (at (3.5, steady), (std::vector<Played> { { 3.5, 1, 0 } }));
    // Three quarters of a beat ahead is too early to anticipate, so the step is cut at beat 4
    // instead.
    EXPECT_EQ (at (3.25, wide()), (std::vector<Played> { { 3.25, 0.75, 0 }, { 4, 0.25, 5 } }));
}

TEST (RenderDegrees, ApproachesLeadIntoTheNextBass)
{
    const ChordTrack cThenG { 8, { chord (0, 4, 0), chord (4, 4, 7) }, kCMajor };
    const auto part = partOf (8, { step (3.75, 0.25, K::ApproachBelow) });
    // The coming G is at 7, so the approach is 7 - 1 = 6. With 0 as the third argument the target
    // is the G at -5, which gives -6.
    EXPECT_EQ (renderDegrees (part, cThenG, 2, wide()).notes.at (0).pitch, 6);
    EXPECT_EQ (renderDegrees (part, cThenG, 0, wide()).notes.at (0).pitch, -6);
    const auto above = partOf (8, { step (3.75, 0.25, K::ApproachAbove) });
    EXPECT_EQ (renderDegrees (above, cThenG, 2, wide()).notes.at (0).pitch, 8);
}

TEST (RenderDegrees, BassLeadsTakeTheOctaveThatMovesLeast)
{
    const ChordTrack cThenG { 8, { chord (0, 4, 0), chord (4, 4, 7) }, kCMajor };
    const auto part = partOf (8, { step (0, 1, K::Bass), step (2, 1, K::Degree, 5), step (4, 1, K::Bass) });
    // From the opening 0, the G at -5 is 5 away and the G at 7 is 7 away, so the lower one wins.
    // The last Bass step then repeats that -5.
    EXPECT_EQ (played (renderDegrees (part, cThenG, 0, wide())),
               (std::vector<Played> { { 0, 1, 0 }, { 2, 1, -5 }, { 4, 1, -5 } }));
    // Without anchors nothing moves: a lone lead keeps its pitch.
    EXPECT_EQ (renderDegrees (partOf (8, { step (2, 1, K::Degree, 5) }), cThenG, 0, wide()).notes.at (0).pitch, 7);
}

TEST (RenderDegrees, ColourAndPassingTonesSitBetweenTheirNeighbours)
{
    const ChordTrack c { 4, { chord (0, 4, 0) }, kCMajor };
    const auto pitchOf = [&] (std::vector<DegreeNote> steps, double at) {
        for (const auto& n : renderDegrees (partOf (4, std::move (steps)), c, 1, wide()).notes)
            if (n.start == at)
                return n.pitch;
        // No case expects -99, so a note that is missing fails the comparison.
        return -99;
    };
    // The colour tone is a B in both cases, placed in the octave nearer its neighbours: 11 is 7
    // and 4 away from 4 and 7, while -1 would be 5 and 8 away. Next to a lone 0, -1 is nearer.
    EXPECT_EQ (pitchOf ({ step (0, 0.25, K::Degree, 3), step (0.25, 0.25, K::Colour), step (0.5, 0.25, K::Degree, 5) }, 0.25), 11);
    EXPECT_EQ (pitchOf ({ step (0, 0.25, K::Degree, 1), step (0.25, 0.25, K::Colour) }, 0.25), -1);
    EXPECT_EQ (pitchOf ({ step (0, 0.25, K::Degree, 1), step (0.25, 0.25, K::Passing), step (0.5, 0.25, K::Degree, 3) }, 0.25), 2);
    // The scale has nothing between 0 and 2, and the step lands on the upper neighbour rather than
    // on the chromatic 1.
    EXPECT_EQ (pitchOf ({ step (0, 0.25, K::Degree, 1), step (0.25, 0.25, K::Passing), step (0.5, 0.25, K::Degree, 2) }, 0.25), 2);
    EXPECT_EQ (pitchOf ({ step (0, 0.25, K::Degree, 1), step (0.25, 0.25, K::Passing, 1, 1), step (0.5, 0.25, K::Degree, 3) }, 0.25), 14)
        << "a passing step keeps its octave";
}

TEST (RenderDegrees, RegisterFold)
{
    const ChordTrack c { 4, { chord (0, 4, 0) }, kCMajor };
    auto narrow = wide();
    narrow.wideRegister = false;
    // Degree 2 in octave 1 is 2 + 12 = 14, which the narrow register folds down to 2.
    EXPECT_EQ (renderDegrees (partOf (4, { step (0, 1, K::Degree, 2, 1) }), c, 1, narrow).notes.at (0).pitch, 2);
    const auto fixedAt = [&] (int value, bool follows) {
        return renderDegrees (partOf (4, { step (0, 1, K::Fixed, value, 0, follows) }), c, 1, wide()).notes.at (0).pitch;
    };
    // Folding moves by whole octaves and so keeps the pitch class: 30 - 12 = 18 and -20 + 12 = -8.
    // Steps that do not follow get more room: 36 stays, while 40 drops to 28.
    EXPECT_EQ (fixedAt (30, true), 18);
    EXPECT_EQ (fixedAt (-20, true), -8);
    EXPECT_EQ (fixedAt (23, true), 23);
    EXPECT_EQ (fixedAt (-12, true), -12);
    EXPECT_EQ (fixedAt (40, false), 28);
    EXPECT_EQ (fixedAt (-40, false), -28);
    EXPECT_EQ (fixedAt (36, false), 36);
}

TEST (RenderDegrees, AtMost256NotesInSortedOrder)
{
    std::vector<DegreeNote> steps;
    for (int i = 0; i < 16; ++i)
        steps.push_back (step (i * 0.25, 0.25, K::Chord));
    const ChordTrack c7 { 32, { chord (0, 32, 0, "7") }, kCMajor };
    std::vector<int32_t> sources;
    std::vector<DegreeNote> placed;
    const auto loop = renderDegrees (partOf (4, steps), c7, 1, wide(), &sources, &placed);
    // The 4-beat part repeats 8 times in 32 beats, so 16 * 8 = 128 steps are placed, and the note
    // cap does not shorten this list. Four notes each would make 512 notes.
    EXPECT_EQ (placed.size(), 128u);
    ASSERT_EQ (loop.notes.size(), 256u);
    ASSERT_EQ (sources.size(), 256u);
    // 256 notes are 64 full stacks of four, and the last of them starts at 63 * 0.25 = 15.75. The
    // cap cuts off the end of the loop, not notes inside a stack.
    EXPECT_EQ (loop.notes.back().start, 15.75);
    for (size_t i = 1; i < loop.notes.size(); ++i)
    {
        const auto& a = loop.notes[i - 1];
        const auto& b = loop.notes[i];
        EXPECT_TRUE (a.start < b.start || (a.start == b.start && a.pitch < b.pitch)) << i;
    }
    EXPECT_EQ (sources.front(), 0);
    // Sources count through the repeated steps, not the part's own 16, so the last one is 63.
    EXPECT_EQ (sources.back(), 63);
}

TEST (RenderDegrees, EmptyPartsAndTracksWithoutChords)
{
    const ChordTrack sixteen { 16, { chord (0, 16, 0) }, kCMajor };
    const auto empty = renderDegrees (DegreePart {}, sixteen, 1, wide());
    EXPECT_TRUE (empty.notes.empty());
    EXPECT_EQ (empty.lengthBeats, 16.0);

    const ChordTrack none { 16, {}, Key { 9, 1, 1.0f, 1 } };
    const auto home = renderDegrees (partOf (4, { step (0, 8, K::Degree, 3) }), none, 1, wide());
    EXPECT_EQ (home.lengthBeats, 4.0);
    // The loop keeps the part's 4 beats, yet the 8-beat step is not shortened to them. The 0 is C,
    // the minor third of A.
    EXPECT_EQ (played (home), (std::vector<Played> { { 0, 8, 0 } })) << "over the home chord A minor, never split";
}

TEST (DegreesAfterEdit, UnchangedNotesKeepTheSteps)
{
    const ChordTrack c { 4, { chord (0, 4, 0) }, kCMajor };
    const auto part = partOf (4, { step (0, 1, K::Degree, 1), step (1, 1, K::Chord), step (2, 0.5, K::Ladder, 4) });
    const auto render = renderDegrees (part, c, 1, wide());
    const auto after = degreesAfterEdit (part, c, 1, render, wide());
    // The Chord step sounds several notes but must come back as one step.
    ASSERT_EQ (after.notes.size(), part.notes.size());
    for (size_t i = 0; i < part.notes.size(); ++i)
    {
        EXPECT_EQ (after.notes[i].kind, part.notes[i].kind);
        EXPECT_EQ (after.notes[i].degree, part.notes[i].degree);
        EXPECT_EQ (after.notes[i].start, part.notes[i].start);
        EXPECT_TRUE (after.notes[i].follows);
    }
    EXPECT_EQ (after.lengthBeats, 4.0);
}

TEST (DegreesAfterEdit, AMovedNoteOfAStackIsReadBack)
{
    const ChordTrack c { 4, { chord (0, 4, 0) }, kCMajor };
    auto part = partOf (4, { step (0, 1, K::Degree, 1), step (1, 1, K::Chord) });
    part.anchor = -5;
    auto edited = renderDegrees (part, c, 1, wide());
    ASSERT_EQ (edited.notes.size(), 4u);
    // The stack sounds -5, 0 and 4 at beat 1; move its 4 up to 5.
    for (auto& n : edited.notes)
        if (n.start == 1.0 && n.pitch == 4)
            n.pitch = 5;
    const auto after = degreesAfterEdit (part, c, 1, edited, wide());
    // One kept step plus three: a change to one note breaks up the whole stack, and each of its
    // notes becomes a step of its own that no longer follows the chords.
    ASSERT_EQ (after.notes.size(), 4u);
    EXPECT_EQ (after.notes[0].kind, K::Degree);
    EXPECT_TRUE (after.notes[0].follows);
    EXPECT_EQ (after.anchor, -5);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_FALSE (after.notes[i].follows) << i;
        EXPECT_EQ (after.notes[i].start, 1.0) << i;
    }
    // The read-back renders the edited notes again.
    std::vector<Note> again = renderDegrees (after, c, 1, wide()).notes;
    std::vector<int> pitches;
    for (const auto& n : again)
        pitches.push_back (n.pitch);
    EXPECT_EQ (pitches, (std::vector<int> { 0, -5, 0, 5 }));
}
} // namespace
