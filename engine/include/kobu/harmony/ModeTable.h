#pragma once

// The six modes of briefs, genre sheets and heard keys, and the key
// candidates and seven-note sets of the hearing. Header-only: the theory code
// (which depends on nothing) and the listening code read the same tables.

#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
namespace detail
{
struct ModeRow
{
    std::string_view word;         ///< the word read and written ("harmonic")
    std::string_view displayName;  ///< the word shown ("harmonic minor")
    std::array<int32_t, 7> steps;  ///< semitones above the tonic
    bool minorThird;
};

inline constexpr ModeRow kModes[6] = {
    { "major", "major", { 0, 2, 4, 5, 7, 9, 11 }, false },
    { "minor", "minor", { 0, 2, 3, 5, 7, 8, 10 }, true },
    { "dorian", "dorian", { 0, 2, 3, 5, 7, 9, 10 }, true },
    { "phrygian", "phrygian", { 0, 1, 3, 5, 7, 8, 10 }, true },
    { "mixolydian", "mixolydian", { 0, 2, 4, 5, 7, 9, 10 }, false },
    { "harmonic", "harmonic minor", { 0, 2, 3, 5, 7, 8, 11 }, true },
};
} // namespace detail

inline constexpr int kModeCount = 6;

/** 0..5 for the exact, whole, case-sensitive words "major", "minor",
    "dorian", "phrygian", "mixolydian", "harmonic"; -1 for anything else
    ("harmonic minor" included). */
constexpr int modeIndex (std::string_view word) noexcept
{
    for (int i = 0; i < kModeCount; ++i)
        if (detail::kModes[i].word == word)
            return i;
    return -1;
}

/** The short word of a mode 0..5; the caller passes a valid mode. */
constexpr std::string_view modeWord (int mode) noexcept { return detail::kModes[mode].word; }

/** The shown name of a mode 0..5 ("harmonic minor" for 5); valid mode only. */
constexpr std::string_view modeDisplayName (int mode) noexcept { return detail::kModes[mode].displayName; }

/** The seven steps above the tonic of a mode 0..5; valid mode only. */
constexpr const std::array<int32_t, 7>& modeSteps (int mode) noexcept { return detail::kModes[mode].steps; }

/** True for the modes with a minor third (1, 2, 3, 5); false for any other value. */
constexpr bool modeIsMinor (int mode) noexcept
{
    return mode >= 0 && mode < kModeCount && detail::kModes[mode].minorThird;
}

// The listening code names the same lookups so.
constexpr std::string_view modeShortName (int mode) noexcept { return modeWord (mode); }
constexpr std::string_view modeLongName (int mode) noexcept { return modeDisplayName (mode); }
constexpr bool isMinorMode (int mode) noexcept { return modeIsMinor (mode); }

/** One tonic and mode among the hearing's 72 key candidates. */
struct KeyCandidate
{
    int32_t tonic = 0;
    int32_t mode = 0;
    std::string setId;               ///< "D" + major tonic of the same notes, or "H" + tonic
    std::array<int32_t, 7> pcs {};   ///< ascending
};

/** One of the 24 seven-note sets the candidates fall into. */
struct PitchSet
{
    std::string id;
    std::array<int32_t, 7> pcs {};   ///< ascending
    bool harmonic = false;           ///< a harmonic-minor set ("H…")
    std::vector<int32_t> members;    ///< indices into keyCandidates(), ascending
};

/** The 72 candidates, index tonic × 6 + mode. Built once on first use
    (thread-safe), read-only afterwards. */
inline const std::vector<KeyCandidate>& keyCandidates()
{
    static const std::vector<KeyCandidate> table = [] {
        constexpr int32_t diatonicOffset[5] = { 0, 9, 2, 4, 7 };
        std::vector<KeyCandidate> out;
        out.reserve (72);
        for (int32_t tonic = 0; tonic < 12; ++tonic)
            for (int32_t mode = 0; mode < kModeCount; ++mode)
            {
                KeyCandidate c;
                c.tonic = tonic;
                c.mode = mode;
                c.setId = mode == 5 ? "H" + std::to_string (tonic)
                                    : "D" + std::to_string (wrapPitchClass (tonic - diatonicOffset[mode]));
                for (int i = 0; i < 7; ++i)
                    c.pcs[(size_t) i] = wrapPitchClass (tonic + modeSteps (mode)[(size_t) i]);
                std::sort (c.pcs.begin(), c.pcs.end());
                out.push_back (std::move (c));
            }
        return out;
    }();
    return table;
}

/** The 24 sets in the order the candidates first reach them: D0 D3 D10 D8
    D5 H0 D1 D4 D11 D9 D6 H1 D2 D7 H2 H3 … H11. Built once on first use. */
inline const std::vector<PitchSet>& keySets()
{
    static const std::vector<PitchSet> table = [] {
        std::vector<PitchSet> out;
        const auto& candidates = keyCandidates();
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const auto& c = candidates[i];
            auto it = std::find_if (out.begin(), out.end(), [&] (const PitchSet& s) { return s.id == c.setId; });
            if (it == out.end())
            {
                PitchSet s;
                s.id = c.setId;
                s.pcs = c.pcs;
                s.harmonic = c.setId[0] == 'H';
                out.push_back (std::move (s));
                it = out.end() - 1;
            }
            it->members.push_back ((int32_t) i);
        }
        return out;
    }();
    return table;
}

/** "C major / A minor" for "D0", "D harmonic minor" for "H2"; the empty text
    for an id that is neither. */
inline std::string keySetName (std::string_view id)
{
    if (id.size() < 2 || (id[0] != 'D' && id[0] != 'H'))
        return {};
    int32_t n = 0;
    const auto [end, ec] = std::from_chars (id.data() + 1, id.data() + id.size(), n);
    if (ec != std::errc() || end != id.data() + id.size())
        return {};
    std::string out (pitchClassName (n));
    if (id[0] == 'H')
        return out + " harmonic minor";
    out += " major / ";
    out += pitchClassName ((int64_t) n + 9);
    return out + " minor";
}

// The listening code names the same tables so.
inline const std::vector<PitchSet>& pitchSets() { return keySets(); }
inline std::string setName (std::string_view id) { return keySetName (id); }
} // namespace kobu::harmony
