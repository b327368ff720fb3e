#pragma once

#include <cstdint>

namespace kobu::harmony
{
/** The semitones, -5 to +6, that move key A to key B: both are taken to their
    relative minor tonic first, so relative keys (C major, A minor) give 0.
    Tonics are taken modulo 12. */
int32_t keyShift (int32_t tonicA, bool minorA, int32_t tonicB, bool minorB) noexcept;
} // namespace kobu::harmony
