/*
 * Reads sounding notes back as degree steps, one step per note and in the same order. For each
 * note it tries descriptions from the most specific to the least: an approach to the coming bass,
 * the bass itself, a plain degree, a degree shifted by a semitone. A note that none of them fits,
 * or that has no usable chord, becomes Fixed, counted from the tonic. The chord lookups mirror
 * those of the renderer, so that a step is measured from the chord it will be rendered against.
 */
#include "kobu/harmony/GridContext.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>

namespace kobu::harmony
{
namespace
{
// Differences here are whole octaves by construction, so the division is exact.
int32_t octavesOf (int64_t difference) { return (int32_t) (difference / 12); }
} // namespace

DegreeNote degreeOfNote (const DegreeContext& context, const Note& note, int32_t pitchRole)
{
    DegreeNote out;
    out.start = note.start;
    out.length = note.length;
    out.velocity = note.velocity;
    out.shift = 0;
    // With follows off, renderStep neither splits the step at chord changes nor treats it as a
    // bass lead, and fold gives it the wider range.
    out.follows = false;
    const int64_t pitch = note.pitch;

    const auto fixed = [&] {
        out.kind = DegreeKind::Fixed;
        out.degree = (int32_t) (pitch - context.tonicOffset);
        out.octave = 0;
        return out;
    };
    const auto degree = [&] (DegreeKind kind, int32_t n, int32_t shift, int64_t difference) {
        out.kind = kind;
        out.degree = n;
        out.shift = shift;
        out.octave = octavesOf (difference);
        return out;
    };

    if (! context.hasChords)
        return fixed();
    const auto w = chordWindowAt (*context.track, note.start);
    if (w.span == nullptr || w.span->root < 0)
        return fixed();

    const ChordSpan chord = settledChord (context, w);
    const auto cs = chordScale (chord.root, chord.quality, context.track->key, context.modeRow);
    const int32_t root = rootPitch (context, chord);
    const bool inChordScale
        = std::any_of (cs.begin(), cs.end(), [&] (int32_t s) { return wrapPitchClass (pitch - root - s) == 0; });
    if (! inChordScale)
    {
        // With the next bass at 0, pitch 11 gives d + 1 = 12: an approach from below, one octave
        // up, which renders as 0 + 12 - 1 = 11.
        const int64_t d = pitch - bassPitch (context, chordAfter (context, note.start));
        if (wrapPitchClass (d + 1) == 0)
            return degree (DegreeKind::ApproachBelow, 1, 0, d + 1);
        if (wrapPitchClass (d - 1) == 0)
            return degree (DegreeKind::ApproachAbove, 1, 0, d - 1);
    }

    const double length = std::max (0.0, note.length);
    // Same lookup as in renderStep, with the length included, so the chord may differ from the one
    // found at the bare start above.
    const auto wa = chordForStep (context, note.start, length);
    if (wa.span == nullptr || wa.span->root < 0 || note.start + length > wa.end + 1e-9)
        return fixed();

    const ChordSpan chord2 = settledChord (context, wa);
    if (pitchRole == 0)
    {
        const int64_t d = pitch - bassPitch (context, chord2);
        if (wrapPitchClass (d) == 0)
            return degree (DegreeKind::Bass, 1, 0, d);
    }
    if (context.snapToScale && ! context.scaleMask[(size_t) wrapPitchClass (pitch)]
        && ! chordPitchMask (chord2.root, chord2.quality)[(size_t) wrapPitchClass (pitch)])
        return fixed();

    const int32_t root2 = rootPitch (context, chord2);
    const auto cs2 = chordScale (chord2.root, chord2.quality, context.track->key, context.modeRow);
    // Chord degrees come first, so they win if two degrees share a pitch class. With the root at 0
    // and degree 5 at offset 7, pitch -5 gives d = -12, hence octave -1.
    for (const int n : { 1, 3, 5, 7, 2, 4, 6 })
    {
        const int64_t d = pitch - root2 - chordDegreeOffset (n, chord2.quality, cs2);
        if (wrapPitchClass (d) == 0)
            return degree (DegreeKind::Degree, n, 0, d);
    }
    // Raised degrees are tried before lowered ones: over offsets 0, 2, 4, 5, 7, 9, 11, pitch 6
    // reads as degree 4 raised, not degree 5 lowered.
    for (const int s : { 1, -1 })
        for (int n = 1; n <= 7; ++n)
        {
            const int64_t d = pitch - s - root2 - chordDegreeOffset (n, chord2.quality, cs2);
            if (wrapPitchClass (d) == 0)
                return degree (DegreeKind::Degree, n, s, d);
        }
    return fixed();
}

DegreePart degreesFromNotes (const NoteLoop& loop, const ChordTrack& track, int32_t pitchRole,
                             std::optional<DegreeRenderOptions> options)
{
    const DegreeContext context (track, pitchRole, options);
    DegreePart part;
    part.notes.reserve (loop.notes.size());
    for (const auto& n : loop.notes)
        part.notes.push_back (degreeOfNote (context, n, pitchRole));
    part.lengthBeats = loop.lengthBeats;
    part.ok = true;
    return part;
}
} // namespace kobu::harmony
