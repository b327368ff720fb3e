/*
 * Checks the printed odds lines against full literal strings, then the tone kinds and the merging
 * of beats behind them. span and track build small inputs in beats, with root -1 for a stretch
 * without a chord, and oddsLinesOf runs them through the whole path. The literals fix weights,
 * rounding and sort order together, so a change to one weight can alter several expected lines.
 */
#include "kobu/calculator/NoteOdds.h"
#include "kobu/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;
using namespace kobu::calculator;

// Dereferenced without a check, so "major" must stay a word that makeScale accepts.
const Scale kC = *makeScale (0, "major");

ChordSpan span (double start, double beats, int root, const char* quality)
{
    return ChordSpan { start, beats, root, quality, -1 };
}

// The key is the same in each track, even in the C minor test, because oddsLinesOf takes numerals
// and tone kinds from its scale argument.
ChordTrack track (double beats, std::vector<ChordSpan> spans) { return { beats, std::move (spans), Key { 0, 0, 1.0f, 1 } }; }

TEST (NoteOdds, LinesOfAProgression)
{
    const auto lines = oddsLinesOf (track (8, { span (0, 4, 0, "M"), span (4, 2, 9, "m7"), span (6, 2, 5, "M7") }), kC);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0], "bar 1 \xc2\xb7 C (I) strong: C 35% \xc2\xb7 E 28% \xc2\xb7 G 26% \xc2\xb7 D(9) 7% | weak: A B F | avoid: F on the beat");
    // The literal is split after \x93 because a hex escape swallows following hex digits: an
    // unsplit "\x932" would be read as one escape.
    EXPECT_EQ (lines[1], "bar 2 (beats 1\xe2\x80\x93" "2) \xc2\xb7 Am7 (vi7) strong: A 31% \xc2\xb7 C 24% \xc2\xb7 E 23% \xc2\xb7 G(7) 14% \xc2\xb7 B(9) 6% | weak: D F | avoid: F on the beat");
    EXPECT_EQ (lines[2], "bar 2 (beats 3\xe2\x80\x93" "4) \xc2\xb7 FM7 (IVmaj7) strong: F 30% \xc2\xb7 A 24% \xc2\xb7 C 23% \xc2\xb7 E(7) 14% \xc2\xb7 G(9) 6% | weak: D B | avoid: \xe2\x80\x93");
}

TEST (NoteOdds, ToneKindsOfSusAddedAndOutsideChords)
{
    // D, G and A: with no F or F# in the chord, G at interval 5 counts as the third.
    const auto dsus4 = chordPitchClasses (2, "sus4");
    EXPECT_EQ (toneKind (7, 2, dsus4, kC), ToneKind::Third);
    EXPECT_EQ (toneKind (4, 2, dsus4, kC), ToneKind::Ninth);
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_NE (toneKind (pc, 2, dsus4, kC), ToneKind::Avoid) << pc;

    // Here E is a real third, so D at interval 2 is an added note, and F just above E is to be
    // avoided.
    const auto cadd9 = chordPitchClasses (0, "add9");
    EXPECT_EQ (toneKind (2, 0, cadd9, kC), ToneKind::Added);
    EXPECT_EQ (toneKind (5, 0, cadd9, kC), ToneKind::Avoid);
    const auto cadd9Odds = toneOdds (0, cadd9, kC, kStrongWeights);
    const auto d = std::find_if (cadd9Odds.begin(), cadd9Odds.end(), [] (const ToneOdds& t) { return t.pitchClass == 2; });
    ASSERT_NE (d, cadd9Odds.end());
    EXPECT_EQ (toneLabel (*d, 0), "D(9)");
    EXPECT_EQ ((int) std::floor (d->p * 100 + 0.5), 14);

    const auto c6 = chordPitchClasses (0, "6");
    EXPECT_EQ (toneKind (9, 0, c6, kC), ToneKind::Seventh);
    EXPECT_EQ (toneLabel ({ 9, ToneKind::Seventh, 0.1 }, 0), "A(7)");
    EXPECT_EQ (toneLabel ({ 5, ToneKind::Added, 0.1 }, 0), "F(4)");
    EXPECT_EQ (toneKind (1, 0, chordPitchClasses (0, "M"), kC), ToneKind::Outside);

    double total = 0;
    for (const auto& t : toneOdds (0, chordPitchClasses (0, "M"), kC, kWeakWeights))
        total += t.p;
    EXPECT_NEAR (total, 1.0, 1e-12);
    // The weak weights leave even outside notes a share, so all twelve remain; the strong ones
    // drop the five notes outside C major.
    EXPECT_EQ (toneOdds (0, chordPitchClasses (0, "M"), kC, kWeakWeights).size(), 12u);
    EXPECT_EQ (toneOdds (0, chordPitchClasses (0, "M"), kC, kStrongWeights).size(), 7u) << "outside notes weigh 0";
    EXPECT_TRUE (toneOdds (0, {}, kC, ToneWeights {}).empty()) << "a zero total is taken as 1";
}

