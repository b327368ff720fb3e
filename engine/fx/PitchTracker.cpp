/*
 * Estimates the period of a voice in samples from the most recent input. push() fills a ring,
 * detect() looks for the lag at which the latest window best matches its own past, and estimate()
 * smooths over a single odd result using the two detections before it. prepare() allocates for the
 * lowest range and selects voice 1, so another voice has to be set after it.
 */
#include "kobu/fx/PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr double kSilentRms = 0.00178; // about -55 dBFS
constexpr double kThreshold = 0.15;
constexpr double kWorstAccepted = 0.3;
constexpr double kOctaveJump = 0.2; // in octaves

/** Sum over i of (x[i] - x[i - lag])^2 for i = 0..n-1, in four running
    sums so the compiler can keep them in one vector register. */
float squaredDifference (const float* x, int n, int lag) noexcept
{
    const float* y = x - lag;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float d0 = x[i] - y[i], d1 = x[i + 1] - y[i + 1];
        const float d2 = x[i + 2] - y[i + 2], d3 = x[i + 3] - y[i + 3];
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    for (; i < n; ++i)
    {
        const float d = x[i] - y[i];
        s0 += d * d;
    }
    return (s0 + s1) + (s2 + s3);
}
} // namespace

VoiceRange voiceRange (int voice) noexcept
{
    switch (voice)
    {
        case 0: return { 140.0, 1200.0 };
        case 2: return { 55.0, 600.0 };
        default: return { 85.0, 950.0 };
    }
}

void PitchTracker::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // 55 Hz is the lowest limit voiceRange() returns, so a later setVoice() fits without
    // allocating. At 48000 Hz this is 873 + 2 = 875 lags.
    lagCapacity = (int) std::ceil (sampleRate / 55.0) + 2;
    ringLength = 2 * lagCapacity + 64;
    ring.assign ((size_t) (2 * ringLength), 0.0f);
    difference.assign ((size_t) (lagCapacity + 2), 0.0f);
    setVoice (1);
    reset();
}

void PitchTracker::setVoice (int voice) noexcept
{
    const auto range = voiceRange (voice);
    minimumLag = (int) std::floor (sampleRate / range.highHz);
    if (minimumLag < 3)
        minimumLag = 2;
    // Voice 1 at 48000 Hz searches lags 50 to 565. The window spans the longest lag, so it holds
    // at least one full period of the lowest pitch.
    maximumLag = std::min ((int) std::ceil (sampleRate / range.lowHz), lagCapacity);
    window = maximumLag;
}

void PitchTracker::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    ringPos = 0;
    older = previous = newest = 0.0;
    estimated = 0.0;
    centre = 0.0;
}

void PitchTracker::push (const float* samples, int count) noexcept
{
    if (ringLength <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) ringPos] = samples[i];
        // The second copy keeps the latest ringLength samples contiguous from ringPos on, so
        // detect() can use plain pointers without wrapping.
        ring[(size_t) (ringPos + ringLength)] = samples[i];
        if (++ringPos == ringLength)
            ringPos = 0;
    }
}

double PitchTracker::detect() noexcept
{
    if (ringLength <= 0 || maximumLag < 2)
        return 0.0;
    const int w = window;
    // The latest ringLength samples lie in order from ringPos on; x[0] is the
    // first of the latest w, and the maxLag samples before it are history.
    const float* x = ring.data() + ringPos + ringLength - w;

    double energy = 0.0;
    for (int i = 0; i < w; ++i)
        energy += (double) x[i] * x[i];
    if (std::sqrt (energy / w) < kSilentRms)
        return 0.0;

    // Cumulative mean normalised difference, d'(0) = 1.
    float* d = difference.data();
    d[0] = 1.0f;
    double running = 0.0;
    for (int t = 1; t <= maximumLag; ++t)
    {
        const double raw = squaredDifference (x, w, t);
        running += raw;
        // Dividing by the mean difference so far keeps small lags, which differ little from the
        // signal itself, from looking like a period.
        d[t] = running > 0.0 ? (float) (t * raw / running) : 1.0f;
    }

    int k = -1;
    for (int t = minimumLag; t < maximumLag; ++t)
        if (d[t] < kThreshold)
        {
            // Takes the first dip under the threshold, not the deepest, since multiples of the
            // period match as well and would read an octave or more low. It then walks down to the
            // bottom of that dip.
            k = t;
            while (k + 1 < maximumLag && d[k + 1] < d[k])
                ++k;
            break;
        }
    if (k < 0)
    {
        k = minimumLag;
        for (int t = minimumLag + 1; t < maximumLag; ++t)
            if (d[t] < d[k])
                k = t;
        if (k >= maximumLag || d[k] > kWorstAccepted)
            return 0.0;
    }

    double period = k;
    if (k > 1 && k < maximumLag)
    {
        const double a = d[k - 1], b = d[k], c = d[k + 1];
        const double den = a - 2.0 * b + c;
        if (std::abs (den) > 1e-12)
            period += std::clamp ((a - c) * 0.5 / den, -1.0, 1.0);
    }
    // The comparison covers w + period samples, and this is half that span.
    centre = (w + period) * 0.5;
    return period;
}

double PitchTracker::estimate() noexcept
{
    // The history keeps raw detections, not results, so a jump is held back only once: 100, 100,
    // 50 returns 100, and another 50 then returns 50. A single dropout is bridged the same way,
    // and a second one returns 0.
    older = previous;
    previous = newest;
    newest = detect();
    double result = newest;
    if (older > 0.0 && previous > 0.0 && newest > 0.0 && std::abs (std::log2 (newest / previous)) > kOctaveJump
        && std::abs (std::log2 (older / previous)) <= kOctaveJump)
        result = previous;
    else if (newest <= 0.0 && older > 0.0 && previous > 0.0)
        result = previous;
    estimated = result;
    return result;
}
} // namespace kobu::fx
