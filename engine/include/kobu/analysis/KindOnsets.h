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

namespace kobu
{
struct SampleData;
}

namespace kobu::groove
{
/** The longest sound whose onsets are measured, in seconds: a longer one is
    told apart by its length alone. */
inline constexpr double kKindOnsetSeconds = 12.0;

/** measureLevels of `mono`, and for a sound of 1 to kKindOnsetSeconds
    seconds that is not silent its onset facts (`onsetsMeasured`). They are
    read from the onset envelope of the sound after a frame of silence, so an
    attack on the very first sample keeps its strength, leaving out the frames
    whose window reaches past the end. `evenOnsets` when at least four onsets
    (peaks of a quarter of the strongest or more) span at least 60 % of the
    length and the loop tempo settles on a whole number of bars from the
    envelope's periodicity. `repeatedOnsets` when two attacks or more follow
    the first onset, the last of them past half the length: an attack is an
    onset 0.1 s or more after the first with at least 0.3 of its flux, at
    which the level of 20 ms climbs 10 dB within 30 ms over its lowest of the
    100 ms before (a cymbal's shimmer, a vibrato or a wobble does not). A
    change of harmony counts as an attack (`harmonyChanges`): where the
    chroma of 0.25 s before and after a moment differ, each side steady and
    sounding, with another set of strongest pitch classes, and such changes
    come at a steady spacing from the first onset (every gap a whole number of
    the middle gap; from a pickup, the first change sooner than that, three
    changes or more at a steady spacing among themselves), so a legato
    progression is a loop and a single held note or chord is not. Where no pitch class rises quickly enough to mark a
    change (a pad or strings swelling into the next chord), the moments where
    the chroma of half a second before and after differ (both halves of each
    side alike, so a glide is none) mark them instead. A change within 0.15 s of an attack is that attack. A set
    `cancel` (may be null) stops the onset step and leaves every fact false.
    Any thread. */
library::Levels measureKindLevels (const std::vector<float>& mono, double sampleRate,
                                   const std::atomic<bool>* cancel = nullptr);

/** measureKindLevels of the sample's two channels averaged. */
library::Levels measureKindLevels (const SampleData& sample, const std::atomic<bool>* cancel = nullptr);

/** How a loop's chords move, for its tempo. */
struct LoopHarmony
{
    double spacing = 0.0; ///< seconds between its changes of harmony; 0 without a steady spacing
    bool held = false;    ///< no attack after the first but at those changes: the chords ring into each other
};

/** The changes of harmony measureKindLevels finds, over the whole of a loop
    of any length (1 second at least), its end counting as a change where its
    last chord is not its first (it wraps to it), so a loop of two chords has
    a spacing as a loop of four does. Nothing for a loop with no steady
    changes, or stopped by a set `cancel` (may be null). Any thread. */
LoopHarmony loopHarmony (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel = nullptr);
} // namespace kobu::groove
