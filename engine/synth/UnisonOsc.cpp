#include "kobu/synth/UnisonOsc.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KOBU_OSC_SSE2 1
#endif

namespace kobu::synth
{
namespace
{
constexpr double kPhaseScale = 4294967296.0; // 2^32: one cycle
constexpr float kFractionScale = 1.0f / 2097152.0f; // 2^-21

inline float readTable (const float* t, uint32_t phase) noexcept
{
    const uint32_t i = phase >> 21;
    const float f = (float) (phase & 0x1FFFFFu) * kFractionScale;
    return t[i] + (t[i + 1] - t[i]) * f;
}

inline uint32_t pulseOffset (float width) noexcept { return (uint32_t) (int64_t) ((double) width * kPhaseScale); }

template <int Kind>
inline float waveAt (const WaveSource& s, uint32_t phase, uint32_t pwOffset, float morph) noexcept
{
    if constexpr (Kind == ShapeSquare)
        return readTable (s.a, phase) - readTable (s.a, phase + pwOffset);
    else if constexpr (Kind == ShapeWavetable)
    {
        const float a = readTable (s.a, phase);
        const float b = readTable (s.b, phase);
        return a + (b - a) * morph;
    }
    else
        return readTable (s.a, phase);
}

inline float waveAt (const WaveSource& s, uint32_t phase, uint32_t pwOffset, float morph) noexcept
{
    switch (s.kind)
    {
        case ShapeSquare: return waveAt<ShapeSquare> (s, phase, pwOffset, morph);
        case ShapeWavetable: return waveAt<ShapeWavetable> (s, phase, pwOffset, morph);
        default: return waveAt<ShapeSaw> (s, phase, pwOffset, morph);
    }
}

// The copies' run without a fade: each copy is read over the whole run in
// turn and added into per-sample sums, copy after copy, so every sum takes
// its terms in the same order as the sample-by-sample loop and comes out the
// same to the bit. Phases advance in groups of four samples: the phase four
// samples on is the phase now plus the four increments between, and those
// sums grow by sixteen increment steps a group (all modulo 2^32).
constexpr int kRunChunk = 64;

struct RunInputs
{
    const float* a;
    const float* b;
    const uint32_t* pwOffsets; // per sample (SQR)
    const float* morphs;       // per sample (WT)
};

template <int Kind>
inline float copyValueAt (const RunInputs& in, uint32_t phase, int i) noexcept
{
    if constexpr (Kind == ShapeSquare)
        return readTable (in.a, phase) - readTable (in.a, phase + in.pwOffsets[i]);
    else if constexpr (Kind == ShapeWavetable)
    {
        const float a = readTable (in.a, phase);
        const float b = readTable (in.b, phase);
        return a + (b - a) * in.morphs[i];
    }
    else
        return readTable (in.a, phase);
}

#if KOBU_OSC_SSE2
// Four table reads at four phases: T[i] + (T[i + 1] - T[i]) * t, as readTable.
inline __m128 readTable4 (const float* t, __m128i phase) noexcept
{
    alignas (16) uint32_t index[4];
    _mm_store_si128 ((__m128i*) index, _mm_srli_epi32 (phase, 21));
    const __m128 fraction = _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (phase, _mm_set1_epi32 (0x1FFFFF))),
                                        _mm_set1_ps (kFractionScale));
    // Each pair T[i], T[i + 1] comes in one 64-bit load.
    const __m128 p01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (t + index[0])),
                                     (const __m64*) (t + index[1]));
    const __m128 p23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (t + index[2])),
                                     (const __m64*) (t + index[3]));
    const __m128 lo = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 hi = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (lo, _mm_mul_ps (_mm_sub_ps (hi, lo), fraction));
}

template <int Kind>
inline __m128 copyValue4 (const RunInputs& in, __m128i phase, int i) noexcept
{
    if constexpr (Kind == ShapeSquare)
        return _mm_sub_ps (readTable4 (in.a, phase),
                           readTable4 (in.a, _mm_add_epi32 (phase, _mm_loadu_si128 ((const __m128i*) (in.pwOffsets + i)))));
    else if constexpr (Kind == ShapeWavetable)
    {
        const __m128 a = readTable4 (in.a, phase);
        const __m128 b = readTable4 (in.b, phase);
        return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), _mm_loadu_ps (in.morphs + i)));
    }
    else
        return readTable4 (in.a, phase);
}
#endif

