#include "kobu/harmony/Hearing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;
using kobu::Note;

Note note (double start, double length, int pitch, float velocity = 0.8f)
{
    return Note { start, length, pitch, velocity };
}

std::string validText (int notes = 1)
{
    std::string t = "kobu-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes "
        + std::to_string (notes) + "\n";
    for (int i = 0; i < notes; ++i)
        t += std::to_string (i * 500000LL) + " 500000 60 800000\n";
    return t;
}

// --- the hearing text --------------------------------------------------------

TEST (HearingText, WritesTheExactLines)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.length = 2.0;
    h.notes = { note (0.0, 0.5, 60, 0.8f) };
    EXPECT_EQ (hearingText (h),
        "kobu-hearing 1\ntonal 1\nvoicing 1\npoly 0\nbeats 0\nlength 2000000\nnotes 1\n"
        "0 500000 60 800000\n");
}

TEST (HearingText, EndsWithTheNotesLineWhenEmptyAndWritesNegatives)
{
    Hearing h;
    h.beats = true;
    h.poly = 0.25f;
    h.length = -2.0;
    EXPECT_EQ (hearingText (h),
        "kobu-hearing 1\ntonal 0\nvoicing 0\npoly 250000\nbeats 1\nlength -2000000\nnotes 0\n");
}

TEST (HearingText, WritesValuesThatDoNotFitAsZero)
{
    Hearing h;
    h.length = std::numeric_limits<double>::infinity();
    h.notes = { note (std::nan (""), 1e300, -5, 0.5f) };
    const auto text = hearingText (h);
    EXPECT_NE (text.find ("length 0\n"), std::string::npos);
    EXPECT_NE (text.find ("\n0 0 -5 500000\n"), std::string::npos);
}

TEST (HearingText, RoundTripsOnTheMillionthGrid)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 2;
    h.poly = 0.4321f;
    h.beats = true;
    h.length = 16.0;
    h.notes = { note (0.25, 1.5, 48, 0.8f), note (3.0000004, 0.125, -3, 0.05f), note (7.5, 2.0, 127, 1.0f) };
    const auto back = parseHearing (hearingText (h));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->tonal, true);
    EXPECT_EQ (back->voicing, 2);
    EXPECT_EQ (back->poly, static_cast<float> (432100 / 1e6));
    EXPECT_EQ (back->beats, true);
    EXPECT_EQ (back->length, 16.0);
    ASSERT_EQ (back->notes.size(), 3u);
    EXPECT_EQ (back->notes[0].start, 0.25);
    EXPECT_EQ (back->notes[0].velocity, 0.8f) << "0.8 comes back as the float nearest 0.8";
    EXPECT_EQ (back->notes[1].start, 3.0);
    EXPECT_EQ (back->notes[1].pitch, -3);
    EXPECT_EQ (back->notes[2].length, 2.0);
    EXPECT_EQ (back->notes[2].pitch, 127);
}

TEST (ParseHearing, ReadsAnyNonZeroFlagAsTrueAndIgnoresLineStructure)
{
    const auto h
        = parseHearing ("  kobu-hearing 1 tonal -7\tvoicing 2\r\npoly 300000 beats 2 length 4000000 notes 1 "
                        "0 1000000 64 500000");
    ASSERT_TRUE (h.has_value());
    EXPECT_TRUE (h->tonal);
    EXPECT_TRUE (h->beats);
    EXPECT_EQ (h->voicing, 2);
    EXPECT_EQ (h->poly, 0.3f);
    EXPECT_EQ (h->length, 4.0);
    ASSERT_EQ (h->notes.size(), 1u);
    EXPECT_EQ (h->notes[0].pitch, 64);
}

