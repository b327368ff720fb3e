/*
 * Renders a degree part over a chord track into a loop of notes. renderDegrees repeats the part to
 * cover the track and hands each placed step to a Renderer, which first collects raw notes in one
 * shared vector. Later passes then change pitches in place: bass leads get their octaves, colour
 * and passing tones are fitted between their neighbours, and fold brings the results into range.
 * The passes need all steps rendered first, since they look at neighbours across the whole loop,
 * and fold must follow them because they can move a pitch out of range. Sources index the placed
 * steps, which lets a caller trace a note back to its step.
 */
#include "kobu/harmony/GridRender.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace kobu::harmony
{
namespace
{
// Bounds that only pathological parts (a loop of almost no length, a step
// held for ever) can reach; a sane render never comes near them.
constexpr size_t kMaxPlacedSteps = 65536;
constexpr int kMaxSegments = 65536;

int64_t distance (int64_t a, int64_t b) noexcept { return a > b ? a - b : b - a; }

// A note between renderStep and finish, carrying the marks by which the later passes decide how to
// treat it.
struct Rendered
{
    double start = 0.0, length = 0.0;
    int32_t pitch = 0;
    float velocity = 0.8f;
    int32_t source = 0;
    // Marks a pitch whose octave bassPass may still choose; notes without the mark serve as its
    // anchors.
    bool bassLead = false;
    // Set for steps that do not follow the chords; fold allows these a range of their own.
    bool derived = false;
    uint8_t resolve = 0;  // 1 passing, 2 colour
    // Kept for passing tones, whose pitch is replaced later and needs the octave added again.
    int32_t octave = 0;
};

// Call renderStep for all steps, then bassPass, colourAndPassingPass, fold and finish in that
// order. The context and the options are held by reference and must outlive the renderer.
class Renderer
{
public:
    Renderer (const DegreeContext& c, int32_t r, const DegreeRenderOptions& o) : context (c), role (r), options (o) {}

    void renderStep (const DegreeNote& step, int32_t source)
    {
        const double x = step.start;
        const double len = std::max (0.0, step.length);
        const int32_t a = (int32_t) ((int64_t) step.shift + 12 * (int64_t) step.octave);
        Rendered base;
        base.velocity = step.velocity;
        base.source = source;
        // An octave or shift written on the step fixes its place, so such a step is an anchor
        // rather than a lead.
        base.bassLead = role == 0 && step.follows && step.kind == DegreeKind::Degree && step.degree != 1
                        && step.octave == 0 && step.shift == 0;
        base.derived = ! step.follows;
        // A colour tone with an octave of its own keeps the pitch it was given; a passing tone is
        // resolved whatever its octave.
        if (options.polyphonic)
            base.resolve = step.kind == DegreeKind::Passing ? 1 : (step.kind == DegreeKind::Colour && step.octave == 0) ? 2 : 0;
        base.octave = step.octave;
        // Returns an index rather than a reference, because a later push_back can move the notes.
        const auto add = [&] (double start, double length, int32_t pitch) {
            Rendered n = base;
            n.start = start;
            n.length = length;
            n.pitch = pitch;
            notes.push_back (n);
            return notes.size() - 1;
        };

        if (step.kind == DegreeKind::Fixed)
        {
            add (x, len, (int32_t) ((int64_t) context.tonicOffset + 12 * (int64_t) step.octave + step.degree + step.shift));
            return;
        }
        if (step.kind == DegreeKind::ApproachBelow || step.kind == DegreeKind::ApproachAbove)
        {
            const int32_t bass = bassPitch (context, chordAfter (context, x));
            add (x, len, bass + a + (step.kind == DegreeKind::ApproachBelow ? -1 : 1));
            return;
        }

        ChordWindow w = chordForStep (context, x, len);
        // One window covers the whole step, or splitting is ruled out: the step keeps a single
        // chord for its full length.
        if (! step.follows || options.noSplit || ! context.hasChords || w.end >= x + len - 1e-9)
        {
            for (const int32_t p : degreePitches (context, step, settledChord (context, w), role, options))
                add (x, len, p);
            return;
        }

        // Split at every chord change; a tone common to both sides is held.
        std::vector<std::pair<int32_t, size_t>> previous, current;
        double s = x;
        // A step from 0 to 8 with tones 0, 4, 7 that become 0, 5, 9 at beat 4 gives five notes: 0
        // lasts 8 beats, 4 and 7 stop at beat 4, and 5 and 9 start there.
        for (int segment = 0; segment < kMaxSegments; ++segment)
        {
            const double e = std::min (w.end, x + len);
            current.clear();
            // Stops one earlier note from being extended twice when a chord yields the same pitch
            // more than once.
            std::vector<bool> carried (previous.size(), false);
            for (const int32_t p : degreePitches (context, step, settledChord (context, w), role, options))
            {
                size_t k = 0;
                while (k < previous.size() && (carried[k] || previous[k].first != p))
                    ++k;
                if (k < previous.size())
                {
                    carried[k] = true;
                    auto& held = notes[previous[k].second];
                    // Measured from the note's own start, not from the segment, so a tone held
                    // over three chords keeps its full length.
                    held.length = e - held.start;
                    current.emplace_back (p, previous[k].second);
                }
                else
                    current.emplace_back (p, add (s, e - s, p));
            }
            previous.swap (current);
            // The negated comparison also leaves the loop when the end is NaN.
            if (! (e < x + len - 1e-9))
                break;
            s = e;
            w = chordWindowAt (*context.track, e);
        }
        // Tones held from start to end get the written length back exactly, as (x + len) - x can
        // round: 0.1 + 0.2 - 0.1 is not 0.2. The exact note comparison in degreesAfterEdit would
        // notice the difference.
        for (const auto& [pitch, index] : previous)
            if (notes[index].start == x)
                notes[index].length = len;
    }

    // Splits the leads into runs between neighbouring anchors and lets leadRun choose their
    // octaves. Without an anchor the leads keep their pitches.
    void bassPass()
    {
        if (std::none_of (notes.begin(), notes.end(), [] (const Rendered& n) { return n.bassLead; }))
            return;
        const auto order = sortedBy ([] (const Rendered& a, const Rendered& b) {
            return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
        });
        std::vector<size_t> anchors;  // positions in order
        for (size_t i = 0; i < order.size(); ++i)
            if (! notes[order[i]].bassLead)
                anchors.push_back (i);
        if (anchors.empty())
            return;
        for (size_t k = 0; k < anchors.size(); ++k)
        {
            // The loop is treated as a circle. In the order A, L, L, B, L, with A and B as
            // anchors, the last L runs from B round to A; a single anchor stands at both ends of
            // its run.
            const size_t from = anchors[k], to = anchors[(k + 1) % anchors.size()];
            std::vector<size_t> run;
            for (size_t i = (from + 1) % order.size(); i != to; i = (i + 1) % order.size())
                run.push_back (order[i]);
            if (! run.empty())
                leadRun (run, notes[order[from]].pitch, notes[order[to]].pitch);
        }
    }

    void colourAndPassingPass()
    {
        const bool anyResolve = std::any_of (notes.begin(), notes.end(), [] (const Rendered& n) { return n.resolve != 0; });
        const bool anyPlain = std::any_of (notes.begin(), notes.end(), [] (const Rendered& n) { return n.resolve == 0; });
        if (! anyResolve || ! anyPlain)
            return;
        // One neighbour per onset: the highest plain note starting there.
        std::vector<std::pair<double, int32_t>> onsets;
        for (const size_t i : sortedBy ([] (const Rendered& a, const Rendered& b) {
                 return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
             }))
        {
            const auto& n = notes[i];
            if (n.resolve != 0)
                continue;
            // Equal starts arrive with rising pitch, so overwriting leaves the highest one.
            if (! onsets.empty() && std::abs (n.start - onsets.back().first) <= 1e-9)
                onsets.back().second = n.pitch;
            else
                onsets.emplace_back (n.start, n.pitch);
        }
        for (auto& n : notes)
        {
            if (n.resolve == 0)
                continue;
            // Starting values wrap round the loop: with onsets at 0 and 2, a note at 3 comes after
            // the one at 2 and leads to the one at 0. A plain note starting together with n is
            // neither before nor after it. The early return above guarantees that onsets is not
            // empty.
            int32_t last = onsets.back().second, next = onsets.front().second;
            for (const auto& [start, pitch] : onsets)
                if (start < n.start - 1e-9)
                    last = pitch;
            for (const auto& [start, pitch] : onsets)
                if (start > n.start + 1e-9)
                {
                    next = pitch;
                    break;
                }
            n.pitch = n.resolve == 2 ? colourBetween (n.pitch, last, next) : passingBetween (n, last, next);
        }
    }

    // Moves pitches by whole octaves, so the pitch class stays. Without wideRegister, they land
    // within the octave that starts at the tonic.
    void fold()
    {
        const int32_t t = context.tonicOffset;
        for (auto& n : notes)
        {
            int64_t p = n.pitch;
            if (! options.wideRegister)
                p = t + wrapPitchClass (p - t);
            else if (n.derived)
            {
                // Pitches from -36 to 36 stay as they are. Beyond that they come back into the
                // outermost octave: 37 becomes 25, 48 becomes 36 and -37 becomes -25.
                if (p > 36)
                    p -= 12 * ((p - 25) / 12);
                else if (p < -36)
                    p += 12 * ((-25 - p) / 12);
            }
            else
            {
                // Keeps t - 12 to t + 23. With t = 0, -13 becomes -1, -24 becomes -12, 24 becomes
                // 12 and 35 becomes 23.
                if (p < t - 12)
                    p += 12 * ((t - 12 - p + 11) / 12);
                else if (p >= t + 24)
                    p -= 12 * ((p - (t + 24)) / 12 + 1);
            }
            n.pitch = (int32_t) p;
        }
    }

    NoteLoop finish (double lengthBeats, std::vector<int32_t>* sources)
    {
        auto order = sortedBy ([] (const Rendered& a, const Rendered& b) {
            if (a.start != b.start)
                return a.start < b.start;
            if (a.pitch != b.pitch)
                return a.pitch < b.pitch;
            if (a.length != b.length)
                return a.length < b.length;
            return a.velocity < b.velocity;
        });
        // Cuts after sorting, so the notes lost are the last ones in the loop.
        if (order.size() > kMaxRenderedNotes)
            order.resize (kMaxRenderedNotes);
        NoteLoop loop;
        loop.lengthBeats = lengthBeats;
        for (const size_t i : order)
        {
            const auto& n = notes[i];
            loop.notes.push_back ({ n.start, n.length, n.pitch, n.velocity });
            // Appends in step with loop.notes, so the caller must pass an empty vector for the two
            // to line up.
            if (sources != nullptr)
                sources->push_back (n.source);
        }
        return loop;
    }

private:
    // Sorts indexes and leaves notes in place, so the passes can write through them. Equal notes
    // keep the order in which they were added.
    template <typename Less>
    std::vector<size_t> sortedBy (Less less) const
    {
        std::vector<size_t> order (notes.size());
        std::iota (order.begin(), order.end(), 0);
        std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return less (notes[a], notes[b]); });
        return order;
    }

    // The octaves of a run of bass leads between two anchors: the least total
    // movement; ties go to the smaller first jump, then to the lower shift.
    void leadRun (const std::vector<size_t>& run, int32_t before, int32_t after)
    {
        constexpr std::array<int32_t, 5> shifts = { -24, -12, 0, 12, 24 };
        const size_t m = run.size();
        const auto pitchOf = [&] (size_t i, size_t s) { return (int64_t) notes[run[i]].pitch + shifts[s]; };
        std::vector<std::array<int64_t, 5>> rest (m);  // cost from note i to the anchor after
        // Filled from the back, because the cost of note i needs the costs of note i + 1. The run
        // must not be empty.
        for (size_t i = m; i-- > 0;)
            for (size_t s = 0; s < 5; ++s)
            {
                if (i + 1 == m)
                {
                    rest[i][s] = distance (after, pitchOf (i, s));
                    continue;
                }
                int64_t best = std::numeric_limits<int64_t>::max();
                for (size_t t = 0; t < 5; ++t)
                    best = std::min (best, distance (pitchOf (i + 1, t), pitchOf (i, s)) + rest[i + 1][t]);
                rest[i][s] = best;
            }
        int64_t previous = before;
        for (size_t i = 0; i < m; ++i)
        {
            size_t chosen = 0;
            int64_t chosenCost = std::numeric_limits<int64_t>::max(), chosenJump = chosenCost;
            // With anchors 0 and 0, a lone lead at 7 costs 14 where it is but 10 at -5, so it
            // drops an octave. Strict comparison with rising shifts leaves a remaining tie to the
            // lower one.
            for (size_t s = 0; s < 5; ++s)
            {
                const int64_t jump = distance (pitchOf (i, s), previous);
                const int64_t cost = jump + rest[i][s];
                if (cost < chosenCost || (i == 0 && cost == chosenCost && jump < chosenJump))
                {
                    chosen = s;
                    chosenCost = cost;
                    chosenJump = jump;
                }
            }
            previous = pitchOf (i, chosen);
            notes[run[i]].pitch = (int32_t) previous;
        }
    }

    // Uses only the pitch class of pitch. From last = 4 to next = 7, class 9 can be -3, costing 7
    // + 10, or 9, costing 5 + 2, so 9 is returned. Equal costs go to the candidate nearer to last.
    static int32_t colourBetween (int32_t pitch, int32_t last, int32_t next)
    {
        int32_t best = last;
        int64_t bestCost = std::numeric_limits<int64_t>::max(), bestNear = bestCost;
        for (int64_t p = (int64_t) last - 12; p <= (int64_t) last + 12; ++p)
        {
            if (wrapPitchClass (p) != wrapPitchClass (pitch))
                continue;
            const int64_t near = distance (p, last), cost = near + distance (p, next);
            if (cost < bestCost || (cost == bestCost && near < bestNear))
            {
                best = (int32_t) p;
                bestCost = cost;
                bestNear = near;
            }
        }
        return best;
    }

    // Looks for a scale tone outside the chord, strictly between the neighbours and nearest their
    // middle; the lower one wins a tie. From 0 to 4 in C major over a C major triad, only 2
    // qualifies.
    int32_t passingBetween (const Rendered& n, int32_t last, int32_t next) const
    {
        const ChordSpan chord = context.hasChords ? settledChord (context, chordWindowAt (*context.track, n.start))
                                                  : context.homeChord;
        const auto chordTones = chordPitchMask (chord.root, chord.quality);
        const auto passes = [&] (int64_t p) {
            const auto pc = (size_t) wrapPitchClass (p);
            return context.scaleMask[pc] && ! chordTones[pc];
        };
        const int64_t lo = std::min (last, next), hi = std::max (last, next);
        const double middle = ((double) last + next) / 2.0;
        int64_t found = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (int64_t p = lo + 1; p < hi; ++p)
            if (passes (p) && std::abs ((double) p - middle) < nearest - 1e-9)
            {
                found = p;
                nearest = std::abs ((double) p - middle);
            }
        if (nearest == std::numeric_limits<double>::infinity())
        {
            // Nothing fits between, for instance when both neighbours are the same pitch. The
            // steps around last are tried in this order, and last itself stays if none passes.
            found = last;
            for (const int d : { 1, 2, -1, -2 })
                if (passes ((int64_t) last + d))
                {
                    found = (int64_t) last + d;
                    break;
                }
        }
        return (int32_t) (found + 12 * (int64_t) n.octave);
    }

    const DegreeContext& context;
    int32_t role;
    const DegreeRenderOptions& options;

public:
    std::vector<Rendered> notes;
};
} // namespace

