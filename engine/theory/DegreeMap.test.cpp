/*
 * Checks the degree maps and their text on a small A minor loop and on short progressions. The two
 * helpers build the loop with notes in seconds, and the tests compare them after conversion to
 * beats, so the tempo and the note times must be changed together. The loop is read in its
 * relative major, in its own key, in a key that needs a move, and with no key at all. Further
 * cases cover bar chords that match no beat, ties between chords and beats without a chord.
 */
#include "kobu/calculator/DegreeMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;
using namespace kobu::calculator;

// Beats on roots 9 and 4 are minor whatever the bar says; the others take the bar's quality.
// implied is set on the bar alone, and beatRoots may hold fewer than four beats to make a short
// bar.
SampleMap::Bar bar (int root, const char* quality, std::vector<int> beatRoots, bool implied = false)
{
    SampleMap::Bar b;
    b.root = root;
    b.quality = quality;
    b.implied = implied;
    for (const int r : beatRoots)
    {
        SampleMap::Beat beat;
        beat.root = r;
        beat.quality = r == 9 || r == 4 ? "m" : quality;
        beat.p = 0.8;
        b.beats.push_back (beat);
    }
    return b;
}

// An A minor loop of two bars, Am then F, at 120 bpm (one beat a half second).
SampleMap aMinorLoop (bool withKey = true)
{
    SampleMap m;
    if (withKey)
    {
        m.key.emplace();
        m.key->tonic = 9;
        m.key->modeWord = "minor";
    }
    m.tempo.bpm = 120;
    m.seconds = 4;
    m.bars = { bar (9, "m", { 9, 9, 9, 9 }), bar (5, "M", { 5, 5, 5, 5 }) };
    // Two beats a second put these starts at 0, 1, 2, 3.9 and 4 beats. The fourth ends after the
    // bar line and the fifth starts on it, which tests both sides of the bar edge. 69 and 81 are
    // the same pitch class an octave apart.
    m.notes = { { 0, 0.5, 69, 0.8, 0 }, { 0.5, 0.5, 72, 0.8, 0 }, { 1.0, 0.5, 81, 0.8, 0 }, { 1.95, 0.1, 64, 0.8, 0 },
                { 2.0, 0.5, 65, 0.8, 0 } };
    return m;
}

TEST (DegreeMaps, ALoopInAnotherKeysDegrees)
{
    // A minor and C major share their seven notes, so nothing moves and only the numerals differ:
    // Am is i at home and vi here.
    const auto map = degreeMap (aMinorLoop(), *makeScale (0, "major"));
    EXPECT_EQ (map.moveText, "A minor: not moved \xe2\x80\x94 the same seven notes, its home elsewhere");
    EXPECT_EQ (map.scaleName, "C major");
    ASSERT_EQ (map.bars.size(), 2u);
    EXPECT_EQ (map.bars[0].symbol, "Am");
    EXPECT_EQ (map.bars[0].degree, "vi");
    EXPECT_EQ (map.bars[0].own, "i");
    const auto lines = degreeMapText (map);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], "bar 1 \xc2\xb7 Am vi (own: i) \xc2\xb7 A(6) C(1) E(3)") << "the second A shows once; beat 3.9 is in bar 1";
    EXPECT_EQ (lines[1], "bar 2 \xc2\xb7 F IV (own: VI) \xc2\xb7 F(4)") << "beat 4.0 is in bar 2";
    ASSERT_EQ (map.notes.size(), 5u);
    EXPECT_EQ (map.notes[0].degree, "6");
}

