#include "kobu/dsp/ResampleSpan.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kobu
{
namespace
{
constexpr int kZeroCrossings = 16;
constexpr int kPointsPerCrossing = 512;
constexpr int kTableSize = kZeroCrossings * kPointsPerCrossing + 1;
constexpr double kBeta = 8.6;

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// K(t) for t in [0, 16): sinc(t) times the Kaiser window over 16 zero
// crossings, tabulated at 512 points per crossing.
const std::array<float, kTableSize + 1>& kernel() noexcept
{
    static const auto table = [] {
        std::array<float, kTableSize + 1> t {};
        const double norm = besselI0 (kBeta);
        for (int i = 0; i < kTableSize; ++i)
        {
            const double x = (double) i / kPointsPerCrossing;
            const double sinc = x == 0.0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
            const double r = x / kZeroCrossings;
            const double w = r >= 1.0 ? 0.0 : besselI0 (kBeta * std::sqrt (1.0 - r * r)) / norm;
            t[(size_t) i] = (float) (sinc * w);
        }
        t[kTableSize] = 0.0f;
        return t;
    }();
    return table;
}

float kernelAt (double t) noexcept
{
    const auto& table = kernel();
    const double p = t * kPointsPerCrossing;
    const auto i = (size_t) p;
    if (i >= (size_t) kTableSize)
        return 0.0f;
    const float frac = (float) (p - (double) i);
    return table[i] + (table[i + 1] - table[i]) * frac;
}
} // namespace

void resampleSpan (const float* source, size_t frames, double fromRate, double toRate, size_t first, size_t last,
                   float* out, bool loop) noexcept
{
    if (out == nullptr || first >= last)
        return;
    const size_t count = last - first;
    if (source == nullptr || frames == 0 || ! (fromRate > 0.0) || ! (toRate > 0.0))
    {
        std::fill_n (out, count, 0.0f);
        return;
    }

    if (std::abs (fromRate - toRate) < 1e-9)
    {
        for (size_t i = first; i < last; ++i)
            out[i - first] = loop ? source[i % frames] : (i < frames ? source[i] : 0.0f);
        return;
    }

    const double cutoff = 0.95 * std::min (1.0, toRate / fromRate);
    const double reach = kZeroCrossings / cutoff; // source frames on each side
    const auto n = (long long) frames;
    for (size_t i = first; i < last; ++i)
    {
        const double x = (double) i * fromRate / toRate;
        const auto lo = (long long) std::ceil (x - reach);
        const auto hi = (long long) std::floor (x + reach);
        double sum = 0.0;
        for (long long k = lo; k <= hi; ++k)
        {
            const double t = std::abs (x - (double) k) * cutoff;
            if (t >= kZeroCrossings)
                continue;
            long long idx = k;
            if (loop)
                idx = ((k % n) + n) % n;
            else if (k < 0 || k >= n)
                continue;
            sum += (double) source[idx] * kernelAt (t);
        }
        out[i - first] = (float) (cutoff * sum);
    }
}

std::vector<float> resampleBuffer (const float* source, size_t count, double fromRate, double toRate)
{
    if (source == nullptr || count == 0 || ! (fromRate > 0.0) || ! (toRate > 0.0) || ! std::isfinite (fromRate)
        || ! std::isfinite (toRate))
        return {};
    if (std::abs (fromRate - toRate) < 1e-9)
        return std::vector<float> (source, source + count);
    std::vector<float> out ((size_t) std::floor ((double) count * toRate / fromRate));
    resampleSpan (source, count, fromRate, toRate, 0, out.size(), out.data(), false);
    return out;
}
} // namespace kobu
