/*
 * Draws small strip pictures from plain rectangles and text, inside a box given by the caller.
 * Sizes are fractions of that box rounded to whole pixels, with lower limits that keep each part
 * visible when the box is tiny. The functions keep no state between calls, but they leave their
 * last colour and font set on the Graphics.
 */
#include "StripGlyphs.h"

#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// Halves round away from zero: 2.5 gives 3.
int roundToInt (double v) { return (int) std::lround (v); }
} // namespace

juce::Colour drawNumberBadge (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, int number,
    bool filled, float fontSize, const juce::String& caption)
{
    if (filled)
    {
        g.setColour (colour);
        g.fillRect (box);
    }
    else
        theme::strokeRect (g, box, colour);
    const auto text = filled ? theme::onAccent : colour;
    auto square = box.withWidth (box.getHeight());
    if (caption.isNotEmpty())
    {
        const auto inner = box.reduced (1);
        const int band = juce::jmin (10, inner.getHeight());
        g.setColour (text);
        g.setFont (theme::mono (8.0f, juce::Font::bold));
        g.drawText (caption, inner.withTop (inner.getBottom() - band), juce::Justification::centred, false);
        // The number moves up to clear the caption: in a box 35 high the band takes 10, leaving 35
        // by 25 for the number.
        square.setBottom (square.getBottom() - band);
    }
    g.setColour (text);
    g.setFont (theme::font (fontSize, juce::Font::bold));
    g.drawText (juce::String (number), square, juce::Justification::centred, false);
    return text;
}

void drawBarsGlyph (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    static constexpr double heights[] = { 0.3, 0.7, 1.0, 0.6, 0.9, 0.4, 0.2 };
    // d is the step from bar to bar and e the bar width. An area 21 wide gives d 3 and e 2, so the
    // group spans 6 * 3 + 2 = 20 and starts half a pixel in.
    const int d = juce::jmax (2, roundToInt (area.getWidth() / 7.0));
    const int e = juce::jmax (1, roundToInt (d / 2.0));
    const double left = area.getX() + (area.getWidth() - (6 * d + e)) / 2.0;
    const double middle = area.getY() + area.getHeight() / 2.0;
    g.setColour (colour);
    for (int i = 0; i < 7; ++i)
    {
        const int h = roundToInt (heights[i] * area.getHeight());
        g.fillRect (roundToInt (left + i * d), roundToInt (middle - h / 2.0), e, h);
    }
}

void drawRollGlyph (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    const int w = area.getWidth(), h = area.getHeight();
    const int keyW = juce::jmax (2, roundToInt (0.14 * w));
    const int keyH = juce::jmax (1, roundToInt (0.25 * h));
    g.setColour (colour);
    g.fillRect (area.getX(), area.getY(), keyW, keyH);
    g.fillRect (area.getX(), area.getY() + roundToInt (h / 2.0), keyW, keyH);
    const int start = area.getX() + keyW + 2;
    const int room = juce::jmax (3, area.getRight() - start);
    const int barW = juce::jmax (3, roundToInt (0.45 * room));
    const int barH = juce::jmax (2, roundToInt (0.22 * h));
    // Never negative, since barW cannot exceed room. For a 50 by 20 area the keys are 7 wide,
    // start is 9 pixels in, room 41, barW 18 and travel 23, so the last bar ends exactly at the
    // right edge.
    const double travel = room - barW;
    g.fillRect (start, area.getY() + roundToInt ((h - barH) / 2.0), barW, barH);
    g.fillRect (start + roundToInt (travel / 2.0), area.getY(), barW, barH);
    g.fillRect (start + roundToInt (travel), area.getBottom() - barH, barW, barH);
}

int numberColumnWidth()
{
    // Rounding up keeps a fractional text width from being cut.
    return (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), "00000000000")) + 8;
}
} // namespace kobu::ui
