#pragma once

#include "kobu/synth/Wavetables.h"

#include <cstdint>

namespace kobu::synth
{
/** Waveforms of the oscillators' shape choice. */
enum OscShape : int32_t { ShapeSaw = 0, ShapeSquare = 1, ShapeTriangle = 2, ShapeSine = 3, ShapeWavetable = 4 };

/** What a voice hands an oscillator at each 16-sample control step. */
struct OscSettings
{
    int32_t shape = ShapeSaw;
    int32_t bank = 0;
    int32_t unison = 1;      ///< already limited by the voice (4 poly, 7 mono)
    float position = 0.0f;   ///< wavetable position 0..1 (frame 0 to frame 7)
    float pulseWidth = 0.5f; ///< SQR width as a fraction of the cycle
    float detune = 0.0f;     ///< 1 puts the outer copies 50 cents off
    float spread = 0.0f;     ///< 1 puts the outer copies hard left and right
    float level = 0.0f;
    double frequency = 0.0;  ///< cycles per sample, already clamped to 1e-7..0.45
    bool resetPhases = false;
};

/** The tables one waveform reads: A, and B for the upper wavetable frame. */
struct WaveSource
{
    int32_t kind = ShapeSaw;
    const float* a = nullptr;
    const float* b = nullptr;
};

/** The tables of a shape, bank, band-limited level and wavetable frame (the
    lower of the two frames a WT oscillator morphs between). Indices must be
    in range. */
WaveSource selectTables (const WavetableStore& store, int shape, int bank, int level, int frame) noexcept;

/** The voice's number generator: one LCG step. */
inline uint32_t nextRandom (uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return state;
}

/** A band-limited wavetable oscillator with up to seven detuned, panned
    copies. A voice configures it once per 16-sample control step (every
    setting then glides linearly across the step) and asks it to add runs of
    samples into its buffers. Level, shape and bank changes cross-fade
    between the old and the new table; unison changes fade each copy's gain.
    Audio thread only; nothing allocates. */
struct UnisonOsc
{
    static constexpr int kMaxCopies = 7;
    static constexpr int kUnisonFade = 240;
    static constexpr int kShapeFade = 240;
    static constexpr int kLevelFade = 16;
    static constexpr int kControlStep = 16;

    uint32_t phases[kMaxCopies] {}; ///< 2^32 is one cycle
    float amps[kMaxCopies] {};
    float ampSteps[kMaxCopies] {};
    float ratios[kMaxCopies] {};
    float panLeft[kMaxCopies] {};
    float panRight[kMaxCopies] {};
    int32_t activeCount = 0; ///< copies rendered now
    int32_t targetCount = 0; ///< copies asked for
    int32_t fadeLeft = 0;    ///< samples left of a unison fade
    int32_t shape = 0;
    int32_t bank = 0;
    int32_t level = 0;
    int32_t prevShape = 0, prevBank = 0, prevLevel = 0;
    int32_t xfadeLeft = 0;
    int32_t xfadeLength = 1;
    double increment = 0.0; ///< cycles per sample
    double incrementStep = 0.0;
    float gain = 0.0f;
    float gainStep = 0.0f;
    float pulseWidth = 0.5f;
    float pulseWidthStep = 0.0f;
    float morph = 0.0f;
    float morphStep = 0.0f;
    int32_t frame = 0;
    float lastDetune = -1.0f, lastSpread = -1.0f;
    double levelFrequency = -1.0; ///< the frequency and top ratio the level was found for
    float levelRatio = -1.0f;
    int32_t levelOfFrequency = 0;

    /** Sets the targets of the next 16 samples. firstStep (a new voice) sets
        them at once with no glide and no cross-fade. */
    void configure (const OscSettings& s, bool firstStep, uint32_t& generator) noexcept;

    /** Starts a change to count copies (1..7): a fresh oscillator takes it at
        once; otherwise every copy's gain fades to 1/sqrt(count) (removed
        copies to 0) over 240 samples. New copies start at phase 0 when
        resetPhases is set, else at a scattered phase. */
    void setUnison (int count, bool resetPhases, uint32_t& generator) noexcept;

    /** Ends a unison change: the gains land and removed copies stop. */
    void settleUnison() noexcept;

    /** Adds frames samples into left and right. */
    void render (const WavetableStore& store, float* left, float* right, int frames) noexcept;

    /** The band-limited level for a frequency in cycles per sample whose
        highest copy plays at ratio r: the first level whose top partial stays
        at or below 0.55 of the sample rate (9 at most). */
    static int levelFor (double frequency, double ratio) noexcept;

private:
    template <bool CrossFade, typename Wave>
    void renderLoop (Wave&& wave, float* left, float* right, int frames, uint32_t* ph, uint32_t* inc,
                     const int32_t* incStep, float* gl, float* gr) noexcept;
    template <int Kind>
    void renderCopies (const WaveSource& source, float* left, float* right, int frames, uint32_t* ph, uint32_t* inc,
                       const int32_t* incStep, const float* gl, const float* gr) noexcept;
    void advanceCommon() noexcept;
    void copyGains (float* gl, float* gr) const noexcept;
};
} // namespace kobu::synth