NoteLoop renderDegrees (const DegreePart& part, const ChordTrack& track, int32_t pitchRole,
                        const DegreeRenderOptions& options, std::vector<int32_t>* sources,
                        std::vector<DegreeNote>* placed)
{
    const DegreeContext context (track, pitchRole, options, part.anchor);
    // Without chords the part sounds once. With them it repeats until the track is covered: a
    // 4-beat part over 10 beats is placed at 0, 4 and 8.
    const double g = degreePartLength (part);
    const double h = context.hasChords ? std::max (track.beats, g) : g;

    Renderer renderer (context, pitchRole, options);
    std::vector<DegreeNote> steps;
    for (double o = 0.0; o < h - 1e-9 && steps.size() < kMaxPlacedSteps; o += g)
        for (const auto& step : part.notes)
        {
            // The negated test also drops a NaN start. In the third pass of that example, steps
            // starting at 2 or later fall past the end and are skipped; the lengths of the others
            // are not trimmed.
            if (! (step.start >= 0.0) || step.start >= g - 1e-9 || o + step.start >= h - 1e-9)
                continue;
            if (steps.size() >= kMaxPlacedSteps)
                break;
            DegreeNote at = step;
            at.start = o + step.start;
            // The index is taken before the step is stored, so it matches the step's position in
            // placed. A step that yields no note still takes up an index.
            renderer.renderStep (at, (int32_t) steps.size());
            steps.push_back (at);
        }

    renderer.bassPass();
    renderer.colourAndPassingPass();
    renderer.fold();
    if (placed != nullptr)
        *placed = std::move (steps);
    return renderer.finish (h, sources);
}
} // namespace kobu::harmony
