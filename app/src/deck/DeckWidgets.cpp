/*
 * Draws the cue pads, the CUE button, the bar and time clock and the QUANT chip of a deck, and
 * turns mouse gestures on them into callbacks. Each widget keeps its state in members, and its
 * paint method works everything out again from that state and the current size. Setters such as
 * setCue and setTimes store new values and ask for a repaint, while presses leave through onPress,
 * onMenu, onRelease and onChange when these are set. The pad's layout helpers are shared between
 * measuring and painting, so text is chosen for the same room it is later drawn in.
 */
#include "deck/DeckWidgets.h"

#include "deck/DeckLengths.h"
#include "look/Glyphs.h"
#include "look/Icons.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// A cue can be placed by bar or by time, and either one at zero or above is enough. A cue with
// only seconds is therefore set although its bar is negative, and barText has to cope with that.
bool isSet (const deck::Cue& c) noexcept { return c.bar >= 0 || c.seconds >= 0.0; }

// The hit test of CUE and QUANT: their outer one-pixel ring does not count.
bool insideRing (int x, int y, int w, int h) noexcept
{
    // With w = 10 the hits are x = 1 to 8. Below three pixels the limit is 1, which no whole x
    // above 0 can meet, so such a small widget takes no hits at all.
    const int right = w < 3 ? 1 : w - 1;
    const int bottom = h < 3 ? 1 : h - 1;
    return x > 0 && x < right && y > 0 && y < bottom;
}

// The cycle is Bar, Sixteenth, Now and back to Bar; any other value also lands on Bar.
deck::Launch nextLaunch (deck::Launch v) noexcept
{
    return v == deck::Bar ? deck::Sixteenth : (v == deck::Sixteenth ? deck::Now : deck::Bar);
}

const juce::Font& floorFont (int flags = juce::Font::plain) { return theme::mono (theme::kFloorFontHeight, flags); }

/** A caption over its value in the floor's type: the box's upper and lower
    halves, each a line of capitals with a few pixels between their ink. */
void paintStacked (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& caption, juce::Colour captionInk,
    const juce::String& value, juce::Colour valueInk)
{
    // An odd height gives its spare pixel to the value: 27 splits into 13 for the caption and 14
    // below.
    const int top = box.getHeight () / 2;
    theme::caption (
        g, caption, box.withHeight (top), captionInk, juce::Justification::centred, theme::kFloorFontHeight);
    g.setColour (valueInk);
    g.setFont (floorFont ());
    g.drawText (value, box.withTrimmedTop (top), juce::Justification::centred, false);
}
} // namespace

// ---- CuePad ------------------------------------------------------------------

CuePad::CuePad (juce::Colour c)
    : colour (c)
{
}

CuePad::~CuePad ()
{
    onPress = nullptr;
    onMenu = nullptr;
    setTooltip ({});
}

void CuePad::setCue (int index, const deck::Cue& c, int span)
{
    // The index counts from 1, while sameAs counts from 0 and is negative when there is no match.
    // That is why the tooltip and the "=" tag add one to sameAs but the number is used as it
    // comes.
    number = std::clamp (index, 1, 8);
    cue = c;
    spanBars = span;
    // The first pad has no line on its left edge; each later one draws the line that parts it from
    // its neighbour.
    divider = number > 1;
    setTooltip (isSet (cue) && cue.sameAs >= 0 ? "the same material as cue " + juce::String (cue.sameAs + 1)
                                               : juce::String ());
    repaint ();
}

// START wins over the bar number. Bars are stored from 0 and shown from 1, so bar 4 reads "BAR 5"
// in the long form and "5" in the short one. A negative bar, as on a cue placed by time alone,
// gives "CUE" or "-".
juce::String CuePad::barText (bool longForm) const
{
    if (cue.start)
        return "START";
    if (cue.bar < 0)
        return longForm ? "CUE" : "-";
    return longForm ? "BAR " + juce::String (cue.bar + 1) : juce::String (cue.bar + 1);
}

