/*
 * Turns a chord track into one text line per stretch of chord, listing how likely each note is on
 * strong and weak beats. oddsLinesOf drives it: the per-beat chords are merged by chordSegments,
 * and each stretch then gets its symbol, numeral and two odds lists before oddsLine prints it.
 * toneKind sorts a pitch class into a kind, and that kind is the index into the weights toneOdds
 * applies. chordSegments leaves symbol, numeral, strong and weak unfilled, so oddsLine must come
 * last.
 */
#include "kobu/calculator/NoteOdds.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>

namespace kobu::calculator
{
using harmony::wrapPitchClass;

namespace
{
bool contains (const std::vector<int32_t>& values, int32_t v)
{
    return std::find (values.begin(), values.end(), v) != values.end();
}

// Rounds each share by itself, 0.347 to 35%, so the shares of a line need not add up to 100.
std::string percent (double p) { return std::to_string ((int64_t) std::floor (p * 100.0 + 0.5)) + "%"; }
} // namespace

std::vector<ChordOdds> chordSegments (const std::vector<BeatChord>& beats)
{
    std::vector<ChordOdds> segments;
    for (size_t i = 0; i < beats.size(); ++i)
    {
        const auto& b = beats[i];
        const auto beat = (int32_t) i;
        const int32_t bar = beat / 4 + 1;
        // A beat without a chord lengthens the stretch before it, even past the bar line; with no
        // stretch yet it is dropped.
        if (b.root < 0)
        {
            if (! segments.empty())
                segments.back().endBeat = beat + 1;
            continue;
        }
        // The bar compared is the one the stretch began in, so a chord held over 8 beats gives two
        // stretches. The bass is not compared: the first beat's bass and pitch classes stand for
        // the whole stretch.
        if (! segments.empty() && segments.back().root == b.root && segments.back().quality == b.quality
            && segments.back().bar == bar)
        {
            segments.back().endBeat = beat + 1;
            continue;
        }
        ChordOdds s;
        s.bar = bar;
        s.startBeat = beat;
        s.endBeat = beat + 1;
        s.root = b.root;
        s.quality = b.quality;
        s.bass = b.bass;
        s.pitchClasses = b.pitchClasses;
        segments.push_back (std::move (s));
    }
    return segments;
}

ToneKind toneKind (int pitchClass, int32_t root, const std::vector<int32_t>& chord, const harmony::Scale& scale)
{
    const int32_t c = wrapPitchClass (pitchClass);
    const int32_t interval = wrapPitchClass ((int64_t) pitchClass - root);
    // Chord membership is tested before the scale, so a chord tone foreign to the scale, such as B
    // of G7 in C minor, still gets a chord kind.
    if (contains (chord, c))
    {
        if (interval == 0)
            return ToneKind::Root;
        // A 2 or 5 takes the place of the third in a sus chord; beside a real third it is an extra
        // note.
        if (interval == 2 || interval == 5)
        {
            const bool realThird = std::any_of (chord.begin(), chord.end(), [&] (int32_t pc) {
                const int32_t i = wrapPitchClass ((int64_t) pc - root);
                return i == 3 || i == 4;
            });
            return realThird ? ToneKind::Added : ToneKind::Third;
        }
        if (interval == 3 || interval == 4)
            return ToneKind::Third;
        if (interval >= 6 && interval <= 8)
            return ToneKind::Fifth;
        // Intervals 1, 9, 10 and 11 end here, so the A of C6 ranks as a seventh.
        return ToneKind::Seventh;
    }
    if (std::find (scale.pcs.begin(), scale.pcs.end(), c) == scale.pcs.end())
        return ToneKind::Outside;
    // A scale note one semitone above a chord tone, like F over the E of C major. The wrap lets
    // pitch class 0 look back at 11.
    if (contains (chord, wrapPitchClass (pitchClass - 1)))
        return ToneKind::Avoid;
    return interval == 2 ? ToneKind::Ninth : ToneKind::ScaleTone;
}

std::vector<ToneOdds> toneOdds (int32_t root, const std::vector<int32_t>& chord, const harmony::Scale& scale,
                                const ToneWeights& weights)
{
    std::vector<ToneOdds> all;
    double total = 0.0;
    for (int pc = 0; pc < 12; ++pc)
    {
        const auto kind = toneKind (pc, root, chord, scale);
        all.push_back ({ pc, kind, weights[(size_t) kind] });
        total += weights[(size_t) kind];
    }
    // Keeps the division below from being 0 / 0; all shares are then 0 and the list comes out
    // empty.
    if (total == 0.0)
        total = 1.0;
    std::vector<ToneOdds> out;
    for (auto& t : all)
    {
        t.p /= total;
        if (t.p > 0.0)
            out.push_back (t);
    }
    // Being stable, the sort leaves equal shares in rising pitch class order, which keeps the
    // printed lines repeatable.
    std::stable_sort (out.begin(), out.end(), [] (const ToneOdds& a, const ToneOdds& b) { return a.p > b.p; });
    return out;
}

std::string toneLabel (const ToneOdds& entry, int32_t root)
{
    std::string out (harmony::pitchClassName (entry.pitchClass));
    if (entry.kind == ToneKind::Ninth)
        out += "(9)";
    else if (entry.kind == ToneKind::Seventh)
        out += "(7)";
    else if (entry.kind == ToneKind::Added)
        out += wrapPitchClass ((int64_t) entry.pitchClass - root) == 2 ? "(9)" : "(4)";
    return out;
}

std::string oddsLine (const ChordOdds& s)
{
    constexpr const char* kDash = "\xe2\x80\x93";
    std::string line = "bar " + std::to_string (s.bar);
    // Beats are printed unless the stretch starts on a bar line and lasts at least 4. endBeat is
    // exclusive, hence the - 1: start 4 and end 6 print as beats 1 to 2.
    if (s.endBeat - s.startBeat < 4 || s.startBeat % 4 != 0)
        line += " (beats " + std::to_string (s.startBeat % 4 + 1) + kDash + std::to_string ((s.endBeat - 1) % 4 + 1) + ")";
    line += " \xc2\xb7 " + s.symbol + " (" + s.numeral + ")";

    std::vector<std::string> strong, weak, avoid;
    for (const auto& t : s.strong)
    {
        if (t.p >= 0.05)
            strong.push_back (toneLabel (t, s.root) + " " + percent (t.p));
        // Collected regardless of the 5% cut above, but a note whose strong weight is 0 was
        // already dropped by toneOdds and cannot appear.
        if (t.kind == ToneKind::Avoid)
            avoid.emplace_back (harmony::pitchClassName (t.pitchClass));
    }
    for (const auto& t : s.weak)
        if (t.kind == ToneKind::ScaleTone || t.kind == ToneKind::Avoid)
            weak.emplace_back (harmony::pitchClassName (t.pitchClass));

    line += " strong: " + joinTexts (strong, " \xc2\xb7 ");
    line += " | weak: " + (weak.empty() ? std::string (kDash) : joinTexts (weak, " "));
    line += " | avoid: " + (avoid.empty() ? std::string (kDash) : joinTexts (avoid, " ") + " on the beat");
    return line;
}

std::vector<std::string> oddsLinesOf (const harmony::ChordTrack& track, const harmony::Scale& scale)
{
    std::vector<std::string> lines;
    for (auto& s : chordSegments (beatChordsOfTrack (track)))
    {
        s.symbol = harmony::chordLabel (s.root, s.quality);
        s.numeral = harmony::romanNumeral (s.root, s.quality, scale.tonic, scale.mode);
        s.strong = toneOdds (s.root, s.pitchClasses, scale, kStrongWeights);
        s.weak = toneOdds (s.root, s.pitchClasses, scale, kWeakWeights);
        lines.push_back (oddsLine (s));
    }
    return lines;
}
} // namespace kobu::calculator
