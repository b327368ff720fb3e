/*
 * Turns a note into stereo samples added to the caller's buffers. Note events such as start() and
 * release() set states and targets without making sound. render() cuts its range into runs that
 * end at control steps: controlStep() turns block parameters, envelopes and LFOs into targets and
 * per-sample ramps, fillScratch() mixes the oscillators and noise, and filterRun() takes the
 * result through drive, filter and level. renderPair() does this for two voices, in one vector
 * while their paths agree. controlLeft, the samples left to a voice's next control step, survives
 * between calls and bounds each run.
 */
#include "kobu/synth/SynthVoice.h"

#include "kobu/dsp/LogCosh.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Where this stays undefined, the later #if reads it as 0 and the lanes are built from plain
// arrays instead.
#define KOBU_VOICE_SSE2 1
#endif

// The filter's per-sample steps must sit inside the run's loop.
#if defined(__GNUC__)
#define KOBU_INNER inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
#define KOBU_INNER __forceinline
#else
#define KOBU_INNER inline
#endif

namespace kobu::synth
{
namespace
{
constexpr float kLn2 = 0.69314718f;
constexpr float kOnePercent = 0.21739131f; // 1/4.6: e^-4.6 is about 1% of the way left
constexpr double kMiddleC = 261.6255798339844;
constexpr double kPi = 3.14159265358979323846;

// Zero counts as positive, so the result is never 0.
inline float signOf (float x) noexcept { return x < 0.0f ? -1.0f : 1.0f; }

inline float mix64 (uint64_t x) noexcept
{
    // The top 24 bits of the product become a value from -1 up to just below 1. Equal inputs give
    // equal outputs, so a held random value can be worked out again at each step without being
    // stored.
    const uint64_t y = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9ull;
    return (float) ((double) (y >> 40) * (1.0 / 8388608.0) - 1.0);
}

inline double oscFrequency (float semitones, float sr) noexcept
{
    // The result is in cycles per sample, with pitch 0 at middle C: at 48 kHz, pitch 12 gives
    // 523.25 / 48000, about 0.0109. The upper clamp keeps very high pitches below half the sample
    // rate.
    const double f = std::exp2 ((double) semitones / 12.0) * kMiddleC / (double) sr;
    return std::clamp (f, 1e-7, 0.45);
}

inline bool finite (float x) noexcept { return std::isfinite (x); }
} // namespace

float lfoValue (int shape, double phase, uint64_t cycles) noexcept
{
    // Expects a phase from 0 up to 1. Shape 1 starts at -1 and peaks at phase 0.5, shape 2 falls
    // from 1 towards -1, and shape 4 ignores the phase and holds one value per cycle count.
    switch (shape)
    {
        case 0: return (float) std::sin (2.0 * kPi * phase);
        case 1: return (float) (1.0 - 4.0 * std::abs (phase - 0.5));
        case 2: return (float) (1.0 - 2.0 * phase);
        case 3: return phase < 0.5 ? 1.0f : -1.0f;
        case 4: return mix64 (cycles * 0x9E3779B97F4A7C15ull);
        default: return 0.0f;
    }
}

float tanhAdaa (float x, float& prevX, float& prevF) noexcept
{
    // Far from zero log cosh x is |x| - ln 2 and tanh is close to 1 in size, so both come without
    // a table. The signs must agree: a jump from -9 to 9 averages to about 0, not to 1.
    if (std::abs (x) >= 9.0f && std::abs (prevX) >= 9.0f && (x < 0.0f) == (prevX < 0.0f))
    {
        prevX = x;
        prevF = std::abs (x) - kLn2;
        return signOf (x);
    }
    const float F = dsp::logCosh (x);
    float y;
    // The output is the mean of tanh between the last input and this one, taken from its
    // antiderivative log cosh, which reduces aliasing. From 0 to 1 it gives 0.434, where tanh (1)
    // would be 0.762. When the inputs nearly coincide the division would magnify rounding error,
    // so tanh of their midpoint is used.
    if (std::abs (x - prevX) >= 0.01f)
        y = (F - prevF) / (x - prevX);
    else
    {
        const float m = 0.5f * (x + prevX);
        y = std::abs (m) >= 9.0f ? signOf (m) : signOf (m) * dsp::tanhFromTable (std::abs (m));
    }
    // prevF has to remain log cosh of prevX, because the next quotient takes its difference from
    // this pair.
    prevX = x;
    prevF = F;
    return y;
}

void SynthVoice::start (int32_t noteIn, float velocityIn, bool liveIn, uint32_t seed, float fromPitch, bool glide,
                        float glideMs, const BlockParams& block, uint64_t counter) noexcept
{
    // The reset comes first because it would undo what follows, and sampleRate is set before
    // retrigger() because setGlide() needs it. Setting the lowest bit keeps the generator from
    // being 0, even for seed 0.
    reset();
    sampleRate = block.sampleRate;
    generator = seed | 1u;
    noiseState = 12345u - seed * 1640531535u;
    pitch = fromPitch;
    // From here a new note is a retrigger of a fresh voice; without a glide
    // the pitch jumps to the note.
    retrigger (noteIn, velocityIn, liveIn, glide ? glideMs : 0.0f, counter);
}

void SynthVoice::retrigger (int32_t noteIn, float velocityIn, bool liveIn, float glideMs, uint64_t counter) noexcept
{
    // The envelope levels are not touched, so the attack of a sounding voice climbs from where it
    // stands instead of jumping to 0. The pitch envelope does start over, at the next control
    // step.
    age = counter;
    note = noteIn;
    state = VoiceAttack;
    modState = VoiceAttack;
    held = true;
    live = liveIn;
    pitchEnvRestart = true;
    velocity = std::clamp (velocityIn, 0.0f, 1.0f);
    accent = velocity >= 0.9f;
    setGlide (noteIn, glideMs);
}

void SynthVoice::legatoTo (int32_t noteIn, bool liveIn, float glideMs) noexcept
{
    // Envelope states, velocity, accent and age stay as they are, so only the pitch moves to the
    // new note. A voice already in release goes on releasing.
    held = true;
    live = liveIn;
    note = noteIn;
    setGlide (noteIn, glideMs);
}

void SynthVoice::setGlide (int32_t noteIn, float glideMs) noexcept
{
    pitchTarget = (float) noteIn;
    if (glideMs <= 0.0f)
    {
        pitch = (float) noteIn;
        glideCoef = 1.0f;
        return;
    }
    // This is the share of the remaining distance covered per control step. At 48 kHz a 100 ms
    // glide is 4800 samples, which gives 1 - e^(-16 / 1043.5), about 0.0152; after 300 steps about
    // 1% of the way is left. The literal 16, here and in controlStep(), counts samples between
    // control steps and has to agree with kControlStep.
    glideCoef = 1.0f - std::exp (-16.0f / std::max (1.0f, glideMs * 0.001f * sampleRate * kOnePercent));
}

void SynthVoice::release() noexcept
{
    held = false;
    // The test keeps a late note-off from putting a finished voice back into release.
    if (state != VoiceOff)
        state = VoiceRelease;
    if (modState != VoiceOff)
        modState = VoiceRelease;
}

void SynthVoice::fadeOut (int samples) noexcept
{
    if (state == VoiceOff)
        return;
    held = false;
    samples = std::max (samples, 1);
    // A fade under way is replaced only by a shorter one, so a second request cannot prolong it.
    if (fadeLeft > 0 && samples >= fadeLeft)
        return;
    // The new fade takes over at the gain already reached. With 50 of 100 samples left and 10
    // requested, x is 0.5 and the length becomes 20, so the gain goes on from 10/20 and still ends
    // after 10 samples. The length is never below the samples left, which keeps the gain at or
    // below 1.
    const float x = fadeLeft > 0 ? (float) fadeLeft / (float) fadeLength : 1.0f;
    fadeLeft = samples;
    fadeLength = std::max (samples, (int) std::floor ((float) samples / std::max (1e-6f, x)));
}

bool SynthVoice::hasBadState() const noexcept
{
    // The filter feeds its states back into themselves, so a NaN there would never die out.
    // stepIfDue() asks after each control step and resets the voice if one is found.
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 2; ++s)
            if (! finite (stage1[ch][s]) || ! finite (stage2[ch][s]))
                return true;
    return ! finite (env) || ! finite (pitch) || ! finite (a1);
}

