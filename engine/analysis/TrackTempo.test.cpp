/*
 * Checks the tempo estimate from the outside in: a synthetic drum track and noise go through the
 * whole chain from audio to features to tempo, then each numeric step is tested alone with small
 * hand-made curves. Curves are lists of frame values with a frame length in seconds, and periods
 * are in seconds while tempos are in beats per minute. A tempo of 0 stands for "none found"
 * throughout. The expected values fix thresholds and ranges, so a change to one of those in the
 * estimator shows up here first.
 */
#include "kobu/analysis/TrackTempo.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace kobu;

TEST (TrackTempo, ASixtySecondDrumTrackAt128IsFoundAndSnapped)
{
    const double rate = 22050.0;
    const auto mono = test::drumTrack (128.0, 60.0, rate, 0.3);
    const auto features = measureTrackFeatures (mono, mono, rate, nullptr);
    const auto t = estimateTrackTempo (features);
    EXPECT_EQ (t.bpm, 128.0);
    EXPECT_TRUE (t.bpmSnapped);
    EXPECT_NEAR (t.bpmFitted, 128.0, 0.05);
    EXPECT_GT (t.tempoConfidence, 0.0);
    EXPECT_GE (t.beatPhaseSec, 0.0);
    EXPECT_LT (t.beatPhaseSec, 60.0 / t.bpm);
    // The beats lie on the kicks and snares, 0.3 s after the start.
    const double beat = 60.0 / 128.0;
    // fmod keeps the sign of its first argument, so ten whole beats are added to keep it positive:
    // a phase of 0 gives 4.3875, not -0.3.
    const double off = std::fmod (t.beatPhaseSec - 0.3 + 10.0 * beat, beat);
    // The distance is circular. A phase just before a beat gives an offset near 0.469 s, which is
    // as close as one just after it.
    EXPECT_LT (std::min (off, beat - off), 0.02) << t.beatPhaseSec;
}

TEST (TrackTempo, NoiseAndNothingGiveNoTempo)
{
    EXPECT_EQ (estimateTrackTempo (TrackFeatures {}).bpm, 0.0);

    const double rate = 22050.0;
    std::vector<float> noise (static_cast<std::size_t> (rate * 10.0));
    // The fixed seed gives the same noise on every run.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (auto& x : noise)
        x = u (rng);
    EXPECT_EQ (estimateTrackTempo (measureTrackFeatures (noise, noise, rate, nullptr)).bpm, 0.0);
    EXPECT_TRUE (tempoCandidates (std::vector<float> (2000, 1.0f), 0.0058).empty ()) << "no variation";
}

