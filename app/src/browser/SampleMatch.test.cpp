/*
 * Runs the matching rules of SampleMatch.h over tables of small cases and compares exact scores,
 * texts and orderings. The loop helper builds the facts of a sample, SamplesNow supplies the
 * default target of 120 BPM in C minor, and matchSample joins the two. The expected numbers pin
 * the score curves, the cap on partly judged samples and the wording that the panel shows, so a
 * change to one of those rules has to be matched here. The tests share no mutable state and can
 * run in whatever order.
 */
#include "browser/SampleMatch.h"

#include <gtest/gtest.h>

using namespace kobu::ui;

namespace
{
// A negative root stands for a sample without a key and a tempo of 0 for one not read. The move is
// handed in and not worked out from the root, so a case may pair a root equal to NOW's with a move
// of -3 to reach one branch of the scoring.
MatchFacts loop (int rootPc, bool minor, double bpm, int move)
{
    MatchFacts f;
    f.role = 1;
    f.tonal = true;
    f.hasKey = rootPc >= 0;
    f.rootPc = rootPc;
    f.minor = minor;
    f.notOneShot = true;
    f.bpm = bpm;
    f.kind = 0;
    f.move = move;
    return f;
}

// A std::string copy of the separator, because a string literal and a string_view cannot be joined
// with +.
const std::string dot (kDot);
} // namespace

TEST (SampleMatchTest, TempoTakesTheNearestOfOwnDoubleAndHalf)
{
    struct Case
    {
        double sample, now, tempo;
        int ratio;
    } cases[] = {
        { 117.0, 120.0, 117.0, 1 },
        { 60.0, 120.0, 120.0, 2 },
        { 62.0, 120.0, 124.0, 2 },
        { 240.0, 120.0, 120.0, -2 },
        { 90.0, 120.0, 90.0, 1 }, // own and double are both a third off: own wins
        { 0.0, 120.0, 0.0, 1 },
        { 120.0, -1.0, 0.0, 1 },
    };
    for (const auto& c : cases)
    {
        // With NOW at -1 the fit is tempo 0 and ratio 1, while a sample tempo of 0 comes back
        // unchanged; neither counts as a double or a half.
        const auto fit = nearestTempo (c.sample, c.now);
        EXPECT_DOUBLE_EQ (fit.tempo, c.tempo) << c.sample;
        EXPECT_EQ (fit.ratio, c.ratio) << c.sample;
    }
    // The distance is taken relative to the sample's candidate tempo, not NOW's: 3 / 117 = 2.564
    // %. The same measure makes the tie at 90 BPM, where 30 / 90 and 60 / 180 are both a third.
    EXPECT_NEAR (nearestTempo (117.0, 120.0).percentOff, 2.564, 0.001);
}