TEST (ParseHearing, RefusesEveryMismatch)
{
    const std::string good = validText (2);
    ASSERT_TRUE (parseHearing (good).has_value());

    const auto replaced = [&good] (const std::string& from, const std::string& to)
    {
        auto t = good;
        const auto at = t.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return t.replace (at, from.size(), to);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "version 2", replaced ("kobu-hearing 1", "kobu-hearing 2") },
        { "no version", replaced ("kobu-hearing 1", "kobu-hearing") },
        { "voicing 3", replaced ("voicing 1", "voicing 3") },
        { "voicing -1", replaced ("voicing 1", "voicing -1") },
        { "a count of 1,000,001", replaced ("notes 2", "notes 1000001") },
        { "a negative count", replaced ("notes 2", "notes -1") },
        { "a missing note", replaced ("500000 500000 60 800000\n", "") },
        { "a note of three numbers", replaced ("500000 500000 60 800000", "500000 500000 60") },
        { "a plus sign", replaced ("length 2000000", "length +2000000") },
        { "a fraction", replaced ("poly 0", "poly 0.5") },
        { "a fraction in the last note", replaced ("60 800000\n", "60 800000.5\n") },
        { "trailing text", good + "more\n" },
        { "a note too many", good + "0 1 2 3\n" },
        { "an overflowing number", replaced ("length 2000000", "length 9223372036854775808") },
        { "a pitch beyond 32 bits", replaced ("500000 60", "500000 4294967356") },
        { "a misspelt key", replaced ("beats", "Beats") },
        { "reordered keys", replaced ("poly 0\nbeats 0", "beats 0\npoly 0") },
        { "a missing key", replaced ("poly 0\n", "") },
        { "an unknown key", replaced ("poly 0\n", "poly 0\ngain 1\n") },
        { "a lone minus", replaced ("tonal 1", "tonal -") },
        { "empty", "" },
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE (parseHearing (text).has_value()) << what;
}

TEST (ParseHearing, AcceptsTrailingBlankLinesAndTheLargestCount)
{
    EXPECT_TRUE (parseHearing (validText (1) + "\n\n \r\n\t\n").has_value());
    EXPECT_TRUE (
        parseHearing ("kobu-hearing 1 tonal 0 voicing 0 poly 0 beats 0 length -5 notes 0").has_value());

    const auto big = validText (1000000);
    const auto h = parseHearing (big);
    ASSERT_TRUE (h.has_value());
    EXPECT_EQ (h->notes.size(), 1000000u);
    EXPECT_EQ (h->notes.back().start, 999999 * 0.5);
}

TEST (ParseHearing, RandomAndTruncatedTextNeverCrashesOrHangs)
{
    std::mt19937 random (33);
    const std::string good = validText (3);
    const std::string alphabet = "kobu-hearing tonal voicing poly beats length notes 0123456789-+.\n\r\t x";
    for (int round = 0; round < 4000; ++round)
    {
        std::string text;
        switch (round % 4)
        {
        case 0:
            text = good.substr (0, random() % (good.size() + 1));
            break;
        case 1:
            text = good;
            for (int k = 0; k < 3; ++k)
                text[random() % text.size()] = alphabet[random() % alphabet.size()];
            break;
        case 2:
            for (int k = 0, n = int (random() % 200); k < n; ++k)
                text += alphabet[random() % alphabet.size()];
            break;
        default:
            for (int k = 0, n = int (random() % 64); k < n; ++k)
                text += static_cast<char> (random() % 256);
            break;
        }
        const auto h = parseHearing (text);
        if (h.has_value())
        {
            EXPECT_GE (h->voicing, 0);
            EXPECT_LE (h->voicing, 2);
            EXPECT_LE (h->notes.size(), 1000000u);
        }
    }
    // A large announced count with nothing behind it only reserves its bounded room.
    EXPECT_FALSE (
        parseHearing ("kobu-hearing 1 tonal 1 voicing 1 poly 0 beats 0 length 0 notes 1000000").has_value());
}

// --- the note statistics -----------------------------------------------------

TEST (PitchClassSteps, MarksFromTheStartStepUpToTheEndStep)
{
    const auto steps
        = pitchClassSteps ({ note (0.0, 2.0, 60), note (1.5, 0.1, -1), note (3.0, 0.0, 62) }, 1.0, 1.0);
    // span 3 (the last note's end): 3 + 1 steps.
    ASSERT_EQ (steps.size(), 4u);
    EXPECT_EQ (steps[0], 1u << 0);
    EXPECT_EQ (steps[1], (1u << 0) | (1u << 11)) << "a short note marks its step; -1 is B";
    EXPECT_EQ (steps[2], 0u) << "a note ending on a step boundary leaves the step that begins there alone";
    EXPECT_EQ (steps[3], 1u << 2) << "a note of no length still marks one step";
}

