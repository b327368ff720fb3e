#pragma once

#include "kobu/dsp/Biquad.h"
#include "kobu/dsp/Dynamics.h"
#include "kobu/fx/Rack.h"

#include <cstdint>
#include <vector>

namespace kobu::fx
{
class Tune;

/** The per-sample blend of a block: rises linearly from the previous block's
    mix to this block's, reaching it on the last sample. */
struct MixRamp
{
    float from = 1.0f;
    float to = 1.0f;
    int count = 1;

    /** The mix at sample i (0-based) of the block. */
    float at (int i) const noexcept
    {
        return from == to ? to : from + (to - from) * (float) (i + 1) / (float) count;
    }
};

/** The state an insert chain keeps for one physical slot. Every kind's state
    is here; only the current kind's is used. Audio thread only, sized by
    RackState::prepare. */
struct Unit
{
    int32_t kind = FxNone; ///< the kind being run; follows the slot only after fading out
    float fade = 0.0f;     ///< wet share, 0..1
    float params[8] {};    ///< this block's clamped, smoothed parameters; frozen while fading out
    float prevMix = 1.0f;  ///< the previous block's mix

    // COMP
    dsp::Dynamics comp;

    // EQ8
    struct Band
    {
        float designedGain = 0.0f;
        dsp::BiquadCoefs c = dsp::kIdentityBiquad;
        float s1[2] {}, s2[2] {};
    };
    Band bands[8];

    // FLANGER, DOUBLER (the lines) and PHASER (the first phase)
    std::vector<float> delayLeft, delayRight;
    int32_t writeIndex = 0;
    double phase1 = 0.0, phase2 = 0.0;

    // PHASER: six first-order all-pass stages per channel
    struct AllPass
    {
        float x1 = 0.0f, y1 = 0.0f;
    };
    AllPass stages[2][6];
    float lastOut[2] {};

    // CRUSHER
    float heldLeft = 0.0f, heldRight = 0.0f;
    double holdCounter = 1e9;

    // TUNE
    Tune* tune = nullptr;
    int32_t tuneInputFade = 0;
};

/** Zeroes the processing state of every kind (envelope, filter states and
    designed gains, delay lines, phases, held samples); the next CRUSHER
    sample takes a hold at once. Leaves kind, fade, parameters and the TUNE
    instance alone. */
void resetUnitState (Unit& u) noexcept;

/** The six kinds' block processing. Each reads n samples of `in`, writes n
    samples of `wet` (which must not alias `in`) and, for kinds with a MIX,
    blends with `mix`. `p` are the eight clamped parameters of the block.
    Audio thread; no allocation. */
struct UnitIo
{
    const float* inL;
    const float* inR;
    float* wetL;
    float* wetR;
    int n;
};

/** Soft-knee compressor; returns the meter: the gain reduction in dB (<= 0). */
float processComp (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept;

/** Eight bands in series (low shelf, six peaks, high shelf); bands at 0 dB
    are not run. No mix. */
void processEq8 (Unit& u, const float* p, double sampleRate, const UnitIo& io) noexcept;

/** The frequency band i (0..7) is designed at for this sample rate. */
float eq8BandHz (int band, double sampleRate) noexcept;

void processFlanger (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept;
void processPhaser (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept;
void processCrusher (Unit& u, const float* p, const UnitIo& io, MixRamp mix) noexcept;

/** Two detuned, delayed voices added to the whole dry signal; MIX is the
    voices' level, not a dry/wet blend. */
void processDoubler (Unit& u, const float* p, double sampleRate, const UnitIo& io, MixRamp mix) noexcept;

/** Linear read of a delay line at a fractional position (wrapped into it). */
float readDelay (const std::vector<float>& line, double position) noexcept;
} // namespace kobu::fx
