#include "Knob.h"

#include "ControlValue.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr float kSweepStart = 5.0f * juce::MathConstants<float>::pi / 4.0f;
constexpr float kSweep = 3.0f * juce::MathConstants<float>::pi / 2.0f;
constexpr int kStrip = 10;
constexpr int kBigStrip = 13;
constexpr float kLargestDial = 56.0f;
constexpr float kDragPixels = 160.0f;
constexpr float kFastDragPixels = 64.0f;
constexpr float kFineDragPixels = 640.0f;

/** The point at a distance from the centre along an angle clockwise from
    twelve o'clock. */
juce::Point<float> onDial (juce::Point<float> centre, float angle, float distance)
{
    return { centre.x + std::sin (angle) * distance, centre.y - std::cos (angle) * distance };
}
} // namespace

Knob::Knob (const juce::String& l, float lo, float hi, float def, juce::Colour c)
    : label (l)
    , minValue (lo)
    , maxValue (hi)
    , defaultValue (def)
    , value (def)
    , colour (c)
    , labelColour (theme::textDim)
{
    setRepaintsOnMouseActivity (true);
}

Knob::~Knob() = default;

void Knob::setValue (float v, bool notify)
{
    if (! storeClamped (value, v, minValue, maxValue))
        return;
    if (notify && onChange)
        onChange (value);
    repaint();
}

void Knob::setFlag (bool& flag, bool newValue)
{
    if (flag == newValue)
        return;
    flag = newValue;
    repaint();
}

void Knob::setLabelBelow (bool b) { setFlag (labelBelow, b); }
void Knob::setShowValueOnHover (bool b) { setFlag (showValueOnHover, b); }
void Knob::setLarge (bool b) { setFlag (large, b); }
void Knob::setBipolar (bool b) { setFlag (bipolar, b); }

Knob::DialArea Knob::dialArea() const
{
    DialArea a;
    const int w = getWidth(), h = getHeight();
    a.hasLabel = label.isNotEmpty() || (showValueOnHover && textFromValue != nullptr);
    if (! large)
    {
        auto region = juce::Rectangle<int> (0, 0, w, h);
        if (a.hasLabel)
        {
            const int strip = std::min (h, smallStrip());
            a.labelArea = labelBelow ? region.removeFromBottom (strip) : region.removeFromTop (strip);
        }
        const float s = (float) std::min (w, region.getHeight());
        a.dial = { (float) w / 2.0f - s / 2.0f, (float) region.getY() + (float) region.getHeight() / 2.0f - s / 2.0f,
            s, s };
        return a;
    }

    int strip = 0;
    float s = 0.0f;
    if (a.hasLabel && largeCaptionHeight > 0.0f)
    {
        strip = (int) std::ceil (largeCaptionHeight) + 1;
        s = (float) std::max (std::min ({ w, h - strip, (int) kLargestDial }), 0);
        a.bigLabel = true;
    }
    else if (a.hasLabel)
    {
        s = (float) largeDialSide (w, h, a.bigLabel);
        strip = a.bigLabel ? kBigStrip : kStrip;
    }
    else
        s = std::floor (std::min ({ (float) w, (float) h, kLargestDial }));
    s = std::max (s, 0.0f);
    const int side = (int) s;
    const int top = (h - side - strip) / 2;
    const int dialTop = labelBelow ? top : top + strip;
    const int stripTop = labelBelow ? top + side : top;
    if (a.hasLabel)
        a.labelArea = { 0, stripTop, w, strip };
    a.dial = { (float) w / 2.0f - s / 2.0f, (float) dialTop, s, s };
    return a;
}

int Knob::smallStrip() const noexcept
{
    return captionHeight <= 8.0f ? kStrip : (int) std::ceil (captionHeight) + 1;
}

int Knob::largeDialSide (int w, int h, bool& bigLabel) noexcept
{
    const int largest = (int) kLargestDial;
    const int big = std::min ({ w, h - kBigStrip, largest });
    bigLabel = big >= 40 && w >= 42;
    if (bigLabel)
        return big;
    return std::max (std::min ({ w, h - kStrip, largest }), 0);
}

float Knob::readOutHeight() const noexcept { return std::max (captionHeight, 8.5f); }

float Knob::bigCaptionHeight() const noexcept { return largeCaptionHeight > 0.0f ? largeCaptionHeight : 10.0f; }

