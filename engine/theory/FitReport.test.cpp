/*
 * Pins down how two loops are scored for fit, how the parts of a score are rounded and worded, and
 * how candidate loops are ranked over a chord track. The loop cases build their input with loop()
 * and line(), which share a 120 BPM clock, so a pitch's index is also its beat. The scored pairs
 * give six parts in a fixed order, reached by index: scale, clashes, register, rhythm, moved,
 * colour. A refused pair has neither score nor parts, but its moves are still filled. The helper
 * tests pass notes in beats, whereas the loops hold seconds.
 */
#include "kobu/calculator/FitReport.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::calculator;
using kobu::harmony::ChordTrack;
using kobu::harmony::MapPoint;
using kobu::harmony::SampleMap;

const auto cMajor = *kobu::harmony::makeScale (0, "major");

// A loop of whole bars at 120 BPM (half a second a beat) in a stated key,
// one chord reading per beat.
SampleMap loop (const std::string& name, int tonic, const std::string& mode, std::vector<MapPoint> notes,
    int beats = 8, int chordRoot = 0, const std::string& quality = "M")
{
    SampleMap m;
    m.name = name;
    m.tempo.bpm = 120;
    m.tempo.beats = beats;
    m.tempo.lengthOk = true;
    // The default eight beats last 4 seconds, the span that eight pitches from line() fill.
    m.seconds = beats * 0.5;
    m.key.emplace();
    m.key->tonic = tonic;
    m.key->modeWord = mode;
    // Integer division: 8 beats make two bars, and a count that is no multiple of four would lose
    // its remainder.
    for (int bar = 0; bar < beats / 4; ++bar)
    {
        SampleMap::Bar b;
        b.bar = bar + 1;
        for (int beat = 0; beat < 4; ++beat)
        {
            SampleMap::Beat reading;
            reading.root = chordRoot;
            reading.quality = quality;
            b.beats.push_back (reading);
        }
        m.bars.push_back (b);
    }
    m.notes = std::move (notes);
    return m;
}

// One note a beat, in seconds.
std::vector<MapPoint> line (const std::vector<int>& pitches)
{
    // The pitch at index 3 starts at 1.5 seconds, which is beat 3 counted from zero, and ends just
    // as the next one begins.
    std::vector<MapPoint> notes;
    for (std::size_t i = 0; i < pitches.size(); ++i)
        notes.push_back ({ 0.5 * double (i), 0.5, pitches[i], 0.8, 0 });
    return notes;
}

const SampleMap cLoop = loop ("c loop", 0, "major", line ({ 60, 62, 64, 65, 67, 69, 71, 72 }));

// The chord is C major throughout, so F on bar 1 beat 4 rubs against E, and B on bar 2 beat 3
// against C. That is 2 of 8 beats, or 25%, and leaves 22.5 of 30 points. Register and rhythm get
// nothing because full overlap counts against a pair.
TEST (FitLoops, ACMajorLoopAgainstItself)
{
    const auto r = fitLoops (cLoop, cLoop, cMajor);
    ASSERT_TRUE (r.fit.has_value());
    ASSERT_EQ (r.parts.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> texts {
        { "scale", "100% of their notes fit one scale (C major / A minor); the project's own holds 100%" },
        { "clashes", "25% of the beats they share rub a semitone (first: bar 1 beat 4, bar 2 beat 3)" },
        { "register", "their middle ranges overlap 100% (62–71 and 62–71, MIDI)" },
        { "rhythm", "100% of the sparser one's notes strike with the other's (they collide)" },
        { "moved", "neither moved" },
        { "colour", "no colour outside the project's scale" },
    };
    const double points[] { 30, 22.5, 0, 0, 0, 5 };
    // The moved part weighs 0 by default, so these add up to 90. The score is the plain sum of the
    // points, 30 + 22.5 + 5 = 57.5, and not a share of that 90.
    const double most[] { 30, 30, 15, 10, 0, 5 };
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (r.parts[i].name, texts[i].first);
        EXPECT_EQ (r.parts[i].text, texts[i].second);
        EXPECT_EQ (r.parts[i].points, points[i]) << texts[i].first;
        EXPECT_EQ (r.parts[i].max, most[i]);
    }
    EXPECT_EQ (*r.fit, 58) << "57.5 rounds half up";
    EXPECT_EQ (
        r.note, "scale 30/30 · clashes 22.5/30 · register 0/15 · rhythm 0/10 · moved 0/0 · colour 5/5");
    EXPECT_EQ (r.moveA.semitones, 0);
    EXPECT_EQ (r.moveB.semitones, 0);
}

