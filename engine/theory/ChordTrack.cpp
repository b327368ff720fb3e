/*
 * Holds the operations on a looping chord progression: looking up the chord at a beat, cutting a
 * window, comparing, transposing, naming and scoring. Times are in beats from the start of the
 * loop, roots and basses are pitch classes, and a negative value means there is none. renderBar
 * builds on window, which in turn reads the loop through chordAt. Text comes in through
 * parseFakeHearing and key-relative chords through spellProgression; both lay their spans end to
 * end. The quality names used inside are M, M7 and M9, so the longer maj7 and maj9 are translated
 * on the way in and out.
 */
#include "kobu/harmony/ChordTrack.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace kobu::harmony
{
// The pointer refers into spans, so it is valid only until that vector changes.
const ChordSpan* ChordTrack::chordAt (double beat) const noexcept
{
    if (spans.empty() || ! (beats > 0.0))
        return nullptr;
    // fmod keeps the sign of its first argument, so beat -17 in a loop of 16 gives -1 and needs
    // one more loop length to become 15.
    double b = std::fmod (beat, beats);
    if (b < 0.0)
        b += beats;
    constexpr double tolerance = 1e-9;
    // Both borders are moved earlier by the tolerance, so a beat that rounding left just short of
    // 4 already counts as the span starting at 4.
    for (const auto& s : spans)
        if (s.start - tolerance <= b && b < s.start + s.beats - tolerance)
            return &s;
    const ChordSpan* before = nullptr;
    // In a gap the chord before it goes on sounding. This takes the last match in list order, so
    // it relies on the spans being sorted by start. A beat before the first start gets the first
    // span.
    for (const auto& s : spans)
        if (s.start <= b)
            before = &s;
    return before != nullptr ? before : &spans.front();
}

ChordTrack ChordTrack::window (double from, double length) const
{
    ChordTrack out;
    // The key is set before the early return, so even an empty window carries it; its beats then
    // stay 0.
    out.key = key;
    if (spans.empty() || ! (beats > 0.0) || ! (length > 0.0))
        return out;
    out.beats = length;
    constexpr double tolerance = 1e-9;
    // The limit counts pieces read, before merging. A hundred different one-beat chords stop after
    // 64, while beats still gives the full length asked for.
    constexpr int mostPieces = 64;
    double read = std::fmod (from, beats);
    if (read < 0.0)
        read += beats;
    double filled = 0.0;
    for (int pieces = 0; filled < length - tolerance && pieces < mostPieces; ++pieces)
    {
        const ChordSpan* sounding = chordAt (read);
        if (sounding == nullptr)
            break;
        // The piece runs to the end of the sounding span, and the step below of at least the
        // tolerance keeps read moving forward.
        double piece = sounding->start + sounding->beats - read;
        if (! (piece > tolerance))
            piece = tolerance;
        piece = std::min (piece, length - filled);
        // Fetched anew on each pass, because push_back may move the spans.
        auto* last = out.spans.empty() ? nullptr : &out.spans.back();
        // Equal neighbours join, so a 4-beat loop of one chord read for 16 beats gives one span of
        // 16, also across the loop's end. A different bass or quality starts a new span.
        if (last != nullptr && last->root == sounding->root && last->quality == sounding->quality
            && last->bass == sounding->bass)
            last->beats += piece;
        else
            out.spans.push_back ({ filled, piece, sounding->root, sounding->quality, sounding->bass });
        filled += piece;
        // Reading 8 beats from beat 7 of C and G, 4 beats each, takes 1 beat of G, wraps to 0,
        // takes 4 of C and then 3 of G.
        read = std::fmod (read + piece, beats);
    }
    return out;
}

int ChordTrack::period() const noexcept
{
    // Starts are left out of the comparison, since a repeated span necessarily starts later than
    // the first one.
    return shortestPeriod ((int) spans.size(), [this] (int j, int k) {
        const auto& a = spans[(size_t) j];
        const auto& b = spans[(size_t) k];
        return a.root == b.root && a.quality == b.quality && a.bass == b.bass && sameChordBeats (a.beats, b.beats);
    });
}

bool sameProgression (const ChordTrack& a, const ChordTrack& b)
{
    // Beats are compared exactly here, unlike in period. The confidence and source of the key do
    // not count. Equal sizes are settled first, because the loop indexes both lists with one
    // counter.
    if (a.beats != b.beats || a.spans.size() != b.spans.size() || a.key.tonic != b.key.tonic
        || a.key.minor != b.key.minor)
        return false;
    for (size_t i = 0; i < a.spans.size(); ++i)
    {
        const auto &x = a.spans[i], &y = b.spans[i];
        if (x.start != y.start || x.beats != y.beats || x.root != y.root || x.quality != y.quality
            || x.bass != y.bass)
            return false;
    }
    return true;
}

ChordTrack transposeTrack (ChordTrack&& track, int semitones)
{
    const auto move = [semitones] (int32_t& pitchClass) {
        // A negative value marks a missing root, bass or tonic and must stay as it is: -1 moved up
        // by 5 would otherwise turn into E. Adding in 64 bits keeps a huge semitones from
        // overflowing.
        if (pitchClass >= 0)
            pitchClass = wrapPitchClass ((int64_t) pitchClass + semitones);
    };
    for (auto& span : track.spans)
    {
        // A bass only moves with a chord to stand under.
        if (span.root < 0)
            continue;
        move (span.root);
        move (span.bass);
    }
    move (track.key.tonic);
    // The spans are handed over rather than copied, so the caller's track is left moved-from.
    return std::move (track);
}

DegreePart degreesOfBar (const std::vector<Note>& notes, const ChordTrack& window, int32_t pitchRole)
{
    return degreesFromNotes ({ notes, 4.0 }, window, pitchRole);
}

std::vector<Note> renderBar (const DegreePart& part, const ChordTrack& track, double offset, int64_t bar,
                             int32_t pitchRole, const DegreeRenderOptions& options)
{
    constexpr double barBeats = 4.0;
    // Bar 1 with offset 4 reads from beat 0 of the track. A negative start or one past the end is
    // wrapped by window.
    const auto window = track.window (barBeats * (double) bar - offset, barBeats);
    auto notes = renderDegrees (part, window, pitchRole, options).notes;
    // A part may be longer than one bar. Late notes must go before the lengths are cut, or
    // barBeats - n.start would be zero or negative for them. A note at 3.5 of length 2 ends up 0.5
    // long.
    const auto late = [] (const Note& n) { return ! (n.start < barBeats); };
    notes.erase (std::remove_if (notes.begin(), notes.end(), late), notes.end());
    for (auto& n : notes)
        n.length = std::min (n.length, barBeats - n.start);
    return notes;
}

namespace
{
/** The pitch class of a root letter, -1 for any other byte. */
int32_t rootLetter (char c) noexcept
{
    switch (c)
    {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return -1;
    }
}

/** One chord token of a written hearing as a span of 4 beats at `start`;
    false when the token is not a chord. */
bool fakeChord (std::string_view token, double start, ChordSpan& out)
{
    if (token.empty())
        return false;
    // The letter is tested before the accidental is added, since Cb passes through -1 on its way
    // to 11 and is a valid root.
    int32_t root = rootLetter (token[0]);
    if (root < 0)
        return false;
    token.remove_prefix (1);
    if (! token.empty() && (token[0] == '#' || token[0] == 'b'))
    {
        root += token[0] == '#' ? 1 : -1;
        token.remove_prefix (1);
    }
    static constexpr std::string_view words[] = { "",     "m",    "5",     "7",    "maj7", "m7",
                                                  "m9",   "9",    "maj9",  "add9", "madd9", "sus2",
                                                  "sus4", "dim",  "m6",    "6",    "m7b5" };
    // The rest of the token must equal a listed word exactly, so a second accidental, a slash bass
    // or a trailing space is refused. out is written only after this test.
    if (std::find (std::begin (words), std::end (words), token) == std::end (words))
        return false;
    out.start = start;
    out.beats = 4.0;
    out.root = wrapPitchClass (root);
    // The interval lookup works with M, M7 and M9: asked for maj7 it would return the bare root.
    out.quality = token.empty() ? "M" : token == "maj7" ? "M7" : token == "maj9" ? "M9" : std::string (token);
    out.bass = -1;
    return true;
}

/** Calls take with each piece of the text between separators, a separator
    at the very end ending the text; false as soon as a piece is empty or
    take refuses it. */
template <typename Take> bool eachPiece (std::string_view text, char separator, Take&& take)
{
    size_t begin = 0;
    while (true)
    {
        const size_t end = text.find (separator, begin);
        const auto piece = end == std::string_view::npos ? text.substr (begin) : text.substr (begin, end - begin);
        // take has already run for the pieces before a bad one, so the caller must throw away what
        // it collected. Two separators in a row make an empty piece and fail, while a single one
        // at the end is accepted.
        if (piece.empty() || ! take (piece))
            return false;
        if (end == std::string_view::npos || end + 1 == text.size())
            return true;
        begin = end + 1;
    }
}
} // namespace

std::vector<ChordTrack> parseFakeHearing (std::string_view text)
{
    constexpr std::string_view prefix = "fake:";
    // The prefix is optional and removed once; a second one is read as a chord and refused.
    if (text.size() >= prefix.size() && text.substr (0, prefix.size()) == prefix)
        text.remove_prefix (prefix.size());
    std::vector<ChordTrack> tracks;
    if (text.empty())
        return tracks;
    const bool read = eachPiece (text, '|', [&tracks] (std::string_view section) {
        ChordTrack track;
        const bool chords = eachPiece (section, '.', [&track] (std::string_view token) {
            ChordSpan span;
            if (! fakeChord (token, 4.0 * (double) track.spans.size(), span))
                return false;
            track.spans.push_back (std::move (span));
            return true;
        });
        if (! chords)
            return false;
        // There is a first span, because eachPiece succeeds only after at least one accepted
        // piece.
        const auto& first = track.spans.front();
        track.beats = 4.0 * (double) track.spans.size();
        // The first chord sets the key. Its quality is never empty here, and maj7 has already
        // become M7, so a leading small m means minor; dim counts as major.
        track.key = Key { first.root, first.quality[0] == 'm' ? 1 : 0, 0.0f, 3 };
        tracks.push_back (std::move (track));
        return true;
    });
    // One unreadable section discards the good ones before it too.
    if (! read)
        tracks.clear();
    return tracks;
}

std::string chordSymbol (const ChordSpan& span, const Key& key)
{
    if (span.root < 0)
        return "N.C.";
    const bool flats = keyUsesFlats (key);
    std::string_view quality = span.quality;
    if (quality == "M")
        quality = {};
    else if (quality == "M7")
        quality = "maj7";
    else if (quality == "M9")
        quality = "maj9";
    std::string out (spellPitchClass (span.root, flats));
    out += quality;
    // Compared as pitch classes, so bass 15 over root 3 is the root again and gets no slash.
    if (span.bass >= 0 && wrapPitchClass (span.bass) != wrapPitchClass (span.root))
    {
        out += "/";
        out += spellPitchClass (span.bass, flats);
    }
    return out;
}

// Gives a bare fifth the third that the key puts above its root. The chord stays a power chord
// when it has no root, the key has no tonic, the root is outside the key, or the key's fifth above
// the root is not 7 semitones.
ChordSpan settlePowerChord (const ChordSpan& span, const Key& key)
{
    ChordSpan out = span;
    if (span.root < 0 || span.quality != "5" || key.tonic < 0)
        return out;
    const auto& steps = kChordScaleModes[(size_t) keyScaleRow (key)];
    const int32_t tonic = wrapPitchClass (key.tonic);
    const int32_t root = wrapPitchClass (span.root);
    for (size_t f = 0; f < 7; ++f)
    {
        if (wrapPitchClass ((int64_t) tonic + steps[f]) != root)
            continue;
        // Fifth and third are four and two scale steps up, wrapped round the row. D in C major:
        // step 9 is 7 above D, and step 5 is 3 above D, so minor. On B the fifth is F, 6 above,
        // and "5" remains.
        const int32_t fifth = steps[(f + 4) % 7];
        const int32_t third = steps[(f + 2) % 7];
        if (wrapPitchClass ((int64_t) fifth + tonic - root) == 7)
            out.quality = wrapPitchClass ((int64_t) third + tonic - root) == 4 ? "M" : "m";
        break;
    }
    return out;
}

ChordTrack spellProgression (const std::vector<Chord>& chords, const Key& key)
{
    ChordTrack track;
    track.key = key;
    // Chord roots and basses count from the tonic; without one they count from C.
    const int32_t t = key.tonic >= 0 ? wrapPitchClass (key.tonic) : 0;
    double start = 0.0;
    for (const auto& chord : chords)
    {
        // Chords without length are dropped and take no time, so the next one starts where they
        // would have.
        if (chord.beats <= 0)
            continue;
        ChordSpan span;
        span.start = start;
        span.beats = chord.beats;
        span.root = wrapPitchClass ((int64_t) t + chord.root);
        span.quality = chord.quality;
        if (span.quality.empty())
        {
            span.quality = "M";
            // The first triad inside the key wins: major, minor, then diminished. If none fits, M
            // stays. Without a key chordFitsKey accepts anything, so the answer is M.
            for (const char* q : { "M", "m", "dim" })
                if (chordFitsKey (span.root, q, key))
                {
                    span.quality = q;
                    break;
                }
        }
        // The sign is tested before the tonic is added, as a negative bass means none. A negative
        // root, in contrast, is an ordinary distance below the tonic.
        if (chord.bass >= 0)
        {
            const int32_t b = wrapPitchClass ((int64_t) chord.bass + t);
            if (b != span.root)
                span.bass = b;
        }
        start += chord.beats;
        track.spans.push_back (std::move (span));
    }
    track.beats = start;
    return track;
}

std::array<bool, 12> chordPitchMask (int32_t root, std::string_view quality)
{
    std::array<bool, 12> mask {};
    for (const int32_t pc : chordPitchClasses (root, quality))
        mask[(size_t) pc] = true;
    return mask;
}

bool chordFitsKey (int32_t root, std::string_view quality, const Key& key)
{
    if (key.tonic < 0)
        return true;
    std::array<bool, 12> inScale {};
    for (const int32_t step : kChordScaleModes[(size_t) keyScaleRow (key)])
        inScale[(size_t) wrapPitchClass ((int64_t) key.tonic + step)] = true;
    // Tones wrap, so the ninth of Dm9, 2 + 14 = 16, is tested as class 4.
    for (const int32_t i : chordToneIntervals (quality))
        if (! inScale[(size_t) wrapPitchClass ((int64_t) root + i)])
            return false;
    return true;
}

// Adds up four parts: half the chords per four beats beyond one, a quarter for each different
// chord after the first, the share of time outside the key, and the time-weighted colour of the
// qualities. Spans without root or length count nowhere.
float progressionComplexity (const ChordTrack& track)
{
    int n = 0;
    double total = 0.0, outside = 0.0, coloured = 0.0;
    std::set<std::tuple<int32_t, std::string, int32_t>> distinct;
    for (const auto& span : track.spans)
    {
        if (span.root < 0 || ! (span.beats > 0.0))
            continue;
        ++n;
        total += span.beats;
        // The unsettled quality is stored, so D5 and Dm count as two chords although both may be
        // judged as Dm below.
        distinct.emplace (span.root, span.quality, span.bass);
        const ChordSpan settled = settlePowerChord (span, track.key);
        if (! chordFitsKey (settled.root, settled.quality, track.key))
            outside += span.beats;
        coloured += span.beats * qualityWeight (settled.quality);
    }
    if (n == 0 || ! (total > 0.0))
        return 0.0f;
    // Fewer chords than one per four beats give a negative number, raised to 0 below. The lower
    // bound on the divisor covers a track whose beats is 0.
    const double changes = n / std::max (1e-9, 0.25 * track.beats) - 1.0;
    const double result = 0.5 * std::max (0.0, changes) + 0.25 * ((double) distinct.size() - 1.0)
                          + outside / total + coloured / total;
    return (float) result;
}
} // namespace kobu::harmony
