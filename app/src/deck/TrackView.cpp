/*
 * Draws a whole track across the component's width and turns presses on it into scrubs, bar jumps
 * or seeks. The setters store what is to be shown and ask for a repaint, several of them only when
 * the value really changed; paint then builds the picture from that state, layer by layer. The
 * peaks give the track's length, on which xOf and xToTime base the conversion between seconds and
 * pixels. Without peaks only the background is painted and the mouse is ignored. Cue marks,
 * section shading and the loop also need a grid, since their places are counted in bars from the
 * first downbeat.
 */
#include "deck/TrackView.h"

#include "look/GrabCursor.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
// Casting a double outside the int range is undefined, so such values become the lowest int. The
// negated test catches NaN too, because comparisons with NaN are false. In paintLoop a right edge
// of that value fails the a < b check, and nothing is drawn.
int32_t toInt (double v)
{
    if (!(v >= (double)std::numeric_limits<int32_t>::min ()
            && v <= (double)std::numeric_limits<int32_t>::max ()))
        return std::numeric_limits<int32_t>::min ();
    return (int32_t)v;
}

// A cue may be placed by bar or by seconds, and either one at zero or above makes it set. Bar 0 is
// therefore a real cue.
bool isSet (const deck::Cue& c) noexcept { return c.bar >= 0 || c.seconds >= 0.0; }
} // namespace

namespace deck
{
// The line is 2 pixels wide from x, so its centre is x + 1 and the head is built around that. For
// x = 10 the head runs from 6.5 to 15.5 at the top, with its tip at 11.
void paintPlayhead (juce::Graphics& g, int x, int height)
{
    g.setColour (theme::textBright);
    g.fillRect (x, 0, 2, height);
    juce::Path head;
    head.addTriangle ((float)x + 1.0f - 4.5f, 0.0f, (float)x + 1.0f + 4.5f, 0.0f, (float)x + 1.0f, 5.0f);
    g.fillPath (head);
}

void paintCueTag (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, int number)
{
    g.setColour (theme::surfaceRaised);
    // The box grown by one pixel is painted first and leaves a thin rim, which keeps the tag apart
    // from the waveform behind it.
    g.fillRect (box.expanded (1));
    g.setColour (colour);
    g.fillRect (box);
    g.setColour (theme::onAccent);
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (juce::String (number), box, juce::Justification::centred, false);
}

// A negative progress means that the amount is not known: the text is then centred alone and the
// bar is left out.
void paintReading (juce::Graphics& g, juce::Rectangle<int> box, float progress)
{
    const int x = box.getX (), y = box.getY (), w = box.getWidth (), h = box.getHeight ();
    g.setColour (theme::surface);
    g.fillRect (box);
    // A line of the floor's type, the progress bar under it.
    constexpr int line = 15;
    // With a bar, 3 more pixels are set aside for the gap and the bar. In a box 40 high the text
    // starts at 11 with a bar and at 12 without.
    const int ty = progress >= 0.0f ? y + (h - line - 3) / 2 : y + (h - line) / 2;
    g.setColour (theme::text);
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (
        "READING THE TRACK", juce::Rectangle<int> (x, ty, w, line), juce::Justification::centred, false);
    if (progress < 0.0f)
        return;
    // In a low box the bar is pulled up to stay inside: at height 16 the text starts at -1, the
    // bar would land at 15, and the limit puts it at 14.
    const int by = std::min (ty + line + 1, y + h - 2);
    g.setColour (theme::text.withAlpha ((juce::uint8)0x40));
    g.fillRect (x + 8, by, w - 16, 2);
    g.setColour (theme::text);
    g.fillRect (x + 8, by, (int)std::lround ((w - 16) * std::clamp (progress, 0.0f, 1.0f)), 2);
}
} // namespace deck

