/*
 * Checks how progressions are spelled in a key, how chords are named, looked up by beat, settled
 * and matched to a key, and how a progression is scored. Pitch classes count from C as 0, and a
 * key is written as tonic and minor flag. The lookup tests share a fixture with a gap between two
 * chords, because beats inside a gap take a separate route through chordAt. The scores are sums of
 * parts that can be followed by hand.
 */
#include "kobu/harmony/ChordTrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::harmony::Chord;
using kobu::harmony::ChordSpan;
using kobu::harmony::ChordTrack;
using kobu::harmony::Key;

Key key (int tonic, int minor) { return Key { tonic, minor, 1.0f, 1 }; }

ChordSpan span (double start, double beats, int root, const char* quality = "M", int bass = -1)
{
    return ChordSpan { start, beats, root, quality, bass };
}

TEST (SpellProgression, InAMinorFillsQualitiesAndDropsEmptyChords)
{
    // The third chord has 0 beats and leaves no span, so the M7 starts at beat 8. In A minor, root
    // 5 is 9 + 5 = 14, which wraps to D; D major needs F sharp, so minor is chosen.
    const std::vector<Chord> chords = { { 0, "", 4, -1 }, { 5, "", 4, -1 }, { 7, "", 0, -1 }, { 10, "M7", 4, -1 } };
    const auto track = kobu::harmony::spellProgression (chords, key (9, 1));
    ASSERT_EQ (track.spans.size(), 3u);
    EXPECT_EQ (track.beats, 12.0);
    EXPECT_EQ (track.key.tonic, 9);
    const std::vector<std::pair<int, std::string>> expected = { { 9, "m" }, { 2, "m" }, { 7, "M7" } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (track.spans[i].start, 4.0 * (double) i);
        EXPECT_EQ (track.spans[i].beats, 4.0);
        EXPECT_EQ (track.spans[i].root, expected[i].first);
        EXPECT_EQ (track.spans[i].quality, expected[i].second);
        EXPECT_EQ (track.spans[i].bass, -1);
    }
}

TEST (SpellProgression, InEFlatMajorShowsFlatSymbols)
{
    const Key eb = key (3, 0);
    // On E flat, 11 gives D, where major and minor both leave the key and only the diminished
    // triad stays inside. -2 gives D flat, which is not in the key at all, so no triad fits and
    // the result stays major.
    const std::vector<Chord> chords = {
        { 0, "M7", 2, 4 }, { 5, "m7", 2, -1 }, { 7, "7", 2, -1 }, { 9, "", 2, -1 }, { 11, "", 2, -1 },
        { 0, "M", 2, 12 }, { -2, "", 2, -1 },
    };
    const auto track = kobu::harmony::spellProgression (chords, eb);
    std::vector<std::string> symbols;
    for (const auto& s : track.spans)
        symbols.push_back (kobu::harmony::chordSymbol (s, eb));
    EXPECT_EQ (symbols, (std::vector<std::string> { "Ebmaj7/G", "Abm7", "Bb7", "Cm", "Ddim", "Eb", "Db" }));
    EXPECT_EQ (track.spans[5].bass, -1) << "a bass on the root is no bass";
    EXPECT_EQ (track.beats, 14.0);
}

TEST (SpellProgression, WithoutAKeyEveryChordIsMajorOverC)
{
    // Bass 14 wraps to 2, the root itself, and is dropped. Root -1 means one semitone below C
    // here, not a missing chord.
    const auto track = kobu::harmony::spellProgression ({ { 2, "", 4, 14 }, { -1, "", 4, -1 } }, Key {});
    ASSERT_EQ (track.spans.size(), 2u);
    EXPECT_EQ (track.spans[0].root, 2);
    EXPECT_EQ (track.spans[0].quality, "M");
    EXPECT_EQ (track.spans[0].bass, -1);
    EXPECT_EQ (track.spans[1].root, 11);
    EXPECT_EQ (kobu::harmony::spellProgression ({}, key (0, 0)).beats, 0.0);
}

