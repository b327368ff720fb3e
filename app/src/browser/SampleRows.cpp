/*
 * Paints the parts of the samples panel and turns mouse input into callbacks. The owner fills in
 * data or public fields, paint lays them out in fixed pixel columns, and the hit tests repeat
 * those columns as numbers of their own, so a width changed in one place must change in the other.
 * Presses act at once, except that removing a saved player waits for the release. Every drag
 * handler uses dragStarted, cleared on press, to report at most one drag per press. Selection,
 * playback and position change only when the owner sets them, not in answer to a press here.
 */
#include "SampleRows.h"

#include "look/GrabCursor.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// Every word of the panel's parts reads at the type floor.
constexpr float kTextFont = theme::kFloorFontHeight;
} // namespace

// Sizes the heart to whole pixels at a ratio of about 1.1 to 1, limited by the tighter side. An
// area of 10 by 9 gives H = floor(min(9.09, 9)) = 9 and W = floor(9.9) = 9.
void drawHeart (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, bool filled)
{
    const float H = std::floor (std::min (area.getWidth () / 1.1f, area.getHeight ()));
    const float W = std::floor (1.1f * H);
    // Besides skipping an empty area, this keeps W at 1 or more, so the scaling of the outline
    // below never divides by zero.
    if (H <= 0.0f)
        return;
    const float L = std::floor (area.getCentreX () - W / 2.0f);
    const float T = std::floor (area.getCentreY () - H / 2.0f);
    const float cx = L + W / 2.0f;
    juce::Path p;
    // The path starts at the notch, runs down the left lobe to the tip at T + H and comes back up
    // the right lobe with mirrored control points. A change to one half needs the same change in
    // the other.
    p.startNewSubPath (cx, T + 0.28f * H);
    p.cubicTo (cx, T - 0.02f * H, L, T - 0.02f * H, L, T + 0.34f * H);
    p.cubicTo (L, T + 0.58f * H, cx - 0.18f * W, T + 0.74f * H, cx, T + H);
    p.cubicTo (cx + 0.18f * W, T + 0.74f * H, L + W, T + 0.58f * H, L + W, T + 0.34f * H);
    p.cubicTo (L + W, T - 0.02f * H, cx, T - 0.02f * H, cx, T + 0.28f * H);
    p.closeSubPath ();
    g.setColour (c);
    if (filled)
        g.fillPath (p);
    else
    {
        // A 1 px stroke lies half outside its path, so the outline is first shrunk by one pixel in
        // all, 10/11 at a width of 11. That way the outlined heart takes the same room as the
        // filled one and does not seem to grow when toggled.
        const auto b = p.getBounds ();
        p.applyTransform (
            juce::AffineTransform::scale ((W - 1.0f) / W, (H - 1.0f) / H, b.getCentreX (), b.getCentreY ()));
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
}

// The face is a square of whole pixels, sized by the shorter side.
void drawDie (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour face, juce::Colour pip,
    juce::Colour outline)
{
    const float s = std::floor (std::min (area.getWidth (), area.getHeight ()));
    if (s <= 0.0f)
        return;
    const float left = std::floor (area.getCentreX () - s / 2.0f);
    const float top = std::floor (area.getCentreY () - s / 2.0f);
    if (outline.getAlpha () != 0)
    {
        g.setColour (outline);
        // The ring reaches one pixel beyond the face on each side, so a die fitted into 11 px
        // covers 13. Its corner radius grows by the same pixel to keep the rim even.
        g.fillRoundedRectangle (left - 1.0f, top - 1.0f, s + 2.0f, s + 2.0f, 0.15f * s + 1.0f);
    }
    g.setColour (face);
    g.fillRoundedRectangle (left, top, s, s, 0.15f * s);
    g.setColour (pip);
    // Pips are a fifth of the side but not below 1.5 px, which takes over for dice under 7.5 px.
    const float d = std::max (0.2f * s, 1.5f);
    for (const auto& [px, py] : { std::pair { 0.27f, 0.27f }, { 0.73f, 0.27f }, { 0.5f, 0.5f },
             { 0.27f, 0.73f }, { 0.73f, 0.73f } })
        g.fillEllipse (left + px * s - d / 2.0f, top + py * s - d / 2.0f, d, d);
}

void drawDropZone (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c, const juce::String& title,
    const juce::String& subtitle)
{
    g.setColour (c.withAlpha ((juce::uint8)0x33));
    g.fillRect (area);
    g.setColour (c);
    g.drawRect (area, 2);
    // Up to 39 px high the box stands alone, since a quarter of that height would leave under 10
    // px for the title.
    if (title.isEmpty () || area.getHeight () <= 39)
        return;
    // The title tag takes a quarter of the height up to 26 px. The subtitle needs more than 71 px
    // and adds 22: a gap of 2 and its own 20. At a height of 100 the tag is 25, the block 47 and
    // its top lies 26 px down.
    const int titleH = std::min (area.getHeight () / 4, 26);
    const bool withSub = subtitle.isNotEmpty () && area.getHeight () > 71;
    const int boxH = titleH + (withSub ? 22 : 0);
    // A tag leaves 12 px free at each side of the area but is at least 40 wide; in an area
    // narrower than 64 the 40 wins.
    const auto fit = [&area] (int w) { return std::max (40, std::min (w, area.getWidth () - 24)); };
    const auto& titleFont = theme::font (kTextFont, juce::Font::bold);
    const int titleW = fit ((int)std::ceil (theme::textWidth (titleFont, title)) + 28);
    const int top = area.getY () + (area.getHeight () - boxH) / 2;
    const juce::Rectangle<int> tag (area.getCentreX () - titleW / 2, top, titleW, titleH);
    g.fillRect (tag);
    g.setColour (theme::onAccent);
    g.setFont (titleFont);
    g.drawText (title, tag.getX () + 6, tag.getY (), std::max (0, titleW - 12), titleH,
        juce::Justification::centred, true);
    if (!withSub)
        return;
    const auto& subFont = theme::mono (kTextFont);
    const int subW = fit ((int)std::ceil (theme::textWidth (subFont, subtitle)) + 16);
    const juce::Rectangle<int> sub (area.getCentreX () - subW / 2, tag.getBottom () + 2, subW, 20);
    g.setColour (theme::surface.withAlpha ((juce::uint8)0xeb));
    g.fillRect (sub);
    g.setColour (theme::textBright);
    g.setFont (subFont);
    g.drawText (subtitle, sub.getX () + 6, sub.getY (), std::max (0, subW - 12), sub.getHeight (),
        juce::Justification::centred, true);
}

// The bounds belong to the higher band: 50 is already amber and 80 already mint. The negative test
// must come first, or a sample without a score would show red.
juce::Colour scoreColour (int score)
{
    if (score < 0)
        return theme::textDim;
    if (score < 50)
        return theme::red;
    if (score < 80)
        return theme::amber;
    return theme::mint;
}

juce::Colour shelfColour (int shelf)
{
    // Checked before the cast below, which would turn a negative shelf into a huge index.
    if (shelf < 0 || shelf > 7)
        return theme::textDim;
    return theme::stripHues[(size_t)shelf];
}

namespace
{
juce::String scoreText (int score)
{
    // An unjudged sample shows a dash, so it cannot be mistaken for a score of 0. The dash goes
    // through fromUTF8 because it is not ASCII.
    return score < 0 ? juce::String::fromUTF8 ("\xe2\x80\x94") : juce::String (score);
}
} // namespace

// ---- MarkPill -------------------------------------------------------------------

MarkPill::MarkPill (int g, const juce::String& l, juce::Colour t, bool plain)
    : Pill ({}, t)
    , glyph (g)
    , label (l)
    , plainText (plain)
{
    setStyle (plainText ? styleTileText : styleTile);
    setFontSize (kTextFont);
}

// The 15 is the die's 11 px with a gap of 4, the 2 is the border that paint takes off, and 8 is
// spare room. A label 40 wide in bold gives 65. Since bold is measured in either state, the pill
// keeps its width when it lights up.
int MarkPill::fitWidth () const
{
    if (glyph == 0)
        return 24;
    // The die, its gap and the label in the bold it takes when lit.
    return (int)std::ceil (theme::textWidth (theme::mono (kTextFont, juce::Font::bold), label)) + 15 + 2 + 8;
}

void MarkPill::paint (juce::Graphics& g)
{
    Pill::paint (g);
    const int w = std::max (0, getWidth () - 2), h = std::max (0, getHeight () - 2);
    const bool on = lit ();
    const bool hover = enabled && isMouseOver ();
    // The order sets the priority: a disabled mark is dim even under the mouse, and a lit one
    // keeps its lit colour while hovered.
    const auto colour = !enabled ? theme::textDim
        : on                     ? (plainText ? theme::text : theme::adapt (getTint ()))
        : hover                  ? (plainText ? theme::text : theme::textBright)
                                 : theme::textDim;
    if (glyph == 0)
    {
        drawHeart (g, juce::Rectangle<float> ((float)((w - 11) / 2 + 1), (float)((h - 10) / 2 + 1), 11.0f, 10.0f),
            colour, on);
        return;
    }
    const auto& f = theme::mono (kTextFont, on ? juce::Font::bold : juce::Font::plain);
    // The die and label are centred as one block, clamped to the inner width. In a pill 65 wide
    // with a bold label of 40, w is 63, o is 55 and u is 5, which puts the die at 5 and the label
    // at 20. In a pill that is too narrow the label gives way first.
    const int o = std::min ((int)std::ceil (theme::textWidth (f, label)) + 15, w);
    const int u = (w - o) / 2 + 1;
    const int t = std::min (o, 11);
    drawDie (g, juce::Rectangle<float> ((float)(u + (t - 11) / 2), (float)((h - 11) / 2 + 1), 11.0f, 11.0f), colour,
        theme::surface, theme::text);
    g.setColour (colour);
    g.setFont (f);
    const int lx = u + t + std::min (o - t, 4);
    g.drawText (label, lx, 0, std::max (0, u + o - lx), h + 2, juce::Justification::centredLeft, true);
}

// ---- SampleRow -------------------------------------------------------------------

SampleRow::SampleRow () { setRepaintsOnMouseActivity (true); }

// Keeps a copy of the data and repaints without comparing, so handing over equal data still costs
// a repaint.
void SampleRow::setData (const Data& d)
{
    rowData = d;
    setTooltip (d.tooltip);
    repaint ();
}

void SampleRow::setSelected (bool on)
{
    if (selected != on)
    {
        selected = on;
        repaint ();
    }
}

void SampleRow::setPlaying (bool on)
{
    if (playing != on)
    {
        playing = on;
        repaint ();
    }
}

bool SampleRow::inHeart (juce::Point<int> p) const noexcept
{
    // The 18 px column left of the 12 px grip, the same that paint uses for the heart. While the
    // row shows no heart, a press there counts as a click on the row.
    const int w = getWidth ();
    return rowData.showHeart && p.x >= w - 30 && p.x < w - 12 && p.y >= 0 && p.y < getHeight ();
}

// The right-hand columns are taken off one by one from the edge: 12 grip, 18 heart, 30 key, 30
// tempo and 34 score, and the name gets what is left. In a row 300 wide with a score, right ends
// at 176 and the name runs from 27 for 143 px.
void SampleRow::paint (juce::Graphics& g)
{
    const int w = getWidth (), h = getHeight ();
    g.fillAll (theme::surface);
    if (selected)
        g.fillAll (theme::blue.withAlpha ((juce::uint8)0x4c));
    if (rowData.shelf >= 0)
    {
        g.setColour (shelfColour (rowData.shelf));
        g.fillRect (0, 0, 3, h);
    }
    // Covers x from 3 to 22, the range that inPlay accepts.
    const juce::Rectangle<float> playZone (3.0f, 0.0f, 20.0f, (float)h);
    if (playing)
    {
        g.setColour (theme::mint);
        g.fillRect (playZone);
        drawStopSquare (g, playZone.withSizeKeepingCentre (8.0f, 8.0f), theme::onAccent);
    }
    else
        theme::triangle (g, playZone.withSizeKeepingCentre (8.0f, 9.0f),
            playHover ? theme::textBright : theme::text, false);
    // Includes dragging, so the grip stays visible while the pointer carries the row outside its
    // bounds.
    const bool over = isMouseOverOrDragging ();
    int right = w;
    if (over)
        drawGripDots (g, juce::Rectangle<float> ((float)(w - 12), 0.0f, 12.0f, (float)h).reduced (3.0f, 4.0f),
            theme::textDim);
    // The grip's column is given up whether or not it is drawn, as is the heart's below; otherwise
    // the texts would jump when the mouse enters.
    right -= 12;
    if (rowData.showHeart)
    {
        const juce::Rectangle<float> zone ((float)(right - 18), 0.0f, 18.0f, (float)h);
        // A set heart shows at all times, an unset one only under the mouse as an offer to press.
        if (rowData.hearted)
            drawHeart (g, zone.withSizeKeepingCentre (10.0f, 9.0f), theme::blue, true);
        else if (over)
            drawHeart (g, zone.withSizeKeepingCentre (10.0f, 9.0f),
                heartHover ? theme::textBright : theme::textDim, false);
    }
    right -= 18;
    g.setFont (theme::mono (kTextFont));
    g.setColour (theme::text);
    g.drawText (rowData.keyText, right - 30, 0, 30, h, juce::Justification::centredRight, false);
    right -= 30;
    g.drawText (rowData.bpmText, right - 30, 0, 30, h, juce::Justification::centredRight, false);
    right -= 30;
    if (rowData.showScore)
    {
        // Wide enough for "100" at the floor.
        const int x = right - 34;
        const auto colour = scoreColour (rowData.score);
        g.setColour (colour);
        g.fillRect (x + 2, h / 2 - 5, 2, 10);
        // On a selected row the number turns bright to stand out from the blue, and the small bar
        // beside it keeps the score's colour.
        g.setColour (selected ? theme::textBright : colour);
        g.setFont (theme::mono (kTextFont, juce::Font::bold));
        g.drawText (scoreText (rowData.score), x + 4, 0, 30, h, juce::Justification::centredRight, false);
        right = x;
    }
    const int nameX = 3 + 20 + 4;
    g.setColour (theme::textBright);
    g.setFont (theme::font (kTextFont));
    g.drawText (
        rowData.name, nameX, 0, std::max (0, right - nameX - 6), h, juce::Justification::centredLeft, true);
}

void SampleRow::mouseMove (const juce::MouseEvent& e)
{
    const bool play = inPlay (e.x), heart = inHeart (e.getPosition ());
    // Repaints only when the pointer crosses into or out of a zone, not at every move.
    if (play != playHover || heart != heartHover)
    {
        playHover = play;
        heartHover = heart;
        repaint ();
    }
}

void SampleRow::mouseExit (const juce::MouseEvent&)
{
    playHover = heartHover = false;
    repaint ();
}

// Acts on the press itself, so a drag of the row's body comes after onClick has already run. The
// play and heart zones are tested first and keep their presses from also counting as a click.
void SampleRow::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    if (inPlay (e.x))
    {
        if (onPlay)
            onPlay ();
    }
    else if (inHeart (e.getPosition ()))
    {
        if (onHeart)
            onHeart ();
    }
    else if (onClick)
        onClick ();
}

