#pragma once

// A decoded track turned into its analysis: features, tempo, downbeat, bar
// grid, bars, key, sections and cues; or analysed again on the tempo and
// first downbeat the musician set, keeping what the stored analysis judged
// about the tempo and its key. The operations hold no state and run several
// at once on worker threads.
//
//     std::atomic<bool> stop { false };
//     auto analysis = kobu::analyseTrack (decoded, &stop);
//     if (analysis.seconds == 0.0) return;          // cancelled (or no rate)
//     if (analysis.bpm == 0.0) keepWithoutTempo();  // short, silent or no tempo

#include "kobu/SampleData.h"
#include "kobu/analysis/TrackAnalysis.h"

#include <atomic>
#include <vector>

namespace kobu
{
/** analyseTrackAudio of the audio's channels and rate. */
TrackAnalysis analyseTrack (const SampleData& audio, const std::atomic<bool>* cancel);

/** The analysis of a track from scratch. A rate not above 0 gives the
    default record; under 10 s, no features (a cancel during them) or no
    tempo give `seconds` and `sampleRate` only; a cancel seen after the key
    gives the wholly default record. `cancel` may be null. */
TrackAnalysis analyseTrackAudio (const std::vector<float>& left, const std::vector<float>& right,
    double sampleRate, const std::atomic<bool>* cancel);

/** The track analysed again on the musician's tempo `bpm` and first downbeat
    `firstDownbeatSec` (the caller passes the stored value for whichever of
    the two was not set): the downbeat moved by whole bars next to the stored
    one, the phrase bar kept where the stored analysis had it, the stored
    tempo judgement and key kept (a missing key measured). A non-finite or
    non-positive tempo, a non-finite downbeat or under 10 s give `seconds`
    and `sampleRate` only. `cancel` may be null. */
TrackAnalysis regridTrack (const SampleData& audio, const TrackAnalysis& stored, double bpm,
    double firstDownbeatSec, const std::atomic<bool>* cancel);
/** Where a grid starts and the bar phrases are counted from. */
struct TrackGrid
{
    double firstDownbeatSec = 0.0;
    int32_t phraseBar = 0;
};

/** The grid of a found downbeat: moved back by whole bars of barSec until it
    lies no later than 0.03 s after the earlier of the downbeat and the music
    start; the phrase bar is the found downbeat's bar on it. */
TrackGrid gridFromDownbeat (double downbeatSec, double musicStartSec, double barSec) noexcept;

/** The grid of the musician's tempo and first downbeat: the downbeat moved by
    whole bars next to the stored first downbeat (when the stored record has a
    tempo), the phrase bar where the stored record's phrases start. */
TrackGrid regridDownbeat (const TrackAnalysis& stored, double bpm, double firstDownbeatSec) noexcept;

/** Points of the analysis a test can step in at (to set the cancel flag
    exactly there). */
enum class AnalyseStage
{
    features, ///< before the features are measured
    key, ///< before the key is measured
};

/** Test seam: called at each stage of analyseTrackAudio and regridTrack on
    the analysing thread; null (the default) for none. */
void setAnalyseStageHookForTests (void (*hook) (AnalyseStage));
} // namespace kobu
