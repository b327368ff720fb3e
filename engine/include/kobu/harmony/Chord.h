#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** One row of the chord-quality table: the name used in chord tokens
    (case-sensitive) and the intervals above the root in table order. */
struct ChordQuality
{
    std::string name;
    std::vector<int32_t> intervals;
};

/** The eighteen chord qualities ("M", "m", "5", "7", "M7", "m7", "m9", "9",
    "M9", "add9", "madd9", "sus2", "sus4", "dim", "m6", "6", "m7b5", "1").
    Built once on the first call from any thread and never changed; safe to
    read from every thread at once. */
const std::vector<ChordQuality>& chordQualities();

/** A copy of the quality's intervals (ninths keep 14); empty when the text
    is not exactly a table name (the empty text never is). */
std::vector<int32_t> qualityIntervals (std::string_view quality);

/** True when the text is exactly one of the eighteen names. */
bool isChordQuality (std::string_view quality);

/** The quality's intervals wrapped to 0..11, each once, in order of first
    appearance ("m9" gives 0 3 7 10 2); just 0 for an empty or unknown text. */
std::vector<int32_t> chordToneIntervals (std::string_view quality);

/** 1 for the sevenths and sixths ("7", "M7", "m7", "6", "m6", "m7b5"), 2 for
    the ninths ("9", "M9", "m9", "add9", "madd9"), 0 for anything else. */
int qualityWeight (std::string_view quality);

/** One chord of a written progression, relative to a key's tonic. */
struct Chord
{
    int32_t root = 0;        ///< semitones above the tonic, as written (may be <0 or >11)
    std::string quality;     ///< a table name or empty
    int32_t beats = 0;       ///< a chord of no beats is dropped when spelled
    int32_t bass = -1;       ///< semitones above the tonic, -1 for none

    bool operator== (const Chord& o) const
    {
        return root == o.root && quality == o.quality && beats == o.beats && bass == o.bass;
    }
    bool operator!= (const Chord& o) const { return ! (*this == o); }
};

/** Reads "root", "root:quality" and either followed by "/bass" (blanks
    around the token ignored). Roots and basses are 1 to 4 characters, an
    optional '-' and digits (-999..9999). An unreadable root gives nothing; an
    unreadable bass reads as none; an unknown quality reads as empty. */
std::optional<Chord> parseChordToken (std::string_view token, int32_t beats);

/** The decimal root, ":quality" when there is one, "/bass" when bass >= 0. */
std::string chordToken (const Chord& chord);

/** The sharp name of tonic + root followed by the quality as stored (Am7,
    CM); the chord's token when the tonic is outside 0..11. */
std::string chordName (const Chord& chord, int32_t tonic);
} // namespace kobu::harmony