// Adds one copy's run of n samples, times its gains, into the sums; the
// first copy starts them from zero.
template <int Kind, bool First>
void addCopy (const RunInputs& in, uint32_t phase, uint32_t inc, uint32_t step, float gl, float gr, float* sumL,
              float* sumR, int n) noexcept
{
    int i = 0;
#if KOBU_OSC_SSE2
    if (n >= 4)
    {
        const uint32_t p1 = phase + inc, p2 = p1 + inc + step, p3 = p2 + inc + 2u * step;
        __m128i p = _mm_set_epi32 ((int) p3, (int) p2, (int) p1, (int) phase);
        // The four increments ahead of lane k: 4·inc_k + 6·step, with inc_k = inc + k·step.
        const uint32_t d0 = 4u * inc + 6u * step;
        __m128i d = _mm_set_epi32 ((int) (d0 + 12u * step), (int) (d0 + 8u * step), (int) (d0 + 4u * step), (int) d0);
        const __m128i dStep = _mm_set1_epi32 ((int) (16u * step));
        const __m128 gL = _mm_set1_ps (gl), gR = _mm_set1_ps (gr);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = copyValue4<Kind> (in, p, i);
            const __m128 toL = First ? _mm_setzero_ps() : _mm_loadu_ps (sumL + i);
            const __m128 toR = First ? _mm_setzero_ps() : _mm_loadu_ps (sumR + i);
            _mm_storeu_ps (sumL + i, _mm_add_ps (toL, _mm_mul_ps (v, gL)));
            _mm_storeu_ps (sumR + i, _mm_add_ps (toR, _mm_mul_ps (v, gR)));
            p = _mm_add_epi32 (p, d);
            d = _mm_add_epi32 (d, dStep);
        }
        // Where the scalar tail takes over: the phase and increment of sample i.
        const auto k = (uint32_t) i;
        phase += k * inc + (k * (k - 1u) / 2u) * step;
        inc += k * step;
    }
#endif
    for (; i < n; ++i)
    {
        const float v = copyValueAt<Kind> (in, phase, i);
        phase += inc;
        inc += step;
        sumL[i] = (First ? 0.0f : sumL[i]) + v * gl;
        sumR[i] = (First ? 0.0f : sumR[i]) + v * gr;
    }
}
} // namespace

WaveSource selectTables (const WavetableStore& store, int shape, int bank, int level, int frame) noexcept
{
    WaveSource s;
    s.kind = shape;
    switch (shape)
    {
        case ShapeTriangle: s.a = store.level (WavetableStore::kTriangleTable, level); break;
        case ShapeSine: s.a = store.level (WavetableStore::kSineTable, 0); break;
        case ShapeWavetable:
            s.a = store.level (WavetableStore::tableOf (bank, frame), level);
            s.b = store.level (WavetableStore::tableOf (bank, frame + 1), level);
            break;
        default: s.a = store.level (WavetableStore::kSawTable, level); break;
    }
    return s;
}

int UnisonOsc::levelFor (double frequency, double ratio) noexcept
{
    int L = 0;
    double h = 512.0;
    while (L < WavetableStore::kLevels - 1 && frequency * ratio * h > 0.55)
    {
        h *= 0.5;
        ++L;
    }
    return L;
}

