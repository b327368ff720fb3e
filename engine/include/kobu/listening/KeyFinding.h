#pragma once

// The key and mode of a heard sample from its notes: which seven notes sound
// (24 pitch sets), then which tonic and mode over them (72 candidates), the
// weighting by a key the sample's name states, and the summary stored as a
// sample map's key block. Pure functions over the shared tables of
// kobu/harmony/ModeTable.h; any thread.

#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/SampleMap.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu::harmony
{
/** What the scoring reads from a sample's notes. */
struct KeyFeatures
{
    /** Summed length in seconds of the notes of each pitch class. */
    std::array<double, 12> duration {};
    /** Number of beats whose bass note has that pitch class. */
    std::array<double, 12> bass {};
    /** Number of beats whose tracked chord has that root (all zero when no
        chords were tracked). */
    std::array<double, 12> chordRoots {};
    /** Summed length of all notes. */
    double total = 0.0;
    /** Number of beats that had a bass note. */
    int32_t bassBeats = 0;
    /** Pitch class of the bass of the first and of the last such beat; -1
        when there is none. */
    int32_t firstBass = -1, lastBass = -1;
};

/** What a sample's name says of its key. */
struct NameKey
{
    bool present = false;
    int32_t tonic = -1;     ///< pitch class
    std::string modeWord;   ///< "minor", "major" or empty
    std::string from;       ///< the word naming where the reading came from
};

/** One note as key finding reads it: start and length in seconds, MIDI pitch. */
struct KeyNote
{
    double start = 0.0;
    double length = 0.0;
    int32_t pitch = 0;
};

/** The seven pitch classes of the first candidate whose set id is the given
    one; those of candidate 0 (C major) when none is. */
std::array<int32_t, 7> setPitchClasses (std::string_view setId);

/** The 24 sets without their member lists. */
std::vector<PitchSet> pitchSetList();

/** The features of the notes at a tempo (bpm 0 or less: quarter-second
    beats) with the caller's 12 chord-root counts. Notes without a finite
    start and length are left out; the bass is looked for in at most 65,536
    beats. */
KeyFeatures keyFeatures (const std::vector<KeyNote>& notes, double bpm, const std::array<double, 12>& chordRoots);

/** Any note list with start, length and pitch (kobu::Note in seconds, the
    ear's notes) read as KeyNotes. */
template <typename Notes>
KeyFeatures keyFeatures (const Notes& notes, double bpm, const std::array<double, 12>& chordRoots)
{
    std::vector<KeyNote> keyNotes;
    keyNotes.reserve (notes.size());
    for (const auto& n : notes)
        keyNotes.push_back ({ (double) n.start, (double) n.length, (int32_t) n.pitch });
    return keyFeatures (keyNotes, bpm, chordRoots);
}

/** How well a tonic and mode explain the features (larger is better). */
double modeScore (const KeyFeatures& features, const KeyCandidate& candidate);

/** The 72 probabilities in keyCandidates() order, summing to 1; empty when
    the notes' total length is not above 0 (no key). */
std::vector<double> keyPosterior (const KeyFeatures& features);

/** The posterior leaning towards the name's tonic (0.94) and, with a mode
    word, towards its class of mode (0.98), normalised again; unchanged when
    empty or the name states no tonic. */
std::vector<double> weighByNameKey (const std::vector<double>& posterior, const NameKey& name);

/** The posterior's share on the name's tonic (and its class of mode when it
    has a mode word); 0 for an empty posterior. */
double nameKeyShare (const std::vector<double>& posterior, const NameKey& name);

/** Every index of the values, the largest first; equal values (to 1e-12)
    keep the lower index first. */
std::vector<int32_t> probabilityOrder (const std::vector<double>& values);

/** floor(x × 1000 + 0.5) / 1000. */
double round3 (double x);

/** The set, home and mode readings of a 72-value posterior, each chosen on
    its own with two alternatives and probabilities rounded to three decimals;
    the empty key (tonic -1) for any other length. The notes-only and name
    fields are left for the caller. */
SampleMap::Key summariseKey (const std::vector<double>& posterior);
} // namespace kobu::harmony