TEST (SampleMatchTest, ScoresAndTexts)
{
    const SamplesNow now; // 120 BPM, C minor
    MatchFacts kick;
    kick.role = 0;
    kick.tonal = false;
    kick.notOneShot = false;
    kick.kind = 1;

    // This sample has no usable root, so hasKey stays false; only heardKey tells its text apart
    // from "key not read".
    MatchFacts heard = loop (-1, true, 0.0, 0);
    heard.heardKey = true;
    MatchFacts tonalShot = loop (2, true, 0.0, 2);
    tonalShot.notOneShot = false;
    tonalShot.kind = 1;

    // A side that applies but was not read caps the score at 69: a perfect key without a tempo
    // drops from 100 to 69, while a move of 4 stays at its own 40. With both sides known the score
    // is the rounded root of their product, so key 55 and tempo 100 at 60 BPM give 74, and a tempo
    // score of 0 pulls the whole score to 0.
    struct Case
    {
        const char* what;
        MatchFacts facts;
        int score;
        bool partial, both;
        std::string text, shortText;
    } cases[] = {
        { "kick one-shot", kick, -1, false, false, "a hit fits anything", "a hit fits anything" },
        { "tonal one-shot +2", tonalShot, 75, false, false, "tuned up 2" + dot + "any tempo",
            "tuned up 2" + dot + "any tempo" },
        { "loop +4 no tempo", loop (4, true, 0.0, 4), 40, true, false,
            "tuned up 4 - may sound processed" + dot + "BPM not read", "tuned +4" + dot + "BPM not read" },
        { "loop in key no tempo", loop (0, true, 0.0, 0), 69, true, false, "same key" + dot + "BPM not read",
            "same key" + dot + "BPM not read" },
        { "loop same notes", loop (3, false, 120.0, 0), 95, false, true, "same notes" + dot + "same tempo",
            "same notes" + dot + "same tempo" },
        { "loop at 117", loop (0, true, 117.0, 0), 96, false, true, "same key" + dot + "+3 BPM",
            "same key" + dot + "+3 BPM" },
        { "loop at 60", loop (0, true, 60.0, -3), 74, false, true,
            "tuned down 3 - may sound processed" + dot + "half time", "tuned -3" + dot + "half time" },
        { "loop at 62", loop (-1, true, 62.0, 0), 69, true, false, "key not read" + dot + "half time -4 BPM",
            "key not read" + dot + "half time -4 BPM" },
        { "loop at 240", loop (0, true, 240.0, 0), 100, false, true, "same key" + dot + "double time",
            "same key" + dot + "double time" },
        { "loop at 90", loop (0, true, 90.0, 0), 0, false, true, "same key" + dot + "+30 BPM",
            "same key" + dot + "+30 BPM" },
        { "nothing read", loop (-1, true, 0.0, 0), -1, false, false, "key not read" + dot + "BPM not read",
            "key not read" + dot + "BPM not read" },
        { "a heard key only", heard, -1, false, false, "key heard - not tuned" + dot + "BPM not read",
            "key heard - not tuned" + dot + "BPM not read" },
    };
    for (const auto& c : cases)
    {
        const auto m = matchSample (c.facts, now);
        EXPECT_EQ (m.score, c.score) << c.what;
        EXPECT_EQ (m.partial, c.partial) << c.what;
        EXPECT_EQ (m.both, c.both) << c.what;
        EXPECT_EQ (m.text, c.text) << c.what;
        EXPECT_EQ (m.shortText, c.shortText) << c.what;
        // The move is passed through untouched, also when no score could be given.
        EXPECT_EQ (m.move, c.facts.move) << c.what;
    }
}

TEST (SampleMatchTest, TempoScoreCurveAndCombination)
{
    const SamplesNow now;
    // Drums loop: only the tempo counts, and it is not capped.
    MatchFacts drums = loop (-1, true, 0.0, 0);
    drums.tonal = false;
    // The distance decides the score: 119.5 is 0.42 % off and still full, 119.3 is 0.59 % off and
    // gives 98. 62 counts as its double 124, 3.2 % off, and gives 89 with no further loss for the
    // doubling.
    struct Case
    {
        double bpm;
        int score;
    } cases[] = { { 120.0, 100 }, { 119.5, 100 }, { 119.3, 98 }, { 117.0, 92 }, { 116.51, 91 }, { 62.0, 89 },
        { 97.0, 0 } };
    for (const auto& c : cases)
    {
        drums.bpm = c.bpm;
        const auto m = matchSample (drums, now);
        EXPECT_EQ (m.tempoScore, c.score) << c.bpm;
        EXPECT_EQ (m.score, c.score) << c.bpm;
        EXPECT_FALSE (m.partial) << c.bpm;
    }
    // Key 85 (a move of 1) and tempo 97 (about 1 % off) give the root of 8245.
    auto f = loop (1, true, 119.0, 1);
    const auto m = matchSample (f, now);
    ASSERT_EQ (m.keyScore, 85);
    ASSERT_EQ (m.tempoScore, 97);
    EXPECT_EQ (m.score, 91);
    EXPECT_TRUE (m.both);
}

