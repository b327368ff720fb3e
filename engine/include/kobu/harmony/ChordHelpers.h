#pragma once

// Chord helpers that the listening code and the theory code share: a chord's
// pitch classes, the emptiness test of a track, the fit of a pitch-class
// profile to a chord, the weight of a sixteenth, and the chord label and
// roman numeral texts. Header-only so that both can reach them.

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** The chord's distinct pitch classes in table order: none for a negative
    root, the root alone for an empty or unknown quality (root 9 "m7" gives
    9 0 4 7). */
inline std::vector<int32_t> chordPitchClasses (int32_t root, std::string_view quality)
{
    std::vector<int32_t> out;
    if (root < 0)
        return out;
    for (const int32_t interval : qualityIntervals (quality))
    {
        const int32_t pc = wrapPitchClass ((int64_t) root + interval);
        if (std::find (out.begin(), out.end(), pc) == out.end())
            out.push_back (pc);
    }
    if (out.empty())
        out.push_back (wrapPitchClass (root));
    return out;
}

/** True when the track has no length or none of its spans has a root. */
inline bool hasNoChords (const ChordTrack& track) noexcept
{
    if (! (track.beats > 0.0))
        return true;
    return std::none_of (track.spans.begin(), track.spans.end(), [] (const ChordSpan& s) { return s.root >= 0; });
}

/** One candidate chord of the recognisers: a quality and a bias subtracted
    from its score. */
struct ChordTemplate
{
    std::string quality;
    float bias = 0.0f;
};

/** The cosine of a pitch-class profile (bass boosted by 0.35) against the
    chord's flat template, less the bias; -1 for silence or no chord. */
inline double chordFitScore (std::array<double, 12> chroma, int32_t bass, int32_t root, const ChordTemplate& chord)
{
    double norm = 0.0;
    for (const double v : chroma)
        norm += v * v;
    norm = std::sqrt (norm);
    if (norm <= 1e-12)
        return -1.0;
    for (double& v : chroma)
        v /= norm;
    if (bass >= 0)
        chroma[(size_t) wrapPitchClass (bass)] += 0.35;
    double adjusted = 0.0;
    for (const double v : chroma)
        adjusted += v * v;
    adjusted = std::sqrt (adjusted);

    if (root < 0)
        return -1.0;
    std::array<bool, 12> inChord {};
    int count = 0;
    for (const int32_t pc : chordPitchClasses (root, chord.quality))
    {
        inChord[(size_t) pc] = true;
        ++count;
    }
    double sum = 0.0;
    for (size_t pc = 0; pc < 12; ++pc)
        if (inChord[pc])
            sum += chroma[pc];
    return sum / (std::sqrt ((double) count) * adjusted) - chord.bias;
}

/** The weight of a sixteenth by its place in a 16-step bar (index taken
    modulo 16, negatives wrapping up): 1 on the downbeat, 0.75 on beat 3, 0.5
    on beats 2 and 4, 0.25 on the other eighths, 0.12 between. */
constexpr float stepWeight (int64_t step) noexcept
{
    const int64_t k = ((step % 16) + 16) % 16;
    if (k == 0)
        return 1.0f;
    if (k == 8)
        return 0.75f;
    if (k == 4 || k == 12)
        return 0.5f;
    if (k % 2 == 0)
        return 0.25f;
    return 0.12f;
}

constexpr float sixteenthWeight (int64_t step) noexcept { return stepWeight (step); }

/** "N.C." for a negative root; else the sharp root name and the quality,
    "M" shown as nothing (C, Am7, CM7, Csus4, C5). */
inline std::string chordLabel (int32_t root, std::string_view quality)
{
    if (root < 0)
        return "N.C.";
    std::string out (pitchClassName (root));
    if (quality != "M")
        out += quality;
    return out;
}

/** The plain name the log writes for a chord: "N.C." for a negative root;
    else the sharp root name and the quality, "M" (or none) shown as nothing,
    "M7" as "maj7" and "M9" as "maj9" (A#m7, Cmaj9). No bass, never flats. */
inline std::string chordNameSharp (int32_t root, const std::string& quality)
{
    if (root < 0)
        return "N.C.";
    std::string out (pitchClassName (root));
    if (quality == "M7")
        out += "maj7";
    else if (quality == "M9")
        out += "maj9";
    else if (quality != "M")
        out += quality;
    return out;
}

/** The qualities whose degree numeral is written in lower case. */
inline constexpr std::array<std::string_view, 7> minorQualities { "m", "m7", "m9", "madd9", "m6", "dim", "m7b5" };

/** What a degree numeral gets after it for a quality. */
struct QualitySuffix
{
    std::string_view quality, suffix;
};

/** The fifteen qualities that add a suffix to their numeral; the minor
    quality itself shows in the lower-case numeral ("m7" adds only "7").
    Plain triads ("M", "m") are absent and add nothing. */
// clang-format off
inline constexpr std::array<QualitySuffix, 15> qualitySuffixes { {
    { "dim", "°" }, { "m7b5", "ø7" }, { "7", "7" }, { "M7", "maj7" }, { "m7", "7" },
    { "5", "5" }, { "sus2", "sus2" }, { "sus4", "sus4" }, { "add9", "add9" }, { "6", "6" },
    { "m6", "6" }, { "9", "9" }, { "M9", "maj9" }, { "m9", "9" }, { "madd9", "add9" },
} };
// clang-format on

/** True when the quality is one of minorQualities. */
constexpr bool isMinorQuality (std::string_view quality) noexcept
{
    for (const auto q : minorQualities)
        if (q == quality)
            return true;
    return false;
}

/** The suffix of the quality, or nullptr when it adds none. */
constexpr const std::string_view* qualitySuffix (std::string_view quality) noexcept
{
    for (const auto& s : qualitySuffixes)
        if (s.quality == quality)
            return &s.suffix;
    return nullptr;
}

/** The chord as a degree of the key in a mode 0..5 (vi7, IVmaj7, bVII,
    viiø7, iv, bv°); empty when root, tonic or mode is negative, the mode is
    unknown or no neighbouring degree fits. */
inline std::string romanNumeral (int32_t root, std::string_view quality, int32_t tonic, int32_t mode)
{
    if (root < 0 || tonic < 0 || mode < 0 || mode >= kModeCount)
        return {};
    const auto& steps = modeSteps (mode);
    const auto position = [&] (int32_t h) {
        const auto it = std::find (steps.begin(), steps.end(), h);
        return it == steps.end() ? -1 : (int) (it - steps.begin());
    };
    const int32_t h = wrapPitchClass ((int64_t) root - tonic);
    std::string out;
    int t = position (h);
    if (t < 0)
    {
        // Unwrapped on purpose: a degree above B is never the tonic.
        t = position (h + 1);
        out = "b";
        if (t < 0)
        {
            t = position (h - 1);
            out = "#";
        }
        if (t < 0)
            return {};
    }
    constexpr std::string_view upper[7] = { "I", "II", "III", "IV", "V", "VI", "VII" };
    constexpr std::string_view lower[7] = { "i", "ii", "iii", "iv", "v", "vi", "vii" };
    out += isMinorQuality (quality) ? lower[t] : upper[t];
    if (const auto* suffix = qualitySuffix (quality))
        out += *suffix;
    return out;
}
} // namespace kobu::harmony