void SampleRow::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || inPlay (e.x) || inHeart (e.getMouseDownPosition ())
        || juce::roundToInt (e.getDistanceFromDragStart ()) <= 4)
        return;
    // Set before the callback, so further moves of the same press, also any that arrive while
    // onDrag runs, do not start a second drag.
    dragStarted = true;
    if (onDrag)
        onDrag (e);
}

// ---- MatchCard -------------------------------------------------------------------

MatchCard::MatchCard () { setRepaintsOnMouseActivity (true); }

juce::Rectangle<int> MatchCard::buttonArea (int part) const
{
    // The five buttons follow the order of the Part enum, previous to lock, in 20 px steps that
    // end 6 px before the right edge. In a card 300 wide they run from 194 to 294. Reordering the
    // enum moves the buttons.
    const int i = part - previous;
    return { getWidth () - 106 + 20 * i, (getHeight () - 18) / 2, 20, 18 };
}

// An empty card answers outside everywhere, which switches off its clicks, drags and grab cursor.
// Left of the buttons everything is body, the score included; the margins around the buttons
// belong to no part.
int MatchCard::partAt (juce::Point<int> p) const
{
    if (count == 0 || !getLocalBounds ().contains (p))
        return outside;
    for (int part = previous; part <= lock; ++part)
        if (buttonArea (part).contains (p))
            return part;
    return p.x < getWidth () - 106 ? body : outside;
}

