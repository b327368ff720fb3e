#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The one-line field the brief is typed into, with a status note at its
    right end. Return hands the text on through onSubmit. The note takes at
    most 55 % of the bar, ends in an ellipsis when cut and shows whole as the
    tooltip over it. Message thread only. */
class PromptBar : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    PromptBar();
    ~PromptBar() override;

    /** Called with the field's text (also when empty) when Return is pressed. */
    std::function<void (const juce::String&)> onSubmit;
    juce::TextEditor editor;
    /** The one-row form of the master bar. */
    bool compact = false;
    /** Given to the field as its text to show when empty by applyHint. */
    juce::String hint;
    bool wasEmpty = true;
    juce::Colour hintColour;
    juce::String note;
    /** A small square in noteColour in front of the note. */
    bool noteDot = false;
    juce::Colour noteColour;
    /** The note area of the last layout; empty without a note. */
    juce::Rectangle<int> noteBounds;

    void setCompact (bool shouldBeCompact);
    void applyHint();
    /** The note, and the field's tooltip (the note itself when empty; none
        without a note). */
    void setNote (const juce::String& text, const juce::String& tooltip);
    /** The whole note with the pointer at p over it, else nothing. */
    juce::String tooltipAt (juce::Point<int> p) const;
    juce::String getTooltip() override;
    /** Sets the field's text without a change notification. */
    void setText (const juce::String& text);
    juce::String text() const;
    /** The field or one of its children has the keyboard focus. */
    bool hasTypingFocus() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** Draws the bar as it looks with the field focused or not. */
    void paintBar (juce::Graphics& g, bool focused);

    void paint (juce::Graphics& g) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

private:
    void timerCallback() override;
    void paintNote (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE (PromptBar)
};

/** The CREATE button with a small settings zone at its right end (the
    rightmost 24 px, or all of a narrower button; the 4 px in front of it
    take no clicks). While busy it reads "…" and ignores CREATE clicks; the
    zone keeps working. Message thread only. */
class BuildButton : public juce::Component, public juce::TooltipClient
{
public:
    using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

    BuildButton();
    ~BuildButton() override;

    std::function<void()> onClick;
    std::function<void()> onSettings;
    bool busy = false;
    bool settingsOpen = false;
    /** A small square in the settings zone. */
    bool settingsMarked = false;
    /** The CREATE area's tooltip: stays empty. */
    juce::String tooltipText;
    juce::String settingsTooltip;
    juce::String busyText = juce::String::fromUTF8 ("\xe2\x80\xa6");
    /** Paints the settings zone's icon. */
    Painter drawIcon;
    float iconInset = 0.0f;

    /** The settings zone and the CREATE area at the current size. */
    juce::Rectangle<int> settingsZone() const;
    juce::Rectangle<int> createArea() const;
    /** The tooltip with the pointer at x. */
    juce::String tooltipAt (int x) const;

    /** Draws the button with the pointer over it or not, and over the zone. */
    void paintButton (juce::Graphics& g, bool hovering, bool overZone);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

private:
    JUCE_DECLARE_NON_COPYABLE (BuildButton)
};
} // namespace kobu::ui
