#include "shell/WindowInput.h"

namespace kobu::ui
{
void WindowInput::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown)
        onMouseDown (e.eventComponent);
}

bool WindowInput::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return onKey && onKey (key);
}

void EqScrim::mouseDown (const juce::MouseEvent&)
{
    if (onDown)
        onDown();
}
} // namespace kobu::ui
