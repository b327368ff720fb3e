#include "Icons.h"

#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
float centreX (juce::Rectangle<float> a) { return a.getX() + a.getWidth() / 2.0f; }
float centreY (juce::Rectangle<float> a) { return a.getY() + a.getHeight() / 2.0f; }
} // namespace

void fillBox (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, float corner)
{
    g.setColour (c);
    if (corner > 0.0f)
        g.fillRoundedRectangle (r.toFloat(), corner);
    else
        g.fillRect (r);
}

void drawGear (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float r = std::min (area.getWidth(), area.getHeight()) / 2.0f;
    if (r <= 0.0f)
        return;
    const float cx = centreX (area), cy = centreY (area);
    juce::Path teeth;
    for (int i = 0; i < 8; ++i)
    {
        juce::Path tooth;
        tooth.addRoundedRectangle (-0.2f * r, -r, 0.4f * r, 0.5f * r, 0.06f * r);
        tooth.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 4.0f)
                                  .translated (cx, cy));
        teeth.addPath (tooth);
    }
    g.setColour (c);
    g.fillPath (teeth);
    juce::Path ring;
    ring.addEllipse (cx - r / 2.0f, cy - r / 2.0f, r, r);
    g.strokePath (ring, juce::PathStrokeType (0.34f * r));
}

void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, bool pointRight)
{
    const float h = area.getHeight();
    const float s = std::max (2.0f, std::floor (0.2f * h));
    const float e = std::max (1.0f, std::floor (h / 2.0f - s / 2.0f));
    const float a = std::max (1.0f, std::floor (0.6f * e));
    const float x = std::floor (centreX (area)), y = std::floor (centreY (area));
    const float side = pointRight ? 1.0f : -1.0f;
    juce::Path p;
    p.startNewSubPath (x - side * a, y - e);
    p.lineTo (x + side * a, y);
    p.lineTo (x - side * a, y + e);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (s, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void fillCentredSquare (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float side = std::min (area.getWidth(), area.getHeight());
    g.setColour (c);
    g.fillRect (centreX (area) - side / 2.0f, centreY (area) - side / 2.0f, side, side);
}

void drawNoteIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float w = area.getWidth(), h = area.getHeight();
    const float d = std::floor (0.9f * std::min (1.5f * w, h));
    const float e = std::floor (2.0f * d / 3.0f);
    if (d <= 0.0f || e <= 0.0f)
        return;
    const float l = std::floor (centreX (area) - e / 2.0f);
    const float t = std::floor (centreY (area) - d / 2.0f);
    const float m = std::max (2.0f, std::floor (e / 6.0f));

    const float headW = std::round (0.58f * e), headH = std::round (0.42f * e);
    const float headX = l + headW / 2.0f + 0.5f, headY = t + d - headH / 2.0f - 0.5f;
    juce::Path head;
    head.addEllipse (headX - headW / 2.0f, headY - headH / 2.0f, headW, headH);
    head.applyTransform (juce::AffineTransform::rotation (-0.35f, headX, headY));
    g.setColour (c);
    g.fillPath (head);

    const float right = std::floor (headX + headW / 2.0f);
    g.fillRect (right - m, t, m, headY - t);

    juce::Path flag;
    flag.startNewSubPath (right - m / 2.0f, t + m / 2.0f);
    flag.cubicTo (right + 1.0f, t + 0.18f * d, l + e, t + 0.24f * d, l + e - 0.75f * m, t + 0.5f * d);
    g.strokePath (flag, juce::PathStrokeType (m, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawGripDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float x = std::floor (centreX (area) - 2.5f), y = std::floor (centreY (area) - 4.0f);
    juce::Path dots;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            dots.addEllipse (x + 3.0f * (float) i, y + 3.0f * (float) j, 2.0f, 2.0f);
    g.setColour (c);
    g.fillPath (dots);
}

void drawLock (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float d = std::floor (std::min (7.0f * area.getWidth() / 6.0f, area.getHeight()));
    const float e = std::floor (6.0f * d / 7.0f);
    if (d <= 0.0f || e <= 0.0f)
        return;
    const float l = std::floor (centreX (area) - e / 2.0f);
    const float t = std::floor (centreY (area) - d / 2.0f);
    const float b = std::floor (0.6f * d);
    const float k = d < 12.0f ? 1.0f : 2.0f;
    const float s = std::floor (0.7f * e);
    const float q = l + std::floor ((e - s) / 2.0f);
    juce::Path p;
    p.addRectangle (l, t + d - b, e, b);
    p.addRectangle (q, t, s, k);
    p.addRectangle (q, t, k, d - b);
    p.addRectangle (q + s - k, t, k, d - b);
    g.setColour (c);
    g.fillPath (p);
}

void drawPauseBars (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float e = std::floor (std::min (area.getWidth() / 0.866f, area.getHeight()));
    const float f = std::floor (0.78f * e);
    const float bar = std::floor (f / 3.0f);
    const float l = std::floor (centreX (area) - f / 2.0f);
    const float t = std::floor (centreY (area) - e / 2.0f);
    g.setColour (c);
    g.fillRect (l, t, bar, e);
    g.fillRect (l + f - bar, t, bar, e);
}

void drawStopSquare (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float side = std::round (0.68f * std::floor (std::min (area.getWidth() / 0.866f, area.getHeight())));
    g.setColour (c);
    g.fillRect (std::floor (centreX (area) - side / 2.0f), std::floor (centreY (area) - side / 2.0f), side, side);
}

void drawCross (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    const float d = std::floor (std::min (area.getWidth(), area.getHeight()));
    const float s = std::max (1.5f, std::floor (0.36f * d) / 2.0f);
    const float k = 0.3536f * s;
    const float x = std::floor (centreX (area) - d / 2.0f) + k;
    const float y = std::floor (centreY (area) - d / 2.0f) + k;
    const float side = d - 2.0f * k;
    juce::Path p;
    p.startNewSubPath (x, y);
    p.lineTo (x + side, y + side);
    p.startNewSubPath (x + side, y);
    p.lineTo (x, y + side);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

int pixelWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (theme::textWidth (font, text));
}

bool insideFrame (int x, int y, int w, int h) noexcept
{
    return x > 0 && x < std::max (1, w - 1) && y > 0 && y < std::max (1, h - 1);
}

std::vector<int> rowStarts (const std::vector<int>& sizes, int start, const std::vector<int>& gaps)
{
    std::vector<int> starts;
    starts.reserve (sizes.size());
    int p = start;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        if (i > 0 && i < gaps.size() && gaps[i] > 0)
            p += gaps[i] + 1;
        starts.push_back (p);
        p += sizes[i] + 1;
    }
    return starts;
}
} // namespace kobu::ui
