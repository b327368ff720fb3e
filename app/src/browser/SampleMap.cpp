/*
 * Draws sample points as small dots on a plane with two axes or on a circle cut into named
 * sectors, and turns mouse input into hover, click and drag. The mode picks the layout. Painting
 * and hit testing both get a dot's place from positionOf, which scales into plotArea, so what is
 * under the mouse matches what is drawn. The mouse handlers keep the hovered and pressed indices;
 * a drag relies on the index that the press before it stored.
 */
#include "SampleMap.h"

#include "browser/SampleRows.h"
#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
// Kept squared so that dotAt can compare squared distances without a square root.
constexpr float kHitRadiusSquared = 36.0f; // 6 px
constexpr int kDragDistance = 5;

// The labels read at the type floor. The plane keeps room all round for
// its axis words; the circle for its group names.
constexpr float kTextFont = theme::kFloorFontHeight;
constexpr int kLabelHeight = 18;
constexpr int kPlaneMargin = 24;
constexpr int kCircleMarginX = 48, kCircleMarginY = 34;

juce::String fromUtf8 (const char* s) { return juce::String::fromUTF8 (s); }

void label (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h,
    juce::Justification j)
{
    g.drawText (text, juce::Rectangle<float> (x, y, w, h), j, false);
}

/** A label as wide as its text, centred on a point and kept inside the map. */
void centredLabel (juce::Graphics& g, const juce::String& text, float cx, float cy, int mapWidth, int mapHeight)
{
    const float w = std::ceil (theme::textWidth (g.getCurrentFont (), text)) + 4.0f;
    // The upper limit is held at zero or more, so a text wider than the map starts at its left
    // edge. On a map 300 wide, a label 60 wide centred at 290 would start at 260 and is moved to
    // 240.
    const float x = juce::jlimit (0.0f, std::max (0.0f, (float)mapWidth - w), cx - w / 2.0f);
    const float y = juce::jlimit (0.0f, std::max (0.0f, (float)(mapHeight - kLabelHeight)), cy - kLabelHeight / 2.0f);
    label (g, text, x, y, w, (float)kLabelHeight, juce::Justification::centred);
}
} // namespace

// An opaque component must cover its whole area itself, which paint does by filling the background
// first.
SampleMap::SampleMap () { setOpaque (true); }

void SampleMap::setPoints (std::vector<MapPoint> newPoints)
{
    points = std::move (newPoints);
    // The flags run parallel to the points, so both change together; new points all start lit.
    lit.assign (points.size (), true);
    repaint ();
}

// Gives the area inside the margins, never with a negative size. On a 400 by 300 map the plane
// gets 352 by 252; the circle has 304 by 232 left and takes a centred square of 232, so that it
// stays round.
juce::Rectangle<float> SampleMap::plotArea () const
{
    const int w = getWidth (), h = getHeight ();
    if (mode == 1)
        return juce::Rectangle<int> (
            kPlaneMargin, kPlaneMargin, std::max (0, w - 2 * kPlaneMargin), std::max (0, h - 2 * kPlaneMargin))
            .toFloat ();
    const juce::Rectangle<float> r ((float)kCircleMarginX, (float)kCircleMarginY,
        (float)std::max (0, w - 2 * kCircleMarginX), (float)std::max (0, h - 2 * kCircleMarginY));
    const float s = std::min (r.getWidth (), r.getHeight ());
    return r.withSizeKeepingCentre (s, s);
}

juce::Point<float> SampleMap::positionOf (const MapPoint& p) const
{
    const auto a = plotArea ();
    // Screen y grows downwards, so p.y is subtracted from the bottom edge: 0 lies at the bottom
    // and 1 at the top.
    if (mode == 1)
        return { a.getX () + a.getWidth () * p.x, a.getY () + a.getHeight () - a.getHeight () * p.y };
    const int n = std::max (legend.size (), 1);
    // The group picks the sector and p.y the place across it, from 0.08 to 0.92 of its width,
    // which keeps dots off the dividing lines. The quarter turn taken off puts the first sector's
    // start at the top. With four groups, group 0 and p.y 0.5 give minus 45 degrees, the middle of
    // the upper right sector.
    const float angle = 2.0f * kPi / (float)n * ((float)p.group + 0.08f + 0.84f * p.y) - kPi / 2.0f;
    // For p.x from 0 to 1 the radius runs from 0.1 to 0.98 of the full one, so dots neither pile
    // up in the centre nor touch the rim.
    const float radius = (0.1f + 0.88f * p.x) * a.getWidth () / 2.0f;
    return { a.getCentreX () + std::cos (angle) * radius, a.getCentreY () + std::sin (angle) * radius };
}

