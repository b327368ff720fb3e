/*
 * Checks the degree grid from single tokens up to whole parts. The token tests call
 * parseDegreeToken directly, without the accents, holds and bars that parseDegreeGrid adds around
 * it. The grid tests mostly put one interesting token in front of fifteen rests, so that a full
 * bar of sixteen steps leaves the ok flag to that token. The last tests cover the writer alone and
 * then a round trip, including what the text can't carry.
 */
#include "kobu/harmony/GridDegrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;
using K = DegreeKind;

// Each rest brings its own leading space, so the result can be appended straight to a first token.
std::string rests (int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " .";
    return out;
}

// One C major chord over four bars, in C major.
ChordTrack cMajorTrack() { return { 16.0, { ChordSpan { 0, 16, 0, "M", -1 } }, Key { 0, 0, 1.0f, 1 } }; }

// For tokens that must fail, kind, degree and octave are fillers that the test doesn't compare.
struct TokenCase
{
    const char* token;
    bool read;
    K kind;
    int degree, octave;
};

TEST (DegreeTokens, KindsDegreesAndOctaves)
{
    // "@14," is degree 7 with the octave up and the comma down cancelling out. Numbers are limited
    // in digits as well as in value: "=9999" reads but "=12345" doesn't, and "@00007" fails
    // although it means 7. "7'" fails because plain numbers take no octave signs, and "@1!"
    // because the accent is not part of a token.
    const std::vector<TokenCase> cases = {
        { "@5,'", true, K::Degree, 5, 0 },  { "@9'", true, K::Degree, 2, 2 },   { "@8", true, K::Degree, 1, 1 },
        { "@14,", true, K::Degree, 7, 0 },  { "@7", true, K::Degree, 7, 0 },    { "@B,,", true, K::Bass, 1, -2 },
        { "=-12", true, K::Fixed, -12, 0 }, { "=0'", true, K::Fixed, 0, 1 },    { "=9999", true, K::Fixed, 9999, 0 },
        { "#3", true, K::Ladder, 3, 0 },    { "#8''", true, K::Ladder, 8, 2 },  { "@", true, K::Chord, 1, 0 },
        { "@'", true, K::Chord, 1, 1 },     { "@c", true, K::Colour, 1, 0 },    { "@p,", true, K::Passing, 1, -1 },
        { "@>", true, K::ApproachBelow, 1, 0 }, { "@<'", true, K::ApproachAbove, 1, 1 },
        { "@0", false, K::Degree, 0, 0 },   { "@15", false, K::Degree, 0, 0 },  { "@-3", false, K::Degree, 0, 0 },
        { "#9", false, K::Degree, 0, 0 },   { "#0", false, K::Degree, 0, 0 },   { "#-1", false, K::Degree, 0, 0 },
        { "@b", false, K::Degree, 0, 0 },   { "@Bx", false, K::Degree, 0, 0 },  { "@C", false, K::Degree, 0, 0 },
        { "", false, K::Degree, 0, 0 },     { "=", false, K::Degree, 0, 0 },    { "=-", false, K::Degree, 0, 0 },
        { "=12345", false, K::Degree, 0, 0 }, { "@00007", false, K::Degree, 0, 0 }, { "'", false, K::Degree, 0, 0 },
        { "7'", false, K::Degree, 0, 0 },   { "@1!", false, K::Degree, 0, 0 },
    };
    for (const auto& c : cases)
    {
        std::vector<DegreeNote> notes;
        std::vector<int32_t> plain;
        bool unknown = false;
        EXPECT_EQ (parseDegreeToken (c.token, true, notes, plain, unknown), c.read) << c.token;
        EXPECT_TRUE (plain.empty()) << c.token;
        if (! c.read)
        {
            // A failed token must leave the list untouched, as parseDegreeToken adds the note only
            // after the whole token has been read.
            EXPECT_TRUE (notes.empty()) << c.token;
            continue;
        }
        ASSERT_EQ (notes.size(), 1u) << c.token;
        EXPECT_EQ (notes[0].kind, c.kind) << c.token;
        EXPECT_EQ (notes[0].degree, c.degree) << c.token;
        EXPECT_EQ (notes[0].octave, c.octave) << c.token;
        // The token sets none of these, so they are the defaults of DegreeNote. parseDegreeGrid
        // later overwrites length and velocity.
        EXPECT_EQ (notes[0].shift, 0);
        EXPECT_TRUE (notes[0].follows);
        EXPECT_EQ (notes[0].length, 0.25);
        EXPECT_FLOAT_EQ (notes[0].velocity, 0.8f);
    }
}