TEST (FitLoops, RefusalsNameTheLoopAndKeepBothMoves)
{
    auto waltz = cLoop;
    waltz.name = "waltz";
    waltz.meter = SampleMap::Meter { "3/4", 3, 4 };
    auto shot = cLoop;
    shot.name = "hit";
    shot.bars.clear();
    auto untimed = loop ("drift", 2, "major", line ({ 62, 66 }));
    // Only the beat count is put back after the reset, so the loop holds two notes in seconds and
    // is still refused with "no notes".
    untimed.tempo = {};
    untimed.tempo.beats = 8;

    // The cases refer to the loops above instead of copying them, so those must outlive the table.
    // Where both loops are unfit, as with waltz and shot, the note gives a single reason, here the
    // first loop's.
    const struct
    {
        const SampleMap &a, &b;
        const char* note;
    } cases[] {
        { cLoop, waltz, "waltz is not 4/4 (3/4) — kept out of FIT" },
        { waltz, shot, "waltz is not 4/4 (3/4) — kept out of FIT" },
        { shot, cLoop, "hit has no bars (a one-shot or no tempo) — FIT needs two loops" },
        { cLoop, untimed, "no notes" },
    };
    for (const auto& c : cases)
    {
        const auto r = fitLoops (c.a, c.b, cMajor);
        EXPECT_FALSE (r.fit.has_value());
        EXPECT_TRUE (r.parts.empty());
        EXPECT_EQ (r.note, c.note);
    }
    // D major has to come down two semitones to reach C, and that move is known even without a
    // score.
    const auto r = fitLoops (cLoop, untimed, cMajor);
    EXPECT_EQ (r.moveB.semitones, -2) << "a refused loop's move is still filled";
    EXPECT_FALSE (r.moveB.text.empty());
}

TEST (FitLoops, ColourNotesAndMovesAreCountedAndNamed)
{
    // A harmonic minor holds G#, outside C major.
    const auto harmonic = loop ("h", 9, "harmonic", line ({ 57, 59, 60, 62, 64, 65, 68, 69 }), 8, 9, "m");
    // Of this loop's pitches only 68 lies outside C major, and that one note takes half of the 5
    // points.
    const auto r = fitLoops (cLoop, harmonic, cMajor);
    ASSERT_EQ (r.parts.size(), 6u);
    EXPECT_EQ (r.parts[5].text, "1 colour note outside the project's scale (A harmonic minor)");
    EXPECT_EQ (r.parts[5].points, 2.5);

    // Moved loops say how far.
    const auto dMajor = loop ("d", 2, "major", line ({ 62, 64, 66, 67, 69, 71, 73, 74 }), 8, 2);
    FitWeights weights;
    // With the default weight of 0 a move could not change the points. Here the two semitones cost
    // 2 of the 12.
    weights.moved = 12;
    const auto moved = fitLoops (dMajor, cLoop, cMajor, weights);
    ASSERT_EQ (moved.parts.size(), 6u);
    EXPECT_EQ (moved.parts[4].text, "moved -2 and +0 semitones");
    EXPECT_EQ (moved.parts[4].points, 10);
}

TEST (FitLoops, LoopsThatNeverSoundTogetherDoNotClash)
{
    // One sounds in the first bar only, the other in the second only.
    const auto first = loop ("first", 0, "major", line ({ 60, 61, 62, 63 }));
    // The loop starts without notes but keeps its eight beats and chord readings. Its notes then
    // fill beats 4 to 7, while the first loop stops at the end of beat 3.
    auto second = loop ("second", 0, "major", {});
    for (int i = 4; i < 8; ++i)
        second.notes.push_back ({ 0.5 * i, 0.5, 66, 0.8, 0 });
    // With no shared beat there is no share to work out, and the part gets its full 30 points.
    const auto r = fitLoops (first, second, cMajor);
    ASSERT_EQ (r.parts.size(), 6u);
    EXPECT_EQ (r.parts[1].text, "they never sound together");
    EXPECT_EQ (r.parts[1].points, 30);
}