void SynthVoice::controlStep (const BlockParams& b, int offset) noexcept
{
    using namespace param;
    // offset counts samples from the start of the block, so frames must be above 0. Continuous
    // parameters are read on a straight line from the last block's value to this one's: at offset
    // 64 of 256 a quarter of the change has happened. Choices are integers and switch at once.
    const float w = (float) offset / (float) b.frames;
    auto P = [&] (int id) { return b.prev[id] + (b.now[id] - b.prev[id]) * w; };
    auto C = [&] (int id) { return b.choices[id]; };
    const float sr = sampleRate;

    // 1. glide
    pitch += (pitchTarget - pitch) * glideCoef;
    // The approach is exponential, so this snap is what ends the glide exactly on the note.
    if (std::abs (pitchTarget - pitch) < 1e-4f)
        pitch = pitchTarget;

    // 2. accent
    const float A = accent ? P (vAccent) : 0.0f;

    // 3. the modulation envelope follows the amplitude envelope's settings
    if (modState == VoiceAttack)
    {
        // The attack is a straight rise: 10 ms at 48 kHz is 480 samples, so each control step adds
        // 1/30.
        modEnv += 16.0f / std::max (1.0f, P (ampAtt) * 0.001f * sr);
        if (modEnv >= 1.0f)
        {
            modEnv = 1.0f;
            modState = VoiceDecay;
        }
    }
    else if (modState == VoiceDecay)
    {
        // The distance to the sustain level shrinks by the same factor each step, so moving the
        // sustain parameter bends the decay towards the new level without a jump. A full accent of
        // 1 halves the decay time.
        const float S = P (ampSus);
        const float curve = modDecayCurve.of (-16.0f / std::max (1.0f, P (ampDec) * (1.0f - A / 2.0f) * 0.001f * sr * kOnePercent),
                                              [] (float x) { return std::exp (x); });
        modEnv = S + (modEnv - S) * curve;
    }
    else if (modState == VoiceRelease)
        modEnv *= modReleaseCurve.of (-16.0f / std::max (1.0f, P (ampRel) * 0.001f * sr * kOnePercent),
                                      [] (float x) { return std::exp (x); });

    // 4. pitch envelope
    if (pitchEnvRestart)
    {
        // A new note replaces what is left of the old pitch envelope instead of adding to it. From
        // here the offset dies away towards 0.
        pitchEnv = P (peAmt);
        pitchEnvRestart = false;
    }
    else
        pitchEnv *= pitchEnvCurve.of (-16.0f / std::max (1.0f, P (peDec) * 0.001f * sr * kOnePercent),
                                      [] (float x) { return std::exp (x); });

    // 5. LFO1, per voice; its sample-and-hold is seeded by the voice's age
    lfo1Phase += (double) P (l1Rate) * 16.0 / (double) sr;
    // The phase advances even when no amount uses the LFO, so one turned up later joins where it
    // would have been. At 6 Hz and 48 kHz a step adds 0.002, or 500 steps per cycle. A fast rate
    // can pass several cycles in one step, so the whole part is counted, not assumed to be 1.
    if (lfo1Phase >= 1.0)
    {
        const double whole = std::floor (lfo1Phase);
        lfo1Cycles += (uint64_t) whole;
        lfo1Phase -= whole;
    }
    // An LFO that no amount reads is not worked out: it would only be multiplied by 0.
    const int l1s = C (l1Shape);
    // The amounts tested below must cover each place where L1 is used, or a new use would read 0.
    float L1 = 0.0f;
    if (P (l1Pitch) != 0.0f || P (l1Wt) != 0.0f || P (l1Cut) != 0.0f)
        L1 = l1s == 4 ? mix64 (age * 0x360E611891144D9Bull + lfo1Cycles * 0x9E3779B97F4A7C15ull)
                      : lfoValue (l1s, lfo1Phase, lfo1Cycles);

    // 6. LFO2, shared by the strip's voices
    float L2 = 0.0f;
    if (P (l2Pitch) != 0.0f || P (l2Wt) != 0.0f || P (l2Cut) != 0.0f || P (l2Amp) != 0.0f)
    {
        // The phase comes from the block and the offset alone, so voices stepping at the same
        // offset get the same value. The whole part serves as the cycle count of shape 4; it is
        // cast through int64_t because converting a negative double straight to an unsigned type
        // is undefined.
        const double p2 = b.lfo2Phase0 + (double) offset * b.lfo2Step;
        const double p2Whole = std::floor (p2);
        L2 = lfoValue (C (l2Shape), p2 - p2Whole, (uint64_t) (int64_t) p2Whole);
    }

    // 7. pitches; oscillator 2's parameters sit 12 ids after oscillator 1's
    const float stripPitch = b.pitchPrev + (b.pitchNow - b.pitchPrev) * w;
    // All terms are in semitones and reach both main oscillators.
    const float base = stripPitch + pitch + pitchEnv + P (l1Pitch) * L1 + P (l2Pitch) * L2;
    auto oscPitch = [&] (int first) {
        // The ids are found by their distance from the first, so their order is part of this code.
        // With choices 1 and 7 and a fine value of 50, the oscillator sits 12 + 7 + 0.5 semitones
        // above base.
        return 12.0f * (float) C (first + 4) + base + (float) C (first + 5) + P (first + 6) / 100.0f;
    };
    const float pitch1 = oscPitch (o1Shape);
    // The sub follows oscillator 1 with its tuning included, a whole number of octaves below.
    const float pitchSub = pitch1 - 12.0f * (float) C (subOct);

    // 8. wavetable modulation
    const float W = P (l1Wt) * L1 + P (e2Wt) * modEnv + P (l2Wt) * L2;

    // 9. oscillators
    auto mainOsc = [&] (int first, double frequency) {
        OscSettings s;
        // Shape and bank are clamped because they select among fixed sets, and unison is held to
        // the block's limit.
        s.shape = std::clamp (C (first), 0, 4);
        s.bank = std::clamp (C (first + 1), 0, WavetableStore::kBanks - 1);
        s.position = P (first + 2) + W;
        s.pulseWidth = P (first + 3);
        s.level = P (first + 7);
        s.unison = std::min (C (first + 8), b.maxUnison);
        s.detune = P (first + 9);
        s.spread = P (first + 10);
        s.resetPhases = C (first + 11) != 0;
        s.frequency = frequency;
        return s;
    };
    const auto frequencyOf = [sr] (float semitones) { return oscFrequency (semitones, sr); };
    const OscSettings s1 = mainOsc (o1Shape, osc1Frequency.of (pitch1, frequencyOf));
    osc1.configure (s1, firstStep, generator);
    osc2.configure (mainOsc (o2Shape, osc2Frequency.of (oscPitch (o2Shape), frequencyOf)), firstStep, generator);

    OscSettings ss;
    ss.shape = C (subShape) == 0 ? ShapeSine : ShapeSquare;
    ss.level = P (subLevel);
    ss.frequency = subFrequency.of (pitchSub, frequencyOf);
    ss.resetPhases = s1.resetPhases;
    sub.configure (ss, firstStep, generator);

    // 10. noise
    const float color = P (noiseColor);
    // This is the coefficient of a one-pole low-pass: color 0 gives 1 and passes white noise
    // unchanged, color 1 gives 0.05 and a much darker sound, with the level raised up to three
    // times alongside.
    noiseCoef = 1.0f - 0.95f * color;
    const float noiseTarget = P (noiseLevel) * (1.0f + 2.0f * color);
    if (firstStep)
    {
        noiseLevel = noiseTarget;
        noiseLevelStep = 0.0f;
    }
    else
        noiseLevelStep = (noiseTarget - noiseLevel) / (float) kControlStep;

    // 11. filter
    const float E = std::clamp (P (fltEnv) * 7.0f * modEnv * (1.0f + A) + P (fltKey) * pitch1 / 12.0f
                                    + P (l1Cut) * 4.0f * L1 + P (l2Cut) * 4.0f * L2
                                    + P (fltVel) * 3.0f * (velocity - 1.0f),
                                -16.0f, 16.0f);
    // The floor keeps the upper limit below at 450 Hz or more, so it cannot fall under the lower
    // one, which std::clamp does not allow.
    const float S = std::max (1000.0f, sr);
    // E is in octaves. A cutoff of 1000 Hz with fltEnv at 0.5 and a full modulation envelope is
    // raised by 3.5 octaves to about 11300 Hz, if nothing else modulates it. Stopping at 0.45 of
    // the sample rate keeps the tangent below at about 6.3, clear of its pole at one half.
    const float fc = std::clamp (P (fltCutoff) * cutoffOctaves.of (E, [] (float e) { return std::exp2 (e); }), 5.0f,
                                 0.45f * S);
    const float g = filterWarp.of (fc, [S] (float f) { return (float) std::tan (kPi * (double) f / (double) S); });
    // Resonance 1 would bring the damping to 0 and let the filter ring without end; 0.02 leaves a
    // little.
    const float newK = std::max (0.02f, 2.0f - 2.0f * std::clamp (P (fltReso), 0.0f, 1.0f));
    // These three solve the filter's feedback loop in advance, so svf() needs no division per
    // sample.
    const float newA1 = 1.0f / (1.0f + g * (g + newK));
    const float newA2 = g * newA1;
    const float newA3 = g * newA2;

    // 12. drive
    const float d = P (fltDrive);
    // Full drive multiplies the input by 16 and the output by 16^-0.3, about 0.44. These two
    // change at each control step at once, while the mix of dry and driven signal glides.
    drivePre = 1.0f + 15.0f * d;
    drivePost = driveLoss.of (drivePre, [] (float pre) { return std::pow (pre, -0.3f); });

    // 13. filter type and slope
    const int newMode = std::clamp (C (fltType), 0, 2);
    const int newSlope = std::clamp (C (fltSlope), 0, 1);

    // 14. level
    const float G = 0.5f * P (vLevel) * (1.0f - P (vVel) * (1.0f - velocity)) * (1.0f + A / 2.0f)
                  * (1.0f - P (l2Amp) * 0.5f * (1.0f - L2));

    // 15. amplitude envelope; the accent leaves its decay alone
    attackStep = 1.0f / std::max (1.0f, P (ampAtt) * 0.001f * sr);
    // The amplitude envelope advances per sample, so the exponent holds -1 where the per-step
    // envelopes above hold -16.
    decayCoef = decayCurve.of (-1.0f / std::max (1.0f, P (ampDec) * 0.001f * sr * kOnePercent),
                               [] (float x) { return std::exp (x); });
    releaseCoef = releaseCurve.of (-1.0f / std::max (1.0f, P (ampRel) * 0.001f * sr * kOnePercent),
                                   [] (float x) { return std::exp (x); });
    sustain = P (ampSus);

    // A voice's first step has nothing to glide from. Everything takes its target at once with
    // ramps of 0; otherwise the note would open with a sweep from whatever the fields held.
    if (firstStep)
    {
        // 16.
        a1 = newA1;
        a2 = newA2;
        a3 = newA3;
        k = newK;
        a1Step = a2Step = a3Step = kStep = 0.0f;
        driveMix = d;
        driveMixStep = 0.0f;
        // With vVel at 1 a velocity of 0.5 halves G. With l2Amp at 1 the LFO takes it from full at
        // L2 = 1 down to 0 at L2 = -1.
        gain = G;
        gainStep = 0.0f;
        mode = newMode;
        for (int i = 0; i < 3; ++i)
        {
            modeGain[i] = i == mode ? 1.0f : 0.0f;
            modeGainStep[i] = 0.0f;
        }
        modeFadeLeft = 0;
        slope = newSlope;
        stage2Mix = slope == 1 ? 1.0f : 0.0f;
        stage2MixStep = 0.0f;
        stage2FadeLeft = 0;
        firstStep = false;
    }
    else
    {
        // 17.
        const float step = 1.0f / (float) kControlStep;
        // Each ramp starts from the value actually reached and arrives after kControlStep samples,
        // so rounding errors do not pile up from step to step.
        a1Step = (newA1 - a1) * step;
        a2Step = (newA2 - a2) * step;
        a3Step = (newA3 - a3) * step;
        kStep = (newK - k) * step;
        driveMixStep = (d - driveMix) * step;
        gainStep = (G - gain) * step;
        // mode changes at once while the weights carry the old sound over. The steps start from
        // the present weights, so a second change in the middle of a fade goes on smoothly.
        if (newMode != mode)
        {
            mode = newMode;
            for (int i = 0; i < 3; ++i)
                modeGainStep[i] = ((i == mode ? 1.0f : 0.0f) - modeGain[i]) / (float) kModeFade;
            modeFadeLeft = kModeFade;
        }
        if (newSlope != slope)
        {
            // The second stage does not run while it is unheard, so its states are stale when it
            // comes back and would click. During a fade-out its mix is above 0 and the states are
            // current, so they are kept.
            if (newSlope == 1 && stage2Mix <= 0.0f)
                for (auto& ch : stage2)
                    ch[0] = ch[1] = 0.0f;
            slope = newSlope;
            stage2MixStep = ((slope == 1 ? 1.0f : 0.0f) - stage2Mix) / (float) kModeFade;
            stage2FadeLeft = kModeFade;
        }
    }

    // 18. a finished envelope frees the voice
    if ((state == VoiceRelease || (state == VoiceDecay && sustain < 1e-5f)) && env < 1e-5f)
        state = VoiceOff;
}

