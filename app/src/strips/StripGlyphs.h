#pragma once

// The small drawings of a strip row: its number badge, the bars glyph of
// the engine view and the roll glyph of the piano roll, and the width of a
// number column. Colours are used as given (no theme mapping). Message
// thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** A square number badge: filled in the colour, or its 1-pixel outline;
    the number in the bold sans font of fontSize, centred in the square at
    the box's left edge, over an optional caption in the bottom band.
    Returns the text colour used (the on-accent colour when filled). */
juce::Colour drawNumberBadge (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, int number,
    bool filled, float fontSize, const juce::String& caption);

/** Seven filled vertical bars of varied height, centred in the area. */
void drawBarsGlyph (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

/** Two key blocks at the left and three note bars beside them. */
void drawRollGlyph (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

/** Eleven zeros in the mono font at the type floor, rounded up, plus 8. */
int numberColumnWidth();
} // namespace kobu::ui
