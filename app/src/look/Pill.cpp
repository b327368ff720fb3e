/*
 * Draws a small button and turns a press and release inside it into an onClick call. A setter that
 * is given a new value stores it and asks for a repaint; paint() then works out colours and
 * geometry from the fields, the size and the theme. It picks paintBox() or paintTile() by style,
 * and both hand over to the same helpers for glyphs, text and the strike line. Hover and
 * clickability are read during painting too, so a change in either shows only after a repaint.
 */
#include "Pill.h"

#include "Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
constexpr float kUnclickableOpacity = 0.38f;
constexpr float kFadedOutlineAlpha = 0.38f;
constexpr float kStrikeThickness = 1.5f;
constexpr float kTileFontHeight = 12.0f;
constexpr float kCaptionTextHeight = 11.0f;
// Seven white keys of 3 pixels at a pitch of 4: 6 * 4 + 3 = 27. drawContent() and strikeBox() both
// centre the glyph by this width, so it must change together with the key sizes there.
constexpr int kKeyboardWidth = 27;

// The pill less a 1-pixel rim, which tiles leave unpainted and hitTest() leaves out. A 60 x 24
// pill gives { 1, 1, 58, 22 }; a side under 2 pixels gives 0, not a negative size.
juce::Rectangle<int> innerOf (int width, int height)
{
    return { 1, 1, std::max (width - 2, 0), std::max (height - 2, 0) };
}

int captionInset (int innerHeight) { return innerHeight >= 30 ? 3 : 1; }

// The caption row: 10 pixels, or the caption font's height.
int captionRow (float captionFont) { return std::max (10, (int) std::ceil (captionFont)); }
} // namespace