namespace
{
// The two channels of the filter run side by side in one vector where the
// processor has one, lane 0 left and lane 1 right; two voices rendered
// together fill a vector of four (the first voice's left and right, then
// the second's). Each lane takes exactly the operations the channel alone
// would, so a voice sounds the same to the bit on its own or in a pair.
#if KOBU_VOICE_SSE2
struct Lanes
{
    __m128 v;
    static Lanes all (float a) noexcept { return { _mm_set1_ps (a) }; }
};
struct Quad
{
    __m128 v;
    static Quad all (float a) noexcept { return { _mm_set1_ps (a) }; }
};
// The two spare lanes stay 0 through the filter, which lets softClip() test all four lanes without
// being set off by them.
inline Lanes lanes (float l, float r) noexcept { return { _mm_setr_ps (l, r, 0.0f, 0.0f) }; }
inline Quad quad (float l1, float r1, float l2, float r2) noexcept { return { _mm_setr_ps (l1, r1, l2, r2) }; }
// Both voices' pair of values, each twice: (a, a, b, b).
inline Quad pairOf (float a, float b) noexcept
{
    // The first unpack gives (a, b, 0, 0); unpacking that with itself gives (a, a, b, b).
    const __m128 ab = _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b));
    return { _mm_unpacklo_ps (ab, ab) };
}
// Limits the operators below to these two structs, so they are not considered for other types.
template <typename V> constexpr bool isVector = std::is_same_v<V, Lanes> || std::is_same_v<V, Quad>;
template <typename V, typename = std::enable_if_t<isVector<V>>> inline V operator+ (V a, V b) noexcept
{
    return { _mm_add_ps (a.v, b.v) };
}
template <typename V, typename = std::enable_if_t<isVector<V>>> inline V operator- (V a, V b) noexcept
{
    return { _mm_sub_ps (a.v, b.v) };
}
template <typename V, typename = std::enable_if_t<isVector<V>>> inline V operator* (V a, V b) noexcept
{
    return { _mm_mul_ps (a.v, b.v) };
}
template <int Lane, typename V> inline float laneOf (V a) noexcept
{
    if constexpr (Lane == 0)
        return _mm_cvtss_f32 (a.v);
    else
        return _mm_cvtss_f32 (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (Lane, Lane, Lane, Lane)));
}

