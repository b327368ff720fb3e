#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The vertical level fader of mixer strips and the master effects bar: a
    narrow slot filled up to the thumb and, beside it, a 5-px level meter with
    a falling peak hold. The value is a plain position 0..1 that owners map
    to their own units. A press or drag sets the value from the pointer
    height at once; the wheel goes to the parent. The meter is fed from the
    UI timer and repaints only the meter column, and only when its quantised
    picture changed. Message thread only. */
class Fader : public juce::Component
{
public:
    /** The meter as last painted: colour zones (−1 none, 0 mint, 1 amber,
        2 red for the level; 0 plain, 1 red for the hold) and the tops of the
        level bar and the hold line in eighths of a pixel. */
    struct MeterPicture
    {
        int levelZone = -1;
        int levelTop = 0;
        int holdZone = -1;
        int holdTop = 0;
        float holdBottom = 0.0f;
    };

    explicit Fader (juce::Colour colour);
    ~Fader() override;

    std::function<void (float)> onChange;
    juce::Colour colour;
    float value = 0.85f;
    float meterLevel = 0.0f;
    float peakHold = 0.0f;
    float holdFall = 0.0f;
    /** A caption row above the slot; the 1-px border takes no clicks. */
    bool captioned = false;
    juce::String caption;
    int captionHeight = 0;
    /** The caption's font height. */
    float captionFontHeight = 8.0f;

    /** Clamps to [0, 1], and when the value really changed stores it, calls
        onChange (notify true) and repaints the whole fader. */
    void setValue (float v, bool notify);
    /** Turns the caption row on with that text and height. */
    void setCaption (const juce::String& text, int height);

    /** Feeds a level (normally 0..1): moves the peak hold and repaints the
        meter column when what it shows changed. */
    void setMeter (float level);

    /** The area of the slot, thumb and meter. */
    juce::Rectangle<int> trackArea() const;
    /** The 5-px meter column. */
    juce::Rectangle<int> meterArea() const;
    /** What the meter shows now. */
    MeterPicture meterState() const;

    /** Repaint requests made so far and the area of the last (tests count
        them: the meter must never repaint the whole fader). */
    int repaintCount() const noexcept { return repaints; }
    juce::Rectangle<int> lastRepaintArea() const noexcept { return lastRepaint; }

    /** Draws the fader as it looks with the pointer over it or not. */
    void paintFader (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    void setFromPointer (float y);
    void repaintArea (juce::Rectangle<int> area);
    /** The slot's and the meter column's vertical span. */
    juce::Range<int> columnSpan() const;

    MeterPicture painted;
    int repaints = 0;
    juce::Rectangle<int> lastRepaint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
} // namespace kobu::ui
