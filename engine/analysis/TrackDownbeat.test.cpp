/*
 * Tests the downbeat search from its helpers up to the whole function. flatTrack supplies a track
 * with constant levels, no onsets and no harmony, so it carries no evidence until a test adds
 * some, and tempoAt supplies the grid. The scoring functions are called directly with small
 * numbers that can be checked by hand, while the last test runs the full path with nothing but
 * chord changes to go on.
 */
#include "kobu/analysis/TrackDownbeat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace kobu;

constexpr double kRate = 44100.0;

/** Features of a steady, featureless track: every block at `db`, flat band
    powers and no chroma, no onsets. */
TrackFeatures flatTrack (double seconds, double db = -20.0)
{
    TrackFeatures f;
    f.sampleRate = kRate;
    f.seconds = seconds;
    f.onsetHopSec = 128.0 / kRate;
    f.spectrumHopSec = 2048.0 / kRate;
    f.blockSec = 512.0 / kRate;
    // Rounded up so the blocks cover the whole track; the last one may reach past its end.
    const auto blocks = static_cast<std::size_t> (std::ceil (seconds / f.blockSec));
    f.monoPower.assign (blocks, static_cast<float> (std::pow (10.0, db / 10.0)));
    f.kPower = f.monoPower;
    const auto frames = static_cast<std::size_t> (seconds / f.spectrumHopSec) + 1;
    f.lowPower.assign (frames, 0.01f);
    f.midPower.assign (frames, 0.01f);
    f.highPower.assign (frames, 0.01f);
    f.chroma.assign (frames, {});
    return f;
}

TrackTempo tempoAt (double bpm, double phase)
{
    TrackTempo t;
    t.bpm = bpm;
    t.bpmFitted = bpm;
    t.beatPhaseSec = phase;
    return t;
}

