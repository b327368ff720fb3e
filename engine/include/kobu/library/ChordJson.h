#pragma once

#include "kobu/library/Json.h"
#include "kobu/library/SampleMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kobu::harmony
{
/** One chord reading as a one-line JSON object. A reading without a root
    (root below 0) is always the fixed {"chord":"N.C.","root":-1,"notes":[...]},
    whatever else it holds; otherwise chord, root, q, bass, numeral, p, rootP
    (only when present) and notes. */
std::string chordJson (const SampleMap::Beat& beat);

/** The reading stored in `value`; anything that is not an object gives the
    defaults, except that a missing "chord" reads as empty text. Quality, bass,
    numeral, p and rootP are read only when the root is a pitch class; a root or
    bass outside 0..11 reads as none (-1) and a note outside 0..127 is clamped. */
SampleMap::Beat readChord (const json::Value& value);

/** "[" the integers joined by "," "]"; an empty list gives "[]". */
std::string intsJson (const std::vector<std::int32_t>& values);
} // namespace kobu::harmony
