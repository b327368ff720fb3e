#pragma once

#include <cstdint>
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
} // namespace kobu::harmony
