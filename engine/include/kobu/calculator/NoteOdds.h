#pragma once

// NOTE ODDS: for each chord of a progression, which notes are safe on a
// strong beat, which pass between beats, and which to keep off the beat.

#include "kobu/calculator/Calculator.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu::calculator
{
/** The role of a pitch class over a chord in a scale. */
enum class ToneKind : int32_t
{
    Root = 0,
    Third = 1,    ///< 3 or 4 above the root; a sus note when there is no such tone
    Fifth = 2,
    Seventh = 3,  ///< any other chord tone: sixths and sevenths
    Added = 4,    ///< 2 or 5 above the root beside a real third
    Ninth = 5,
    ScaleTone = 6,
    Avoid = 7,    ///< in the scale, a semitone above a chord tone
    Outside = 8,
};

using ToneWeights = std::array<double, 9>;
inline constexpr ToneWeights kStrongWeights = { 1.0, 0.8, 0.75, 0.45, 0.45, 0.2, 0.06, 0.01, 0.0 };
inline constexpr ToneWeights kWeakWeights = { 0.6, 0.55, 0.55, 0.4, 0.4, 0.35, 0.3, 0.2, 0.02 };

struct ToneOdds
{
    int32_t pitchClass = 0;
    ToneKind kind = ToneKind::Root;
    double p = 0.0;
};

/** One chord stretch with its odds. */
struct ChordOdds
{
    int32_t bar = 1;
    int32_t startBeat = 0;
    int32_t endBeat = 0;  ///< one past the last beat
    int32_t root = 0;
    std::string quality;
    int32_t bass = -1;
    std::vector<int32_t> pitchClasses;
    std::string symbol;
    std::string numeral;
    std::vector<ToneOdds> strong;
    std::vector<ToneOdds> weak;
};

/** One line per chord stretch of the track, in time order. */
std::vector<std::string> oddsLinesOf (const harmony::ChordTrack& track, const harmony::Scale& scale);

/** Beats of one chord within one bar as stretches; chordless beats lengthen
    the stretch before them. */
std::vector<ChordOdds> chordSegments (const std::vector<BeatChord>& beats);

ToneKind toneKind (int pitchClass, int32_t root, const std::vector<int32_t>& chordPitchClasses,
                   const harmony::Scale& scale);

/** The twelve pitch classes' odds under the weights, most likely first; the
    ones of no weight are left out. */
std::vector<ToneOdds> toneOdds (int32_t root, const std::vector<int32_t>& chordPitchClasses,
                                const harmony::Scale& scale, const ToneWeights& weights);

/** "D(9)", "G(7)", "E". */
std::string toneLabel (const ToneOdds& entry, int32_t root);

/** "bar 2 (beats 1–2) · Am7 (vi7) strong: A 31% · … | weak: D F | avoid: F on the beat". */
std::string oddsLine (const ChordOdds& segment);
} // namespace kobu::calculator