TEST (NoteOdds, SeventhChordInAMinorKey)
{
    const auto lines = oddsLinesOf (track (4, { span (0, 4, 7, "7") }), *makeScale (0, "minor"));
    ASSERT_EQ (lines.size(), 1u);
    // B is a chord tone and ranks as the third although C minor lacks it.
    EXPECT_EQ (lines[0], "bar 1 \xc2\xb7 G7 (V7) strong: G 32% \xc2\xb7 B 26% \xc2\xb7 D 24% \xc2\xb7 F(7) 15% "
                         "| weak: A# C D# G# | avoid: C D# G# on the beat");
}

TEST (NoteOdds, StretchesAndTheirBeats)
{
    EXPECT_TRUE (oddsLinesOf (track (8, { span (0, 8, -1, "") }), kC).empty());
    EXPECT_TRUE (oddsLinesOf (ChordTrack {}, kC).empty());

    const auto late = oddsLinesOf (track (8, { span (0, 2, -1, ""), span (2, 6, 0, "M") }), kC);
    ASSERT_EQ (late.size(), 2u);
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ (late[0].rfind ("bar 1 (beats 3\xe2\x80\x93" "4) \xc2\xb7 C (I)", 0), 0u) << late[0];
    EXPECT_EQ (late[1].rfind ("bar 2 \xc2\xb7 C (I)", 0), 0u) << late[1];

    const auto twoBars = oddsLinesOf (track (8, { span (0, 8, 9, "m") }), kC);
    ASSERT_EQ (twoBars.size(), 2u);
    EXPECT_EQ (twoBars[0].rfind ("bar 1 \xc2\xb7 Am (vi)", 0), 0u);
    EXPECT_EQ (twoBars[1].rfind ("bar 2 \xc2\xb7 Am (vi)", 0), 0u);

    // G starts on beat 2 and the gap stretches it to endBeat 6, so the range prints as 3 to 2: the
    // second number is a beat of the next bar.
    const auto intoBar2 = oddsLinesOf (track (8, { span (0, 2, -1, ""), span (2, 1, 7, "M"), span (3, 3, -1, ""), span (6, 2, 5, "M") }), kC);
    ASSERT_EQ (intoBar2.size(), 2u);
    EXPECT_EQ (intoBar2[0].rfind ("bar 1 (beats 3\xe2\x80\x93" "2) \xc2\xb7 G (V)", 0), 0u) << intoBar2[0];

    // C plus the gap runs 7 beats from the bar line, long enough to print without a beat range.
    const auto long6 = oddsLinesOf (track (8, { span (0, 1, 0, "M"), span (1, 6, -1, ""), span (7, 1, 7, "M") }), kC);
    ASSERT_EQ (long6.size(), 2u);
    EXPECT_EQ (long6[0].rfind ("bar 1 \xc2\xb7 C (I)", 0), 0u) << long6[0];

    // A slash chord over a new bass continues the stretch.
    std::vector<BeatChord> beats (4);
    for (auto& b : beats)
    {
        b.root = 0;
        b.quality = "M";
        b.pitchClasses = { 0, 4, 7 };
    }
    // Only the bass changes on the third beat; root and quality match, so no new stretch begins.
    beats[2].bass = 4;
    const auto segments = chordSegments (beats);
    ASSERT_EQ (segments.size(), 1u);
    EXPECT_EQ (segments[0].endBeat, 4);
}
} // namespace