void UnisonOsc::setUnison (int count, bool resetPhases, uint32_t& generator) noexcept
{
    const int n = std::clamp (count, 1, kMaxCopies);
    const float g = 1.0f / std::sqrt ((float) n);
    auto startPhase = [&] { return resetPhases ? 0u : (nextRandom (generator) & ~0xFFu); };

    if (targetCount == 0)
    {
        for (int j = 0; j < kMaxCopies; ++j)
        {
            amps[j] = j < n ? g : 0.0f;
            ampSteps[j] = 0.0f;
            phases[j] = startPhase();
        }
        activeCount = targetCount = n;
        fadeLeft = 0;
        return;
    }

    const int m = std::max (targetCount, n);
    for (int j = 0; j < m; ++j)
    {
        if (j >= activeCount)
        {
            amps[j] = 0.0f;
            phases[j] = startPhase();
        }
        ampSteps[j] = ((j < n ? g : 0.0f) - amps[j]) / (float) kUnisonFade;
    }
    activeCount = std::max (activeCount, m);
    targetCount = n;
    lastDetune = -1.0f;
    fadeLeft = kUnisonFade;
}

void UnisonOsc::settleUnison() noexcept
{
    const float g = 1.0f / std::sqrt ((float) std::max (targetCount, 1));
    for (int j = 0; j < kMaxCopies; ++j)
    {
        amps[j] = j < targetCount ? g : 0.0f;
        ampSteps[j] = 0.0f;
    }
    activeCount = targetCount;
    fadeLeft = 0;
}

void UnisonOsc::configure (const OscSettings& s, bool firstStep, uint32_t& generator) noexcept
{
    if (s.unison != targetCount)
        setUnison (s.unison, s.resetPhases, generator);

    if (s.detune != lastDetune || s.spread != lastSpread)
    {
        const int n = targetCount;
        for (int j = 0; j < kMaxCopies; ++j)
        {
            const float p = (n > 1 && j < n) ? 2.0f * (float) j / (float) (n - 1) - 1.0f : 0.0f;
            ratios[j] = (float) std::exp2 ((double) s.detune * 50.0 * (double) p / 1200.0);
            panLeft[j] = std::min (1.0f, 1.0f - p * s.spread);
            panRight[j] = std::min (1.0f, 1.0f + p * s.spread);
        }
        lastDetune = s.detune;
        lastSpread = s.spread;
    }

    float r = 1.0f;
    for (int j = 0; j < targetCount; ++j)
        r = std::max (r, ratios[j]);
    // The level only moves with the pitch or the detune.
    if (! (s.frequency == levelFrequency && r == levelRatio))
    {
        levelFrequency = s.frequency;
        levelRatio = r;
        levelOfFrequency = levelFor (s.frequency, r);
    }
    const int L = levelOfFrequency;

    const float pos = std::clamp (s.position, 0.0f, 1.0f);
    const float pw = std::clamp (s.pulseWidth, 0.05f, 0.95f);
    const float u = 7.0f * pos;
    const int f = std::min ((int) u, 6); // u >= 0: truncation is the floor
    const float fraction = u - (float) f;

    if (firstStep)
    {
        shape = prevShape = s.shape;
        bank = prevBank = s.bank;
        level = prevLevel = L;
        xfadeLeft = 0;
        increment = s.frequency;
        gain = s.level;
        pulseWidth = pw;
        frame = f;
        morph = fraction;
        incrementStep = 0.0;
        gainStep = pulseWidthStep = morphStep = 0.0f;
        return;
    }

    if (s.shape == shape && s.bank == bank)
    {
        if (L != level)
        {
            if (xfadeLeft == 0)
            {
                prevShape = shape;
                prevBank = bank;
                prevLevel = level;
                xfadeLength = xfadeLeft = kLevelFade;
            }
            level = L;
        }
    }
    else
    {
        prevShape = shape;
        prevBank = bank;
        prevLevel = level;
        shape = s.shape;
        bank = s.bank;
        level = L;
        xfadeLength = xfadeLeft = kShapeFade;
    }

    incrementStep = (s.frequency - increment) / kControlStep;
    pulseWidthStep = (pw - pulseWidth) / (float) kControlStep;
    gainStep = (s.level - gain) / (float) kControlStep;
    if (f != frame)
    {
        morph = f > frame ? 0.0f : 1.0f;
        frame = f;
    }
    morphStep = (fraction - morph) / (float) kControlStep;
}

void UnisonOsc::copyGains (float* gl, float* gr) const noexcept
{
    for (int j = 0; j < activeCount; ++j)
    {
        gl[j] = amps[j] * panLeft[j];
        gr[j] = amps[j] * panRight[j];
    }
}