// As the scalar softClip below: the magnitude past 1.5 bends, the sign
// stays. States seldom pass 1.5, so the bend is only worked out when one does.
template <typename V> KOBU_INNER V softClip (V s) noexcept
{
    // -0.0f has just the sign bit set, so masking with it splits a value into sign and magnitude.
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 a = _mm_andnot_ps (signBit, s.v);
    const __m128 within = _mm_cmple_ps (a, _mm_set1_ps (1.5f));
    if (_mm_movemask_ps (within) == 0xF)
        return s;
    // The excess d becomes d / (1 + d / 2), which leaves 1.5 with slope 1 and approaches 2, so the
    // result stays under 3.5. A magnitude of 3.5 has d = 2 and becomes 2.5. All lanes are bent,
    // then those within 1.5 take their original value back.
    const __m128 d = _mm_sub_ps (a, _mm_set1_ps (1.5f));
    const __m128 bent = _mm_add_ps (_mm_set1_ps (1.5f),
                                    _mm_div_ps (d, _mm_add_ps (_mm_set1_ps (1.0f), _mm_div_ps (d, _mm_set1_ps (2.0f)))));
    const __m128 clipped = _mm_or_ps (bent, _mm_and_ps (signBit, s.v));
    return { _mm_or_ps (_mm_and_ps (within, s.v), _mm_andnot_ps (within, clipped)) };
}
#else
// The fallback offers the same names and operations as the vector types, so the filter code below
// is shared by both builds.
template <int N> struct Values
{
    float v[N];
    static Values all (float a) noexcept
    {
        Values r;
        for (auto& x : r.v)
            x = a;
        return r;
    }
};
using Lanes = Values<2>;
using Quad = Values<4>;
inline Lanes lanes (float l, float r) noexcept { return { { l, r } }; }
inline Quad quad (float l1, float r1, float l2, float r2) noexcept { return { { l1, r1, l2, r2 } }; }
inline Quad pairOf (float a, float b) noexcept { return { { a, a, b, b } }; }
template <int N, typename Op> inline Values<N> eachOf (Values<N> a, Values<N> b, Op op) noexcept
{
    Values<N> r;
    for (int i = 0; i < N; ++i)
        r.v[i] = op (a.v[i], b.v[i]);
    return r;
}
template <int N> inline Values<N> operator+ (Values<N> a, Values<N> b) noexcept
{
    return eachOf (a, b, [] (float x, float y) { return x + y; });
}
template <int N> inline Values<N> operator- (Values<N> a, Values<N> b) noexcept
{
    return eachOf (a, b, [] (float x, float y) { return x - y; });
}
template <int N> inline Values<N> operator* (Values<N> a, Values<N> b) noexcept
{
    return eachOf (a, b, [] (float x, float y) { return x * y; });
}
template <int Lane, int N> inline float laneOf (Values<N> a) noexcept { return a.v[Lane]; }