void MatchCard::paint (juce::Graphics& g)
{
    const int a = getWidth (), b = getHeight ();
    g.fillAll (theme::surface);
    // The text ends at a - 146 and the score fills a - 142 to a - 106, right up to the buttons.
    // The 155 in textAreaWidth and these offsets depend on each other.
    const int textW = textAreaWidth ();
    if (count == 0)
    {
        g.setColour (theme::textDim);
        g.fillRect (0, 0, 3, b);
        g.setFont (theme::font (kTextFont));
        g.drawText (
            "No " + texts[0] + " samples yet", 9, 0, textW + 36, b, juce::Justification::centredLeft, true);
        return;
    }
    if (selected)
    {
        g.setColour (theme::blue.withAlpha ((juce::uint8)0x4c));
        g.fillRect (3, 0, 9 + textW - 3, b);
    }
    g.setColour (shelfColour (shelf));
    g.fillRect (0, 0, 3, b);

    // Three lines of 18 px, all at the floor.
    constexpr int lineH = 18;
    // Three lines with a pixel between them take 56. At the least height of 58 they start at 1, 20
    // and 39 and end at 57.
    const int y1 = (b - (3 * lineH + 2)) / 2;
    const auto& labelFont = theme::mono (kTextFont, juce::Font::bold);
    g.setFont (labelFont);
    g.setColour (theme::text);
    g.drawText (texts[0], 9, y1, textW, lineH, juce::Justification::centredLeft, true);
    const int labelW = (int)std::ceil (theme::textWidth (labelFont, texts[0]));
    g.setFont (theme::mono (kTextFont));
    g.setColour (theme::textDim);
    g.drawText (juce::String (position) + "/" + juce::String (count), 9 + labelW + 5, y1,
        std::max (0, textW - labelW - 5), lineH, juce::Justification::centredLeft, true);

    g.setFont (theme::font (16.0f));
    g.setColour (theme::textBright);
    g.drawText (texts[1], 9, y1 + lineH + 1, textW, lineH, juce::Justification::centredLeft, true);

    // Empty parts are left out before joining, so a sample with only a key shows no stray dot.
    juce::StringArray tk;
    for (const auto* t : { &texts[2], &texts[3] })
        if (t->isNotEmpty ())
            tk.add (*t);
    const auto tempoKey = tk.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
    const auto& small = theme::mono (kTextFont);
    // Tempo and key come first and may take the whole line; the match text gets the remainder,
    // possibly nothing. The gap of 6 falls away when there is nothing before it.
    const int tkW = std::min (textW, (int)std::ceil (theme::textWidth (small, tempoKey)));
    const int y3 = y1 + 2 * (lineH + 1);
    g.setFont (small);
    g.setColour (theme::text);
    g.drawText (tempoKey, 9, y3, tkW, lineH, juce::Justification::centredLeft, true);
    const int mx = 9 + tkW + (tkW > 0 ? 6 : 0);
    g.setFont (theme::font (kTextFont));
    g.drawText (
        texts[4], mx, y3, std::max (0, 9 + textW - mx), lineH, juce::Justification::centredLeft, true);

    g.setColour (scoreColour (score));
    g.setFont (theme::mono (15.0f, juce::Font::bold));
    g.drawText (scoreText (score), a - 142, 0, 36, b, juce::Justification::centred, false);

    const auto hoverColour
        = [this] (int part) { return hoverPart == part ? theme::textBright : theme::textDim; };
    for (int part : { (int)previous, (int)next })
    {
        // Position counts from 1, so the first sample dims the left chevron and the last one the
        // right. mouseDown applies the same limits.
        const bool disabled = part == previous ? position <= 1 : position >= count;
        const auto c = disabled ? theme::textDim.withMultipliedAlpha (0.38f) : hoverColour (part);
        drawChevron (g, buttonArea (part).toFloat ().withSizeKeepingCentre (6.0f, 10.0f), c, part == next);
    }
    const auto playBox = buttonArea (play).toFloat ();
    if (playing)
    {
        g.setColour (theme::mint);
        g.fillRect (playBox);
        drawStopSquare (g, playBox.withSizeKeepingCentre (8.0f, 8.0f), theme::onAccent);
    }
    else
        theme::triangle (g, playBox.withSizeKeepingCentre (8.0f, 9.0f), hoverColour (play), false);
    drawHeart (g, buttonArea (heart).toFloat ().withSizeKeepingCentre (11.0f, 10.0f),
        hearted ? theme::blue : hoverColour (heart), hearted);
    const auto lockBox = buttonArea (lock);
    if (locked)
    {
        theme::strokeRect (g, lockBox.reduced (1), theme::blue);
        drawLock (g, lockBox.toFloat ().withSizeKeepingCentre (10.0f, 12.0f), theme::textBright);
    }
    else
        drawLock (g, lockBox.toFloat ().withSizeKeepingCentre (10.0f, 12.0f), hoverColour (lock));
}

