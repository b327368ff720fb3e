#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string_view>

namespace kobu::harmony
{
/** Brings any integer into the pitch classes 0..11 (C = 0), negative values
    included: ((x mod 12) + 12) mod 12 with the truncating remainder. */
constexpr int32_t wrapPitchClass (int64_t x) noexcept
{
    return static_cast<int32_t> (((x % 12) + 12) % 12);
}

/** The sharp name of wrapped(pc): "C", "C#", ... "B" (-1 is "B", 14 "D"). */
constexpr std::string_view pitchClassName (int64_t pc) noexcept
{
    constexpr std::string_view names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[wrapPitchClass (pc)];
}

/** How much each pitch class of some notes sounds: length times loudness
    summed per class, a velocity under 0.05 counting as 0.05 so that a soft
    note still weighs. Notes are anything with pitch, length and velocity. */
template <typename Notes> std::array<double, 12> pitchClassWeights (const Notes& notes)
{
    std::array<double, 12> weights {};
    for (const auto& n : notes)
        weights[static_cast<std::size_t> (wrapPitchClass (n.pitch))]
            += std::max (static_cast<double> (n.velocity), 0.05) * std::max (static_cast<double> (n.length), 0.0);
    return weights;
}

/** True when one pitch class holds nine tenths of the weight or more: one
    note, whatever octaves or faint neighbours ring with it, which says
    nothing of a mode. False for no weight at all. */
inline bool holdsOnePitchClass (const std::array<double, 12>& weights) noexcept
{
    const double total = std::accumulate (weights.begin (), weights.end (), 0.0);
    return total > 0.0 && *std::max_element (weights.begin (), weights.end ()) >= 0.9 * total;
}
} // namespace kobu::harmony
