/*
 * Checks the map queries and the per-beat chord and note readings against small maps and tracks
 * built by hand. Helpers fill in a beat, a key or a chord, and the tests then change the fields
 * they are about. Roots are pitch classes, with -1 for no chord. Map notes go in as seconds and
 * come out as beats, so their expected times follow from the tempo set in the test.
 */
#include "kobu/calculator/Calculator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace kobu::harmony;
using namespace kobu::calculator;

SampleMap::Beat beat (int root, const char* quality = "M", int bass = -1, double p = 0.8)
{
    SampleMap::Beat b;
    b.root = root;
    b.quality = quality;
    b.bass = bass;
    b.p = p;
    return b;
}

SampleMap mapWithKey (int tonic, const char* modeWord)
{
    SampleMap m;
    m.key.emplace();
    m.key->tonic = tonic;
    m.key->modeWord = modeWord;
    m.key->mode.p = 0.7;
    // Fixed text, not derived from the arguments: the map on tonic 0 in major carries it too.
    m.key->mode.name = "A minor";
    return m;
}

BeatChord chordOn (int root)
{
    BeatChord c;
    c.root = root;
    c.quality = "m";
    return c;
}

TEST (MapReadings, KeyReadingAndUsability)
{
    const auto reading = mapWithKey (9, "minor").scale();
    ASSERT_TRUE (reading.has_value());
    EXPECT_EQ (reading->tonic, 9);
    EXPECT_EQ (reading->mode, 1);
    EXPECT_DOUBLE_EQ (reading->p, 0.7);
    EXPECT_EQ (reading->name, "A minor");
    EXPECT_FALSE (mapWithKey (9, "harmonic minor").scale().has_value());
    EXPECT_FALSE (mapWithKey (-1, "minor").scale().has_value());
    EXPECT_FALSE (SampleMap {}.scale().has_value());

    SampleMap m = mapWithKey (0, "major");
    m.bars.resize (2);
    m.bars[0].beats = { beat (0), beat (0), beat (0), beat (0) };
    // The beat without a chord still counts, so the total is 4 + 2 = 6.
    m.bars[1].beats = { beat (7), beat (-1) };
    EXPECT_EQ (m.beatCount(), 6);
    EXPECT_FALSE (m.hasNotes()) << "no notes";
    m.notes.push_back ({ 0, 0.5, 60, 0.8, 0 });
    // The meter has not been set yet, and such a map passes as 4/4; setting 3/4 below is enough to
    // turn the answer.
    EXPECT_TRUE (m.hasNotes());
    m.meter = SampleMap::Meter { "3/4", 3, 4 };
    EXPECT_FALSE (m.isFourFour());
    EXPECT_FALSE (m.hasNotes()) << "not 4/4";
}

TEST (MapReadings, BeatChordsOfAMapMoved)
{
    SampleMap m;
    m.bars.resize (2);
    m.bars[0].beats = { beat (9, "m7", 0, 0.9), beat (-1) };
    m.bars[1].implied = true;
    m.bars[1].beats = { beat (11, "M", -1, 0.5) };
    // Moved by 3 and wrapped, root 9 becomes 12, so 0, bass 0 becomes 3, and root 11 becomes 14,
    // so 2. The chordless beat isn't moved, and its p of 0.8 gives way to 0.
    const auto chords = beatChordsOfMap (m, 3);
    ASSERT_EQ (chords.size(), 3u);
    EXPECT_EQ (chords[0].root, 0);
    EXPECT_EQ (chords[0].quality, "m7");
    EXPECT_EQ (chords[0].bass, 3);
    EXPECT_DOUBLE_EQ (chords[0].p, 0.9);
    EXPECT_EQ (chords[0].pitchClasses, (std::vector<int32_t> { 0, 3, 7, 10 }));
    EXPECT_EQ (chords[1].root, -1);
    EXPECT_EQ (chords[1].p, 0.0);
    EXPECT_TRUE (chords[1].pitchClasses.empty());
    EXPECT_FALSE (chords[1].implied);
    EXPECT_EQ (chords[2].root, 2);
    EXPECT_TRUE (chords[2].implied);
}

TEST (MapReadings, ChordAtBeatWalksBackAndWraps)
{
    // Only index 1 has a root, so each lookup in this vector must end there. Beat 0 steps through
    // 0, 3, 2, 1; beat 5.7 floors to 5 and wraps straight to 1; beat -1 wraps to 3 and walks back.
    // Comparing addresses shows that the entry itself is returned, not a copy.
    const std::vector<BeatChord> chords = { BeatChord {}, chordOn (9), BeatChord {}, BeatChord {} };
    EXPECT_EQ (chordAtBeat (chords, 3), &chords[1]);
    EXPECT_EQ (chordAtBeat (chords, 0), &chords[1]) << "wraps to the end and walks back";
    EXPECT_EQ (chordAtBeat (chords, 5.7), &chords[1]);
    EXPECT_EQ (chordAtBeat (chords, -1), &chords[1]);
    EXPECT_EQ (chordAtBeat (chords, 1.2), &chords[1]);
    const std::vector<BeatChord> none (4);
    EXPECT_EQ (chordAtBeat (none, 2), nullptr);
    EXPECT_EQ (chordAtBeat ({}, 0), nullptr);

    const std::vector<BeatChord> two = { chordOn (0), chordOn (5) };
    EXPECT_EQ (chordAtBeat (two, 4.5), &two[0]) << "beat 4 of two entries is index 0";
}

