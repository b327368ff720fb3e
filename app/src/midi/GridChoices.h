#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The grid and quantise choices several fields offer, in the order whose
    positions callers store as the grid index: "1/4", "1/8", "1/16", "1/3",
    "1/6", "1 bar". A new array each call. */
juce::StringArray gridChoiceNames();
} // namespace kobu::ui
