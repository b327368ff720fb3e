#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kobu
{
/** The resampling kernel: 8194 doubles, entry i the Kaiser-windowed sinc
    (beta 8.6, 16 zero crossings) at i / 512 zero crossings, two guard entries
    past the 16th. */
using ResampleKernel = std::array<double, 16 * 512 + 2>;

/** The one kernel table of the process, built on the first call (any thread;
    concurrent first calls get the same table) and never changed. */
const ResampleKernel& resampleKernel() noexcept;

/** How many source frames on each side of a position the kernel reaches:
    16 / (min(toRate / fromRate, 1) x 0.95). */
double resampleHalfWidth (double fromRate, double toRate) noexcept;

/** Writes out[i - first] for every output frame i in [first, last) of
    `source` converted from fromRate to toRate, with a Kaiser-windowed sinc
    (beta 8.6, 16 zero crossings, cutoff 0.95 x the lower Nyquist). With
    `loop` the source wraps; without, frames outside it count as silence.
    Rates within 1e-9 copy frames. Nothing is written when out is null or
    first >= last; out is cleared for an empty source or a rate that is not
    a positive finite number. Between whole-hertz rates the kernel's weights
    are taken once per phase of the conversion and summed in float (2:1 is
    one phase); other rates are summed tap by tap in double.
    Any thread; allocates nothing after its table is built (a conversion's
    weights live on the stack, up to 32 kB). */
void resampleSpan (const float* source, size_t sourceFrames, double fromRate, double toRate, size_t first,
                   size_t last, float* out, bool loop) noexcept;

/** The whole of `source` converted from fromRate to toRate: floor(count x
    toRate / fromRate) frames of resampleSpan without wrapping, so frames
    beyond either end count as silence. A plain copy when the rates differ by
    less than 1e-9; empty when source is null, count 0 or a rate not above 0.
    Any thread. */
std::vector<float> resampleBuffer (const float* source, size_t count, double fromRate, double toRate);
} // namespace kobu
