/*
 * Pins down the quality table, the token reader and writer, chord names and the table's first use
 * from several threads. Reader and writer are tested apart with literal forms, then together in a
 * round trip over the whole range of roots. The table itself supplies the qualities for that round
 * trip, so a new entry is covered there at once, while the test of names and order must be updated
 * by hand.
 */
#include "kobu/harmony/Chord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using kobu::harmony::Chord;
using kobu::harmony::chordToken;
using kobu::harmony::parseChordToken;

TEST (ChordQualities, EighteenNamesInTableOrderWithTheirIntervals)
{
    const auto& table = kobu::harmony::chordQualities();
    // The expected order is spelled out because the table's order is part of what callers see, so
    // moving an entry fails here even if its intervals stay right.
    const std::vector<std::string> names = { "M",    "m",     "5",    "7",    "M7",  "m7", "m9", "9",    "M9",
                                             "add9", "madd9", "sus2", "sus4", "dim", "m6", "6",  "m7b5", "1" };
    ASSERT_EQ (table.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (table[i].name, names[i]) << i;
    EXPECT_EQ (kobu::harmony::qualityIntervals ("m9"), (std::vector<int32_t> { 0, 3, 7, 10, 14 }));
    EXPECT_EQ (kobu::harmony::qualityIntervals ("1"), (std::vector<int32_t> { 0 }));
    EXPECT_TRUE (kobu::harmony::qualityIntervals ("").empty());
    EXPECT_TRUE (kobu::harmony::qualityIntervals ("maj7").empty());
    EXPECT_TRUE (kobu::harmony::qualityIntervals ("m").size() == 3);
    EXPECT_TRUE (kobu::harmony::qualityIntervals ("M ").empty()) << "names match exactly";
    EXPECT_TRUE (kobu::harmony::qualityIntervals ("DIM").empty()) << "names are case-sensitive";
}

TEST (ChordQualities, ToneIntervalsWrapAndDropRepeats)
{
    // The ninth, 14, wraps to 2 but keeps its place at the end; the result is not sorted.
    EXPECT_EQ (kobu::harmony::chordToneIntervals ("m9"), (std::vector<int32_t> { 0, 3, 7, 10, 2 }));
    EXPECT_EQ (kobu::harmony::chordToneIntervals ("add9"), (std::vector<int32_t> { 0, 4, 7, 2 }));
    EXPECT_EQ (kobu::harmony::chordToneIntervals (""), (std::vector<int32_t> { 0 }));
    EXPECT_EQ (kobu::harmony::chordToneIntervals ("nope"), (std::vector<int32_t> { 0 }));
}

// Names outside the table, such as "" and "x", weigh 0 just like the plain triads.
TEST (ChordQualities, WeightsByColour)
{
    const std::vector<std::pair<const char*, int>> cases = {
        { "M", 0 },  { "m", 0 },  { "5", 0 },  { "sus2", 0 }, { "sus4", 0 }, { "dim", 0 },  { "1", 0 },
        { "", 0 },   { "x", 0 },  { "7", 1 },  { "M7", 1 },   { "m7", 1 },   { "6", 1 },    { "m6", 1 },
        { "m7b5", 1 }, { "9", 2 }, { "M9", 2 }, { "m9", 2 },  { "add9", 2 }, { "madd9", 2 },
    };
    for (const auto& [q, w] : cases)
        EXPECT_EQ (kobu::harmony::qualityWeight (q), w) << q;
}

// An expected value of nullopt means the token must be refused; a chord with an empty quality
// means it was read but its quality was not recognised.
struct TokenCase
{
    const char* token;
    std::optional<Chord> expected;
};

TEST (ChordTokens, ReadsTheForms)
{
    // The beats of 4 come from the argument, not the token. Numbers from -999 to 9999 are read,
    // while -1000 and 12345 are refused: as a root that loses the chord, as a bass just the bass.
    // White space is trimmed at the ends only, so "0: m7" keeps its root but loses its quality.
    const std::vector<TokenCase> cases = {
        { "0:m7", Chord { 0, "m7", 4, -1 } },
        { " 7:M7/11 ", Chord { 7, "M7", 4, 11 } },
        { "0:maj7", Chord { 0, "", 4, -1 } },
        { "0:M/x", Chord { 0, "M", 4, -1 } },
        { "5", Chord { 5, "", 4, -1 } },
        { "-3", Chord { -3, "", 4, -1 } },
        { "-999:m", Chord { -999, "m", 4, -1 } },
        { "9999/9999", Chord { 9999, "", 4, 9999 } },
        { "2:m7b5", Chord { 2, "m7b5", 4, -1 } },
        { "0:M/-", Chord { 0, "M", 4, -1 } },
        { "0:M/12345", Chord { 0, "M", 4, -1 } },
        { "0:M/-12", Chord { 0, "M", 4, -12 } },
        { "\t8:M7\n", Chord { 8, "M7", 4, -1 } },
        { "0: m7", Chord { 0, "", 4, -1 } },
        { "0:m7/3/5", Chord { 0, "m7", 4, -1 } },
        { "12345", std::nullopt },
        { ":m", std::nullopt },
        { "/3", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "-", std::nullopt },
        { "+3", std::nullopt },
        { "1 2", std::nullopt },
        { "-1000", std::nullopt },
        { "x:m", std::nullopt },
        { "C:m", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = parseChordToken (c.token, 4);
        // The assertion stops the test on a mismatch, so below it a value in got guarantees one in
        // c.expected.
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << "'" << c.token << "'";
        if (got)
        {
            EXPECT_EQ (*got, *c.expected) << "'" << c.token << "'";
        }
    }
}

TEST (ChordTokens, WriterForms)
{
    EXPECT_EQ (chordToken ({ -3, "", 4, -1 }), "-3");
    EXPECT_EQ (chordToken ({ 0, "M", 4, 4 }), "0:M/4");
    EXPECT_EQ (chordToken ({ 8, "M7", 2, -1 }), "8:M7");
    EXPECT_EQ (chordToken ({ 5, "", 2, 0 }), "5/0");
    EXPECT_EQ (chordToken ({ 5, "7", 2, -4 }), "5:7") << "a negative bass is none";
}

// Covers 10999 roots, 19 qualities including the empty one, and 4 basses, 835924 chords in all.
// The only negative bass is -1, because others are written as none and would not compare equal.
// ASSERT stops at the first failure instead of printing thousands.
TEST (ChordTokens, RoundTripOverEveryRootQualityAndBass)
{
    std::vector<std::string> qualities = { "" };
    for (const auto& q : kobu::harmony::chordQualities())
        qualities.push_back (q.name);
    for (int32_t root = -999; root <= 9999; ++root)
        for (const auto& q : qualities)
            for (const int32_t bass : { -1, 0, 11, 9999 })
            {
                const Chord chord { root, q, 3, bass };
                const auto back = parseChordToken (chordToken (chord), 3);
                ASSERT_TRUE (back.has_value()) << chordToken (chord);
                ASSERT_EQ (*back, chord) << chordToken (chord);
            }
}

// The root counts from the tonic: 5 over 3 is 8, G#, and -1 over 0 wraps to 11, B. The bass is
// left out of the name, and a tonic outside 0 to 11 gives the token instead.
TEST (ChordNames, SharpNameOfTheRootOverTheTonic)
{
    EXPECT_EQ (kobu::harmony::chordName ({ 9, "m7", 4, -1 }, 0), "Am7");
    EXPECT_EQ (kobu::harmony::chordName ({ 0, "M", 4, -1 }, 0), "CM");
    EXPECT_EQ (kobu::harmony::chordName ({ 5, "", 4, 2 }, 3), "G#");
    EXPECT_EQ (kobu::harmony::chordName ({ -1, "7", 4, -1 }, 0), "B7");
    EXPECT_EQ (kobu::harmony::chordName ({ 9, "m7", 4, -1 }, 12), "9:m7");
    EXPECT_EQ (kobu::harmony::chordName ({ 9, "m7", 4, -1 }, -1), "9:m7");
}

TEST (ChordQualities, EightThreadsMakingTheFirstCallGetOneTable)
{
    // Each ctest case runs in its own process, so this is the table's first use.
    constexpr int kThreads = 8;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    // Both vectors have their full size before the threads start, so each thread writes its own
    // element and needs no lock.
    std::vector<const std::vector<kobu::harmony::ChordQuality>*> seen (kThreads, nullptr);
    std::vector<size_t> sizes (kThreads, 0);
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it while the threads run.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back ([&, i] {
            ready.fetch_add (1);
            while (! go.load())
                std::this_thread::yield();
            seen[(size_t) i] = &kobu::harmony::chordQualities();
            sizes[(size_t) i] = seen[(size_t) i]->size();
        });
    // Waiting until the eight threads have reported in, then raising go, makes their first calls
    // overlap. Without it an early thread could build the table before the others had started.
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go.store (true);
    // Joining makes the threads' writes visible here, so the results can be read without atomics.
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ (seen[(size_t) i], seen[0]);
        EXPECT_EQ (sizes[(size_t) i], 18u);
    }
}
} // namespace
