// The band following the master: the rhythm of a re-rendered part and the
// strips' pitches when the tonic moves.

#include "strips/BandFollowing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kobu::Note;

TEST (SameRhythm, OnsetsInMillionthsOfABeat)
{
    struct Case
    {
        const char* what;
        std::vector<Note> now, before;
        double length;
        bool same;
        int onsets;
    };
    const Case cases[] = {
        { "only pitch and velocity differ", { { 0, 1, 60, 0.8f }, { 2, 0.5, 64, 0.8f } },
          { { 0, 1, 48, 0.3f }, { 2, 0.5, 71, 1.0f } }, 4, true, 2 },
        { "3.9999996 and 4 are one onset", { { 3.9999996, 1, 0, 0.8f } }, { { 4, 1, 0, 0.8f } }, 8, true, 1 },
        { "3.999999 and 4 are two", { { 3.999999, 1, 0, 0.8f } }, { { 4, 1, 0, 0.8f } }, 8, false, 1 },
        { "another length", { { 0, 1, 0, 0.8f } }, { { 0, 0.5, 0, 0.8f } }, 4, false, 1 },
        { "a chord is one onset", { { 0, 1, 60, 0.8f }, { 0, 1, 64, 0.8f }, { 0, 1, 67, 0.8f } },
          { { 0, 1, 60, 0.8f } }, 4, true, 1 },
        { "the order does not count", { { 2, 1, 0, 0.8f }, { 0, 1, 0, 0.8f } }, { { 0, 1, 5, 0.8f }, { 2, 1, 5, 0.8f } },
          4, true, 2 },
        { "notes from the length on do not count", { { 0, 1, 0, 0.8f }, { 4, 1, 0, 0.8f } },
          { { 0, 1, 0, 0.8f }, { 3.9999999999, 2, 0, 0.8f } }, 4, true, 1 },
        { "one onset more", { { 0, 1, 0, 0.8f }, { 1, 1, 0, 0.8f } }, { { 0, 1, 0, 0.8f } }, 4, false, 2 },
        { "both empty", {}, {}, 4, true, 0 },
    };
    for (const auto& c : cases)
    {
        int onsets = -7;
        EXPECT_EQ (kobu::sameRhythm (c.now, c.before, c.length, onsets), c.same) << c.what;
        EXPECT_EQ (onsets, c.onsets) << c.what;
    }
}

struct Strips
{
    float pitch[24] {};
    bool moves[24] {};
    int base[24] {};
};

TEST (FollowKeyShift, TheTonicTakesTheShortestMove)
{
    struct Case
    {
        int from, to, shift, tonic;
    };
    const Case cases[] = {
        { 0, 9, -3, 9 }, { 9, 0, 3, 0 },  { 0, 6, 6, 6 },   { 6, 0, -6, 0 },  { 0, 7, -5, 7 },
        { 11, 1, 2, 1 }, { 1, 11, -2, 11 }, { 4, 4, 0, 4 }, { 0, 14, 2, 2 }, { 0, -3, -3, 9 },
    };
    const Strips s;
    for (const auto& c : cases)
    {
        const auto f = kobu::followKeyShift (s.pitch, s.moves, -1, c.from, c.to, s.base);
        EXPECT_EQ (f.shift, c.shift) << c.from << " -> " << c.to;
        EXPECT_EQ (f.tonic, c.tonic) << c.from << " -> " << c.to;
    }
}

TEST (FollowKeyShift, StripsKeepTheirOctaveAndCentsAndTheMasterGoesToZero)
{
    Strips s;
    for (int j = 0; j < 24; ++j)
        s.moves[j] = true;
    s.pitch[0] = 7.3f; // over base 0: n 7, octave 12, step -3, so 9.3
    s.pitch[1] = 5.0f; // the master
    s.pitch[2] = 3.0f;
    s.moves[2] = false; // does not move
    s.pitch[3] = -2.0f; // D below: -2 + 2 = 0
    s.pitch[4] = 17.0f;
    s.base[4] = 12; // 5 over its base, + 2 folds to -5: 7
    s.pitch[5] = 4.0f;
    s.base[5] = 0; // 4 + 2 = 6, at the edge: stays 6
    const auto f = kobu::followKeyShift (s.pitch, s.moves, 1, 0, 2, s.base);
    EXPECT_EQ (f.shift, 2);
    EXPECT_NEAR (f.pitch[0], 9.3f, 1e-5f);
    EXPECT_EQ (f.pitch[1], 0.0f);
    EXPECT_EQ (f.pitch[2], 3.0f);
    EXPECT_EQ (f.pitch[3], 0.0f);
    EXPECT_EQ (f.pitch[4], 7.0f);
    EXPECT_EQ (f.pitch[5], 6.0f);
    EXPECT_EQ (f.pitch[6], 2.0f) << "a strip at its base moves with the tonic";

    // The held strip goes to 0 even when it would not move.
    s.moves[1] = false;
    EXPECT_EQ (kobu::followKeyShift (s.pitch, s.moves, 1, 0, 2, s.base).pitch[1], 0.0f);
}
} // namespace
