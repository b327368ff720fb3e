/*
 * Draws two clickable controls and turns mouse releases into callbacks. A release changes nothing
 * here: it calls onClick or onChange, and the look changes once the owner answers with setOn or
 * setState, which request a repaint. Each paint passes the live pointer state to a public drawing
 * method, so either hover look can also be drawn without a pointer.
 */
#include "ViewChip.h"

#include "look/Theme.h"

namespace kobu::ui
{
ViewChip::ViewChip (const juce::String& l, juce::Colour c) : label (l), colour (c)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // paint reads isMouseOver, so the chip has to be redrawn whenever the pointer enters or
    // leaves.
    setRepaintsOnMouseActivity (true);
}

ViewChip::~ViewChip() = default;

void ViewChip::setOn (bool shouldBeOn)
{
    // Setting the same value again neither repaints nor counts.
    if (shouldBeOn == on)
        return;
    on = shouldBeOn;
    ++repaints;
    repaint();
}

void ViewChip::mouseUp (const juce::MouseEvent& e)
{
    // The release reaches the component that was pressed even when the pointer has left it, so
    // dragging off cancels the click. An empty onClick is skipped, as calling it would throw.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void ViewChip::paint (juce::Graphics& g) { paintChip (g, isMouseOver()); }

void ViewChip::paintChip (juce::Graphics& g, bool hover)
{
    const auto bounds = getLocalBounds();
    const auto c = theme::adapt (colour);
    if (on)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x4A));
        g.fillRect (bounds);
        theme::strokeRect (g, bounds, c);
    }
    else
    {
        g.setColour (theme::shade.withAlpha ((juce::uint8) (hover ? 0xC4 : 0x8C)));
        g.fillRect (bounds);
        theme::strokeRect (g, bounds, hover ? theme::lineStrong : theme::line);
    }
    g.setColour (on || hover ? theme::textBright : theme::text);
    g.setFont (theme::mono (fontHeight, juce::Font::bold));
    g.drawText (label, bounds, juce::Justification::centred, true);
}

TwoWaySwitch::TwoWaySwitch (const juce::String& l, const juce::String& r, juce::Colour c)
    : leftLabel (l)
    , rightLabel (r)
    , colour (c)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

TwoWaySwitch::~TwoWaySwitch() = default;

void TwoWaySwitch::setState (int newState)
{
    if (newState == state)
        return;
    state = newState;
    ++repaints;
    repaint();
}

juce::Rectangle<int> TwoWaySwitch::leftHalf() const { return { 0, 0, getWidth() / 2, getHeight() }; }

juce::Rectangle<int> TwoWaySwitch::rightHalf() const
{
    // The right half takes the odd pixel, so no gap is left: width 113 splits into 56 and 57.
    const int s = getWidth() / 2;
    return { s, 0, getWidth() - s, getHeight() };
}

void TwoWaySwitch::mouseUp (const juce::MouseEvent& e)
{
    if (getLocalBounds().contains (e.getPosition()) && onChange)
        onChange (1 - state);
}

void TwoWaySwitch::paint (juce::Graphics& g) { paintSwitch (g, isMouseOver()); }

void TwoWaySwitch::paintSwitch (juce::Graphics& g, bool hover)
{
    const auto c = theme::adapt (colour);
    g.setColour (hover ? theme::panelHover : theme::panel);
    g.fillRect (getLocalBounds());
    g.setColour (c);
    g.fillRect (state != 0 ? rightHalf() : leftHalf());
    // Drawn after both fills, which would otherwise cover the frame.
    theme::strokeRect (g, getLocalBounds(), c);
    g.setFont (theme::mono (fontHeight, juce::Font::bold));
    const auto unchosen = hover ? theme::textBright : theme::text;
    g.setColour (state == 0 ? theme::onAccent : unchosen);
    g.drawText (leftLabel, leftHalf(), juce::Justification::centred, false);
    g.setColour (state == 1 ? theme::onAccent : unchosen);
    g.drawText (rightLabel, rightHalf(), juce::Justification::centred, false);
}
} // namespace kobu::ui
