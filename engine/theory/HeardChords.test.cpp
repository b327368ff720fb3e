/*
 * Exercises the chord and key reading on small hand-built loops, from the single stages
 * (beatChroma, chordPath, majorityPitchClass, keyCorrelation) up to heardProgression, chromaFit
 * and loopKey. inBeats, triad and joined build loops that already lie on the beat grid; the cases
 * in seconds clear that flag or come from chordLoop. Pitches are note numbers with C at 60, while
 * roots, basses and tonics are classes from 0 for C to 11 for B, with -1 for none.
 */
#include "kobu/harmony/HeardChords.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace kobu::harmony;
using kobu::Note;

Hearing inBeats (double length, std::vector<Note> notes, bool tonal = true)
{
    Hearing h;
    h.tonal = tonal;
    h.voicing = tonal ? 2 : 0;
    h.beats = true;
    h.length = length;
    h.notes = std::move (notes);
    return h;
}

std::vector<Note> triad (std::vector<int> pitches, double start, double length)
{
    std::vector<Note> notes;
    for (const int p : pitches)
        notes.push_back ({ start, length, p, 0.8f });
    return notes;
}

std::vector<Note> joined (std::vector<Note> a, const std::vector<Note>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The default span carries no tempo, so a loop in seconds cannot be placed on beats through it.
const LoopSpan wholeLoop {};

void expectSpan (const ChordSpan& s, double start, double beats, int root, const char* quality, int bass)
{
    EXPECT_DOUBLE_EQ (s.start, start);
    EXPECT_DOUBLE_EQ (s.beats, beats);
    EXPECT_EQ (s.root, root);
    EXPECT_EQ (s.quality, quality);
    EXPECT_EQ (s.bass, bass);
}

TEST (HeardProgression, AHeldMinorTriadIsOneSpanWithItsBass)
{
    const auto aLowest = heardProgression (inBeats (8, triad ({ 57, 60, 64 }, 0, 8)), wholeLoop, Key {});
    ASSERT_EQ (aLowest.spans.size(), 1u);
    // The lowest note, 57, is the root A itself, so no separate bass is reported.
    expectSpan (aLowest.spans[0], 0, 8, 9, "m", -1);
    EXPECT_EQ (aLowest.beats, 8.0);

    const auto cLowest = heardProgression (inBeats (8, triad ({ 48, 52, 57 }, 0, 8)), wholeLoop, Key {});
    ASSERT_EQ (cLowest.spans.size(), 1u);
    // With the C at 48 lowest, the root stays 9 and the bass is named as class 0.
    expectSpan (cLowest.spans[0], 0, 8, 9, "m", 0);
}

TEST (HeardProgression, SilenceIsNoChordAndTheLastSpanEndsAtTheExactLength)
{
    const Key key { 9, 1, 0.7f, 1 };
    const auto track = heardProgression (inBeats (8, triad ({ 57, 60, 64 }, 0, 4)), wholeLoop, key);
    ASSERT_EQ (track.spans.size(), 2u);
    expectSpan (track.spans[0], 0, 4, 9, "m", -1);
    // From beat 4 on, silence favours no chord by 1.0 a beat, which easily pays the 0.1 for a
    // change on the first beat of a bar.
    expectSpan (track.spans[1], 4, 4, -1, "", -1);
    EXPECT_EQ (track.key.tonic, 9) << "the key is carried, not used";
    EXPECT_EQ (track.key.source, 1);

    const auto odd = heardProgression (
        inBeats (6.5, joined (triad ({ 57, 60, 64 }, 0, 4), triad ({ 53, 57, 60 }, 4, 2.5))), wholeLoop, key);
    ASSERT_EQ (odd.spans.size(), 2u);
    expectSpan (odd.spans[0], 0, 4, 9, "m", -1);
    // The loop holds 6 whole beats, so the path gives this span 2 beats; the remaining half beat
    // is added at the end.
    expectSpan (odd.spans[1], 4, 2.5, 5, "M", -1);
    EXPECT_EQ (odd.beats, 6.5);
}

TEST (HeardProgression, ShortNotesGiveNoBass)
{
    std::vector<Note> notes;
    for (int beat = 0; beat < 8; ++beat)
        for (const int p : { 48, 52, 55 })
            notes.push_back ({ double (beat), 0.2, p, 0.8f });
    const auto track = heardProgression (inBeats (8, notes), wholeLoop, Key {});
    // Without this check the loop below would pass on an empty list. The notes last 0.2 of a beat,
    // under the quarter that beatChroma asks of a lowest note.
    ASSERT_FALSE (track.spans.empty());
    for (const auto& s : track.spans)
        EXPECT_EQ (s.bass, -1);
}

TEST (HeardChords, UnreadableLoopsGiveNothing)
{
    const auto chords = triad ({ 57, 60, 64 }, 0, 8);
    ChordTrack am;
    am.beats = 8;
    am.spans = { { 0, 8, 9, "m", -1 } };

    const auto notTonal = inBeats (8, chords, false);
    EXPECT_TRUE (heardProgression (notTonal, wholeLoop, Key {}).spans.empty());
    EXPECT_EQ (chromaFit (notTonal, wholeLoop, am), 0.0f);

    auto inSeconds = inBeats (4, chords);
    // The same numbers now count as seconds, and both functions give up until withTempo supplies a
    // bpm.
    inSeconds.beats = false;
    EXPECT_TRUE (heardProgression (inSeconds, wholeLoop, Key {}).spans.empty()) << "no tempo to place it";
    EXPECT_EQ (chromaFit (inSeconds, wholeLoop, am), 0.0f);
    LoopSpan withTempo;
    withTempo.bpm = 120;
    const auto timed = heardProgression (inSeconds, withTempo, Key {});
    EXPECT_EQ (timed.beats, 8.0) << "4 s at 120 BPM are two bars";
    ASSERT_EQ (timed.spans.size(), 1u);
    EXPECT_EQ (timed.spans[0].root, 9);

    EXPECT_EQ (chromaFit (inBeats (8, chords), wholeLoop, ChordTrack {}), 0.0f) << "a track without chords";
}

TEST (ChromaFit, TheRightChordCountsFullyAndAWrongOneNot)
{
    const auto loop = inBeats (8, triad ({ 57, 60, 64 }, 0, 8));
    ChordTrack track;
    track.beats = 8;
    track.spans = { { 0, 8, 9, "m", -1 } };
    // Exact equality holds because a lead of 0.15 or more is clamped to 1, and a chord that trails
    // its best rival is clamped to 0.
    EXPECT_EQ (chromaFit (loop, wholeLoop, track), 1.0f);

    track.spans = { { 0, 8, 2, "M", -1 } };
    EXPECT_EQ (chromaFit (loop, wholeLoop, track), 0.0f);

    // Half right: the fit is weighted by beats; spans without a chord count nowhere.
    track.spans = { { 0, 4, 9, "m", -1 }, { 4, 4, 2, "M", -1 } };
    // The first span counts in full and the second not at all: (4 * 1 + 4 * 0) / 8 = 0.5. In the
    // next track the span without a chord is left out of both sums, which gives 4 / 4 = 1.
    EXPECT_EQ (chromaFit (loop, wholeLoop, track), 0.5f);
    track.spans = { { 0, 4, 9, "m", -1 }, { 4, 4, -1, "", -1 } };
    EXPECT_EQ (chromaFit (loop, wholeLoop, track), 1.0f);

    // The heard progression explains its own loop.
    const auto twoChords = inBeats (8, joined (triad ({ 57, 60, 64 }, 0, 4), triad ({ 53, 57, 60 }, 4, 4)));
    EXPECT_GT (chromaFit (twoChords, wholeLoop, heardProgression (twoChords, wholeLoop, Key {})), 0.9f);
}

TEST (ChordPath, ChangesCostByTheirPlaceInTheBar)
{
    EXPECT_TRUE (chordPath ({}).empty());
    // State 1 is better by 0.3 from beat 1 on: for three beats that pays for
    // a change on beat 1 (0.45), for one beat it does not.
    const std::vector<std::vector<double>> scores { { 1, 0 }, { 0, 0.3 }, { 0, 0.3 }, { 0, 0.3 } };
    // On beat 1, state 1 is reached by a jump worth 1 - 0.45 = 0.55 and totals 0.85 against 1 for
    // state 0. It grows to 1.15 and then 1.45 while state 0 stays at 1, so tracing back from the
    // end puts the change on beat 1.
    EXPECT_EQ (chordPath (scores), (std::vector<int> { 0, 1, 1, 1 }));
    const std::vector<std::vector<double>> brief { { 1, 0 }, { 0, 0.3 }, { 1, 0 } };
    // Here state 1 also stands at 0.85 after beat 1, but the last beat lifts state 0 to 2, so the
    // path never leaves it.
    EXPECT_EQ (chordPath (brief), (std::vector<int> { 0, 0, 0 }));
    const std::vector<std::vector<double>> ties { { 0.5, 0.5 }, { 0.5, 0.5 } };
    EXPECT_EQ (chordPath (ties), (std::vector<int> { 0, 0 })) << "ties keep the lower state and stay";
}

TEST (MajorityPitchClass, NeedsHalfTheBeats)
{
    // 57 and 45 are both class 9, and 2 of 4 beats is just enough. In the next case three
    // different classes hold one beat each, and none reaches half.
    EXPECT_EQ (majorityPitchClass ({ 57, 45, 48, -1 }, 0, 4), 9);
    EXPECT_EQ (majorityPitchClass ({ 57, 48, 50, -1 }, 0, 4), -1);
    EXPECT_EQ (majorityPitchClass ({ 48, 57 }, 0, 2), 0) << "the lower class among equal counts";
    EXPECT_EQ (majorityPitchClass ({ -1, -1 }, 0, 2), -1);
}

TEST (BeatChroma, SumsVelocityTimesOverlapAndFindsTheLowestHeldNote)
{
    SpanNotes notes;
    notes.inBeats = true;
    notes.length = 2;
    // A SpanNote holds start and end, whereas a Note holds start and length. The first note
    // therefore fills beat 0 and half of beat 1: 0.5 * 1 = 0.5 and 0.5 * 0.5 = 0.25 for class 0.
    notes.notes = { { 0.0, 1.5, 60, 0.5f }, { 0.9, 2.0, 40, 1.0f }, { 1.0, 1.2, 30, 1.0f } };
    const auto bc = beatChroma (notes, 2);
    ASSERT_EQ (bc.chroma.size(), 2u);
    EXPECT_DOUBLE_EQ (bc.chroma[0][0], 0.5);
    // 1 - 0.9 is not exact in binary, hence the tolerance here and for the 0.2 below.
    EXPECT_NEAR (bc.chroma[0][4], 0.1, 1e-12);
    EXPECT_DOUBLE_EQ (bc.chroma[1][0], 0.25);
    EXPECT_DOUBLE_EQ (bc.chroma[1][4], 1.0);
    EXPECT_NEAR (bc.chroma[1][6], 0.2, 1e-12);
    EXPECT_EQ (bc.lowest[0], 60) << "40 overlaps beat 0 by less than a quarter";
    EXPECT_EQ (bc.lowest[1], 40) << "30 overlaps beat 1 by less than a quarter";
}

TEST (KeyCorrelation, IsPearsonAgainstTheTurnedProfile)
{
    std::array<double, 12> cMajor {};
    for (const int pc : { 0, 2, 4, 5, 7, 9, 11 })
        cMajor[static_cast<std::size_t> (pc)] = 1.0;
    // G major shares six of these seven notes but has F sharp in place of F, so it must correlate
    // less.
    EXPECT_GT (keyCorrelation (cMajor, kKeyProfiles[0], 0), keyCorrelation (cMajor, kKeyProfiles[0], 7));
    EXPECT_NEAR (keyCorrelation (kKeyProfiles[1], kKeyProfiles[1], 0), 1.0, 1e-12);
    std::array<double, 12> turned {};
    for (int i = 0; i < 12; ++i)
        turned[static_cast<std::size_t> ((i + 5) % 12)] = kKeyProfiles[0][static_cast<std::size_t> (i)];
    // Entry 0 of the profile was moved to class 5, so asking for tonic 5 turns it back and the
    // match is perfect.
    EXPECT_NEAR (keyCorrelation (turned, kKeyProfiles[0], 5), 1.0, 1e-12);
    EXPECT_EQ (keyCorrelation (std::array<double, 12> {}, kKeyProfiles[0], 0), 0.0);
}

TEST (LoopKey, AFlatLoopIsCMajorAtThirtyPercent)
{
    std::vector<Note> chromatic;
    for (int pc = 0; pc < 12; ++pc)
        chromatic.push_back ({ 0, 4, 60 + pc, 0.5f });
    // All twelve classes sound equally, so each scale holds the same share and every correlation
    // is 0. The candidates all tie, and the stable sort leaves the first one made, C major. Its
    // lead of 0 gives the 0.3. The chord evidence also points to C and changes nothing.
    const auto key = loopKey (inBeats (4, chromatic), wholeLoop, Key {});
    EXPECT_EQ (key.tonic, 0);
    EXPECT_EQ (key.minor, 0);
    EXPECT_FLOAT_EQ (key.confidence, 0.3f);
    EXPECT_EQ (key.source, 3);
}

TEST (LoopKey, AStatedKeyMovesWithTheStripAndOthersAreHeard)
{
    LoopSpan down;
    down.semitones = -3;
    const auto loop = inBeats (8, triad ({ 57, 60, 64 }, 0, 8));
    for (const int source : { 1, 2 })
    {
        const auto key = loopKey (loop, down, Key { 2, 0, 0.9f, source });
        // 2 - 3 = -1, which wraps to 11; mode, confidence and source pass through unchanged.
        EXPECT_EQ (key.tonic, 11);
        EXPECT_EQ (key.minor, 0);
        EXPECT_EQ (key.confidence, 0.9f);
        EXPECT_EQ (key.source, source);
    }
    // A key with one of these sources is not taken over: the notes are read anew, and the result
    // always carries source 3.
    for (const int source : { 0, 3 })
        EXPECT_EQ (loopKey (loop, down, Key { 2, 0, 0.9f, source }).source, 3) << source;

    const auto heard = loopKey (loop, wholeLoop, Key {});
    EXPECT_EQ (heard.tonic, 9) << "an A minor triad is heard as A minor";
    EXPECT_EQ (heard.minor, 1);
    EXPECT_GE (heard.confidence, 0.1f);
    EXPECT_LE (heard.confidence, 0.8f);

    // Without any sound there is nothing to correlate, so a default key comes back instead of a
    // guess.
    const auto silent = loopKey (inBeats (8, {}), wholeLoop, Key {});
    EXPECT_EQ (silent.tonic, -1);
    EXPECT_EQ (silent.source, 0);
}

// A two-bar chord loop as the ear hears it from audio (seconds, 120 BPM, one
// chord a second): a piano plays the root low and the triad short above it,
// a pad holds close triads in one octave, whatever their inversion.
Hearing chordLoop (int key, const std::vector<std::pair<int, int>>& chords, bool piano)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 2;
    // beats is not set, and loopKey still works because it does not ask for a tempo.
    h.length = (double) chords.size();
    for (std::size_t c = 0; c < chords.size(); ++c)
    {
        const int root = (key + chords[c].first) % 12;
        const double start = (double) c;
        for (const int step : { 0, chords[c].second, 7 })
        {
            const int pc = (root + step) % 12;
            // Every triad note is folded into 60 to 71, so on a pad the lowest note need not be
            // the root: F A C becomes 65, 69 and 60, with C lowest.
            h.notes.push_back ({ start, piano ? 0.6 : 1.0, 60 + pc, piano ? 0.7f : 0.5f });
        }
        if (piano)
            h.notes.push_back ({ start, 0.9, 36 + root, 0.8f });
    }
    return h;
}

