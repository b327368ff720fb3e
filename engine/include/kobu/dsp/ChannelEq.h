#pragma once

#include "kobu/dsp/Biquad.h"

namespace kobu::dsp
{
/** A channel's EQ and drive: a resonant 18 dB/octave high-pass and low-pass
    (a state-variable stage plus a one-pole at the same frequency), a peaking
    mid band, optional low and high shelves, then tanh saturation.
    Audio thread only. */
class ChannelEq
{
public:
    struct Spec
    {
        float hpFreq = 20.0f, hpRes = 0.0f, lpFreq = 20000.0f, lpRes = 0.0f;
        float midFreq = 1000.0f, midGainDb = 0.0f, lowGainDb = 0.0f, highGainDb = 0.0f;
    };

    ChannelEq() noexcept;

    /** The filter Q a resonance setting (0..1) gives: 0.5 at 0, 18 at 1. */
    static double qForResonance (float resonance) noexcept;

    /** Moves both edges toward fully open by amount (0..1), evenly in octaves. */
    static Spec opened (const Spec& spec, float amount) noexcept;

    /** Computes every coefficient for these settings; leaves the states
        alone. The settings of the last design are kept, so the same ones
        again (the usual block) cost nothing. */
    void design (const Spec& spec, double sampleRate) noexcept;

    /** design() plus the drive amount (0..1). */
    void configure (const Spec& spec, float drive, double sampleRate) noexcept;

    /** One frame through the filters, in place. */
    void tick (float& left, float& right) noexcept;

    /** A block through the filters and the drive, in place. */
    void processBlock (float* left, float* right, int n) noexcept;

    /** Zeroes the filter states; coefficients and drive stay. */
    void clear() noexcept;

    float driveAmount = 0.0f;
    float preGain = 1.0f;
    float driveNorm = 1.0f;
    bool shelvesOn = false;

private:
    struct Svf
    {
        float a1 = 0, a2 = 0, a3 = 0, k = 2;
    };

    static Svf designSvf (float freq, float res, double sampleRate) noexcept;
    static void biquad (const BiquadCoefs& c, float* z, float& x) noexcept;

    Spec designed;
    double designedRate = 0.0; ///< 0: nothing designed yet
    Svf hp, lp;
    float hpState[8] {}; // per side s1, s2; then per side one-pole last input, last output
    float hpC = 0.0f;
    float lpState[6] {}; // per side s1, s2; then per side one-pole last output
    float lpM = 0.0f;
    BiquadCoefs mid = kIdentityBiquad, lowShelf = kIdentityBiquad, highShelf = kIdentityBiquad;
    float biquadState[12] {};
};
} // namespace kobu::dsp
