/*
 * Draws the stem chooser in its four layouts and turns presses, wheel steps and menu picks into
 * complete stem masks. The owner pushes a StemState in through setState, and cell states, texts,
 * tooltip and painting are worked out from that copy. Input handlers compute a new mask with the
 * stemmask helpers and hand it to onChange, but leave the stored mask alone, so a choice shows
 * once the owner sends back a state that contains it. Drawing and hit testing share the same
 * rectangles, so a change to cellRects or muteRects moves both.
 */
#include "StemPicker.h"

#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kCaptionTop = 11; // cells start below the caption line
constexpr int kMuteWidth = 14;
constexpr int kHeaderHeight = 14;

// Passes on the reference it gets from theme::mono, so the font behind it has to outlive the call;
// callers below bind it to references of their own.
const juce::Font& boldMono (float h) { return theme::mono (h, juce::Font::bold); }

// The edit window's column is read from a seat: its words at the type floor,
// its cells below a caption line of that height. The strip's layouts keep
// their small type.
bool seated (int layout) noexcept { return layout == StemPicker::column; }
float captionHeight (int layout) noexcept { return seated (layout) ? theme::kFloorFontHeight : 8.0f; }
float cellFontHeight (int layout) noexcept { return seated (layout) ? theme::kFloorFontHeight : 11.0f; }
float muteFontHeight (int layout) noexcept { return seated (layout) ? theme::kFloorFontHeight : 9.0f; }
// paintCells starts the seated caption at y 1 in a box two pixels shorter than this. A top of 16
// gives a box from 1 to 15, just clear of the cells.
int captionTop (int layout) noexcept { return seated (layout) ? (int) theme::kFloorFontHeight + 2 : kCaptionTop; }

juce::Colour withMuteFade (juce::Colour c, bool possible) { return possible ? c : c.withMultipliedAlpha (0.38f); }

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> r, const juce::Font& f, juce::Colour c,
           juce::Justification j = juce::Justification::centred)
{
    g.setColour (c);
    g.setFont (f);
    // The false turns off JUCE's ellipsis, so long words get no dots; captionText picks a shorter
    // word where it has one.
    g.drawText (s, r, j, false);
}

void fill (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c)
{
    g.setColour (c);
    g.fillRect (r);
}
} // namespace

// Calls repaint directly and not changed, so repaintCount does not move for a new colour.
void StemPicker::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}

// Starts deaf to the mouse, matching a default state that is not available; setState opens it
// later.
StemPicker::StemPicker (juce::Colour c, int l) : colour (c), layout (l)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
    setInterceptsMouseClicks (false, false);
}

// JUCE may merge several requests into one paint, so the counter measures requests and not paints.
void StemPicker::changed()
{
    ++repaints;
    repaint();
}

void StemPicker::setState (const StemState& s)
{
    if (s == state)
        return;
    state = s;
    // Kept in step with available, which hitTest checks as well, so an unavailable picker leaves
    // clicks to what lies under it.
    setInterceptsMouseClicks (state.available, false);
    changed();
}

void StemPicker::setLayout (int newLayout)
{
    if (newLayout == layout)
        return;
    layout = newLayout;
    changed();
}

// What sounds is judged before what is chosen, so the audible stems stay marked while a new choice
// is on its way. With mask 5 and soundingMask 1, cell 1 gives 3, cell 3 gives 4 and ALL gives 0. A
// flag hides the waiting state 4 but not the sounding state 3.
int StemPicker::cellState (int index) const noexcept
{
    const int mask = state.mask, sounding = state.soundingMask;
    if (index == 0)
        return sounding != 0 ? 0 : (mask == 0 || flag() ? 1 : 2);
    if (index >= 1 && index <= 4)
    {
        const int b = stemmask::bit (index);
        if ((sounding & b) != 0)
            return 3;
        return (mask & b) != 0 && ! flag() ? 4 : 0;
    }
    if (index > kMuteBase && index <= kMuteBase + 4)
    {
        const int b = stemmask::bit (index - kMuteBase);
        // A mute lights for a stem missing from the sound: soundingMask 1 lights 12, 13 and 14. A
        // soundingMask of 0 is kept out, since all four bits would count as missing.
        if (sounding != 0 && (sounding & b) == 0)
            return 3;
        return mask != 0 && ! flag() && (mask & b) == 0 ? 4 : 0;
    }
    return 0;
}

