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
constexpr double kBeta = 8.6;
constexpr double kCutoffShare = 0.95;

/** I0 by its series, exactly 40 terms: (x/2)^(2m) / (m!)^2 for m = 0 .. 39. */
double besselI0 (double x) noexcept
{
    double sum = 0.0, term = 1.0;
    for (int m = 0; m < 40; ++m)
    {
        if (m > 0)
            term *= (x / (2.0 * m)) * (x / (2.0 * m));
        sum += term;
    }
    return sum;
}

/** K(u) for u zero crossings: the table read with linear interpolation, 0 from 16 on. */
double kernelAt (const ResampleKernel& table, double u) noexcept
{
    if (! (u < kZeroCrossings))
        return 0.0;
    const double p = u * kPointsPerCrossing;
    const auto j = static_cast<std::size_t> (p);
    return table[j] + (p - static_cast<double> (j)) * (table[j + 1] - table[j]);
}
} // namespace

const ResampleKernel& resampleKernel() noexcept
{
    static const ResampleKernel table = [] {
        ResampleKernel t {};
        const double norm = besselI0 (kBeta);
        for (std::size_t i = 0; i < t.size(); ++i)
        {
            const double x = static_cast<double> (i) / kPointsPerCrossing;
            const double sinc = x == 0.0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
            const double r = std::min (x / kZeroCrossings, 1.0);
            t[i] = sinc * besselI0 (kBeta * std::sqrt (1.0 - r * r)) / norm;
        }
        return t;
    }();
    return table;
}

double resampleHalfWidth (double fromRate, double toRate) noexcept
{
    return kZeroCrossings / (std::min (toRate / fromRate, 1.0) * kCutoffShare);
}

void resampleSpan (const float* source, size_t frames, double fromRate, double toRate, size_t first, size_t last,
                   float* out, bool loop) noexcept
{
    if (out == nullptr || first >= last)
        return;
    const size_t count = last - first;
    if (source == nullptr || frames == 0 || ! (fromRate > 0.0) || ! (toRate > 0.0) || ! std::isfinite (fromRate)
        || ! std::isfinite (toRate))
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

    const auto& table = resampleKernel();
    const double ratio = toRate / fromRate;
    const double cutoff = std::min (ratio, 1.0) * kCutoffShare;
    const double reach = kZeroCrossings / cutoff; // source frames on each side
    const auto n = static_cast<long long> (frames);
    for (size_t i = first; i < last; ++i)
    {
        const double x = static_cast<double> (i) / ratio;
        auto lo = static_cast<long long> (std::ceil (x - reach));
        auto hi = static_cast<long long> (std::floor (x + reach));
        if (! loop)
        {
            // Taps beyond the source count as silence.
            lo = std::max (lo, 0LL);
            hi = std::min (hi, n - 1);
        }
        double sum = 0.0;
        for (long long k = lo; k <= hi; ++k)
        {
            const long long idx = loop ? ((k % n) + n) % n : k;
            sum += static_cast<double> (source[idx]) * kernelAt (table, std::abs (x - static_cast<double> (k)) * cutoff);
        }
        out[i - first] = static_cast<float> (sum * cutoff);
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
