/*
 * Reads a loop or a chord progression as degrees of a given scale, bar by bar, and prints the
 * result as text. Both builders label every beat's chord, cut the beats into bars of four and pick
 * one beat to speak for the bar, so that a bar's symbol and degree agree. For a loop the map's own
 * bar chord steers the pick, and the moved notes are named as well. For a progression the most
 * frequent chord wins. The text step relies on bars numbered from 1 and on notes sorted by start.
 */
#include "kobu/calculator/DegreeMap.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>

namespace kobu::calculator
{
namespace
{
// A negative root means no chord: the beat is labelled N.C. and keeps its default degree and p.
// own is left for the caller, because it needs the loop's own key and not the scale passed here.
DegreeBeat beatOf (size_t index, const BeatChord& chord, const harmony::Scale& scale)
{
    DegreeBeat b;
    b.index = (int32_t) index;
    b.implied = chord.implied;
    if (chord.root < 0)
    {
        b.symbol = "N.C.";
        return b;
    }
    b.symbol = harmony::chordLabel (chord.root, chord.quality);
    b.degree = harmony::romanNumeral (chord.root, chord.quality, scale.tonic, scale.mode);
    b.p = chord.p;
    return b;
}

// The beats of bar k / 4 + 1: k .. min(count, k + 4) - 1.
std::vector<DegreeBar> barsOf (const std::vector<DegreeBeat>& beats)
{
    // Ten beats give bars of 4, 4 and 2. A bar is opened only while a beat is left, so none is
    // empty and the callers may take front().
    std::vector<DegreeBar> bars;
    for (size_t k = 0; k < beats.size(); k += 4)
    {
        DegreeBar bar;
        bar.bar = (int32_t) (k / 4 + 1);
        bar.beats.assign (beats.begin() + (std::ptrdiff_t) k, beats.begin() + (std::ptrdiff_t) std::min (beats.size(), k + 4));
        bars.push_back (std::move (bar));
    }
    return bars;
}

void takeChordOf (DegreeBar& bar, const DegreeBeat& beat)
{
    bar.symbol = beat.symbol;
    bar.degree = beat.degree;
    bar.own = beat.own;
}
} // namespace

DegreeMap degreeMap (const harmony::SampleMap& map, const harmony::Scale& scale)
{
    DegreeMap out;
    const auto reading = map.scale();
    const auto move = harmony::moveToKey (reading, scale);
    out.semitones = move.semitones;
    out.sharedNotes = move.sharedNotes;
    out.homeOnProject = move.homeOnProject;
    out.colour = move.colour;
    out.missing = move.missing;
    out.moveText = move.text;
    out.scaleName = scale.name;

    const auto moved = beatChordsOfMap (map, move.semitones);
    // The same beats without the move, read in step with moved by index, because own describes the
    // loop in its own key. An A minor loop moved to G major has Em, which is vi there, while the
    // unmoved Am is i.
    const auto unmoved = beatChordsOfMap (map, 0);
    std::vector<DegreeBeat> beats;
    for (size_t i = 0; i < moved.size(); ++i)
    {
        auto b = beatOf (i, moved[i], scale);
        if (moved[i].root >= 0 && reading)
            b.own = harmony::romanNumeral (unmoved[i].root, unmoved[i].quality, reading->tonic, reading->mode);
        beats.push_back (std::move (b));
    }
    out.bars = barsOf (beats);
    for (auto& bar : out.bars)
    {
        const auto index = (size_t) (bar.bar - 1);
        const harmony::SampleMap::Bar* source = index < map.bars.size() ? &map.bars[index] : nullptr;
        // The sum can leave 0..11, so it is wrapped before it is named: root 0 moved by -5 becomes
        // 7.
        const std::string text = source != nullptr && source->root >= 0
                                     ? harmony::chordLabel (harmony::wrapPitchClass ((int64_t) move.semitones + source->root),
                                                            source->quality)
                                     : "N.C.";
        // The bar chord is matched by label, since the degrees sit on the beats. When no beat
        // carries that label, the first beat stands in.
        const auto match = std::find_if (bar.beats.begin(), bar.beats.end(),
                                         [&] (const DegreeBeat& b) { return b.symbol == text; });
        takeChordOf (bar, match != bar.beats.end() ? *match : bar.beats.front());
        bar.implied = source != nullptr && source->implied;
    }
    for (const auto& n : beatNotesOfMap (map, move.semitones))
        out.notes.push_back ({ n.start, n.end, n.pitch, n.velocity, degreeName (n.pitch, scale) });
    std::stable_sort (out.notes.begin(), out.notes.end(),
                      [] (const DegreeMapNote& a, const DegreeMapNote& b) { return a.start < b.start; });
    return out;
}

DegreeMap degreeMapOf (const harmony::ChordTrack& track, const harmony::Scale& scale)
{
    DegreeMap out;
    out.moveText = "a progression \xe2\x80\x94 not moved";
    out.scaleName = scale.name;
    const auto chords = beatChordsOfTrack (track);
    std::vector<DegreeBeat> beats;
    for (size_t i = 0; i < chords.size(); ++i)
    {
        auto b = beatOf (i, chords[i], scale);
        b.implied = false;
        beats.push_back (std::move (b));
    }
    out.bars = barsOf (beats);
    for (auto& bar : out.bars)
    {
        const DegreeBeat* best = &bar.beats.front();
        long bestCount = 0;
        for (const auto& b : bar.beats)
        {
            const long count = std::count_if (bar.beats.begin(), bar.beats.end(),
                                              [&] (const DegreeBeat& o) { return o.symbol == b.symbol; });
            // The strict comparison keeps the earlier chord on a tie: C C G G gives C, while C G G
            // G gives G.
            if (count > bestCount)
            {
                best = &b;
                bestCount = count;
            }
        }
        takeChordOf (bar, *best);
        bar.own.clear();
        bar.implied = false;
    }
    return out;
}

std::vector<std::string> degreeMapText (const DegreeMap& map)
{
    std::vector<std::string> lines;
    for (const auto& bar : map.bars)
    {
        std::string line = "bar " + std::to_string (bar.bar) + " \xc2\xb7 " + bar.symbol + " " + bar.degree;
        if (! bar.own.empty() && bar.own != bar.degree)
            line += " (own: " + bar.own + ")";
        if (bar.implied)
            line += " implied";
        std::vector<std::string> names;
        bool seen[12] = {};
        // Bar 2 covers beats 4.0 up to but not including 8.0, so a note belongs to the bar where
        // it starts, even if it rings on into the next.
        const double from = 4.0 * (bar.bar - 1), to = 4.0 * bar.bar;
        for (const auto& n : map.notes)
        {
            const auto pc = (size_t) harmony::wrapPitchClass (n.pitch);
            if (n.start < from || n.start >= to || seen[pc])
                continue;
            // Each pitch class is named once per bar, whatever its octave, in the order of first
            // onset.
            seen[pc] = true;
            names.push_back (std::string (harmony::pitchClassName ((int64_t) pc)) + "(" + n.degree + ")");
        }
        if (! names.empty())
            line += " \xc2\xb7 " + joinTexts (names, " ");
        lines.push_back (std::move (line));
    }
    return lines;
}
} // namespace kobu::calculator
