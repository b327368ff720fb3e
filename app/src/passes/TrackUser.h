#pragma once

// What the musician decided about one song, kept apart from what the analysis
// found: whether it plays as a track or as a sample, a grid edit (their own
// tempo and first downbeat), eight cue pads with loop lengths and the held CUE
// point with its loop. Stored per song as one line of "kobu-track-user" JSON.
//
//     auto user = kobu::tracks::parseTrackUser (text).value_or (kobu::tracks::TrackUser {});
//     const auto shown = kobu::tracks::applyUserGrid (std::move (analysis), user);

#include "kobu/analysis/TrackAnalysis.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::tracks
{
/** The tempo and first downbeat of an analysis written before the current
    bar numbering. */
struct OldGrid
{
    double firstDownbeatSec = 0.0;
    double bpm = 0.0;
};

struct TrackUser
{
    /** A cue pad without a cue (−1 is a set pad that names no bar). */
    static constexpr int32_t kUnset = std::numeric_limits<int32_t>::min ();

    int32_t playAs = 0; ///< 0 not chosen, 1 plays as a track, 2 as a sample
    std::optional<double> bpm;
    std::optional<double> firstDownbeatSec;
    std::array<int32_t, 8> cues { kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset };
    std::array<double, 8> cueLoops {}; ///< loop bars per pad, 0 none, at most 32
    std::optional<double> cueBeat; ///< the held CUE point, in beats
    double cueLoopBars = 0.0; ///< loop bars at the CUE point, 0 none, at most 32
    int32_t numbering = 2; ///< 1 the older bar numbering of cues, 2 the current one

    bool anyCue () const noexcept;

    /** Nothing chosen: no play mode, no grid edit, no cue and no CUE point. */
    bool isEmpty () const noexcept;

    /** Moves a numbering-1 record to numbering 2, given the current analysis's
        first downbeat, tempo and phrase bar and the grid of the analysis the
        cues were set over (when it was written before numbering 2). False, and
        nothing changed, for a record that is numbered 2 already. */
    bool renumberCues (
        double firstDownbeatSec, double bpm, std::optional<OldGrid> oldGrid, int32_t phraseBar);
};

/** The record's one-line text. */
std::string trackUserJson (const TrackUser& user);

/** The record of a "kobu-track-user" text; nothing for any other text. */
std::optional<TrackUser> parseTrackUser (std::string_view text);

/** The grid of a "kobu-track" analysis text of a version before 2, when it has a tempo. */
std::optional<OldGrid> oldGridOf (std::string_view analysisText);

/** Whether `grid` (an analysis made on the user's grid edit) still fits the
    edit: the same tempo to a millionth of a BPM and a first downbeat a whole
    number of bars from the user's (the stored analysis fills in whichever of
    the two the user did not set). */
bool gridMatches (const TrackAnalysis& grid, const TrackAnalysis& stored, const TrackUser& user);

/** The analysis re-timed on the user's tempo and first downbeat: every bar
    start and cue time moved, everything else as analysed. Unchanged without
    a grid edit. */
TrackAnalysis applyUserGrid (TrackAnalysis analysis, const TrackUser& user);

/** t moved by a whole number of steps to lie nearest to reference; t itself
    when step is not above 0. */
double nearestOnGrid (double t, double reference, double step) noexcept;
} // namespace kobu::tracks