TEST (FitParts, PointsRoundHalfUpToTenthsWithinTheWeight)
{
    FitReport r;
    // 0.55 of 15 is 8.25, which goes up to 8.3. The shares -0.5 and 1.7 are held to 0 and 1, so
    // they give 0 and the full 30.
    addFitPart (r, "register", 15, 0.55, "t");
    addFitPart (r, "colour", 5, -0.5, "t");
    addFitPart (r, "scale", 30, 1.7, "t");
    EXPECT_EQ (r.parts[0].points, 8.3);
    EXPECT_EQ (r.parts[1].points, 0.0);
    EXPECT_EQ (r.parts[2].points, 30.0);
    EXPECT_EQ (percentText (0.255), "26");
    EXPECT_EQ (percentText (-0.25), "-25");
    EXPECT_EQ (signedText (0), "+0");
    EXPECT_EQ (signedText (3), "+3");
    EXPECT_EQ (signedText (-2), "-2");
}

TEST (FitHelpers, QuantilesTilesAndOnsets)
{
    // Quantiles weigh pitches by length: 40 lasts 3 of the 4.5 beats, 64 lasts 1 and 70 half a
    // beat. The 0.8 point is at 3.6 beats, inside 64; counting notes alone would have given 70.
    const std::vector<BeatNote> notes { { 0, 1, 64, 1 }, { 1, 4, 40, 1 }, { 2, 2.5, 70, 1 } };
    EXPECT_EQ (pitchQuantile (notes, 0.2), 40);
    EXPECT_EQ (pitchQuantile (notes, 0.8), 64);
    EXPECT_EQ (pitchQuantile (notes, 1.0), 70);
    EXPECT_EQ (pitchQuantile ({}, 0.5), 0);

    // The copies start at 0.5, 3.5, 4.5, 7.5 and 8.5, in that order.
    const auto tiled = tileNotes ({ { 0.5, 1, 60, 1 }, { 3.5, 4, 62, 1 } }, 4, 10);
    ASSERT_EQ (tiled.size(), 5u) << "offsets 0, 4 and 8; 3.5 + 8 lies beyond 10";
    EXPECT_EQ (tiled[4].start, 8.5);
    EXPECT_EQ (tiled[4].end, 1.0) << "only starts move";

    // Onsets are rounded to quarter beats and folded into the loop, here 2 beats or eight steps.
    // So 0.2 becomes step 1, 7.9 becomes 32 and folds to 0, and -0.25 becomes -1 and folds to 7.
    EXPECT_EQ (onsetSteps ({ { 0, 1, 60, 1 }, { 0.2, 1, 60, 1 }, { 7.9, 8, 60, 1 }, { -0.25, 0, 60, 1 } }, 2),
        (std::set<int32_t> { 0, 1, 7 }));
    // A loop of zero length folds every onset to step 0.
    EXPECT_EQ (onsetSteps ({ { 3.3, 4, 60, 1 } }, 0), (std::set<int32_t> { 0 }));
}