// Whole bars are rounded to a number and shorter loops are shown as a fraction: 4.0 gives "4" and
// 0.25 gives "1/4". The length must be above zero because of the division; paintPad asks only
// after its hasLoop test.
juce::String CuePad::loopText () const
{
    if (cue.loopBars >= 1.0)
        return juce::String ((juce::int64)std::lround (cue.loopBars));
    return "1/" + juce::String ((juce::int64)std::lround (1.0 / cue.loopBars));
}

// Tiny has room for the numbered square alone, Small for one line beside it, Large for two lines.
// Both sides count: 80 by 30 is Small because of its height, and 60 by 40 is Small because of its
// width.
CuePad::Size CuePad::size () const noexcept
{
    const int W = getWidth (), H = getHeight ();
    if (W < 40 || H < 18)
        return Size::Tiny;
    if (H < 34 || W < 72)
        return Size::Small;
    return Size::Large;
}

// Places the numbered square, centred vertically and, on a Tiny pad, horizontally too. The side
// follows the height between 8 and 14, or 16 on a Large pad: a Large pad 40 high gets side 16 at y
// = 12. The returned left is where the pad's own area starts, past the divider.
CuePad::Square CuePad::square () const noexcept
{
    const int W = getWidth (), H = getHeight ();
    const int left = divider ? std::min (W, 1) : 0;
    const auto sz = size ();
    const int t = std::min (std::max (H - 2, 8), sz == Size::Large ? 16 : 14);
    const int y = H / 2 - t / 2;
    const int x = sz == Size::Tiny ? left + (W - left) / 2 - t / 2 : left + (sz == Size::Small ? 4 : 6);
    return { x, y, t, left };
}

// Picks the words beside the plus sign, or none when the pad shows a cue, is not the next free
// one, or lacks the width.
juce::String CuePad::inviteText () const
{
    const auto sz = size ();
    if ((isSet (cue) && lamp != 0) || !nextFree || sz == Size::Tiny)
        return {};
    const auto sq = square ();
    // This must stay equal to px in paintPad. Of the 14 pixels taken off the room, 11 are the plus
    // sign and its gap, and 3 are the right margin.
    const int px = sq.x + sq.side + 5 + (sz == Size::Large ? 1 : 0);
    const int n = getWidth () - px - 14;
    // Whole words at the type floor, or none.
    const auto& f = floorFont (juce::Font::bold);
    if (sz == Size::Large && pixelWidth (f, "SET HERE") <= n)
        return "SET HERE";
    return pixelWidth (f, "SET") <= n ? "SET" : juce::String ();
}

// Gives the one-line title of a Small pad, or an empty string when nothing fits whole, in which
// case paintPad draws no text at all.
juce::String CuePad::smallTitle (int room) const
{
    // A cue on the first bar reads START, or its bar where START is too wide.
    const auto& f = floorFont ();
    const auto title = barText (false);
    if (pixelWidth (f, title) <= room)
        return title;
    const juce::String bar (cue.bar + 1);
    return cue.start && cue.bar >= 0 && pixelWidth (f, bar) <= room ? bar : juce::String ();
}

// The first line ends one pixel above the middle and the second starts one pixel below it, leaving
// a two-pixel gap whatever the height.
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> CuePad::largeLines (int x, int width) const
{
    // Two lines of the floor's type about the middle.
    const int H = getHeight (), line = (int)std::ceil (theme::kFloorFontHeight);
    return { { x, H / 2 - line - 1, width, line }, { x, H / 2 + 1, width, line } };
}

void CuePad::paint (juce::Graphics& g) { paintPad (g, isMouseOver ()); }

