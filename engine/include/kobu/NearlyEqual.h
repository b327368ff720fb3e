#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu
{
/** True when a and b are equal within the absolute tolerance of the smallest
    normal float or within one float epsilon of the larger magnitude. The one
    comparison used wherever "approximately equal" is meant. */
inline bool nearlyEqual (float a, float b) noexcept
{
    if (a == b)
        return true;
    if (! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const float diff = std::abs (a - b);
    if (diff <= std::numeric_limits<float>::min())
        return true;
    return diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

inline bool nearlyEqual (double a, double b) noexcept
{
    if (a == b)
        return true;
    if (! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const double diff = std::abs (a - b);
    if (diff <= std::numeric_limits<double>::min())
        return true;
    return diff <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace kobu