float Knob::angleOf (float v) const noexcept
{
    return kSweepStart + kSweep * (v - minValue) / std::max (1e-9f, maxValue - minValue);
}

void Knob::paint (juce::Graphics& g) { paintKnob (g, isMouseOverOrDragging()); }

void Knob::paintKnob (juce::Graphics& g, bool hovering)
{
    const auto area = dialArea();
    const bool showValue = hovering && textFromValue != nullptr;

    if (area.hasLabel)
    {
        if (showValue)
        {
            g.setColour (theme::textBright);
            g.setFont (theme::mono (area.bigLabel ? bigCaptionHeight() : large ? 8.5f : readOutHeight()));
            g.drawText (textFromValue (value), area.labelArea, juce::Justification::centred, true);
        }
        else if (large)
        {
            const auto c = useLabelColour ? theme::adapt (labelColour)
                                          : (hovering ? theme::textBright : theme::text);
            if (area.bigLabel)
            {
                g.setColour (c);
                g.setFont (theme::mono (bigCaptionHeight(), juce::Font::bold));
                g.drawText (label, area.labelArea, juce::Justification::centred, true);
            }
            else
                theme::caption (g, label, area.labelArea, c, juce::Justification::centred);
        }
        else
        {
            auto c = theme::adapt (labelColour);
            if (hovering && c == theme::textDim)
                c = theme::text;
            g.setColour (c);
            const auto& f = theme::mono (captionHeight, juce::Font::bold);
            g.setFont (f);
            // A word a little wider than the knob is narrowed, never made
            // lower or cut, as far as it can be read.
            if (theme::textWidth (f, label) > (float) area.labelArea.getWidth())
                g.drawFittedText (label, area.labelArea, juce::Justification::centred, 1, 0.8f);
            else
                g.drawText (label, area.labelArea, juce::Justification::centred, true);
        }
    }
    else if (showValue)
    {
        g.setColour (theme::textBright);
        g.setFont (theme::mono (large ? 8.5f : readOutHeight()));
        g.drawText (textFromValue (value), area.dial.toNearestInt(), juce::Justification::centred, true);
    }

    const float s = area.dial.getWidth();
    const float track = large ? juce::jlimit (2.5f, 4.0f, 0.07f * s) : 2.5f;
    const float pointer = large ? juce::jlimit (1.6f, 2.6f, 0.046f * s) : 1.6f;
    const auto centre = area.dial.getCentre();
    const float radius = 0.46f * s;
    const juce::PathStrokeType stroke (track, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    auto arc = [&] (float from, float to)
    {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        return p;
    };

    g.setColour (theme::track);
    g.strokePath (arc (kSweepStart, kSweepStart + kSweep), stroke);

    const float at = angleOf (value);
    g.setColour (theme::adapt (colour).withAlpha ((juce::uint8) (hovering ? 0xFF : 0xD9)));
    if (bipolar)
    {
        const float home = angleOf (defaultValue);
        if (std::abs (at - home) > 1e-4f)
            g.strokePath (arc (std::min (at, home), std::max (at, home)), stroke);
    }
    else if (at - kSweepStart > 1e-4f)
        g.strokePath (arc (kSweepStart, at), stroke);
    else
    {
        // A zero-length arc: the rounded caps alone, a dot where the sweep starts.
        g.fillEllipse (juce::Rectangle<float> (track, track).withCentre (onDial (centre, kSweepStart, radius)));
    }

    g.setColour (theme::textBright);
    g.drawLine ({ onDial (centre, at, 0.14f * s), onDial (centre, at, 0.31f * s) }, pointer);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    dragStartValue = value;
    pressPosition = e.position;
    if (e.mods.isRightButtonDown())
        setValue (defaultValue, true);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    const float range = maxValue - minValue;
    const bool fine = e.mods.isShiftDown();
    if (fastDrag)
    {
        const float pixels = fine ? kFineDragPixels : kFastDragPixels;
        setValue (dragStartValue + (pressPosition.y - e.position.y) / pixels * range, true);
    }
    else
    {
        const float pixels = fine ? kFineDragPixels : kDragPixels;
        setValue (dragStartValue - (float) e.getDistanceFromDragStartY() / pixels * range, true);
    }
}

void Knob::mouseDoubleClick (const juce::MouseEvent&) { setValue (defaultValue, true); }
} // namespace kobu::ui
