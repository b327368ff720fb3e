#pragma once

// What the whole-track analysis found in one track that plays as a deck: the
// tempo and how sure it is, a bar grid anchored on a first downbeat, one row
// of measurements per bar, the sections, the cue points and the key. Its text
// is one line of "kobu-track" JSON, version 2.
//
//     const std::string text = kobu::trackAnalysisJson (analysis);
//     if (const auto back = kobu::parseTrackAnalysis (text))
//         startAt = back->barTime (back->firstBar);

#include "kobu/analysis/TrackKey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu
{
/** The analysis of one track. A bar is four beats: bar n starts at
    firstDownbeatSec + n × barSeconds(). Entry k of `bars` is bar number
    firstBar + k; the first entry holds time 0 (its start may lie before 0).
    A record whose bpm is 0 has no bars, sections or cues. The record owns its
    vectors: move it between the analysis and its users. */
struct TrackAnalysis
{
    struct Bar
    {
        double startSec = 0.0;
        float lowDb = 0.0f; ///< mean power below 250 Hz, dB, never below -120
        float midDb = 0.0f; ///< the same from 250 Hz to 4000 Hz
        float highDb = 0.0f; ///< the same from 4000 Hz up
        float loudness = 0.0f; ///< K-weighted, LUFS, never below -120
        float onsets = 0.0f; ///< onsets over all bands, scaled to a whole bar
        float lowOnsets = 0.0f; ///< the same for the low band
        float highOnsets = 0.0f; ///< the same for the high band
        std::array<float, 12> chroma {}; ///< by pitch class, C first; sums to 1, or all 0
    };

    struct TrackPart
    {
        int32_t startBar = 0;
        int32_t bars = 0;
        int32_t label = 0; ///< sections that sound alike share a label
        float strength = 0.0f;
        bool isShort = false;
    };

    struct Cue
    {
        int32_t bar = 0;
        double timeSec = 0.0; ///< firstDownbeatSec + bar × barSeconds()
        int32_t bars = 0;
        int32_t label = 0;
        int32_t repeatOf = -1; ///< index of an earlier cue of the same label, -1 when none
        float strength = 0.0f;
    };

    int32_t v = 2;
    double seconds = 0.0;
    double sampleRate = 0.0;
    double bpm = 0.0; ///< 0 when no tempo was found
    double bpmFitted = 0.0;
    bool bpmSnapped = false;
    double firstDownbeatSec = 0.0;
    double musicStartSec = 0.0;
    int32_t firstBar = 0;
    int32_t phraseBar = 0;
    std::vector<Bar> bars;
    std::vector<TrackPart> parts;
    std::vector<Cue> cues;
    TrackKey key;
    double tempoConfidence = 0.0;
    double octaveMargin = 0.0;
    double downbeatConfidence = 0.0;

    TrackAnalysis () = default;

    /** 240 / bpm when bpm is above 0, else 0. */
    double barSeconds () const noexcept { return bpm > 0.0 ? 240.0 / bpm : 0.0; }

    /** The row of bar number `number`, or null when the record has none. */
    const Bar* bar (int32_t number) const noexcept
    {
        const int64_t index = static_cast<int64_t> (number) - firstBar;
        return index >= 0 && index < static_cast<int64_t> (bars.size ())
            ? &bars[static_cast<std::size_t> (index)]
            : nullptr;
    }

    /** Where bar number `bar` starts on the grid. */
    double barTime (int32_t bar) const noexcept
    {
        return firstDownbeatSec + static_cast<double> (bar) * barSeconds ();
    }
};

/** The record's one-line text, members in their fixed order; "key" only when
    the tonic is 0..11. Numbers carry at most six decimals; non-finite ones
    are null. */
std::string trackAnalysisJson (const TrackAnalysis& analysis);

/** The record of a version-2 "kobu-track" text, or nothing when the text does
    not parse, is of another kind or version, holds one bar, section or cue
    element of the wrong size, or an object in place of one of the three
    lists. Numbers that are missing or not numbers read as 0; integers that
    are not finite or do not fit 32 bits read as their field's default. A key
    that is missing or unusable is worked out from the bars' chroma. */
std::optional<TrackAnalysis> parseTrackAnalysis (std::string_view text);

/** The key of the bars' chroma summed pitch class by pitch class, decided as
    keyFromChroma does. No bars, or bars without chroma, give no key. */
TrackKey keyFromBars (const std::vector<TrackAnalysis::Bar>& bars);
} // namespace kobu