inline float softClip (float s) noexcept
{
    const float a = std::abs (s);
    if (a <= 1.5f)
        return s;
    const float d = a - 1.5f;
    return signOf (s) * (1.5f + d / (1.0f + d / 2.0f));
}
template <int N> inline Values<N> softClip (Values<N> s) noexcept
{
    for (auto& x : s.v)
        x = softClip (x);
    return s;
}
#endif
inline float leftOf (Lanes a) noexcept { return laneOf<0> (a); }
inline float rightOf (Lanes a) noexcept { return laneOf<1> (a); }

template <typename V> struct SvfOut
{
    V lp, bp;
};

// One state-variable stage of both channels; s0 and s1 are its two states.
template <typename V> KOBU_INNER SvfOut<V> svf (V x, V& s0, V& s1, V a1, V a2, V a3) noexcept
{
    // Both outputs need the old states, so s0 and s1 may be overwritten only after lp is known.
    // With a constant input the stage settles at lp = x and bp = 0.
    const V bp = a1 * s0 + a2 * (x - s1);
    const V lp = s1 + a2 * s0 + a3 * (x - s1);
    // Clipping this state limits how far a strong resonance can build up; s1 stays linear.
    s0 = softClip (V::all (2.0f) * bp - s0);
    s1 = V::all (2.0f) * lp - s1;
    return { lp, bp };
}

