#pragma once

// A degree part played over a chord track, and the way back after the
// musician edits the notes it rendered.

#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridDegrees.h"

#include <cstdint>
#include <vector>

namespace kobu::harmony
{
/** The most notes a render returns. */
inline constexpr size_t kMaxRenderedNotes = 256;

/** Plays the part over the track (repeated to the track's length when it
    has chords): every step over the chord it meets, held steps split at
    chord changes with common tones held, bass leads taking the octave that
    moves least, colour and passing tones placed between their neighbours,
    everything folded into the register. At most kMaxRenderedNotes notes,
    sorted by start, pitch, length and velocity.
    When given, `sources` receives for each returned note the index of the
    placed step it came from, and `placed` the placed steps (each a copy of
    a part step at its start in the render). */
NoteLoop renderDegrees (const DegreePart& part, const ChordTrack& track, int32_t pitchRole,
                        const DegreeRenderOptions& options, std::vector<int32_t>* sources = nullptr,
                        std::vector<DegreeNote>* placed = nullptr);

/** The part after the musician edited its rendered notes: steps whose notes
    all survived stay, everything else is read back as degrees, and the kept
    steps are settled so that they still render as before. */
DegreePart degreesAfterEdit (const DegreePart& current, const ChordTrack& track, int32_t pitchRole,
                             const NoteLoop& edited, const DegreeRenderOptions& options);
} // namespace kobu::harmony
