#pragma once

namespace kobu
{
/** A part length in bars snapped to 1, 2, 4 or 8: 8 above 7, 4 for 4..7, 2
    for 2 and 3, 1 below 2. */
constexpr int snapBars (int bars) noexcept
{
    if (bars > 7)
        return 8;
    if (bars >= 4)
        return 4;
    if (bars >= 2)
        return 2;
    return 1;
}
} // namespace kobu