void MatchCard::mouseMove (const juce::MouseEvent& e)
{
    const int part = partAt (e.getPosition ());
    // The hand shows only over the body, the one part from which mouseDrag lets a drag begin.
    setMouseCursor (part == body ? grabCursor() : juce::MouseCursor::NormalCursor);
    if (part != hoverPart)
    {
        hoverPart = part;
        repaint ();
    }
}

void MatchCard::mouseExit (const juce::MouseEvent&)
{
    hoverPart = outside;
    repaint ();
}

void MatchCard::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    // Calling an empty std::function throws, so callbacks the owner has not set are skipped.
    const auto call = [] (const std::function<void ()>& f)
    {
        if (f)
            f ();
    };
    switch (partAt (e.getPosition ()))
    {
    case body:
        call (onPick);
        break;
    case previous:
        // A step past either end is ignored: at 1 of 5 only next works. The card reports the
        // direction and leaves position and texts for the owner to update.
        if (count >= 1 && position >= 2 && onStep)
            onStep (-1);
        break;
    case next:
        if (count >= 1 && position < count && onStep)
            onStep (1);
        break;
    case play:
        call (onPlay);
        break;
    case heart:
        call (onHeart);
        break;
    case lock:
        call (onLock);
        break;
    default:
        break;
    }
}