// The tail of every sample: the glides and the unison fade.
inline void UnisonOsc::advanceCommon() noexcept
{
    gain += gainStep;
    pulseWidth += pulseWidthStep;
    morph += morphStep;
    if (fadeLeft > 0)
    {
        for (int j = 0; j < activeCount; ++j)
            amps[j] += ampSteps[j];
        if (--fadeLeft == 0)
            settleUnison();
    }
}

template <bool CrossFade, typename Wave>
void UnisonOsc::renderLoop (Wave&& wave, float* left, float* right, int frames, uint32_t* ph, uint32_t* inc,
                            const int32_t* incStep, float* gl, float* gr) noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        float c = 1.0f;
        if (CrossFade && xfadeLeft > 0)
        {
            c = 1.0f - (float) xfadeLeft / (float) xfadeLength;
            --xfadeLeft;
        }
        const uint32_t pwOff = pulseOffset (pulseWidth);
        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < activeCount; ++j)
        {
            const float v = wave (ph[j], pwOff, c);
            ph[j] += inc[j];
            inc[j] += (uint32_t) incStep[j];
            sumL += v * gl[j];
            sumR += v * gr[j];
        }
        left[i] += sumL * gain;
        right[i] += sumR * gain;
        const bool fading = fadeLeft > 0;
        advanceCommon();
        if (fading)
            copyGains (gl, gr);
    }
}

template <int Kind>
void UnisonOsc::renderCopies (const WaveSource& source, float* left, float* right, int frames, uint32_t* ph,
                              uint32_t* inc, const int32_t* incStep, const float* gl, const float* gr) noexcept
{
    float sumL[kRunChunk], sumR[kRunChunk], gains[kRunChunk], morphs[kRunChunk];
    uint32_t pwOffsets[kRunChunk];
    for (int done = 0; done < frames; done += kRunChunk)
    {
        const int n = std::min (kRunChunk, frames - done);
        // The glides, sample by sample as the loop of one sample at a time
        // takes them; a glide standing still adds nothing.
        const bool gliding = gainStep != 0.0f;
        if (gliding)
            for (int i = 0; i < n; ++i)
            {
                gains[i] = gain;
                gain += gainStep;
            }
        if constexpr (Kind == ShapeSquare)
            for (int i = 0; i < n; ++i)
            {
                pwOffsets[i] = pulseOffset (pulseWidth);
                pulseWidth += pulseWidthStep;
            }
        else if (pulseWidthStep != 0.0f)
            for (int i = 0; i < n; ++i)
                pulseWidth += pulseWidthStep;
        if constexpr (Kind == ShapeWavetable)
            for (int i = 0; i < n; ++i)
            {
                morphs[i] = morph;
                morph += morphStep;
            }
        else if (morphStep != 0.0f)
            for (int i = 0; i < n; ++i)
                morph += morphStep;

        const RunInputs in { source.a, source.b, pwOffsets, morphs };
        for (int j = 0; j < activeCount; ++j)
        {
            if (j == 0)
                addCopy<Kind, true> (in, ph[j], inc[j], (uint32_t) incStep[j], gl[j], gr[j], sumL, sumR, n);
            else
                addCopy<Kind, false> (in, ph[j], inc[j], (uint32_t) incStep[j], gl[j], gr[j], sumL, sumR, n);
            const auto k = (uint32_t) n, step = (uint32_t) incStep[j];
            ph[j] += k * inc[j] + (k * (k - 1u) / 2u) * step;
            inc[j] += k * step;
        }
        // Each sample as sample + sum * gain, four at a time where the processor can.
        float* toL = left + done;
        float* toR = right + done;
        int i = 0;
#if KOBU_OSC_SSE2
        for (const __m128 still = _mm_set1_ps (gain); i + 4 <= n; i += 4)
        {
            const __m128 g = gliding ? _mm_loadu_ps (gains + i) : still;
            _mm_storeu_ps (toL + i, _mm_add_ps (_mm_loadu_ps (toL + i), _mm_mul_ps (_mm_loadu_ps (sumL + i), g)));
            _mm_storeu_ps (toR + i, _mm_add_ps (_mm_loadu_ps (toR + i), _mm_mul_ps (_mm_loadu_ps (sumR + i), g)));
        }
#endif
        for (; i < n; ++i)
        {
            const float g = gliding ? gains[i] : gain;
            toL[i] += sumL[i] * g;
            toR[i] += sumR[i] * g;
        }
    }
}

