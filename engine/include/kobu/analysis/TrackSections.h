#pragma once

// An analysed track divided into labelled sections with up to eight cue
// points, from its bar rows alone: every bar described by its standardised
// levels and onset counts plus its pitch-class profile, a novelty at every bar
// line at three scales, boundaries chosen by a dynamic programme that favours
// strong and phrase-aligned lines and lengths of 32, 16 and 8 bars, sections
// that sound alike sharing a label, and cues on section starts, in long
// stretches without one, and until there are at least four.
//
//     kobu::findTrackSections (analysis);   // rebuilds analysis.parts and analysis.cues

#include "kobu/analysis/TrackAnalysis.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kobu
{
/** A bar as the section finder sees it: seven standardised measurements,
    then the twelve chroma values times 6. */
using BarVector = std::array<double, 19>;

/** How well a bar line `offset` bars from the phrase bar suits a phrase
    start: 1.0 for a multiple of 32, 0.75 of 16, 0.45 of 8, 0.2 of 4, −0.3
    for an odd offset, 0.05 for any other even one (negative offsets alike). */
double phrasePrior (int32_t offset) noexcept;

/** The mean of the vectors of bars max(0, from) .. min(to, count) − 1; zeros when that is empty. */
BarVector meanBarVector (const std::vector<BarVector>& bars, int32_t from, int32_t to);

/** The Euclidean distance over the 19 values. */
double barVectorDistance (const BarVector& x, const BarVector& y) noexcept;

/** The length penalty of a section from bar line m to bar line l (the track's
    end when `atEnd`), with p the phrase bar: 0 at the end; otherwise −1e9 for
    a single bar, −2 for 2..4 bars off the 8-bar phrase grid (−0.3 on it), and
    for 5 bars or more 0 for a multiple of 32, −0.05 of 16, −0.15 of 8, −0.3
    of 4, −0.6 otherwise. */
double sectionLengthPenalty (int32_t m, int32_t l, int32_t p, bool atEnd) noexcept;

/** The label of each section (starts ascending; the last runs to the last
    bar): the first earlier kind whose mean vector lies within 1.25 of the
    section's mean, else a new kind holding that mean. */
std::vector<int32_t> sectionLabels (const std::vector<BarVector>& bars, const std::vector<int32_t>& starts);

/** The cue bars, ascending, of a track of g.size() − 1 counted bars with
    normalised novelty g (0..1 per bar line, g[0] and g[U] 0), phrase bar p
    and these sections: bar 0, the phrase bar, section starts by cue score
    (at most 8 cues, none within 3 bars of another unless one of the two
    starts a short section), then bars filling stretches of 33 bars or more
    (a cue whose neighbours lie at most 32 bars apart giving way once there
    are 8), then the best bars of the 16, 8, 4 and 1-bar phrase grids until
    there are four. */
std::vector<int32_t> placeCues (
    const std::vector<TrackAnalysis::TrackPart>& parts, const std::vector<double>& g, int32_t p);

/** Clears and rebuilds the record's parts and cues from its grid and bars;
    leaves both empty when bar 0 has no row or no bar lies three quarters
    inside the track. */
void findTrackSections (TrackAnalysis& analysis);
} // namespace kobu
