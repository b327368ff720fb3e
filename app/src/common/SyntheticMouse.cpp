#include "SyntheticMouse.h"

namespace kobu::hooks
{
juce::MouseEvent syntheticEvent (
    juce::Component& target, juce::Point<float> at, juce::Point<float> downAt, int clicks, bool moved)
{
    const auto now = juce::Time (juce::Time::currentTimeMillis ());
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at, juce::ModifierKeys (),
        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downAt, now, clicks, moved);
}

void tapAt (juce::Component& target, juce::Point<float> at)
{
    target.mouseDown (syntheticEvent (target, at, at, 1, false));
}

void clickAt (juce::Component& target, juce::Point<float> at, int clicks)
{
    juce::Component::SafePointer<juce::Component> alive (&target);
    target.mouseDown (syntheticEvent (target, at, at, clicks, false));
    if (clicks > 1 && alive != nullptr)
        target.mouseDoubleClick (syntheticEvent (target, at, at, clicks, false));
    if (alive != nullptr)
        target.mouseUp (syntheticEvent (target, at, at, clicks, false));
}

void dragBetween (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int firstClicks)
{
    juce::Component::SafePointer<juce::Component> alive (&target);
    target.mouseDown (syntheticEvent (target, from, from, firstClicks, false));
    const auto middle = (from + to) * 0.5f;
    if (alive != nullptr)
        target.mouseDrag (syntheticEvent (target, middle, from, firstClicks, true));
    if (alive != nullptr)
        target.mouseDrag (syntheticEvent (target, to, from, firstClicks, true));
    if (alive != nullptr)
        target.mouseUp (syntheticEvent (target, to, from, 1, true));
}
} // namespace kobu::hooks