// Returns the index of the nearest lit dot, or -1. The comparison is strict: a dot exactly 6 px
// away is missed, and of two equally near dots the earlier one wins.
int SampleMap::dotAt (float px, float py) const
{
    int best = -1;
    float bestDistance = kHitRadiusSquared;
    for (size_t i = 0; i < points.size (); ++i)
    {
        if (!isLit (i))
            continue;
        const auto q = positionOf (points[i]);
        const float dx = q.x - px, dy = q.y - py;
        const float d = dx * dx + dy * dy;
        if (d < bestDistance)
        {
            bestDistance = d;
            best = (int)i;
        }
    }
    return best;
}

void SampleMap::paint (juce::Graphics& g)
{
    g.fillAll (theme::well);
    g.setFont (theme::mono (kTextFont, juce::Font::bold));
    const auto a = plotArea ();

    if (mode == 1)
    {
        g.setColour (theme::line);
        const auto area = a.toNearestInt ();
        g.fillRect (area.getX (), area.getY () + area.getHeight () / 2, area.getWidth (), 1);
        g.fillRect (area.getX () + area.getWidth () / 2, area.getY (), 1, area.getHeight ());
        g.setColour (theme::textDim);
        const float x = a.getX (), y = a.getY (), right = a.getRight (), bottom = a.getBottom ();
        const float labelH = (float)kLabelHeight;
        label (g, fromUtf8 ("DARK \xe2\x86\x90"), x, bottom + 3, 120, labelH, juce::Justification::centredLeft);
        label (g, fromUtf8 ("\xe2\x86\x92 BRIGHT"), right - 120, bottom + 3, 120, labelH,
            juce::Justification::centredRight);
        label (g, fromUtf8 ("DISTORTED \xe2\x86\x91"), x + 4, y + 2, 140, labelH, juce::Justification::centredLeft);
        label (g, fromUtf8 ("SOFT \xe2\x86\x93"), x + 4, bottom - 2 - labelH, 140, labelH,
            juce::Justification::centredLeft);
    }
    else
    {
        const float s = a.getWidth ();
        const auto centre = a.getCentre ();
        g.setColour (theme::line);
        for (float f : { 0.25f, 0.5f, 0.75f, 1.0f })
            g.drawEllipse (a.withSizeKeepingCentre (s * f, s * f), 1.0f);
        // With an empty legend this still draws one line and no name, and avoids a division by
        // zero.
        const int n = std::max (legend.size (), 1);
        for (int i = 0; i < n; ++i)
        {
            const float angle = (float)i * 2.0f * kPi / (float)n - kPi / 2.0f;
            g.setColour (theme::line);
            g.drawLine (centre.x, centre.y, centre.x + std::cos (angle) * s / 2.0f,
                centre.y + std::sin (angle) * s / 2.0f, 1.0f);
            // Names sit at the middle of their sector, 12 px outside the rim, while the lines
            // above lie on the sector borders.
            const float mid = ((float)i + 0.5f) * 2.0f * kPi / (float)n - kPi / 2.0f;
            const float r = s / 2.0f + 12.0f;
            g.setColour (theme::textDim);
            if (i < legend.size ())
                centredLabel (g, legend[i], centre.x + std::cos (mid) * r, centre.y + std::sin (mid) * r, getWidth (),
                    getHeight ());
        }
        g.setColour (theme::textDim);
        centredLabel (g, "DARK", centre.x, centre.y + 2.0f + kLabelHeight / 2.0f, getWidth (), getHeight ());
    }

    // Faint dots first, so the lit ones lie on top.
    const auto faint = theme::textDim.withAlpha ((juce::uint8)0x40);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < points.size (); ++i)
        {
            // The first pass takes the unlit dots, the second the lit ones.
            if (isLit (i) != (pass == 1))
                continue;
            const auto q = positionOf (points[i]);
            g.setColour (pass == 0 ? faint : points[i].shelf < 0 ? theme::text : shelfColour (points[i].shelf));
            g.fillRect ((int)std::floor (q.x) - 1, (int)std::floor (q.y) - 1, 3, 3);
        }

    // The hovered frame is drawn second and covers the playing one where they overlap. If both are
    // the same dot, the colour test keeps it mint.
    for (int i : { playingDot, hovered })
        if (valid (i))
        {
            const auto q = positionOf (points[(size_t)i]);
            g.setColour (i == playingDot ? theme::mint : theme::textBright);
            g.drawRect ((int)q.x - 4, (int)q.y - 4, 9, 9, 1);
        }

    if (valid (hovered))
        paintHoverCard (g, points[(size_t)hovered]);
}

