#pragma once

// The harmony of a heard loop as a strip plays it: the chords it plays, its
// key, and how clearly a given chord track explains its sound. Pure functions
// over the hearing (kobu/harmony/Hearing.h) and the loop span; any thread.

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kobu::harmony
{
/** The chords a heard loop is matched against, in this order: the order is
    the state numbering of the progression search (state root × 10 + row). */
inline const std::array<ChordTemplate, 10> kChordTemplates { {
    { "M", 0.0f },
    { "m", 0.0f },
    { "5", 0.06f },
    { "7", 0.04f },
    { "M7", 0.04f },
    { "m7", 0.03f },
    { "sus2", 0.06f },
    { "sus4", 0.06f },
    { "dim", 0.06f },
    { "add9", 0.05f },
} };

/** The Krumhansl-Kessler probe-tone profiles, index 0 the tonic: row 0 for
    major keys, row 1 for minor ones. */
inline constexpr std::array<std::array<double, 12>, 2> kKeyProfiles { {
    { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 },
    { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 },
} };

/** What sounds in each whole beat of a loop. */
struct BeatChroma
{
    /** Per beat and pitch class: the sum of velocity × overlap (beats). */
    std::vector<std::array<double, 12>> chroma;
    /** Per beat: the lowest MIDI pitch overlapping it by at least a quarter
        beat, or -1. */
    std::vector<int32_t> lowest;
};

/** The chroma and lowest pitches of beats 0 .. beats - 1. */
BeatChroma beatChroma (const SpanNotes& notes, int beats);

/** The pitch class of most of lowest[from .. to - 1] (the lower class among
    equal counts) when it holds at least half of them; else -1. Negative
    entries count for no class. */
int32_t majorityPitchClass (const std::vector<int32_t>& lowest, int from, int to);

/** The state numbering of the beat scores: root × 10 + the template's row,
    then one state for no chord. */
inline constexpr int kBeatChordStates = 121;
inline constexpr int kNoChordState = 120;

/** Per beat, the score of every state: each chord's chordFitScore against
    the beat's chroma and bass and 0.25 for no chord; a silent beat (chroma
    summing to 1e-6 or less) scores -0.5 for every chord and 0.5 for none. */
std::vector<std::vector<double>> beatChordScores (const BeatChroma& chroma);

/** The best path through a beats × states score matrix: staying costs
    nothing, a change costs 0.1, 0.45, 0.22 or 0.45 by the beat's place in a
    four-beat bar; equal scores keep the lower state and ties stay. */
std::vector<int> chordPath (const std::vector<std::vector<double>>& scores);

/** The beat-weighted share of the track's chords that beat every rival of
    another root or another third by 0.15 or more in the loop's sound, 0..1; 0
    when the hearing is not tonal, cannot be put on beats or the track has no
    chords. */
float chromaFit (const Hearing& hearing, const LoopSpan& span, const ChordTrack& track);

/** The chords the loop plays, one span per run of beats with one chord (or
    none: root -1), the last span ending at the loop's exact length; empty
    when the hearing is not tonal or cannot be put on beats. The track carries
    the given key, which takes no part in the search. */
ChordTrack heardProgression (const Hearing& hearing, const LoopSpan& span, const Key& key);

/** The Pearson correlation of the chroma with the profile turned to the
    tonic; 0 when either is flat. */
double keyCorrelation (
    const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int32_t tonic);

/** The loop's key: a key stated by tags or folder (source 1 or 2, with a
    tonic) moved by the strip's transposition, else the key that best fits
    the loop's pitch-class durations among those whose scale holds the most
    (source 3); the default key when nothing sounds. */
Key loopKey (const Hearing& hearing, const LoopSpan& span, const Key& stated);
} // namespace kobu::harmony
