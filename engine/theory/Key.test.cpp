/*
 * Checks the default key, key and pitch class spelling, scale building and the mode to row
 * mapping. The key cases go through keyName, while the spelling tables call spellPitchClass
 * directly. The last test ties makeScale to chordScaleMode by comparing pitch classes for each of
 * the six modes.
 */
#include "kobu/harmony/Key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::harmony::Key;

// Confidence and source are fixed at 1, since the names under test rest on the other two values.
Key key (int tonic, int minor) { return Key { tonic, minor, 1.0f, 1 }; }

TEST (Keys, DefaultIsNoKeyMinorUnsure)
{
    const Key k;
    EXPECT_EQ (k.tonic, -1);
    EXPECT_EQ (k.minor, 1);
    EXPECT_EQ (k.confidence, 0.0f);
    EXPECT_EQ (k.source, 0);
}

TEST (Keys, NamesSpellFlatKeysWithFlats)
{
    struct Case
    {
        int tonic, minor;
        const char* name;
    };
    // F with minor set to 7 must still read as minor, and negative tonics give an empty name.
    const std::vector<Case> cases = {
        { 10, 1, "Bb minor" }, { 11, 0, "B major" },  { 6, 0, "Gb major" }, { 6, 1, "F# minor" },
        { 2, 1, "D minor" },   { 3, 0, "Eb major" },  { 0, 0, "C major" },  { 0, 1, "C minor" },
        { 1, 0, "Db major" },  { 1, 1, "C# minor" },  { 8, 0, "Ab major" }, { 8, 1, "G# minor" },
        { 7, 1, "G minor" },   { 7, 0, "G major" },   { 5, 7, "F minor" },  { 11, 1, "B minor" },
        { -1, 0, "" },         { -5, 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::harmony::keyName (key (c.tonic, c.minor)), c.name) << c.tonic << " " << c.minor;
}

TEST (Keys, FlatSpellingTables)
{
    const std::vector<std::string> sharps = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const std::vector<std::string> flats = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    for (int pc = 0; pc < 12; ++pc)
    {
        EXPECT_EQ (kobu::harmony::spellPitchClass (pc, false), sharps[(size_t) pc]);
        EXPECT_EQ (kobu::harmony::spellPitchClass (pc, true), flats[(size_t) pc]);
        // pc - 24 runs from -24 to -13, so negative input must wrap to the same names.
        EXPECT_EQ (kobu::harmony::spellPitchClass (pc - 24, true), flats[(size_t) pc]) << "wrapped";
    }
    EXPECT_FALSE (kobu::harmony::keyUsesFlats (Key {}));
}

TEST (Scales, MadeFromTheExactModeWords)
{
    const auto a = kobu::harmony::makeScale (9, "minor");
    ASSERT_TRUE (a.has_value());
    EXPECT_EQ (a->tonic, 9);
    EXPECT_EQ (a->mode, 1);
    EXPECT_EQ (a->name, "A minor");
    // The notes stay in degree order, not sorted: 9 + 3 = 12 wraps to 0 and becomes the third
    // entry.
    EXPECT_EQ (a->pcs, (std::array<int32_t, 7> { 9, 11, 0, 2, 4, 5, 7 }));

    const auto fs = kobu::harmony::makeScale (-6, "harmonic");
    ASSERT_TRUE (fs.has_value());
    EXPECT_EQ (fs->tonic, 6);
    EXPECT_EQ (fs->name, "F# harmonic minor");

    // Only the short word matches: the display name harmonic minor, a capital letter and an
    // unlisted mode are refused.
    EXPECT_FALSE (kobu::harmony::makeScale (0, "harmonic minor").has_value());
    EXPECT_FALSE (kobu::harmony::makeScale (0, "Major").has_value());
    EXPECT_FALSE (kobu::harmony::makeScale (0, "lydian").has_value());
    EXPECT_FALSE (kobu::harmony::makeScale (0, "").has_value());
}

TEST (Scales, ModesMapToChordScaleRows)
{
    // Modes 6 and -1 lie just outside the table and must give -1.
    const std::vector<std::pair<int, int>> cases = { { 0, 0 }, { 1, 5 }, { 2, 1 }, { 3, 2 },  { 4, 4 },
                                                     { 5, 7 }, { 6, -1 }, { -1, -1 } };
    for (const auto& [mode, row] : cases)
    {
        kobu::harmony::Scale s;
        s.mode = mode;
        EXPECT_EQ (s.chordScaleMode(), row) << mode;
    }
    // Each row is the mode's own steps.
    for (int mode = 0; mode < 6; ++mode)
    {
        kobu::harmony::Scale s;
        s.mode = mode;
        // The words stand in mode number order, and tonic 0 makes the pitch classes equal the bare
        // steps.
        const auto scale = kobu::harmony::makeScale (0, std::array<const char*, 6> {
            "major", "minor", "dorian", "phrygian", "mixolydian", "harmonic" }[(size_t) mode]);
        ASSERT_TRUE (scale.has_value());
        EXPECT_EQ (scale->pcs, kobu::harmony::kChordScaleModes[(size_t) s.chordScaleMode()]) << mode;
    }
}
} // namespace
