// Chord tracks as the band follows them: windows of a looping track, the same
// progression, moving a track to another key, one rendered bar, and the
// written hearing a developer hands in for the master.

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridDegrees.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using kobu::Note;
using kobu::harmony::ChordSpan;
using kobu::harmony::ChordTrack;
using kobu::harmony::Key;

// The defaults stand for a plain major chord with no bass of its own.
ChordSpan span (double start, double beats, int root, const char* quality = "M", int bass = -1)
{
    return ChordSpan { start, beats, root, quality, bass };
}

ChordTrack track (std::vector<ChordSpan> spans, double beats, Key key = { 0, 0, 1.0f, 1 })
{
    return ChordTrack { beats, std::move (spans), key };
}

struct Piece
{
    double start, beats;
    int root;
};

// Sizes are asserted first, since the loop indexes both lists with one counter. The assertion ends
// only this helper, so the calling test goes on to its next case.
void expectSpans (const ChordTrack& t, const std::vector<Piece>& want, const char* what)
{
    ASSERT_EQ (t.spans.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (t.spans[i].start, want[i].start) << what << " span " << i;
        EXPECT_DOUBLE_EQ (t.spans[i].beats, want[i].beats) << what << " span " << i;
        EXPECT_EQ (t.spans[i].root, want[i].root) << what << " span " << i;
    }
}

TEST (TrackWindows, ReadTheTrackAsALoopAndMergeEqualNeighbours)
{
    // An unusual confidence and source, so a window that rebuilt its key instead of copying it
    // would be noticed.
    const Key aMinor { 9, 1, 0.4f, 3 };
    const auto c = track ({ span (0, 4, 0) }, 4, aMinor);
    const auto cg = track ({ span (0, 4, 0), span (4, 4, 7) }, 8, aMinor);
    struct Case
    {
        const char* what;
        const ChordTrack* source;
        double from, length;
        std::vector<Piece> spans;
    };
    // Beat 18 in a loop of 8 is beat 2, which leaves 2 beats of C before G. From beat 5, G has 3
    // beats left and is cut to the 2 asked for. The first case reads the same chord four times and
    // must come back as one span.
    const Case cases[] = {
        { "16 beats of one C chord are one span", &c, 0, 16, { { 0, 16, 0 } } },
        { "a start of -1 reads from beat 7", &cg, -1, 8, { { 0, 1, 7 }, { 1, 4, 0 }, { 5, 3, 7 } } },
        { "a start past the end wraps", &cg, 18, 4, { { 0, 2, 0 }, { 2, 2, 7 } } },
        { "a window shorter than the chord", &cg, 5, 2, { { 0, 2, 7 } } },
    };
    for (const auto& k : cases)
    {
        const auto w = k.source->window (k.from, k.length);
        EXPECT_DOUBLE_EQ (w.beats, k.length) << k.what;
        EXPECT_EQ (w.key.tonic, 9) << k.what;
        EXPECT_FLOAT_EQ (w.key.confidence, 0.4f) << k.what;
        expectSpans (w, k.spans, k.what);
    }
}

TEST (TrackWindows, NothingToReadGivesAnEmptyWindowInTheKey)
{
    const Key d { 2, 0, 1.0f, 1 };
    // No spans, a loop of length 0, a window of length 0 and one of negative length. In these
    // cases beats is 0 rather than the length asked for, and only the key comes through.
    for (const auto& [source, length] : { std::pair { track ({}, 8, d), 4.0 }, std::pair { track ({ span (0, 4, 0) }, 0, d), 4.0 },
                                          std::pair { track ({ span (0, 4, 0) }, 4, d), 0.0 },
                                          std::pair { track ({ span (0, 4, 0) }, 4, d), -2.0 } })
    {
        const auto w = source.window (0, length);
        EXPECT_EQ (w.beats, 0.0);
        EXPECT_TRUE (w.spans.empty());
        EXPECT_EQ (w.key.tonic, 2);
    }
}

