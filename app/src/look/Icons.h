#pragma once

// The small vector icons shared by bars, strips, panels and controls, one
// rectangle filler and the start positions of a row of cells. Each painter
// sets the colour and draws, centred in its area and snapped to whole pixels
// so that icons stay crisp; none keeps state. Message thread (they paint).

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kobu::ui
{
/** The rectangle filled; rounded with that corner size when it is above 0. */
void fillBox (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, float corner);

/** An eight-tooth gear with a ring. */
void drawGear (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** An open chevron pointing right, or left. Stroke max(2, floor(0.2h)). */
void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, bool pointRight);

/** The largest square centred in the area, filled. */
void fillCentredSquare (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** An eighth note: tilted head, stem and flag. */
void drawNoteIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** A drag grip of two columns of three dots. */
void drawGripDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** A padlock; its shackle lines are 1 px below an icon height of 12, else 2. */
void drawLock (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** Two pause bars. */
void drawPauseBars (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** A stop square. */
void drawStopSquare (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** An x (close) sign: a square's two diagonals. */
void drawCross (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c);

/** A text's width in a font, rounded up to whole pixels, from the shared
    width cache: what every layout measures with. */
int pixelWidth (const juce::Font& font, const juce::String& text);

/** The hit test of captioned controls: points inside their 1-px frame,
    which belongs to the parent (a limit of 1 for sizes below 3). */
bool insideFrame (int x, int y, int w, int h) noexcept;

/** The start of every cell of a row: each cell is followed by a 1-px rule,
    and a positive gap in front of cell i (i > 0) adds gap + 1 more pixels. */
std::vector<int> rowStarts (const std::vector<int>& sizes, int start, const std::vector<int>& gaps = {});
} // namespace kobu::ui
