#pragma once

// Mouse input made up by the developer start-up hooks and given straight to
// a component's own mouse handlers, as the real input would reach them: no
// modifier keys, pressure 1, the desktop's main mouse source, the target as
// event and originating component, the current time.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::hooks
{
/** One event at `at`, pressed at `downAt`, with a click count and whether
    the mouse moved since the press. */
juce::MouseEvent syntheticEvent (
    juce::Component& target, juce::Point<float> at, juce::Point<float> downAt, int clicks, bool moved);

/** A press at the point, and nothing else. */
void tapAt (juce::Component& target, juce::Point<float> at);
/** Press, a double-click when clicks > 1, and release, all with that count. */
void clickAt (juce::Component& target, juce::Point<float> at, int clicks);
/** Press at `from` (firstClicks, not moved), drags to the midpoint and to
    `to`, release at `to` (one click, moved). */
void dragBetween (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int firstClicks);
} // namespace kobu::hooks
