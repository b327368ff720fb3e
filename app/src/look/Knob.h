#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The rotary control of bars, panels and editors: a 270° dial with a value
    arc and a pointer, a small label strip under (or over) it that shows the
    formatted value while the pointer is over the knob. Dragged vertically
    (160 px per full range, 64 with fastDrag, 640 with shift), reset to the
    default by a double-click or a right-button press. Colours are read at
    every paint, so a theme switch shows at the next repaint. The mouse wheel
    passes to the parent. Message thread only.

        Knob cutoff ("CUT", 0.0f, 1.0f, 0.5f, theme::blue);
        cutoff.textFromValue = [] (float v) { return juce::String (v, 2); };
        cutoff.onChange = [this] (float v) { state.setCutoff (v); };
*/
class Knob : public juce::Component
{
public:
    struct DialArea
    {
        juce::Rectangle<int> labelArea; ///< empty without a strip
        juce::Rectangle<float> dial;    ///< a square
        bool hasLabel = false;
        bool bigLabel = false; ///< large look with the 13-px strip
    };

    Knob (const juce::String& label, float minValue, float maxValue, float defaultValue, juce::Colour colour);
    ~Knob() override;

    std::function<juce::String (float)> textFromValue;
    std::function<void (float)> onChange;
    juce::String label;
    float minValue;
    float maxValue;
    float defaultValue;
    /** Always within [minValue, maxValue] after setValue; owners read it. */
    float value;
    float dragStartValue = 0.0f;
    juce::Point<float> pressPosition;
    juce::Colour colour;
    bool labelBelow = true;
    juce::Colour labelColour;
    /** Large look only: the label in labelColour. */
    bool useLabelColour = false;
    /** Keep a strip for the value read-out even with an empty label. */
    bool showValueOnHover = true;
    /** 64 px per full range instead of 160. */
    bool fastDrag = false;
    bool large = false;
    /** The value arc starts at the default value's angle. */
    bool bipolar = false;
    /** The small look's caption and read-out height; its strip is a pixel
        taller. Bars a musician reads from a distance set
        theme::kFloorFontHeight. */
    float captionHeight = 8.0f;
    /** The large look's caption and read-out height when above 0, on a strip
        a pixel taller than the type; 0 keeps the 13- and 10-px strips. Pages
        a musician reads at the type floor set theme::kFloorFontHeight. */
    float largeCaptionHeight = 0.0f;

    /** Clamps, and when the value really changed stores it, calls onChange
        (notify true) and repaints. Owners mirroring engine state pass false. */
    void setValue (float v, bool notify);

    void setLabelBelow (bool shouldBeBelow);
    void setShowValueOnHover (bool shouldShow);
    void setLarge (bool shouldBeLarge);
    void setBipolar (bool shouldBeBipolar);

    /** Where the dial and the label strip sit at the current size. */
    DialArea dialArea() const;
    /** The large look's dial side in a w x h knob with a label: at most 56;
        with the 13-px strip (bigLabel) when that leaves 40 or more and w is
        at least 42, else with the 10-px strip; never below 0. */
    static int largeDialSide (int w, int h, bool& bigLabel) noexcept;

    /** Angle of a value, clockwise from twelve o'clock: 5π/4 at minValue,
        11π/4 at maxValue. */
    float angleOf (float v) const noexcept;

    /** Draws the knob as it looks with the pointer over it or not. */
    void paintKnob (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void setFlag (bool& flag, bool newValue);
    /** The small look's label strip: 10 px, or a pixel over the caption. */
    int smallStrip() const noexcept;
    /** The small look's read-out height: the caption's, at least 8.5. */
    float readOutHeight() const noexcept;
    /** The large look's caption height on its big strip. */
    float bigCaptionHeight() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace kobu::ui
