#pragma once

namespace kobu
{
/** The 4-point Catmull-Rom value between y1 (t = 0) and y2 (t = 1), with y0
    before y1 and y3 after y2. Exact at t = 0; reproduces straight lines.
    Shared by the sample readers, the resampling stretcher and the master
    delay. Any thread. */
inline float cubicInterpolate (float y0, float y1, float y2, float y3, float t) noexcept
{
    return y1
         + t * (0.5f * (y2 - y0)
                + t * ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + t * (1.5f * y1 - 0.5f * y0 - 1.5f * y2 + 0.5f * y3)));
}
} // namespace kobu
