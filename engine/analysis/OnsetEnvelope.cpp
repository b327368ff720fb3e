/*
 * Turns audio into a curve of how much the spectrum rises per hop, split into three bands, and
 * picks peaks from such a curve. onsetEnvelope runs one windowed FFT per hop, compares each
 * compressed spectrum with the one before and sums the rises, so its frames must be worked through
 * in order. pickOnsetPeaks needs only a vector and its hop time and keeps no state between calls.
 */
#include "kobu/analysis/OnsetEnvelope.h"

#include "kobu/NumberConversion.h"
#include "kobu/listening/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Far above any real recording, yet low enough that a 1024-point float FFT of
// it cannot overflow: a damaged file with huge values stays finite.
constexpr float kLargestSample = 1.0e6f;

// The FFT size must be a power of two, which has a single bit set: 1024 & 1023 is 0, 1000 & 999 is
// not.
bool usable (const OnsetSettings& s, double sampleRate) noexcept
{
    const bool powerOfTwo = s.frameSize >= 2 && (s.frameSize & (s.frameSize - 1)) == 0;
    return powerOfTwo && s.hop >= 1 && std::isfinite (sampleRate) && sampleRate > 0.0
           && std::isfinite (s.lowEdgeHz) && std::isfinite (s.highEdgeHz);
}

// An edge far outside the spectrum classifies like the nearest end, so the
// bin is clamped before it is rounded: a tiny rate cannot overflow the cast.
int32_t edgeBin (int32_t frameSize, double edgeHz, double sampleRate) noexcept
{
    const double half = frameSize / 2;
    const double bin = std::clamp (static_cast<double> (frameSize) * edgeHz / sampleRate, -1.0, half + 1.0);
    // The fallback covers NaN, such as an edge of 0 Hz at a rate of 0, which clamp passes through.
    return toInt32 (bin).value_or (0);
}

float sampleAt (const std::vector<float>& x, int64_t i) noexcept
{
    if (i < 0 || i >= static_cast<int64_t> (x.size()))
        return 0.0f;
    const float v = x[static_cast<std::size_t> (i)];
    return std::isfinite (v) ? std::clamp (v, -kLargestSample, kLargestSample) : 0.0f;
}

// Frame 0 sees the whole spectrum appear out of nothing and the first few
// frames still carry part of that; lower them to what the rest reaches.
void clampStartUp (std::vector<float>& v, std::size_t j) noexcept
{
    // With j = 4 a vector of up to 10 frames is left alone: so short a rest says little about what
    // is normal.
    if (v.size() <= 2 * (j + 1))
        return;
    const float rest = *std::max_element (v.begin() + static_cast<std::ptrdiff_t> (j + 1), v.end());
    for (std::size_t i = 0; i <= j; ++i)
        v[i] = std::min (v[i], rest);
}
} // namespace

// Bin 0, the constant offset, is in no band, so the low edge is at least 1. The low edge may end
// above the high one, at a tiny rate for example. Then the mid band is empty.
OnsetBands onsetBandEdges (const OnsetSettings& settings, double sampleRate) noexcept
{
    const int32_t half = settings.frameSize / 2;
    return { std::max (1, edgeBin (settings.frameSize, settings.lowEdgeHz, sampleRate)),
             std::min (half, edgeBin (settings.frameSize, settings.highEdgeHz, sampleRate)) };
}

