#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The value under x of a fader of that width: exactly 0.5 within 3 px of
    the middle of a centred fader, else the position along the usable width
    (inside the frame when framed; never below 1 px), clamped to 0..1. */
float valueAtX (float x, int width, bool framed, bool centred) noexcept;

/** A horizontal bar holding a value from 0 to 1, with a label and a value
    text, set by pressing or dragging anywhere along it. It never changes
    anything but its value; the MIDI map reads value and calls
    setValue (v, true). Owners that refresh it without notifying write value
    directly and repaint. Message thread only. */
class HFader : public juce::Component, public juce::SettableTooltipClient
{
public:
    HFader (const juce::String& label, juce::Colour colour);
    ~HFader() override;

    std::function<void (float)> onChange;
    /** At each accepted press, before the value moves. */
    std::function<void()> onGestureStart;
    /** On a double click; while set, its second press moves nothing. */
    std::function<void()> onDoubleClick;
    /** The value as text; empty: the percent text. */
    std::function<juce::String (float)> valueText;
    float fontHeight = 8.0f;
    juce::String label;
    juce::Colour colour;
    /** The compact style's label colour at rest. */
    juce::Colour textColour;
    bool lit = false;
    float value = 0.0f;
    /** 1: the fill grows from the middle, which presses near it snap to. */
    int centred = 0;
    /** 1: the compact style (short marks, label left, value right). */
    int style = 0;
    bool showFill = true;
    /** A 1-px frame that ignores the mouse around the bar. */
    bool framed = false;
    /** The compact style's marks stop short of its words' ink: type at the
        floor leaves them no room above and below in a 20-px bar. */
    bool marksClearOfWords = false;

    /** Clamps to 0..1; when the value really changed stores it, calls
        onChange (notify true) and repaints. */
    void setValue (float v, bool notify);
    void setFontHeight (float height);
    void setText (const juce::String& text);
    void setTextColour (juce::Colour c);
    void setLit (bool shouldBeLit);
    void setCentred (int shouldBeCentred);
    void setStyle (int newStyle);
    void setShowFill (bool shouldShowFill);
    void setFramed (bool shouldBeFramed);
    void setMarksClearOfWords (bool shouldClear);

    float valueAtX (float x) const noexcept;

    /** The value text: valueText's, else the percent ("25%"). */
    static juce::String valueString (float value, const std::function<juce::String (float)>& valueText);
    /** The standard style's text: label, blank and value when that fits in
        width with 16 px to spare, else the value alone. */
    static juce::String standardText (const juce::String& label, const juce::String& valueString, float width,
        const juce::Font& font);
    /** The standard style's text colour: bright when hovered, above 0 or
        formatted by valueText, else dim. */
    static juce::Colour standardTextColour (bool hovering, float value, bool hasValueText);

    /** Repaint requests made by the setters (tests count them). */
    int repaintCount() const noexcept { return repaints; }

    /** Draws the fader as it looks with the pointer over it or not. */
    void paintFader (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    void changed();
    template <typename T>
    void store (T& member, T newValue)
    {
        if (member == newValue)
            return;
        member = newValue;
        changed();
    }

    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE (HFader)
};
} // namespace kobu::ui
