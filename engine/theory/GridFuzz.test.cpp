// Every reader of grid text a model writes, fed random and cut-off text:
// none may crash, hang or return more than the text could hold.

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/Grid.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridDegrees.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;
using namespace kobu::library;

// Picked by round % 3 while the treatment goes by round % 4, so twelve rounds put each seed
// through both truncation and byte damage.
const std::vector<std::string> kSeeds = {
    "x...x...x...x...|X.g.x.x.g.x.X...",
    "0 - - - 7! . . . . . . . . . . . | 0:m7 3+7~ -12 - . . . . . . . . . . . .",
    "@B . @8 . @1+@5+@9! =0' #3,, @c @p @> @< @ - - | @9' . . . . . . . . . . . . . . .",
};

std::string randomText (std::mt19937& rng, const std::string& alphabet, size_t maxLength)
{
    std::string text;
    // The length runs from 0 to maxLength inclusive, so empty text can come up. The alphabet must
    // not be empty, as its size is the divisor.
    for (size_t n = rng() % (maxLength + 1); n > 0; --n)
        text += alphabet[(size_t) rng() % alphabet.size()];
    return text;
}

std::string mutated (std::mt19937& rng, int round)
{
    std::string text = kSeeds[(size_t) round % kSeeds.size()];
    switch (round % 4)
    {
        case 0: return text.substr (0, (size_t) rng() % (text.size() + 1));
        case 1:
            // Overwrites up to six positions with arbitrary bytes, NUL and values above 127
            // included; a position may be hit twice.
            for (int k = 0; k < 6; ++k)
                text[(size_t) rng() % text.size()] = (char) (rng() % 256);
            return text;
        case 2: return randomText (rng, "@#=Bcp<>'+,-.!~:|0123456789 mM7sud\t\n", 300);
        // The explicit length 5 keeps the leading NUL, at which a plain C string would end. The
        // letters are added separately because an "a" straight after \xff would be taken into the
        // hex escape.
        default: return randomText (rng, std::string ("\0\x01\x7f\x80\xff", 5) + "ax.X", 200);
    }
}

TEST (GridReaders, RandomAndTruncatedTextIsAlwaysRead)
{
    // A fixed seed and plain modulo on mt19937, whose sequence the standard fixes, make a failing
    // round repeatable.
    std::mt19937 rng (20240611);
    const ChordTrack track { 8, { { 0, 4, 9, "m", -1 }, { 4, 4, 5, "5", 0 } }, Key { 9, 1, 1.0f, 1 } };
    const ChordTrack noChords;
    for (int round = 0; round < 4000; ++round)
    {
        const std::string text = mutated (rng, round);
        const auto drum = parseDrumLane (text);
        ASSERT_LE (drum.notes.size(), text.size());
        const auto plain = parsePlainGrid (text, round % 2 == 0);
        ASSERT_LE (plain.notes.size(), 5 * text.size());
        const auto kit = parseKitLanes ({ { text, text }, { "kick", text } });
        ASSERT_LE (kit.lanes[0].size(), text.size());
        // The round number also picks the arguments: round 7 reads random raw bytes with the chord
        // track, role 1 and false as the last argument.
        const auto degrees = parseDegreeGrid (text, round % 3 == 0 ? noChords : track, round % 3, round % 2 == 0);
        ASSERT_LE (degrees.notes.size(), 5 * text.size());
        // Fails for NaN as well, since NaN >= 0.0 is false.
        ASSERT_GE (degrees.lengthBeats, 0.0);
        // What was read writes again and reads back without trouble.
        const auto again = parseDegreeGrid (degreeGridText (degrees), track, 2, true);
        ASSERT_GE (again.lengthBeats, 0.0);
        (void) plainGridText (plain.notes, plain.bars, 9);
        (void) drumLaneText (drum.notes, drum.bars);
        (void) parseChordToken (text, 4);
    }
}

TEST (GridReaders, OversizedTextIsCutAndNotOk)
{
    std::string huge;
    // Builds 400000 bytes, well over the 65536 of kMaxGridTextBytes.
    for (int i = 0; i < 100000; ++i)
        huge += "0 - ";
    const auto plain = parsePlainGrid (huge, true);
    EXPECT_FALSE (plain.ok);
    EXPECT_LE (plain.notes.size(), 64u * 1024u);
    const auto drum = parseDrumLane (std::string (1 << 20, 'x'));
    EXPECT_FALSE (drum.ok);
    // Each x left after the cut is one note, so the count equals the byte limit exactly.
    EXPECT_EQ (drum.notes.size(), 64u * 1024u);
    const ChordTrack track { 4, { { 0, 4, 0, "M", -1 } }, Key { 0, 0, 1.0f, 1 } };
    EXPECT_FALSE (parseDegreeGrid (huge, track, 2, true).ok);
}
} // namespace
