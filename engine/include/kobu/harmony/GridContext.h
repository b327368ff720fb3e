#pragma once

// Degree steps turned into pitches over a chord track, and sounding notes
// turned back into degree steps. Pitches are strip pitches: semitones from C
// with the key's tonic at its tonic offset.

#include "kobu/Note.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/harmony/Key.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kobu::harmony
{
/** How a render plays a degree part; chosen by its caller. */
struct DegreeRenderOptions
{
    bool polyphonic = true;       ///< false for a strip of chord recordings: chord-like steps play the root
    bool wideRegister = false;    ///< fold only into a wide window, not one octave from the tonic
    bool noAnticipation = false;  ///< a step never takes the next chord early
    bool noSplit = false;         ///< a held step keeps its chord across changes
    int32_t modeRow = -1;         ///< preferred chord-scale row, -1 for none
    bool snapToScale = false;     ///< move out-of-scale, out-of-chord degrees onto the scale
};

/** The options for rendering in the project's own scale: its chord-scale
    row, no anticipation, no split except for harmony parts, snapping on;
    `polyphonic` and `wideRegister` stay as given. */
DegreeRenderOptions degreeRenderOptions (const Scale& scale, int32_t pitchRole, DegreeRenderOptions options);

/** The key's scale as 12 flags: the given chord-scale row, or the key's own
    (Aeolian when minor, else Ionian) for a row outside 0..8. */
std::array<bool, 12> keyScaleMask (const Key& key, int32_t row);

/** The chord sounding at a time, in the loop cycle of that time. */
struct ChordWindow
{
    const ChordSpan* span = nullptr;
    double start = 0.0;
    double end = 1e18;
};

/** Everything one render or read-back needs; built per call, not kept. */
struct DegreeContext
{
    DegreeContext (const ChordTrack& track, int32_t pitchRole, std::optional<DegreeRenderOptions> options = {},
                   std::optional<int32_t> anchor = {});

    const ChordTrack* track;
    bool hasChords;
    int32_t tonicPc;
    int32_t tonicOffset;
    ChordSpan homeChord;      ///< the tonic triad, used where no chord sounds
    bool bassRole;
    bool noAnticipation;
    int32_t modeRow;
    bool snapToScale;
    std::array<bool, 12> scaleMask;
    int32_t anchor;
    bool hasAnchor;

    /** The register anchor as a strip pitch: anchor + tonic offset. */
    int32_t registerAnchor() const noexcept { return anchor + tonicOffset; }
};

/** The window of the span at a beat (wrapping at the length); in a gap its
    end is the next span's start. No chord without spans or length. */
ChordWindow chordWindowAt (const ChordTrack& track, double beat);

/** The chord a step plays: the one at its start, or the coming one when the
    step starts within half a beat before a change and sounds past it
    (unless anticipation is off). */
ChordWindow chordForStep (const DegreeContext& context, double start, double length);

/** The window's span settled in the key (power chords resolved), or the
    home chord where no chord sounds. */
ChordSpan settledChord (const DegreeContext& context, const ChordWindow& window);

/** The settled chord of the window after the one at a time; the home chord
    without chords. */
ChordSpan chordAfter (const DegreeContext& context, double beat);

/** The chord's root as a strip pitch above the tonic offset; in a bass part
    roots above the fifth drop an octave. */
int32_t rootPitch (const DegreeContext& context, const ChordSpan& chord);

/** The same for the chord's bass (its root without one); -1 for no chord. */
int32_t bassPitch (const DegreeContext& context, const ChordSpan& chord);

/** From the scale tone nearest to a pitch (below first), n scale tones up
    (n > 0) or down. */
int32_t scaleStep (const DegreeContext& context, int32_t pitch, int32_t steps);

/** The close voicing of a whole chord in the octave from the register
    anchor (five-tone chords leave out the fifth), ascending. */
std::vector<int32_t> chordVoicing (const DegreeContext& context, const ChordSpan& chord);

/** Three rungs for ladder steps, ascending. */
std::array<int32_t, 3> chordLadder (const DegreeContext& context, const ChordSpan& chord);

/** The chord's colour tone as a pitch class: its seventh, ninth or sixth,
    the first in the key that is off the triad and has no chord tone a
    semitone below; else its fifth. */
int32_t colourTone (const DegreeContext& context, const ChordSpan& chord);

/** The pitches of one step over one chord (none for approach steps, which
    the renderer plays from the chord after). */
std::vector<int32_t> degreePitches (const DegreeContext& context, const DegreeNote& step, const ChordSpan& chord,
                                    int32_t pitchRole, const DegreeRenderOptions& options);

/** The step a sounding note lands on (start, length and velocity kept, not
    following). */
DegreeNote degreeOfNote (const DegreeContext& context, const Note& note, int32_t pitchRole);

/** Notes with their loop length in beats: what a render gives and what a
    read-back takes. */
struct NoteLoop
{
    std::vector<Note> notes;
    double lengthBeats = 0.0;
};

/** A note list read back as degrees over the track, one step per note. */
DegreePart degreesFromNotes (const NoteLoop& loop, const ChordTrack& track, int32_t pitchRole,
                             std::optional<DegreeRenderOptions> options = {});
} // namespace kobu::harmony
