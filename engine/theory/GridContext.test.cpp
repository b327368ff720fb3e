/*
 * Pins down how a looping chord track and a key turn degree steps into pitches, and how pitches
 * turn back into degrees. The early tests cover the lookups: which chord rules a beat or a step,
 * and what a DegreeContext derives from key, role and anchor. The middle ones build on them, from
 * roots, voicings and ladders up to degreePitches. The last ones go the other way, through
 * degreeOfNote and degreesFromNotes. Expected pitches are semitone numbers with C at 0, so
 * negative values lie below that C.
 */
#include "kobu/harmony/GridContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace kobu::harmony;
using kobu::Note;
using K = DegreeKind;

const Key kCMajor { 0, 0, 1.0f, 1 };

// The default bass of -1 means the chord names no bass of its own, so its root serves as the bass.
ChordSpan chord (double start, double beats, int root, const char* quality = "M", int bass = -1)
{
    return ChordSpan { start, beats, root, quality, bass };
}

DegreeNote step (K kind, int degree = 1, int octave = 0)
{
    DegreeNote n;
    n.kind = kind;
    n.degree = degree;
    n.octave = octave;
    return n;
}

TEST (ChordWindows, WrapAndFillGaps)
{
    const ChordTrack track { 16, { chord (0, 4, 0), chord (8, 8, 7) }, kCMajor };
    // Beat 18 is beat 2 of the second pass over a 16-beat track, so the window comes back moved by
    // 16: 16 to 20. Beat 5 lies in the gap after the first chord, which is then stretched to the
    // next chord's start at 8. Beat -1 is beat 15 of the pass before, so the chord at 8 to 16
    // shows up as -8 to 0.
    const auto a = chordWindowAt (track, 18);
    EXPECT_EQ (a.span, &track.spans[0]);
    EXPECT_EQ (a.start, 16.0);
    EXPECT_EQ (a.end, 20.0);
    const auto gap = chordWindowAt (track, 5);
    EXPECT_EQ (gap.span, &track.spans[0]);
    EXPECT_EQ (gap.start, 0.0);
    EXPECT_EQ (gap.end, 8.0);
    const auto before = chordWindowAt (track, -1);
    EXPECT_EQ (before.span, &track.spans[1]);
    EXPECT_EQ (before.start, -8.0);
    EXPECT_EQ (before.end, 0.0);

    // Without chords the window has a null span and a practically endless length, so callers must
    // test the span before reading it.
    const auto none = chordWindowAt (ChordTrack {}, 3);
    EXPECT_EQ (none.span, nullptr);
    EXPECT_EQ (none.start, 0.0);
    EXPECT_EQ (none.end, 1e18);
}

TEST (ChordWindows, StepsAnticipateTheComingChord)
{
    const ChordTrack track { 8, { chord (0, 4, 0), chord (4, 4, 5) }, kCMajor };
    const DegreeContext context (track, 2);
    // The change is at beat 4. A step from 3.5 to 4.5 has half its length behind the change and
    // takes the new chord; one from 3.25 to 4.25 has only a quarter beat there and keeps the old
    // one.
    EXPECT_EQ (chordForStep (context, 3.5, 1.0).span, &track.spans[1]);
    EXPECT_EQ (chordForStep (context, 3.25, 1.0).span, &track.spans[0]);
    EXPECT_EQ (chordForStep (context, 3.5, 0.5).span, &track.spans[0]) << "ends at the change";
    DegreeRenderOptions options;
    options.noAnticipation = true;
    const DegreeContext steady (track, 2, options);
    EXPECT_EQ (chordForStep (steady, 3.5, 1.0).span, &track.spans[0]);
    EXPECT_EQ (chordForStep (DegreeContext (ChordTrack {}, 2), 3.5, 1.0).span, nullptr);
}

