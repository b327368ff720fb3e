#pragma once

// The chords of a loop or a progression bar by bar as degrees of a key, so
// that a model can read the harmony apart from the key.

#include "kobu/calculator/Calculator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kobu::calculator
{
struct DegreeBeat
{
    int32_t index = 0;
    std::string symbol;  ///< Am7, CM7, C or "N.C."
    std::string degree;  ///< the numeral in the map's scale; empty for no chord
    std::string own;     ///< the numeral of the unmoved chord in the loop's own key
    double p = 0.0;
    bool implied = false;
};

struct DegreeBar
{
    int32_t bar = 1;
    std::string symbol;
    std::string degree;
    std::string own;
    bool implied = false;
    std::vector<DegreeBeat> beats;
};

struct DegreeMapNote
{
    double start = 0.0;
    double end = 0.0;
    int32_t pitch = 0;
    double velocity = 0.0;
    std::string degree;
};

struct DegreeMap
{
    int32_t semitones = 0;
    int32_t sharedNotes = 0;
    bool homeOnProject = false;
    std::vector<harmony::NoteName> colour;
    std::vector<harmony::NoteName> missing;
    std::string moveText;
    std::string scaleName;
    std::vector<DegreeBar> bars;
    std::vector<DegreeMapNote> notes;
};

/** An analysed loop moved into the scale, its chords as degrees there and
    in its own key. Callers ask SampleMap::hasNotes first. */
DegreeMap degreeMap (const harmony::SampleMap& map, const harmony::Scale& scale);

/** A progression's chords as degrees of the scale; not moved. */
DegreeMap degreeMapOf (const harmony::ChordTrack& track, const harmony::Scale& scale);

/** One line per bar: "bar 1 · Am vi (own: i) · A(6) C(1)". */
std::vector<std::string> degreeMapText (const DegreeMap& map);
} // namespace kobu::calculator