TrackView::TrackView (juce::Colour c)
    : colour (c)
{
    // Being opaque is a promise to JUCE that paint covers the whole area; paint keeps it by
    // filling the background before it can return early.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TrackView::changed ()
{
    // Counts requests, not paints: JUCE may merge several repaint calls into one paint.
    ++repaints;
    repaint ();
}

void TrackView::setTrack (std::shared_ptr<const SampleData> s, std::shared_ptr<deck::Peaks> p)
{
    sample = std::move (s);
    peaks = std::move (p);
    changed ();
}

void TrackView::setGrid (double newBpm, double first, bool known)
{
    bpm = newBpm;
    firstDownbeatSec = first;
    gridKnown = known;
    changed ();
}

void TrackView::setCues (const deck::Cues& c)
{
    cues = c;
    changed ();
}

void TrackView::setPlayheadFrame (int frame)
{
    // The playhead is set far more often than it moves by a frame, so an equal value must not cost
    // a repaint. A negative frame hides the playhead.
    if (frame == playheadFrame)
        return;
    playheadFrame = frame;
    changed ();
}

void TrackView::setWindow (int startFrame, int endFrame)
{
    if (startFrame == windowStart && endFrame == windowEnd)
        return;
    windowStart = startFrame;
    windowEnd = endFrame;
    changed ();
}

void TrackView::setLoop (double startBar, double bars)
{
    if (startBar == loopStartBar && bars == loopBars)
        return;
    loopStartBar = startBar;
    loopBars = bars;
    changed ();
}

void TrackView::setReading (bool isReading)
{
    if (isReading == reading)
        return;
    reading = isReading;
    changed ();
}

void TrackView::setCanScrub (bool can)
{
    if (can == canScrub)
        return;
    canScrub = can;
    // The cursor follows what a press will do, as mouseDown scrubs when canScrub is set and
    // otherwise picks a bar or seeks.
    setMouseCursor (can ? grabCursor() : juce::MouseCursor::PointingHandCursor);
    changed ();
}

void TrackView::setCuePoint (double seconds)
{
    if (seconds == cueSec)
        return;
    cueSec = seconds;
    changed ();
}

void TrackView::setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource ghost)
{
    stemPeaks.setSource (std::move (audible), key);
    // The audible source has to be set first, as the ghost is accepted only when there is one;
    // otherwise an empty source replaces it. Both use the same key.
    ghostPeaks.setSource (stemPeaks.hasSource () ? std::move (ghost) : deck::PeakSource (), key);
    changed ();
}

void TrackView::setReadyBlocks (std::vector<bool>&& bits, int blockFrames)
{
    // When nothing changed the function returns before the move, so the caller's vector keeps its
    // contents.
    if (bits == readyBits && (double)blockFrames == readyBlockFrames)
        return;
    readyBits = std::move (bits);
    readyBlockFrames = blockFrames;
    changed ();
}

double TrackView::length () const noexcept
{
    return peaks != nullptr && peaks->sampleRate > 0.0 ? (double)peaks->frames / peaks->sampleRate : 0.0;
}

// The result is not limited to the width, so a time outside the track lands outside the component
// and callers clip where they need to. On 600 pixels and 60 s, 20 s gives 200. Without a length
// the answer is 0.
double TrackView::xOf (double t) const noexcept
{
    const double len = length ();
    return len > 0.0 ? getWidth () * t / len : 0.0;
}

double TrackView::xToTime (double x) const noexcept
{
    const double w = getWidth () < 2 ? 1.0 : (double)getWidth ();
    const double len = length ();
    // The clamp lets a drag run past the edges: on 600 pixels and 60 s, x = 700 gives 60 s and a
    // negative x gives 0.
    return std::clamp (x / w * len, 0.0, len);
}

double TrackView::cueTime (const deck::Cue& c) const noexcept
{
    // A time in seconds wins over a bar. With 2 s bars and the first downbeat at 0.5 s, bar 4 lies
    // at 8.5 s.
    return c.seconds >= 0.0 ? c.seconds : barSeconds () * c.bar + firstDownbeatSec;
}

