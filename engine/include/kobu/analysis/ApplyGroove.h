#pragma once

#include "kobu/library/SampleTags.h"

#include "kobu/Note.h"
#include "kobu/analysis/Groove.h"

#include <cstdint>
#include <optional>
#include <vector>

/** Moving written notes onto a loop's groove and back, grooves made from a
    swing amount, and the choice between a sample's tagged tempo and the one
    its groove measurement found. Pure functions; reentrant. */
namespace kobu::groove
{
/** How much of a groove to apply. */
struct ApplyOptions
{
    float amount = 1.0f; ///< share of the offsets applied, clamped to 0..1 (not finite counts as 0)
    bool accents = false; ///< applyGroove only: scale velocities by the step's accent
};

/** Moves every note's start onto the groove: a note on step k of a bar moves
    by offset[k] × amount sixteenths, a note between two steps keeps its share
    of the way between their grooved places (step 15 leads to step 0 of the
    next bar). With `accents` the velocity becomes
    clamp((0.6 + 0.4 × accent[k]) × velocity, 0, 1) for the step the note
    starts on or after. Afterwards the notes are stably sorted by start (a NaN
    start last). Notes whose start is not finite or beyond 2^50 beats are left
    where they are.
    Only start and velocity change. */
void applyGroove (std::vector<Note>& notes, const Groove& groove, const ApplyOptions& options);

/** The inverse of applyGroove for the same groove and amount: puts grooved
    starts back on the straight sixteenth grid and stably sorts the notes by
    start. Only `amount` is read. Expects tidied offsets (every measured, read
    or made groove has them), so each step's grooved place lies after the one
    before. */
void straighten (std::vector<Note>& notes, const Groove& groove, const ApplyOptions& options);

/** Moves notes played with one groove onto another: straighten off `from` at
    full amount, then applyGroove onto `to` at full amount with the accents
    left out, so velocities stay as they are. */
void regroove (std::vector<Note>& notes, const Groove& from, const Groove& to);

/** A groove from a swing percentage alone: swing16 = clamp(percent, 50, 75),
    the eight off-beat sixteenths late by (swing16 − 50) / 50 of a sixteenth,
    everything else at its default. */
Groove swingGroove (int32_t percent);

/** What settleBpm needs of a sample's tag row. */
struct TempoTags
{
    std::optional<int32_t> bpm; ///< the tempo tag, when set
    bool bpmFromAudio = false; ///< the tempo tag was written from listening to the file
    std::optional<int32_t> kind; ///< 0 loop, 1 one-shot, when set
    std::optional<int32_t> instrument; ///< instrument index 0..17, when set
};

/** What a library tag row says for settling its tempo. */
TempoTags tempoTagsOf (const library::SampleTags& row);

/** The tempo a library sample keeps. A tagged tempo (set, above 0, not from
    the audio) stays unless the measurement's length fits whole bars only at
    the measured tempo, neither at the tagged one nor at double or half of it;
    then the measured tempo wins. Without a tagged tempo the measured one is
    kept at bpmConfidence ≥ 0.7 and confidence ≥ 0.8, and for a loop that is
    not a drum loop also where its length is whole bars of it (bpmFrom
    "length" or "length+name", at bpmConfidence ≥ 0.6); a one-shot keeps no
    measured tempo, for a single sound has no beat. Empty: keep no tempo. A
    measurement counts only with a finite bpm above 0. */
std::optional<int32_t> settleBpm (const TempoTags& tags, const std::optional<Groove>& measured);

/** What a loop's sound says of its tempo. */
struct HeardTempo
{
    Groove groove;        ///< as measured, with a tempo from its harmony where the onsets gave none
    bool repeats = false; ///< its onsets or changes of harmony repeat: a beat, so a tempo may be kept
    std::optional<int32_t> kept; ///< settleBpm of the groove where it repeats
    /** Tagged with no instrument and told drums by its noise: a drum loop,
        whose key is none. */
    bool drumsBySound = false;
};

/** A loop (kind 0) tagged with no instrument whose sound is noise
    (familyBySound): a drum loop, whose key is none, whatever tempo its name
    gives. False for any other row. A set `cancel` (may be null) stops it
    with false. Any thread. */
bool drumsBySound (const SampleData& sample, const TempoTags& tags, const std::atomic<bool>* cancel = nullptr);

/** Hears a loop's tempo: measureGroove with `hint` as the tagged tempo and
    the loop's family (a drum loop, a loop of another instrument, and
    without an instrument tag drums where its sound is noise, familyBySound,
    else unknown: chooseTempoOfFamily); for
    a loop that is not drums, where the onsets gave no whole-bar tempo or
    the chords ring into each other with no new attack (loopHarmony), the
    one its chords' spacing gives (settleTempoByHarmony); and the tempo
    kept only where the onsets or changes of harmony repeat (one hit ringing
    on makes the envelope periodic without a beat), where a held
    progression's chords gave it to a row tagged a loop, or, for a row tagged a
    loop, where its onsets are even and three in four of them keep to its
    grid (onsetsOnGrid: a legato line whose notes never jump out). A set `cancel` (may be
    null) stops it with whatever was measured. Any thread. */
HeardTempo hearLoopTempo (const SampleData& sample, const TempoTags& tags, std::optional<double> hint,
                          const std::atomic<bool>* cancel = nullptr);
} // namespace kobu::groove

namespace kobu::library
{
/** True for a loop (kind 0) of one of the ten drum instruments (0..9): the
    rows that get a groove measurement. */
bool isDrumLoop (const groove::TempoTags& tags) noexcept;
} // namespace kobu::library
