#pragma once

// What the band needs when the master's progression changes: whether a
// re-rendered part still plays the rhythm it played, and where every strip's
// pitch goes when the key's tonic moves. Pure functions, message thread.

#include "kobu/Note.h"

#include <array>
#include <vector>

namespace kobu
{
/** True when both lists play the same onsets: of the notes starting before
    `length` (less 1e-9), the distinct (start, length) pairs, each counted in
    millionths of a beat rounded half away from zero, are equal. `onsets`
    receives how many distinct pairs `now` holds. Pitch and velocity play no
    part. */
bool sameRhythm (const std::vector<Note>& now, const std::vector<Note>& before, double length, int& onsets);

/** The strips' pitches after the key's tonic moved. */
struct KeyFollow
{
    std::array<float, 24> pitch {}; ///< semitones, one per strip
    int tonic = 0; ///< the new tonic, 0..11
    int shift = 0; ///< the tonic's move, -6..6
};

/** Moves the 24 strips' pitch offsets with the tonic from oldTonic to
    newTonic: the shortest move (-6..6; a tritone keeps the sign of
    newTonic - oldTonic); strip `held` (the
    master) goes to 0; a strip whose `moves` flag is off keeps its pitch; any
    other keeps its octave and cents around its base and moves its semitone
    step with the tonic (foldShift). */
KeyFollow followKeyShift (const float pitch[24], const bool moves[24], int held, int oldTonic, int newTonic,
                          const int base[24]);
} // namespace kobu