// Paints from back to front: background, divider, lamp wash or frame, numbered square, then either
// the cue's text or the invitation. Hover comes in as an argument, so the drawing itself does not
// ask where the mouse is.
void CuePad::paintPad (juce::Graphics& g, bool hover)
{
    const int W = getWidth (), H = getHeight ();
    const auto c = theme::adapt (colour);
    g.fillAll (theme::surface);
    const auto sq = square ();
    const int left = sq.left;
    if (divider)
    {
        g.setColour (theme::lineStrong);
        g.fillRect (0, 0, std::min (W, 1), H);
    }
    const bool set = isSet (cue);
    // The lamp counts only for a set cue. A set cue with lamp 0 therefore takes the same path as
    // an empty pad.
    const int L = set ? lamp : 0;
    if (L == 2)
    {
        g.setColour (c.withAlpha ((juce::uint8)0x4c));
        g.fillRect (left, 0, W - left, H);
    }
    else if (L == 3 && blink)
        theme::strokeRect (g, { left, 0, W - left, H }, c);

    const auto sz = size ();
    const bool large = sz == Size::Large, tiny = sz == Size::Tiny;
    const int t = sq.side, x = sq.x, y = sq.y;
    const juce::Rectangle<int> box (x, y, t, t);
    const bool hasLoop = set && cue.loopBars > 0.0;
    if (L != 0)
    {
        g.setColour (c);
        g.fillRect (box);
        g.setColour (theme::onAccent);
    }
    else
    {
        theme::strokeRect (g, box, nextFree ? c : theme::lineStrong);
        g.setColour (hover ? theme::textBright : theme::textDim);
    }
    g.setFont (floorFont (juce::Font::bold));
    // On smaller pads the loop strip lies inside the square, so the number gives up the bottom
    // three rows to it. A Large pad has its strip below the square and keeps the full box.
    const auto numberBox = hasLoop && L != 0 && !large ? box.withHeight (t - 3) : box;
    g.drawText (juce::String (number), numberBox, juce::Justification::centred, false);

    if (L != 0 && set)
    {
        if (hasLoop)
        {
            if (!large)
            {
                g.setColour (theme::mint);
                // With t = 14 the mint strip fills rows 11 to 13 of the square, and the dark line
                // on row 10 parts it from the lamp colour.
                g.fillRect (x, y + t - 3, t, 3);
                g.setColour (theme::onAccent);
                g.fillRect (x, y + t - 4, t, 1);
                if (tiny)
                    return;
            }
            else
            {
                g.setColour (theme::mint);
                g.fillRect (x, y + t + 1, t, 2);
            }
        }
        else if (tiny)
            return;

        const bool bright = hover || L == 2;
        const int tx = x + t + 5 + (large ? 1 : 0);
        const int tw = W - tx - 3;
        if (tw <= 0)
            return;
        const juce::String tag = cue.sameAs >= 0 ? "=" + juce::String (cue.sameAs + 1) : juce::String ();
        const auto& f = floorFont ();
        if (!large)
        {
            const auto title = smallTitle (tw);
            if (title.isEmpty ())
                return;
            g.setColour (bright ? theme::textBright : theme::text);
            g.setFont (f);
            g.drawText (title, juce::Rectangle<int> (tx, 0, tw, H), juce::Justification::centredLeft, false);
            const int a = pixelWidth (f, title);
            const int b = pixelWidth (f, tag);
            // The tag is drawn only if title, four-pixel gap and tag all fit; otherwise it is
            // dropped and the title stays whole.
            if (tag.isNotEmpty () && tw >= a + b + 4)
            {
                g.setColour (bright ? theme::textBright : theme::textDim);
                g.drawText (tag, juce::Rectangle<int> (tx + a + 4, 0, b + 2, H),
                    juce::Justification::centredLeft, false);
            }
            return;
        }
        const auto [first, last] = largeLines (tx, tw);
        g.setColour (bright ? theme::textBright : theme::text);
        g.setFont (f);
        g.drawText (barText (true), first, juce::Justification::centredLeft, true);
        juce::String second;
        // A loop length takes the place of the span, and the tag follows either one, as in "LOOP 4
        // =2" or "8 BARS =2". With neither, the tag stands alone.
        if (hasLoop)
            second = "LOOP " + loopText ();
        else if (spanBars > 0)
            second = juce::String (spanBars) + (spanBars == 1 ? " BAR" : " BARS");
        if (tag.isNotEmpty ())
            second = second.isEmpty () ? tag : second + " " + tag;
        g.setColour (bright ? theme::textBright : theme::textDim);
        g.drawText (second, last, juce::Justification::centredLeft, true);
        return;
    }

    // An empty pad: the first one invites a cue.
    if (!nextFree || tiny)
        return;
    const auto ink = hover ? theme::textBright : theme::text;
    g.setColour (ink);
    const float px = (float)(x + t + 5 + (large ? 1 : 0));
    g.fillRect (juce::Rectangle<float> (px, (float)H / 2.0f - 0.75f, 7.0f, 1.5f));
    g.fillRect (juce::Rectangle<float> (px + 2.75f, (float)H / 2.0f - 3.5f, 1.5f, 7.0f));
    const auto text = inviteText ();
    if (text.isEmpty ())
        return;
    const int n = W - (int)px - 14;
    g.setFont (floorFont (juce::Font::bold));
    g.drawText (text, juce::Rectangle<int> ((int)px + 11, 0, n, H), juce::Justification::centredLeft, false);
}

