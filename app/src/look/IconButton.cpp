#include "IconButton.h"

#include "Icons.h"
#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
constexpr float kDimmed = 0.38f;
constexpr int kIcon = 16;
constexpr int kBeatBarsY = 35, kBeatBarHeight = 5;
} // namespace

IconButton::IconButton (const juce::String& g, float size, juce::Colour c) : glyph (g), fontSize (size), colour (c)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

IconButton::~IconButton() = default;

void IconButton::setIconPainter (Painter painter, float inset)
{
    iconPainter = std::move (painter);
    iconInset = inset;
    repaint();
}

void IconButton::mouseDown (const juce::MouseEvent&) { pressed = true; }

void IconButton::mouseUp (const juce::MouseEvent& e)
{
    const bool wasPressed = pressed;
    pressed = false;
    if (wasPressed && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void IconButton::paint (juce::Graphics& g) { paintButton (g, isMouseOver()); }

void IconButton::drawIcon (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c)
{
    if (iconPainter)
    {
        const auto f = area.toFloat();
        iconPainter (g,
            { f.getX() + iconInset, f.getY() + iconInset, std::max (0.0f, f.getWidth() - 2.0f * iconInset),
                std::max (0.0f, f.getHeight() - 2.0f * iconInset) },
            c);
        return;
    }
    g.setColour (c);
    g.setFont (theme::font (fontSize));
    g.drawText (glyph, area, juce::Justification::centred, true);
}

void IconButton::paintButton (juce::Graphics& g, bool hover)
{
    if (dimmed)
        g.beginTransparencyLayer (kDimmed);
    const auto c = theme::adapt (colour);
    const auto bounds = getLocalBounds();
    const int w = getWidth(), h = getHeight();

    if (! captionLayout)
    {
        const juce::Rectangle<float> edge (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
        if (filled)
        {
            g.setColour (lit || hover ? theme::lift (c, 0.28f) : c);
            g.fillRect (bounds);
        }
        else if (lit)
            theme::box (g, bounds, c, 0.0f);
        else if (tinted)
        {
            g.setColour (c.withAlpha ((juce::uint8) (hover ? 0x42 : 0x24)));
            g.fillRect (bounds);
            g.setColour (hover ? c : c.withAlpha ((juce::uint8) 0x8C));
            theme::outline (g, edge, 0.0f, 1.0f);
        }
        else
        {
            g.setColour (theme::panel);
            g.fillRect (bounds);
            g.setColour (hover ? theme::lineStrong : theme::line);
            theme::outline (g, edge, 0.0f, 1.0f);
        }
        const auto ink = filled ? theme::onAccent
                                : (lit ? theme::lift (c, 0.3f)
                                       : (tinted ? (hover ? theme::lift (c, 0.25f) : c)
                                                 : (hover ? theme::textBright : theme::textDim)));
        drawIcon (g, bounds, ink);
        if (badge)
        {
            g.setColour (ink);
            g.fillRect (w - 5, 1, 4, 4);
        }
    }
    else
    {
        const int iw = std::max (0, w - 2), ih = std::max (0, h - 2);
        if (filled)
        {
            g.setColour (lit || hover ? theme::lift (c, 0.28f) : c);
            g.fillRect (bounds);
        }
        else if (lit)
            theme::strokeRect (g, bounds, theme::text);
        juce::Rectangle<int> area (1, 1, iw, ih);
        if (caption.isNotEmpty())
        {
            const int k = ih >= 30 ? 3 : 1;
            theme::caption (g, caption, { 1, k + 1, iw, 10 }, hover ? theme::textBright : theme::textDim,
                juce::Justification::centred);
            area = { 1, k + 11, iw, std::max (0, ih - 2 * k - 11) };
        }
        const auto ink = filled ? theme::onAccent : (lit || hover ? theme::textBright : theme::textDim);
        drawIcon (g, area, ink);
        if (badge)
        {
            g.setColour (ink);
            g.fillRect (iw - 4, area.getY() + 1, 4, 4);
        }
    }
    if (dimmed)
        g.endTransparencyLayer();
}

TransportButton::TransportButton()
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TransportButton::~TransportButton() = default;

void TransportButton::mouseUp (const juce::MouseEvent& e)
{
    if (! disabled && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

juce::Rectangle<int> TransportButton::iconBox() const
{
    const int x = getWidth() / 2 - kIcon / 2;
    return { x, compact && showBeats ? 11 : getHeight() / 2 - kIcon / 2, kIcon, kIcon };
}

void TransportButton::drawBeatBars (juce::Graphics& g, juce::Colour c, int current) const
{
    if (beatCount < 1)
        return;
    const int m = std::min (beatCount, 8);
    const int bw = (20 - m) * 2 / m, pitch = bw + 2;
    const int start = (getWidth() - m * pitch + 2) / 2;
    g.setColour (c);
    for (int i = 0; i < m; ++i)
    {
        const juce::Rectangle<int> bar (start + i * pitch, kBeatBarsY, bw, kBeatBarHeight);
        if (i == current)
            g.fillRect (bar);
        else
            g.drawRect (bar, 1);
    }
}

void TransportButton::paint (juce::Graphics& g) { paintButton (g, isMouseOver()); }

void TransportButton::paintButton (juce::Graphics& g, bool hover)
{
    if (dimmed)
        g.beginTransparencyLayer (kDimmed);
    const auto amber = theme::amber, mint = theme::mint;
    const auto bounds = getLocalBounds();
    const auto icon = iconBox().toFloat();
    const bool beats = compact && showBeats;

    if (disabled)
    {
        theme::strokeRect (g, bounds, theme::lineStrong);
        theme::triangle (g, icon, theme::textDim, false);
        if (beats)
            drawBeatBars (g, theme::textDim, -1);
    }
    else if (compact)
    {
        if (playing)
        {
            if (hover)
            {
                g.setColour (amber.withAlpha ((juce::uint8) 0x26));
                g.fillRect (bounds);
            }
            theme::strokeRect (g, bounds, amber);
            if (stopSquare)
                drawStopSquare (g, icon, amber);
            else
                drawPauseBars (g, icon, amber);
            if (showBeats)
                drawBeatBars (g, amber, beat);
        }
        else
        {
            g.setColour (hover ? theme::lift (mint, 0.15f) : mint);
            g.fillRect (bounds);
            theme::triangle (g, icon, theme::onAccent, false);
            if (showBeats)
                drawBeatBars (g, theme::onAccent, -1);
        }
    }
    else
    {
        const juce::Rectangle<int> inner (1, 1, std::max (0, getWidth() - 2), std::max (0, getHeight() - 2));
        if (playing)
            g.setColour (amber.withAlpha ((juce::uint8) (hover ? 0x4C : 0x26)));
        else
            g.setColour (hover ? theme::lift (mint, 0.15f) : mint);
        g.fillRect (inner);
        g.setColour (playing ? amber : mint);
        g.drawRect (inner, 2);
        if (playing && stopSquare)
            drawStopSquare (g, icon, amber);
        else
        {
            g.setColour (playing ? amber : theme::onAccent);
            g.setFont (theme::font (playing ? 15.0f : 18.0f, juce::Font::bold));
            g.drawText (juce::String::fromUTF8 (playing ? "\xe2\x80\x96" : "\xe2\x96\xba"), bounds,
                juce::Justification::centred, true);
        }
    }
    if (dimmed)
        g.endTransparencyLayer();
}
} // namespace kobu::ui
