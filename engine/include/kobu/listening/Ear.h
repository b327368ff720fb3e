#pragma once

// The ear: the notes a sample's harmony map is built from. A listening's
// pitch track (or, for chords, the note model's notes) becomes notes in
// seconds, cleaned by passes that join, absorb and remove notes; every note
// taken out is kept as an event marked with why. The ear also counts the
// notes outside the key the name states and tells whether the notes
// disagree with it. Pure functions; the hear pass calls them on its thread.
//
//     const auto ear = kobu::harmony::earFromListening (listening, sample.get(), context, options);

#include "kobu/SampleData.h"
#include "kobu/listening/EarRecords.h"
#include "kobu/listening/KeyFinding.h"
#include "kobu/listening/Listening.h"

#include <optional>
#include <utility>
#include <vector>

namespace kobu::harmony
{
/** What the hear step knows from the sample's name. */
struct EarContext
{
    double bpm = 0.0;  ///< the name's tempo, 0 when none
    ScaleOfKey scale;  ///< the named key's scale; not valid without one
    NameKey nameKey;
};

/** (time in s, strength) of the onsets the ear listens to. */
using OnsetTimes = std::vector<std::pair<double, double>>;

/** The ear of a listening. sample may be null: the attack velocities are
    then not measured. A listening whose method is "none" gives no notes,
    events or onset times. */
EarResult earFromListening (
    const Listening& listening, const SampleData* sample, const EarContext& context, const ListenOptions& options);

/** The strongest onset (the earliest among equals) within [t - onsetBefore,
    t + onsetAfter]; nothing when none lies there. */
std::optional<std::pair<double, double>> strongestOnsetNear (
    const OnsetTimes& onsets, double t, const ListenOptions& options);

/** The notes of a pitch track: runs of voiced frames (confidence at least
    trackConfidence) within trackDeviation semitones of the note's drifting
    centre, bridging up to trackGap of unvoiced frames. */
std::vector<EarNote> segmentPitchTrack (const PitchTrack& track, const ListenOptions& options);

/** Each note's pitch from the median of its confident frames, from the
    middle of the note to its end. */
std::vector<EarNote> repitchFromTrack (std::vector<EarNote> notes, const PitchTrack& track, double leastConfidence);

/** Short notes taken into the next note a small step away that starts right
    after them (mark 'c'). */
std::vector<EarNote> absorbShortNotes (std::vector<EarNote> notes, const OnsetTimes& onsets,
    const ListenOptions& options, bool noteModel, std::vector<EarNote>& events);

/** Repeated notes of one pitch close after each other joined into one (mark
    'a') unless an onset says the later one was struck again. */
std::vector<EarNote> joinSamePitch (
    std::vector<EarNote> notes, const OnsetTimes& onsets, const ListenOptions& options, std::vector<EarNote>& events);

/** Notes one or two octaves from a louder note they sound with removed
    (mark 'b'), unless a note within the octave above covers them. */
std::vector<EarNote> dropOctaveGhosts (const std::vector<EarNote>& notes, const OnsetTimes& onsets,
    const ListenOptions& options, std::vector<EarNote>& events);

/** The hearing's clean-up: notes under 1/16 s and likely overtones dropped,
    the overtones kept when the rest sounds as chords. Order is kept. */
std::vector<EarNote> dropEarOvertones (const std::vector<EarNote>& notes, double seconds);

/** The indices of the notes outside the scale that nothing confirms: not a
    strong onset on the beat grid with a length of at least outOfKeyBeats. */
std::vector<std::size_t> weakOutOfKey (const std::vector<EarNote>& notes, const OnsetTimes& onsets,
    const ScaleOfKey& scale, double bpm, const ListenOptions& options);

/** Short out-of-scale notes between two in-scale neighbours a small step
    away merged into the nearer one (mark 'g'): the slides of a sung or bent
    line. */
std::vector<EarNote> mergePassingNotes (std::vector<EarNote> notes, const OnsetTimes& onsets,
    const ScaleOfKey& scale, double bpm, const ListenOptions& options, std::vector<EarNote>& events);

/** Each velocity from the loudness of the note's first attackWindow, against
    the sample's peak: 0.02 to 1. Unchanged for a silent sample. */
std::vector<EarNote> attackVelocity (std::vector<EarNote> notes, const SampleData& sample, const ListenOptions& options);

/** Sorted stably by start, then by pitch. */
std::vector<EarNote> sortByStart (std::vector<EarNote> notes);
} // namespace kobu::harmony
