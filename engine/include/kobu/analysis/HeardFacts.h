#pragma once

// What a hearing of a library sample says about its tags: voicing, the key
// measured from its notes, and a root and scale from its notes. The hear pass
// condenses each hearing with heardFacts and writes the facts into the row
// with SampleTags::takeHeardFacts, which never overrides what the user, the
// folder, the file name or the AI tagger said.
//
//     const auto facts = kobu::harmony::heardFacts (hearing);
//     if (row.takeHeardFacts (facts))
//         ... // the row changed: put it back into the library

#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/SampleTags.h"

#include <cstdint>
#include <string>

namespace kobu::harmony
{
/** The tag-worthy facts of one hearing. */
struct HeardFacts
{
    bool tonal = false;
    int32_t voicing = 0; ///< 0 none, 1 mono, 2 poly
    float voicingConfidence = 0.0f; ///< 0.9 when voicing is not 0
    Key key; ///< measured from the notes (source 3); tonic -1 when none, as for one pitch class
    int32_t root = -1; ///< pitch class 0..11 of the root, -1 none
    float rootConfidence = 0.0f; ///< at most 0.8
    std::string scale; ///< "major", "minor" or empty
};

/** Condenses a hearing: nothing for a hearing that is not tonal; else its voicing, its key (loopKey
    over the whole hearing, nothing stated) and, from the notes weighted by length and loudness, the
    strongest pitch class for a mono hearing, or the best fitting chord's root and third for a poly one.
    Notes that hold one pitch class (the rest under a tenth of their weight) say nothing of a mode: that
    pitch class is the root, with no key and no scale, whatever the voicing. Any thread. */
HeardFacts heardFacts (const Hearing& hearing);

/** Makes the facts say the key of the map made from the same sound, so its
    row and its map never disagree: where the map gives a mode, its tonic and
    whether the mode is minor-like (key, root and scale, at the mode's
    probability); where it gives only a root, the key the notes give when
    its tonic is that root (its home), else that root with no key and no
    scale. A one-shot loses its key and keeps the root and third of the chord
    or note it rings, as the map heard them: the map's chord where it has
    one, else the map's home where the notes' root is none of the map's
    notes. Facts of a sound that is not tonal, and a map without a key,
    change nothing. Any thread. */
void followMapKey (HeardFacts& facts, const SampleMap& map);
} // namespace kobu::harmony

namespace kobu::library
{
/** True when a row is worth listening to for pitch: a one-shot of a pitched
    instrument (above the ten drum families), or a loop with no instrument or
    a pitched one. False while the kind is unknown and for every file below a
    kit folder. */
bool isPitchedCandidate (const SampleTags& row);
} // namespace kobu::library
