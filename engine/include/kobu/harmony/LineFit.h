#pragma once

// Chords for a loop that plays a single line: every row of the progression
// table laid over the line's length in its key, at each richness, scored by
// how well the line's notes sit on the chords. The best becomes the master
// chord progression; the others that fit nearly as well make a ladder of
// simpler and more complex alternatives. Pure functions; any thread.

#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/Progressions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::harmony
{
/** The note that leads one sixteenth. */
struct LineEvent
{
    int32_t step = 0; ///< sixteenths from the loop start
    int32_t pitch = 0; ///< the highest note sounding mid-sixteenth
    double weight = 0.0; ///< the sixteenth's step weight × (velocity + 0.5)
};

struct LoopLine
{
    std::vector<LineEvent> events; ///< in step order, at most one per sixteenth
    bool low = false; ///< a bass line: its median pitch is below MIDI 52
    double beats = 0.0;
};

/** One rung of the ladder. */
struct LineFit
{
    std::string id; ///< the row's id, or "seed" for a written progression
    std::string name; ///< or "as written"
    float complexity = 0.0f; ///< progressionComplexity of the track
    float fit = 0.0f; ///< -1..1
    ChordTrack track; ///< over exactly the line's length, in the line's key
    int32_t tier = 0; ///< 0 triads, 1 sevenths, 2 ninths
};

/** A rung with what ranking and grouping need. */
struct LineFitCandidate : LineFit
{
    double score = 0.0;
    std::string spanText; ///< the exact chords and lengths
    std::string onsetText; ///< root changes with their onsets
    std::string rootText; ///< root changes alone
    int32_t roots = 0; ///< distinct chord roots
    double rootComplexity = 0.0; ///< complexity less the chords' mean colour weight
};

struct ProgressionLadder
{
    std::vector<LineFit> rungs; ///< simplest first
    int32_t chosen = -1; ///< the best fit's rung; -1 without rungs
};

/** The line a loop plays in a key: per sixteenth its highest sounding note.
    Nothing for a hearing that is not tonal or cannot be put on beats, a key
    without tonic, or a loop without length or sounding sixteenths. */
std::optional<LoopLine> lineOfHearing (const Hearing& hearing, const LoopSpan& span, const Key& key);

/** How well the line sits on the chords, -1..1: weighted chord-tone hits (a
    bass line's bass notes count half again), less on-beat notes a semitone
    above a chord tone, over the total weight. */
double lineFit (const LoopLine& line, const std::vector<ChordSpan>& spans, bool low);

/** The written progression repeated or cut to exactly `beats`. */
std::vector<ChordSpan> tileChordTrack (const ChordTrack& track, double beats);

/** "0M/-1:16 7M/11:8 ": root, quality, "/", bass, ":", sixteenths, per span. */
std::string spanText (const std::vector<ChordSpan>& spans);

/** Fills the root texts, the root count and the root complexity from the
    spans (the candidate's complexity must be set). */
void fillRootTexts (LineFitCandidate& candidate, const std::vector<ChordSpan>& spans);

/** Every row laid over the line at each richness whose chords are not taken
    yet (taken gains them), rows of the other family on the relative key;
    best first. */
std::vector<LineFitCandidate> lineFitCandidates (
    const LoopLine& line, const Key& key, int genre, std::vector<std::string>& taken);

/** Up to count rungs around the best fit (or around a written progression,
    rung "seed"): simpler rows below, more complex ones above, one per group
    of equal root changes. */
ProgressionLadder progressionLadder (const Hearing& hearing, const LoopSpan& span, const Key& key, int genre,
    int count, const std::optional<ChordTrack>& written = std::nullopt);

/** The simpler and more complex groups a ladder of count rungs keeps when
    that many are eligible on each side. */
std::pair<int, int> ladderQuota (int simpler, int moreComplex, int count);

/** The best fits, one per root sequence, as options with their fit report. */
std::vector<ProgressionOption> lineFitOptions (
    const Hearing& hearing, const LoopSpan& span, const Key& key, int genre, int n);

/** "fit 0.83 · tier 1 · 3 roots"; "1 root" for one. */
std::string lineFitReport (double fit, int tier, int roots);
} // namespace kobu::harmony