TEST (TrackWindows, StopAfterSixtyFourPieces)
{
    ChordTrack hundred;
    hundred.beats = 100;
    // Neighbours always differ in root, so nothing merges and each piece gives one span. The
    // quality changes every 12 chords, which tells span 13 apart from span 1 although both have
    // root 1.
    for (int i = 0; i < 100; ++i)
        hundred.spans.push_back (span (i, 1, i % 12, i % 24 < 12 ? "M" : "m"));
    const auto w = hundred.window (0, 100);
    ASSERT_EQ (w.spans.size(), 64u);
    // 64 pieces of one beat end at beat 64, while the window still reports the 100 beats
    // requested.
    EXPECT_DOUBLE_EQ (w.spans.back().start + w.spans.back().beats, 64.0);
    EXPECT_DOUBLE_EQ (w.beats, 100.0);
    EXPECT_EQ (w.spans[13].root, 1);
    EXPECT_EQ (w.spans[13].quality, "m");
}

TEST (TrackWindows, KeepQualitiesAndBassesAndSplitWhereTheyDiffer)
{
    // Three spans on one root, the second differing from the first only by its bass and the third
    // from the second only by its quality.
    const auto t = track ({ span (0, 2, 0, "M"), span (2, 2, 0, "M", 4), span (4, 4, 0, "M7", 4) }, 8);
    const auto w = t.window (0, 8);
    ASSERT_EQ (w.spans.size(), 3u);
    EXPECT_EQ (w.spans[1].bass, 4);
    EXPECT_EQ (w.spans[2].quality, "M7");
    // From beat 6 the window takes the last 2 beats of M7 with bass 4, wraps, and takes the first
    // 2 beats of the plain chord.
    EXPECT_EQ (t.window (6, 4).spans.size(), 2u) << "M7/E then C across the loop's end";
}

/** Spans of the roots end to end, each of the matching beats (4 when none is given). */
ChordTrack rootsTrack (std::vector<int> roots, std::vector<double> beats = {})
{
    ChordTrack t;
    for (size_t i = 0; i < roots.size(); ++i)
    {
        const double b = i < beats.size() ? beats[i] : 4.0;
        // t.beats is the running end, so each span starts where the one before stops and the track
        // length is right when the loop is done.
        t.spans.push_back (span (t.beats, b, roots[i]));
        t.beats += b;
    }
    return t;
}

TEST (TrackPeriod, TheSmallestRepeatingUnitThatDividesTheSpans)
{
    struct Case
    {
        const char* what;
        ChordTrack track;
        int period;
    };
    // The roots repeat every two spans in both of these tracks. One changed bass or quality is
    // enough to raise the period to the full four.
    auto withBass = rootsTrack ({ 0, 7, 0, 7 });
    withBass.spans[3].bass = 11;
    auto otherQuality = rootsTrack ({ 9, 5, 9, 5 });
    otherQuality.spans[2].quality = "m";
    // Five spans of 0 7 0 7 0 give 5, since 2 does not divide 5. In the second case both halves
    // last 16 beats, but single chords differ in length, so the halves are not equal. A difference
    // of 0.0000005 beats still counts as the same length.
    const Case cases[] = {
        { "eight spans repeating every four", rootsTrack ({ 9, 5, 0, 7, 9, 5, 0, 7 }), 4 },
        { "the same roots with other beats", rootsTrack ({ 9, 5, 0, 7, 9, 5, 0, 7 }, { 4, 4, 4, 4, 2, 4, 4, 6 }), 8 },
        { "beats within a millionth", rootsTrack ({ 0, 7, 0, 7 }, { 4, 4, 4.0000005, 4 }), 2 },
        { "one chord held four times", rootsTrack ({ 2, 2, 2, 2 }), 1 },
        { "a repeat that does not divide the count", rootsTrack ({ 0, 7, 0, 7, 0 }), 5 },
        { "a bass tells spans apart", withBass, 4 },
        { "a quality tells spans apart", otherQuality, 4 },
        { "one span", rootsTrack ({ 4 }), 1 },
        { "no spans", ChordTrack {}, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.track.period(), c.period) << c.what;
}

TEST (SameProgression, ComparesChordsTimesAndTheKeyButNotItsConfidence)
{
    const auto base = track ({ span (0, 4, 9, "m"), span (4, 4, 5) }, 8, { 9, 1, 0.9f, 3 });
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change) (ChordTrack&);
        bool same;
    };
    // Apart from the first two, each row changes one thing the comparison has to see, or swaps the
    // whole key. The start moved by 0.0000001 shows that times are compared exactly, without the
    // tolerance that period allows. The added span has length 0 and leaves the track's beats
    // alone, so only the number of spans differs.
    const Case cases[] = {
        { "a copy", [] (ChordTrack&) {}, true },
        { "another confidence and source", [] (ChordTrack& t) { t.key.confidence = 0.1f; t.key.source = 1; }, true },
        { "C major", [] (ChordTrack& t) { t.key = { 0, 0, 0.9f, 3 }; }, false },
        { "A major", [] (ChordTrack& t) { t.key.minor = 0; }, false },
        { "another length", [] (ChordTrack& t) { t.beats = 16; }, false },
        { "a later start", [] (ChordTrack& t) { t.spans[1].start = 4.0000001; }, false },
        { "a longer span", [] (ChordTrack& t) { t.spans[1].beats = 5; }, false },
        { "another root", [] (ChordTrack& t) { t.spans[1].root = 7; }, false },
        { "another quality", [] (ChordTrack& t) { t.spans[0].quality = "m7"; }, false },
        { "a bass", [] (ChordTrack& t) { t.spans[1].bass = 9; }, false },
        { "one span more", [] (ChordTrack& t) { t.spans.push_back (span (8, 0, 0)); }, false },
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so changes do not pile up.
        auto other = base;
        c.change (other);
        EXPECT_EQ (kobu::harmony::sameProgression (base, other), c.same) << c.what;
        // Asked both ways round, because the answer must not depend on which track comes first.
        EXPECT_EQ (kobu::harmony::sameProgression (other, base), c.same) << c.what;
    }
}