TEST (ChordSymbols, QualityTextsBassesAndNoChord)
{
    const Key c = key (0, 0);
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, 3, "M7", 7), key (3, 0)), "Ebmaj7/G");
    // Bass 15 is E flat an octave up, so no slash appears.
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, 3, "M7", 15), key (3, 0)), "Ebmaj7");
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, 1, "M9", 8), c), "C#maj9/G#");
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, 11, "m7b5"), c), "Bm7b5");
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, 9, "5"), c), "A5");
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, 9, ""), c), "A");
    // A missing root decides alone, whatever the quality says.
    EXPECT_EQ (kobu::harmony::chordSymbol (span (0, 4, -1, "m"), c), "N.C.");
}

TEST (PowerChords, SettleByTheKeysThirdWhereTheFifthIsPerfect)
{
    struct Case
    {
        int root;
        const char* quality;
        Key k;
        const char* expected;
    };
    // Three rows stay "5" although the key has a tonic and the chord a root: B in C major and in A
    // minor, where the scale's fifth above is F, and C sharp, which is not in C major. A chord
    // that already has a third is returned as it came.
    const std::vector<Case> cases = {
        { 2, "5", key (0, 0), "m" },  { 7, "5", key (0, 0), "M" },   { 11, "5", key (0, 0), "5" },
        { 1, "5", key (0, 0), "5" },  { 0, "5", key (9, 1), "M" },   { 11, "5", key (9, 1), "5" },
        { 9, "5", key (9, 1), "m" },  { 7, "m", key (0, 0), "m" },   { 7, "5", Key {}, "5" },
        { -1, "5", key (0, 0), "5" },
    };
    for (const auto& c : cases)
    {
        // Odd start, length and bass values show that only the quality can change.
        const auto settled = kobu::harmony::settlePowerChord (span (1.5, 3, c.root, c.quality, 4), c.k);
        EXPECT_EQ (settled.quality, c.expected) << c.root << " in " << c.k.tonic;
        EXPECT_EQ (settled.start, 1.5);
        EXPECT_EQ (settled.beats, 3.0);
        EXPECT_EQ (settled.root, c.root);
        EXPECT_EQ (settled.bass, 4);
    }
}

class SixteenBeatTrack : public ::testing::Test
{
protected:
    // A gap from beat 8 to 10.
    ChordTrack track { 16.0, { span (0, 4, 0), span (4, 4, 5), span (10, 6, 7) }, Key {} };

    int rootAt (double beat) const
    {
        const auto* s = track.chordAt (beat);
        // -99 cannot be mistaken for a root or for the -1 of a missing chord.
        return s == nullptr ? -99 : s->root;
    }
};

TEST_F (SixteenBeatTrack, WrapsForwardsAndBackwards)
{
    // Beats 8, 9 and 24.5 fall into the gap and keep root 5 from the span before it; 24.5 wraps to
    // 8.5 first. -17 wraps to 15 and -16 to 0, the first beat of the loop.
    const std::vector<std::pair<double, int>> cases = {
        { 0, 0 },   { 3.999, 0 }, { 4, 5 },   { 17, 0 },  { 33, 0 }, { -1, 7 },
        { -17, 7 }, { 15.5, 7 },  { -16, 0 }, { 20.5, 5 }, { 9, 5 }, { 8, 5 },
        { 24.5, 5 }, { 10, 7 },
    };
    for (const auto& [beat, root] : cases)
        EXPECT_EQ (rootAt (beat), root) << beat;
}

TEST_F (SixteenBeatTrack, EmptyOrZeroLengthGivesNull)
{
    EXPECT_EQ (ChordTrack {}.chordAt (0), nullptr);
    // The spans are still there, so the length alone makes the lookup give null.
    track.beats = 0;
    EXPECT_EQ (track.chordAt (1), nullptr);
    track.beats = -4;
    EXPECT_EQ (track.chordAt (1), nullptr);
}

TEST (ChordAt, BeforeEveryStartGivesTheFirstSpan)
{
    // Beat 1 lies before the first span, 4.5 in the gap, and 7.5 after the last span but still
    // inside the loop.
    const ChordTrack track { 8.0, { span (2, 2, 4), span (5, 2, 9) }, Key {} };
    EXPECT_EQ (track.chordAt (1)->root, 4);
    EXPECT_EQ (track.chordAt (4.5)->root, 4);
    EXPECT_EQ (track.chordAt (7.5)->root, 9);
}

