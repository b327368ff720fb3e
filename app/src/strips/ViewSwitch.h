#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The switch between a strip's engine view (left half, bars glyph) and
    its piano roll (right half, roll glyph). Three ways to use it: two
    halves of which one is the current view; both-views mode, where each
    half is lit on its own or both together; or one button showing the
    glyph of the other view. Its owner sets the members directly.
    Message thread. */
class ViewSwitch : public juce::Component, public juce::TooltipClient
{
public:
    ViewSwitch();
    ~ViewSwitch() override;

    /** Both-views mode: the new pair of lit halves. */
    std::function<void (bool engine, bool roll)> onChooseBoth;
    /** The other modes: the chosen view (true: the piano roll). */
    std::function<void (bool roll)> onChoose;

    juce::Colour colour = theme::blue;
    bool rollShown = false;
    /** The roll half can be chosen. */
    bool enabled = true;
    int hoverSide = -1;
    bool glyphLook = false;
    bool singleButton = false;
    bool bothMode = false;
    bool engineLit = true, rollLit = false;
    bool bothAllowed = true;
    int tipSide = -1;
    juce::String leftLabel, rightLabel;

    void setLabels (const juce::String& left, const juce::String& right);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

private:
    int splitX() const noexcept { return (getWidth() - 1) / 2; }
    void paintPlain (juce::Graphics& g);
    void paintGlyphs (juce::Graphics& g);
    void paintSingle (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE (ViewSwitch)
};
} // namespace kobu::ui