TEST (TrackDownbeat, CurveMeansAndQuantiles)
{
    const double h = 0.01; // R = max(1, lround(2.5)) = 3
    const std::vector<float> curve { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_FLOAT_EQ (curveMeanNear (curve, h, 0.0), 2.5f) << "frames 0..3 at the start";
    EXPECT_FLOAT_EQ (curveMeanNear (curve, h, -1.0), 2.5f) << "a time before 0 reads at 0";
    // The centre is frame 5, and the values 3 to 9 average 6.
    EXPECT_FLOAT_EQ (curveMeanNear (curve, h, 0.05), 6.0f) << "frames 2..8";
    EXPECT_FLOAT_EQ (curveMeanNear (curve, h, 0.09), 8.5f) << "frames 6..9 at the end";
    EXPECT_FLOAT_EQ (curveMeanNear (curve, h, 5.0), 0.0f) << "past the end: no frame";
    EXPECT_FLOAT_EQ (curveMeanNear ({}, h, 0.0), 0.0f);

    EXPECT_EQ (quantile ({}, 0.5), 0.0);
    EXPECT_EQ (quantile ({ 5, 1, 4, 2, 3 }, 0.5), 3.0);
    EXPECT_EQ (quantile ({ 5, 1, 4, 2, 3 }, 0.95), 4.0) << "index trunc(0.95 × 4) = 3";
    EXPECT_EQ (quantile ({ 5, 1, 4, 2, 3 }, 7.0), 5.0) << "q clamped to 1";
    EXPECT_EQ (quantile ({ 5, 1, 4, 2, 3 }, -1.0), 1.0);
}

TEST (TrackDownbeat, TheMusicStartsFortyDecibelsUnderTheLoudEnd)
{
    // Blocks 0 to 9 are silent and the next two sit just around the threshold, so the start shows
    // which of them reached it. In the third case block 10 passes at -69 dB, and the drop in block
    // 11 doesn't move the start.
    const struct
    {
        double loud, quietFirst, quietSecond;
        int startBlock;
    } cases[] = {
        { -20.0, -60.1, -59.9, 11 }, // threshold -60
        { -35.0, -70.1, -69.9, 11 }, // -75 is held at -70
        { -35.0, -69.0, -80.0, 10 },
    };
    for (const auto& c : cases)
    {
        auto f = flatTrack (10.0, c.loud);
        // Twelve of 862 blocks are far too few to shift the 95 % quantile, which stays at the loud
        // level.
        for (std::size_t j = 0; j < 12; ++j)
            f.monoPower[j] = 1e-12f;
        f.monoPower[10] = static_cast<float> (std::pow (10.0, c.quietFirst / 10.0));
        f.monoPower[11] = static_cast<float> (std::pow (10.0, c.quietSecond / 10.0));
        const auto span = musicSpan (f);
        EXPECT_NEAR (span.startSec, c.startBlock * f.blockSec, 1e-9) << c.loud;
        EXPECT_NEAR (span.endSec, static_cast<double> (f.monoPower.size ()) * f.blockSec, 1e-9);
    }
    // Every level is -120 dB here, and the threshold never goes below -70, so the whole track is
    // returned.
    auto silent = flatTrack (10.0);
    std::fill (silent.monoPower.begin (), silent.monoPower.end (), 0.0f);
    EXPECT_EQ (musicSpan (silent).startSec, 0.0) << "no block reaches -70 dB";
    EXPECT_EQ (musicSpan (silent).endSec, 10.0);
}

TEST (TrackDownbeat, AFirstBeatWithinSixtyMillisecondsOfTheSecondMovesBeforeZero)
{
    // 3 s at 120 BPM: seven beats, so the grid's first beat is the downbeat.
    const auto early = findTrackDownbeat (flatTrack (3.0), tempoAt (120.0, 0.45));
    EXPECT_NEAR (early.downbeatSec, -0.05, 1e-12);
    EXPECT_EQ (early.confidence, 0.0);
    EXPECT_EQ (early.musicStartSec, 0.0);
    const auto kept = findTrackDownbeat (flatTrack (3.0), tempoAt (120.0, 0.44));
    EXPECT_NEAR (kept.downbeatSec, 0.44, 1e-12);
    EXPECT_EQ (findTrackDownbeat (flatTrack (3.2), tempoAt (120.0, 0.2)).confidence, 0.0) << "seven beats";
}

TEST (TrackDownbeat, PositionsScoresAndTheChosenBeat)
{
    EXPECT_EQ (bestDownbeatPosition ({ 1, 1, 1, 1 }).position, 0);
    EXPECT_EQ (bestDownbeatPosition ({ 1, 1, 1, 1 }).confidence, 0.0);
    EXPECT_EQ (bestDownbeatPosition ({ 0, 0, 4.4, 0 }).position, 2);
    EXPECT_DOUBLE_EQ (bestDownbeatPosition ({ 0, 0, 4.4, 0 }).confidence, 1.0);
    // The lead is 2.2 - 1.1 = 1.1, a quarter of 4.4.
    EXPECT_DOUBLE_EQ (bestDownbeatPosition ({ 0, 2.2, 0, 1.1 }).confidence, 0.25);
    EXPECT_EQ (bestDownbeatPosition ({ -1, 3, 3, -1 }).position, 1) << "ties go to the lower position";

    // The search starts at beat 8, which already has position 0, so the result may lie one beat
    // before the steady start.
    EXPECT_EQ (downbeatBeat (9, 0), 8);
    EXPECT_EQ (downbeatBeat (9, 2), 10);
    EXPECT_EQ (downbeatBeat (0, 0), 0);
    EXPECT_EQ (downbeatBeat (0, 3), 3);

    // Without evidence the four terms are 0, which leaves the two bonuses alone in the scores.
    const DownbeatEvidence none;
    const auto startAtBeatFive = downbeatScores (none, 0, 5);
    EXPECT_DOUBLE_EQ (startAtBeatFive[0], 0.4) << "the steady start's bonus (none found: position 0)";
    EXPECT_DOUBLE_EQ (startAtBeatFive[1], 0.4) << "the music start's bonus";
    EXPECT_DOUBLE_EQ (startAtBeatFive[2], 0.0);
    // Beat 6 has position 2, and -1 gives no bonus for the music's start.
    EXPECT_DOUBLE_EQ (downbeatScores (none, 6, -1)[2], 0.4);

    DownbeatEvidence e;
    e.snare = { 0, 1, 0, 1 }; // a backbeat: snares on 2 and 4 of the bar
    e.chromaChange = { 1, 0, 0, 0 };
    e.low = { 2, 1, 1, 0 };
    // The low values have mean 1 and become 1, 0, 0, -1. The chroma mean is 0.25, so 1 becomes 3,
    // clamped to 1, and the zeros become -1. The snares give +1 to positions 0 and 2 and -1 to 1
    // and 3. Position 3 also has the steady start's bonus.
    const auto s = downbeatScores (e, 3, -1);
    EXPECT_DOUBLE_EQ (s[0], 0.5 * 1.0 + 1.0 + 1.5 * 1.0);
    EXPECT_DOUBLE_EQ (s[1], -1.0 - 1.5);
    EXPECT_DOUBLE_EQ (s[3], -0.5 - 1.0 - 1.5 + 0.4);
}

TEST (TrackDownbeat, ChordsChangingEveryFourBeatsFromBeatTwoPutTheDownbeatThere)
{
    auto f = flatTrack (40.0);
    const double beat = 0.5;
    for (std::size_t k = 0; k < f.chroma.size (); ++k)
    {
        const double t = static_cast<double> (k) * f.spectrumHopSec;
        // Chords last 2 s and change at 1 s, 3 s and so on. The part before 1 s has number -1,
        // which the double remainder below turns into 2.
        const auto chord = static_cast<long long> (std::floor ((t - 2.0 * beat) / (4.0 * beat)));
        auto& c = f.chroma[k];
        c.fill (0.0f);
        // The roots cycle through 0, 5 and 10, so neighbouring chords differ at every change.
        const int root = static_cast<int> (((chord % 3) + 3) % 3) * 5;
        c[static_cast<std::size_t> (root % 12)] = 1.0f;
        c[static_cast<std::size_t> ((root + 4) % 12)] = 0.8f;
        c[static_cast<std::size_t> ((root + 7) % 12)] = 0.6f;
    }
    // Both bonuses go to position 0, since no beat is steady and the music starts at beat 0. The
    // harmony term must outweigh their 0.8 for position 2 to win.
    const auto d = findTrackDownbeat (f, tempoAt (120.0, 0.0));
    EXPECT_NEAR (d.downbeatSec, 2.0 * beat, 1e-9);
    EXPECT_GT (d.confidence, 0.0);
    EXPECT_EQ (d.musicStartSec, 0.0);
}
} // namespace