float StemPicker::progress() const noexcept
{
    // The totalChunks test keeps zero out of the division below. A complete set also returns -1,
    // so a finished bar disappears instead of standing full.
    if (state.mask == 0 || state.memoryFull || state.failed || state.preparing || state.totalChunks <= 0
        || state.readyChunks >= state.totalChunks)
        return -1.0f;
    // A negative count becomes an empty bar: -3 of 4 gives 0, which progressBar accepts, unlike
    // -1.
    return (float) std::max (state.readyChunks, 0) / (float) state.totalChunks;
}

// The order is a ranking: memory full wins over failed, and failed over preparing. captionText and
// getTooltip test in the same order, so keep the three in step.
juce::String StemPicker::headerText() const
{
    if (state.memoryFull)
        return "FULL";
    if (state.failed)
        return "FAILED";
    if (state.preparing)
        return "PREPARING";
    return state.mask != 0 ? stemmask::label (state.mask) : juce::String ("STEMS");
}

juce::String StemPicker::captionText (int width) const
{
    const auto& f = boldMono (captionHeight (layout));
    // Measures at the caption height of the current layout, and a width equal to the text's counts
    // as fitting. FAILED and STEM are returned unmeasured, as they have no shorter form here.
    const auto fits = [width, &f] (const char* s) { return (float) width >= theme::textWidth (f, s); };
    if (state.memoryFull)
        return fits ("MEMORY FULL") ? "MEMORY FULL" : "FULL";
    if (state.failed)
        return "FAILED";
    if (state.preparing)
        return fits ("PREPARING") ? "PREPARING" : "WAIT";
    return "STEM";
}

juce::Colour StemPicker::captionColour() const
{
    if (state.memoryFull || state.failed)
        return theme::red;
    return state.preparing ? theme::text : theme::textDim;
}

// The 18 mirrors paintHeaderButton: the text starts at 4, the chevron runs from tw + 7 to tw + 14,
// and 4 pixels remain on the right. Change both together.
int StemPicker::headerWidth() const { return (int) std::ceil (theme::textWidth (boldMono (9.0f), headerText())) + 18; }

// Layouts without cells get five empty rectangles, which contain no point. Touching cells overlap
// by one pixel so that their outlines share a line.
std::array<juce::Rectangle<int>, 5> StemPicker::cellRects() const
{
    std::array<juce::Rectangle<int>, 5> cells {};
    const int W = getWidth(), H = getHeight();
    if (layout == row)
    {
        // 218 is what the base widths add up to with the mute cells; a narrower row keeps those
        // widths. Spare pixels are split evenly over the five cells and the remainder is dealt out
        // from the left: at 220, l is 0 and r is 2, so ALL and cell 1 grow by one pixel each.
        const int extra = std::max (W - 218, 0), l = extra / 5, r = extra % 5;
        const int h = H - kCaptionTop;
        const int widths[5] = { 25 + l + (r >= 1), 36 + l + (r >= 2), 31 + l + (r >= 3), 42 + l + (r == 4), 36 + l };
        cells[0] = { 0, kCaptionTop, widths[0], h };
        int x = cells[0].getRight() - 1;
        for (int k = 1; k <= 4; ++k)
        {
            cells[(size_t) k] = { x, kCaptionTop, widths[k], h };
            // The 14 pixel mute cell lies in this gap of 12 and shares one pixel with the cell on
            // either side.
            x = cells[(size_t) k].getRight() + 12;
        }
    }
    else if (layout == column)
    {
        const int top = captionTop (layout);
        // The 27 caps a cell at 29 pixels, so a tall column leaves space below instead of
        // stretching. Cells start h - 1 apart: H 200 with top 16 gives min (35, 27) + 2 = 29 and
        // tops at 16, 44, 72, 100 and 128.
        const int h = std::min ((H - top - 5) / 5, 27) + 2;
        cells[0] = { 0, top, W, h };
        for (int k = 1; k <= 4; ++k)
            cells[(size_t) k] = { 0, top + k * (h - 1), W - 13, h };
    }
    return cells;
}