// Returns slot indices, not cues, since the tags show the slot number while the shading needs the
// order in time. Empty slots are left out.
std::vector<int> TrackView::sortedCues () const
{
    std::vector<int> order;
    for (int i = 0; i < (int)cues.size (); ++i)
        if (isSet (cues[(size_t)i]))
            order.push_back (i);
    std::stable_sort (order.begin (), order.end (),
        [this] (int a, int b)
        {
            const double ta = cueTime (cues[(size_t)a]), tb = cueTime (cues[(size_t)b]);
            // Cues at the same time are ordered by slot, so their tags overlap the same way on
            // each paint.
            return ta != tb ? ta < tb : a < b;
        });
    return order;
}

void TrackView::paint (juce::Graphics& g)
{
    const int W = getWidth (), H = getHeight ();
    g.fillAll (theme::well);
    if (peaks == nullptr || W < 1 || H < 1)
        return;
    const auto c = theme::adapt (colour);
    const double rate = peaks->sampleRate;
    const double len = length ();
    const auto order = sortedCues ();

    if (gridOn ())
    {
        // Every other section shaded, starting with the first cue's.
        g.setColour (c.withAlpha ((juce::uint8)0x1f));
        // Steps by two so that the sections alternate. With three cues the first section is
        // shaded, the second is not, and the third is shaded up to the right edge; the part before
        // the first cue stays plain.
        for (size_t k = 0; k < order.size (); k += 2)
        {
            const int x0 = (int)std::floor (xOf (cueTime (cues[(size_t)order[k]])));
            const int x1
                = k + 1 < order.size () ? (int)std::floor (xOf (cueTime (cues[(size_t)order[k + 1]]))) : W;
            if (x1 - x0 > 0)
                g.fillRect (x0, 0, x1 - x0, H);
        }
    }

    if (windowStart < windowEnd && rate > 0.0 && len > 0.0)
    {
        const int x0 = (int)std::floor (W * windowStart / rate / len);
        const int x1 = (int)std::ceil (W * windowEnd / rate / len);
        const int a = std::max (x0, 0);
        g.setColour (theme::contrast.withAlpha ((juce::uint8)0x1f));
        g.fillRect (a, 0, std::min (x1, W) - a, H);
    }

    // The column is -1 when there is no playhead, which paintWaveform takes as nothing played yet.
    const int playheadColumn
        = playheadFrame >= 0 && rate > 0.0 ? (int)std::lround (xOf (playheadFrame / rate)) : -1;
    paintWaveform (g, c, playheadColumn);
    if (gridOn ())
    {
        paintCueMarks (g, c, order);
        if (loopBars > 0.0)
            paintLoop (g);
    }
    paintStemBlocks (g, c);
    paintCuePoint (g);
    // Drawn last so that nothing covers it. The clamp keeps both pixels of the line visible: at
    // the end of a 600 pixel view column 600 would start the line at 599, and it is held at 598.
    if (playheadColumn >= 0)
        deck::paintPlayhead (g, std::clamp (playheadColumn - 1, 0, std::max (0, W - 2)), H);
}