TEST (ChordsInKeys, MasksAndFits)
{
    // A, C, E and G are classes 9, 0, 4 and 7.
    const auto mask = kobu::harmony::chordPitchMask (9, "m7");
    const std::array<bool, 12> expected = { true, false, false, false, true, false,
                                            false, true, false, true, false, false };
    EXPECT_EQ (mask, expected);
    EXPECT_EQ (kobu::harmony::chordPitchMask (-1, "M"), (std::array<bool, 12> {}));
    // maj7 is not a quality the lookup knows, so just the root is marked, with 14 wrapped to 2.
    const auto bare = kobu::harmony::chordPitchMask (14, "maj7");
    EXPECT_TRUE (bare[2]);
    EXPECT_EQ (std::count (bare.begin(), bare.end(), true), 1);

    const Key c = key (0, 0), a = key (9, 1);
    EXPECT_TRUE (kobu::harmony::chordFitsKey (2, "m7", c));
    EXPECT_FALSE (kobu::harmony::chordFitsKey (2, "M", c));
    EXPECT_TRUE (kobu::harmony::chordFitsKey (11, "m7b5", c));
    EXPECT_TRUE (kobu::harmony::chordFitsKey (2, "m9", c)) << "the ninth wraps";
    // E major needs G sharp, which the scale used for A minor does not have.
    EXPECT_FALSE (kobu::harmony::chordFitsKey (4, "M", a));
    EXPECT_TRUE (kobu::harmony::chordFitsKey (4, "m", a));
    EXPECT_TRUE (kobu::harmony::chordFitsKey (1, "dim", Key {}));
    EXPECT_TRUE (kobu::harmony::chordFitsKey (-12, "M", c)) << "the root wraps";
    // -11 wraps to C sharp, one semitone away from the accepted -12.
    EXPECT_FALSE (kobu::harmony::chordFitsKey (-11, "M", c));
}

TEST (ProgressionComplexity, CountsChangesDistinctOutsideAndColour)
{
    EXPECT_EQ (kobu::harmony::progressionComplexity (ChordTrack {}), 0.0f);
    // The only span has no root and is skipped, so the score is 0 before any division.
    EXPECT_EQ (kobu::harmony::progressionComplexity ({ 16, { span (0, 4, -1) }, key (0, 0) }), 0.0f);

    // Four bars of one chord: fewer changes than bars count as none.
    EXPECT_FLOAT_EQ (kobu::harmony::progressionComplexity ({ 16, { span (0, 16, 0) }, key (0, 0) }), 0.0f);

    // C Am F G7 over 16 beats: n/4 − 1 = 0; distinct 4 → 0.75; G7 colours 4 of 16 beats.
    const ChordTrack pop { 16, { span (0, 4, 0), span (4, 4, 9, "m"), span (8, 4, 5), span (12, 4, 7, "7") }, key (0, 0) };
    EXPECT_FLOAT_EQ (kobu::harmony::progressionComplexity (pop), 0.75f + 0.25f);

    // Eight chords over 8 beats: changes 8/2 − 1 = 3 → 1.5; two distinct → 0.25;
    // D major is outside C major for half the beats.
    std::vector<ChordSpan> busy;
    for (int i = 0; i < 8; ++i)
        busy.push_back (span (i, 1, i % 2 == 0 ? 0 : 2));
    EXPECT_FLOAT_EQ (kobu::harmony::progressionComplexity ({ 8, busy, key (0, 0) }), 1.5f + 0.25f + 0.5f);

    // A power chord is judged settled: D5 in C major reads as Dm, inside the key.
    EXPECT_FLOAT_EQ (kobu::harmony::progressionComplexity ({ 4, { span (0, 4, 2, "5") }, key (0, 0) }), 0.0f);
}
} // namespace

TEST (ChordSpanQueries, ASingleNoteNeedsARootAndExactlyTheQualityOne)
{
    struct Case
    {
        int root;
        const char* quality;
        bool single;
    };
    // "1 " and "11" begin like the single-note quality and would pass a test of the first letter
    // alone.
    const Case cases[] = {
        { 0, "1", true }, { 11, "1", true }, { -1, "1", false }, { 4, "M", false },
        { 4, "", false }, { 4, "1 ", false }, { 4, "11", false }, { 4, "m", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (span (0, 4, c.root, c.quality).isSingleNote(), c.single) << c.root << " '" << c.quality << "'";
}