// The pad acts on the press itself, not on the release, so a cue fires without waiting for the
// button to come up.
void CuePad::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown ())
    {
        if (onMenu)
            onMenu ();
    }
    else if (onPress)
        onPress ();
}

// ---- CueButton ---------------------------------------------------------------

CueButton::CueButton () { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

CueButton::~CueButton ()
{
    onPress = nullptr;
    onRelease = nullptr;
    setTooltip ({});
}

bool CueButton::hitTest (int x, int y) { return insideRing (x, y, getWidth (), getHeight ()); }

void CueButton::paint (juce::Graphics& g) { paintButton (g, isMouseOver ()); }

// Lamps 1 and 3 fill the button, lamp 2 outlines it while blink or hover is on, and a button that
// is not clickable stays dim whatever its lamp says.
void CueButton::paintButton (juce::Graphics& g, bool mouseOver)
{
    const int W = getWidth (), H = getHeight ();
    const bool hover = clickable && mouseOver;
    auto ink = theme::textDim;
    bool bold = false;
    if (clickable)
    {
        if (lamp == 1)
        {
            g.setColour (hover ? theme::lift (theme::amber, 0.15f) : theme::amber);
            g.fillRect (0, 0, W, H);
            ink = theme::onAccent;
            bold = true;
        }
        else if (lamp == 3)
        {
            g.setColour (theme::lift (theme::amber, 0.25f));
            g.fillRect (0, 0, W, H);
            ink = theme::onAccent;
            bold = true;
        }
        else if (lamp == 2)
        {
            if (blink || hover)
                theme::strokeRect (g, { 0, 0, W, H }, theme::amber);
            ink = theme::amber;
            bold = true;
        }
        else if (hover)
        {
            theme::strokeRect (g, { 0, 0, W, H }, theme::amber);
            ink = theme::textBright;
        }
    }
    const int iw = std::max (W - 2, 0), ih = std::max (H - 2, 0);
    juce::Rectangle<int> textBox (1, 1, iw, ih);
    if (loopMark && clickable)
    {
        // On a filled button the mint strip gets a dark backing one pixel larger on each side, to
        // stand out from the amber. An unfilled button needs none.
        if (lamp == 1 || lamp == 3)
        {
            g.setColour (theme::onAccent);
            g.fillRect (4, ih - 6, std::max (iw - 6, 0), 5);
        }
        g.setColour (theme::mint);
        g.fillRect (5, ih - 5, iw - 8, 3);
        textBox = { 1, 1, iw, std::max (ih - 5, 0) };
    }
    g.setColour (ink);
    g.setFont (theme::font (theme::kFloorFontHeight, bold ? juce::Font::bold : juce::Font::plain));
    g.drawText ("CUE", textBox, juce::Justification::centred, false);
}

void CueButton::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before the early return, so a right-button or unclickable press leaves nothing for
    // mouseUp to report.
    pressed = false;
    repaint ();
    if (e.mods.isRightButtonDown () || !clickable)
        return;
    pressed = true;
    if (onPress)
        onPress ();
}