void TrackView::paintWaveform (juce::Graphics& g, juce::Colour c, int playheadColumn)
{
    const int W = getWidth (), H = getHeight ();
    const float halfMax = (float)H * 0.46f;
    const double len = length ();
    const double span = len / (W < 2 ? 1.0 : (double)W);
    const double columnFrames = (double)peaks->frames / (W < 2 ? 1.0 : (double)W);
    // With stems the bar heights come from the audible stem peaks, and the track's overview is
    // used only for columns whose stem peaks can't be had yet. Those columns get the fainter
    // fallback colours.
    const bool stems = stemPeaks.hasSource ();
    // Right (unplayed) and left (played) halves of the ghost, fallback and main bars.
    juce::RectangleList<float> lists[6];
    // The order is both the index into colours and the order of painting: ghosts go down first and
    // the main bars last, over them. Changing it means changing colours as well.
    enum
    {
        GhostRight,
        GhostLeft,
        FallbackRight,
        FallbackLeft,
        MainRight,
        MainLeft
    };

    for (int i = 0; i < W; ++i)
    {
        const float overview = peaks->maxIn (i * span, (i + 1) * span);
        float a = overview;
        bool main = true;
        float ghost = -1.0f;
        if (stems)
        {
            float v = 0.0f;
            if (columnFrames > 0.0 && stemPeaks.get (i, columnFrames, peaks->frames, v))
            {
                a = std::min (v * peaks->gain, 1.0f);
                float gv = 0.0f;
                // A ghost stays at -1, meaning none, unless its peak is found and above zero. A
                // found one is at least half a pixel each way, so that a quiet stem still shows.
                if (ghostPeaks.hasSource () && ghostPeaks.get (i, columnFrames, peaks->frames, gv)
                    && gv > 0.0f)
                    ghost = std::max (std::min (gv * peaks->gain, 1.0f) * halfMax, 0.5f);
            }
            else
                main = false;
        }
        const bool left = playheadColumn >= 0 && i < playheadColumn;
        // Silence still draws a line one pixel high. At height 100 a level of 0.5 gives u = 23, a
        // bar from 27 to 73.
        const float u = std::max (a * halfMax, 0.5f);
        lists[main ? (left ? MainLeft : MainRight) : (left ? FallbackLeft : FallbackRight)]
            .addWithoutMerging ({ (float)i, (float)H / 2.0f - u, 1.0f, 2.0f * u });
        if (ghost > 0.0f)
            lists[left ? GhostLeft : GhostRight].addWithoutMerging (
                { (float)i, (float)H / 2.0f - ghost, 1.0f, 2.0f * ghost });
    }
    const juce::Colour colours[6] = { theme::deckGrey.withAlpha ((juce::uint8)0x99), theme::deckGrey,
        c.withAlpha ((juce::uint8)0x2e), c.withAlpha ((juce::uint8)0x4c), c.withAlpha ((juce::uint8)0x8c),
        c.withAlpha ((juce::uint8)0xf2) };
    for (int k = 0; k < 6; ++k)
        if (!lists[k].isEmpty ())
        {
            g.setColour (colours[k]);
            g.fillRectList (lists[k]);
        }
}

void TrackView::paintCueMarks (juce::Graphics& g, juce::Colour c, const std::vector<int>& order)
{
    const int H = getHeight ();
    g.setColour (theme::contrast.withAlpha ((juce::uint8)0x99));
    // The lines go down in a pass of their own, so that no later line cuts through a neighbour's
    // tag.
    for (int i : order)
        g.fillRect ((int)std::floor (xOf (cueTime (cues[(size_t)i]))), 0, 1, H);
    for (int i : order)
    {
        const int x = (int)std::floor (xOf (cueTime (cues[(size_t)i])));
        // The tag is 15 pixels high and doesn't suit a strip under 24, so a small square takes its
        // place and the number is dropped.
        if (H < 24)
        {
            g.setColour (c);
            g.fillRect (x, 0, 3, 3);
        }
        else
            deck::paintCueTag (g, { x, 0, 12, 15 }, c, i + 1);
    }
}

void TrackView::paintLoop (juce::Graphics& g)
{
    const int W = getWidth (), H = getHeight ();
    const double bar = barSeconds ();
    const double x0 = xOf (bar * loopStartBar + firstDownbeatSec);
    const double x1 = xOf (bar * (loopStartBar + loopBars) + firstDownbeatSec);
    // A loop narrower than 13 pixels is widened around its centre to stay visible. If it runs from
    // 165 to 170, the centre is 167.5 and the box becomes 161 to 174.
    const double centre = (x0 + x1) / 2.0, half = std::max (13.0, x1 - x0) / 2.0;
    // One pixel is kept free at both sides for the rim around the brackets. A loop wholly outside
    // the view ends up with a >= b and is skipped.
    const int a = std::max (1, toInt (std::floor (centre - half)));
    const int b = std::min (W - 1, toInt (std::ceil (centre + half)));
    if (a >= b)
        return;
    g.setColour (theme::mint.withAlpha ((juce::uint8)0x4c));
    g.fillRect (a, 0, b - a, H);

    std::vector<juce::Rectangle<int>> pieces;
    // Builds two brackets: an edge 2 pixels wide at each end, with ticks at top and bottom that
    // point into the loop.
    for (const auto& [edge, tick] : { std::pair { a, a }, std::pair { b - 2, b - 4 } })
    {
        if (H > 0)
            pieces.emplace_back (edge, 0, 2, H);
        pieces.emplace_back (tick, 0, 4, 2);
        pieces.emplace_back (tick, H - 2, 4, 2);
    }
    g.setColour (theme::surfaceRaised);
    // The rims of all pieces come before any mint, or a later rim would paint over a piece already
    // drawn.
    for (const auto& r : pieces)
        g.fillRect (r.expanded (1));
    g.setColour (theme::mint);
    for (const auto& r : pieces)
        g.fillRect (r);
}

