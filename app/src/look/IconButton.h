#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** A small push button showing a glyph (a text) or a painted icon, in the
    plain, tinted, lit, filled or captioned look, with an optional badge.
    Clicks when a press is released inside, also after dragging out and back
    in. Owners set the look flags directly and repaint. Message thread only.

        IconButton settings ("", 12.0f, theme::blue);
        settings.setIconPainter (drawGear, 5.0f);
        settings.onClick = [this] { openSettings(); };
*/
class IconButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

    IconButton (const juce::String& glyph, float fontSize, juce::Colour colour);
    ~IconButton() override;

    std::function<void()> onClick;
    juce::String glyph;
    float fontSize;
    juce::Colour colour;
    /** A press is armed. */
    bool pressed = false;
    bool lit = false;
    /** The whole button at 38 % opacity. */
    bool dimmed = false;
    bool tinted = false;
    bool filled = false;
    /** A 4 × 4 square at the top right. */
    bool badge = false;
    /** Bordered look with an optional caption above the glyph. */
    bool captionLayout = false;
    juce::String caption;
    /** Draws the icon instead of the glyph, in the bounds inset by iconInset. */
    Painter iconPainter;
    float iconInset = 0.0f;

    void setIconPainter (Painter painter, float inset);

    /** Draws the button as it looks with the pointer over it or not. */
    void paintButton (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void drawIcon (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c);

    JUCE_DECLARE_NON_COPYABLE (IconButton)
};

/** The master bar's play button: a play triangle when stopped, pause bars
    (or a stop square) when playing, in a normal or a compact (16-px icon)
    look with optional beat bars under the icon. Clicks on a release inside
    unless disabled. Message thread only. */
class TransportButton : public juce::Component
{
public:
    TransportButton();
    ~TransportButton() override;

    std::function<void()> onClick;
    /** Greyed; ignores clicks. */
    bool disabled = false;
    bool playing = false;
    /** Drawn at 38 % opacity. */
    bool dimmed = false;
    bool compact = false;
    /** A stop square instead of pause bars while playing. */
    bool stopSquare = false;
    /** Beat bars under the icon (compact look). */
    bool showBeats = false;
    /** The current beat, −1 none. */
    int beat = -1;
    int beatCount = 4;

    /** The beat bars across the button at y 35: the current one filled,
        the others outlined; nothing for fewer than one bar. */
    void drawBeatBars (juce::Graphics& g, juce::Colour c, int current) const;
    /** Where the 16 × 16 icon sits. */
    juce::Rectangle<int> iconBox() const;

    /** Draws the button as it looks with the pointer over it or not. */
    void paintButton (juce::Graphics& g, bool hovering);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TransportButton)
};
} // namespace kobu::ui
