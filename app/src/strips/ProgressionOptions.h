#pragma once

// The progression options the chord loops of a crate offer: each heard poly
// loop whose chords explain its sound well enough becomes one option, with
// the loop the leading strip then plays. Pure functions, message thread.

#include "kobu/SessionData.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"

#include <optional>
#include <string>
#include <vector>

namespace kobu
{
/** One loop of a crate as listening left it, made by the track building for
    the master's progression. */
struct HeardLoop
{
    std::string path;
    std::string name;
    /** What listening heard; the default (voicing 0) for a loop not heard. */
    harmony::Hearing hearing;
    /** The part of the loop the strip plays, with its transposition. */
    harmony::LoopSpan span;
    /** The key its tags or folder state, if any. */
    harmony::Key stated;
    /** The strip's pitch offset for the loop, semitones. */
    float pitch = 0.0f;
};

/** The options built from heard loops, with the pick of each (same order). */
struct ChordLoopOptions
{
    std::vector<SessionData::McpOption> options;
    std::vector<SessionData::LoopPick> picks;
};

/** The most options the chord loops of one crate give. */
inline constexpr size_t kMostChordLoopOptions = 9;

/** The weakest fit a chord loop's progression may have to be offered. */
inline constexpr float kChordLoopFit = 0.7f;

/** The reason an option from a chord loop gives: "a chord loop, heard at "
    and the fit with six decimals ("0.500000"). */
std::string chordLoopWhy (float fit);

/** The option a loop gives with its heard progression and the fit of the
    loop to it: none when the progression has no chords or the fit is below
    kChordLoopFit; else id and name the loop's, with the fit and its reason. */
std::optional<SessionData::McpOption> chordLoopOption (const HeardLoop& loop,
                                                       const harmony::ChordTrack& track, float fit);

/** The options of the loops in order, at most kMostChordLoopOptions: each
    poly loop (voicing 2) heard in its own key whose progression fits it. */
ChordLoopOptions chordLoopOptions (const std::vector<HeardLoop>& loops);
} // namespace kobu
