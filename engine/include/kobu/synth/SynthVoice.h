#pragma once

#include "kobu/synth/Params.h"
#include "kobu/synth/UnisonOsc.h"
#include "kobu/synth/Wavetables.h"

#include <cstdint>
#include <limits>

namespace kobu::synth
{
/** What every voice of a strip reads for one block: the block's parameter
    values at its start (prev) and end (now), read in between by linear
    interpolation at the control step's offset. Filled by the synth engine
    once per block. */
struct BlockParams
{
    int32_t frames = 1;        ///< the block length, at least 1
    float sampleRate = 48000.0f;
    float pitchPrev = 0.0f;    ///< the strip's pitch offset at the previous block, semitones
    float pitchNow = 0.0f;     ///< and at this one
    float prev[kParamCount] {};
    float now[kParamCount] {}; ///< smoothed, macros applied
    int32_t choices[kParamCount] {}; ///< Integer parameters, macros applied
    int32_t maxUnison = 7;     ///< 4 while the strip is poly, 7 while mono
    double lfo2Phase0 = 0.0;   ///< LFO2 phase in cycles at the block start
    double lfo2Step = 0.0;     ///< LFO2 cycles per sample
};

/** One costly function of a control step with its last input and result:
    the same input again gives the stored result without the call. Control
    steps mostly see the same settings as the step before. */
template <typename Result> struct Remembered
{
    float input = std::numeric_limits<float>::quiet_NaN(); // equal to nothing, so the first call computes
    Result result {};

    template <typename Fn> Result of (float x, Fn&& fn) noexcept
    {
        if (! (x == input))
        {
            input = x;
            result = fn (x);
        }
        return result;
    }
};

/** Stages of the amplitude and modulation envelopes. */
enum VoiceState : uint8_t { VoiceOff = 0, VoiceAttack = 1, VoiceDecay = 2, VoiceRelease = 3 };

/** A modulation shape at a phase 0..1: 0 SINE, 1 TRI (-1 at the cycle start),
    2 SAW (falling), 3 SQR, 4 S&H (one value per cycle, from the cycle count);
    0 for any other shape. */
float lfoValue (int shape, double phase, uint64_t cycles) noexcept;

/** tanh(x) with first-order antiderivative anti-aliasing: the mean of tanh
    between the previous input and x, from ln cosh. prevX and prevF carry the
    previous input and its antiderivative; both are updated. */
float tanhAdaa (float x, float& prevX, float& prevF) noexcept;

/** One note of a SYNTH strip: oscillator 1, oscillator 2, a sub, noise, an
    anti-aliased drive, a 12/24 dB state-variable filter, amplitude,
    modulation and pitch envelopes, a per-voice LFO, glide and a level.
    Modulation runs every 16 samples; coefficients, levels and widths glide
    linearly between control steps. Copyable (the engine copies stolen voices
    into its tail slots). Audio thread only; nothing allocates. */
struct SynthVoice
{
    static constexpr int kControlStep = 16;
    static constexpr int kModeFade = 240;

    uint8_t state = VoiceOff;
    float sampleRate = 48000.0f;
    bool held = false;
    bool live = false;
    int32_t note = 0;      ///< semitones from middle C
    uint64_t age = 0;      ///< the engine's note counter at start or retrigger
    uint32_t generator = 1;
    float velocity = 1.0f;
    bool accent = false;   ///< velocity >= 0.9
    bool firstStep = true;
    float pitch = 0.0f;    ///< the glide's current pitch, semitones
    float pitchTarget = 0.0f;
    float glideCoef = 1.0f;
    float env = 0.0f;
    float attackStep = 0.0f, decayCoef = 0.0f, releaseCoef = 0.0f, sustain = 1.0f;
    float modEnv = 0.0f;
    uint8_t modState = VoiceOff;
    float pitchEnv = 0.0f;
    bool pitchEnvRestart = false;
    double lfo1Phase = 0.0;
    uint64_t lfo1Cycles = 0;
    int32_t fadeLeft = 0, fadeLength = 1;
    UnisonOsc osc1, osc2, sub;
    uint32_t noiseState = 22222;
    float noiseValue = 0.0f;
    float noiseCoef = 0.0f;
    float noiseLevel = 0.0f, noiseLevelStep = 0.0f;
    float driveX[2] {}, driveF[2] {};
    float driveMix = 0.0f, driveMixStep = 0.0f;
    float drivePre = 1.0f, drivePost = 1.0f;
    float stage1[2][2] {};
    float stage2[2][2] {};
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;
    float a1Step = 0.0f, a2Step = 0.0f, a3Step = 0.0f, kStep = 0.0f;
    float modeGain[3] { 1.0f, 0.0f, 0.0f };
    float modeGainStep[3] {};
    int32_t modeFadeLeft = 0;
    int32_t mode = 0;  ///< 0 LP, 1 BP, 2 HP
    int32_t slope = 1; ///< 0 12 dB, 1 24 dB
    float stage2Mix = 1.0f, stage2MixStep = 0.0f;
    int32_t stage2FadeLeft = 0;
    float gain = 0.0f, gainStep = 0.0f;
    int32_t controlLeft = 0;
    float scratchLeft[kControlStep] {}, scratchRight[kControlStep] {};
    // The control step's exponentials, tangents and powers, by their inputs.
    Remembered<float> modDecayCurve, modReleaseCurve, pitchEnvCurve, decayCurve, releaseCurve;
    Remembered<double> osc1Frequency, osc2Frequency, subFrequency;
    Remembered<float> cutoffOctaves, filterWarp, driveLoss;

