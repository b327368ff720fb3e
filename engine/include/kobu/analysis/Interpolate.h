#pragma once

namespace kobu
{
/** The Catmull-Rom cubic through b (t = 0) and c (t = 1), with neighbours a
    and d, in single precision. Any thread; no failure. */
inline float cubicInterpolate (float a, float b, float c, float d, float t) noexcept
{
    return (((-0.5f * a + 1.5f * b - 1.5f * c + 0.5f * d) * t + (a - 2.5f * b + 2.0f * c - 0.5f * d)) * t
            + 0.5f * (c - a))
               * t
           + b;
}
} // namespace kobu
