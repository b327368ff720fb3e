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
} // namespace kobu