std::array<juce::Rectangle<int>, 4> StemPicker::muteRects() const
{
    std::array<juce::Rectangle<int>, 4> mutes {};
    if (layout != row && layout != column)
        return mutes;
    const auto cells = cellRects();
    for (int k = 1; k <= 4; ++k)
    {
        const auto& c = cells[(size_t) k];
        // Starts on the stem cell's last pixel so both share one border. A column's stem cell is W
        // - 13 wide, which puts the mute from W - 14 to W.
        mutes[(size_t) k - 1] = { c.getRight() - 1, c.getY(), kMuteWidth, c.getHeight() };
    }
    return mutes;
}

juce::Rectangle<int> StemPicker::headerButtonRect() const
{
    const int W = getWidth(), H = getHeight();
    // Sits in the bottom left corner. The limits hold it inside a small component: at a height of
    // 10 it starts at 0 and is 10 high.
    return { 0, std::max (H - kHeaderHeight, 0), std::min (headerWidth(), W), std::min (H, kHeaderHeight) };
}

int StemPicker::hitIndex (juce::Point<int> p) const
{
    if (layout == menuButton)
        return getLocalBounds().contains (p) ? kButton : kNothing;
    if (layout == headerButton)
        return headerButtonRect().contains (p) ? kButton : kNothing;
    // Shrinking by one pixel gives the shared border lines to no cell, so two neighbours cannot
    // claim the same point. In the 218 wide row, x 58 is cell 1, 59 is nothing and 60 is its mute.
    const auto mutes = muteRects();
    for (int k = 1; k <= 4; ++k)
        if (mutes[(size_t) k - 1].reduced (1).contains (p))
            return kMuteBase + k;
    const auto cells = cellRects();
    for (int i = 0; i <= 4; ++i)
        if (cells[(size_t) i].reduced (1).contains (p))
            return i;
    return kNothing;
}

// JUCE asks this when it looks for the component under the mouse; false lets the one below have
// the click. The header layout claims its button alone, so it can lie over another component.
bool StemPicker::hitTest (int x, int y)
{
    if (! state.available)
        return false;
    if (layout == headerButton)
        return headerButtonRect().contains (x, y);
    return x >= 1 && y >= 1 && x < getWidth() - 1 && y < getHeight() - 1;
}

void StemPicker::send (int mask)
{
    if (onChange)
        onChange (mask);
}

void StemPicker::mouseMove (const juce::MouseEvent& e)
{
    const int now = hitIndex (e.getPosition());
    // Repaints when the pointer reaches another index, not for moves inside one cell.
    if (now != hoverIndex)
    {
        hoverIndex = now;
        changed();
    }
}

void StemPicker::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        changed();
    }
}

void StemPicker::mouseDown (const juce::MouseEvent& e) { pressIndex = hitIndex (e.getPosition()); }

void StemPicker::mouseUp (const juce::MouseEvent& e)
{
    const int p = pressIndex;
    // Cleared before the early returns, so a refused release leaves no press behind for a later
    // one.
    pressIndex = kNothing;
    if (! state.available || ! getLocalBounds().contains (e.getPosition()))
        return;
    if (layout == menuButton || layout == headerButton)
    {
        // The menu runs asynchronously and the picker may be deleted while it is open. The
        // SafePointer then turns null and handleMenuResult drops the result.
        if (p == kButton)
            buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                       [safe = juce::Component::SafePointer<StemPicker> (this)] (int result) {
                                           handleMenuResult (safe, result);
                                       });
        return;
    }
    // The release has to land on the pressed cell, so sliding off cancels. Negative indices stop
    // here too, as they name no cell.
    if (p < 0 || hitIndex (e.getPosition()) != p || ! onChange)
        return;
    // With a flag set, choose keeps a pressed stem that is already in the mask, so the same press
    // can ask again: mask 1 and cell 1 send 1.
    if (p <= 4)
        send (stemmask::choose (state.mask, p, flag()));
    else if (stemmask::mutePossible (state.mask, p - kMuteBase, flag()))
        send (stemmask::mute (state.mask, p - kMuteBase, flag()));
}

