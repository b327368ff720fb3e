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

/** Cookbook second-order high-pass and low-pass at the given Q (1/sqrt 2 for
    Butterworth); the corner is kept within 10 Hz .. 0.49 x sampleRate. */
BiquadCoefs highPassBiquad (float cornerHz, float q, float sampleRate) noexcept;
BiquadCoefs lowPassBiquad (float cornerHz, float q, float sampleRate) noexcept;

/** The squared magnitude of `c` at s = sin^2(w / 2), w the angular frequency
    in radians per sample, in double precision: the cookbook's closed form,
    with the numerator kept at 0 or above and the denominator at 1e-300 or
    above. Any thread. */
double squaredMagnitude (const BiquadCoefs& c, double s) noexcept;
} // namespace kobu::dsp