TEST (SameProgression, RemovingMovesTheSameBehindAndKeepsTheOrder)
{
    struct Option
    {
        int id;
        ChordTrack track;
    };
    const auto am = track ({ span (0, 4, 9, "m") }, 4, { 9, 1, 1, 3 });
    const auto c = track ({ span (0, 4, 0) }, 4, { 0, 0, 1, 3 });
    // Differs from am only in confidence, so it has to be removed together with the exact copies.
    auto amLess = am;
    amLess.key.confidence = 0.2f;
    std::vector<Option> options { { 1, am }, { 2, c }, { 3, amLess }, { 4, c }, { 5, am } };
    // The call returns the end of the options that are kept, and erase drops what lies behind it.
    // The ids then show that the two C entries kept their order.
    options.erase (kobu::harmony::removeSameProgression (options.begin(), options.end(), am), options.end());
    ASSERT_EQ (options.size(), 2u);
    EXPECT_EQ (options[0].id, 2);
    EXPECT_EQ (options[1].id, 4);
}

TEST (TransposeTrack, MovesRootsBassesAndTonicAndLeavesNoChordAlone)
{
    // The middle span has no root and the last one no bass, so both kinds of missing value go
    // through the move.
    const auto source = track ({ span (0, 4, 0, "M", 4), span (4, 4, -1, ""), span (8, 4, 11, "m7") }, 12, { 0, 0, 0.5f, 3 });
    struct Case
    {
        int semitones;
        int root0, bass0, root2, tonic;
    };
    // 24 changes nothing, 13 acts like 1, and -25 like -1: bass 4 becomes -21, which wraps to 3.
    const Case cases[] = {
        { -1, 11, 3, 10, 11 }, { 24, 0, 4, 11, 0 }, { 1, 1, 5, 0, 1 }, { 13, 1, 5, 0, 1 }, { -25, 11, 3, 10, 11 }, { 0, 0, 4, 11, 0 },
    };
    for (const auto& c : cases)
    {
        // transposeTrack takes its track by rvalue, so each case hands over a copy and source
        // stays usable for the next.
        auto t = kobu::harmony::transposeTrack (ChordTrack (source), c.semitones);
        EXPECT_EQ (t.spans[0].root, c.root0) << c.semitones;
        EXPECT_EQ (t.spans[0].bass, c.bass0) << c.semitones;
        EXPECT_EQ (t.spans[1].root, -1) << c.semitones;
        EXPECT_EQ (t.spans[1].bass, -1) << c.semitones;
        EXPECT_EQ (t.spans[2].root, c.root2) << c.semitones;
        EXPECT_EQ (t.spans[2].bass, -1) << c.semitones;
        EXPECT_EQ (t.key.tonic, c.tonic) << c.semitones;
        EXPECT_EQ (t.spans[2].quality, "m7");
        EXPECT_DOUBLE_EQ (t.beats, 12.0);
    }
    ChordTrack noKey = source;
    noKey.key.tonic = -1;
    // Adding 5 to a tonic of -1 would invent a key on E; it has to remain without one.
    EXPECT_EQ (kobu::harmony::transposeTrack (std::move (noKey), 5).key.tonic, -1);
}