TEST (PitchClassSteps, NotesOutsideTheGridAndOddValuesStayInBounds)
{
    const auto steps
        = pitchClassSteps ({ note (-5.0, 1.0, 60), note (10.0, -8.0, 61), note (std::nan (""), 1.0, 62),
                               note (0.0, std::numeric_limits<double>::infinity(), 63) },
            2.0, 1.0);
    ASSERT_EQ (steps.size(), 3u);
    EXPECT_EQ (steps[0], (1u << 0) | (1u << 2) | (1u << 3));
    EXPECT_TRUE (pitchClassSteps ({ note (0, 1, 60) }, 1.0, 0.0).empty());
}

TEST (SoundingShare, CountsOnlyTheStepsUnderTheLength)
{
    EXPECT_EQ (soundingShare ({ note (0.0, 5.0, 60) }, 0.0, 0.01), 0.0f);
    EXPECT_EQ (soundingShare ({ note (0.0, 5.0, 60) }, 1.0, 0.25), 1.0f);
    EXPECT_EQ (soundingShare ({ note (0.5, 0.25, 60) }, 1.0, 0.25), 0.25f);
    EXPECT_EQ (polyphonyShare ({}, 1.0, 0.25), 0.0f);
    // Poly counts every step the notes reach, past the length too.
    EXPECT_EQ (polyphonyShare ({ note (0.0, 2.0, 60), note (1.0, 1.0, 64) }, 1.0, 0.25), 0.5f);
    EXPECT_EQ (polyphonyShare ({ note (0.0, 1.0, 60), note (0.0, 1.0, 72) }, 1.0, 0.25), 0.0f)
        << "octaves are one pitch class";
}

TEST (NoteCleanUps, ShortNotesGoAndTheMinimumStays)
{
    const auto kept
        = dropShortNotes ({ note (0, 0.0625, 60), note (1, 0.0624, 61), note (2, 0.5, 62) }, 0.0625);
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept[0].pitch, 60);
    EXPECT_EQ (kept[1].pitch, 62);
}

TEST (NoteCleanUps, OvertonesOfLouderNotesGoAtSixtyPercentOverlap)
{
    struct Case
    {
        const char* what;
        Note upper, lower;
        bool kept;
    };
    const Note upper = note (0.0, 1.0, 72, 0.5f);
    const std::vector<Case> cases = {
        { "an octave, 60 % overlap", upper, note (0.4, 5.0, 60, 0.9f), false },
        { "an octave, 59 % overlap", upper, note (0.41, 5.0, 60, 0.9f), true },
        { "an octave over an equally loud note", upper, note (0.0, 1.0, 60, 0.5f), true },
        { "an octave below a louder note", upper, note (0.0, 1.0, 84, 0.9f), true },
        { "a fifth over a louder note", upper, note (0.0, 1.0, 65, 0.9f), true },
        { "a twelfth", upper, note (0.0, 1.0, 53, 0.9f), false },
        { "two octaves", upper, note (0.0, 1.0, 48, 0.9f), false },
        { "two octaves and a third", upper, note (0.0, 1.0, 44, 0.9f), false },
        { "touching only", upper, note (1.0, 1.0, 60, 0.9f), true },
    };
    for (const auto& c : cases)
    {
        const auto kept = dropOvertoneNotes ({ c.lower, c.upper });
        const bool upperKept
            = std::any_of (kept.begin(), kept.end(), [] (const Note& n) { return n.pitch == 72; });
        EXPECT_EQ (upperKept, c.kept) << c.what;
        EXPECT_EQ (kept.front().pitch, c.lower.pitch) << c.what << ": the louder note always stays, first";
    }
}

TEST (NoteCleanUps, OverlapsAddUpAndRemovalsDoNotCascade)
{
    // Two louder fundamentals each cover 30 %: together they reach 60 %.
    EXPECT_TRUE (
        dropOvertoneNotes ({ note (0.0, 0.3, 60, 0.9f), note (0.7, 0.3, 60, 0.9f), note (0, 1, 72, 0.5f) })
            .size()
        == 2u);
    // 72 goes as 60's overtone, yet it still counts against 84: every note is
    // judged against the whole input.
    const auto kept
        = dropOvertoneNotes ({ note (0, 1, 60, 0.9f), note (0, 1, 72, 0.6f), note (0, 1, 84, 0.3f) });
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_EQ (kept[0].pitch, 60);
}

// --- making a hearing --------------------------------------------------------