TEST (FitHelpers, HarmonyAtABeatFollowsTheChordSource)
{
    // The first four notes start together and last 4, 3, 2 and 1 beats, so taking the three
    // longest leaves out B (71).
    const std::vector<BeatNote> notes { { 0, 4, 60, 1 }, { 0, 3, 64, 1 }, { 0, 2, 67, 1 }, { 0, 1, 71, 1 },
        { 4, 5, 62, 1 } };
    const std::vector<BeatChord> chords (8, BeatChord { 9, "m", -1, 1, false, { 9, 0, 4 } });
    const auto set = [] (std::initializer_list<int> pcs)
    {
        std::array<bool, 12> out {};
        for (const int pc : pcs)
            out[static_cast<std::size_t> (pc)] = true;
        return out;
    };
    FitParams params;
    // Beat 9 lies past the end of the 8-beat loop and is read as beat 1.
    EXPECT_EQ (chordPitchesAt (params, chords, false, notes, 9, 8), set ({ 9, 0, 4 })) << "the map's chord";
    params.chordSource = 1;
    EXPECT_EQ (chordPitchesAt (params, chords, false, notes, 2, 8), set ({ 0, 4, 7 }))
        << "the bar's three longest";
    EXPECT_EQ (chordPitchesAt (params, chords, true, notes, 2, 8), set ({ 9, 0, 4 }))
        << "the note model's chord";
    params.chordSource = 2;
    // Beat 12 wraps to beat 4, where only D (62) sounds.
    EXPECT_EQ (chordPitchesAt (params, chords, false, notes, 12, 8), set ({ 2 })) << "the beat's notes";
    params.chordSource = 0;
    EXPECT_EQ (chordPitchesAt (params, std::vector<BeatChord> (8), false, notes, 1, 8), set ({ 0, 4, 7 }))
        << "no chords: the notes";

    // The first set is tested against the second: F lies a semitone above E, while D is a whole
    // tone from both C and E.
    EXPECT_TRUE (rubsSemitone (set ({ 5 }), set ({ 0, 4, 7 })));
    EXPECT_FALSE (rubsSemitone (set ({ 2 }), set ({ 0, 4, 7 })));
    EXPECT_FALSE (rubsSemitone (set ({ 4 }), set ({ 0, 4, 7 }))) << "a chord tone never rubs";
    EXPECT_TRUE (rubsSemitone (set ({ 11 }), set ({ 0, 4, 7 }))) << "B against C, across the octave";
}

TEST (FitOverMcp, RanksWhatTheLibraryCanFitAndKeepsTheFirstOfEqualFits)
{
    ChordTrack mcp;
    mcp.beats = 8;
    mcp.spans = { { 0, 8, 0, "M", -1 } };
    const std::vector<SampleMap> candidates { loop ("x", 0, "major", line ({ 60 })),
        loop ("y", 2, "major", line ({ 62 })), loop ("z", 0, "major", line ({ 64 })),
        loop ("w", 0, "major", line ({ 65 })) };
    // A stub score fixes the ranking: y leads with 80.5, x and z tie at 70, and w has no score.
    const TrackFit fits
        = [] (const SampleMap& m, const ChordTrack&, const kobu::harmony::Scale&) -> std::optional<double>
    {
        if (m.name == "w")
            return std::nullopt;
        return m.name == "y" ? 80.5 : 70.0;
    };

    const auto all = fitOverMcp (mcp, candidates, cMajor, 10, fits);
    ASSERT_EQ (all.size(), 3u) << "a loop the library cannot fit is left out";
    // Results point into the caller's vector, so the candidates must outlive them.
    EXPECT_EQ (all[0].map, &candidates[1]);
    EXPECT_EQ (all[0].report.fit, 81);
    EXPECT_EQ (all[0].report.note, "FIT 81 over the MCP, moved -2");
    EXPECT_TRUE (all[0].report.parts.empty());
    EXPECT_EQ (all[1].map, &candidates[0]);
    EXPECT_EQ (all[2].map, &candidates[2]);
    EXPECT_EQ (all[1].report.note, "FIT 70 over the MCP, moved 0");

    // With room for one result, the tie at 70 goes to the earlier candidate.
    const std::vector<SampleMap> equal { candidates[0], candidates[2] };
    const auto firstOfEqual = fitOverMcp (mcp, equal, cMajor, 1, fits);
    ASSERT_EQ (firstOfEqual.size(), 1u);
    EXPECT_EQ (firstOfEqual[0].map->name, "x");
    EXPECT_TRUE (fitOverMcp (mcp, candidates, cMajor, -1, fits).empty());

    // A root of -1 means no chord, so nothing is ranked although the stub would still give scores.
    mcp.spans = { { 0, 8, -1, "", -1 } };
    EXPECT_TRUE (fitOverMcp (mcp, candidates, cMajor, 10, fits).empty()) << "an MCP of no chords";
}
} // namespace
