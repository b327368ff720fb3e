/*
 * Finds where sounds start in a sample by measuring how much its spectrum rises from one analysis
 * frame to the next. onsetFlux turns the audio into one number per hop, and pickOnsets keeps the
 * local peaks that stand above their surroundings, thins out close ones and scales the rest to the
 * strongest. measureOnsets chains the two. Positions are the start samples of analysis frames, so
 * they are multiples of the hop.
 */
#include "kobu/listening/Onsets.h"

#include "kobu/listening/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu::library
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// 1024 samples of this size add up to about 1e18 in a bin, and the square, about 1e36, still fits
// a float, whose limit is near 3.4e38.
constexpr float kLargest = 1e15f;

/** A sample read for analysis: damage as silence, and small enough that a
    whole frame's transform stays finite. */
float readable (float v) noexcept { return std::isfinite (v) ? std::clamp (v, -kLargest, kLargest) : 0.0f; }

int32_t framesOf (double seconds, double sampleRate) noexcept
{
    // Rounded down but never below 1: 0.35 s at 44100 Hz is 60.3 hops and gives 60. The negated
    // test that follows also catches NaN.
    const double f = sampleRate * seconds / kOnsetHop;
    // Compared before converting: a huge or damaged rate must not overflow.
    if (!(f >= 1.0))
        return 1;
    return f >= 1e9 ? 1000000000 : static_cast<int32_t> (f);
}
} // namespace

OnsetSpacing onsetSpacing (double sampleRate) noexcept
{
    return { framesOf (0.35, sampleRate), framesOf (0.025, sampleRate) };
}

std::vector<float> onsetFlux (const SampleData& sample)
{
    if (sample.frames < kOnsetFrame)
        return {};
    // Only whole frames count: 1280 samples give (1280 - 1024) / 256 + 1 = 2.
    const auto count = static_cast<std::size_t> ((sample.frames - kOnsetFrame) / kOnsetHop + 1);
    const auto n = static_cast<std::size_t> (kOnsetFrame);
    const std::size_t half = n / 2;

    // previous starts at zero, so the flux of frame 0 is its whole spectrum. pickOnsets never
    // takes that frame as a candidate.
    std::vector<float> window (n), re (n), im (n), previous (half, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        window[i]
            = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * kPi * static_cast<double> (i) / (n - 1.0)));

    std::vector<float> flux (count);
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::size_t start = k * kOnsetHop;
        for (std::size_t i = 0; i < n; ++i)
        {
            const std::size_t at = start + i;
            const float a = at < sample.left.size() ? readable (sample.left[at]) : 0.0f;
            // Where the right channel has ended, the left stands in for it, so the average keeps
            // its level.
            const float b = at < sample.right.size() ? readable (sample.right[at]) : a;
            re[i] = (a + b) * 0.5f * window[i];
            // Reset for every frame, as the transform overwrites both arrays.
            im[i] = 0.0f;
        }
        fftInPlace (re, im);
        float sum = 0.0f;
        // Bin 0, the constant offset, is left out.
        for (std::size_t j = 1; j < half; ++j)
        {
            const float m = std::log1p (20.0f * std::sqrt (re[j] * re[j] + im[j] * im[j]));
            // Only rises count, so a decaying sound adds nothing.
            sum += std::max (0.0f, m - previous[j]);
            previous[j] = m;
        }
        flux[k] = sum;
    }
    return flux;
}

OnsetMap pickOnsets (const std::vector<float>& flux, double sampleRate, int32_t frames)
{
    OnsetMap map;
    map.frames = frames;
    const std::size_t count = flux.size();
    if (count < 3)
        return map;

    const auto spacing = onsetSpacing (sampleRate);
    const auto halfWidth = static_cast<std::size_t> (spacing.medianHalfWidth);
    std::vector<float> around;
    // The spacing can reach 1000000000 for a damaged rate, so the reservation is bounded by the
    // flux length.
    around.reserve (std::min (count, 2 * halfWidth + 1));
    std::size_t lastFrame = 0;

    for (std::size_t i = 1; i + 1 < count; ++i)
    {
        // Strict on the left only, so a flat top yields its first frame once.
        if (!(flux[i] > flux[i - 1] && flux[i] >= flux[i + 1]))
            continue;
        const std::size_t from = i > halfWidth ? i - halfWidth : 0;
        const std::size_t to = std::min (count - 1, i + halfWidth);
        // Copied because nth_element reorders what it works on.
        around.assign (flux.begin() + static_cast<std::ptrdiff_t> (from),
            flux.begin() + static_cast<std::ptrdiff_t> (to + 1));
        // The upper middle value for an even count.
        const auto middle = around.begin() + static_cast<std::ptrdiff_t> (around.size() / 2);
        std::nth_element (around.begin(), middle, around.end());
        const auto strength = static_cast<float> (flux[i] - 1.1 * static_cast<double> (*middle));
        if (!(strength > 0.0f))
            continue;

        const auto position = static_cast<int32_t> (i * kOnsetHop);
        // A difference equal to minGap is still too close. The first onset is taken whatever
        // lastFrame holds.
        if (map.positions.empty() || i - lastFrame > static_cast<std::size_t> (spacing.minGap))
        {
            map.positions.push_back (position);
            map.strengths.push_back (strength);
            lastFrame = i;
        }
        else if (strength > map.strengths.back())
        {
            // The gap is now measured from the replacement, so with a gap of 4, rising peaks at
            // frames 10, 14 and 18 leave only 18. On a tie the earlier one stays.
            map.positions.back() = position;
            map.strengths.back() = strength;
            lastFrame = i;
        }
    }

    const auto strongest = std::max_element (map.strengths.begin(), map.strengths.end());
    if (strongest != map.strengths.end() && *strongest > 0.0f)
    {
        // Taken by value, because the loop also divides the element strongest points to.
        const float top = *strongest;
        for (auto& s : map.strengths)
            s /= top;
    }
    return map;
}

OnsetMap measureOnsets (const SampleData& sample)
{
    return pickOnsets (onsetFlux (sample), static_cast<double> (sample.sampleRate), sample.frames);
}
} // namespace kobu::library