TEST (MakeHearing, SecondsModeIsTonalFromNineteenPercentSounding)
{
    // 100 steps of 10 ms; a note ending mid-step marks the whole steps before it.
    const auto at = [] (double end) { return makeHearing ({ note (0.0, end, 60) }, 1.0, false); };
    EXPECT_TRUE (at (0.195).tonal) << "19 of 100 steps";
    EXPECT_EQ (at (0.195).voicing, 1);
    EXPECT_FALSE (at (0.185).tonal) << "18 of 100 steps";
    EXPECT_EQ (at (0.185).voicing, 0);
    EXPECT_FALSE (makeHearing ({ note (0.0, 5.0, 60) }, 0.0, false).tonal) << "no length is never tonal";

    const auto empty = makeHearing ({}, 2.0, false);
    EXPECT_FALSE (empty.tonal);
    EXPECT_EQ (empty.voicing, 0);
    EXPECT_EQ (empty.poly, 0.0f);
    EXPECT_FALSE (empty.beats);
    EXPECT_EQ (empty.length, 2.0);
}

TEST (MakeHearing, SecondsModeJudgesPolyOnCleanNotesAndKeepsLongOnesFromThirtyPercent)
{
    // A holds 100 steps, B (a third above) shares 30 or 29 of them; C is an
    // octave over A and quieter, so it is an overtone; D is too short to keep.
    const auto heard = [] (double bEnd)
    {
        return makeHearing ({ note (0.0, 1.005, 60, 0.9f), note (0.0, bEnd, 64, 0.9f),
                                note (0.0, 1.0, 72, 0.4f), note (0.5, 0.05, 67, 0.9f) },
            1.0, false);
    };
    const auto chords = heard (0.305);
    EXPECT_EQ (chords.poly, 0.3f);
    EXPECT_EQ (chords.voicing, 2);
    ASSERT_EQ (chords.notes.size(), 3u) << "poly keeps the long notes, overtone included";
    EXPECT_EQ (chords.notes[2].pitch, 72);

    const auto line = heard (0.295);
    EXPECT_EQ (line.poly, 0.29f);
    EXPECT_EQ (line.voicing, 1);
    ASSERT_EQ (line.notes.size(), 2u) << "below 0.3 the overtone goes";
    EXPECT_EQ (line.notes[0].pitch, 60);
    EXPECT_EQ (line.notes[1].pitch, 64);
}

TEST (MakeHearing, BeatsModeKeepsEveryNote)
{
    const auto h = makeHearing ({ note (0, 1, 60), note (0, 0.01, 64), note (0, 1, 72, 0.1f) }, 4.0, true);
    EXPECT_TRUE (h.tonal);
    EXPECT_TRUE (h.beats);
    EXPECT_EQ (h.notes.size(), 3u);
    EXPECT_EQ (h.voicing, 1);
    EXPECT_FALSE (makeHearing ({}, 4.0, true).tonal);
}

TEST (HearingFromNotes, LengthIsThePowerOfTwoThatCoversTheNotes)
{
    const std::vector<std::pair<double, double>> cases
        = { { 0.0, 4.0 }, { 4.0, 4.0 }, { 4.1, 8.0 }, { 8.0, 8.0 }, { 33.0, 64.0 }, { 300.0, 128.0 } };
    for (const auto& [end, length] : cases)
        EXPECT_EQ (hearingFromNotes ({ note (0.0, end, 60) }, 0).length, length) << "notes ending at " << end;

    const auto empty = hearingFromNotes ({}, 0);
    EXPECT_EQ (empty.length, 4.0);
    EXPECT_FALSE (empty.tonal);
    EXPECT_TRUE (empty.beats);
}

TEST (HearingFromNotes, DropsSilentNotesThatStillWidenAndTransposes)
{
    const auto h = hearingFromNotes ({ note (0.0, 1.0, 60, 0.7f), note (6.0, 0.0, 62) }, -3);
    EXPECT_EQ (h.length, 8.0);
    ASSERT_EQ (h.notes.size(), 1u);
    EXPECT_EQ (h.notes[0].pitch, 57);
    EXPECT_EQ (h.notes[0].velocity, 0.7f);
    EXPECT_EQ (h.notes[0].length, 1.0);
}

// --- the notes under a span --------------------------------------------------

Hearing secondsHearing (double length, std::vector<Note> notes)
{
    Hearing h;
    h.length = length;
    h.notes = std::move (notes);
    return h;
}