void StemPicker::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The base class passes the event up to the parent, so a list around the picker can still
    // scroll.
    if (layout != menuButton || ! state.available || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // Counting down leaves the lowest chosen stem in current. A step replaces the whole mask by
    // one stem: from mask 6, current is 2 and a wheel down sends bit (3), which is 4. At either
    // end the clamp returns current and nothing is sent.
    int current = 0;
    for (int k = 4; k >= 1; --k)
        if ((state.mask & stemmask::bit (k)) != 0)
            current = k;
    const int next = juce::jlimit (0, 4, current + (wheel.deltaY > 0.0f ? -1 : 1));
    if (next != current)
        send (next == 0 ? 0 : stemmask::bit (next));
}

juce::PopupMenu StemPicker::buildMenu() const
{
    juce::PopupMenu menu;
    const bool f = flag();
    menu.addItem (1, "ALL", true, state.mask == 0 || f);
    menu.addSeparator();
    // Ids are the cell index plus one, since JUCE returns 0 for a dismissed menu: cell 2 becomes 3
    // and mute cell 12 becomes 13. handleMenuResult undoes this.
    for (int k = 1; k <= 4; ++k)
        menu.addItem (1 + k, stemmask::longName (k), true, (state.mask & stemmask::bit (k)) != 0 && ! f);
    menu.addSeparator();
    for (int k = 1; k <= 4; ++k)
        menu.addItem (11 + k, "MUTE " + stemmask::longName (k), stemmask::mutePossible (state.mask, k, f),
                      state.mask != 0 && ! f && (state.mask & stemmask::bit (k)) == 0);
    return menu;
}

void StemPicker::handleMenuResult (juce::Component::SafePointer<StemPicker> picker, int result)
{
    if (picker == nullptr || result <= 0 || ! picker->onChange)
        return;
    // Reads the state as it is now, not as it was when the menu opened, so a mask changed
    // meanwhile is the one edited. That is why mutePossible is asked again below.
    const auto& s = picker->state;
    const bool f = picker->flag();
    if (result <= 10)
        picker->send (result == 1 ? 0 : stemmask::choose (s.mask, result - 1, f));
    else if (stemmask::mutePossible (s.mask, result - 11, f))
        picker->send (stemmask::mute (s.mask, result - 11, f));
}

juce::String StemPicker::getTooltip()
{
    const juce::String general (
        "STEMS - turn on any of the drums, bass, vocals or the rest of the music; none on is the whole sample");
    if (! state.available)
        return {};
    if (state.memoryFull)
        return "Not enough memory for another set of stems - press again after closing a track";
    if (state.failed)
        return "These stems could not be made - press again to try once more";
    if (state.preparing)
        return "The first time on this computer takes a few seconds - it plays the full mix meanwhile";
    // Tested before hoverIndex because these layouts have no cells to describe.
    if (layout == menuButton || layout == headerButton)
        return general;
    if (hoverIndex > kMuteBase && hoverIndex <= kMuteBase + 4)
    {
        const int k = hoverIndex - kMuteBase;
        return stemmask::mutePossible (state.mask, k, flag())
                   ? "Mute " + stemmask::longName (k) + " - the other stems keep playing"
                   : juce::String ("The last stem playing - press ALL for the whole sample, or pull the fader");
    }
    if (hoverIndex == 0)
        return "Play the whole sample";
    if (hoverIndex >= 1 && hoverIndex <= 4)
        return stemmask::longName (hoverIndex) + " on or off - with none on, the whole sample plays";
    return general;
}

void StemPicker::progressBar (juce::Graphics& g, juce::Rectangle<int> inner, juce::Colour c) const
{
    const float p = progress();
    if (p < 0.0f)
        return;
    fill (g, { inner.getX(), inner.getBottom() - 2, juce::roundToInt ((float) inner.getWidth() * p), 2 }, c);
}

void StemPicker::paint (juce::Graphics& g)
{
    if (! state.available)
        return;
    if (layout == menuButton)
        paintMenuButton (g);
    else if (layout == headerButton)
        paintHeaderButton (g);
    else
        paintCells (g);
}