Pill::Pill (const juce::String& initialText, juce::Colour initialTint)
    : text (initialText)
    , tint (initialTint)
{
    // Makes the component repaint when the pointer enters, leaves or presses it, which is how the
    // hover look appears and goes. These repaints bypass changed(), so repaintCount() does not
    // include them.
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Pill::~Pill() = default;

void Pill::changed()
{
    ++repaints;
    repaint();
}

void Pill::setFontHeight (float newHeight)
{
    // The tolerance is absolute. From 2 upwards neighbouring floats lie further apart than
    // epsilon, so at usual font heights this amounts to an exact comparison.
    if (std::abs (newHeight - fontHeight) <= std::numeric_limits<float>::epsilon())
        return;
    fontHeight = newHeight;
    changed();
}

void Pill::setFontSize (float newSize)
{
    if (std::abs (newSize - fontSize) <= std::numeric_limits<float>::epsilon())
        return;
    fontSize = newSize;
    changed();
}

void Pill::setCaptionFontHeight (float newHeight)
{
    if (std::abs (newHeight - captionFontHeight) <= std::numeric_limits<float>::epsilon())
        return;
    captionFontHeight = newHeight;
    changed();
}

void Pill::setClickable (bool shouldBeClickable)
{
    if (shouldBeClickable == clickable)
        return;
    clickable = shouldBeClickable;
    // The cursor is set only on a change, so the constructor sets the hand itself to match the
    // initial clickable = true.
    setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    changed();
}

// Defines a setter that returns early on an equal value, so callers can push their state
// repeatedly without causing repaints. The float setters stay outside because they compare with a
// tolerance, and setClickable() because it also changes the cursor.
#define KOBU_PILL_FLAG_SETTER(setter, member, type)                                                          \
    void Pill::setter (type value)                                                                           \
    {                                                                                                        \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        changed();                                                                                          \
    }
KOBU_PILL_FLAG_SETTER (setText, text, const juce::String&)
KOBU_PILL_FLAG_SETTER (setCaption, caption, const juce::String&)
KOBU_PILL_FLAG_SETTER (setActive, active, bool)
KOBU_PILL_FLAG_SETTER (setFilled, filled, bool)
KOBU_PILL_FLAG_SETTER (setStruck, struck, bool)
KOBU_PILL_FLAG_SETTER (setSolidWhenActive, solidWhenActive, bool)
KOBU_PILL_FLAG_SETTER (setOutlined, outlined, bool)
KOBU_PILL_FLAG_SETTER (setDot, dot, bool)
KOBU_PILL_FLAG_SETTER (setArmed, armed, bool)
KOBU_PILL_FLAG_SETTER (setFadedActive, fadedActive, bool)
KOBU_PILL_FLAG_SETTER (setGlyph, glyph, int)
KOBU_PILL_FLAG_SETTER (setStyle, style, int)
KOBU_PILL_FLAG_SETTER (setTint, tint, juce::Colour)
#undef KOBU_PILL_FLAG_SETTER

juce::Rectangle<int> Pill::captionArea (int width, int height, float captionFont)
{
    // For 60 x 40 the inner height is 38, so k is 3 and the caption gets { 1, 4, 58, 10 }. The
    // extra 1 in y is the rim that innerOf() took off.
    const auto inner = innerOf (width, height);
    const int k = captionInset (inner.getHeight());
    return { 1, k + 1, inner.getWidth(), captionRow (captionFont) };
}

juce::Rectangle<int> Pill::captionTextArea (int width, int height, float captionFont)
{
    const auto inner = innerOf (width, height);
    const int k = captionInset (inner.getHeight());
    // The added 1 is the rim again, so the text starts exactly where the caption row ends. For 60
    // x 40 with the default caption font: row 11, y 3 + 11 = 14, height 38 - 6 - 11 = 21. Tiles
    // too low for both get height 0.
    const int row = captionRow (captionFont) + 1;
    return { 1, k + row, inner.getWidth(), std::max (inner.getHeight() - 2 * k - row, 0) };
}

int Pill::keyboardKeyHeight (int contentHeight) noexcept { return std::min (contentHeight - 6, 11); }

int Pill::keyboardBlackKeyHeight (int contentHeight) noexcept
{
    // Integer arithmetic rounds down: full keys of 11 pixels give black keys of 66 / 10 = 6.
    return keyboardKeyHeight (contentHeight) * 6 / 10;
}

juce::Rectangle<int> Pill::playTriangleBox (juce::Rectangle<int> c) noexcept
{
    // A content height of 16 gives a side of 8; from 20 up it stays at 12, and at 14 or less it
    // stays at 6, whatever room is left.
    const int s = juce::jlimit (6, 12, c.getHeight() - 8);
    return { c.getX() + c.getWidth() / 2 - s / 2, c.getY() + c.getHeight() / 2 - s / 2, s, s };
}

juce::Rectangle<float> Pill::strikeBox (juce::Rectangle<int> c) const
{
    const juce::Rectangle<float> inset ((float) c.getX() + 2.0f, (float) c.getY() + 2.0f,
        (float) std::max (c.getWidth() - 4, 0), (float) std::max (c.getHeight() - 4, 0));
    juce::Rectangle<float> b;
    if (glyph == glyphKeyboard)
    {
        // The keyboard's strike box reaches 2 pixels past the keys on every side, hence + 4 here
        // and a width of 27 + 4 = 31, starting 2 pixels left of the keys.
        const float h = (float) (keyboardKeyHeight (c.getHeight()) + 4);
        b = { (float) (c.getX() + (c.getWidth() - kKeyboardWidth) / 2 - 2),
            inset.getY() + (inset.getHeight() - h) / 2.0f, 31.0f, h };
    }
    else if (text.isNotEmpty())
    {
        // Must use the same font as the default case of drawContent(), or the line would no longer
        // fit the word drawn there.
        const auto& f = theme::mono (boxFontHeight (c.getHeight()), juce::Font::bold);
        const float w = theme::textWidth (f, text) + 4.0f;
        const float h = std::min (f.getHeight() + 2.0f, inset.getHeight());
        b = inset.withSizeKeepingCentre (w, h);
    }
    else
        return inset;
    // A long word can be wider than the pill; clipping to the inset keeps the line's ends 2 pixels
    // inside the content rectangle.
    const auto clipped = b.getIntersection (inset);
    if (clipped.getWidth() < 0.0f || clipped.getHeight() < 0.0f)
        return {};
    return clipped;
}

void Pill::mouseDown (const juce::MouseEvent&) { pressed = true; }

void Pill::mouseUp (const juce::MouseEvent& e)
{
    // The press is cleared before onClick runs, so a callback that asks isPressed() gets false.
    // Clickability is tested at release: a pill made unclickable during the press does not fire.
    const bool wasPressed = pressed;
    pressed = false;
    const auto p = e.getPosition();
    const bool inside = p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight();
    if (wasPressed && clickable && inside && onClick)
        onClick();
}

bool Pill::hitTest (int x, int y)
{
    // The base class goes first so that JUCE's own mouse interception settings still apply.
    if (!juce::Component::hitTest (x, y))
        return false;
    if (style == styleBox)
        return true;
    return x >= 1 && x < getWidth() - 1 && y >= 1 && y < getHeight() - 1;
}

// An unclickable pill never looks hovered, even when setHighlighted() is on.
bool Pill::hovered() const { return clickable && (highlighted || isMouseOver()); }

void Pill::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;
    highlighted = shouldBeHighlighted;
    // Calls repaint() directly, so highlighting does not raise repaintCount().
    repaint();
}