// Reports a release for each accepted press, wherever the pointer is by then. It tests pressed and
// not clickable, so a button disabled while held still sends its release.
void CueButton::mouseUp (const juce::MouseEvent& e)
{
    repaint ();
    if (!pressed)
        return;
    pressed = false;
    if (!onRelease)
        return;
    auto p = e.getPosition ();
    // Adds up the offsets to express the point in the topmost component's coordinates; that
    // component's own position is left out. A release at (3, 4) on a button at (10, 5), in a panel
    // at (100, 20) of the top component, gives (113, 29).
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr && c->getParentComponent () != nullptr;
         c = c->getParentComponent ())
        p += c->getPosition ();
    onRelease (p);
}

// ---- DeckClock ---------------------------------------------------------------

DeckClock::DeckClock ()
    : barText (dashMark ())
    , leftText (dashMark ())
{
}

juce::String DeckClock::timeLeftText (double s)
{
    // Written as a negated test so that NaN gives the dash too, as negative times do.
    if (!(s >= 0.0))
        return dashMark ();
    // Rounding up keeps the clock above zero until the time is really gone: 61.2 seconds shows
    // 1:02 behind the minus sign. The cap keeps huge or infinite values within the integer's
    // range.
    const auto n = (juce::int64)std::ceil (std::min (s, 1.0e12));
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (n / 60) + ":"
        + juce::String (n % 60).paddedLeft ('0', 2);
}

void DeckClock::setTimes (double barPosition, double secondsLeft)
{
    juce::String bar = dashMark ();
    // NaN fails both comparisons and leaves the dash; the bounds also keep the casts below in
    // range.
    if (barPosition >= -1e8 && barPosition < 1e12)
    {
        // Counts whole quarters of a bar, with a small allowance so that a position a hair under a
        // beat reads as that beat. Position 2.5 gives q = 10 and b = 2, shown as "3.3". Flooring
        // also suits positions before the start: -0.25 gives q = -1 and b = -1, shown as "0.4".
        const double q = std::floor (barPosition * 4.0 + 1e-6);
        const double b = std::floor (q * 0.25);
        bar = juce::String ((juce::int64)b + 1) + "." + juce::String ((juce::int64) (q - 4.0 * b) + 1);
    }
    const auto left = timeLeftText (secondsLeft);
    const bool w = secondsLeft >= 0.0 && secondsLeft < 30.0;
    // Compares what would be shown, so frequent calls repaint only on a visible change. The
    // warning needs its own test: 30.0 and 29.5 seconds both read 0:30, but only the second is
    // red.
    if (bar == barText && left == leftText && w == warn)
        return;
    barText = bar;
    leftText = left;
    warn = w;
    ++repaints;
    repaint ();
}

void DeckClock::paint (juce::Graphics& g)
{
    const int W = getWidth (), H = getHeight ();
    // The inner width is shared around a one-pixel line. With W = 60, the left box covers x = 1 to
    // 29, the line is at 30 and the right box covers 31 to 58.
    const int iw = std::max (W - 2, 0), ih = std::max (H - 2, 0), half = iw / 2;
    g.setColour (theme::lineStrong);
    g.fillRect (half + 1, 1, 1, ih);
    paintStacked (g, { 1, 1, half, ih }, "BAR", theme::textDim, barText, theme::textBright);
    paintStacked (g, { half + 2, 1, std::max (iw - half - 1, 0), ih }, "LEFT", theme::textDim, leftText,
        warn ? theme::red : theme::textBright);
}

// ---- LaunchChip --------------------------------------------------------------

LaunchChip::LaunchChip (juce::Colour c)
    : colour (c)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (tooltipFor (launch));
}

LaunchChip::~LaunchChip ()
{
    onChange = nullptr;
    setTooltip ({});
}

juce::String LaunchChip::tooltipFor (deck::Launch v)
{
    const char* when
        = v == deck::Sixteenth ? "on the next 1/16" : (v == deck::Now ? "at once" : "on the next bar");
    return juce::String ("Cues, loops and jumps land ") + when + " - press for the next";
}

