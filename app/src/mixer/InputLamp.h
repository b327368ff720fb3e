#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** A live input's level bar, which turns into a red "CLIP" button while a
    clip flag is set (a click clears the clip through onClick). Message
    thread only. */
class InputLamp : public juce::Component, public juce::SettableTooltipClient
{
public:
    InputLamp();
    ~InputLamp() override;

    std::function<void()> onClick;
    float level = 0.0f;
    /** Either flag shows CLIP. */
    bool clipped = false;
    bool clipHeld = false;

    /** Stores the level and repaints unless it is approximately the same. */
    void setLevel (float newLevel);
    /** Sets both clip flags, with the pointing hand while either is set. */
    void setClip (bool isClipped, bool isHeld);
    /** The groove the level fills: 3 px high, 10 px shorter than the inside. */
    juce::Rectangle<int> groove() const;

    void paintLamp (juce::Graphics& g, bool hovering);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (InputLamp)
};

/** The strip's instrument name button with a menu chevron; it shows the
    short name when the full one does not fit. Message thread only. */
class InstrumentButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit InstrumentButton (juce::Colour colour);
    ~InstrumentButton() override;

    std::function<void()> onClick;
    bool pressed = false;
    juce::String name;
    juce::String shortName;
    juce::Colour colour;
    bool lit = false;
    /** The 1-px inset look. */
    bool framed = false;
    /** Keeps 8 px after the name for a dot. */
    bool dotRoom = false;
    bool dotOn = false;
    /** Smaller font and margins. */
    bool compact = false;
    /** The compact look's font height: the mixer strip's title asks for the
        type floor, a strip row squeezed to its smallest keeps 12. */
    float compactFontHeight = 12.0f;

    void setNames (const juce::String& fullName, const juce::String& shortText);
    /** The width the owner gives the button for a text. */
    int preferredWidth (const juce::String& text) const;
    /** The short name when the full one does not fit, else the full one. */
    juce::String shownName() const;
    /** What the button's text room shows: shownName, cut at its end with an
        ellipsis when even that does not fit. */
    juce::String fittedName() const;
    /** The tooltip set, or the whole name when the shown one is cut. */
    juce::String getTooltip() override;

    void paintButton (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    /** Where the name goes: left of the chevron, and of the dot while it shows. */
    juce::Rectangle<int> textArea() const;
    const juce::Font& nameFont() const;

    JUCE_DECLARE_NON_COPYABLE (InstrumentButton)
};
} // namespace kobu::ui