void UnisonOsc::render (const WavetableStore& store, float* left, float* right, int frames) noexcept
{
    if (frames <= 0)
        return;

    if (activeCount == 0 || (gain <= 0.0f && gainStep <= 0.0f))
    {
        // Nothing to hear, but the glides run on as if the frames had played.
        xfadeLeft = std::max (0, xfadeLeft - frames);
        increment += (double) frames * incrementStep;
        gain = std::max (0.0f, gain + (float) frames * gainStep);
        pulseWidth += (float) frames * pulseWidthStep;
        morph += (float) frames * morphStep;
        if (fadeLeft > 0)
        {
            const int k = std::min (fadeLeft, frames);
            for (int j = 0; j < activeCount; ++j)
                amps[j] += (float) k * ampSteps[j];
            fadeLeft -= k;
            if (fadeLeft == 0)
                settleUnison();
        }
        return;
    }

    const WaveSource cur = selectTables (store, shape, bank, level, frame);
    uint32_t ph[kMaxCopies], inc[kMaxCopies];
    int32_t incStep[kMaxCopies];
    float gl[kMaxCopies], gr[kMaxCopies];
    const int rendered = activeCount;
    for (int j = 0; j < rendered; ++j)
    {
        ph[j] = phases[j];
        inc[j] = (uint32_t) (int64_t) (increment * (double) ratios[j] * kPhaseScale);
        incStep[j] = (int32_t) (int64_t) (incrementStep * (double) ratios[j] * kPhaseScale);
    }
    copyGains (gl, gr);

    // Without a cross-fade or a unison fade the copies render one after the
    // other; otherwise the sample-by-sample loop follows every change.
    if (xfadeLeft == 0 && fadeLeft == 0)
    {
        switch (cur.kind)
        {
            case ShapeSquare: renderCopies<ShapeSquare> (cur, left, right, frames, ph, inc, incStep, gl, gr); break;
            case ShapeWavetable: renderCopies<ShapeWavetable> (cur, left, right, frames, ph, inc, incStep, gl, gr); break;
            default: renderCopies<ShapeSaw> (cur, left, right, frames, ph, inc, incStep, gl, gr); break;
        }
    }
    else if (xfadeLeft > 0)
    {
        const WaveSource prev = selectTables (store, prevShape, prevBank, prevLevel, frame);
        renderLoop<true> (
            [&] (uint32_t phase, uint32_t pwOff, float c) {
                const float v = waveAt (cur, phase, pwOff, morph);
                return c < 1.0f ? (1.0f - c) * waveAt (prev, phase, pwOff, morph) + c * v : v;
            },
            left, right, frames, ph, inc, incStep, gl, gr);
    }
    else if (cur.kind == ShapeSquare)
        renderLoop<false> ([&] (uint32_t phase, uint32_t pwOff, float) { return waveAt<ShapeSquare> (cur, phase, pwOff, morph); },
                           left, right, frames, ph, inc, incStep, gl, gr);
    else if (cur.kind == ShapeWavetable)
        renderLoop<false> ([&] (uint32_t phase, uint32_t pwOff, float) { return waveAt<ShapeWavetable> (cur, phase, pwOff, morph); },
                           left, right, frames, ph, inc, incStep, gl, gr);
    else
        renderLoop<false> ([&] (uint32_t phase, uint32_t pwOff, float) { return waveAt<ShapeSaw> (cur, phase, pwOff, morph); },
                           left, right, frames, ph, inc, incStep, gl, gr);

    // A unison fade that settled during the run may have dropped copies; the
    // phases of every copy that started the run are still stored.
    for (int j = 0; j < rendered; ++j)
        phases[j] = ph[j];
    increment += (double) frames * incrementStep;
}
} // namespace kobu::synth
