/*
 * Reads one stereo frame of a sample at a fractional position. Both public readers run the same
 * template and differ only in the edge rule they pass: one wraps round the ends, the other holds
 * the first frame for cubic reads and is otherwise silent outside the sample. A step above
 * kSincReadAbove takes the windowed sinc read, smaller steps the four-tap cubic. Nothing is kept
 * between calls.
 */
#include "kobu/SampleReaders.h"

#include "kobu/SampleData.h"
#include "kobu/SincKernel.h"
#include "kobu/dsp/CubicInterpolate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kobu
{
namespace
{
// The two edge rules. Each maps a tap to the frame it reads; the frame
// comes back silent when the rule says the tap lies outside the sample.
// The right channel is only read where it has samples.
inline StereoSample frameOf (const SampleData& s, int64_t k) noexcept
{
    StereoSample x;
    if (k >= 0 && k < (int64_t) s.frames)
    {
        x.left = s.left[(size_t) k];
        if (k < (int64_t) s.right.size())
            x.right = s.right[(size_t) k];
    }
    return x;
}

struct Clamped
{
    // Only the cubic read repeats frame 0 before the start: at position 0.5 the taps are frames
    // -1, 0, 1 and 2, and the first of them reads frame 0.
    static StereoSample cubicTap (const SampleData& s, int64_t k) noexcept { return frameOf (s, k < 0 ? 0 : k); }
    static StereoSample sincTap (const SampleData& s, int64_t k) noexcept { return frameOf (s, k); }
};

struct Looped
{
    static StereoSample wrapped (const SampleData& s, int64_t k) noexcept
    {
        const auto n = (int64_t) s.frames;
        // The second modulo is for negative taps, as C++ keeps the sign: with n = 10, k = -1 gives
        // -1, then 9. n must not be zero, which readSample ensures.
        return frameOf (s, ((k % n) + n) % n);
    }
    static StereoSample cubicTap (const SampleData& s, int64_t k) noexcept { return wrapped (s, k); }
    static StereoSample sincTap (const SampleData& s, int64_t k) noexcept { return wrapped (s, k); }
};

template <typename Edge>
StereoSample readCubic (const SampleData& s, double position) noexcept
{
    const double base = std::floor (position);
    const auto i = (int64_t) base;
    const float t = (float) (position - base);
    const StereoSample a = Edge::cubicTap (s, i - 1), b = Edge::cubicTap (s, i), c = Edge::cubicTap (s, i + 1),
                       d = Edge::cubicTap (s, i + 2);
    return { cubicInterpolate (a.left, b.left, c.left, d.left, t),
             cubicInterpolate (a.right, b.right, c.right, d.right, t) };
}

template <typename Edge>
StereoSample readSinc (const SampleData& s, double position, double step) noexcept
{
    const double w = sincHalfWidth (step);
    const auto first = (int64_t) std::ceil (position - w);
    const auto last = (int64_t) std::floor (position + w);
    // The direct read needs the whole window inside both channels, so a sample without a right
    // channel takes the copy below at any position.
    const auto inside = std::min<int64_t> (s.frames, (int64_t) s.right.size());
    if (first >= 0 && last < inside)
        return sincReadStereo (s.left.data(), s.right.data(), 0, position, step);

    // Near either end: the window copied with the edge rule applied. The
    // widest window (step 4 and up) spans 89 frames.
    constexpr int kMaxTaps = 96;
    float l[kMaxTaps], r[kMaxTaps];
    const int taps = (int) std::min<int64_t> (last - first + 1, kMaxTaps);
    for (int j = 0; j < taps; ++j)
    {
        const StereoSample x = Edge::sincTap (s, first + j);
        l[j] = x.left;
        r[j] = x.right;
    }
    return sincReadStereo (l, r, first, position, step);
}

template <typename Edge>
void readSample (const SampleData& s, double position, double step, float& left, float& right) noexcept
{
    // Casting a NaN or an infinity to int64_t is undefined, and Looped divides by the frame count,
    // so both cases leave here as silence.
    if (s.frames <= 0 || ! std::isfinite (position))
    {
        left = right = 0.0f;
        return;
    }
    const StereoSample x = step > kSincReadAbove ? readSinc<Edge> (s, position, step) : readCubic<Edge> (s, position);
    left = x.left;
    right = x.right;
}
} // namespace

void readSampleClamped (const SampleData& s, double position, double step, float& left, float& right) noexcept
{
    readSample<Clamped> (s, position, step, left, right);
}

void readSampleLooped (const SampleData& s, double position, double step, float& left, float& right) noexcept
{
    readSample<Looped> (s, position, step, left, right);
}
} // namespace kobu
