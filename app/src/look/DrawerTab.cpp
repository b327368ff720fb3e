#include "DrawerTab.h"

#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
const juce::String kWord = "EDIT";

const juce::Font& wordFont() { return theme::mono (theme::kFloorFontHeight, juce::Font::bold); }

int wordWidth() { return (int) std::floor (theme::textWidth (wordFont(), kWord)); }

int floorDiv (int a, int b) { return (int) std::floor ((double) a / (double) b); }
} // namespace

DrawerTab::DrawerTab() = default;
DrawerTab::~DrawerTab() = default;

void DrawerTab::setOpen (bool isOpen)
{
    if (open == isOpen)
        return;
    open = isOpen;
    changed();
}

void DrawerTab::setDirection (bool d)
{
    if (direction == d)
        return;
    direction = d;
    changed();
}

void DrawerTab::setEdge (bool e)
{
    if (edge == e)
        return;
    edge = e;
    changed();
}

int DrawerTab::preferredWidth() { return wordWidth() + 21; }

DrawerTab::Placement DrawerTab::place (juce::Rectangle<int> inner, int textWidth)
{
    Placement p;
    const int m = inner.getWidth() - textWidth;
    p.gap = std::min (4, std::max (1, floorDiv (m - 8, 3)));
    // Too narrow a tab keeps the chevron at its left rather than outside it.
    const int x = inner.getX() + std::max (0, floorDiv (m - p.gap - 8, 2));
    p.chevron = { x, inner.getY() + inner.getHeight() / 2 - 2, 8, 5 };
    const int textX = x + 8 + p.gap;
    p.text = { textX, inner.getY(), std::max (0, inner.getRight() - textX), inner.getHeight() };
    return p;
}

juce::Rectangle<int> DrawerTab::innerArea() const
{
    const auto b = getLocalBounds();
    if (! edge)
        return b;
    return { 0, 1, std::max (0, b.getWidth() - 1), std::max (0, b.getHeight() - 1) };
}

void DrawerTab::setHover (bool h)
{
    if (hover == h)
        return;
    hover = h;
    changed();
}

void DrawerTab::changed()
{
    ++repaints;
    repaint();
}

void DrawerTab::mouseEnter (const juce::MouseEvent&) { setHover (true); }
void DrawerTab::mouseExit (const juce::MouseEvent&) { setHover (false); }

void DrawerTab::mouseUp (const juce::MouseEvent& e)
{
    // A press that is dragged out and released elsewhere is no click.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void DrawerTab::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const auto inner = innerArea();
    const auto fill = open ? (hover ? theme::lift (theme::blue, 0.15f) : theme::blue)
                           : (hover ? theme::surfaceRaised : theme::surface);
    const auto ink = open ? theme::onAccent : (hover ? theme::textBright : theme::text);

    if (edge && ! open)
    {
        g.fillAll (theme::surface);
        g.setColour (fill);
        g.fillRect (inner);
        g.setColour (theme::lineStrong);
        g.fillRect (0, 0, b.getWidth(), 1);
        g.fillRect (b.getWidth() - 1, 1, 1, b.getHeight() - 1);
    }
    else
    {
        g.setColour (fill);
        g.fillRect (open ? b : inner);
    }

    const auto p = place (inner, wordWidth());
    theme::chevron (g, p.chevron, ink, open != direction);
    g.setColour (ink);
    g.setFont (wordFont());
    g.drawText (kWord, p.text, juce::Justification::centredLeft, false);
}
} // namespace kobu::ui
