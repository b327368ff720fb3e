#include "Fader.h"

#include "ControlValue.h"
#include "Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kTrackWidth = 21;
constexpr int kSlotInset = 3, kSlotWidth = 8;
constexpr int kThumbWidth = 14;
constexpr float kThumbHeight = 9.0f;
constexpr int kMeterInset = 16, kMeterWidth = 5;
constexpr float kFillBrightness = 0.51f;
constexpr float kRedAbove = 0.85f, kAmberAbove = 0.7f;
constexpr float kHoldShownAbove = 0.01f;
constexpr float kHoldLine = 1.5f;
constexpr float kFallStep = 0.012f;
constexpr float kStillWithin = 0.002f;
} // namespace

Fader::Fader (juce::Colour c) : colour (c) { setRepaintsOnMouseActivity (true); }

Fader::~Fader() = default;

void Fader::repaintArea (juce::Rectangle<int> area)
{
    ++repaints;
    lastRepaint = area;
    repaint (area);
}

void Fader::setCaption (const juce::String& text, int height)
{
    if (captioned && text == caption && height == captionHeight)
        return;
    captioned = true;
    caption = text;
    captionHeight = height;
    repaint();
}

void Fader::setValue (float v, bool notify)
{
    if (! storeClamped (value, v, 0.0f, 1.0f))
        return;
    if (notify && onChange)
        onChange (value);
    repaintArea (getLocalBounds());
}

juce::Rectangle<int> Fader::trackArea() const
{
    const int w = getWidth(), h = getHeight();
    if (! captioned)
        return { 0, 0, w, h };
    const int iw = std::max (0, w - 2), ih = std::max (0, h - 2);
    int c = ih, d = 1;
    if (caption.isNotEmpty())
    {
        d = std::min (c, captionHeight + 1);
        c -= d;
        d += 1;
    }
    const int height = std::max (1, c - 10);
    return { (iw - kTrackWidth) / 2 + 1, d + (c - height) / 2, kTrackWidth, height };
}

juce::Range<int> Fader::columnSpan() const
{
    const auto t = trackArea();
    if (! captioned)
        return { t.getY(), t.getBottom() };
    return { t.getY(), std::max (t.getY(), getHeight() - 1) };
}

juce::Rectangle<int> Fader::meterArea() const
{
    const auto span = columnSpan();
    return { trackArea().getX() + kMeterInset, span.getStart(), kMeterWidth, span.getLength() };
}

Fader::MeterPicture Fader::meterState() const
{
    const auto column = meterArea().toFloat();
    const float height = column.getHeight(), bottom = column.getBottom();
    const float level = juce::jlimit (0.0f, 1.0f, meterLevel);
    MeterPicture m;
    if (height * level > 0.5f)
        m.levelZone = level > kRedAbove ? 2 : (level > kAmberAbove ? 1 : 0);
    m.levelTop = (int) std::lround ((bottom - height * level) * 8.0f);
    if (peakHold > kHoldShownAbove)
        m.holdZone = peakHold > kRedAbove ? 1 : 0;
    const float holdTop = bottom - height * juce::jlimit (0.0f, 1.0f, peakHold);
    m.holdTop = (int) std::lround (holdTop * 8.0f);
    m.holdBottom = holdTop + kHoldLine;
    return m;
}

void Fader::setMeter (float x)
{
    const float p = meterLevel, q = peakHold;
    meterLevel = x;
    if (x >= peakHold)
    {
        peakHold = x;
        holdFall = 0.0f;
    }
    else
    {
        holdFall += kFallStep;
        peakHold = std::max (x, peakHold - holdFall);
    }
    if (std::abs (x - p) <= kStillWithin && std::abs (peakHold - q) <= kStillWithin)
        return;

    const auto next = meterState();
    if (next.levelZone == painted.levelZone && next.levelTop == painted.levelTop
        && next.holdZone == painted.holdZone && next.holdTop == painted.holdTop)
        return;

    auto region = meterArea();
    const int reach = (int) std::ceil (std::max (painted.holdBottom, next.holdBottom));
    if (reach > region.getBottom())
        region.setBottom (reach);
    painted = next;
    const auto clipped = region.getIntersection (getLocalBounds());
    if (! clipped.isEmpty())
        repaintArea (clipped);
}

void Fader::paint (juce::Graphics& g) { paintFader (g, isMouseOverOrDragging()); }

void Fader::paintFader (juce::Graphics& g, bool hovering)
{
    const auto track = trackArea();
    const auto span = columnSpan();
    const int iw = std::max (0, getWidth() - 2);

    if (captioned && caption.isNotEmpty())
    {
        const int centre = track.getX() + kThumbWidth / 2;
        theme::caption (g, caption, { centre - iw / 2, 1, iw, captionHeight }, theme::textDim,
            juce::Justification::centred, captionFontHeight);
        g.setColour (theme::lineStrong);
        g.fillRect (1, captionHeight + 1, iw, 1);
    }

    const juce::Rectangle<int> slot (track.getX() + kSlotInset, span.getStart(), kSlotWidth, span.getLength());
    g.setColour (theme::window);
    g.fillRect (slot);

    const float trackY = (float) track.getY(), trackH = (float) track.getHeight();
    const float at = trackY + trackH - trackH * value;
    if (trackH * value > 1.0f)
    {
        const auto tint = theme::adapt (colour);
        g.setColour (tint.withBrightness (std::min (1.0f, tint.getBrightness() * kFillBrightness)));
        g.fillRect (juce::Rectangle<float> (
            (float) slot.getX(), at, (float) slot.getWidth(), (float) slot.getBottom() - at));
    }

    const juce::Rectangle<float> thumb (
        (float) track.getX(), at - kThumbHeight / 2.0f, (float) kThumbWidth, kThumbHeight);
    g.setColour (hovering ? theme::contrast : theme::textBright);
    g.fillRect (thumb);
    g.setColour (theme::shade.withAlpha ((juce::uint8) 0x59));
    g.drawRect (thumb, 1.0f);

    const auto column = meterArea();
    g.setColour (theme::window);
    g.fillRect (column);
    if (! captioned)
        theme::strokeRect (g, column, theme::line);

    const float height = (float) column.getHeight(), bottom = (float) column.getBottom();
    const float level = juce::jlimit (0.0f, 1.0f, meterLevel);
    if (height * level > 0.5f)
    {
        g.setColour (level > kRedAbove ? theme::red : (level > kAmberAbove ? theme::amber : theme::mint));
        g.fillRect (juce::Rectangle<float> (
            (float) column.getX(), bottom - height * level, (float) kMeterWidth, height * level));
    }
    if (peakHold > kHoldShownAbove)
    {
        g.setColour (peakHold > kRedAbove ? theme::red : theme::textBright.withAlpha ((juce::uint8) 0xB2));
        g.fillRect (juce::Rectangle<float> ((float) column.getX(),
            bottom - height * juce::jlimit (0.0f, 1.0f, peakHold), (float) kMeterWidth, kHoldLine));
    }
    painted = meterState();
}

void Fader::setFromPointer (float y)
{
    const auto track = trackArea();
    setValue (1.0f - (y - (float) track.getY()) / (float) std::max (track.getHeight(), 1), true);
}

void Fader::mouseDown (const juce::MouseEvent& e) { setFromPointer (e.position.y); }
void Fader::mouseDrag (const juce::MouseEvent& e) { setFromPointer (e.position.y); }

bool Fader::hitTest (int x, int y)
{
    if (! captioned)
        return juce::Component::hitTest (x, y);
    return insideFrame (x, y, getWidth(), getHeight());
}
} // namespace kobu::ui