void TrackView::paintStemBlocks (juce::Graphics& g, juce::Colour c)
{
    const double rate = peaks->sampleRate;
    if (readyBits.empty () || !(readyBlockFrames > 0.0) || !(rate > 0.0))
        return;
    const int W = getWidth (), H = getHeight ();
    juce::RectangleList<int> blocks;
    for (size_t e = 0; e < readyBits.size (); ++e)
        if (readyBits[e])
        {
            const int x0 = (int)std::floor (xOf ((double)e * readyBlockFrames / rate));
            // Rounding outwards lets neighbouring blocks touch or overlap, and consolidate then
            // joins them into one run without seams.
            const int x1 = (int)std::ceil (xOf ((double)(e + 1) * readyBlockFrames / rate));
            int w = std::min (W, x1) - x0;
            if (w < 2)
                w = 1;
            blocks.add ({ x0, H - 2, w, 2 });
        }
    blocks.consolidate ();
    g.setColour (theme::surfaceRaised);
    for (const auto& r : blocks)
        g.fillRect (r.getX (), r.getY () - 1, r.getWidth (), 1);
    g.setColour (c);
    g.fillRectList (blocks);
}

void TrackView::paintCuePoint (juce::Graphics& g)
{
    // Written as a negation so that NaN is turned away together with the negative values that mean
    // no cue point.
    if (!(cueSec >= 0.0))
        return;
    const int H = getHeight ();
    const int x = (int)std::floor (xOf (cueSec));
    const float h = H < 24 ? 3.5f : 4.5f, k = H < 24 ? 5.0f : 6.0f;
    const float mid = (float)x + 0.5f;
    juce::Path triangle;
    triangle.addTriangle (mid - h, (float)H, mid + h, (float)H, mid, (float)H - k);
    g.setColour (theme::surfaceRaised);
    g.fillRect (x - 1, 0, 3, H);
    g.strokePath (triangle, juce::PathStrokeType (2.0f));
    g.setColour (theme::amber);
    g.fillRect (x, 0, 1, H);
    g.fillPath (triangle);
}

void TrackView::mouseDown (const juce::MouseEvent& e)
{
    if (peaks == nullptr || e.mods.isRightButtonDown () || getWidth () < 1)
        return;
    const double t = xToTime (e.position.x);
    if (canScrub)
    {
        if (onScrub)
            onScrub (t);
    }
    else if (gridOn ())
    {
        // The small addend keeps a press right on a bar line from falling into the bar before
        // through rounding. At 120 BPM with the first downbeat at 0.5 s, 8.5 s gives bar 4, and
        // 0.2 s gives -1, so onBar must expect negative bars.
        if (onBar)
            onBar ((int)std::floor ((t - firstDownbeatSec) / (60.0 / bpm * 4.0) + 1e-9));
    }
    else if (onSeek)
        onSeek (t);
}

void TrackView::mouseDrag (const juce::MouseEvent& e)
{
    // Only scrubbing follows the drag; a bar jump or a seek happens once, on the press.
    if (canScrub && peaks != nullptr && !e.mods.isRightButtonDown () && onScrub)
        onScrub (xToTime (e.position.x));
}
} // namespace kobu::ui
