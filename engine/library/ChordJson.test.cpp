/*
 * Pins the exact JSON text of a chord and checks that reading it restores the same beat. Further
 * cases read incomplete or odd input, which has to give defaults or values in range instead of
 * failing.
 */
#include "kobu/library/ChordJson.h"

#include <gtest/gtest.h>

using kobu::harmony::chordJson;
using kobu::harmony::intsJson;
using kobu::harmony::readChord;
using Beat = kobu::harmony::SampleMap::Beat;

namespace
{
Beat readText (const char* text)
{
    const auto v = kobu::json::parse (text);
    EXPECT_TRUE (v.has_value()) << text;
    // Falls back to an empty value when the text does not parse, so the test reports the bad text
    // and goes on without dereferencing an empty optional.
    return readChord (v ? *v : kobu::json::Value());
}

// The chord text and the notes are left unchecked here, because reading keeps them even without a
// root.
void expectNoChordDefaults (const Beat& b)
{
    EXPECT_EQ (b.root, -1);
    EXPECT_EQ (b.quality, "");
    EXPECT_EQ (b.bass, -1);
    EXPECT_EQ (b.numeral, "");
    EXPECT_EQ (b.p, 0.0);
    EXPECT_FALSE (b.rootP.has_value());
}

TEST (ChordJson, AReadingWithoutRootIsTheFixedNoChordText)
{
    // Every chord field is filled on purpose, to show that a root of -1 discards all of them and
    // keeps only the notes.
    Beat b;
    b.chord = "Am";
    b.root = -1;
    b.quality = "m";
    b.bass = 9;
    b.numeral = "vi";
    b.p = 0.8;
    b.rootP = 0.5;
    b.notes = { 0, 4 };
    EXPECT_EQ (chordJson (b), "{\"chord\":\"N.C.\",\"root\":-1,\"notes\":[0,4]}");

    const auto back = readChord (*kobu::json::parse (chordJson (b)));
    EXPECT_EQ (back.chord, "N.C.");
    expectNoChordDefaults (back);
    EXPECT_EQ (back.notes, (std::vector<int> { 0, 4 }));
}

TEST (ChordJson, AChordWritesEveryMemberAndReadsBack)
{
    Beat b;
    b.chord = "F#m7/A";
    b.root = 6;
    b.quality = "m7";
    b.bass = 9;
    b.numeral = "vi7";
    b.p = 0.82;
    // A set value of zero has to be written: presence counts, not the number.
    b.rootP = 0.0;
    b.notes = { 57, 61, 64, 66 };
    const auto text = chordJson (b);
    EXPECT_EQ (text, "{\"chord\":\"F#m7/A\",\"root\":6,\"q\":\"m7\",\"bass\":9,\"numeral\":\"vi7\",\"p\":0.82,"
                     "\"rootP\":0,\"notes\":[57,61,64,66]}");

    const auto back = readChord (*kobu::json::parse (text));
    EXPECT_EQ (back.chord, b.chord);
    EXPECT_EQ (back.root, b.root);
    EXPECT_EQ (back.quality, b.quality);
    EXPECT_EQ (back.bass, b.bass);
    EXPECT_EQ (back.numeral, b.numeral);
    // Exact comparison of doubles is intended: 0.82 has to survive the trip through text
    // unchanged.
    EXPECT_EQ (back.p, b.p);
    EXPECT_EQ (back.rootP, b.rootP);
    EXPECT_EQ (back.notes, b.notes);

    b.rootP.reset();
    b.bass = -1;
    EXPECT_EQ (chordJson (b), "{\"chord\":\"F#m7/A\",\"root\":6,\"q\":\"m7\",\"bass\":-1,\"numeral\":\"vi7\","
                              "\"p\":0.82,\"notes\":[57,61,64,66]}");
}

TEST (ChordJson, ReadingIsLenientAndStaysInRange)
{
    // A null root is no chord: whatever else the text says is ignored.
    const auto nullRoot = readText ("{\"chord\":\"C\",\"root\":null,\"q\":\"M\",\"bass\":0,\"p\":0.9,\"rootP\":1}");
    EXPECT_EQ (nullRoot.chord, "C");
    expectNoChordDefaults (nullRoot);

    // Fractional roots round to the nearest integer, halves away from zero.
    EXPECT_EQ (readText ("{\"root\":2.5}").root, 3);
    EXPECT_EQ (readText ("{\"root\":-0.4,\"q\":\"M\"}").quality, "M"); // rounds to 0: C
    expectNoChordDefaults (readText ("{\"root\":-0.6,\"q\":\"M\",\"p\":1}"));

    // Outside the twelve pitch classes is no root and no bass.
    expectNoChordDefaults (readText ("{\"root\":12,\"q\":\"M\",\"p\":1}"));
    // A bass out of range becomes -1 without affecting the root; it is not wrapped into the
    // octave.
    EXPECT_EQ (readText ("{\"root\":0,\"bass\":-3}").bass, -1);
    EXPECT_EQ (readText ("{\"root\":0,\"bass\":40}").bass, -1);

    // A null member counts as present with the value 0, and text in place of a number reads as 0.
    const auto nullRootP = readText ("{\"root\":4,\"rootP\":null,\"p\":\"high\"}");
    ASSERT_TRUE (nullRootP.rootP.has_value());
    EXPECT_EQ (*nullRootP.rootP, 0.0);
    EXPECT_EQ (nullRootP.p, 0.0);

    const auto notes = readText ("{\"notes\":[-0.4,60.5,\"x\",null,300,-20]}");
    // Each entry keeps its place: -0.4 rounds to 0, 60.5 to 61, what is not a number gives 0, and
    // 300 and -20 are limited to 127 and 0.
    EXPECT_EQ (notes.notes, (std::vector<int> { 0, 61, 0, 0, 127, 0 }));
    EXPECT_TRUE (readText ("{\"notes\":{\"0\":60}}").notes.empty());

    // Without a "chord" member the text is empty, not "N.C.": also for a value
    // that is not an object at all.
    EXPECT_EQ (readText ("{\"root\":-1}").chord, "");
    EXPECT_EQ (readText ("[1,2]").chord, "");
    expectNoChordDefaults (readText ("\"C\""));
}

TEST (ChordJson, IntsJson)
{
    EXPECT_EQ (intsJson ({}), "[]");
    EXPECT_EQ (intsJson ({ 7 }), "[7]");
    // The smallest value is written as a subtraction because 2147483648 does not fit an int
    // literal.
    EXPECT_EQ (intsJson ({ -1, 0, 11, 2147483647, -2147483647 - 1 }), "[-1,0,11,2147483647,-2147483648]");
}
} // namespace
