#pragma once

#include "look/NumField.h"
#include "look/RowLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kobu::ui
{
/** The colour EQ editor: a response plot with four draggable handles (HP,
    LO, HI, LP) over a row of six number fields. The owner gives each value's
    range and the response function, shows stored values with setValue
    (notify false) and hears the user's edits through onChange. Message
    thread only.

        ColourEq eq (theme::fxDelay, ranges);
        eq.response = [] (const std::array<float, 6>& v, float hz) { return gainDb (v, hz); };
        eq.onChange = [this] (ColourEq::Value v, float x) { store (v, x); };
*/
class ColourEq : public juce::Component
{
public:
    enum Value
    {
        Hp = 0,
        Lo,
        LoGain,
        Hi,
        HiGain,
        Lp
    };

    struct Range
    {
        float minValue, maxValue, defaultValue;
    };

    ColourEq (juce::Colour colour, const std::array<Range, 6>& ranges);
    ~ColourEq () override;

    /** The gain in dB of the values at a frequency; empty draws a flat curve. */
    std::function<float (const std::array<float, 6>&, float)> response;
    /** A value was changed by the user. */
    std::function<void (Value, float)> onChange;
    juce::Colour colour;
    std::array<Range, 6> ranges;
    std::array<float, 6> values {};

    /** Clamps (a gain within 0.05 of 0 becomes 0), and on a real change
        stores, shows it in its field and repaints; notifies when asked. */
    void setValue (Value v, float x, bool notify);

    /** Handle 1 HP, 2 LO, 3 HI, 4 LP changes the sound. */
    bool isHandleOn (int handle) const noexcept;
    /** A handle's position in pixels; (0, 0) for handle 0. */
    juce::Point<float> handlePos (int handle) const noexcept;
    /** The handle a press at p takes, or 0. */
    int handleAt (juce::Point<float> p) const;
    /** The box a handle at (x, y), rounded, is drawn in and taken by a press in. */
    static juce::Rectangle<int> handleBox (int x, int y) noexcept;
    /** The width at which every field holds its caption and its widest number. */
    static int minimumWidth ();
    /** The handles in painting order: off ones, on ones, the focused last. */
    std::array<int, 4> drawOrder () const;
    /** The handle under the mouse, being dragged, or whose field is under
        the mouse. */
    int focusedHandle () const noexcept;
    NumField& field (int i) { return *fields[(size_t)i]; }

    /** A value's text: "OFF" for a cut at its end, a frequency, or a gain
        with one decimal and its sign ("+3.5dB", "0.0dB"). */
    juce::String valueText (int i, float x) const;

    // Geometry of the plot at the present size.
    float xOf (float hz) const noexcept;
    float freqAt (float x) const noexcept;
    float yOf (float db) const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    int hoverHandle = 0;
    int dragHandle = 0;
    int fieldHandle = 0;

private:
    struct FieldHover : juce::MouseListener
    {
        explicit FieldHover (ColourEq& o)
            : owner (o)
        {
        }
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        ColourEq& owner;
    };

    void fieldChanged (int i, float x);
    float clampValue (int i, float x) const noexcept;
    void updateFieldStates ();
    void updateFieldHighlights ();
    void setHover (int handle);
    void fieldHovered (juce::Component* field, bool entering);
    void drawHandle (juce::Graphics& g, int handle, juce::Colour c) const;
    float plotBottom () const noexcept;
    float plotHeight () const noexcept;
    float plotWidth () const noexcept;

    FieldHover fieldHover { *this };
    std::array<std::unique_ptr<NumField>, 6> fields;
    RowLayout layout;
    juce::Point<float> dragPos;
    juce::Point<float> lastMouse;
    float wheelRest = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ColourEq)
};

/** "440Hz", "1.5kHz", "12kHz". */
juce::String freqText (float hz);
/** A typed frequency: "off" gives the fallback, "1.5k" 1500, "800hz" 800;
    text without a digit gives NaN. */
float parseFreq (const juce::String& text, float fallback);
} // namespace kobu::ui