TEST (LoopKey, ChordLoopsAreReadInTheirOwnModeNotTheRelativeOne)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<int, int>> chords; ///< root above the key and third of each chord
        bool minor;
    };
    // The first two loops show what tells relatives apart. With roots in the bass, C G Am F gives
    // C 0.5 + 2 + 1 = 3.5 in tonicEvidence and A just 0.5; Am F C G swaps the two numbers. The
    // opening chord carries the decision.
    const Case cases[] = {
        { "I-V-vi-IV", { { 0, 4 }, { 7, 4 }, { 9, 3 }, { 5, 4 } }, false },
        { "i-VI-III-VII", { { 0, 3 }, { 8, 4 }, { 3, 4 }, { 10, 4 } }, true },
        { "I-IV-V-I", { { 0, 4 }, { 5, 4 }, { 7, 4 }, { 0, 4 } }, false },
        { "i-iv-v-i", { { 0, 3 }, { 5, 3 }, { 7, 3 }, { 0, 3 } }, true },
        { "i-VII-VI-VII", { { 0, 3 }, { 10, 4 }, { 8, 4 }, { 10, 4 } }, true },
        { "I-vi-IV-V", { { 0, 4 }, { 9, 3 }, { 5, 4 }, { 7, 4 } }, false },
    };
    for (const auto& c : cases)
        for (const bool piano : { true, false })
        {
            int right = 0;
            for (int key = 0; key < 12; ++key)
            {
                const auto heard = loopKey (chordLoop (key, c.chords, piano), wholeLoop, Key {});
                right += heard.tonic == key && heard.isMinor() == c.minor ? 1 : 0;
                EXPECT_EQ (heard.source, 3);
            }
            // For each loop and sound, one of the twelve keys may be misread. Taking a loop for
            // its relative in two or more keys fails the test.
            EXPECT_GE (right, 11) << c.label << (piano ? " on a piano" : " on a pad");
        }

    // Where the notes themselves leave no doubt the profiles still decide.
    const auto aMinorTriad = loopKey (inBeats (8, triad ({ 57, 60, 64 }, 0, 8)), wholeLoop, Key {});
    EXPECT_EQ (aMinorTriad.tonic, 9);
    EXPECT_TRUE (aMinorTriad.isMinor());
}
} // namespace