TEST (NotesInSpan, ATempoMakesWholeBars)
{
    const auto spanNotes = notesInSpan (secondsHearing (2.1, { note (0.0, 1.05, 60), note (1.05, 5.0, 62) }),
        LoopSpan { 0.0, 1.0, 120.0, 0.0, 2 });
    EXPECT_TRUE (spanNotes.inBeats);
    EXPECT_EQ (spanNotes.length, 4.0);
    ASSERT_EQ (spanNotes.notes.size(), 2u);
    const double scale = 4.0 / 2.1;
    EXPECT_DOUBLE_EQ (spanNotes.notes[0].end, 1.05 * scale);
    EXPECT_DOUBLE_EQ (spanNotes.notes[1].start, 1.05 * scale);
    EXPECT_DOUBLE_EQ (spanNotes.notes[1].end, 4.0) << "cut at the span's end";
    EXPECT_EQ (spanNotes.notes[0].pitch, 62);
    EXPECT_EQ (spanNotes.notes[1].pitch, 64);
}

TEST (NotesInSpan, PartLengthOrNothingToPlaceItBy)
{
    const auto h = secondsHearing (4.0, { note (0.5, 1.0, 60), note (3.5, 1.0, 61) });
    // The second half, 2 s, as a part of 8 beats.
    const auto part = notesInSpan (h, LoopSpan { 0.5, 1.0, 0.0, 8.0, 0 });
    EXPECT_TRUE (part.inBeats);
    EXPECT_EQ (part.length, 8.0);
    ASSERT_EQ (part.notes.size(), 1u);
    EXPECT_EQ (part.notes[0].start, 6.0);
    EXPECT_EQ (part.notes[0].end, 8.0);

    const auto plain = notesInSpan (h, LoopSpan { -1.0, 0.25, 0.0, 0.0, 0 });
    EXPECT_FALSE (plain.inBeats);
    EXPECT_EQ (plain.length, 1.0);
    ASSERT_EQ (plain.notes.size(), 1u);
    EXPECT_EQ (plain.notes[0].start, 0.5);
    EXPECT_EQ (plain.notes[0].end, 1.0);

    const auto none = notesInSpan (h, LoopSpan { 0.3, 0.3, 120.0, 4.0, 0 });
    EXPECT_FALSE (none.inBeats);
    EXPECT_EQ (none.length, 0.0);
    EXPECT_TRUE (none.notes.empty());
}

TEST (NotesInSpan, BeatsHearingTakesThePartLengthFromTheSpanStart)
{
    Hearing h;
    h.beats = true;
    h.length = 16.0;
    h.notes = { note (3.0, 4.0, 60), note (9.0, 1.0, 62), note (13.0, 1.0, 64) };
    const auto spanNotes = notesInSpan (h, LoopSpan { 0.25, 0.5, 0.0, 8.0, 0 });
    EXPECT_TRUE (spanNotes.inBeats);
    EXPECT_EQ (spanNotes.length, 8.0);
    ASSERT_EQ (spanNotes.notes.size(), 2u) << "the window runs 4 .. 12 beats, past the end fraction";
    EXPECT_EQ (spanNotes.notes[0].start, 0.0);
    EXPECT_EQ (spanNotes.notes[0].end, 3.0);
    EXPECT_EQ (spanNotes.notes[1].start, 5.0);
}

TEST (NotesInSpan, WithoutALengthTheSpanEndsAtTheLastNote)
{
    const auto spanNotes = notesInSpan (secondsHearing (0.0, { note (1.0, 2.0, 60) }), LoopSpan {});
    EXPECT_EQ (spanNotes.length, 3.0);
    ASSERT_EQ (spanNotes.notes.size(), 1u);
    EXPECT_EQ (spanNotes.notes[0].start, 1.0);
    EXPECT_TRUE (notesInSpan (secondsHearing (0.0, {}), LoopSpan {}).notes.empty());
}

TEST (NotesInSpan, PitchClassDurationsSumPerClass)
{
    SpanNotes s;
    s.notes = { { 0.0, 1.0, 60, 1.0f }, { 1.0, 1.5, 72, 1.0f }, { 0.0, 2.0, -1, 1.0f } };
    const auto d = pitchClassDurations (s);
    EXPECT_EQ (d[0], 1.5);
    EXPECT_EQ (d[11], 2.0);
    EXPECT_EQ (d[1], 0.0);
}
} // namespace
