#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kobu
{
/** `v` rounded to the nearest integer, halves away from zero, when `v` is
    finite and the rounded value fits in 32 bits; otherwise no value. Every
    conversion of a number that came from outside (a name, a side file, a
    decoded file's rate) goes through here, so a NaN, an infinity or an
    out-of-range value can never reach an integer cast. */
inline std::optional<int32_t> toInt32 (double v) noexcept
{
    if (! std::isfinite (v))
        return std::nullopt;
    const double r = std::round (v);
    if (r < static_cast<double> (std::numeric_limits<int32_t>::min())
        || r > static_cast<double> (std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t> (r);
}

/** `v` truncated toward zero and held inside the 32-bit range; 0 for NaN.
    For positions the engine computes itself, where a value past the range
    means "further than anything" rather than an error. */
inline int32_t saturateToInt32 (double v) noexcept
{
    if (! (v == v))
        return 0;
    if (v <= static_cast<double> (std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double> (std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t> (v);
}

/** A finite double narrowed to float, held inside the float range (an
    out-of-range conversion is undefined behaviour, not infinity). NaN stays NaN. */
inline float narrowToFloat (double v) noexcept
{
    constexpr double big = static_cast<double> (std::numeric_limits<float>::max());
    if (v > big)
        return std::numeric_limits<float>::max();
    if (v < -big)
        return -std::numeric_limits<float>::max();
    return static_cast<float> (v);
}

/** As saturateToInt32, for the 64-bit range. */
inline int64_t saturateToInt64 (double v) noexcept
{
    if (! (v == v))
        return 0;
    // 2^63 itself is not representable: compare against the nearest doubles below it.
    constexpr double lo = -9223372036854775808.0;
    constexpr double hi = 9223372036854774784.0;
    if (v <= lo)
        return std::numeric_limits<int64_t>::min();
    if (v >= hi)
        return static_cast<int64_t> (hi);
    return static_cast<int64_t> (v);
}
} // namespace kobu
