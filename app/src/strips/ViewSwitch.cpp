#include "ViewSwitch.h"

#include "strips/StripGlyphs.h"

namespace kobu::ui
{
namespace
{
// A glyph box of at most w x h centred in the area.
juce::Rectangle<int> glyphBox (juce::Rectangle<int> area, int w, int h)
{
    return area.withSizeKeepingCentre (juce::jmax (0, juce::jmin (area.getWidth(), w)),
        juce::jmax (0, juce::jmin (area.getHeight(), h)));
}

void drawGlyph (juce::Graphics& g, bool roll, juce::Rectangle<int> box, juce::Colour c)
{
    if (roll)
        drawRollGlyph (g, box, c);
    else
        drawBarsGlyph (g, box, c);
}

juce::Colour faded (juce::Colour c) { return c.withMultipliedAlpha (0.38f); }
} // namespace

ViewSwitch::ViewSwitch() = default;
ViewSwitch::~ViewSwitch() = default;

void ViewSwitch::setLabels (const juce::String& left, const juce::String& right)
{
    leftLabel = left;
    rightLabel = right;
}

void ViewSwitch::mouseEnter (const juce::MouseEvent& e) { mouseMove (e); }

void ViewSwitch::mouseMove (const juce::MouseEvent& e)
{
    const int side = singleButton ? 0 : (e.x >= splitX() ? 1 : 0);
    tipSide = side;
    const int hover = enabled ? side : -1;
    if (hover != hoverSide)
    {
        hoverSide = hover;
        repaint();
    }
    const bool plainTwoHalves = !bothMode && !singleButton;
    const bool pointing = enabled && (!plainTwoHalves || (side == 1) != rollShown);
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ViewSwitch::mouseExit (const juce::MouseEvent&)
{
    tipSide = -1;
    hoverSide = -1;
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ViewSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (!enabled || !getLocalBounds().contains (e.getPosition()))
        return;
    const bool left = e.x < splitX();
    if (bothMode)
    {
        const bool clickedLit = left ? engineLit : rollLit;
        const bool otherLit = left ? rollLit : engineLit;
        bool engine = engineLit, roll = rollLit;
        if (!clickedLit)
        {
            const bool both = otherLit && bothAllowed;
            engine = left || both;
            roll = !left || both;
        }
        else
        {
            engine = !left;
            roll = left;
        }
        if ((engine != engineLit || roll != rollLit) && onChooseBoth)
            onChooseBoth (engine, roll);
        return;
    }
    if (singleButton)
    {
        if (onChoose)
            onChoose (!rollShown);
        return;
    }
    if (!left != rollShown && onChoose)
        onChoose (!left);
}

juce::String ViewSwitch::getTooltip()
{
    if (singleButton)
    {
        if (tipSide < 0)
            return {};
        return rollShown && enabled ? leftLabel : rightLabel;
    }
    return tipSide == 1 ? rightLabel : tipSide == 0 ? leftLabel : juce::String();
}

void ViewSwitch::paint (juce::Graphics& g)
{
    if (singleButton)
        paintSingle (g);
    else if (glyphLook)
        paintGlyphs (g);
    else
        paintPlain (g);
}

void ViewSwitch::paintPlain (juce::Graphics& g)
{
    g.fillAll (theme::backdrop);
    const int half = splitX();
    const juce::Rectangle<int> halves[] = { { 0, 0, half, getHeight() },
        { half + 1, 0, juce::jmax (0, getWidth() - half - 1), getHeight() } };
    for (int side = 0; side < 2; ++side)
    {
        const auto area = halves[side];
        juce::Colour fill, ink;
        if (side == 1 && !enabled)
            fill = theme::well, ink = faded (theme::text);
        else if ((side == 1) == rollShown)
            fill = theme::adapt (colour), ink = theme::onAccent;
        else
        {
            const bool hovered = hoverSide == side;
            fill = hovered ? theme::panel : theme::well;
            ink = hovered ? theme::textBright : theme::text;
        }
        g.setColour (fill);
        g.fillRect (area);
        drawGlyph (g, side == 1,
            glyphBox (area, juce::jmin (area.getWidth() - 2, 18), juce::jmin (area.getHeight() - 2, 12)), ink);
    }
}

void ViewSwitch::paintGlyphs (juce::Graphics& g)
{
    const auto inner = getLocalBounds().reduced (1);
    const int half = splitX();
    g.setColour (theme::lineStrong);
    g.fillRect (half, inner.getY(), 1, inner.getHeight());
    const juce::Rectangle<int> halves[] = { inner.withRight (half), inner.withLeft (half + 1) };
    for (int side = 0; side < 2; ++side)
    {
        const auto area = halves[side];
        const bool lit = bothMode ? (side == 0 ? engineLit : rollLit) : (side == 1) == rollShown;
        const bool hovered = hoverSide == side;
        juce::Colour ink = lit || hovered ? theme::textBright : theme::textDim;
        if (side == 1 && !enabled)
            ink = faded (theme::text);
        drawGlyph (g, side == 1, glyphBox (area, 18, 12), ink);
        const bool framed = bothMode ? (lit || hovered) : lit;
        if (framed)
            theme::strokeRect (g, area.expanded (1), theme::text);
    }
}

void ViewSwitch::paintSingle (juce::Graphics& g)
{
    const bool hovered = hoverSide >= 0;
    if (hovered && enabled)
        theme::strokeRect (g, getLocalBounds(), theme::text);
    const bool showBars = rollShown && enabled;
    const auto ink = !enabled ? faded (theme::text) : hovered ? theme::textBright : theme::textDim;
    drawGlyph (g, !showBars, glyphBox (getLocalBounds().reduced (1), 18, 12), ink);
}
} // namespace kobu::ui
