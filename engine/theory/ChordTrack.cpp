#include "kobu/harmony/ChordTrack.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace kobu::harmony
{
const ChordSpan* ChordTrack::chordAt (double beat) const noexcept
{
    if (spans.empty() || ! (beats > 0.0))
        return nullptr;
    double b = std::fmod (beat, beats);
    if (b < 0.0)
        b += beats;
    constexpr double tolerance = 1e-9;
    for (const auto& s : spans)
        if (s.start - tolerance <= b && b < s.start + s.beats - tolerance)
            return &s;
    const ChordSpan* before = nullptr;
    for (const auto& s : spans)
        if (s.start <= b)
            before = &s;
    return before != nullptr ? before : &spans.front();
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
    if (span.bass >= 0 && wrapPitchClass (span.bass) != wrapPitchClass (span.root))
    {
        out += "/";
        out += spellPitchClass (span.bass, flats);
    }
    return out;
}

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
    const int32_t t = key.tonic >= 0 ? wrapPitchClass (key.tonic) : 0;
    double start = 0.0;
    for (const auto& chord : chords)
    {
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
            for (const char* q : { "M", "m", "dim" })
                if (chordFitsKey (span.root, q, key))
                {
                    span.quality = q;
                    break;
                }
        }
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
    for (const int32_t i : chordToneIntervals (quality))
        if (! inScale[(size_t) wrapPitchClass ((int64_t) root + i)])
            return false;
    return true;
}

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
        distinct.emplace (span.root, span.quality, span.bass);
        const ChordSpan settled = settlePowerChord (span, track.key);
        if (! chordFitsKey (settled.root, settled.quality, track.key))
            outside += span.beats;
        coloured += span.beats * qualityWeight (settled.quality);
    }
    if (n == 0 || ! (total > 0.0))
        return 0.0f;
    const double changes = n / std::max (1e-9, 0.25 * track.beats) - 1.0;
    const double result = 0.5 * std::max (0.0, changes) + 0.25 * ((double) distinct.size() - 1.0)
                          + outside / total + coloured / total;
    return (float) result;
}
} // namespace kobu::harmony
