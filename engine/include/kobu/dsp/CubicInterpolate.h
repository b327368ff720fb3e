#pragma once

namespace kobu
{
/** The 4-point Catmull-Rom value between b (t = 0) and c (t = 1), with a
    before b and d after c, in single precision, evaluated in this exact
    order so every reader of samples gets the same bits. Exact at t = 0;
    reproduces straight lines. Shared by the sample readers, the resampling
    stretcher and the master delay. Any thread; no failure. */
inline float cubicInterpolate (float a, float b, float c, float d, float t) noexcept
{
    return (((-0.5f * a + 1.5f * b - 1.5f * c + 0.5f * d) * t + (a - 2.5f * b + 2.0f * c - 0.5f * d)) * t
            + 0.5f * (c - a))
               * t
           + b;
}
} // namespace kobu