TEST (MapReadings, BeatChordsOfATrack)
{
    const Key c { 0, 0, 1.0f, 1 };
    const ChordTrack odd { 7.5, { ChordSpan { 0, 4, 0, "M", 4 }, ChordSpan { 4, 3.5, 7, "7", -1 } }, c };
    const auto chords = beatChordsOfTrack (odd);
    ASSERT_EQ (chords.size(), 8u);
    EXPECT_EQ (chords[0].root, 0);
    EXPECT_EQ (chords[0].bass, 4);
    EXPECT_EQ (chords[0].p, 1.0);
    EXPECT_FALSE (chords[0].implied);
    EXPECT_EQ (chords[4].root, 7);
    EXPECT_EQ (chords[7].root, 0) << "beat 7.5 wraps to the start";
    const ChordTrack eight { 8, { ChordSpan { 0, 8, 2, "m", -1 } }, c };
    EXPECT_EQ (beatChordsOfTrack (eight).size(), 8u);
    EXPECT_TRUE (beatChordsOfTrack (ChordTrack {}).empty());
    // A span with root -1 counts as no chord, but its beats keep their entries.
    const ChordTrack nc { 4, { ChordSpan { 0, 4, -1, "", -1 } }, c };
    EXPECT_EQ (beatChordsOfTrack (nc)[2].root, -1);
}

TEST (MapReadings, BeatNotesUnderTheThreeTempoCases)
{
    SampleMap m;
    m.notes = { { 1.0, 0.5, 60, 0.7, 0 } };
    m.seconds = 4.0;
    m.tempo.beats = 8;
    m.tempo.lengthOk = true;
    // 8 beats in 4 s make 2 per second, so 1.0 s to 1.5 s becomes beat 2 to 3. The bpm of 120 used
    // next gives the same rate by the other path.
    auto notes = beatNotesOfMap (m, -2);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_DOUBLE_EQ (notes[0].start, 2.0);
    EXPECT_DOUBLE_EQ (notes[0].end, 3.0);
    EXPECT_EQ (notes[0].pitch, 58);
    EXPECT_DOUBLE_EQ (notes[0].velocity, 0.7);

    m.tempo.lengthOk = false;
    m.tempo.bpm = 120;
    notes = beatNotesOfMap (m, 0);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_DOUBLE_EQ (notes[0].start, 2.0);
    EXPECT_DOUBLE_EQ (notes[0].end, 3.0);

    m.tempo.bpm = 0;
    EXPECT_TRUE (beatNotesOfMap (m, 0).empty());
    // bpm is still 0 here, so there is no second source of tempo to fall back on.
    m.tempo.lengthOk = true;
    m.seconds = 0;
    EXPECT_TRUE (beatNotesOfMap (m, 0).empty()) << "a right length needs seconds";
}

// A loop cut to start a beat before its downbeat: its beats count from the
// downbeat, and what it plays first is the end of its last bar.
TEST (MapReadings, BeatNotesCountFromTheDownbeat)
{
    SampleMap m;
    m.seconds = 4.0;
    m.tempo.beats = 8;
    m.tempo.lengthOk = true;
    m.tempo.downbeat = 1.0;
    // The downbeat is given in beats: 1.0 at 2 beats per second is 0.5 s. Only the second note
    // crosses it, so four notes give five.
    m.notes = { { 0.0, 0.5, 48, 0.5, 0 }, { 0.25, 0.5, 50, 0.5, 0 }, { 0.5, 1.0, 52, 0.5, 0 }, { 3.5, 0.5, 55, 0.5, 0 } };
    struct Want
    {
        double start, end;
        int pitch;
    };
    const Want want[] {
        { 7.0, 8.0, 48 },  // the pickup, the last beat of the last bar
        { 7.5, 8.0, 50 },  // struck in the pickup, held over the downbeat:
        { 0.0, 0.5, 50 },  // its end sounds from bar 1
        { 0.0, 2.0, 52 },  // on the downbeat
        { 6.0, 7.0, 55 },  // the loop's last note
    };
    const auto notes = beatNotesOfMap (m, 0);
    ASSERT_EQ (notes.size(), std::size (want));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (notes[i].start, want[i].start) << i;
        EXPECT_DOUBLE_EQ (notes[i].end, want[i].end) << i;
        EXPECT_EQ (notes[i].pitch, want[i].pitch) << i;
    }

    // 8.0 equals the loop length and already counts as outside: the downbeat must lie strictly
    // between 0 and the loop's beats.
    m.tempo.downbeat = 8.0;
    EXPECT_DOUBLE_EQ (beatNotesOfMap (m, 0)[0].start, 0.0) << "a downbeat outside the loop moves nothing";
}
} // namespace
