#pragma once

#include "kobu/NearlyEqual.h"

#include <algorithm>

namespace kobu::ui
{
/** The value setter every control shares: v clamped to [lo, hi] (below lo
    gives lo, else the smaller of v and hi) is stored in value unless it is
    approximately equal to it. True when it stored, so that the caller
    notifies and repaints only on a real change. */
inline bool storeClamped (float& value, float v, float lo, float hi) noexcept
{
    const float clamped = v < lo ? lo : std::min (v, hi);
    if (kobu::nearlyEqual (clamped, value))
        return false;
    value = clamped;
    return true;
}
} // namespace kobu::ui
