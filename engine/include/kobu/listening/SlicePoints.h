#pragma once

// Where a SLICE strip cuts its sample: the musician's own cuts, an even grid
// at the strip's tempo, or the strongest transients spread over the played
// region. Slice points are fractions 0..1 of the whole sample, ascending; the
// message thread hands them to the audio thread as the strip's SliceSet.
//
//     const auto points = kobu::computeSlicePoints (kobu::sliceByTransients, *sample, bpm, gridDiv32,
//                                                   density, cuts, start, end, onsets.get());

#include "kobu/SampleData.h"
#include "kobu/listening/Onsets.h"

#include <vector>

namespace kobu
{
/** A strip's slice mode, in the order its select shows "MAN", "BEAT", "TRNS". */
enum SliceMode : int
{
    sliceManual = 0,
    sliceByBeat = 1,
    sliceByTransients = 2,
};

/** The most slices (and hand-placed cuts) a strip holds. */
constexpr int kMaxSlices = 100;

/** Slice points by mode. Manual: the cuts c with start <= c < end in list
    order, at most the first 100 (start and end as given). Beat:
    gridSlicePoints at max(20, bpm) with bars max(1, grid) / 32 (grid in 32nds
    of a 4/4 bar). Transients: transientSlicePoints of `onsets` with n =
    lround(density × 99) + 1, density clamped to 0..1 (not a number counts as
    0); none without onsets. Any other mode: none. Any thread. */
std::vector<float> computeSlicePoints (int mode, const SampleData& sample, double bpm, int grid,
    float density, const std::vector<float>& cuts, float start, float end, const library::OnsetMap* onsets);

/** An even grid of slices `bars` bars long (a 4/4 bar at bpm) from the region
    start, at most 100, none closer than one frame to the region end. None for
    a sample without frames, a bpm or bars not above 0, a step below one frame
    or a region bound that is not a number. */
std::vector<float> gridSlicePoints (
    const SampleData& sample, double bpm, double bars, float start, float end);

/** Up to n (at most 100) onsets inside [start, end): first the strongest,
    then each time the onset whose strength × sqrt(distance to the nearest
    chosen one / region length) is greatest, the earliest among equals;
    returned ascending. None for a map without frames, n below 1 or a region
    bound that is not a number. */
std::vector<float> transientSlicePoints (const library::OnsetMap& onsets, int n, float start, float end);

/** Inserts the cut x (clamped to 0..1) into the ascending cut list unless the
    list already holds 100 cuts, x is not a number, or a neighbour lies closer
    than minGap (exactly minGap is allowed). Returns the index of the new cut,
    or -1 when refused (the list then is unchanged). */
int insertSlicePoint (std::vector<float>& cuts, float x, float minGap);
} // namespace kobu
