#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** A channel's colour frame: 1-pixel lines along the top and down the left
    side of the bounds, and down the right side when asked. The colour is
    used as given. */
void drawColourFrame (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour, bool rightEdge);
} // namespace kobu::ui
