#pragma once

#include "kobu/dsp/ColourEq.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kobu
{
/** The master reverb: an algorithmic room fed by the summed reverb sends.
    A pre-delay, a four-stage diffuser per channel and a 16-line feedback
    delay tank with slowly modulated, shelf-damped lines, then stereo width
    and the reverb's colour EQ. It returns only the wet signal.

    Audio thread only, apart from prepare():

        reverb.prepare (rate);                  // device start; allocates
        reverb.configure (settings);            // once per block
        for (int i = 0; i < n; ++i)
            reverb.process (inL[i], inR[i], wetL[i], wetR[i]);

    The line lengths come from a fixed-seed generator, so every instance at
    one sample rate sounds the same. Size and pre-delay changes cross-fade
    over 40 ms; decay, damping and width ramp over 256 samples. */
class MasterReverb
{
public:
    struct Settings
    {
        float preDelayMs = 0.0f;   ///< heard pre-delay, used within 0..250 ms
        float size = 0.5f;         ///< 0..1
        float decayMs = 1000.0f;   ///< time to fall by 60 dB, at least 1 ms
        float dampHz = 20000.0f;   ///< damping corner, used within 1..20 kHz; 20 kHz = none
        float width = 1.0f;        ///< 0 (mono) .. 1
        dsp::ColourEqSettings colour;
    };

    static constexpr int kLines = 16;
    static constexpr int kStages = 4;

    /** Device thread, no block running: the line ratios, the buffers and the
        modulators for this rate; then reset. The next configure snaps. */
    void prepare (double sampleRate);

    /** Clears the sound in every line; keeps lengths and coefficients. */
    void reset() noexcept;

    /** Takes this block's settings; call before the block's samples. */
    void configure (const Settings& s) noexcept;

    /** One sample of the summed send in, the wet pair out. */
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    /** Samples since the last input above 1e-6, and since the last value
        above 1e-6 written into the tank (both 2^30 when fresh). */
    int64_t silentInputSamples() const noexcept { return silentInput; }
    int64_t silentTankSamples() const noexcept { return silentTank; }
    /** How long each must stay silent before nothing audible is left: the
        longest path through pre-delay and diffusers, and the longest tank
        line with its modulation. */
    int64_t idleInputThreshold() const noexcept { return idleInputBound; }
    int64_t idleTankThreshold() const noexcept { return idleTankBound; }

    /** Tank line i's length relative to the size scale (0.4 .. 1.65). */
    float lineRatio (int i) const noexcept { return ratios[(std::size_t) i]; }
    /** Tank line i's present length in samples. */
    int lineLengthSamples (int i) const noexcept { return lineLength[(std::size_t) i]; }
    int diffuserLengthSamples (int ch, int stage, int m) const noexcept { return diffuserLength[ch][stage][m]; }
    /** The pre-delay line's part of the heard pre-delay, in samples. */
    int preDelaySamples() const noexcept { return preDelay; }
    int sizeFadeRemaining() const noexcept { return sizeFadeLeft; }

    /** Line i's loss per pass: gain at low and at high frequencies, and the
        one-pole coefficient of the shelf between them (present values). */
    struct LineLoss
    {
        float low, high, coef;
    };
    LineLoss lineLoss (int i) const noexcept
    {
        const auto k = (std::size_t) i;
        return { lowGain[k], highGain[k], dampCoef[k] };
    }

private:
    struct Line
    {
        std::vector<float> data;
        uint32_t mask = 0;
        void size (int bound);
        float& at (uint32_t index) noexcept { return data[index & mask]; }
    };
    using Lengths = std::array<int, kLines>;
    using DiffuserLengths = int[2][kStages][4];

    /** The tank lines read at lengths + wobble samples back, into out. */
    void readTank (const Lengths& lengths, const double* wobble, float* out) noexcept;

    float sampleRate = 48000.0f;
    uint32_t counter = 0;
    bool initialised = false;

    std::array<float, kLines> ratios {};
    float diffuserRatio[2][kStages][4] {};

    Line pre[2];
    int preDelay = 0, previousPreDelay = 0, preDelayFadeLeft = 0;
    Line diffusers[2][kStages][4];
    DiffuserLengths diffuserLength {}, previousDiffuserLength {};
    Line tank[kLines];
    Lengths lineLength {}, previousLineLength {};
    int crossfadeLength = 1920, sizeFadeLeft = 0;

    std::array<float, kLines> lowGain {}, highGain {}, dampCoef {};
    std::array<float, kLines> lowTarget {}, highTarget {}, coefTarget {};
    std::array<float, kLines> lowStep {}, highStep {}, coefStep {};
    std::array<float, kLines> dampState {};
    int coefRampLeft = 0;

    float width = 1.0f, widthTarget = 1.0f, widthStep = 0.0f;
    int widthRampLeft = 0;
    float cachedDecayMs = -1.0f, cachedDampHz = -1.0f;

    std::array<double, kLines> modCos {}, modSin {}, rotCos {}, rotSin {};
    float modDepth = 14.4f;

    int64_t silentInput = int64_t (1) << 30, silentTank = int64_t (1) << 30;
    int64_t idleInputBound = 0, idleTankBound = 0;

    dsp::ColourEqFilter colour;
};
} // namespace kobu