void Pill::paint (juce::Graphics& g)
{
    if (style == styleTile || style == styleTileText)
        paintTile (g);
    else
        paintBox (g);
}

void Pill::paintBox (juce::Graphics& g)
{
    const juce::Rectangle<int> r (0, 0, getWidth(), getHeight());
    const auto t = theme::adapt (tint);
    const bool hover = hovered();

    // The layer opened here must be closed on the same condition below, before the label is drawn;
    // both tests read clickable, which nothing in between changes.
    if (!clickable)
        g.beginTransparencyLayer (kUnclickableOpacity);

    // Active wins over filled, and filled over the plain panel; an active box looks the same with
    // or without hover, apart from nothing else being drawn over it.
    if (active)
        theme::box (g, r, t, 0.0f);
    else if (filled)
    {
        g.setColour (hover ? theme::panelHover : theme::panel);
        g.fillRect (r);
        g.setColour (t.withAlpha ((juce::uint8) 0x8C));
        theme::outline (g, r.toFloat(), 0.0f, 1.0f);
    }
    else
    {
        theme::panelBox (g, r, 0.0f);
        if (hover)
        {
            g.setColour (theme::panelHover);
            g.fillRect (r);
            // The hover fill covers the whole rectangle, edge included, so the outline has to come
            // after it.
            g.setColour (theme::lineStrong);
            theme::outline (g, r.toFloat(), 0.0f, 1.0f);
        }
    }

    juce::Colour k;
    if (clickable)
        k = active ? theme::textBright : filled ? t : hover ? theme::textBright : theme::text;
    else
    {
        // The label stays at full strength over the faded box.
        k = theme::text;
        g.endTransparencyLayer();
    }

    drawContent (g, r, k);
    if (struck)
        drawStrike (g, r, clickable ? theme::textBright.withAlpha ((juce::uint8) 0xCC) : k);
}

void Pill::paintTile (juce::Graphics& g)
{
    const auto inner = innerOf (getWidth(), getHeight());
    const auto t = theme::adapt (tint);
    const bool hover = hovered();
    const auto tone = style == styleTileText ? theme::text : t;

    if (caption.isNotEmpty())
    {
        theme::caption (g, caption, captionArea (getWidth(), getHeight(), captionFontHeight),
            hover ? theme::textBright : theme::textDim, juce::Justification::centred, captionFontHeight);
        g.setColour (clickable ? theme::textBright : theme::text);
        g.setFont (theme::mono (fontSize > 0.0f ? fontSize : kCaptionTextHeight, juce::Font::bold));
        g.drawText (text, captionTextArea (getWidth(), getHeight(), captionFontHeight), juce::Justification::centred,
            true);
        // A captioned tile ends here: its active, outlined, glyph, struck and armed states are not
        // drawn.
        return;
    }

    juce::Colour k;
    bool bold = false;
    // The order of these branches is the priority. Unclickable comes first, so such a tile shows
    // no fill or outline even when active; a solid fill comes before an outline.
    if (!clickable)
        k = theme::textDim;
    else if (active && solidWhenActive)
    {
        g.setColour (hover ? theme::lift (tone, 0.15f) : tone);
        g.fillRect (inner);
        k = theme::onAccent;
        bold = true;
    }
    else if (active || outlined)
    {
        auto edge = tone;
        // Only the edge fades, while the label keeps the full tone. An opaque tone gives 255 *
        // 0.38, rounded to 97. A tile that is outlined but not active keeps its full edge.
        if (active && fadedActive)
            edge = tone.withAlpha (
                (juce::uint8) std::min (255, juce::roundToInt (tone.getAlpha() * kFadedOutlineAlpha)));
        theme::strokeRect (g, inner, edge);
        k = tone;
        bold = true;
    }
    else if (hover)
    {
        theme::strokeRect (g, inner, tone);
        k = style == styleTileText ? theme::text : theme::textBright;
    }
    else
        k = theme::textDim;

    // Glyphs other than text go through drawContent(); tile text does not, because it follows
    // fontSize, whereas drawContent() sizes text by boxFontHeight().
    if (glyph != glyphText)
        drawContent (g, inner, k);
    else
    {
        const int flags = bold ? juce::Font::bold : juce::Font::plain;
        drawText (g, fontSize > 0.0f ? theme::mono (fontSize, flags) : theme::font (kTileFontHeight, flags),
            inner, k);
    }
    if (struck)
        drawStrike (g, inner, k);
    if (armed)
    {
        // Tight around the text (a glyph counts as a square of the font's height).
        const auto flags = juce::Font::bold;
        const auto f = fontSize > 0.0f ? theme::mono (fontSize, flags) : theme::font (kTileFontHeight, flags);
        const float h = f.getHeight() + 2.0f;
        const float w = (glyph != glyphText ? f.getHeight() : theme::textWidth (f, text)) + 4.0f;
        const auto area = getLocalBounds().reduced (2).toFloat();
        g.setColour (clickable ? theme::textBright.withAlpha ((juce::uint8) 0xcc) : k);
        g.drawRect (juce::Rectangle<float> (w, h).withCentre (area.getCentre()), 1.5f);
    }
}

