#pragma once

// The tempo of a whole track and the phase of its beat grid, from the onset
// curves of its feature pass (never from the audio): candidate beat periods
// from the autocorrelation of the onset strength, each refined by how sharply
// the onsets gather when folded at the beat period, an octave decision from a
// backbeat score, a final refinement with its acceptance thresholds and
// snapping, then the beat phase.
//
//     const auto tempo = kobu::estimateTrackTempo (features);
//     if (tempo.bpm > 0.0) grid.start = tempo.beatPhaseSec;

#include "kobu/analysis/TrackFeatures.h"

#include <cstdint>
#include <vector>

namespace kobu
{
/** What the tempo estimate found; a bpm of 0 means no tempo, and the other
    fields then carry no meaning. */
struct TrackTempo
{
    double bpm = 0.0; ///< tempo of the grid
    double bpmFitted = 0.0; ///< the final refinement's tempo, before snapping
    bool bpmSnapped = false; ///< bpm is the snapped whole or half value
    double beatPhaseSec = 0.0; ///< first beat of the grid, 0 ≤ value < 60 / bpm
    double tempoConfidence = 0.0;
    double octaveMargin = 0.0; ///< how clearly the octave decision was won; may be negative
};

/** The median the track analysis uses: the element at index n / 2 of the
    values in ascending order (the upper median for an even count); 0 for none. */
double upperMedian (std::vector<double> values);

/** Where in one period a curve's values gather: bin k (of n) covers the
    phases k / n .. (k + 1) / n; each bin is the mean of the frames that fall
    in it, 0 when none does. Frame i lies at i × h seconds. */
std::vector<double> foldCycle (const std::vector<float>& curve, double h, double periodSec, int32_t bins);

/** Circular triangular smoothing of a cycle histogram, weights R − |j| + 1 for j = −R..R. */
std::vector<double> smoothCycle (const std::vector<double>& cycle, int32_t radius);

struct CyclePeak
{
    double phase = 0.0; ///< 0..1, interpolated between the bins
    double peak = 0.0; ///< the highest bin
    double ratio = 0.0; ///< the highest bin over the mean of all bins
};

/** The first highest bin of a histogram and its parabolic phase; all 0 for
    fewer than 3 bins. */
CyclePeak cyclePeak (const std::vector<double>& cycle);

/** cyclePeak of the curve folded at the period into max(16, period / h)
    bins and smoothed over about 6 ms. */
CyclePeak beatPeak (const std::vector<float>& curve, double h, double periodSec);

/** The length of the mean unit phasor of the positive values at the period,
    weighted by value: 1 when they all fall on one phase, 0 when no value is
    above 0. */
double periodicityStrength (const std::vector<float>& curve, double h, double periodSec);

/** Up to five beat periods in seconds, best first, from the autocorrelation
    of the curve decimated to frames of about 10 ms; none for a curve too
    short (about 12 s) or without variation. */
std::vector<double> tempoCandidates (const std::vector<float>& curve, double h);

/** The tempo near `bpm` whose folded curve peaks most sharply: a coarse
    search of ±1.2 % in steps of a fifth of a beat of drift over the curve,
    then two rounds ten and a hundred times finer. Gives back the best ratio
    and, when asked, the median ratio of the coarse search. */
double refineTempo (
    const std::vector<float>& curve, double h, double bpm, double& bestRatio, double* medianRatio = nullptr);

/** How much the beats at this period look like a backbeat: kick and snare
    each periodic over two beats, and the kick gathering half a cycle from the
    snare rather than on it. */
double backbeatScore (const TrackFeatures& features, double periodSec);

/** 0..1, near 1 when the second half of the period repeats the first (the
    period holds two beats). */
double halfBeatBalance (const std::vector<float>& curve, double h, double periodSec);

/** The tempo an autocorrelation period is refined around: 60 / period,
    doubled while below 80 BPM and halved while 160 or more. */
double candidateTempo (double periodSec) noexcept;

/** The octave candidates a working tempo's backbeat is scored at: the tempo
    folded into 40..80 BPM, then its doubles up to 200 BPM, those from 55 BPM. */
std::vector<double> octaveCandidates (double workingBpm);

/** The last stage before the beat phase: the refined tempo `fittedBpm` is
    refused (bpm 0) when its best ratio is below 1.45 or below 1.15 times the
    median ratio; otherwise it is kept with its confidence and snapped to the
    whole, then the half BPM whose grid drifts by at most 10 ms over the track. */
TrackTempo settleTempo (double fittedBpm, double bestRatio, double medianRatio, double seconds);

/** The tempo and beat phase of a track. Pure; any thread; several at once. */
TrackTempo estimateTrackTempo (const TrackFeatures& features);
} // namespace kobu
