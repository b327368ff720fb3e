#pragma once

// Loop or one-shot from how a sound's onsets fall: the kind pass and loading
// a file onto a strip measure a sound's levels with this, and
// SampleTags::kindFromLevels reads them.
//
//     auto levels = kobu::groove::measureKindLevels (mono, rate);
//     row.kindFromLevels (levels);

#include "kobu/library/TagMerging.h"

#include <atomic>
#include <vector>

namespace kobu::groove
{
/** The longest sound whose onsets are measured, in seconds: a longer one is
    told apart by its length alone. */
inline constexpr double kKindOnsetSeconds = 12.0;

/** measureLevels of `mono`, and for a sound of 1 to kKindOnsetSeconds
    seconds its onset facts: `evenOnsets` when at least four onsets (peaks of
    the onset envelope of a quarter of the strongest or more) span at least
    60 % of the length and the loop tempo settles on a whole number of bars
    from the envelope's periodicity; else `oneDecayingOnset` when its level in
    20 ms windows first comes within 1 dB of its loudest in the first tenth
    (at most 0.2 s in), never climbs back 6 dB over the quietest window before
    (windows 40 dB under the loudest aside) and ends its last quarter 8 dB
    under its first. A set `cancel` (may be null) stops the onset step and
    leaves both false. Any thread. */
library::Levels measureKindLevels (const std::vector<float>& mono, double sampleRate,
                                   const std::atomic<bool>* cancel = nullptr);
} // namespace kobu::groove