// A note on degree 1, which sounds the root of the chord beneath it. The tests can therefore read
// the chord that was used from the pitch.
kobu::harmony::DegreeNote fixedStep (double start, double length)
{
    kobu::harmony::DegreeNote n;
    n.start = start;
    n.length = length;
    n.kind = kobu::harmony::DegreeKind::Degree;
    n.degree = 1;
    return n;
}

TEST (RenderBar, DropsNotesFromBeatFourAndCutsTheRestToTheBar)
{
    kobu::harmony::DegreePart part;
    part.lengthBeats = 8;
    // One note for each outcome: 0 to 1 stays whole, 3.5 to 5.5 is cut, 4 starts exactly on the
    // bar line and is dropped, and so is 6.
    part.notes = { fixedStep (0, 1), fixedStep (3.5, 2), fixedStep (4, 1), fixedStep (6, 1) };
    const auto c = track ({ span (0, 8, 0) }, 8);
    const kobu::harmony::DegreeRenderOptions options;
    const auto notes = kobu::harmony::renderBar (part, c, 0, 0, 2, options);
    ASSERT_FALSE (notes.empty());
    double lastEnd = 0;
    // Without this flag the length check inside the loop would pass unnoticed if the note at 3.5
    // had vanished.
    bool sawCut = false;
    for (const auto& n : notes)
    {
        EXPECT_LT (n.start, 4.0);
        lastEnd = std::max (lastEnd, n.start + n.length);
        if (n.start == 3.5)
        {
            // 4 - 3.5 leaves half a beat of the original 2.
            EXPECT_DOUBLE_EQ (n.length, 0.5);
            sawCut = true;
        }
    }
    EXPECT_TRUE (sawCut);
    EXPECT_LE (lastEnd, 4.0);
    for (const auto& n : notes)
        EXPECT_EQ ((n.pitch % 12 + 12) % 12, 0) << "degree 1 over C";
}

