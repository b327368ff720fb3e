#pragma once

#include <cstddef>

namespace kobu
{
/** Writes out[i - first] for every output frame i in [first, last) of
    `source` converted from fromRate to toRate, with a Kaiser-windowed sinc
    (beta 8.6, 16 zero crossings, cutoff 0.95 x the lower Nyquist). With
    `loop` the source wraps; without, frames outside it count as silence.
    Rates within 1e-9 copy frames. Nothing is written when out is null or
    first >= last; out is cleared for an empty source or a rate not above 0.
    Any thread; allocates nothing after its table is built. */
void resampleSpan (const float* source, size_t sourceFrames, double fromRate, double toRate, size_t first,
                   size_t last, float* out, bool loop) noexcept;
} // namespace kobu
