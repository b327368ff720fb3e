#pragma once

// Pitched parts written in chord degrees: each step names a tone of the
// chord sounding on it, so the part follows when the chords change. The
// frame (steps, bars, accents, holds) is the one of Grid.h.

#include "kobu/harmony/ChordTrack.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** What a degree step plays; the numeric values are fixed. */
enum class DegreeKind : uint8_t
{
    Degree = 0,         ///< "@1".."@7" ("@8".."@14" an octave up)
    Bass = 1,           ///< "@B": a slash chord's bass, else its root
    ApproachBelow = 2,  ///< "@>": a semitone under the next chord's bass
    ApproachAbove = 3,  ///< "@<": a semitone over the next chord's bass
    Chord = 4,          ///< "@": the whole chord
    Fixed = 5,          ///< "=N": N semitones above the tonic, whatever the chord
    Ladder = 6,         ///< "#n": the n-th chord tone up from the register anchor
    Colour = 7,         ///< "@c": the chord's seventh, ninth or sixth
    Passing = 8,        ///< "@p": a scale tone between neighbours
};

/** One step of a degree part. */
struct DegreeNote
{
    double start = 0.0;
    double length = 0.25;
    float velocity = 0.8f;
    DegreeKind kind = DegreeKind::Degree;
    int32_t degree = 1;   ///< Degree 1..7; Fixed: semitones above the tonic; Ladder 1..8
    int32_t octave = 0;
    int32_t shift = 0;    ///< semitones added after resolving (a chromatic neighbour read back)
    bool follows = true;  ///< written to follow the chords, not derived from a sounding note
};

/** A pitched part in degrees. */
struct DegreePart
{
    std::vector<DegreeNote> notes;
    double lengthBeats = 0.0;        ///< bars × 4 when read from a grid; 0: derive one
    bool ok = true;
    /** Written as a melody (a main melody or an ARP): it renders in the
        melody role whatever sound its strip has. */
    bool melody = false;
    std::optional<int32_t> anchor;   ///< register anchor above the tonic's strip pitch
};

/** Reads one token of a "+" stack (accent removed): degree tokens append to
    `notes`, plain numbers to `plain` (their octave signs are not read). A
    quality not in the table sets `unknownQuality`. False, appending nothing,
    for a token that does not read. */
bool parseDegreeToken (std::string_view token, bool polyphonic, std::vector<DegreeNote>& notes,
                       std::vector<int32_t>& plain, bool& unknownQuality);

/** Reads a degree grid; plain numbers in it become the degrees they land on
    over the track for the pitch role (0 bass, 1 harmony, 2 melody). When
    not polyphonic only the first part of a stack is read. */
DegreePart parseDegreeGrid (std::string_view text, const ChordTrack& track, int32_t pitchRole, bool polyphonic);

/** The grid text of a degree part, one token a step. */
std::string degreeGridText (const DegreePart& part);

/** lengthBeats when above 0, else the smallest of 4, 8, … 128 beats that
    covers the steps. */
double degreePartLength (const DegreePart& part);
} // namespace kobu::harmony
