#pragma once

// A track cut into bars on its settled grid, each bar measured: mean power in
// three bands, K-weighted loudness without gating, onsets in three onset
// lists and the pitch-class profile.
//
//     int32_t firstBar = 0;
//     analysis.bars = kobu::measureTrackBars (features, analysis.firstDownbeatSec, 240.0 / analysis.bpm,
//     firstBar); analysis.firstBar = firstBar;

#include "kobu/analysis/TrackAnalysis.h"
#include "kobu/analysis/TrackFeatures.h"

#include <cstdint>
#include <vector>

namespace kobu
{
/** One row per bar from the bar that holds time 0 (a bar starting within a
    billionth of a bar after 0 counts as starting at 0) while the bar starts
    before the track's end; `firstBar` gets that first bar's number. Onset
    counts are scaled to a whole bar where the track cuts the bar short, and
    are 0 for a bar that keeps 5 % of itself or less. A bar length that is not
    above 0, or one that would make more than a million bars, gives no rows. */
std::vector<TrackAnalysis::Bar> measureTrackBars (
    const TrackFeatures& features, double firstDownbeatSec, double barSec, int32_t& firstBar);
} // namespace kobu
