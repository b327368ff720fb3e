#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** A small boxed label that reports a click on its release and can be shown
    switched on. It never switches itself: the owner sets on. Message thread
    only. */
class ViewChip : public juce::Component
{
public:
    ViewChip (const juce::String& label, juce::Colour colour);
    ~ViewChip() override;

    std::function<void()> onClick;
    juce::String label;
    bool on = false;
    juce::Colour colour;
    /** The label's height; an editor read from a seat sets theme::kFloorFontHeight. */
    float fontHeight = 11.0f;

    void setOn (bool shouldBeOn);
    /** Repaint requests made by setOn (tests count them). */
    int repaintCount() const noexcept { return repaints; }

    /** Draws the chip with the pointer over it or not. */
    void paintChip (juce::Graphics& g, bool hovering);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int repaints = 0;
    JUCE_DECLARE_NON_COPYABLE (ViewChip)
};

/** A box split into two labelled halves, one chosen. A release anywhere on
    it asks for the other half (onChange (1 − state)); the owner sets state.
    Message thread only. */
class TwoWaySwitch : public juce::Component
{
public:
    TwoWaySwitch (const juce::String& leftLabel, const juce::String& rightLabel, juce::Colour colour);
    ~TwoWaySwitch() override;

    std::function<void (int)> onChange;
    juce::String leftLabel;
    juce::String rightLabel;
    juce::Colour colour;
    /** 0: the left half is chosen, 1: the right half. */
    int state = 0;
    /** The labels' height; an editor read from a seat sets theme::kFloorFontHeight. */
    float fontHeight = 9.0f;

    void setState (int newState);
    int repaintCount() const noexcept { return repaints; }

    /** The left and the right half: width / 2 and the rest. */
    juce::Rectangle<int> leftHalf() const;
    juce::Rectangle<int> rightHalf() const;

    /** Draws the switch with the pointer over it or not. */
    void paintSwitch (juce::Graphics& g, bool hovering);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int repaints = 0;
    JUCE_DECLARE_NON_COPYABLE (TwoWaySwitch)
};
} // namespace kobu::ui
