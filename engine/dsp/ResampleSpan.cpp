#include "kobu/dsp/ResampleSpan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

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

namespace
{
/** Output frame i of a rational conversion sits at source frame
    (i x down) / up: `up` phases, each a fixed row of `width` weights
    starting at tap `firstTap` from the frame below the position. */
struct Polyphase
{
    uint64_t up = 0, down = 0;
    long long firstTap = 0;
    size_t width = 0; // a multiple of kLanes
};

constexpr size_t kLanes = 8;
/** The largest table resampleSpan builds on its own stack (32 kB: 48 kHz to
    44.1 kHz, 147 phases of 40 weights, fits). */
constexpr size_t kStackWeights = 8192;
/** The most taps a frame of a polyphase conversion reads (a 24:1 decimation
    reads more and is converted directly). */
constexpr size_t kMaxTaps = 512;
/** The most phases a rational conversion is given a table for. */
constexpr uint64_t kMaxPhases = 4096;

/** The conversion as `up` phases over `down` source frames, when both rates
    are whole numbers of hertz; up is 0 otherwise or beyond kMaxPhases. */
Polyphase polyphaseFor (double fromRate, double toRate) noexcept
{
    Polyphase p;
    if (fromRate != std::floor (fromRate) || toRate != std::floor (toRate) || fromRate > 1e9 || toRate > 1e9)
        return p;
    const auto from = static_cast<uint64_t> (fromRate), to = static_cast<uint64_t> (toRate);
    const uint64_t g = std::gcd (from, to);
    if (g == 0 || to / g > kMaxPhases)
        return p;
    p.up = to / g;
    p.down = from / g;
    const double reach = resampleHalfWidth (fromRate, toRate);
    // Phase q puts the position q / up past the frame below it: its taps run
    // from ceil (q / up - reach) to floor (q / up + reach).
    p.firstTap = static_cast<long long> (std::ceil (-reach));
    const auto last = static_cast<long long> (std::floor (static_cast<double> (p.up - 1) / static_cast<double> (p.up) + reach));
    const auto taps = static_cast<size_t> (last - p.firstTap + 1);
    p.width = (taps + kLanes - 1) / kLanes * kLanes;
    if (p.width > kMaxTaps)
        p.up = 0;
    return p;
}

/** Row q of the table: c x K(|q / up - j| x c) for the taps j from
    firstTap on, 0 where the kernel has ended. */
void fillRow (const Polyphase& p, double cutoff, uint64_t q, float* row) noexcept
{
    const auto& table = resampleKernel();
    const double at = static_cast<double> (q) / static_cast<double> (p.up);
    for (size_t t = 0; t < p.width; ++t)
    {
        const double d = std::abs (at - static_cast<double> (p.firstTap + static_cast<long long> (t)));
        row[t] = static_cast<float> (cutoff * kernelAt (table, d * cutoff));
    }
}

void fillWeights (const Polyphase& p, double cutoff, float* weights) noexcept
{
    for (uint64_t q = 0; q < p.up; ++q)
        fillRow (p, cutoff, q, weights + q * p.width);
}

/** The row of weights times as many source frames, in kLanes running sums
    so the compiler can keep them in one vector register. */
float dot (const float* x, const float* w, size_t width) noexcept
{
    float lanes[kLanes] {};
    for (size_t t = 0; t < width; t += kLanes)
        for (size_t k = 0; k < kLanes; ++k)
            lanes[k] += x[t + k] * w[t + k];
    float sum = 0.0f;
    for (const float v : lanes)
        sum += v;
    return sum;
}

/** Frames [first, last) of the conversion. Without a table of weights each
    frame's row is made as it is needed: the same numbers, more slowly. */
void polyphaseSpan (const Polyphase& p, const float* weights, double cutoff, const float* source, size_t frames,
                    size_t first, size_t last, float* out, bool loop) noexcept
{
    const auto n = static_cast<long long> (frames);
    float taps[kMaxTaps], made[kMaxTaps];
    for (size_t i = first; i < last; ++i)
    {
        const uint64_t position = static_cast<uint64_t> (i) * p.down;
        const auto below = static_cast<long long> (position / p.up);
        const float* row = made;
        if (weights != nullptr)
            row = weights + (position % p.up) * p.width;
        else
            fillRow (p, cutoff, position % p.up, made);
        const long long from = below + p.firstTap;
        const auto to = from + static_cast<long long> (p.width);
        if (from >= 0 && to <= n)
        {
            out[i - first] = dot (source + from, row, p.width);
            continue;
        }
        // Near an end: the same sum over the taps gathered, wrapped or as
        // silence, so a frame comes out the same whichever way it is read.
        for (size_t t = 0; t < p.width; ++t)
        {
            const long long k = from + static_cast<long long> (t);
            if (loop)
                taps[t] = source[((k % n) + n) % n];
            else
                taps[t] = k >= 0 && k < n ? source[k] : 0.0f;
        }
        out[i - first] = dot (taps, row, p.width);
    }
}
} // namespace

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

    const double ratio = toRate / fromRate;
    const double cutoff = std::min (ratio, 1.0) * kCutoffShare;
    const auto phases = polyphaseFor (fromRate, toRate);
    if (phases.up > 0)
    {
        // Whole-hertz rates: the kernel's weights once per phase, in float,
        // then a plain sum per frame. 2:1 has one phase of 72 weights; a
        // conversion of more phases than the stack holds makes each row as
        // it goes (resampleBuffer keeps its table on the heap instead).
        if (phases.up * phases.width > kStackWeights)
        {
            polyphaseSpan (phases, nullptr, cutoff, source, frames, first, last, out, loop);
            return;
        }
        float weights[kStackWeights];
        fillWeights (phases, cutoff, weights);
        polyphaseSpan (phases, weights, cutoff, source, frames, first, last, out, loop);
        return;
    }

    const auto& table = resampleKernel();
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
    const auto phases = polyphaseFor (fromRate, toRate);
    if (phases.up > 0 && phases.up * phases.width > kStackWeights)
    {
        // Too many phases for resampleSpan's stack (48 kHz to 22.05 kHz has
        // 147): the same table, kept on the heap for this buffer.
        const double cutoff = std::min (toRate / fromRate, 1.0) * kCutoffShare;
        std::vector<float> weights (phases.up * phases.width);
        fillWeights (phases, cutoff, weights.data());
        polyphaseSpan (phases, weights.data(), cutoff, source, count, 0, out.size(), out.data(), false);
        return out;
    }
    resampleSpan (source, count, fromRate, toRate, 0, out.size(), out.data(), false);
    return out;
}
} // namespace kobu