TEST (DegreeContexts, HomeChordAnchorAndScaleMask)
{
    // Tonic 9 folds down to an offset of -3, and with no anchor given the register for role 1
    // starts five semitones below that, at -8.
    const DegreeContext minor (ChordTrack { 4, {}, Key { 9, 1, 1.0f, 1 } }, 1);
    EXPECT_EQ (minor.homeChord.root, 9);
    EXPECT_EQ (minor.homeChord.quality, "m");
    EXPECT_EQ (minor.tonicOffset, -3);
    EXPECT_EQ (minor.registerAnchor(), -8);
    EXPECT_FALSE (minor.hasAnchor);
    EXPECT_FALSE (minor.hasChords);

    // A given anchor counts from the tonic: 3 plus the offset of -3 gives a register anchor of 0.
    const DegreeContext oddMinor (ChordTrack { 4, {}, Key { 9, 2, 1.0f, 1 } }, 1, std::nullopt, 3);
    EXPECT_EQ (oddMinor.homeChord.quality, "M") << "only a minor flag of exactly 1 gives a minor home chord";
    EXPECT_EQ (oddMinor.registerAnchor(), 0);
    const DegreeContext noKey (ChordTrack {}, 0);
    EXPECT_EQ (noKey.homeChord.root, 0);
    EXPECT_EQ (noKey.homeChord.quality, "M");
    EXPECT_TRUE (noKey.bassRole);

    // A mode row of -1 leaves the choice to the key's own minor flag; a row out of range, such as
    // 99, falls back the same way.
    const auto cMask = keyScaleMask (kCMajor, -1);
    EXPECT_EQ (std::count (cMask.begin(), cMask.end(), true), 7);
    EXPECT_FALSE (cMask[1]);
    EXPECT_TRUE (keyScaleMask (kCMajor, 3)[6]) << "Lydian";
    EXPECT_TRUE (keyScaleMask (Key { -1, 1, 0, 0 }, 99)[3]) << "no tonic counts as C; minor row";
}

TEST (DegreeContexts, RenderOptionsForTheProjectScale)
{
    // The scale sets the mode row, snapping and the ban on anticipation, while the polyphonic and
    // wide register settings pass through from the caller. The split is switched off for role 2
    // but not for role 1.
    const auto dorian = makeScale (2, "dorian");
    DegreeRenderOptions given;
    given.polyphonic = false;
    given.wideRegister = true;
    const auto harmony = degreeRenderOptions (*dorian, 1, given);
    EXPECT_EQ (harmony.modeRow, 1);
    EXPECT_TRUE (harmony.noAnticipation);
    EXPECT_FALSE (harmony.noSplit);
    EXPECT_TRUE (harmony.snapToScale);
    EXPECT_FALSE (harmony.polyphonic);
    EXPECT_TRUE (harmony.wideRegister);
    EXPECT_TRUE (degreeRenderOptions (*dorian, 2, given).noSplit);
}

TEST (DegreeContexts, RootsBassesAndScaleSteps)
{
    const ChordTrack track { 4, { chord (0, 4, 0) }, kCMajor };
    const DegreeContext melody (track, 2), bass (track, 0);
    // The bass role folds roots into -6 to 5, so 7 becomes -5 and 6 becomes -6 while 5 stays. The
    // melody role keeps 7 as it is.
    EXPECT_EQ (rootPitch (melody, chord (0, 4, 7)), 7);
    EXPECT_EQ (rootPitch (bass, chord (0, 4, 7)), -5);
    EXPECT_EQ (rootPitch (melody, chord (0, 4, 5)), 5);
    EXPECT_EQ (rootPitch (bass, chord (0, 4, 5)), 5);
    EXPECT_EQ (rootPitch (bass, chord (0, 4, 6)), -6);
    EXPECT_EQ (bassPitch (melody, chord (0, 4, 0, "M", 4)), 4);
    // A root of -1 stands for no chord and comes back unchanged, not folded to a pitch.
    EXPECT_EQ (bassPitch (melody, chord (0, 4, -1)), -1);

    // A pitch outside the scale counts from the scale tone below it: 6 with no steps gives 5, and
    // 1 with one step up gives 2. Seven steps make an octave, so -8 from 0 passes -12 and lands on
    // -13.
    EXPECT_EQ (scaleStep (melody, 1, 1), 2);
    EXPECT_EQ (scaleStep (melody, 6, 0), 5);
    EXPECT_EQ (scaleStep (melody, 0, 7), 12);
    EXPECT_EQ (scaleStep (melody, 0, -1), -1);
    EXPECT_EQ (scaleStep (melody, 0, -8), -13);
}

