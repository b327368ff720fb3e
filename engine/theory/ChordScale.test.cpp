/*
 * Checks the scale chosen over a chord, the test of a single mode row, and the offsets of single
 * degrees. The scales are written as semitones above the chord root, so one mode on C reads
 * differently over D, E or G. Each table row carries the reason for its result, which is printed
 * when it fails.
 */
#include "kobu/harmony/ChordTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kobu::harmony::Key;
using Steps = std::array<int32_t, 7>;

Key key (int tonic, int minor) { return Key { tonic, minor, 1.0f, 1 }; }

TEST (ChordScales, WithAndWithoutAKey)
{
    struct Case
    {
        int root;
        const char* quality;
        Key k;
        int row;
        Steps expected;
        const char* what;
    };
    // The rows cover the ways through chordScale: a requested row that holds the chord, one that
    // fails, one out of range, no key, and the build by degrees. For Dm in C with row 3, C Lydian
    // has F sharp instead of F, so Ionian on C is used and reads as 0 2 3 5 7 9 10 from D.
    const std::vector<Case> cases = {
        { 2, "m7", key (0, 0), 9, { 0, 2, 3, 5, 7, 9, 10 }, "row out of range: Dorian over D in C major" },
        { 2, "m7", key (0, 0), -1, { 0, 2, 3, 5, 7, 9, 10 }, "a negative row is out of range too" },
        { 0, "7", Key {}, 0, { 0, 2, 4, 5, 7, 9, 10 }, "no key: Mixolydian over the root" },
        { 0, "M7", Key {}, 4, { 0, 2, 4, 5, 7, 9, 11 }, "no key ignores the row" },
        { 9, "m7b5", Key {}, 0, { 0, 1, 3, 5, 6, 8, 10 }, "no key: only Locrian holds it" },
        { 4, "m", key (0, 0), 2, { 0, 1, 3, 5, 7, 8, 10 }, "Phrygian and its dominant fail; Ionian on C" },
        { 0, "M", key (0, 1), 2, { 0, 1, 4, 5, 7, 8, 10 }, "Phrygian fails, Phrygian dominant holds" },
        { 2, "m", key (0, 0), 3, { 0, 2, 3, 5, 7, 9, 10 }, "Lydian on C lacks F" },
        { 7, "M", key (0, 0), 3, { 0, 2, 4, 5, 7, 9, 11 }, "Lydian on C holds G: Ionian over G" },
        { 7, "M", key (9, 1), 9, { 0, 2, 4, 5, 7, 9, 10 }, "minor order starts with Aeolian" },
        { 4, "M", key (9, 1), 9, { 0, 1, 4, 5, 7, 8, 10 }, "A harmonic minor holds E major" },
        { 11, "M", key (0, 0), 0, { 0, 1, 4, 5, 7, 8, 10 }, "no row on C holds B major: built by degrees" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::harmony::chordScale (c.root, c.quality, c.k, c.row), c.expected) << c.what;
}

TEST (ChordScales, ModeStepOverTheChordRoot)
{
    Steps out {};
    // A minor is A, C and E, which C Ionian contains; A major below needs C sharp and fails.
    EXPECT_TRUE (kobu::harmony::modeScaleOverChord (0, 0, 9, { 0, 3, 7 }, out));
    EXPECT_EQ (out, (Steps { 0, 2, 3, 5, 7, 8, 10 }));
    out = {};
    EXPECT_FALSE (kobu::harmony::modeScaleOverChord (0, 0, 9, { 0, 4, 7 }, out));
    EXPECT_EQ (out, Steps {}) << "a failed row writes nothing";
}

TEST (ChordScales, DegreeOffsetsPreferChordTones)
{
    const Steps major = { 0, 2, 4, 5, 7, 9, 11 };
    // An uneven scale, so a result taken from the scale differs from the usual chord tone: its
    // fifth is 8, while a major chord gives 7.
    const Steps odd = { 0, 1, 3, 6, 8, 9, 10 };
    struct Case
    {
        int degree;
        const char* quality;
        const Steps& scale;
        int expected;
    };
    // "5" has no third and "" has neither third nor fifth, so those degrees come from the scale.
    // Degrees outside 1 to 7 give 0.
    const std::vector<Case> cases = {
        { 1, "M", odd, 0 },    { 2, "M", odd, 1 },     { 3, "M", odd, 4 },     { 3, "m", odd, 3 },
        { 3, "sus4", odd, 5 }, { 3, "sus2", odd, 2 },  { 3, "5", odd, 3 },     { 3, "", major, 4 },
        { 4, "M", odd, 6 },    { 5, "M", odd, 7 },     { 5, "dim", odd, 6 },   { 5, "", odd, 8 },
        { 6, "m6", odd, 9 },   { 7, "M7", odd, 11 },   { 7, "m7", odd, 10 },   { 7, "M", major, 11 },
        { 7, "M", odd, 10 },   { 0, "M", odd, 0 },     { 8, "M", odd, 0 },     { -1, "M7", odd, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::harmony::chordDegreeOffset (c.degree, c.quality, c.scale), c.expected)
            << c.degree << " " << c.quality;
}
} // namespace
