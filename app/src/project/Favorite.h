#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kobu::ui
{
/** One saved player as the samples view lists it under PLAYERS. */
struct Favorite
{
    juce::String name; ///< also its drag text
    juce::String detail; ///< the line under the name
    int32_t kind = 0; ///< the player's mode
};
} // namespace kobu::ui
