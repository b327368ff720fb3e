#include "HFader.h"

#include "kobu/NearlyEqual.h"
#include "look/ControlValue.h"
#include "look/Icons.h"
#include "look/RowLayout.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr float kSnap = 3.0f;
constexpr int kLabelRoom = 16;

} // namespace

float valueAtX (float x, int width, bool framed, bool centred) noexcept
{
    const float inset = framed ? 1.0f : 0.0f;
    const float usable = std::max ((float) width - 2.0f * inset, 1.0f);
    if (centred && std::abs (x - inset - usable / 2.0f) <= kSnap)
        return 0.5f;
    return juce::jlimit (0.0f, 1.0f, (x - inset) / usable);
}

HFader::HFader (const juce::String& l, juce::Colour c) : label (l), colour (c), textColour (theme::textBright)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setRepaintsOnMouseActivity (true);
}

HFader::~HFader() = default;

void HFader::changed()
{
    ++repaints;
    repaint();
}

void HFader::setValue (float v, bool notify)
{
    if (! storeClamped (value, v, 0.0f, 1.0f))
        return;
    if (notify && onChange)
        onChange (value);
    changed();
}

void HFader::setFontHeight (float height)
{
    if (kobu::nearlyEqual (height, fontHeight))
        return;
    fontHeight = height;
    changed();
}

void HFader::setText (const juce::String& text) { store (label, text); }
void HFader::setTextColour (juce::Colour c) { store (textColour, c); }
void HFader::setLit (bool b) { store (lit, b); }
void HFader::setCentred (int c) { store (centred, c); }
void HFader::setStyle (int s) { store (style, s); }
void HFader::setShowFill (bool b) { store (showFill, b); }
void HFader::setFramed (bool b) { store (framed, b); }
void HFader::setMarksClearOfWords (bool b) { store (marksClearOfWords, b); }

float HFader::valueAtX (float x) const noexcept { return ui::valueAtX (x, getWidth(), framed, centred == 1); }

void HFader::mouseDown (const juce::MouseEvent& e)
{
    if (onDoubleClick && e.getNumberOfClicks() >= 2)
        return;
    if (onGestureStart)
        onGestureStart();
    setValue (valueAtX (e.position.x), true);
}

void HFader::mouseDrag (const juce::MouseEvent& e)
{
    if (onDoubleClick && e.getNumberOfClicks() >= 2)
        return;
    setValue (valueAtX (e.position.x), true);
}

void HFader::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

bool HFader::hitTest (int x, int y)
{
    if (! juce::Component::hitTest (x, y))
        return false;
    if (! framed)
        return true;
    return x >= 1 && x < getWidth() - 1 && y >= 1 && y < getHeight() - 1;
}

juce::String HFader::valueString (float v, const std::function<juce::String (float)>& text)
{
    if (text)
        return text (v);
    return juce::String (juce::roundToInt (v * 100.0f)) + "%";
}

juce::String HFader::standardText (const juce::String& l, const juce::String& s, float width, const juce::Font& f)
{
    if (l.isNotEmpty())
    {
        const auto both = l + " " + s;
        if ((float) (pixelWidth (f, both) + kLabelRoom) <= width)
            return both;
    }
    return s;
}

juce::Colour HFader::standardTextColour (bool hovering, float v, bool hasValueText)
{
    return hovering || v > 0.0f || hasValueText ? theme::textBright : theme::text;
}

void HFader::paint (juce::Graphics& g) { paintFader (g, isMouseOverOrDragging()); }

void HFader::paintFader (juce::Graphics& g, bool hover)
{
    const auto inner = framed ? RowLayout::inner (getLocalBounds()) : getLocalBounds();
    const float x0 = (float) inner.getX(), y0 = (float) inner.getY();
    const float w = (float) inner.getWidth(), h = (float) inner.getHeight();
    const auto c = theme::adapt (colour);
    const bool compact = style == 1;

    g.setColour (theme::well);
    g.fillRect (inner);

    const float origin = centred == 1 ? x0 + w / 2.0f : x0;
    const float edge = x0 + w * value;
    if (showFill && std::abs (edge - origin) > 1.0f)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x4C));
        g.fillRect (juce::Rectangle<float> (std::min (edge, origin), y0, std::abs (edge - origin), h));
    }

    // The standard text sits centred; a tick or a mark is a pair of strokes
    // from the edges that stops short of it, and where the row has no room
    // above and below the text, none is drawn across it ("HIGH 0.0").
    const auto s = valueString (value, valueText);
    const auto& font = theme::mono (fontHeight, juce::Font::bold);
    const auto shown = compact ? juce::String() : standardText (label, s, w, font);
    const float textHalf = (float) pixelWidth (font, shown) / 2.0f + 1.0f;
    const float length = std::max (compact ? 0.28f * h : std::floor ((h - fontHeight - 2.0f) / 2.0f), 2.0f);
    const float room = std::floor ((h - (float) theme::capitalsInk (font)) / 2.0f) - 2.0f;
    const auto strokes = [&] (float x, float width)
    {
        const bool overText = compact ? marksClearOfWords
                                      : std::abs (x + width / 2.0f - (x0 + w / 2.0f)) < textHalf + width / 2.0f;
        const float t = overText ? std::min (length, room) : length;
        if (t < 1.0f)
            return;
        g.fillRect (juce::Rectangle<float> (x, y0 + 1.0f, width, t));
        g.fillRect (juce::Rectangle<float> (x, y0 + h - 1.0f - t, width, t));
    };

    if (centred == 1)
    {
        g.setColour (theme::lineStrong);
        strokes (x0 + w / 2.0f - 0.5f, 1.0f);
    }

    const bool fillHidesMarks = showFill && std::abs (edge - origin) > 2.0f && x0 + 2.5f < edge && edge < x0 + w - 2.5f;
    if (! fillHidesMarks)
    {
        const float m = edge < x0 + 1.5f ? x0 + 1.5f : std::min (edge, x0 + w - 2.5f);
        g.setColour (hover ? theme::contrast.withAlpha ((juce::uint8) 0xE6)
                           : theme::textBright.withAlpha ((juce::uint8) 0x80));
        strokes (m, 2.0f);
    }

    if (framed)
    {
        if (hover || lit)
            theme::strokeRect (g, getLocalBounds(), c);
    }
    else
        theme::strokeRect (g, inner, hover ? c : theme::line);

    g.setFont (font);
    if (compact)
    {
        const juce::Rectangle<int> box (
            inner.getX() + 4, inner.getY(), std::max (inner.getWidth() - 8, 0), inner.getHeight());
        if (! hover)
        {
            g.setColour (lit ? theme::textBright : theme::adapt (textColour));
            g.drawText (label, box, juce::Justification::centredLeft, true);
            return;
        }
        g.setColour (theme::textBright);
        if (pixelWidth (font, label) + pixelWidth (font, s) + 6 <= box.getWidth())
            g.drawText (label, box, juce::Justification::centredLeft, true);
        g.drawText (s, box, juce::Justification::centredRight, true);
        return;
    }
    g.setColour (standardTextColour (hover, value, valueText != nullptr));
    g.drawText (shown, inner, juce::Justification::centred, true);
}
} // namespace kobu::ui