TEST (DegreeContexts, ShapesOfWholeChords)
{
    const ChordTrack track { 4, { chord (0, 4, 0) }, kCMajor };
    const DegreeContext c (track, 1);
    // The fifth, 7, is folded down to -5 to stay in the register. In the ninth chord the fifth is
    // left out, and 10 folds to -2 and 14 to 2.
    EXPECT_EQ (chordVoicing (c, chord (0, 4, 0)), (std::vector<int32_t> { -5, 0, 4 }));
    EXPECT_EQ (chordVoicing (c, chord (0, 4, 0, "m9")), (std::vector<int32_t> { -2, 0, 2, 3 }));
    // A ladder has three rungs whatever the chord. One tone is filled up with itself and its
    // octave; two tones, 0 and 7, give -5, 0 and 7.
    EXPECT_EQ (chordLadder (c, chord (0, 4, 0)), (std::array<int32_t, 3> { -5, 0, 4 }));
    EXPECT_EQ (chordLadder (c, chord (0, 4, 0, "1")), (std::array<int32_t, 3> { 0, 0, 12 }));
    EXPECT_EQ (chordLadder (c, chord (0, 4, 0, "5")), (std::array<int32_t, 3> { -5, 0, 7 }));
    // The plain C chord gets its major seventh, 11. C7 already has a seventh and gets the ninth,
    // 2. A minor gets G, at 7.
    EXPECT_EQ (colourTone (c, chord (0, 4, 0)), 11);
    EXPECT_EQ (colourTone (c, chord (0, 4, 0, "7")), 2);
    EXPECT_EQ (colourTone (c, chord (0, 4, 9, "m")), 7);
}