TEST (RenderBar, PlaysTheBarsChordsAndReadsBackToTheSamePitches)
{
    // C for bar 0, G for bar 1: bar 1 plays over G; an offset of 4 brings C back.
    const auto cg = track ({ span (0, 4, 0), span (4, 4, 7) }, 8);
    kobu::harmony::DegreePart part;
    part.lengthBeats = 4;
    part.notes = { fixedStep (0, 1), fixedStep (2, 1) };
    const kobu::harmony::DegreeRenderOptions options;
    // -1 for an empty bar matches none of the expected classes, so a render without notes fails
    // here.
    const auto pc = [] (const std::vector<Note>& notes) { return notes.empty() ? -1 : (notes[0].pitch % 12 + 12) % 12; };
    EXPECT_EQ (pc (kobu::harmony::renderBar (part, cg, 0, 1, 2, options)), 7);
    // The window starts at 4 * 1 - 4 = 0, where C sounds.
    EXPECT_EQ (pc (kobu::harmony::renderBar (part, cg, 4, 1, 2, options)), 0);
    // Beat 12 in a loop of 8 is beat 4, which is G.
    EXPECT_EQ (pc (kobu::harmony::renderBar (part, cg, 0, 3, 2, options)), 7) << "bar 3 of the loop";

    // The same four beats that renderBar reads for bar 1. The degrees must be taken against the
    // chords the notes were rendered over, or the way back would give other pitches.
    const auto overG = cg.window (4, 4);
    const auto notes = kobu::harmony::renderBar (part, cg, 0, 1, 2, options);
    const auto back = kobu::harmony::degreesOfBar (notes, overG, 2);
    const auto again = kobu::harmony::renderBar (back, cg, 0, 1, 2, options);
    ASSERT_EQ (again.size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (again[i].pitch, notes[i].pitch) << i;
}

TEST (FakeHearing, ReadsSectionsOfFourBeatChords)
{
    // The prefix may be missing, and one separator at the very end is accepted, be it the one for
    // chords or the one for sections.
    for (const char* text : { "fake:Am.F.C.G", "Am.F.C.G", "Am.F.C.G.", "Am.F.C.G|" })
    {
        const auto tracks = kobu::harmony::parseFakeHearing (text);
        ASSERT_EQ (tracks.size(), 1u) << text;
        const auto& t = tracks[0];
        EXPECT_DOUBLE_EQ (t.beats, 16.0) << text;
        EXPECT_EQ (t.key.tonic, 9);
        EXPECT_EQ (t.key.minor, 1);
        EXPECT_EQ (t.key.source, 3);
        // Confidence 0 and source 3 are fixed by the parser and do not depend on the text.
        EXPECT_FLOAT_EQ (t.key.confidence, 0.0f);
        const std::vector<std::pair<int, std::string>> want { { 9, "m" }, { 5, "M" }, { 0, "M" }, { 7, "M" } };
        ASSERT_EQ (t.spans.size(), 4u) << text;
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_DOUBLE_EQ (t.spans[i].start, 4.0 * (double) i);
            EXPECT_DOUBLE_EQ (t.spans[i].beats, 4.0);
            EXPECT_EQ (t.spans[i].root, want[i].first) << text << " " << i;
            EXPECT_EQ (t.spans[i].quality, want[i].second) << text << " " << i;
            EXPECT_EQ (t.spans[i].bass, -1);
        }
    }
    // The second section counts its beats from 0 again and takes its key from its own first chord,
    // Dm. Its closing dot ends the section without adding a chord.
    const auto two = kobu::harmony::parseFakeHearing ("Am.F|Dm.G.");
    ASSERT_EQ (two.size(), 2u);
    EXPECT_DOUBLE_EQ (two[0].beats, 8.0);
    EXPECT_EQ (two[0].key.tonic, 9);
    EXPECT_EQ (two[1].key.tonic, 2);
    EXPECT_EQ (two[1].key.minor, 1);
    EXPECT_EQ (two[1].spans[1].root, 7);
}

TEST (FakeHearing, AnythingOffTheFormatGivesNothing)
{
    // Text is refused as a whole: in "C|." the C is readable, but the section after it is empty,
    // so no track is returned. Small root letters, spaces, a second accidental and a slash bass
    // are not part of the format. M is the inner name for a major chord and no valid suffix, and a
    // second prefix is read as a chord.
    for (const char* text : { "", "fake:", "am.F", "Am .F", " Am.F", "Am.F ", "Am..F", ".Am", "|Am", "Am||F", "Am.F||",
                              "Am.|.", "H", "Amaj", "AM", "Am7b", "A##", "Abb", "Am/C", "fake:fake:Am", "Fake:Am", "fake",
                              "C|.", "Cm7b5x", "C\t" })
        EXPECT_TRUE (kobu::harmony::parseFakeHearing (text).empty()) << "'" << text << "'";
}