TEST (TrackTempo, TheFinalRefinementIsAcceptedOnlyAboveBothThresholds)
{
    // The score must reach about 1.45 and also stand clear of the median: 2.0 over 1.8 (1.11)
    // fails, 2.0 over 1.6 (1.25) passes. Confidence is half the excess of that ratio over 1,
    // capped at 1: (1.25 - 1) / 2 = 0.125, and 9.0 gives 4, cut to 1.
    const struct
    {
        double best, median;
        bool accepted;
        double confidence;
    } cases[] = {
        { 1.44, 0.5, false, 0.0 },
        { 1.44, 2.0, false, 0.0 },
        { 2.0, 1.8, false, 0.0 },
        { 2.0, 1.6, true, 0.125 },
        { 1.45, 1.0, true, 0.225 },
        { 9.0, 1.0, true, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto t = settleTempo (117.3, c.best, c.median, 60.0);
        EXPECT_EQ (t.bpm > 0.0, c.accepted) << c.best << " over " << c.median;
        if (c.accepted)
        {
            EXPECT_NEAR (t.tempoConfidence, c.confidence, 1e-12) << c.best << " over " << c.median;
        }
    }
}

TEST (TrackTempo, SnapsWhenTheGridDriftsAtMostTenMillisecondsOverTheTrack)
{
    // The drift is seconds * |fitted - snapped| / snapped: 30 * 0.04 / 128 = 9.4 ms. The same
    // error over 180 s is too much, so the fitted value stays. A value already whole has no drift
    // and counts as snapped at any length.
    const struct
    {
        double fitted, seconds, bpm;
        bool snapped;
    } cases[] = {
        { 127.96, 30.0, 128.0, true }, // 9.4 ms
        { 127.96, 180.0, 127.96, false }, // 56 ms
        { 120.49, 30.0, 120.5, true }, // 2.5 ms to the half; 122 ms to 120
        { 99.0, 600.0, 99.0, true },
    };
    for (const auto& c : cases)
    {
        const auto t = settleTempo (c.fitted, 2.0, 1.0, c.seconds);
        EXPECT_DOUBLE_EQ (t.bpm, c.bpm) << c.fitted << " over " << c.seconds;
        EXPECT_EQ (t.bpmSnapped, c.snapped) << c.fitted << " over " << c.seconds;
        EXPECT_DOUBLE_EQ (t.bpmFitted, c.fitted) << "the fitted tempo is kept";
    }
}

TEST (TrackTempo, CandidatesFoldIntoTheRefiningAndOctaveRanges)
{
    // A period of 0.25 s is 240 BPM and is halved; 1.2 s is 50 BPM and is doubled.
    EXPECT_DOUBLE_EQ (candidateTempo (0.25), 120.0);
    EXPECT_DOUBLE_EQ (candidateTempo (1.2), 100.0);
    EXPECT_DOUBLE_EQ (candidateTempo (0.375), 160.0 / 2.0) << "160 is halved";
    // Half, same and double are tried and those out of range dropped: 128 loses 256, and 87 loses
    // 43.5.
    EXPECT_EQ (octaveCandidates (128.0), (std::vector<double> { 64.0, 128.0 }));
    EXPECT_EQ (octaveCandidates (87.0), (std::vector<double> { 87.0, 174.0 }));
    EXPECT_EQ (octaveCandidates (47.0), (std::vector<double> { 94.0, 188.0 })) << "47 is below 55";
    EXPECT_TRUE (octaveCandidates (0.0).empty ());
}

TEST (TrackTempo, CycleHistograms)
{
    // foldCycle: frames at 0.1 s into a 0.4 s period of 4 bins, and an empty bin.
    const std::vector<float> curve { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Bins hold means, not sums: frames 0 and 4 share bin 0, so (1 + 5) / 2 = 3.
    EXPECT_EQ (foldCycle (curve, 0.1, 0.4, 4), (std::vector<double> { 3, 4, 5, 6 }));
    EXPECT_EQ (foldCycle ({ 2, 4 }, 0.1, 0.4, 4), (std::vector<double> { 2, 4, 0, 0 })) << "empty bins are 0";

    // smoothCycle: weights 1, 2, 1 at radius 1, circular.
    const auto s = smoothCycle ({ 4, 0, 0, 0 }, 1);
    // The weights are divided by their sum, 4, so the total is kept; the last bin gets its 1 from
    // bin 0 across the wrap.
    EXPECT_EQ (s, (std::vector<double> { 2, 1, 0, 1 }));
    EXPECT_EQ (smoothCycle ({ 1, 5 }, 0), (std::vector<double> { 1, 5 }));

    // Two bins are too few for a peak with two neighbours, so every field is 0.
    const auto none = cyclePeak ({ 1.0, 9.0 });
    EXPECT_EQ (none.phase, 0.0);
    EXPECT_EQ (none.peak, 0.0);
    EXPECT_EQ (none.ratio, 0.0);
    const auto p = cyclePeak ({ 0.0, 1.0, 2.0, 1.0 });
    EXPECT_DOUBLE_EQ (p.phase, 2.5 / 4.0) << "a symmetric peak sits mid-bin";
    EXPECT_EQ (p.peak, 2.0);
    EXPECT_DOUBLE_EQ (p.ratio, 2.0);
    EXPECT_EQ (cyclePeak ({ 0.0, 0.0, 0.0 }).ratio, 0.0);
    const auto wrapped = cyclePeak ({ 3.0, 1.0, 1.0, 2.0 });
    // Bin 0 has neighbours 2 (bin 3) and 1 (bin 1). The parabola moves the peak by -1/6 bin
    // towards the higher one, giving (0 - 1/6 + 1/2) / 4 = 1/12.
    EXPECT_NEAR (wrapped.phase, (0.0 + 0.5 * (2.0 - 1.0) / (2.0 - 6.0 + 1.0) + 0.5) / 4.0, 1e-12)
        << "the neighbours wrap around";
}

TEST (TrackTempo, PeriodicityAndHalfBeatBalance)
{
    EXPECT_EQ (periodicityStrength (std::vector<float> (100, 0.0f), 0.01, 0.5), 0.0);
    EXPECT_EQ (periodicityStrength (std::vector<float> (100, -1.0f), 0.01, 0.5), 0.0) << "no value above 0";
    std::vector<float> pulses (1000, 0.0f);
    for (std::size_t i = 0; i < pulses.size (); i += 50)
        pulses[i] = 1.0f;
    // Pulses 50 frames apart at 0.01 s all fall on one phase of a 0.5 s period; at 0.37 s their
    // phases spread out and nearly cancel.
    EXPECT_NEAR (periodicityStrength (pulses, 0.01, 0.5), 1.0, 1e-9);
    EXPECT_NEAR (periodicityStrength (pulses, 0.01, 0.37), 0.0, 0.2);

    // Pulses every 0.25 s fold at 0.5 s into two equal halves; every 0.5 s into one.
    std::vector<float> twice (4000, 0.0f), once (4000, 0.0f);
    for (std::size_t i = 0; i < twice.size (); i += 25)
        twice[i] = 1.0f;
    for (std::size_t i = 0; i < once.size (); i += 50)
        once[i] = 1.0f;
    EXPECT_GT (halfBeatBalance (twice, 0.01, 0.5), 0.95);
    EXPECT_LT (halfBeatBalance (once, 0.01, 0.5), 0.05);
    EXPECT_EQ (halfBeatBalance (std::vector<float> (400, 0.0f), 0.01, 0.5), 0.0);
}

TEST (TrackTempo, RefinementFindsTheTempoOfAPulseTrain)
{
    // A pulse every 60 / 123.4 s over 60 s: the refinement from 122 lands on it.
    const double h = 128.0 / 44100.0;
    std::vector<float> curve (static_cast<std::size_t> (60.0 / h), 0.0f);
    // The cast rounds down, so a pulse lands less than one frame (2.9 ms) early.
    for (double t = 0.0; t < 60.0; t += 60.0 / 123.4)
        curve[static_cast<std::size_t> (t / h)] = 1.0f;
    double best = 0.0, median = 0.0;
    const double g = refineTempo (curve, h, 122.0, best, &median);
    EXPECT_NEAR (g, 123.4, 0.05);
    EXPECT_GT (best, median);
    const auto periods = tempoCandidates (curve, h);
    ASSERT_FALSE (periods.empty ());
    EXPECT_LE (periods.size (), 5u);
    // The tolerance is wider than for the refined tempo: at this period one frame more or less is
    // already about 0.74 BPM.
    EXPECT_NEAR (candidateTempo (periods.front ()), 123.4, 1.5);
}
} // namespace