    /** Back to a free voice. */
    void reset() noexcept { *this = SynthVoice(); }

    /** A new note. With glide the pitch slides from fromPitch over glideMs. */
    void start (int32_t noteIn, float velocityIn, bool liveIn, uint32_t seed, float fromPitch, bool glide,
                float glideMs, const BlockParams& block, uint64_t counter) noexcept;

    /** The same voice plays a new note from where it is: both envelopes rise
        again from their present values; phases, filter and LFO1 continue. */
    void retrigger (int32_t noteIn, float velocityIn, bool liveIn, float glideMs, uint64_t counter) noexcept;

    /** Slides to another note without restarting anything. */
    void legatoTo (int32_t noteIn, bool liveIn, float glideMs) noexcept;

    /** Aims the glide at a note: a jump for glideMs <= 0, otherwise 99% of
        the way in glideMs. */
    void setGlide (int32_t noteIn, float glideMs) noexcept;

    /** The key is up: both envelopes release. */
    void release() noexcept;

    /** A linear fade to silence over samples (a running shorter fade stays). */
    void fadeOut (int samples) noexcept;

    bool isOff() const noexcept { return state == VoiceOff; }
    bool isFading() const noexcept { return fadeLeft > 0; }

    /** Adds samples from..to-1 of the block into left and right; false once
        the voice is Off. */
    bool render (const BlockParams& block, const WavetableStore& store, float* left, float* right, int from,
                 int to) noexcept;

    /** Adds samples from..to-1 of two voices into left and right: the same
        sums, to the bit, as a.render then b.render, with both voices'
        filters side by side in one vector while they take the same path. */
    static void renderPair (SynthVoice& a, SynthVoice& b, const BlockParams& block, const WavetableStore& store,
                            float* left, float* right, int from, int to) noexcept;

private:
    void controlStep (const BlockParams& block, int offset) noexcept;
    // The control step when one is due; false once the voice is Off.
    bool stepIfDue (const BlockParams& block, int offset) noexcept;
    // The oscillators and the noise of the next m samples into the scratch buffers.
    void fillScratch (const WavetableStore& store, int m) noexcept;
    // The scratch buffers through drive, filter and level into left and right.
    bool filterRun (float* left, float* right, int m) noexcept;
    bool driving() const noexcept;
    bool hasBadState() const noexcept;
    // One run of at most a control step from the scratch buffers into left
    // and right (already offset), specialised by what it must do; false when
    // the voice's fade ended in it.
    template <bool Drive, bool SecondStage, int Mode> bool renderRun (float* left, float* right, int m) noexcept;
    template <bool Drive, bool SecondStage> bool renderRunOfMode (float* left, float* right, int m) noexcept;
    template <bool Drive, bool SecondStage, int Mode>
    static void renderPairRun (SynthVoice& a, SynthVoice& b, float* left, float* right, int m) noexcept;
    template <bool Drive, bool SecondStage>
    static void renderPairRunOfMode (SynthVoice& a, SynthVoice& b, float* left, float* right, int m) noexcept;
};
} // namespace kobu::synth