TEST (DegreeMaps, TheLoopInItsOwnKeyAndMoved)
{
    const auto own = degreeMap (aMinorLoop(), *makeScale (9, "minor"));
    EXPECT_NE (own.moveText.find ("home already on the project's"), std::string::npos);
    // In its own key each bar's degree equals its own numeral, and the text then leaves the own
    // part out.
    for (const auto& line : degreeMapText (own))
        EXPECT_EQ (line.find ("own:"), std::string::npos) << line;

    // The A minor home goes to E, the relative minor of G, by the shorter way: down 5 and not up
    // 7. The first note therefore falls from 69 to 64, an E, the sixth degree of G.
    const auto g = degreeMap (aMinorLoop(), *makeScale (7, "major"));
    EXPECT_EQ (g.semitones, -5);
    EXPECT_EQ (g.bars[0].symbol, "Em");
    EXPECT_EQ (g.bars[0].degree, "vi");
    EXPECT_EQ (g.bars[0].own, "i");
    EXPECT_EQ (g.notes[0].pitch, 64);
    EXPECT_EQ (g.notes[0].degree, "6");

    // Without a key there is no own numeral to give, but degrees are still counted from the
    // project's scale.
    const auto noKey = degreeMap (aMinorLoop (false), *makeScale (0, "major"));
    EXPECT_EQ (noKey.moveText, "no key \xe2\x80\x94 not moved");
    EXPECT_EQ (noKey.bars[0].degree, "vi");
    for (const auto& b : noKey.bars)
        for (const auto& beat : b.beats)
            EXPECT_TRUE (beat.own.empty());
}

TEST (DegreeMaps, BarChordsTakenFromTheMapsBars)
{
    SampleMap m = aMinorLoop();
    m.bars[1] = bar (0, "M", { 5, 5, 5, 5 }, true);  // the bar-level C matches no beat
    // A last bar of two beats with no chord. Its degree is empty, which is why the expected line
    // ends in a space.
    m.bars.push_back (bar (-1, "", { -1, -1 }));
    const auto map = degreeMap (m, *makeScale (0, "major"));
    ASSERT_EQ (map.bars.size(), 3u);
    EXPECT_EQ (map.bars[1].symbol, "F") << "no beat matches: the first beat's chord";
    EXPECT_TRUE (map.bars[1].implied);
    EXPECT_TRUE (map.bars[1].beats[0].implied);
    EXPECT_EQ (map.bars[2].beats.size(), 2u);
    const auto lines = degreeMapText (map);
    EXPECT_EQ (lines[1], "bar 2 \xc2\xb7 F IV (own: VI) implied \xc2\xb7 F(4)");
    EXPECT_EQ (lines[2], "bar 3 \xc2\xb7 N.C. ");
}

TEST (DegreeMaps, Progressions)
{
    const Scale c = *makeScale (0, "major");
    const Key key { 0, 0, 1.0f, 1 };
    const auto map = degreeMapOf ({ 8, { ChordSpan { 0, 4, 0, "M", -1 }, ChordSpan { 4, 4, 7, "7", -1 } }, key }, c);
    EXPECT_EQ (map.moveText, "a progression \xe2\x80\x94 not moved");
    EXPECT_EQ (map.semitones, 0);
    EXPECT_TRUE (map.notes.empty());
    EXPECT_EQ (degreeMapText (map), (std::vector<std::string> { "bar 1 \xc2\xb7 C I", "bar 2 \xc2\xb7 G7 V7" }));

    // The spans change inside the bars: the beats are C C G G, then G CM7 CM7 CM7.
    const auto split = degreeMapOf ({ 8, { ChordSpan { 0, 2, 0, "M", -1 }, ChordSpan { 2, 3, 7, "M", -1 },
                                           ChordSpan { 5, 3, 0, "M7", -1 } }, key }, c);
    EXPECT_EQ (split.bars[0].symbol, "C") << "C C G G: the earlier of two equal counts";
    EXPECT_EQ (split.bars[1].symbol, "CM7") << "G CM7 CM7 CM7";
    EXPECT_EQ (split.bars[1].degree, "Imaj7");
    EXPECT_TRUE (degreeMapText (DegreeMap {}).empty());

    // The beats are C G G G, so the count must beat the first position.
    const auto gggc = degreeMapOf ({ 4, { ChordSpan { 0, 1, 0, "M", -1 }, ChordSpan { 1, 3, 7, "M", -1 } }, key }, c);
    EXPECT_EQ (gggc.bars[0].symbol, "G");
    EXPECT_EQ (degreeMapText (degreeMapOf ({ 4, { ChordSpan { 0, 4, -1, "", -1 } }, key }, c))[0], "bar 1 \xc2\xb7 N.C. ");
}
} // namespace