// Places the card to the right of the dot and above it, then pushes it back inside a 4 px border.
// It is painted last, so it covers the dots.
void SampleMap::paintHoverCard (juce::Graphics& g, const MapPoint& p) const
{
    const int w = getWidth (), h = getHeight ();
    const auto& nameFont = theme::font (kTextFont, juce::Font::bold);
    const auto& tipFont = theme::mono (kTextFont);
    // The 12 px are 6 of padding on each side of the wider text. A narrow map caps the box at its
    // width less both borders, and the texts are then cut with an ellipsis.
    const int boxW = std::min (
        (int)std::ceil (std::max (theme::textWidth (nameFont, p.name), theme::textWidth (tipFont, p.tooltip)))
            + 12,
        w - 8);
    // Two lines at the floor.
    constexpr int cardH = 2 * kLabelHeight + 4;
    const int boxH = std::min (cardH, std::max (0, h - 8));
    const auto q = positionOf (p);
    // On a map 300 wide, a card of 100 for a dot at 250 would start at 258; the limit moves it to
    // 196, so that it ends at 296.
    const int left = std::max (4, std::min (juce::roundToInt (q.x) + 8, (std::max (0, w - 8) - boxW) + 4));
    // The card is 40 high: a dot at y 100 puts its top at 60, while one at y 20 would give -20 and
    // is held at 4.
    const int top
        = std::min (std::max (juce::roundToInt (q.y) - cardH, 4), std::max (0, std::max (0, h - 8) - cardH) + 4);
    const juce::Rectangle<int> box (left, top, std::max (0, boxW), boxH);
    g.setColour (theme::surfaceRaised);
    g.fillRect (box);
    g.setColour (theme::line);
    g.drawRect (box, 1);
    const int textW = std::max (0, boxW - 12);
    g.setColour (theme::textBright);
    g.setFont (nameFont);
    g.drawText (p.name, left + 6, top + 2, textW, kLabelHeight, juce::Justification::centredLeft, true);
    g.setColour (theme::text);
    g.setFont (tipFont);
    g.drawText (p.tooltip, left + 6, top + 2 + kLabelHeight, textW, std::max (0, boxH - 4 - kLabelHeight),
        juce::Justification::centredLeft,
        true);
}

void SampleMap::mouseMove (const juce::MouseEvent& e)
{
    const int over = dotAt (e.position.x, e.position.y);
    // Repaints only when another dot, or none, comes under the mouse, not on each move.
    if (over != hovered)
    {
        hovered = over;
        repaint ();
    }
}

void SampleMap::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint ();
}

void SampleMap::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    // Kept for the whole gesture, so a drag carries the dot that was pressed even when the mouse
    // has moved over another. The click is reported on the press, hence also before a drag.
    pressed = dotAt (e.position.x, e.position.y);
    if (pressed >= 0 && onClick)
        onClick (pressed);
}

void SampleMap::mouseDrag (const juce::MouseEvent& e)
{
    // Small movements under 5 px still count as a click, and a press on empty ground starts
    // nothing. The flag lets onDrag run at most once per press; the next mouseDown clears it.
    if (dragStarted || pressed < 0 || e.getDistanceFromDragStart () < kDragDistance)
        return;
    dragStarted = true;
    if (onDrag)
        onDrag (pressed, e);
}
} // namespace kobu::ui
