#include "kobu/synth/UnisonOsc.h"

#include <algorithm>
#include <cmath>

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
    const int L = levelFor (s.frequency, r);

    const float pos = std::clamp (s.position, 0.0f, 1.0f);
    const float pw = std::clamp (s.pulseWidth, 0.05f, 0.95f);
    const float u = 7.0f * pos;
    const int f = std::min ((int) std::floor (u), 6);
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

    // Without a cross-fade one of three loops runs that knows its kind.
    if (xfadeLeft > 0)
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