TEST (DegreeTokens, PlainNumbersGoToTheirOwnList)
{
    // The lists are shared by the three calls on purpose, to show that results are appended. The
    // polyphonic "0:m7" adds 0, 3, 7 and 10, the single-note reading adds just 0, and the unknown
    // "maj7" still adds its root 5.
    std::vector<DegreeNote> notes;
    std::vector<int32_t> plain;
    bool unknown = false;
    EXPECT_TRUE (parseDegreeToken ("0:m7", true, notes, plain, unknown));
    EXPECT_TRUE (parseDegreeToken ("0:m7", false, notes, plain, unknown));
    EXPECT_FALSE (unknown);
    EXPECT_TRUE (parseDegreeToken ("5:maj7", true, notes, plain, unknown));
    EXPECT_TRUE (unknown);
    EXPECT_TRUE (notes.empty());
    EXPECT_EQ (plain, (std::vector<int32_t> { 0, 3, 7, 10, 0, 5 }));
}

TEST (DegreeGrids, BassAndOctaveRootAlternating)
{
    // Sixteen tokens make one bar of 4 beats. Sounding steps stand at every second token, so they
    // are half a beat apart, and "@8" reads as degree 1 an octave up.
    const auto part = parseDegreeGrid ("@B . @8 . @B . @8 . @B . @8 . @B . @8 .", cMajorTrack(), 0, true);
    EXPECT_TRUE (part.ok);
    EXPECT_EQ (part.lengthBeats, 4.0);
    EXPECT_FALSE (part.anchor.has_value());
    ASSERT_EQ (part.notes.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (part.notes[i].start, 0.5 * (double) i);
        EXPECT_EQ (part.notes[i].kind, i % 2 == 0 ? K::Bass : K::Degree);
        EXPECT_EQ (part.notes[i].octave, i % 2 == 0 ? 0 : 1);
        EXPECT_EQ (part.notes[i].degree, 1);
    }
}