void StemPicker::paintCells (juce::Graphics& g)
{
    const int W = getWidth();
    const auto tint = theme::adapt (colour);
    const auto cells = cellRects();
    const auto mutes = muteRects();
    const bool f = flag();

    // Frame lines go down first, so the outlines and fills of the cells cover the shared pixels.
    if (layout == column)
    {
        const int bottom = cells[4].getBottom();
        theme::strokeRect (g, { 0, cells[0].getY(), W, bottom - cells[0].getY() }, theme::lineStrong);
        for (const auto& c : cells)
            fill (g, { 0, c.getY(), W, 1 }, theme::lineStrong);
        for (const auto& m : mutes)
            fill (g, { m.getX(), m.getY() + 1, 1, m.getHeight() - 2 }, theme::lineStrong);
    }
    if (seated (layout))
        text (g, captionText (W - 2), { 1, 1, W - 2, captionTop (layout) - 2 }, boldMono (captionHeight (layout)),
              captionColour());
    else
        theme::caption (g, captionText (W - 2), { 1, 1, W - 2, 10 }, captionColour(), juce::Justification::centred);
    if (layout == row)
    {
        fill (g, { 1, kCaptionTop, W - 2, 1 }, theme::lineStrong);
        for (int k = 1; k <= 4; ++k)
            for (const auto& r : { cells[(size_t) k], mutes[(size_t) k - 1] })
                fill (g, { r.getX(), r.getY() + 1, 1, r.getHeight() - 2 }, theme::lineStrong);
    }

    for (int i = 0; i <= 4; ++i)
    {
        const auto r = cells[(size_t) i];
        const auto inner = r.reduced (1);
        const int st = cellState (i);
        const bool hovered = hoverIndex == i;
        const auto& fnt = st == 0 ? theme::mono (cellFontHeight (layout)) : boldMono (cellFontHeight (layout));
        const auto edge = i == 0 ? theme::text : tint;
        juce::Colour ink = theme::textDim;
        switch (st)
        {
            case 0:
                if (hovered)
                {
                    theme::strokeRect (g, r, edge);
                    ink = theme::textBright;
                }
                break;
            case 1:
                theme::strokeRect (g, r, theme::text);
                ink = theme::text;
                break;
            case 2: ink = theme::text; break;
            case 3:
                fill (g, r, hovered ? theme::lift (tint, 0.15f) : tint);
                ink = theme::onAccent;
                break;
            default:
                theme::strokeRect (g, r, tint);
                ink = theme::textBright;
                break;
        }
        text (g, stemmask::longName (i), inner, fnt, ink);
        // Progress belongs to the whole set, so each chosen stem carries the same bar. On a
        // sounding cell it switches to onAccent, as tint would vanish in the fill.
        if (i >= 1 && (state.mask & stemmask::bit (i)) != 0)
            progressBar (g, inner, st == 3 ? theme::onAccent : tint);
    }

    for (int k = 1; k <= 4; ++k)
    {
        const auto r = mutes[(size_t) k - 1];
        const int st = cellState (kMuteBase + k);
        const bool possible = stemmask::mutePossible (state.mask, k, f);
        // A mute that cannot be used does not react to hovering, and withMuteFade dims its letter
        // below.
        const bool hovered = hoverIndex == kMuteBase + k && possible;
        juce::Colour ink = hovered ? theme::textBright : theme::textDim;
        if (st == 3)
        {
            fill (g, r, hovered ? theme::lift (theme::amber, 0.15f) : theme::amber);
            ink = theme::onAccent;
        }
        else if (st == 4)
        {
            theme::strokeRect (g, r, theme::amber);
            ink = theme::textBright;
        }
        else if (hovered)
            theme::strokeRect (g, r, theme::amber);
        text (g, "M", r.reduced (1), boldMono (muteFontHeight (layout)), withMuteFade (ink, possible));
    }

    // Keep neighbouring filled cells apart with a line of the background.
    const auto sounding = [this] (int k) { return (state.soundingMask & stemmask::bit (k)) != 0; };
    for (int k = 2; k <= 4; ++k)
    {
        const auto c = cells[(size_t) k];
        // Cell k shares its left pixel with the mute of k - 1. When k sounds and k - 1 does not,
        // that mute is filled amber and the two fills would touch.
        if (layout == row && sounding (k) && ! sounding (k - 1))
            fill (g, { c.getX(), c.getY(), 1, c.getHeight() }, theme::surface);
        if (layout == column)
        {
            // Here the stem cells themselves touch, so two sounding neighbours would merge into
            // one block.
            if (sounding (k) && sounding (k - 1))
                fill (g, { c.getX(), c.getY(), c.getWidth(), 1 }, theme::surface);
            const auto m = mutes[(size_t) k - 1];
            if (! sounding (k) && ! sounding (k - 1))
                fill (g, { m.getX(), m.getY(), m.getWidth(), 1 }, theme::surface);
        }
    }
}

