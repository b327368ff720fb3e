#include "ColourFrame.h"

namespace kobu::ui
{
void drawColourFrame (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour, bool rightEdge)
{
    g.setColour (colour);
    g.fillRect (bounds.getX(), bounds.getY(), bounds.getWidth(), 1);
    g.fillRect (bounds.getX(), bounds.getY(), 1, bounds.getHeight());
    if (rightEdge)
        g.fillRect (bounds.getRight() - 1, bounds.getY(), 1, bounds.getHeight());
}
} // namespace kobu::ui