// The filter type's output of a stage. Mode 3 weighs all three while a type
// change fades; 0, 1 and 2 are its one-hot ends (LP, BP, HP) taken directly.
template <int Mode, typename V>
KOBU_INNER V modeMix (V x, const SvfOut<V>& r, V k, const float* modeGain) noexcept
{
    // The band-pass peaks at 1 / k, so multiplying by k holds its peak at 1 whatever the
    // resonance. modeGain is read in the last branch alone, which is why the paired path may pass
    // nullptr.
    if constexpr (Mode == 0)
        return r.lp;
    else if constexpr (Mode == 1)
        return k * r.bp;
    else if constexpr (Mode == 2)
        return x - k * r.bp - r.lp;
    else
        return V::all (modeGain[0]) * r.lp + V::all (modeGain[1]) * k * r.bp
             + V::all (modeGain[2]) * (x - k * r.bp - r.lp);
}

// The drive of one sample of a voice, both channels.
KOBU_INNER void driveSample (SynthVoice& v, float& xl, float& xr) noexcept
{
    // The floor catches a ramp down to 0 that rounding would carry slightly below. Each channel
    // keeps its own history for tanhAdaa().
    v.driveMix = std::max (0.0f, v.driveMix + v.driveMixStep);
    const float yl = tanhAdaa (xl * v.drivePre, v.driveX[0], v.driveF[0]) * v.drivePost;
    xl += (yl - xl) * v.driveMix;
    const float yr = tanhAdaa (xr * v.drivePre, v.driveX[1], v.driveF[1]) * v.drivePost;
    xr += (yr - xr) * v.driveMix;
}

// The amplitude envelope and the level of a voice through one run, held
// apart from the voice so they stay in registers while samples are stored.
struct Level
{
    uint8_t state;
    float env, gain;
    float gainStep, attackStep, sustain, decayCoef, releaseCoef;

    explicit Level (const SynthVoice& v) noexcept
        : state (v.state), env (v.env), gain (v.gain), gainStep (v.gainStep), attackStep (v.attackStep),
          sustain (v.sustain), decayCoef (v.decayCoef), releaseCoef (v.releaseCoef)
    {
    }

    // Must be called after a run that leaves the voice sounding, or the envelope would repeat that
    // run.
    void keepIn (SynthVoice& v) const noexcept
    {
        v.state = state;
        v.env = env;
        v.gain = gain;
    }

    // The envelope's next sample times the level, which glides on.
    KOBU_INNER float next() noexcept
    {
        if (state == VoiceAttack)
        {
            env += attackStep;
            if (env >= 1.0f)
            {
                env = 1.0f;
                state = VoiceDecay;
            }
        }
        else if (state == VoiceDecay)
            env = sustain + (env - sustain) * decayCoef;
        else if (state == VoiceRelease)
            env *= releaseCoef;
        // The product uses the gain before its step, unlike the filter coefficients, which step
        // first.
        const float q = gain * env;
        gain += gainStep;
        return q;
    }
};
} // namespace

// Adds m samples to the outputs from scratch buffers that must already be filled. Returns false
// when a fade-out ended inside the run, in which case the voice has been reset.
template <bool Drive, bool SecondStage, int Mode>
bool SynthVoice::renderRun (float* left, float* right, int m) noexcept
{
    Lanes s10 = lanes (stage1[0][0], stage1[1][0]), s11 = lanes (stage1[0][1], stage1[1][1]);
    Lanes s20 = lanes (stage2[0][0], stage2[1][0]), s21 = lanes (stage2[0][1], stage2[1][1]);
    const auto storeStates = [&] {
        stage1[0][0] = leftOf (s10);
        stage1[1][0] = rightOf (s10);
        stage1[0][1] = leftOf (s11);
        stage1[1][1] = rightOf (s11);
        stage2[0][0] = leftOf (s20);
        stage2[1][0] = rightOf (s20);
        stage2[0][1] = leftOf (s21);
        stage2[1][1] = rightOf (s21);
    };
    Level level (*this);
    for (int i = 0; i < m; ++i)
    {
        float xl = scratchLeft[i], xr = scratchRight[i];
        if constexpr (Drive)
            driveSample (*this, xl, xr);
        // Stepping before use puts the last sample of a control step on the target itself.
        a1 += a1Step;
        a2 += a2Step;
        a3 += a3Step;
        k += kStep;

        const Lanes x = lanes (xl, xr);
        const Lanes c1 = Lanes::all (a1), c2 = Lanes::all (a2), c3 = Lanes::all (a3), ck = Lanes::all (k);
        Lanes y = modeMix<Mode> (x, svf (x, s10, s11, c1, c2, c3), ck, modeGain);
        if constexpr (SecondStage)
        {
            // The second stage filters the first one's output with the same coefficients, and
            // stage2Mix blends between one stage and two.
            const Lanes y2 = modeMix<Mode> (y, svf (y, s20, s21, c1, c2, c3), ck, modeGain);
            y = y + (y2 - y) * Lanes::all (stage2Mix);
        }

        // The last step writes the exact end value, so rounding in the ramp cannot leave a trace
        // of the other slope.
        if (stage2FadeLeft > 0)
        {
            stage2Mix += stage2MixStep;
            if (--stage2FadeLeft == 0)
                stage2Mix = slope == 1 ? 1.0f : 0.0f;
        }
        if (modeFadeLeft > 0)
        {
            for (int g = 0; g < 3; ++g)
                modeGain[g] += modeGainStep[g];
            if (--modeFadeLeft == 0)
                for (int g = 0; g < 3; ++g)
                    modeGain[g] = g == mode ? 1.0f : 0.0f;
        }

        float q = level.next();
        bool last = false;
        if (fadeLeft > 0)
        {
            // The gain falls from the ratio at fadeOut() to 1 / fadeLength on the final sample.
            q *= (float) fadeLeft / (float) fadeLength;
            last = fadeLeft == 1;
            --fadeLeft;
        }
        left[i] += q * leftOf (y);
        right[i] += q * rightOf (y);
        if (last)
        {
            // Leaves without storing the local states or the level, since that would put the old
            // sound back into the reset voice.
            reset();
            return false;
        }
    }
    storeStates();
    level.keepIn (*this);
    return true;
}