// onChange runs even when the value is unchanged, so a listener that calls setLaunch back from it
// would recurse without end.
void LaunchChip::setLaunch (deck::Launch v)
{
    if (v != launch)
    {
        launch = v;
        setTooltip (tooltipFor (v));
        repaint ();
    }
    if (onChange)
        onChange (v);
}

void LaunchChip::step ()
{
    if (clickable)
        setLaunch (nextLaunch (launch));
}

juce::PopupMenu LaunchChip::buildList ()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addItem (1, "BAR  -  on the next bar", true, launch == deck::Bar);
    menu.addItem (2, "1/16  -  on the next sixteenth", true, launch == deck::Sixteenth);
    menu.addItem (3, "NOW  -  at once", true, launch == deck::Now);
    return menu;
}

void LaunchChip::openList ()
{
    // The menu closes later, when the chip may already be gone, so the callback holds a
    // SafePointer and does nothing once that is null.
    buildList ().showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (this),
        [safe = juce::Component::SafePointer<LaunchChip> (this)] (int result)
        {
            if (auto* chip = safe.getComponent ())
                chip->listClosed (result);
        });
}

void LaunchChip::listClosed (int result)
{
    // Dismissing the menu gives 0 and changes nothing. The item ids are the Launch values plus
    // one, so the ids in buildList and the order of the enum must change together.
    if (result >= 1 && result <= 3)
        setLaunch (static_cast<deck::Launch> (result - 1));
}

bool LaunchChip::hitTest (int x, int y)
{
    return insideRing (x, y, getWidth (), getHeight ()) && juce::Component::hitTest (x, y);
}

void LaunchChip::paint (juce::Graphics& g) { paintChip (g, isMouseOver ()); }

void LaunchChip::paintChip (juce::Graphics& g, bool mouseOver)
{
    const int W = getWidth (), H = getHeight ();
    const int iw = std::max (W - 2, 0), ih = std::max (H - 2, 0);
    const bool hover = clickable && mouseOver;
    const auto c = theme::adapt (colour);
    // A negative progress means that no fill is drawn. Otherwise the fill grows from the left
    // under the text: with an inner width of 58, progress 0.5 covers 29 pixels.
    if (clickable && progress >= 0.0f)
    {
        int w = (int)std::nearbyint ((float)iw * progress);
        if (w < 1)
            w = 0;
        g.setColour (c.withAlpha ((juce::uint8)0x4c));
        g.fillRect (1, 1, w, ih);
    }
    // The caption and value over the three bars at the bottom.
    paintStacked (g, { 1, 1, iw, std::max (ih - 3, 0) }, "QUANT", hover ? theme::textBright : theme::textDim,
        deck::launchLabel (launch), clickable ? theme::textBright : theme::text);
    const int y = ih - 1;
    // Three bars six pixels wide with two-pixel gaps, centred on the inner area. The lit one is
    // picked by the numeric Launch value, so the bars follow the enum's order.
    const int xs[3] = { iw / 2 - 10, iw / 2 - 2, iw / 2 + 6 };
    for (int k = 0; k < 3; ++k)
    {
        g.setColour (k == (int)launch ? (clickable ? c : theme::text) : theme::lineStrong);
        g.fillRect (xs[k], y, 6, 2);
    }
}

void LaunchChip::mouseDown (const juce::MouseEvent& e)
{
    repaint ();
    const bool right = e.mods.isRightButtonDown ();
    // A left press only arms the chip and the value changes on release; a right press opens the
    // list and must not arm it.
    pressed = !right;
    if (right && clickable)
        openList ();
}

void LaunchChip::mouseUp (const juce::MouseEvent& e)
{
    repaint ();
    if (!pressed)
        return;
    pressed = false;
    const auto p = e.getPosition ();
    // Dragging off the chip before letting go cancels the step. The whole bounds count here,
    // including the outer ring that hitTest refuses for a press.
    if (clickable && p.x >= 0 && p.x < getWidth () && p.y >= 0 && p.y < getHeight ())
        setLaunch (nextLaunch (launch));
}
} // namespace kobu::ui