OnsetEnvelope onsetEnvelope (const std::vector<float>& mono, double sampleRate, const OnsetSettings& settings,
                             const std::atomic<bool>* cancel)
{
    if (! usable (settings, sampleRate))
        return {};

    const auto n = static_cast<std::size_t> (settings.frameSize);
    const auto hop = static_cast<std::size_t> (settings.hop);
    const std::size_t frames = mono.size() / hop + 1;
    const std::size_t halfN = n / 2;
    const auto [lowBin, highBin] = onsetBandEdges (settings, sampleRate);

    OnsetEnvelope env;
    env.flux.assign (frames, 0.0f);
    env.lowFlux.assign (frames, 0.0f);
    env.midFlux.assign (frames, 0.0f);
    env.highFlux.assign (frames, 0.0f);
    env.lowShare.assign (frames, 0.0f);

    std::vector<float> window (n), re (n), im (n), previous (halfN + 1, 0.0f), current (halfN + 1, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Dividing by n and not n - 1 gives the periodic Hann window, which suits an FFT.
        const double phase = 2.0 * kPi * static_cast<double> (i) / static_cast<double> (n);
        window[i] = static_cast<float> (0.5 - 0.5 * std::cos (phase));
    }

    // With this window a sine of amplitude 1 on a bin's centre gives a magnitude of 0.5.
    const float scale = 2.0f / static_cast<float> (n);
    for (std::size_t k = 0; k < frames; ++k)
    {
        // The check also runs at frame 0, so a flag set early stops the work before the first FFT.
        // The result is then wholly empty, not cut short.
        if (k % 256 == 0 && cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return {};

        // The window is centred on the hop, so frame 0 starts at -n / 2. The sum must be signed,
        // and sampleAt fills what lies outside with zeros.
        const int64_t first = static_cast<int64_t> (k * hop) - static_cast<int64_t> (halfN);
        for (std::size_t i = 0; i < n; ++i)
            re[i] = sampleAt (mono, first + static_cast<int64_t> (i)) * window[i];
        // The FFT overwrites both arrays, so the last frame's imaginary part must go.
        std::fill (im.begin(), im.end(), 0.0f);
        fftInPlace (re, im);

        float low = 0.0f, mid = 0.0f, high = 0.0f;
        double energy = 0.0, lowEnergy = 0.0;
        for (std::size_t j = 1; j <= halfN; ++j)
        {
            const float m = std::sqrt (re[j] * re[j] + im[j] * im[j]) * scale;
            // The compression makes a rise count by ratio more than by size, so quiet hits show
            // beside loud ones.
            const float c = std::log1p (100.0f * m);
            current[j] = c;
            const float d = std::max (0.0f, c - previous[j]);
            const double e = static_cast<double> (m) * static_cast<double> (m);
            energy += e;
            if (static_cast<int32_t> (j) < lowBin)
            {
                low += d;
                lowEnergy += e;
            }
            else if (static_cast<int32_t> (j) < highBin)
                mid += d;
            else
                high += d;
        }
        env.lowFlux[k] = low;
        env.midFlux[k] = mid;
        env.highFlux[k] = high;
        env.flux[k] = low + mid + high;
        env.lowShare[k] = energy > 0.0 ? static_cast<float> (lowEnergy / energy) : 0.0f;
        // The swap keeps this spectrum for the next frame without allocating. The old one needs no
        // clearing, as bins 1 to n / 2 are all rewritten.
        std::swap (current, previous);
    }

    // For 1024 and 128 this is 4, the first frame whose window starts at sample 0. Each curve is
    // clamped on its own, so in these frames flux need not equal the sum of the bands.
    const std::size_t j = n / (2 * hop);
    for (auto* v : { &env.flux, &env.lowFlux, &env.midFlux, &env.highFlux })
        clampStartUp (*v, j);

    env.hopSeconds = static_cast<double> (settings.hop) / sampleRate;
    return env;
}

std::vector<OnsetPeak> pickOnsetPeaks (const std::vector<float>& values, double hopSeconds, float threshold,
                                       double minGapSeconds)
{
    const auto n = static_cast<int64_t> (values.size());
    if (n <= 2 || ! std::isfinite (hopSeconds) || hopSeconds <= 0.0)
        return {};

    const auto at = [&values] (int64_t i) noexcept
    {
        const float v = values[static_cast<std::size_t> (i)];
        return std::isfinite (v) ? v : 0.0f;
    };
    float largest = at (0);
    for (int64_t i = 1; i < n; ++i)
        largest = std::max (largest, at (i));
    if (! (largest > 0.0f))
        return {};

    // A window or gap longer than the vector behaves like the whole vector.
    const auto frames = [n] (double f, int64_t least)
    {
        // The cap keeps a huge quotient within int32, and NaN falls back to the least value.
        const int64_t rounded = toInt32 (std::min (f, 1.0e9)).value_or (least);
        return std::max<int64_t> (least, std::min<int64_t> (n, rounded));
    };
    const int64_t half = frames (0.05 / hopSeconds, 2);
    const int64_t gap = frames (minGapSeconds / hopSeconds, 1);

    std::vector<OnsetPeak> peaks;
    std::vector<float> window;
    window.reserve (static_cast<std::size_t> (std::min (n, 2 * half + 1)));
    for (int64_t i = 0; i < n; ++i)
    {
        const float value = at (i);
        bool candidate = true;
        // Equal neighbours do not rule a frame out, so all frames of a plateau pass. The gap rule
        // below then keeps the first.
        for (int64_t j = std::max<int64_t> (0, i - 3); j <= std::min (n - 1, i + 3) && candidate; ++j)
            candidate = j == i || ! (at (j) > value);
        if (! candidate)
            continue;

        window.clear();
        for (int64_t j = std::max<int64_t> (0, i - half); j <= std::min (n - 1, i + half); ++j)
            window.push_back (at (j));
        const auto middle = window.begin() + static_cast<std::ptrdiff_t> (window.size() / 2);
        // This reorders the window, hence the copy. For an even count it gives the upper of the
        // two middle values.
        std::nth_element (window.begin(), middle, window.end());

        const float strength = (value - *middle) / largest;
        if (! (strength >= threshold))
            continue;
        const OnsetPeak peak { static_cast<int32_t> (i), strength };
        // The gap counts from the last kept peak, and a replacement moves it: with a gap of 5,
        // strengths 0.5, 0.6 and 0.7 at frames 10, 14 and 18 leave only frame 18.
        if (peaks.empty() || i - peaks.back().frame >= gap)
            peaks.push_back (peak);
        else if (strength > peaks.back().strength)
            peaks.back() = peak;
    }
    return peaks;
}
} // namespace kobu
