#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The grid and quantise choices several fields offer, in the order whose
    positions callers store as the grid index: "1/4", "1/8", "1/16", "1/3",
    "1/6", "1 bar". A new array each call. */
juce::StringArray gridChoiceNames();

/** The length of grid choice index in bars: 0.25, 0.125, 0.0625, 1/3, 1/6
    and 1; an index outside 0..5 is taken as the nearest end. */
float gridChoiceBars (int index) noexcept;
} // namespace kobu::ui