void Pill::drawContent (juce::Graphics& g, juce::Rectangle<int> c, juce::Colour k)
{
    g.setColour (k);
    switch (glyph)
    {
    case glyphKeyboard:
    {
        const int d = keyboardKeyHeight (c.getHeight());
        const int y0 = c.getY() + (c.getHeight() - d) / 2;
        const int x0 = c.getX() + (c.getWidth() - kKeyboardWidth) / 2;
        for (int i = 0; i < 7; ++i)
            g.fillRect (x0 + 4 * i, y0, 3, d);
        g.setColour (theme::well);
        // Black keys follow white keys 0, 1, 3, 4 and 5, as in an octave from C, with none after E
        // and B. Each covers the last pixel of its white key and the 1-pixel gap, so they must be
        // painted after the white keys.
        for (const int j : { 0, 1, 3, 4, 5 })
            g.fillRect (x0 + 4 * j + 2, y0, 2, keyboardBlackKeyHeight (c.getHeight()));
        g.setColour (k);
        break;
    }
    case glyphPlay:
    case glyphPlayOutline:
        theme::triangle (g, playTriangleBox (c).toFloat(), k, glyph == glyphPlayOutline);
        break;
    case glyphDoubleChevronLeft:
    case glyphDoubleChevronRight:
        theme::doubleChevron (g, c.toFloat(), k, glyph == glyphDoubleChevronRight);
        break;
    case glyphChevron:
        theme::chevron (
            g, { c.getX() + c.getWidth() / 2 - 4, c.getY() + c.getHeight() / 2 - 2, 9, 5 }, k, active);
        break;
    // setGlyph() takes any int, so a value outside the enum ends up here and draws the text.
    default:
        drawText (
            g, theme::mono (boxFontHeight (c.getHeight()), juce::Font::bold), c, k);
        break;
    }
}

float Pill::boxFontHeight (int height) const noexcept
{
    // At most half the box; a word asked at the type floor keeps it while the
    // box leaves it a margin of a few pixels (a 20-pixel box holds it).
    const float half = (float) height * 0.5f;
    // In a 20-pixel box a height under the floor is capped at 10, one at the floor or over at 15.
    // Below 10 pixels half the box is the larger limit, so max() picks that.
    if (fontHeight >= theme::kFloorFontHeight)
        return std::min (fontHeight, std::max (half, (float) height - 5.0f));
    return std::min (fontHeight, half);
}

void Pill::drawText (juce::Graphics& g, const juce::Font& f, juce::Rectangle<int> c, juce::Colour k)
{
    g.setColour (k);
    if (text.isEmpty())
        return;
    const auto& glyphs = theme::layoutText (f, text, c, juce::Justification::centred);
    glyphs.draw (g);
    // The dot is not counted when the text is centred: it sits 4 pixels right of the last visible
    // glyph, at mid-height of the rectangle. Text that yields no glyphs gets no dot.
    if (dot && glyphs.getNumGlyphs() > 0)
    {
        const auto bounds = glyphs.getBoundingBox (0, -1, false);
        g.fillEllipse (
            bounds.getRight() + 4.0f, (float) c.getY() + (float) c.getHeight() / 2.0f - 2.0f, 4.0f, 4.0f);
    }
}

void Pill::drawStrike (juce::Graphics& g, juce::Rectangle<int> c, juce::Colour k)
{
    const auto b = strikeBox (c);
    g.setColour (k);
    g.drawLine (b.getX(), b.getY(), b.getRight(), b.getBottom(), kStrikeThickness);
}
bool isOverPill (const juce::Component* pill, juce::Point<int> p)
{
    // The null test has to come first, as isShowing() is called through the pointer. The check
    // uses the full screen bounds and not hitTest(), so a tile's 1-pixel rim counts as over the
    // pill.
    if (pill == nullptr || ! pill->isShowing())
        return false;
    const auto b = pill->getScreenBounds();
    return p.x >= b.getX() && p.x < b.getRight() && p.y >= b.getY() && p.y < b.getBottom();
}
} // namespace kobu::ui