TEST (DegreeGrids, StacksAccentsAndChordRecordingStrips)
{
    struct Case
    {
        const char* first;
        bool polyphonic;
        size_t steps;
        bool ok;
    };
    // An accent is accepted at the end of a stack but not inside it, so "@1!+@5" gives no step.
    // With polyphonic off just the first part is looked at, which is why "@1+xyz" and "@1+" pass
    // there and fail otherwise. "0:maj7" keeps its root yet is not ok.
    const std::vector<Case> cases = {
        { "@1+@5!", true, 2, true },   { "@1!+@5", true, 0, false }, { "@1+@5+@9", false, 1, true },
        { "@1+xyz", false, 1, true },  { "@1+xyz", true, 0, false }, { "@1+", true, 0, false },
        { "@1+", false, 1, true },     { "@1+@5+@7+@10", true, 4, true }, { "0:maj7", true, 1, false },
        { "@0", true, 0, false },      { "!", true, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto part = parseDegreeGrid (std::string (c.first) + rests (15), cMajorTrack(), 2, c.polyphonic);
        EXPECT_EQ (part.notes.size(), c.steps) << c.first;
        EXPECT_EQ (part.ok, c.ok) << c.first;
        // The length comes from the number of tokens, so an unreadable stack still takes up its
        // step.
        EXPECT_EQ (part.lengthBeats, 4.0) << c.first;
    }
    const auto loud = parseDegreeGrid (std::string ("@1+@5!") + rests (15), cMajorTrack(), 2, true);
    // The one accent at the end of the stack reaches both of its notes.
    EXPECT_FLOAT_EQ (loud.notes[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (loud.notes[1].velocity, 1.0f);
    EXPECT_EQ (loud.notes[1].degree, 5);
    const auto one = parseDegreeGrid (std::string ("@1+@5+@9") + rests (15), cMajorTrack(), 2, false);
    EXPECT_EQ (one.notes[0].kind, K::Degree);
    EXPECT_EQ (one.notes[0].degree, 1);
}

TEST (DegreeGrids, HoldsAndLengths)
{
    // One step and fifteen holds make 16 times 0.25, or 4 beats.
    const auto held = parseDegreeGrid ("@ - - - - - - - - - - - - - - -", cMajorTrack(), 1, true);
    ASSERT_EQ (held.notes.size(), 1u);
    EXPECT_EQ (held.notes[0].kind, K::Chord);
    EXPECT_EQ (held.notes[0].length, 4.0);
    EXPECT_TRUE (held.ok);

    // A hold after a rest has no note to lengthen and changes nothing. Three steps are no full
    // bar, which makes the part not ok.
    const auto afterRest = parseDegreeGrid (". - @3", cMajorTrack(), 1, true);
    ASSERT_EQ (afterRest.notes.size(), 1u);
    EXPECT_EQ (afterRest.notes[0].length, 0.25);
    EXPECT_FALSE (afterRest.ok);
    EXPECT_EQ (afterRest.lengthBeats, 4.0) << "rounded-up bars even when not ok";

    const auto plainHeld = parseDegreeGrid ("4 - @5", cMajorTrack(), 2, true);
    ASSERT_EQ (plainHeld.notes.size(), 2u);
    EXPECT_EQ (plainHeld.notes[0].length, 0.5) << "plain values hold too";

    // Separators and white space give no tokens, so the part ends early with a length of 0. Twenty
    // rests, in contrast, are rounded up to two bars.
    const auto empty = parseDegreeGrid (" | \n", cMajorTrack(), 2, true);
    EXPECT_TRUE (empty.notes.empty());
    EXPECT_EQ (empty.lengthBeats, 0.0);
    EXPECT_EQ (parseDegreeGrid (rests (20), cMajorTrack(), 2, true).lengthBeats, 8.0);
}

TEST (DegreeGrids, PlainNumbersLandOnDegreesOverTheTrack)
{
    struct Case
    {
        const char* value;
        int role;
        K kind;
        int degree, octave;
    };
    // -1 is the seventh, 11, an octave down. The same 0 is the bass in role 0 and degree 1 in role
    // 2.
    const std::vector<Case> cases = {
        { "0", 2, K::Degree, 1, 0 }, { "4", 2, K::Degree, 3, 0 }, { "12", 2, K::Degree, 1, 1 },
        { "-1", 2, K::Degree, 7, -1 }, { "0", 0, K::Bass, 1, 0 }, { "2", 2, K::Degree, 2, 0 },
    };
    for (const auto& c : cases)
    {
        const auto part = parseDegreeGrid (std::string (c.value) + rests (15), cMajorTrack(), c.role, true);
        ASSERT_EQ (part.notes.size(), 1u) << c.value;
        EXPECT_EQ (part.notes[0].kind, c.kind) << c.value;
        EXPECT_EQ (part.notes[0].degree, c.degree) << c.value;
        EXPECT_EQ (part.notes[0].octave, c.octave) << c.value;
        EXPECT_FALSE (part.notes[0].follows) << c.value;
    }
    // Degree tokens stand before the plain values of the same stack.
    const auto mixed = parseDegreeGrid (std::string ("7+@3") + rests (15), cMajorTrack(), 2, true);
    // "@3" comes first although 7 is written first, and 7 over C is the fifth. The follows flag
    // tells the two origins apart.
    ASSERT_EQ (mixed.notes.size(), 2u);
    EXPECT_TRUE (mixed.notes[0].follows);
    EXPECT_EQ (mixed.notes[1].degree, 5);
}

TEST (DegreeGrids, WriterForms)
{
    DegreePart fixed;
    fixed.lengthBeats = 4;
    // Degree 0 at octave 1 is written as one number, 0 + 12.
    fixed.notes = { DegreeNote { 0, 0.25, 0.8f, K::Fixed, 0, 1, 0, true } };
    EXPECT_EQ (degreeGridText (fixed).substr (0, 4), "=12 ");

    DegreePart all;
    all.lengthBeats = 4;
    all.notes = {
        { 0, 0.25, 0.8f, K::Degree, 5, 1, 0, true },   { 0, 0.25, 0.8f, K::Degree, 3, -2, 0, true },
        { 0.25, 0.25, 1.0f, K::Bass, 1, 1, 0, true },  { 0.5, 0.25, 0.5f, K::ApproachBelow, 1, 0, 0, true },
        { 0.75, 0.25, 0.8f, K::ApproachAbove, 1, -1, 0, true }, { 1, 0.75, 0.8f, K::Chord, 1, 0, 0, true },
        { 2, 0.25, 0.8f, K::Ladder, 4, 2, 0, true },   { 2.25, 0.25, 0.8f, K::Colour, 1, 0, 0, true },
        { 2.5, 0.25, 0.8f, K::Passing, 1, 0, 3, false }, { 2.75, 0.25, 0.8f, K::Degree, 2, 2, 0, true },
    };
    // Degree 5 one octave up becomes "@12", while other octaves use signs. Velocity 1.0 gives "!",
    // 0.5 gives "~" and 0.8 gives nothing. The chord from 1 to 1.75 takes a step and two holds,
    // and the shift of 3 on the passing step leaves no trace.
    EXPECT_EQ (degreeGridText (all), "@12+@3,, @B'! @>~ @<, @ - - . #4'' @c @p @2'' . . . .");

    DegreePart derived;
    derived.notes = { { 4.75, 0.25, 0.8f, K::Degree, 1, 0, 0, true } };
    // With no length set, the end at 5 beats is rounded up by doubling: 4 is too short, 8 fits.
    // That makes two bars and one bar line.
    EXPECT_EQ (degreePartLength (derived), 8.0);
    const auto text = degreeGridText (derived);
    EXPECT_EQ (std::count (text.begin(), text.end(), '|'), 1) << "32 steps";

    DegreePart big;
    big.lengthBeats = 64;
    const auto bigText = degreeGridText (big);
    const auto back = parseDegreeGrid (bigText, cMajorTrack(), 2, true);
    // 64 beats survive both ways, but the reader does not accept that many steps as ok. The writer
    // gives no sign of it.
    EXPECT_EQ (back.lengthBeats, 64.0);
    EXPECT_FALSE (back.ok) << "256 steps";

    DegreePart none;
    EXPECT_EQ (degreePartLength (none), 4.0);
    none.notes = { { 100, 100, 0.8f, K::Degree, 1, 0, 0, true } };
    // The note ends at beat 200, beyond the longest length that is derived.
    EXPECT_EQ (degreePartLength (none), 128.0);
}

TEST (DegreeGrids, ReadingTheWriterGivesThePartBack)
{
    DegreePart part;
    part.lengthBeats = 8;
    // Each note is picked to lose or keep something: a shift, a length that overlaps the next
    // step, a soft velocity with an octave on a fixed value, and a plain ladder step in the second
    // bar.
    part.notes = {
        { 0, 0.5, 0.8f, K::Degree, 3, 0, 1, false }, { 0.5, 1.0, 1.0f, K::Chord, 1, -1, 0, true },
        { 1.0, 0.25, 0.3f, K::Fixed, 7, 1, 0, true }, { 4, 0.25, 0.8f, K::Ladder, 2, 0, 0, true },
    };
    const auto back = parseDegreeGrid (degreeGridText (part), cMajorTrack(), 1, true);
    EXPECT_TRUE (back.ok);
    EXPECT_EQ (back.lengthBeats, 8.0);
    ASSERT_EQ (back.notes.size(), 4u);
    EXPECT_EQ (back.notes[0].kind, K::Degree);
    EXPECT_EQ (back.notes[0].shift, 0);
    EXPECT_TRUE (back.notes[0].follows);
    EXPECT_EQ (back.notes[0].length, 0.5);
    // The chord would last until 1.5, but the next note starts at 1.0, so only one hold follows
    // the chord's own step.
    EXPECT_EQ (back.notes[1].length, 0.5) << "cut at the next step's start";
    EXPECT_EQ (back.notes[1].octave, -1);
    EXPECT_EQ (back.notes[2].kind, K::Fixed);
    // 7 plus one octave is written "=19", so the octave comes back as part of the degree.
    EXPECT_EQ (back.notes[2].degree, 19);
    EXPECT_EQ (back.notes[2].octave, 0);
    // At 1.25 the chord still sounds in the original part, so a hold is written there. The reader
    // gives it to the latest note, which grows from 0.25 to 0.5.
    EXPECT_EQ (back.notes[2].length, 0.5) << "the hold written for the chord's tail";
    // 0.3 is written with the soft accent, which reads back as 0.5.
    EXPECT_FLOAT_EQ (back.notes[2].velocity, 0.5f);
    EXPECT_EQ (back.notes[3].start, 4.0);
    EXPECT_EQ (back.notes[3].degree, 2);
}
} // namespace
