#pragma once

#include <array>

namespace kobu::dsp
{
/** Normalised biquad coefficients {b0, b1, b2, a1, a2} (a0 = 1). */
using BiquadCoefs = std::array<float, 5>;

inline constexpr BiquadCoefs kIdentityBiquad { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

/** The audio-EQ-cookbook peaking filter, normalised by a0. The centre is
    kept within 10 Hz .. 0.49 x sampleRate; 0 dB gives the identity. */
BiquadCoefs peakingBiquad (float centreHz, float q, float gainDb, float sampleRate) noexcept;

/** Cookbook low and high shelves with shelf slope 1; 0 dB gives the identity. */
BiquadCoefs lowShelfBiquad (float cornerHz, float gainDb, float sampleRate) noexcept;
BiquadCoefs highShelfBiquad (float cornerHz, float gainDb, float sampleRate) noexcept;
} // namespace kobu::dsp
