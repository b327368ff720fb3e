/*
 * Checks the strip loading rules, mostly by running tables of inputs and expected results through
 * one function each. The rows sit on both sides of the limits where an answer changes, so a limit
 * moved by one step shows up as a failing row. Since the rows of a table share one assertion, most
 * loops stream the inputs into the failure message to tell which row failed. Notes are built from
 * bare pitches and reduced to pitches again, because the moves under test change nothing else.
 */
#include "StripLoading.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::ui::loading;
using kobu::Note;

TEST (StripLoading, LoopLengthSnapsWithinTwoPercentAndASixteenth)
{
    // Around 2 bars the 2 % limit is 0.04: 1.97 is 0.03 off and fits, 1.95 and 2.05 are 0.05 off
    // and do not. Around 8 bars the cap of 0.0625 rules: 7.9375 and 8.0625 lie exactly on it and
    // fit, 7.93 and 8.07 fall outside. The two values on the cap are exact in binary, so rounding
    // cannot tip the comparison.
    struct Case
    {
        double bars;
        int expected;
    };
    // 120 BPM at 48000 Hz: one bar is 96000 frames.
    const Case cases[] = {
        { 2.0, 200 },
        { 1.97, 200 },
        { 1.95, 0 },
        { 2.05, 0 },
        { 0.25, 25 },
        { 0.2451, 25 },
        { 0.5, 50 },
        { 1.0, 100 },
        { 4.0, 400 },
        { 8.0, 800 },
        { 7.9375, 800 },
        { 8.0625, 800 },
        { 7.93, 0 },
        { 8.07, 0 },
        { 3.0, 0 },
        { 16.0, 0 },
        { 0.0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (loopLengthFor (c.bars * 96000.0, 48000.0, 120.0), c.expected) << c.bars << " bars";

    // A valid call first; each call after it spoils one input, so the 0 can only come from that
    // input.
    EXPECT_EQ (loopLengthFor (192000.0, 48000.0, 120.0), 200);
    EXPECT_EQ (loopLengthFor (192000.0, 0.0, 120.0), 0);
    EXPECT_EQ (loopLengthFor (192000.0, 48000.0, 0.0), 0);
    EXPECT_EQ (loopLengthFor (-5.0, 48000.0, 120.0), 0);
    EXPECT_EQ (loopLengthFor (192000.0, 48000.0, std::nan ("")), 0);
}

TEST (StripLoading, FoldKeepsTheSignAndLandsInMinusSixToSix)
{
    // The pairs 6 and 7, and -6 and -7, stand where the fold turns over. 19 and -13 need the
    // remainder first: 19 % 12 is 7 and folds to -5, -13 % 12 is -1 and stays.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 5, 5 }, { 6, 6 }, { 7, -5 }, { 11, -1 }, { 12, 0 },
        { 14, 2 }, { -6, -6 }, { -7, 5 }, { -11, 1 }, { -13, -1 }, { 19, -5 } };
    for (const auto& [x, folded] : cases)
        EXPECT_EQ (foldSemitones (x), folded) << x;
}

TEST (StripLoading, ModeAfterLoad)
{
    using kobu::ModeKit, kobu::ModeLoop, kobu::ModeOneShot, kobu::ModeSlice, kobu::ModeSynth;
    // Where the kind is unknown and the old mode is SYNTH or KIT, beforeSynth and beforeKit
    // differ, so picking the wrong one of the two would in most rows give another answer.
    struct Case
    {
        kobu::PlayMode old;
        bool byHand;
        std::optional<int> kind;
        kobu::PlayMode beforeSynth, beforeKit, expected;
    };
    const Case cases[] = {
        { ModeKit, false, 0, ModeLoop, ModeLoop, ModeKit }, // a build keeps a kit
        { ModeKit, true, 0, ModeLoop, ModeLoop, ModeLoop }, // by hand the kind wins
        { ModeSlice, false, 1, ModeLoop, ModeLoop, ModeOneShot },
        { ModeSynth, false, 0, ModeOneShot, ModeLoop, ModeLoop },
        { ModeSynth, false, {}, ModeOneShot, ModeLoop, ModeOneShot },
        { ModeSynth, false, {}, ModeKit, ModeLoop, ModeLoop },
        { ModeKit, true, {}, ModeLoop, ModeSlice, ModeSlice },
        { ModeKit, true, {}, ModeLoop, ModeSynth, ModeLoop },
        { ModeSlice, true, {}, ModeLoop, ModeLoop, ModeSlice },
        { ModeOneShot, false, {}, ModeLoop, ModeLoop, ModeOneShot },
    };
    // An unknown kind is printed as -1.
    for (const auto& c : cases)
        EXPECT_EQ (modeAfterLoad (c.old, c.byHand, c.kind, c.beforeSynth, c.beforeKit), c.expected)
            << c.old << " hand " << c.byHand << " kind " << c.kind.value_or (-1);
}

TEST (StripLoading, PitchModeFollowsTheInstrumentOnlyInLoop)
{
    // In the first five calls the current value is the opposite of the expected one, so merely
    // passing it through would fail. The last two use the unknown instrument, where passing it
    // through is the rule.
    EXPECT_TRUE (pitchModeAfterLoad (kobu::ModeOneShot, 11, false));
    EXPECT_TRUE (pitchModeAfterLoad (kobu::ModeLoop, 0, false));
    EXPECT_TRUE (pitchModeAfterLoad (kobu::ModeLoop, 10, false));
    EXPECT_FALSE (pitchModeAfterLoad (kobu::ModeLoop, 11, true));
    EXPECT_FALSE (pitchModeAfterLoad (kobu::ModeLoop, 17, true));
    EXPECT_TRUE (pitchModeAfterLoad (kobu::ModeLoop, -1, true));
    EXPECT_FALSE (pitchModeAfterLoad (kobu::ModeLoop, -1, false));
}

TEST (StripLoading, NamesAndTheLoadLine)
{
    EXPECT_EQ (fileNameOf ("/music/loops/bass_Am.wav"), "bass_Am.wav");
    EXPECT_EQ (fileNameOf ("C:\\Samples\\Kicks\\kick_808.wav"), "kick_808.wav");
    // With both separators in one path the later one decides, here the backslash before k.wav.
    EXPECT_EQ (fileNameOf ("C:\\Samples/mixed\\k.wav"), "k.wav");
    EXPECT_EQ (fileNameOf ("plain.wav"), "plain.wav");

    kobu::library::SampleTags tags;
    tags.kind = { 0, 0.6f, kobu::library::TagSource::filename };
    // Slot 2 is shown as strip 3, and the seconds always carry two decimals.
    EXPECT_EQ (loadLine (2, "bass_Am.wav", 8.0, kindText (tags, kobu::ModeLoop), false),
        juce::String::fromUTF8 (
            "load strip 3: bass_Am.wav \xc2\xb7 8.00 s \xc2\xb7 kind loop (filename) \xc2\xb7 TS"));
    tags.kind = { 1, 0.65f, kobu::library::TagSource::duration };
    EXPECT_EQ (kindText (tags, kobu::ModeLoop), "one-shot (duration)");
    tags.kind = {};
    EXPECT_EQ (kindText (tags, kobu::ModeLoop), "unknown, strip keeps Loop");
    EXPECT_EQ (kindText (tags, kobu::ModeSlice), "unknown, strip keeps 1-shot");
    // 0.256 rounds to 0.26. Only the end of the line is compared, as the strip number and name
    // were covered above.
    EXPECT_TRUE (loadLine (0, "k.wav", 0.256, "x", true)
                     .endsWith (juce::String::fromUTF8 ("0.26 s \xc2\xb7 kind x \xc2\xb7 turntable")));
}

// Starts run 0, 1, 2 and so on with a length of 0.5, so the notes stay apart and in the order
// given.
std::vector<Note> notesAt (std::initializer_list<int> pitches)
{
    std::vector<Note> notes;
    double start = 0.0;
    for (const int p : pitches)
        notes.push_back ({ start++, 0.5, p, 1.0f });
    return notes;
}

std::vector<int> pitchesOf (const std::vector<Note>& notes)
{
    std::vector<int> out;
    for (const auto& n : notes)
        out.push_back (n.pitch);
    return out;
}

TEST (StripLoading, NoteMovesOfModeChanges)
{
    using kobu::ModeKit, kobu::ModeLoop, kobu::ModeOneShot, kobu::ModeSlice, kobu::ModeSynth;
    const auto part = notesAt ({ 5, 7, 12 });
    // shiftBefore is the partShift handed in; moved and shiftAfter are the two numbers expected
    // back.
    struct Case
    {
        kobu::PlayMode from, to;
        std::vector<Note> part, fill;
        int shiftBefore, moved, shiftAfter;
        const char* reason;
    };
    // The first row takes 5, 7, 12 down by 5. The fourth is its way back: 0, 2, 7 with a shift of
    // -5 go up by 5 and the shift ends at 0. Where no note moves the reason must be empty, even if
    // the shift is kept, as from SLICE to KIT, or forgotten, as from KIT to LOOP.
    const Case cases[] = {
        { ModeOneShot, ModeKit, part, {}, 0, -5, -5, "into KIT, lowest note on pad 1" },
        { ModeOneShot, ModeSlice, part, {}, 0, -5, -5, "into Slice, lowest note on slice 1" },
        { ModeSynth, ModeKit, part, notesAt ({ 3 }), 0, -3, -3,
            "into KIT, lowest note on pad 1" }, // the fill counts
        { ModeKit, ModeOneShot, notesAt ({ 0, 2, 7 }), {}, -5, 5, 0, "back to 1-Shot" },
        { ModeSlice, ModeSynth, notesAt ({ 0, 2 }), {}, -5, 5, 0, "out of Slice or KIT into Synth" },
        { ModeKit, ModeSynth, notesAt ({ 1, 2 }), {}, -5, 0, 0, "" }, // the lowest note was edited
        { ModeOneShot, ModeSlice, notesAt ({ 0, 4 }), {}, 0, 0, 0, "" },
        { ModeLoop, ModeSlice, part, {}, 0, 0, 0, "" },
        { ModeSlice, ModeKit, notesAt ({ 0, 2 }), {}, -5, 0, -5, "" },
        { ModeOneShot, ModeSynth, part, {}, -5, 0, 0, "" },
        { ModeKit, ModeLoop, part, {}, -5, 0, 0, "" },
        { ModeOneShot, ModeKit, {}, {}, 0, 0, 0, "" },
    };
    for (const auto& c : cases)
    {
        const auto move = noteMoveFor (c.from, c.to, c.part, c.fill, c.shiftBefore);
        EXPECT_EQ (move.semitones, c.moved) << c.from << " -> " << c.to;
        EXPECT_EQ (move.partShift, c.shiftAfter) << c.from << " -> " << c.to;
        EXPECT_EQ (move.reason, c.reason) << c.from << " -> " << c.to;
    }

    // noteMoveFor only reports the amount; this applies the first row's -5 and arrives at the
    // pitches the fourth row starts from.
    auto moved = part;
    shiftPitches (moved, -5);
    EXPECT_EQ (pitchesOf (moved), (std::vector<int> { 0, 2, 7 }));
}

TEST (StripLoading, SliceNotesMoveByOneFromTheIndex)
{
    auto notes = notesAt ({ 0, 1, 2, 3 });
    EXPECT_TRUE (shiftSliceNotes (notes, 2, 1));
    EXPECT_EQ (pitchesOf (notes), (std::vector<int> { 0, 1, 3, 4 }));
    // Works on the result of the call before: 0, 1, 3, 4 less one would be -1, 0, 2, 3, and the -1
    // is held at 0.
    EXPECT_TRUE (shiftSliceNotes (notes, 0, -1));
    EXPECT_EQ (pitchesOf (notes), (std::vector<int> { 0, 0, 2, 3 })) << "never below slice 1";
    EXPECT_FALSE (shiftSliceNotes (notes, -1, 1));
    std::vector<Note> none;
    EXPECT_FALSE (shiftSliceNotes (none, 0, 1));
}

TEST (StripLoading, SliceGapIndexAndMove)
{
    EXPECT_FLOAT_EQ (sliceGap (48000), 32.0f / 48000.0f);
    EXPECT_FLOAT_EQ (sliceGap (0), 1e-4f);

    // The two lists are offset: shown[0] is manual[1], and 0.9 appears only in the shown list.
    const std::vector<float> manual { 0.1f, 0.4f, 0.6f }, shown { 0.4f, 0.6f, 0.9f };
    EXPECT_EQ (manualIndexOf (manual, shown, 0), 1);
    EXPECT_EQ (manualIndexOf (manual, shown, 1), 2);
    EXPECT_EQ (manualIndexOf (manual, shown, 2), -1) << "no manual counterpart";
    EXPECT_EQ (manualIndexOf (manual, shown, 3), -1);
    EXPECT_EQ (manualIndexOf (manual, shown, -1), -1);

    const float gap = 0.01f;
    struct Case
    {
        int j;
        float x, expected;
    };
    // Slice 1 lies between 0.1 and 0.6, so with the gap it may range from 0.11 to 0.59. The first
    // and last slices have a neighbour on one side only and can reach 0 and 1.
    const Case cases[] = {
        { 1, 0.5f, 0.5f },
        { 1, 0.05f, 0.11f },
        { 1, 0.9f, 0.59f },
        { 0, -1.0f, 0.0f },
        { 2, 2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // The move works in place, so each row starts from a fresh copy.
        auto m = manual;
        moveSlicePoint (m, c.j, c.x, gap);
        EXPECT_NEAR (m[(size_t) c.j], c.expected, 1e-6f) << c.j << " to " << c.x;
    }
    // Neighbours closer than two gaps: the lower bound wins.
    std::vector<float> tight { 0.5f, 0.505f, 0.51f };
    // The bounds for slice 1 are 0.5 + 0.01 = 0.51 and 0.51 - 0.01 = 0.50, so they cross.
    moveSlicePoint (tight, 1, 0.0f, gap);
    EXPECT_NEAR (tight[1], 0.51f, 1e-6f);
    auto same = manual;
    moveSlicePoint (same, 7, 0.3f, gap);
    EXPECT_EQ (same, manual);
}
} // namespace
