#pragma once

#include "look/DelayedCalls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The numeric entry of tempo, pitch, EQ frequencies and many other values:
    shows a number (optionally with a caption), changes it by dragging
    (linearly, or in octaves with logDrag), resets it by double-click and
    lets the user type a value into an inner editor that a single click opens
    after 420 ms. Looks: plain (captionStyle 0), caption above the number
    (1), caption left and number right (2). Message thread only.

        NumField tempo (40.0f, 300.0f, 0.3f, theme::amber);
        tempo.fontSize = 22.0f;
        tempo.onChange = [this] (float bpm) { transport.setTempo (bpm); };
*/
class NumField : public juce::Component
{
public:
    NumField (float minValue, float maxValue, float stepPerPixel, juce::Colour colour);
    ~NumField() override;

    /** Formats the number; empty = the value with one decimal. */
    std::function<juce::String (float)> textFromValue;
    std::function<void (float)> onChange;
    /** Parses typed text; empty = the text's leading number. */
    std::function<float (const juce::String&)> valueFromText;
    /** When set, replaces the double-click reset. */
    std::function<void()> onDoubleClick;
    float minValue;
    float maxValue;
    /** Value change per dragged pixel (octaves per pixel with logDrag). */
    float stepPerPixel;
    /** Hover outline, caret and selection tint. */
    juce::Colour colour;
    float value;
    float dragStartValue = 0.0f;
    float defaultValue = 0.0f;
    /** Drag up/down (up raises) instead of left/right. */
    bool verticalDrag = false;
    /** A double-click resets to defaultValue. */
    bool hasDefault = false;
    float fontSize = 10.0f;
    juce::Colour textColour;
    /** Box colour; used only when its alpha is not 0. */
    juce::Colour tint { 0x00000000 };
    bool muted = false;
    /** No drag, no typing, no double-click. */
    bool locked = false;
    /** The hover look shown permanently. */
    bool highlighted = false;
    bool logDrag = false;
    int captionStyle = 0;
    juce::String caption;
    float captionValueSize = 12.0f;
    /** The caption's font height; beside the number (style 2) the number's too. */
    float captionFontHeight = 8.0f;
    /** The typing box's font height; 0 keeps the look's own (the number's
        size, 9 beside the caption). */
    float editorFontHeight = 0.0f;
    /** Counts clicks and double-clicks: a pending delayed click acts only
        while it is unchanged. */
    int clickToken = 0;
    /** The inner editor for typing; hidden while the number is shown. */
    juce::TextEditor editor;

    /** Clamps, and when the value really changed stores it, calls onChange
        (notify true) and repaints. */
    void setValue (float v, bool notify);
    void setCaption (int style, const juce::String& text);
    /** The tint and the editor's selection colour. */
    void setColour (juce::Colour c);
    /** Locking ends an open edit without taking the typed text. */
    void setLocked (bool shouldBeLocked);

    /** Opens the editor over the number with the value's text selected. */
    void beginEdit();
    /** Closes the editor; with commit, a typed number is set (clamped) and
        notified. Escape closes it without committing. */
    void endEdit (bool commit);

    /** The number as the field shows it. */
    juce::String numberText() const;
    /** The value as the editor first shows it: two decimals without
        trailing zeros or point ("120", "0.5"). */
    static juce::String editText (float v);

    /** Draws the field as it looks with the pointer over it or not. */
    void paintField (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

private:
    /** The click's wait for a second click; cancelled with the field. */
    DelayedCalls delays;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NumField)
    JUCE_DECLARE_NON_COPYABLE (NumField)
};
} // namespace kobu::ui