void StemPicker::paintMenuButton (juce::Graphics& g)
{
    const auto tint = theme::adapt (colour);
    const int iw = getWidth() - 2, ih = getHeight() - 2;
    const bool hovered = hoverIndex == kButton;
    const bool f = flag();
    // Numbered like cellState. The button fills when soundingMask equals mask exactly; mask 5 with
    // 1 sounding is still 4.
    const int kind = state.mask == 0 || f ? 1 : (state.soundingMask == state.mask ? 3 : 4);
    const auto inner = juce::Rectangle<int> (1, 1, iw, ih);
    if (kind == 1 && hovered)
        theme::strokeRect (g, inner, theme::text);
    else if (kind == 3)
        fill (g, inner, hovered ? theme::lift (tint, 0.15f) : tint);
    else if (kind == 4)
        theme::strokeRect (g, inner, tint);

    const int captionY = ih > 29 ? 4 : 2;
    auto captionInk = captionColour();
    if (kind == 3)
        captionInk = theme::onAccent;
    else if (hovered && captionInk == theme::textDim)
        captionInk = theme::textBright;
    theme::caption (g, captionText (iw), { 1, captionY, iw, 10 }, captionInk, juce::Justification::centred);

    const auto label = stemmask::label (f ? 0 : state.mask);
    const float width11 = theme::textWidth (boldMono (11.0f), label);
    const auto& fnt = (float) iw < width11 + 16.0f ? boldMono (10.0f) : boldMono (11.0f);
    const int tw = (int) std::ceil (theme::textWidth (fnt, label));
    const auto ink = kind == 3 ? theme::onAccent : (kind == 4 || hovered ? theme::textBright : theme::text);
    // Centres text and chevron as one block of tw + 10: with iw 80 and tw 30, x is 21 and the
    // chevron ends at 61.
    const int x = iw / 2 - (tw + 10) / 2 + 1;
    const int top = captionY + 10, rowHeight = std::max (ih - 2 - top, 1);
    text (g, label, { x, top, tw + 1, rowHeight }, fnt, ink, juce::Justification::centredLeft);
    theme::chevron (g, { x + tw + 3, top + (rowHeight - 4) / 2, 7, 4 }, ink, true);
    const float p = progress();
    if (p >= 0.0f)
        fill (g, { 1, ih - 1, juce::roundToInt ((float) iw * p), 2 }, kind == 3 ? theme::onAccent : tint);
}

void StemPicker::paintHeaderButton (juce::Graphics& g)
{
    const auto tint = theme::adapt (colour);
    const auto r = headerButtonRect();
    const bool hovered = hoverIndex == kButton;
    const bool f = flag();
    const bool kind3 = state.mask != 0 && ! f && state.soundingMask == state.mask;
    juce::Colour ink;
    if (kind3)
    {
        // This outline lies one pixel outside the button. The button sits in the corner, so
        // clipping removes the left and bottom sides.
        theme::strokeRect (g, r.expanded (1), theme::surfaceRaised);
        fill (g, r, hovered ? theme::lift (tint, 0.15f) : tint);
        ink = theme::onAccent;
    }
    else
    {
        const bool kind4 = state.mask != 0 && ! f;
        fill (g, r, theme::shade.withAlpha (hovered ? 0.85f : 0.72f));
        // The nested choice is a ranking: a flag beats a chosen set, and a chosen set beats
        // hovering.
        theme::strokeRect (g, r, f ? theme::red : kind4 ? tint : hovered ? theme::lineStrong : theme::line);
        ink = f || kind4 || hovered ? theme::textBright : theme::text;
    }
    const auto label = headerText();
    const int tw = (int) std::ceil (theme::textWidth (boldMono (9.0f), label));
    text (g, label, { r.getX() + 4, r.getY(), tw + 1, r.getHeight() }, boldMono (9.0f), ink,
          juce::Justification::centredLeft);
    theme::chevron (g, { r.getX() + tw + 7, r.getY() + (r.getHeight() - 4) / 2, 7, 4 }, ink, true);
    progressBar (g, r.reduced (1), kind3 ? theme::onAccent : tint);
}
} // namespace kobu::ui