template <bool Drive, bool SecondStage>
bool SynthVoice::renderRunOfMode (float* left, float* right, int m) noexcept
{
    // mode already names the new type here, so the weighted path is needed until the fade is over.
    if (modeFadeLeft > 0)
        return renderRun<Drive, SecondStage, 3> (left, right, m);
    switch (mode)
    {
        case 1: return renderRun<Drive, SecondStage, 1> (left, right, m);
        case 2: return renderRun<Drive, SecondStage, 2> (left, right, m);
        default: return renderRun<Drive, SecondStage, 0> (left, right, m);
    }
}

// Relies on renderPair() having checked that no fade is running and that both voices share mode,
// slope and drive. That is why no fade counters are handled here.
template <bool Drive, bool SecondStage, int Mode>
void SynthVoice::renderPairRun (SynthVoice& a, SynthVoice& b, float* left, float* right, int m) noexcept
{
    const auto states = [&] (float (&sa)[2][2], float (&sb)[2][2], int s) {
        return quad (sa[0][s], sa[1][s], sb[0][s], sb[1][s]);
    };
    Quad s10 = states (a.stage1, b.stage1, 0), s11 = states (a.stage1, b.stage1, 1);
    Quad s20 = states (a.stage2, b.stage2, 0), s21 = states (a.stage2, b.stage2, 1);
    // The coefficients glide in the vector as each voice's own would.
    Quad c1 = pairOf (a.a1, b.a1), c2 = pairOf (a.a2, b.a2), c3 = pairOf (a.a3, b.a3), ck = pairOf (a.k, b.k);
    const Quad d1 = pairOf (a.a1Step, b.a1Step), d2 = pairOf (a.a2Step, b.a2Step), d3 = pairOf (a.a3Step, b.a3Step),
               dk = pairOf (a.kStep, b.kStep);
    // Constant through the run, because no slope fade is in progress.
    const Quad mix2 = pairOf (a.stage2Mix, b.stage2Mix);
    Level levelA (a), levelB (b);
    for (int i = 0; i < m; ++i)
    {
        float xla = a.scratchLeft[i], xra = a.scratchRight[i];
        float xlb = b.scratchLeft[i], xrb = b.scratchRight[i];
        if constexpr (Drive)
        {
            driveSample (a, xla, xra);
            driveSample (b, xlb, xrb);
        }
        c1 = c1 + d1;
        c2 = c2 + d2;
        c3 = c3 + d3;
        ck = ck + dk;

        const Quad x = quad (xla, xra, xlb, xrb);
        Quad y = modeMix<Mode> (x, svf (x, s10, s11, c1, c2, c3), ck, nullptr);
        if constexpr (SecondStage)
        {
            const Quad y2 = modeMix<Mode> (y, svf (y, s20, s21, c1, c2, c3), ck, nullptr);
            y = y + (y2 - y) * mix2;
        }

        const float qa = levelA.next();
        const float qb = levelB.next();
        const Quad out = pairOf (qa, qb) * y;
        // The first voice's terms first, as when the voices render one by one.
        left[i] = (left[i] + laneOf<0> (out)) + laneOf<2> (out);
        right[i] = (right[i] + laneOf<1> (out)) + laneOf<3> (out);
    }
    const auto store = [] (Quad s, float (&sa)[2][2], float (&sb)[2][2], int st) {
        sa[0][st] = laneOf<0> (s);
        sa[1][st] = laneOf<1> (s);
        sb[0][st] = laneOf<2> (s);
        sb[1][st] = laneOf<3> (s);
    };
    levelA.keepIn (a);
    levelB.keepIn (b);
    store (s10, a.stage1, b.stage1, 0);
    store (s11, a.stage1, b.stage1, 1);
    store (s20, a.stage2, b.stage2, 0);
    store (s21, a.stage2, b.stage2, 1);
    // Lanes 0 and 2 hold the two voices' own values. They must go back because a run may end at
    // the other voice's control step, with this voice's ramps still half way.
    a.a1 = laneOf<0> (c1);
    b.a1 = laneOf<2> (c1);
    a.a2 = laneOf<0> (c2);
    b.a2 = laneOf<2> (c2);
    a.a3 = laneOf<0> (c3);
    b.a3 = laneOf<2> (c3);
    a.k = laneOf<0> (ck);
    b.k = laneOf<2> (ck);
}

bool SynthVoice::stepIfDue (const BlockParams& block, int offset) noexcept
{
    // The count carries over between calls, so control steps keep their spacing across block
    // borders.
    if (controlLeft > 0)
        return true;
    controlStep (block, offset);
    controlLeft = kControlStep;
    // Checked before any sample of the new step is made, so a broken state is not fed another run.
    if (hasBadState())
    {
        reset();
        return false;
    }
    return state != VoiceOff;
}