void MatchCard::mouseDrag (const juce::MouseEvent& e)
{
    // Judged by where the press began, so a press on a button never becomes a drag, even if the
    // pointer slides onto the body.
    if (dragStarted || partAt (e.getMouseDownPosition ()) != body
        || juce::roundToInt (e.getDistanceFromDragStart ()) < 5)
        return;
    dragStarted = true;
    if (onDrag)
        onDrag (e);
}

// ---- FavoriteRow -------------------------------------------------------------------

FavoriteRow::FavoriteRow () { setRepaintsOnMouseActivity (true); }

void FavoriteRow::paint (juce::Graphics& g)
{
    const int w = getWidth (), h = getHeight ();
    g.fillAll (theme::surface);
    static const char* const kinds[] = { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" };
    // Guards the index into kinds. A row of another kind shows neither bar nor word but keeps the
    // empty column, so its name still lines up with the others.
    const bool known = kind >= 0 && kind <= 4;
    const auto colour = theme::modeColour (kind);
    if (known)
    {
        g.setColour (colour);
        g.fillRect (0, 0, 3, h);
    }
    const int x = 3 + 5;
    if (isMouseOverOrDragging ())
    {
        drawCross (g,
            juce::Rectangle<float> ((float)(w - 18), 0.0f, 18.0f, (float)h)
                .withSizeKeepingCentre (7.0f, 7.0f),
            crossHover ? theme::textBright : theme::textDim);
        drawGripDots (g, juce::Rectangle<float> ((float)(w - 30), 0.0f, 12.0f, (float)h).reduced (3.0f, 4.0f),
            theme::textDim);
    }
    // The kind's column holds its longest word, "1-SHOT", at the floor.
    const auto& kindFont = theme::mono (kTextFont, juce::Font::bold);
    // Measured from one fixed word and not from the row's own, so names start at the same x in
    // every row.
    const int kindW = (int)std::ceil (theme::textWidth (kindFont, "1-SHOT")) + 6;
    // Reserves 18 px for the cross and 12 for the grip even while they are hidden, so the texts do
    // not shift on hover.
    const int rest = std::max (0, w - x - 30);
    // At the row height of 40 each line gets 18 px: the first from 2 to 20, the second from 20 to
    // 38.
    const int lineH = std::max (0, h / 2 - 2);
    if (known)
    {
        g.setColour (colour);
        g.setFont (kindFont);
        g.drawText (kinds[kind], x, 2, kindW, lineH, juce::Justification::centredLeft, true);
    }
    g.setColour (theme::textBright);
    g.setFont (theme::font (kTextFont, juce::Font::bold));
    g.drawText (name, x + kindW, 2, std::max (0, rest - kindW - 4), lineH, juce::Justification::centredLeft, true);
    g.setColour (theme::text);
    g.setFont (theme::mono (kTextFont));
    g.drawText (detail, x + kindW, h / 2, std::max (0, rest - kindW - 4), std::max (0, h - h / 2 - 2),
        juce::Justification::centredLeft, true);
}

void FavoriteRow::mouseMove (const juce::MouseEvent& e)
{
    const bool over = e.x >= getWidth () - 18;
    if (over != crossHover)
    {
        crossHover = over;
        repaint ();
    }
}

void FavoriteRow::mouseExit (const juce::MouseEvent&)
{
    crossHover = false;
    repaint ();
}

void FavoriteRow::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    // A press on the cross must not pick the player, so the cross's 18 px are left to mouseUp.
    if (e.x < getWidth () - 18 && onPick)
        onPick ();
}

// Removal waits for the release, so a press can still be called off by moving away. A press that
// turned into a drag and merely ends over the cross removes nothing.
void FavoriteRow::mouseUp (const juce::MouseEvent& e)
{
    if (e.x >= getWidth () - 18 && !dragStarted && !e.mouseWasDraggedSinceMouseDown () && onRemove)
        onRemove ();
}

void FavoriteRow::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.x >= getWidth () - 18 || juce::roundToInt (e.getDistanceFromDragStart ()) < 5)
        return;
    // Once set, the rest of this press reports no further drag, and mouseUp no longer removes the
    // row.
    dragStarted = true;
    if (onDrag)
        onDrag (e);
}
} // namespace kobu::ui
