#pragma once

// Where the music of a track starts and which beat of its tempo grid is the
// first beat of a bar (four beats to the bar). Each of the four beat
// positions is scored beat by beat on bass onsets, a backbeat, changes of
// harmony and peaks of change in the band levels, with a bonus for where a
// steady groove begins and for the beat the music starts on.
//
//     const auto tempo = kobu::estimateTrackTempo (features);
//     if (tempo.bpm > 0.0)
//         const auto downbeat = kobu::findTrackDownbeat (features, tempo);

#include "kobu/analysis/TrackFeatures.h"
#include "kobu/analysis/TrackTempo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kobu
{
struct TrackDownbeat
{
    double downbeatSec = 0.0; ///< the chosen first downbeat (may be slightly negative)
    double musicStartSec = 0.0; ///< where the music starts
    double confidence = 0.0; ///< 0..1, how clearly the chosen position won
};

/** The mean of the curve within about 25 ms of time t (frame i at i × h);
    0 when no frame lies there. */
float curveMeanNear (const std::vector<float>& curve, double h, double t);

/** The element at index trunc(q × (n − 1)) of the values in ascending order,
    q clamped to 0..1; 0 for no values. */
double quantile (std::vector<double> values, double q);

/** Where the music starts and ends: the first and past the last block no more
    than 40 dB under the loud end of the track (never under −70 dB); 0 and the
    track's length when no block is that loud. */
struct MusicSpan
{
    double startSec = 0.0;
    double endSec = 0.0;
};
MusicSpan musicSpan (const TrackFeatures& features);

/** What the beats of each of the four positions of a bar gathered (the means
    over the voting beats for low, chromaChange and snare; the summed level
    peaks for peak). */
struct DownbeatEvidence
{
    std::array<double, 4> low {}, snare {}, chromaChange {}, peak {};
};

/** The score of each position: bass onsets 0.5, the backbeat 1, harmony
    changes 1.5 and level peaks 1, each relative to the four positions' mean,
    plus 0.4 at steadyStart % 4 and 0.4 at musicStartBeat % 4 (none when
    musicStartBeat is negative). */
std::array<double, 4> downbeatScores (
    const DownbeatEvidence& evidence, int32_t steadyStart, int32_t musicStartBeat);

/** The first position with the greatest score and the confidence of its lead
    over the best of the others (a lead of 4.4 or more gives 1). */
struct DownbeatPosition
{
    int32_t position = 0;
    double confidence = 0.0;
};
DownbeatPosition bestDownbeatPosition (const std::array<double, 4>& scores);

/** The first beat from one before the steady start on that holds the position. */
int32_t downbeatBeat (int32_t steadyStart, int32_t position) noexcept;

/** The first downbeat and the music start of a track with a tempo (bpm above
    0). A grid of fewer than 8 beats gives its first beat, confidence 0. Pure;
    any thread. */
TrackDownbeat findTrackDownbeat (const TrackFeatures& features, const TrackTempo& tempo);
} // namespace kobu