TEST (DegreePitches, OverOneChord)
{
    const ChordTrack track { 4, { chord (0, 4, 0) }, kCMajor };
    const DegreeContext c (track, 2);
    DegreeRenderOptions poly;
    // Each case is one step played over one chord, which need not be the chord of the track.
    struct Case
    {
        DegreeNote step;
        ChordSpan over;
        std::vector<int32_t> pitches;
    };
    // The shift is applied after the degree is found: the major third 4 less one semitone is 3.
    auto shifted = step (K::Degree, 3);
    shifted.shift = -1;
    // A degree follows the chord's own tones first, so the third of a sus4 is 5 and the fifth of a
    // dim is 6. Degree 9 is held at 7, giving 11. Ladder rungs repeat every three an octave
    // higher: -5, 0, 4, then 7, up to 24 for rung 8. A fixed step ignores the chord: -3 plus an
    // octave is 9. The approach kinds yield no pitch from one chord alone.
    const std::vector<Case> cases = {
        { step (K::Degree, 7), chord (0, 4, 0), { 11 } },
        { step (K::Degree, 7), chord (0, 4, 0, "7"), { 10 } },
        { step (K::Degree, 3), chord (0, 4, 0, "sus4"), { 5 } },
        { step (K::Degree, 5), chord (0, 4, 0, "dim"), { 6 } },
        { step (K::Degree, 2), chord (0, 4, 0), { 2 } },
        { step (K::Degree, 2, 1), chord (0, 4, 0), { 14 } },
        { step (K::Degree, 9), chord (0, 4, 0), { 11 } },
        { shifted, chord (0, 4, 0), { 3 } },
        { step (K::Ladder, 4), chord (0, 4, 0), { 7 } },
        { step (K::Ladder, 1), chord (0, 4, 0), { -5 } },
        { step (K::Ladder, 8), chord (0, 4, 0), { 24 } },
        { step (K::Chord), chord (0, 4, 0), { -5, 0, 4 } },
        { step (K::Chord, 1, 1), chord (0, 4, 0, "1"), { 12, 24 } },
        { step (K::Fixed, -3, 1), chord (0, 4, 5), { 9 } },
        { step (K::Bass, 1, -1), chord (0, 4, 5, "M", 9), { -3 } },
        { step (K::Colour), chord (0, 4, 0), { -1 } },
        { step (K::Passing), chord (0, 4, 7), { 9 } },
        { step (K::ApproachBelow), chord (0, 4, 0), {} },
        { step (K::ApproachAbove), chord (0, 4, 0), {} },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (degreePitches (c, cases[i].step, cases[i].over, 2, poly), cases[i].pitches) << i;
}

TEST (DegreePitches, ChordRecordingStripsPlayTheRoot)
{
    const ChordTrack track { 4, { chord (0, 4, 0) }, kCMajor };
    DegreeRenderOptions single;
    single.polyphonic = false;
    // With polyphonic off, these kinds collapse to the root 9 and the step's degree 3 has no
    // effect. In the bass role the chord's own bass wins instead: 11, folded to -1.
    for (const int role : { 1, 2 })
    {
        const DegreeContext c (track, role);
        for (const auto kind : { K::Chord, K::Ladder, K::Colour, K::Passing })
            EXPECT_EQ (degreePitches (c, step (kind, 3), chord (0, 4, 9, "m"), role, single), (std::vector<int32_t> { 9 }))
                << (int) kind;
    }
    const DegreeContext bass (track, 0);
    EXPECT_EQ (degreePitches (bass, step (K::Chord), chord (0, 4, 7, "M", 11), 0, single), (std::vector<int32_t> { -1 }));
}

TEST (DegreePitches, AnchoredBassAndSnapping)
{
    const ChordTrack track { 4, { chord (0, 4, 0) }, kCMajor };
    const DegreeContext anchored (track, 2, std::nullopt, 7);
    EXPECT_EQ (degreePitches (anchored, step (K::Bass), chord (0, 4, 0), 2, {}), (std::vector<int32_t> { 0 }))
        << "the bass in the octave under the anchor (7)";
    DegreeRenderOptions snap;
    snap.snapToScale = true;
    const DegreeContext snapping (track, 2, snap);
    // D major over C major: its third F# is a chord tone and stays.
    EXPECT_EQ (degreePitches (snapping, step (K::Degree, 3), chord (0, 4, 2), 2, snap), (std::vector<int32_t> { 6 }));
    // Over Eb (Aeolian on C) the fourth is Ab, neither in C major nor in the
    // chord: snapped to the scale, three scale tones above D.
    EXPECT_EQ (degreePitches (snapping, step (K::Degree, 4), chord (0, 4, 3), 2, snap), (std::vector<int32_t> { 7 }));
    // The same step without snapping stays at 8, which shows that the 7 above comes from the
    // option.
    EXPECT_EQ (degreePitches (DegreeContext (track, 2), step (K::Degree, 4), chord (0, 4, 3), 2, {}),
               (std::vector<int32_t> { 8 }));
}

TEST (DegreeReadBack, NotesLandOnDegrees)
{
    // The cases below hold these tracks by reference, so the tracks must be declared first and
    // outlive them.
    const ChordTrack cThenD { 8, { chord (0, 4, 0), chord (4, 4, 2) }, kCMajor };
    const ChordTrack onlyC { 8, { chord (0, 8, 0) }, kCMajor };
    const ChordTrack cThenF { 8, { chord (0, 4, 0), chord (4, 4, 5) }, kCMajor };
    const ChordTrack g { 4, { chord (0, 4, 7) }, kCMajor };
    const ChordTrack empty;
    const ChordTrack noChord { 4, { chord (0, 4, -1) }, kCMajor };
    struct Case
    {
        const ChordTrack& track;
        Note note;
        int role;
        K kind;
        int degree, octave, shift;
    };
    // Pitch 1 is read against the coming root: a semitone above C it approaches from above, a
    // semitone below D from below. A note held across C and F fits no single chord and becomes
    // fixed. Pitch 7 over G is an octave above the bass role's root at -5, but the plain root for
    // role 2. Pitch 8 reads as the fifth raised by one.
    const std::vector<Case> cases = {
        { onlyC, { 0, 0.25, 1, 0.8f }, 2, K::ApproachAbove, 1, 0, 0 },
        { cThenD, { 0, 0.25, 1, 0.8f }, 2, K::ApproachBelow, 1, 0, 0 },
        { cThenF, { 0, 8, 0, 0.8f }, 2, K::Fixed, 0, 0, 0 },
        { g, { 0, 0.25, 7, 0.8f }, 0, K::Bass, 1, 1, 0 },
        { g, { 0, 0.25, 7, 0.8f }, 2, K::Degree, 1, 0, 0 },
        { onlyC, { 0, 0.25, 16, 0.8f }, 2, K::Degree, 3, 1, 0 },
        { onlyC, { 0, 0.25, -10, 0.8f }, 2, K::Degree, 2, -1, 0 },
        { onlyC, { 0, 0.25, 8, 0.8f }, 2, K::Degree, 5, 0, 1 },
        { empty, { 0, 0.25, 8, 0.8f }, 2, K::Fixed, 8, 0, 0 },
        { noChord, { 0, 0.25, 8, 0.8f }, 2, K::Fixed, 8, 0, 0 },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const DegreeContext context (c.track, c.role);
        const auto d = degreeOfNote (context, c.note, c.role);
        EXPECT_EQ (d.kind, c.kind) << i;
        EXPECT_EQ (d.degree, c.degree) << i;
        EXPECT_EQ (d.octave, c.octave) << i;
        EXPECT_EQ (d.shift, c.shift) << i;
        // Degrees made from notes do not follow the chords, unlike those read from degree tokens.
        EXPECT_FALSE (d.follows) << i;
        EXPECT_EQ (d.start, c.note.start) << i;
        EXPECT_EQ (d.length, c.note.length) << i;
    }
}

TEST (DegreeReadBack, WholeNoteLists)
{
    const ChordTrack track { 4, { chord (0, 4, 0) }, kCMajor };
    // An empty list is valid and keeps its given length, here 6 beats, without rounding to bars.
    const auto empty = degreesFromNotes ({ {}, 6.0 }, track, 2);
    EXPECT_TRUE (empty.notes.empty());
    EXPECT_EQ (empty.lengthBeats, 6.0);
    EXPECT_TRUE (empty.ok);
    EXPECT_FALSE (empty.anchor.has_value());

    // Pitch -5 is G an octave down, so it reads as degree 5 with octave -1.
    const auto part = degreesFromNotes ({ { { 0, 1, 4, 0.7f }, { 1, 1, -5, 0.9f } }, 4.0 }, track, 2);
    ASSERT_EQ (part.notes.size(), 2u);
    EXPECT_EQ (part.notes[0].degree, 3);
    EXPECT_FLOAT_EQ (part.notes[0].velocity, 0.7f);
    EXPECT_EQ (part.notes[1].degree, 5);
    EXPECT_EQ (part.notes[1].octave, -1);

    DegreeRenderOptions snap;
    snap.snapToScale = true;
    const auto outside = degreesFromNotes ({ { { 0, 1, 6, 0.8f } }, 4.0 }, track, 2, snap);
    EXPECT_EQ (outside.notes[0].kind, K::Fixed) << "F# is neither in C major nor in C";
    const auto neighbour = degreesFromNotes ({ { { 0, 1, 6, 0.8f } }, 4.0 }, track, 2);
    EXPECT_EQ (neighbour.notes[0].kind, K::Degree);
    EXPECT_EQ (neighbour.notes[0].degree, 4);
    EXPECT_EQ (neighbour.notes[0].shift, 1);
}
} // namespace