void SynthVoice::fillScratch (const WavetableStore& store, int m) noexcept
{
    // Oscillators and noise share these buffers, so they are emptied first. m may not exceed
    // kControlStep, which the callers ensure through controlLeft.
    std::fill (scratchLeft, scratchLeft + m, 0.0f);
    std::fill (scratchRight, scratchRight + m, 0.0f);
    osc1.render (store, scratchLeft, scratchRight, m);
    osc2.render (store, scratchLeft, scratchRight, m);
    sub.render (store, scratchLeft, scratchRight, m);

    // A level that is 0 and not rising needs no noise, so the generator rests and the level is
    // moved along in one go.
    if (noiseLevel > 0.0f || noiseLevelStep > 0.0f)
    {
        for (int i = 0; i < m; ++i)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            // Reading the 32 bits as signed and dividing by 2^31 gives -1 up to 1. The same noise
            // goes to both channels.
            const float white = (float) (int32_t) noiseState * (1.0f / 2147483648.0f);
            noiseValue += (white - noiseValue) * noiseCoef;
            scratchLeft[i] += noiseValue * noiseLevel;
            scratchRight[i] += noiseValue * noiseLevel;
            noiseLevel = std::max (0.0f, noiseLevel + noiseLevelStep);
        }
    }
    else
        noiseLevel = std::max (0.0f, noiseLevel + (float) m * noiseLevelStep);
}

// A mix at 0 that is about to rise counts as driving, or its ramp would never begin.
bool SynthVoice::driving() const noexcept { return driveMix > 0.0f || driveMixStep > 0.0f; }

bool SynthVoice::filterRun (float* left, float* right, int m) noexcept
{
    // Drive and the second stage are decided for the whole run.
    const bool secondStage = slope == 1 || stage2FadeLeft > 0;
    // The second stage also stays in while it fades out, although slope is already 0 by then.
    if (driving())
        return secondStage ? renderRunOfMode<true, true> (left, right, m)
                           : renderRunOfMode<true, false> (left, right, m);
    return secondStage ? renderRunOfMode<false, true> (left, right, m)
                       : renderRunOfMode<false, false> (left, right, m);
}

// Returns whether the voice still sounds. With controlLeft at 0 and kControlStep at 16, a range of
// 40 samples becomes runs of 16, 16 and 8, and the next call starts with the 8 samples still due.
bool SynthVoice::render (const BlockParams& block, const WavetableStore& store, float* left, float* right, int from,
                         int to) noexcept
{
    while (from < to && state != VoiceOff)
    {
        if (! stepIfDue (block, from))
            return false;
        const int m = std::min (to - from, controlLeft);
        fillScratch (store, m);
        // Returning here skips the subtraction below, which would spoil the count of a voice that
        // was just reset.
        if (! filterRun (left + from, right + from, m))
            return false;
        controlLeft -= m;
        from += m;
    }
    return state != VoiceOff;
}

template <bool Drive, bool SecondStage>
void SynthVoice::renderPairRunOfMode (SynthVoice& a, SynthVoice& b, float* left, float* right, int m) noexcept
{
    // One voice's mode is enough, since pairs are joined only when the modes match.
    switch (a.mode)
    {
        case 1: renderPairRun<Drive, SecondStage, 1> (a, b, left, right, m); break;
        case 2: renderPairRun<Drive, SecondStage, 2> (a, b, left, right, m); break;
        default: renderPairRun<Drive, SecondStage, 0> (a, b, left, right, m); break;
    }
}

void SynthVoice::renderPair (SynthVoice& a, SynthVoice& b, const BlockParams& block, const WavetableStore& store,
                             float* left, float* right, int from, int to) noexcept
{
    while (from < to && a.state != VoiceOff && b.state != VoiceOff)
    {
        // Both voices take their step before either result is tested. If one stops, the other goes
        // on in render() below with its count freshly set, so the step is not taken twice.
        const bool aSounds = a.stepIfDue (block, from);
        const bool bSounds = b.stepIfDue (block, from);
        if (! aSounds || ! bSounds)
            break;
        // Each voice's control steps fall where they would alone: the run
        // ends at the nearer one.
        const int m = std::min ({ to - from, a.controlLeft, b.controlLeft });
        a.fillScratch (store, m);
        b.fillScratch (store, m);
        // Together only while neither fades out nor cross-fades its filter
        // and both take the same path; otherwise one after the other.
        const bool together = a.fadeLeft == 0 && b.fadeLeft == 0 && a.modeFadeLeft == 0 && b.modeFadeLeft == 0
                           && a.stage2FadeLeft == 0 && b.stage2FadeLeft == 0 && a.mode == b.mode
                           && a.slope == b.slope && a.driving() == b.driving();
        if (together)
        {
            float* l = left + from;
            float* r = right + from;
            if (a.driving())
                a.slope == 1 ? renderPairRunOfMode<true, true> (a, b, l, r, m)
                             : renderPairRunOfMode<true, false> (a, b, l, r, m);
            else
                a.slope == 1 ? renderPairRunOfMode<false, true> (a, b, l, r, m)
                             : renderPairRunOfMode<false, false> (a, b, l, r, m);
        }
        else
        {
            a.filterRun (left + from, right + from, m);
            b.filterRun (left + from, right + from, m);
        }
        // A fade that ended in filterRun() has reset its voice, whose count must then be left
        // alone.
        if (! a.isOff())
            a.controlLeft -= m;
        if (! b.isOff())
            b.controlLeft -= m;
        from += m;
    }
    // Whatever ended the loop, each voice finishes the rest of the range alone; one that is off,
    // or a range already done, adds nothing.
    a.render (block, store, left, right, from, to);
    b.render (block, store, left, right, from, to);
}
} // namespace kobu::synth