TEST (FakeHearing, QualitiesKeysAndAccidentals)
{
    struct Case
    {
        const char* text;
        int root;
        const char* quality;
        int tonic, minor;
    };
    // An accidental is taken before the quality, so in "Bbm9" the b lowers the root and m9
    // remains. Cb wraps down to 11 and B# up to 0. Fmaj7 gives a major key although its suffix
    // starts with m, because the quality has become M7 by then; Bdim counts as major too.
    const Case cases[] = {
        { "Fmaj7", 5, "M7", 5, 0 },   { "Bdim", 11, "dim", 11, 0 },  { "Ebm", 3, "m", 3, 1 },
        { "Cb", 11, "M", 11, 0 },     { "B#", 0, "M", 0, 0 },        { "Gmaj9", 7, "M9", 7, 0 },
        { "Dmadd9", 2, "madd9", 2, 1 }, { "F#m7b5", 6, "m7b5", 6, 1 }, { "E6", 4, "6", 4, 0 },
        { "Am6", 9, "m6", 9, 1 },     { "Csus2", 0, "sus2", 0, 0 },  { "Dsus4", 2, "sus4", 2, 0 },
        { "G7", 7, "7", 7, 0 },       { "A5", 9, "5", 9, 0 },        { "Bbm9", 10, "m9", 10, 1 },
        { "Eadd9", 4, "add9", 4, 0 }, { "D9", 2, "9", 2, 0 },        { "Bm7", 11, "m7", 11, 1 },
    };
    for (const auto& c : cases)
    {
        const auto tracks = kobu::harmony::parseFakeHearing (c.text);
        ASSERT_EQ (tracks.size(), 1u) << c.text;
        // The size checks come before the first index, so a text that was refused stops the test
        // instead of reading past the end.
        ASSERT_EQ (tracks[0].spans.size(), 1u) << c.text;
        EXPECT_EQ (tracks[0].spans[0].root, c.root) << c.text;
        EXPECT_EQ (tracks[0].spans[0].quality, c.quality) << c.text;
        EXPECT_EQ (tracks[0].key.tonic, c.tonic) << c.text;
        EXPECT_EQ (tracks[0].key.minor, c.minor) << c.text;
    }
}

TEST (FakeHearing, RandomAndCutTextNeverBreaksTheReader)
{
    // A fixed seed makes the same texts on each run, so a failure can be repeated.
    std::mt19937 rng (61128);
    // Mostly letters and signs of the format, so that some texts get far into the parser, plus two
    // bytes outside ASCII.
    const std::string alphabet = "ABCDEFGabm#7953246|.:fake dijsuM\x80\xff";
    for (int round = 0; round < 4000; ++round)
    {
        std::string text;
        const size_t length = rng() % 40;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[rng() % alphabet.size()];
        // Cuts at 0, 7, 14 and so on end the text in the middle of a chord, a section or the
        // prefix. The reader receives a view into the longer string, so it must respect the view's
        // length and cannot count on a closing zero.
        for (size_t cut = 0; cut <= text.size(); cut += 7)
        {
            const auto tracks = kobu::harmony::parseFakeHearing (std::string_view (text).substr (0, cut));
            for (const auto& t : tracks)
            {
                // Whether a text is accepted does not matter here; what comes back must have at
                // least one chord and 4 beats for each.
                ASSERT_FALSE (t.spans.empty());
                ASSERT_DOUBLE_EQ (t.beats, 4.0 * (double) t.spans.size());
            }
        }
    }
    // Contains each byte value once, starting with zero, which is not a root letter, so the first
    // token is already refused.
    std::string bytes (256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[(size_t) i] = (char) i;
    EXPECT_TRUE (kobu::harmony::parseFakeHearing (bytes).empty());
}

TEST (ChordNameSharp, SharpRootsAndPlainSuffixes)
{
    struct Case
    {
        int root;
        const char* quality;
        const char* name;
    };
    // Roots on black keys are spelled with sharps, as no key is passed in: 10 is A# and 3 is D#. M
    // and the empty quality both leave the bare letter, M7 and M9 become maj7 and maj9, and the
    // other suffixes are printed as they are. A negative root gives N.C. whatever its quality.
    const Case cases[] = {
        { 10, "m7", "A#m7" }, { 0, "M9", "Cmaj9" }, { -1, "m", "N.C." }, { 3, "M7", "D#maj7" }, { 7, "M", "G" },
        { 7, "", "G" },       { 1, "m7b5", "C#m7b5" }, { 11, "dim", "Bdim" }, { 6, "1", "F#1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::harmony::chordNameSharp (c.root, c.quality), c.name) << c.root << " " << c.quality;
    EXPECT_EQ (kobu::harmony::chordLabel (0, "M7"), "CM7") << "the other label keeps its own spelling";
}
} // namespace