TEST (SampleMatchTest, KeyScoreByMove)
{
    const SamplesNow now;
    // Indexed by the size of the move in semitones, whichever its direction; the curve flattens at
    // 20 from six semitones on.
    const int expected[] = { 100, 85, 75, 55, 40, 30, 20, 20 };
    for (int move = 0; move < 8; ++move)
    {
        // Reads keyScore and not score, since the unread tempo would cap the total at 69 and hide
        // the upper steps.
        EXPECT_EQ (matchSample (loop (0, true, 0.0, move), now).keyScore, expected[move]) << move;
        EXPECT_EQ (matchSample (loop (0, true, 0.0, -move), now).keyScore, expected[move]) << -move;
    }
}

TEST (SampleMatchTest, WheelCodesAndKeyTexts)
{
    EXPECT_EQ (camelotName (9, true), "8A");
    EXPECT_EQ (camelotName (0, false), "8B");
    EXPECT_EQ (camelotName (4, true), "9A");
    EXPECT_EQ (camelotName (12, true), "");
    EXPECT_EQ (camelotIndex (-1, true), -1);
    // The number on the wheel less one, doubled, plus one for major: 8A is 7 * 2 = 14 and 8B is
    // 15.
    EXPECT_EQ (camelotIndex (9, true), 14);
    EXPECT_EQ (camelotIndex (0, false), 15);

    SamplesNow now;
    now.rootPc = 9;
    now.minor = true;
    EXPECT_EQ (camelotMove (loop (0, false, 0, 0), now), "8B \xe2\x86\x92 8A");
    EXPECT_EQ (camelotMove (loop (-1, false, 0, 0), now), "");

    // Accidentals add up and wrap within the octave: "Cb" goes from 0 to 11, "B#" from 11 to 0,
    // and "Gbb" is 7 - 2 = 5. The note letter must be a capital, so "c" gives -1.
    struct Case
    {
        const char* text;
        int pc;
    } cases[] = { { "C", 0 }, { "F#m", 6 }, { "Eb", 3 }, { "Cb", 11 }, { "B#", 0 }, { "Am", 9 }, { "", -1 },
        { "c", -1 }, { "H", -1 }, { "Gbb", 5 } };
    for (const auto& c : cases)
        EXPECT_EQ (keyPitchClass (c.text), c.pc) << c.text;
}

TEST (SampleMatchTest, NaturalOrder)
{
    struct Case
    {
        const char *a, *b;
        int result;
    } cases[] = {
        { "loop 2", "loop 10", -1 },
        { "Loop_007", "loop_7", 0 },
        { "", "", 0 },
        { "", "a", -1 },
        { "a", "", 1 },
        { "abc", "abcd", -1 },
        { "b", "A", 1 },
        { "x9y", "x09z", -1 },
        { "kick 100", "kick 99", 1 },
        { "A10", "a010", 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (naturalCompare (c.a, c.b), c.result) << c.a << " / " << c.b;
        // Swapping the arguments must flip the sign, which a sort relies on for a consistent
        // order.
        EXPECT_EQ (naturalCompare (c.b, c.a), -c.result) << c.b << " / " << c.a;
    }
}

TEST (SampleMatchTest, SameNowComparesTenthsAndIgnoresTheSongKey)
{
    SamplesNow a, b;
    // Tempos are rounded to tenths before they are compared: 120.04 becomes 120.0 and 120.06
    // becomes 120.1, although they differ by only 0.02.
    a.bpm = 120.04;
    b.bpm = 120.06;
    EXPECT_FALSE (sameNow (a, b));
    a.bpm = 120.01;
    b.bpm = 120.04;
    EXPECT_TRUE (sameNow (a, b));
    b.songKey = true;
    EXPECT_TRUE (sameNow (a, b));
    for (int field = 0; field < 6; ++field)
    {
        // Each pass starts from a fresh copy of a and alters one field, so a failure names the
        // field that sameNow overlooks.
        SamplesNow c = a;
        switch (field)
        {
        case 0:
            c.rootPc = 1;
            break;
        case 1:
            c.minor = false;
            break;
        case 2:
            c.mode = "dorian";
            break;
        case 3:
            c.keyFromTrack = true;
            break;
        case 4:
            c.trackStrip = 3;
            break;
        default:
            c.keyPending = true;
            break;
        }
        EXPECT_FALSE (sameNow (a, c)) << field;
    }
}
