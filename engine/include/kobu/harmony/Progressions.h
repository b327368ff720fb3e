#pragma once

// The built-in table of 78 named chord progressions and what is built on it:
// ranking the table for a brief, spelling one row in a scale at a richness,
// the table's mood words, and the library options of the master chord
// progression. Constant data and pure functions; any thread.

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Key.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** One chord of a row, relative to the key's tonic. Masks hold bit p for
    pitch class p above the tonic (bits 0..11). */
struct ProgressionStep
{
    int32_t root = 0; ///< semitones above the tonic, 0..11
    std::string_view written; ///< the quality the numerals write
    int32_t beats = 4;
    std::string_view triad; ///< the quality at richness 0
    std::string_view seventh; ///< at richness 1
    std::string_view ninth; ///< at richness 2
    std::uint16_t toneMask = 0; ///< the written chord's tones
    std::uint16_t colourMask = 0; ///< chord-scale notes that may be added
    std::uint16_t avoidMask = 0; ///< chord-scale notes a semitone above a chord tone
    int32_t bass = -1; ///< above the tonic, -1 for root position

    /** The quality at a richness: 0 triad, 1 seventh, 2 ninth, else as written. */
    std::string_view qualityAt (int richness) const noexcept;
};

/** Row modes, the table's own numbering: 0 major, 1 minor, 2 mixolydian,
    3 dorian, 4 phrygian; 1, 3 and 4 are the minor family. */
std::string_view rowModeWord (int32_t mode) noexcept;
constexpr bool rowModeIsMinor (int32_t mode) noexcept { return mode == 1 || mode == 3 || mode == 4; }

/** One row of the table. */
struct ProgressionDef
{
    std::string_view id; ///< unique, lower case with hyphens ("pop-axis")
    std::string_view name; ///< display name
    std::string_view numerals; ///< "I-V-vi-IV"
    int32_t mode = 0; ///< row mode 0..4
    const ProgressionStep* steps = nullptr;
    int32_t stepCount = 0; ///< 1..8
    int32_t weight = 1; ///< how common: 1, 2 or 3
    std::array<std::string_view, 3> moods {};
    int32_t moodCount = 0; ///< 2 or 3
    std::uint32_t genreBits = 0; ///< bit n for the genre word n

    /** The row laid over a loop of `beats` beats on a tonic at a richness (-1
        as written): repeated when shorter, squeezed by a whole number of loop
        lengths when longer. False, leaving out unusable, when a chord would
        last less than two beats or the row does not divide the loop. */
    bool layOut (int richness, int tonic, double beats, std::vector<ChordSpan>& out) const;
};

/** The 78 rows in table order, the tie-break wherever rows score alike. */
const std::array<ProgressionDef, 78>& progressionTable();

/** The three masks of a step as ascending pitch-class lists. */
struct StepTones
{
    std::vector<int32_t> tones, colour, avoid;
};

/** A row made ready for use. */
struct Progression
{
    std::string id, name, numerals, mode;
    std::vector<std::string> genres; ///< the row's genre words, in bit order
    std::vector<std::string> moods; ///< in row order
    int32_t weight = 1;
    int32_t richness = -1; ///< 0 triads, 1 sevenths, 2 ninths, -1 as written
    std::vector<Chord> chords; ///< empty until spelled
    ChordTrack track; ///< empty until spelled
    std::vector<StepTones> tones; ///< empty until spelled
    double score = 0.0; ///< 0 unless ranked
    std::string why; ///< empty unless set
};

/** What a ranking is asked for. */
struct ProgressionQuery
{
    int32_t genre = -1; ///< index into the genre words, -1 for none
    std::vector<std::string> moods; ///< the brief's mood words
    int32_t richness = -1;
    int32_t count = 6;
    std::uint64_t seed = 0; ///< the tie-break seed
    std::vector<std::string> exclude;
};

/** One option of the master chord progression. */
struct ProgressionOption
{
    std::string id, name;
    ChordTrack track;
    float strength = 0.0f; ///< 0..1 against the best option
    std::string why;
};

/** The row's fields, not spelled; a richness outside 0..2 is -1. */
Progression progressionFromRow (const ProgressionDef& row, int richness);

/** Fills the chords, their tones and the track in the scale's key; the roots
    are not moved, so a major-family row in a minor scale keeps its major
    chords on the tonic. */
void spellProgressionRow (Progression& p, const ProgressionDef& row, const Scale& scale);

/** The row of exactly that id (case matters), spelled; nothing for none. */
std::optional<Progression> progressionById (std::string_view id, const Scale& scale, int richness);

/** The table ranked for a brief, best first, at most query.count: mode (with
    a scale: its own mode 3, its family 1.5, the other family never), genre 2,
    one per mood word, 0.25 per weight and a seeded jitter below 0.01; each
    with its reasons. Spelled when a scale is given. */
std::vector<Progression> progressionCandidates (
    const ProgressionQuery& query, const std::optional<Scale>& scale);

/** The seeded tie-break of a row, in [0, 0.01). */
double progressionJitter (std::uint64_t seed, std::string_view id);

/** The table's 90 mood words, ascending. Built once on the first call. */
const std::vector<std::string>& progressionMoods();

/** The producer's choice first (when it names a row), then the best-ranked
    rows of the scale's family, at most n, each root sequence once, with
    strengths against the best score. */
std::vector<ProgressionOption> libraryOptions (
    std::string_view choice, const ProgressionQuery& query, const Scale& scale, int n);

/** The sequence of chord roots, repeats merged: roots 9 5 5 0 give "9 5 0 ". */
std::string rootSequenceKey (const ChordTrack& track);
} // namespace kobu::harmony
