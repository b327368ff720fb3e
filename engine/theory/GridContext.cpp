/*
 * Turns degree-style notes into pitches against a chord track and its key. A DegreeContext gathers
 * what is derived from the key once; chordForStep then finds the chord window for a note,
 * settledChord makes a usable chord of it, and degreePitches places the note's tones. Times are in
 * beats and wrap round the track's length. Pitches are counted from the key's tonic offset or
 * folded into the octave above the register anchor. The context only points at its track, so the
 * track must outlive it.
 */
#include "kobu/harmony/GridContext.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>

namespace kobu::harmony
{
DegreeRenderOptions degreeRenderOptions (const Scale& scale, int32_t pitchRole, DegreeRenderOptions options)
{
    // These four settings replace the caller's; others, such as polyphonic, pass through
    // unchanged.
    options.modeRow = scale.chordScaleMode();
    options.noAnticipation = true;
    options.noSplit = pitchRole != 1;
    options.snapToScale = true;
    return options;
}

std::array<bool, 12> keyScaleMask (const Key& key, int32_t row)
{
    const int32_t t = key.tonic >= 0 ? wrapPitchClass (key.tonic) : 0;
    // A row outside 0 to 8, such as the context's default of -1, falls back to row 5 for a minor
    // key and row 0 otherwise.
    if (row < 0 || row > 8)
        row = key.isMinor() ? 5 : 0;
    std::array<bool, 12> mask {};
    for (const int32_t step : kChordScaleModes[(size_t) row])
        mask[(size_t) wrapPitchClass ((int64_t) t + step)] = true;
    return mask;
}

// Members are initialised in the order the class declares them, and scaleMask reads modeRow, so
// modeRow must be declared first. hasAnchor records whether an anchor was passed in, which the
// default of -5 alone could not tell.
DegreeContext::DegreeContext (const ChordTrack& t, int32_t pitchRole, std::optional<DegreeRenderOptions> options,
                              std::optional<int32_t> anchorValue)
    : track (&t),
      hasChords (! hasNoChords (t)),
      tonicPc (t.key.tonic >= 0 ? wrapPitchClass (t.key.tonic) : 0),
      tonicOffset (harmony::tonicOffset (t.key.tonic)),
      bassRole (pitchRole == 0),
      noAnticipation (options ? options->noAnticipation : false),
      modeRow (options ? options->modeRow : -1),
      snapToScale (options ? options->snapToScale : false),
      scaleMask (keyScaleMask (t.key, modeRow)),
      anchor (anchorValue.value_or (-5)),
      hasAnchor (anchorValue.has_value())
{
    homeChord.root = tonicPc;
    homeChord.quality = t.key.tonic >= 0 && t.key.minor == 1 ? "m" : "M";
    homeChord.bass = -1;
}

ChordWindow chordWindowAt (const ChordTrack& track, double x)
{
    // The negated test also turns away a length that is not a number.
    if (track.spans.empty() || ! (track.beats > 0.0) || ! std::isfinite (x))
        return {};
    const double length = track.beats;
    // The small nudge lets a time that rounding left just short of a boundary count as past it.
    const double b = x + 1e-9;
    const ChordSpan* span = track.chordAt (x);
    // In a track of 8 beats, time 9 is in the cycle that starts at 8 and time -1 in the one at -8.
    // The window is given in the caller's time, not in track time.
    const double cycle = std::floor (b / length) * length;
    ChordWindow w { span, cycle + span->start, cycle + span->start + span->beats };
    // The time is past the span's own end, in a gap. The window is stretched to the next span's
    // start or the end of the cycle: with spans at 0 to 2 and from 6, time 3 gets an end of 6.
    if (b > w.end)
    {
        w.end = cycle + length;
        for (const auto& s : track.spans)
        {
            const double at = cycle + s.start;
            if (b < at && at < cycle + length)
                w.end = std::min (w.end, at);
        }
    }
    return w;
}

ChordWindow chordForStep (const DegreeContext& context, double start, double length)
{
    if (! context.hasChords)
        return {};
    const auto w = chordWindowAt (*context.track, start);
    // A note that starts at most half a beat before the change and sounds past it takes the next
    // chord. With a change at 4, a start at 3.5 and length 1 qualify; length 0.5 stops at the
    // change and keeps the old chord.
    if (! context.noAnticipation && w.end - start <= 0.500000001 && start + length > w.end + 1e-9)
        return chordWindowAt (*context.track, w.end);
    return w;
}

// Without a span or a root it gives the home chord, so the result has a root of 0 or more, which
// rootPitch relies on.
ChordSpan settledChord (const DegreeContext& context, const ChordWindow& window)
{
    if (window.span != nullptr && window.span->root >= 0)
        return settlePowerChord (*window.span, context.track->key);
    return context.homeChord;
}

ChordSpan chordAfter (const DegreeContext& context, double beat)
{
    if (! context.hasChords)
        return context.homeChord;
    const auto here = chordWindowAt (*context.track, beat);
    // At the end of the last window the lookup wraps, so the first chord follows the last.
    return settledChord (context, chordWindowAt (*context.track, here.end));
}

namespace
{
int32_t pitchAboveTonic (const DegreeContext& context, int32_t pc)
{
    int32_t r = wrapPitchClass ((int64_t) pc - context.tonicPc);
    // The bass role keeps roots close to the tonic: 7 above becomes 5 below, while 5 stays above.
    if (context.bassRole && r > 5)
        r -= 12;
    return context.tonicOffset + r;
}

// The pitch class pc placed in the octave from the register anchor upwards.
int32_t inAnchorOctave (const DegreeContext& context, int64_t pc)
{
    const int32_t a = context.registerAnchor();
    // With the anchor at -5, pitch class 0 lands on 0 and 7 on -5, so results run from the anchor
    // to 11 above it.
    return a + wrapPitchClass (pc - a);
}
} // namespace

int32_t rootPitch (const DegreeContext& context, const ChordSpan& chord)
{
    return pitchAboveTonic (context, chord.root);
}

// An explicit bass note wins over the root; with neither, the result is -1.
int32_t bassPitch (const DegreeContext& context, const ChordSpan& chord)
{
    if (chord.bass >= 0)
        return pitchAboveTonic (context, chord.bass);
    if (chord.root >= 0)
        return pitchAboveTonic (context, chord.root);
    return -1;
}

// The start is first moved to the nearest scale tone, the lower one on a tie, even when steps is
// 0. In C major, 61 becomes 60, and one step up from there is 62.
int32_t scaleStep (const DegreeContext& context, int32_t pitch, int32_t steps)
{
    const auto inScale = [&] (int64_t p) { return context.scaleMask[(size_t) wrapPitchClass (p)]; };
    int64_t p = pitch;
    for (int d = 0; d <= 11; ++d)
    {
        if (inScale ((int64_t) pitch - d))
        {
            p = (int64_t) pitch - d;
            break;
        }
        if (inScale ((int64_t) pitch + d))
        {
            p = (int64_t) pitch + d;
            break;
        }
    }
    // Seven tones an octave: whole octaves first, so huge counts stay cheap.
    const int64_t octaves = steps / 7;
    // Division truncates towards zero, so the rest has the sign of steps and one of the two loops
    // below runs. Nine steps are an octave and two steps: 60 goes to 72, then 76.
    int64_t rest = steps % 7;
    p += 12 * octaves;
    while (rest > 0)
    {
        do
            ++p;
        while (! inScale (p));
        --rest;
    }
    while (rest < 0)
    {
        do
            --p;
        while (! inScale (p));
        ++rest;
    }
    return (int32_t) p;
}

std::vector<int32_t> chordVoicing (const DegreeContext& context, const ChordSpan& chord)
{
    auto tones = chordToneIntervals (chord.quality);
    // Chords of five or more tones lose their perfect fifth; an altered fifth is kept.
    if (tones.size() >= 5)
        tones.erase (std::remove (tones.begin(), tones.end(), 7), tones.end());
    std::vector<int32_t> pitches;
    for (const int32_t i : tones)
        pitches.push_back (inAnchorOctave (context, (int64_t) chord.root + i));
    std::sort (pitches.begin(), pitches.end());
    return pitches;
}

std::array<int32_t, 3> chordLadder (const DegreeContext& context, const ChordSpan& chord)
{
    if (chord.root >= 0 && chord.quality == "1")
    {
        const int32_t p = inAnchorOctave (context, rootPitch (context, chord));
        return { p, p, p + 12 };
    }
    const auto tones = chordToneIntervals (chord.quality);
    std::vector<int32_t> rungs;
    for (size_t k = 0; k < tones.size() && k < 3; ++k)
        rungs.push_back (inAnchorOctave (context, (int64_t) chord.root + tones[k]));
    std::sort (rungs.begin(), rungs.end());
    const size_t placed = rungs.size();
    // A chord with fewer than three tones repeats its rungs an octave higher, so -5 and 0 are
    // followed by 7. At least one tone is needed for this.
    while (rungs.size() < 3)
        rungs.push_back (rungs[rungs.size() - placed] + 12);
    return { rungs[0], rungs[1], rungs[2] };
}

int32_t colourTone (const DegreeContext& context, const ChordSpan& chord)
{
    std::vector<int32_t> triad;
    for (const int32_t i : qualityIntervals (chord.quality))
    {
        const int32_t pc = wrapPitchClass ((int64_t) chord.root + i);
        if (triad.size() < 3 && std::find (triad.begin(), triad.end(), pc) == triad.end())
            triad.push_back (pc);
    }
    const auto mask = chordPitchMask (chord.root, chord.quality);
    const auto cs = chordScale (chord.root, chord.quality, context.track->key, context.modeRow);
    // The candidates are tried in this order. One is taken if it is outside the triad, inside the
    // key's scale and not a semitone above a chord tone; the fifth is the fallback.
    for (const int n : { 7, 2, 6 })
    {
        const int32_t m = wrapPitchClass ((int64_t) chord.root + chordDegreeOffset (n, chord.quality, cs));
        if (std::find (triad.begin(), triad.end(), m) == triad.end() && context.scaleMask[(size_t) m]
            && ! mask[(size_t) wrapPitchClass (m - 1)])
            return m;
    }
    return wrapPitchClass ((int64_t) chord.root + chordDegreeOffset (5, chord.quality, cs));
}

std::vector<int32_t> degreePitches (const DegreeContext& context, const DegreeNote& step, const ChordSpan& chord,
                                    int32_t pitchRole, const DegreeRenderOptions& options)
{
    const int32_t a = (int32_t) ((int64_t) step.shift + 12 * (int64_t) step.octave);
    const int32_t anchorPitch = context.registerAnchor();
    const bool chordLike = step.kind == DegreeKind::Chord || step.kind == DegreeKind::Ladder
                           || step.kind == DegreeKind::Colour || step.kind == DegreeKind::Passing;
    // Without polyphony these kinds shrink to the chord's root plus the shift. A Chord step in the
    // bass role is exempt, as it gives the bass note below.
    if (chordLike && ! options.polyphonic && ! (step.kind == DegreeKind::Chord && pitchRole == 0))
        return { rootPitch (context, chord) + a };

    switch (step.kind)
    {
        case DegreeKind::Fixed: return { step.degree + context.tonicOffset + a };
        case DegreeKind::Bass:
            // With an anchor passed in, the bass goes into the octave just below it: anchor 60 and
            // pitch class 7 give 55.
            if (context.hasAnchor && pitchRole != 0)
                return { anchorPitch + wrapPitchClass ((int64_t) bassPitch (context, chord) - anchorPitch) - 12 + a };
            return { bassPitch (context, chord) + a };
        case DegreeKind::Chord:
        {
            if (pitchRole == 0)
                return { bassPitch (context, chord) + a };
            auto voicing = chordVoicing (context, chord);
            if (chord.root >= 0 && chord.quality == "1")
                return { voicing.front() + a, voicing.front() + a + 12 };
            for (auto& p : voicing)
                p += a;
            return voicing;
        }
        case DegreeKind::Ladder:
        {
            const auto ladder = chordLadder (context, chord);
            // Rungs go on in higher octaves: degree 5 is the second rung plus 12.
            const int e = std::clamp (step.degree, 1, 8) - 1;
            return { ladder[(size_t) (e % 3)] + 12 * (e / 3) + a };
        }
        case DegreeKind::Colour: return { anchorPitch + wrapPitchClass ((int64_t) colourTone (context, chord) - anchorPitch) + a };
        case DegreeKind::Passing: return { scaleStep (context, rootPitch (context, chord), 1) + a };
        case DegreeKind::Degree:
        {
            const int n = std::clamp (step.degree, 1, 7);
            const auto cs = chordScale (chord.root, chord.quality, context.track->key, context.modeRow);
            const int32_t off = chordDegreeOffset (n, chord.quality, cs);
            const int32_t root = rootPitch (context, chord);
            const int32_t p = root + off + a;
            // A tone outside the key is kept if the unshifted degree belongs to the chord.
            // Otherwise the degree is counted again in scale steps from the root, an octave being
            // 7 steps, so degree 3 an octave up is 9 steps. The shift is added last and may leave
            // the scale.
            if (context.snapToScale && ! context.scaleMask[(size_t) wrapPitchClass (p)]
                && ! chordPitchMask (chord.root, chord.quality)[(size_t) wrapPitchClass ((int64_t) chord.root + off)])
                return { scaleStep (context, root, n - 1 + 7 * step.octave) + step.shift };
            return { p };
        }
        // Approach notes get no pitch here, so callers must expect an empty result.
        case DegreeKind::ApproachBelow:
        case DegreeKind::ApproachAbove: return {};
    }
    return {};
}
} // namespace kobu::harmony
