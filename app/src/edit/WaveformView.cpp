/*
 * Draws a sample as one peak column per pixel, with its play region, grid, slices, fades, loop and
 * playhead on top, and turns mouse gestures into marker changes. Positions travel as fractions of
 * the sample, and zoom and offset map them to pixels and back. Setters store a value, mark the
 * cached peaks dirty where columns depend on it, and ask for a repaint; the next paint rebuilds
 * them. A press picks a slice, a loop edge or a third of the region, and later drags rely on what
 * that press recorded. Region drags write straight into the shared PlayerState, while slice and
 * loop edge drags are reported through callbacks. A separate small grip component reports
 * horizontal drags in its parent's coordinates.
 */
#include "edit/WaveformView.h"

#include "look/GrabCursor.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kSliceTabHeight = 15; ///< a slice number's tab, its digits at the type floor
constexpr int kTopStrip = kSliceTabHeight + 1; ///< y up to this is the strip of slice tabs and loop brackets
// Smallest distance kept between a start and an end, as a fraction of the sample: 48 frames in a
// sample of 48000.
constexpr float kGap = 0.001f;

float markerOf (const SmoothedValue& v) { return v.value.load (); }
void write (SmoothedValue& v, float x) { v.value.store (x); }
} // namespace

std::unique_ptr<WaveformView> makeWaveformView (PlayerState* player, juce::Colour colour)
{
    return std::make_unique<WaveformView> (player, colour);
}

// The player is held as a raw pointer, so it must outlive the view. It may be null, in which case
// the region is empty and marker writes do nothing.
WaveformView::WaveformView (PlayerState* p, juce::Colour c)
    : player (p)
    , colour (c)
{
    // Opaque promises that paint covers every pixel, which its opening fillAll does. Drop that
    // fill and stale pixels would show.
    setOpaque (true);
}

// Repaint requests made here go through the hook when one is set, and the component's own repaint
// is then not called, so the hook has to see to the drawing.
void WaveformView::ask (juce::Rectangle<int> area)
{
    if (repaintHook)
        repaintHook (area);
    else
        repaint (area);
}

// ---- setters -----------------------------------------------------------------------

void WaveformView::setSample (std::shared_ptr<const SampleData> s)
{
    // Compares the pointer, not the audio: data changed behind the same pointer triggers no
    // rebuild.
    if (s == sample)
        return;
    sample = std::move (s);
    peaksDirty = true;
    askAll ();
}

// The size test comes first and keeps the loop from indexing past the shorter list. Peaks stay
// valid, because slices are drawn over them and not into them.
void WaveformView::setSlices (std::vector<float> positions, bool editable)
{
    bool same = editable == slicesEditable && positions.size () == slices.size ();
    for (size_t i = 0; same && i < positions.size (); ++i)
        same = positions[i] == slices[i]; // a NaN never equals
    if (same)
        return;
    slices = std::move (positions);
    slicesEditable = editable;
    askAll ();
}

// Callables cannot be compared, so the key stands for the content behind the source. A new source
// with an unchanged key replaces the old one but keeps the cached columns; a caller with new peaks
// must pass a new key.
void WaveformView::setPeakSource (deck::PeakSource source, uint64_t key)
{
    if (!source && !peakSource)
        return;
    if (!source != !peakSource || key != peakSourceKey)
        peaksDirty = true;
    peakSource = std::move (source);
    peakSourceKey = key;
    askAll ();
}

// Keeps the visible window, 1/zoom wide, inside the sample: at zoom 4 the offset may reach 0.75. A
// NaN or infinite zoom becomes 1 and such an offset 0, since clamp would let a NaN through.
void WaveformView::setView (float z, float o)
{
    z = std::clamp (std::isfinite (z) ? z : 1.0f, 1.0f, 512.0f);
    o = std::clamp (std::isfinite (o) ? o : 0.0f, 0.0f, std::max (0.0f, 1.0f - 1.0f / z));
    if (std::abs (z - zoom) < 1e-6f && std::abs (o - offset) < 1e-7f)
        return;
    zoom = z;
    offset = o;
    peaksDirty = true;
    askAll ();
}

// Centres the start marker in the new window, as far as setView's limits allow. From zoom 1 with
// the start at 0.5, the window becomes 0.625 wide and the offset 0.5 - 0.3125 = 0.1875.
void WaveformView::zoomInAtStart ()
{
    const float z = zoom * 1.6f;
    setView (z, startFraction () - 0.5f / z);
}

void WaveformView::zoomOutAtCentre ()
{
    const float centre = offset + 0.5f / zoom;
    const float z = zoom / 1.6f;
    // setView raises a zoom below 1 to 1, so half the window is worked out from the same raised
    // value.
    setView (z, centre - 0.5f / std::max (1.0f, z));
}

void WaveformView::setGrid (bool on, float bars)
{
    // Written as a negated test so that NaN falls back to a quarter bar along with zero and
    // negative lengths.
    if (!(bars > 0.0f))
        bars = 0.25f;
    if (on == gridOn && bars == gridBars)
        return;
    gridOn = on;
    gridBars = bars;
    askAll ();
}

void WaveformView::setMasterBpm (double bpm)
{
    if (std::abs (bpm - masterBpm) < 1e-9)
        return;
    masterBpm = bpm;
    askAll ();
}

// Repaints just the strip that holds the old and new lines. Moving from x 100 to 103 asks for x 99
// with width 6, so both lines lie inside with a pixel to spare. wasPlaying holds what the last
// paint saw, so a start or stop within the same pixel still repaints.
void WaveformView::setPlayhead (int frame)
{
    if (frame == playheadFrame)
        return;
    const int oldX = xOfFrame (playheadFrame);
    playheadFrame = frame;
    const int newX = xOfFrame (frame);
    const bool playing = player != nullptr && player->sounding.load ();
    if (newX != oldX || playing != wasPlaying)
        ask ({ std::min (oldX, newX) - 1, 0, std::abs (newX - oldX) + 3, getHeight () });
}

void WaveformView::setCoveredRight (int pixels)
{
    pixels = std::max (0, pixels);
    if (pixels == coveredRight)
        return;
    coveredRight = pixels;
    // The number of peak columns follows the drawable width, so the cached ones no longer fit.
    peaksDirty = true;
    askAll ();
}

void WaveformView::setBorderEdges (int edges)
{
    // Bit 1 is the left border and bit 2 the right one, as tested in paint.
    edges = std::clamp (edges, 0, 3);
    if (edges == borderEdges)
        return;
    borderEdges = edges;
    askAll ();
}

// ---- the region ----------------------------------------------------------------------

int WaveformView::frameCount () const noexcept
{
    // At least 1, even with no sample, because the coordinate conversions divide by it.
    return sample != nullptr ? std::max (1, (int)sample->frames) : 1;
}

// Worked out afresh from the player's current state on each call, so two calls may differ if
// markers change between them. Painting and hit testing both start from it.
PlayRegion WaveformView::region () const
{
    if (player == nullptr || sample == nullptr)
        return {};
    return player->playRegion (sample->frames, sample->sampleRate, player->loopLengthBarsX100.load ());
}

// Loop mode starts from markerL, every other mode from markerS; writeStart makes the same choice.
float WaveformView::startFraction () const
{
    if (player == nullptr)
        return 0.0f;
    return markerOf (player->mode.load () == ModeLoop ? player->markerL : player->markerS);
}

float WaveformView::regionLength () const
{
    const auto r = region ();
    return (float)(r.end - r.start) / (float)frameCount ();
}

// True in loop mode with a non-zero length setting. The setters then leave markerE alone, and
// dragging the end means moving the start.
bool WaveformView::endFollowsLength () const
{
    return player != nullptr && player->mode.load () == ModeLoop && player->loopLengthBarsX100.load () != 0;
}

void WaveformView::writeStart (float s)
{
    if (player == nullptr)
        return;
    // With the two starts linked, both markers get the value, so switching modes keeps the same
    // start.
    if (player->linkSL.load ())
    {
        write (player->markerL, s);
        write (player->markerS, s);
    }
    else
        write (player->mode.load () == ModeLoop ? player->markerL : player->markerS, s);
}

// Holds the start at least kGap before an explicit end: with markerE at 0.5 the limit is 0.499.
// The inner max keeps the upper bound from dropping below 0 when the end lies nearer than kGap to
// the beginning, as std::clamp needs ordered bounds.
void WaveformView::setStart (float fraction)
{
    if (player == nullptr)
        return;
    const float limit = endFollowsLength () ? 0.999f : markerOf (player->markerE) - kGap;
    writeStart (std::clamp (fraction, 0.0f, std::max (0.0f, limit)));
}

void WaveformView::setEnd (float fraction)
{
    if (player == nullptr)
        return;
    if (endFollowsLength ())
    {
        // The length is held and the start is placed so that the end lands on the fraction. This
        // needs lengthAtPress, which mouseDown records.
        moveRegion (fraction - lengthAtPress);
        return;
    }
    // The lower bound is capped at 1 to keep the bounds ordered: a start of 0.9995 would otherwise
    // ask for 1.0005.
    write (player->markerE, std::clamp (fraction, std::min (1.0f, startFraction () + kGap), 1.0f));
}

// Shifts the region by its length at the press, not its current one, so rounding does not build up
// over a long drag.
void WaveformView::moveRegion (float s)
{
    if (!canMoveRegion ())
        return;
    s = std::clamp (s, 0.0f, std::max (0.0f, 1.0f - lengthAtPress));
    const bool explicitEnd = !endFollowsLength ();
    const float end = std::min (1.0f, s + lengthAtPress);
    // The leading edge is written first, so a reader between the two stores does not find the
    // start past the end. Moving 0.2-0.4 to 0.5 writes end 0.7, then start 0.5; the other order
    // would briefly give start 0.5 with end 0.4. Moving left reverses it.
    if (s > startFraction ())
    {
        if (explicitEnd)
            write (player->markerE, end);
        writeStart (s);
    }
    else
    {
        writeStart (s);
        if (explicitEnd)
            write (player->markerE, end);
    }
}

// Turns an end derived from the loop length into an explicit marker at the same place. The end
// must be read before the length is zeroed, because region() takes that length as input.
void WaveformView::fixRegionEnd ()
{
    if (player == nullptr || player->mode.load () != ModeLoop || player->loopLengthBarsX100.load () == 0)
        return;
    write (player->markerE, (float)region ().end / (float)frameCount ());
    player->loopLengthBarsX100.store (0);
}

// Refuses a negative length setting, and a region that fills 0.999 or more of the sample, which
// has no room to move.
bool WaveformView::canMoveRegion () const
{
    if (player == nullptr || sample == nullptr || sample->frames < 1)
        return false;
    if (player->mode.load () == ModeLoop && player->loopLengthBarsX100.load () < 0)
        return false;
    return regionLength () < 0.999f;
}

// ---- coordinates, zones and the grid ------------------------------------------------------

int WaveformView::xOfFrame (double frame) const noexcept
{
    // With 48000 frames, offset 0.25, zoom 2 and width 800, frame 24000 lands on (0.5 - 0.25) * 2
    // * 800 = 400. The cast truncates towards zero, so a frame less than a pixel left of the view
    // also gives 0. Results outside the view are not clamped.
    return (int)((frame / frameCount () - offset) * zoom * drawWidth ());
}

// Inverse of xOfFrame, in fractions. A pointer dragged outside the view can give values below 0 or
// above 1, so callers clamp.
float WaveformView::fractionAt (float x) const noexcept
{
    return x / ((float)drawWidth () * zoom) + offset;
}

// Zone 0 drags the start, 1 the whole region and 2 the end. For a region from x 100 to 190, below
// 130 is zone 0, below 160 is zone 1 and the rest zone 2. Points outside the region fall to the
// edge on their side.
int WaveformView::zoneAt (int x) const
{
    const auto r = region ();
    const int xs = xOfFrame (r.start), xe = xOfFrame (r.end);
    // Under 24 pixels there is no room for three zones, so the nearer edge wins and a tie goes to
    // the start.
    if (xe - xs < 24)
        return std::abs (x - xe) < std::abs (x - xs) ? 2 : 0;
    const int third = (xe - xs) / 3;
    if (x < xs + third)
        return 0;
    return x < xs + 2 * third ? 1 : 2;
}

// Length of one grid step in frames, or 0 without a sample or player. A bar counts as four beats,
// 240/bpm seconds: 48000 Hz at 120 bpm gives 96000 frames, and a quarter-bar grid 24000.
double WaveformView::gridStepFrames () const
{
    if (sample == nullptr || player == nullptr)
        return 0.0;
    const double rate = sample->sampleRate > 0.0f ? sample->sampleRate : 48000.0;
    const double perBar = std::max (1.0, rate * 240.0 / player->sourceBpm (masterBpm));
    return gridBars * perBar;
}

// Rounds to the nearest grid line, or returns the input when there is no usable grid. With 100000
// frames and a step of 24000, 0.3 becomes 0.24. The last line may lie beyond the sample: with
// 90000 frames, 1.0 becomes about 1.067, so results need clamping.
float WaveformView::snap (float p) const
{
    const double step = gridStepFrames ();
    if (!gridOn || sample == nullptr || step < 1.0)
        return p;
    const double frames = frameCount ();
    return (float)(std::round (frames * p / step) * step / frames);
}

// ---- peaks ------------------------------------------------------------------------------

void WaveformView::rebuildPeaks ()
{
    // Cleared before the early return, so a view without a sample also counts as up to date.
    peaksDirty = false;
    peakRects.clear ();
    pendingRects.clear ();
    if (sample == nullptr)
        return;
    ++builds;
    const int n = drawWidth ();
    // Full scale takes 0.42 of the height on each side of the centre. At height 100, samples from
    // -1 to 1 span y 8 to 92.
    const float c = (float)getHeight () / 2.0f, d = (float)getHeight () * 0.42f;
    // g is the number of frames per pixel column. With 96000 frames, zoom 2, width 800 and offset
    // 0.25 it is 60, so column 10 covers frames 24600 to 24660.
    const double frames = sample->frames, first = offset * frames, g = frames / (zoom * n);
    const auto& left = sample->left;
    const auto span = [&] (int i, int& a, int& b)
    {
        a = (int)std::clamp (i * g + first, 0.0, frames);
        b = (int)std::clamp ((i + 1) * g + first, (double)a, frames);
    };
    // The one-pixel minimum height keeps silence visible as a line.
    const auto rectOf = [&] (int i, float mn, float mx)
    {
        const float top = c - mx * d;
        return juce::Rectangle<float> ((float)i, top, 1.0f, std::max (1.0f, c - mn * d - top));
    };
    const auto own = [&] (int i)
    {
        int a = 0, b = 0;
        span (i, a, b);
        float mn = 0.0f, mx = 0.0f; // both from 0: every column touches the centre line
        // Bounded by the channel's real size as well, in case it holds fewer values than the frame
        // count says. At deep zoom a column may contain no frame and becomes the one-pixel centre
        // line.
        const int end = std::min (b, (int)left.size ());
        for (int k = a; k < end; ++k)
        {
            mn = std::min (mn, left[(size_t)k]);
            mx = std::max (mx, left[(size_t)k]);
        }
        return rectOf (i, mn, mx);
    };

    peakRects.reserve ((size_t)n);
    if (!peakSource)
    {
        for (int i = 0; i < n; ++i)
            peakRects.push_back (own (i));
        return;
    }
    std::vector<float> minima ((size_t)n, 0.0f), maxima ((size_t)n, 0.0f);
    // Starts as all "not ready", so columns the source leaves untouched, or a skipped call, fall
    // back to peaks read from the sample.
    std::vector<unsigned char> ready ((size_t)n, 0);
    int a0 = 0, b0 = 0, an = 0, bn = 0;
    span (0, a0, b0);
    span (n - 1, an, bn);
    if (a0 < bn)
        peakSource (a0, bn, n, minima.data (), maxima.data (), ready.data ());
    for (int i = 0; i < n; ++i)
    {
        if (ready[(size_t)i] != 0)
            peakRects.push_back (
                rectOf (i, std::min (0.0f, minima[(size_t)i]), std::max (0.0f, maxima[(size_t)i])));
        else
        {
            // A column the source has not finished goes to the pending list, which paint draws
            // fainter. The empty rectangle keeps index i of peakRects equal to column i;
            // pendingRects has no such mapping.
            pendingRects.push_back (own (i));
            peakRects.emplace_back ();
        }
    }
}

// Builds on demand, so callers need no prior paint. The reference is to the live cache, whose
// contents change at the next rebuild.
const std::vector<juce::Rectangle<float>>& WaveformView::mainLayer ()
{
    if (peaksDirty)
        rebuildPeaks ();
    return peakRects;
}

const std::vector<juce::Rectangle<float>>& WaveformView::pendingLayer ()
{
    if (peaksDirty)
        rebuildPeaks ();
    return pendingRects;
}

// Both the column count and the vertical scale come from the size.
void WaveformView::resized () { peaksDirty = true; }

// ---- painting -----------------------------------------------------------------------------

void WaveformView::paint (juce::Graphics& g)
{
    const int W = getWidth (), H = getHeight ();
    g.fillAll (theme::well);
    const auto c = theme::adapt (colour);
    if (sample == nullptr || sample->frames <= 0)
    {
        g.setColour (theme::textDim);
        g.setFont (theme::font (theme::kFloorFontHeight));
        g.drawText ("drop a sample", getLocalBounds (), juce::Justification::centred, true);
    }
    else
    {
        if (peaksDirty)
            rebuildPeaks ();
        // Nothing of the sample under a column of controls over the right edge.
        g.saveState ();
        g.reduceClipRegion (0, 0, drawWidth (), H);
        const auto r = region ();
        // At least one pixel wide, so a very short region stays visible.
        const int xs = xOfFrame (r.start), xe = std::max (xOfFrame (r.end), xs + 1);
        g.setColour (c.withAlpha ((juce::uint8)0x12));
        g.fillRect (xs, 0, xe - xs, H);

        // Matches the 24 pixel limit in zoneAt, below which there are no thirds to light. While
        // the button is down the pressed zone stays lit, wherever the pointer goes.
        if ((hovering || buttonDown) && xe - xs > 23)
        {
            const int zone = buttonDown ? pressedZone : hoveredZone;
            if (zone != 1 || canMoveRegion ())
            {
                const int third = (xe - xs) / 3;
                const int x0 = xs + zone * third, x1 = zone == 2 ? xe : x0 + third;
                const int top = slicesEditable || r.loopStart >= 0 ? 13 : 0;
                g.setColour (c.withAlpha (zone == 1 ? 0.1f : 0.14f));
                g.fillRect (x0, top, x1 - x0, H - top);
            }
        }

        // Read after the clip was narrowed, so columns outside the area being repainted are not
        // added to the list. A playhead step then costs a few rectangles instead of the full
        // width.
        const auto clip = g.getClipBounds ();
        const auto fill = [&] (const std::vector<juce::Rectangle<float>>& rects, juce::Colour colourOf)
        {
            if (rects.empty ())
                return;
            g.setColour (colourOf);
            juce::RectangleList<float> list;
            for (const auto& rect : rects)
                if (!rect.isEmpty () && rect.getRight () > (float)clip.getX ()
                    && rect.getX () < (float)clip.getRight ())
                    list.addWithoutMerging (rect);
            g.fillRectList (list);
        };
        fill (peakRects, c.withAlpha ((juce::uint8)0xe6));
        fill (pendingRects, c.withAlpha ((juce::uint8)0x45));

        // The veil over everything outside the region goes on after the waveform, to dim it, and
        // before the grid, slices and fades, which keep their full strength.
        g.setColour (theme::well.withAlpha ((juce::uint8)0xb8));
        if (xs > 0)
            g.fillRect (0, 0, xs, H);
        if (xe < W)
            g.fillRect (xe, 0, W - xe, H);

        drawGrid (g, clip);
        if (!slices.empty ())
            drawSliceMarkers (g, c);
        drawFades (g, c);

        g.setColour (c);
        // An edge line is left out where it falls on a drawn border, since the border itself then
        // takes the strip colour.
        if (!((borderEdges & 1) && xs == 0))
            g.fillRect (xs, 0, 2, H);
        // Starts no further left than xs + 2, so in a tiny region the end line does not cover the
        // start line.
        if (!((borderEdges & 2) && coveredRight == 0 && std::abs (xe - W) <= 1))
            g.fillRect (std::max (xs + 2, xe - 2), 0, 2, H);
        g.restoreState ();
    }

    // Border edges, in the strip colour where a region edge lies on them.
    const auto r = region ();
    const bool live = sample != nullptr && sample->frames > 0;
    // The right edge may miss by a pixel, because xOfFrame truncates.
    const bool leftOn = live && xOfFrame (r.start) == 0,
               rightOn = live && coveredRight == 0 && std::abs (xOfFrame (r.end) - W) <= 1;
    const auto border = [&] (int x, bool coincides)
    {
        if (coincides)
        {
            g.setColour (c);
            g.fillRect (x, 0, 1, H);
            return;
        }
        g.setColour (theme::backdrop);
        g.fillRect (x, 0, 1, H);
        g.setColour (theme::lineStrong);
        g.fillRect (x, 0, 1, H);
    };
    if (borderEdges & 1)
        border (0, leftOn);
    if (borderEdges & 2)
        border (W - 1, rightOn);
    if (!live)
        return;

    if (r.loopStart >= 0 && r.loopStart < r.loopEnd)
        drawLoopMarkers (g, c, r);
    // Remembered for setPlayhead, which compares it with the current state to notice a start or
    // stop. The playhead comes last so that nothing covers it.
    wasPlaying = player != nullptr && player->sounding.load ();
    if (wasPlaying)
    {
        g.setColour (theme::orange);
        g.fillRect (xOfFrame (playheadFrame), 0, 1, H);
    }
}

void WaveformView::drawGrid (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const double step = gridStepFrames ();
    const int W = drawWidth (), H = getHeight ();
    // Lines less than 4 pixels apart would merge into a haze, so the whole grid is dropped.
    if (!gridOn || step < 1.0 || step / frameCount () * zoom * W < 4.0)
        return;
    // Steps per bar: a quarter-bar grid gives 4, so every fourth line is a strong bar line. Grids
    // of a bar or longer give 1, which makes every line strong.
    const int k = std::max (1, (int)std::lround (1.0 / std::max (1e-6f, gridBars)));
    const double firstFrame = offset * frameCount (), lastFrame = (offset + 1.0 / zoom) * frameCount ();
    const auto from = (int64_t)std::max (0.0, std::floor (firstFrame / step));
    const auto to = (int64_t)std::ceil (lastFrame / step);
    // Weak lines in the first pass, bar lines in the second, so a bar line that shares a pixel
    // with a weak one ends up on top.
    for (int pass = 0; pass < 2; ++pass)
    {
        g.setColour (theme::contrast.withAlpha (pass == 0 ? 0.16f : 0.42f));
        for (int64_t i = from; i <= to; ++i)
        {
            if ((i % k == 0) != (pass == 1))
                continue;
            const int x = xOfFrame ((double)i * step);
            if (x >= 0 && x < W && x >= clip.getX () - 1 && x <= clip.getRight ())
                g.fillRect (x, 0, 1, H);
        }
    }
}

// Picks greedily which number tabs to show: the lit one first, so it wins over its neighbours,
// then the rest in index order. Empty ranges stand for slices outside the view and stay hidden.
std::vector<bool> WaveformView::numbersShown (const std::vector<juce::Range<int>>& tabs, int lit)
{
    std::vector<bool> shown (tabs.size (), false);
    std::vector<juce::Range<int>> taken;
    const auto tryTab = [&] (size_t i)
    {
        if (tabs[i].isEmpty ())
            return;
        // Padding by one demands a free pixel between tabs: after 0-10, a tab starting at 10 is
        // dropped and one starting at 11 is kept.
        const auto padded = tabs[i].expanded (1);
        for (const auto& t : taken)
            if (t.intersects (padded))
                return;
        taken.push_back (tabs[i]);
        shown[i] = true;
    };
    if (lit >= 0 && lit < (int)tabs.size ())
        tryTab ((size_t)lit);
    for (size_t i = 0; i < tabs.size (); ++i)
        if ((int)i != lit)
            tryTab (i);
    return shown;
}

void WaveformView::drawSliceMarkers (juce::Graphics& g, juce::Colour c)
{
    const auto dimmed = theme::lift (c, 0.6f).withMultipliedAlpha (slicesEditable ? 1.0f : 0.85f);
    // A slice being dragged stays lit even when the pointer passes nearer to another.
    const int lit = draggedSlice >= 0 ? draggedSlice : hoveredSlice;
    const int W = drawWidth (), H = getHeight ();
    const auto& numberFont = theme::font (theme::kFloorFontHeight);
    // Used for the overlap test and for painting alike, so the space reserved is the space drawn.
    const auto tabWidth = [&numberFont] (int i)
    { return (int) std::ceil (theme::textWidth (numberFont, juce::String (i + 1))) + 6; };
    std::vector<int> xs (slices.size ());
    std::vector<juce::Range<int>> tabs (slices.size ());
    for (size_t i = 0; i < slices.size (); ++i)
    {
        xs[i] = xOfFrame ((double)slices[i] * frameCount ());
        // Slices outside the view keep the default empty range, which numbersShown skips.
        if (xs[i] >= 0 && xs[i] <= W - 1)
            tabs[i] = { xs[i], xs[i] + tabWidth ((int)i) };
    }
    // Close slices would print their numbers over each other ("1 13 1 15"):
    // a number that would cover another is left out; its line stays.
    const auto shown = numbersShown (tabs, lit);
    const auto visible = [&] (int i) { return xs[(size_t)i] >= 0 && xs[(size_t)i] <= W - 1; };
    // Every line first, then the numbers over them: a slice just after
    // another must not draw its line through the other's number ("11").
    for (int i = 0; i < (int)slices.size (); ++i)
        if (visible (i))
        {
            g.setColour (i == lit ? theme::contrast : dimmed);
            g.fillRect (xs[(size_t)i], 0, i == lit ? 2 : 1, H);
        }
    for (int i = 0; i < (int)slices.size (); ++i)
    {
        if (! visible (i) || ! shown[(size_t)i])
            continue;
        const int x = xs[(size_t)i];
        g.setColour (i == lit ? theme::contrast : dimmed);
        const auto number = juce::String (i + 1);
        const juce::Rectangle<int> tab (x, 0, tabWidth (i), kSliceTabHeight);
        g.fillRect (tab);
        g.setColour (theme::well);
        g.setFont (numberFont);
        g.drawText (number, tab, juce::Justification::centred, false);
    }
}

void WaveformView::drawFades (juce::Graphics& g, juce::Colour c)
{
    if (player == nullptr)
        return;
    // Reads the sample without a null check; paint calls this in the branch that has one with
    // frames.
    const double rate = sample->sampleRate > 0.0f ? sample->sampleRate : 48000.0;
    const double fadeIn = player->fadeInMs.value.load () / 1000.0 * rate;
    const double fadeOut = player->fadeOutMs.value.load () / 1000.0 * rate;
    if (fadeIn <= 0.0 && fadeOut <= 0.0)
        return;
    const auto r = region ();
    const double frames = frameCount ();
    // In slice mode each slice gets its own fades, ending at the next slice or at the region end,
    // whichever comes first.
    if (player->mode.load () == ModeSlice)
    {
        for (size_t i = 0; i < slices.size (); ++i)
        {
            const double a = std::clamp ((double)slices[i] * frames, 0.0, frames);
            const double next = i + 1 < slices.size () ? (double)slices[i + 1] * frames : (double)r.end;
            const double b = std::min (next, (double)r.end);
            if (std::abs (xOfFrame (b) - xOfFrame (a)) <= 1)
                continue;
            // The fade-in gets at most half the slice and the fade-out what remains. For 1000
            // frames, 800 in and 800 out become 500 and 500, while 200 in and 900 out become 200
            // and 800. A slice past the region end gets 0 for both and draws nothing.
            const double inLength = std::max (0.0, std::min ((b - a) / 2.0, fadeIn));
            const double outLength = std::max (0.0, std::min (b - a - inLength, fadeOut));
            if (inLength > 0.0)
                drawFadeCurve (g, c, a, a + inLength);
            if (outLength > 0.0)
                drawFadeCurve (g, c, b, b - outLength);
        }
        return;
    }
    // Here each fade is limited by the whole region on its own, so the two curves may overlap.
    const double length = r.end - r.start;
    if (fadeIn > 0.0)
        drawFadeCurve (g, c, r.start, r.start + std::min (fadeIn, length));
    if (fadeOut > 0.0)
        drawFadeCurve (g, c, r.end, r.end - std::min (fadeOut, length));
}

// Draws the curve from the silent end a to the full-level end b. For a fade-out b lies left of a,
// and the same arithmetic mirrors the shape.
void WaveformView::drawFadeCurve (juce::Graphics& g, juce::Colour c, double a, double b)
{
    const float x0 = (float)xOfFrame (a), x1 = (float)xOfFrame (b);
    const float bottom = (float)getHeight (), height = (float)getHeight ();
    const int m = std::clamp ((int)std::abs (x1 - x0), 8, 96);
    juce::Path curve;
    curve.startNewSubPath (x0, bottom);
    for (int i = 1; i <= m; ++i)
    {
        // A squared rise: halfway along, the curve is at a quarter of the height.
        const float t = (float)i / (float)m;
        curve.lineTo (x0 + (x1 - x0) * t, bottom - t * t * height);
    }
    // The copy is closed along the top to shade what lies above the curve; the original stays
    // open, so the stroke follows the curve alone.
    juce::Path area (curve);
    area.lineTo (x1, 0.0f);
    area.lineTo (x0, 0.0f);
    area.closeSubPath ();
    g.setColour (theme::well.withAlpha ((juce::uint8)0x9e));
    g.fillPath (area);
    g.setColour (theme::lift (c, 0.5f).withAlpha ((juce::uint8)0xd9));
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}

void WaveformView::drawLoopMarkers (juce::Graphics& g, juce::Colour c, const PlayRegion& r)
{
    const int W = drawWidth (), H = getHeight ();
    const int xa = xOfFrame (r.loopStart), xb = xOfFrame (r.loopEnd);
    g.setColour (c.withAlpha ((juce::uint8)0x1a));
    g.fillRect (std::max (0, xa), 0, std::min (W, xb) - std::max (0, xa), 13);
    const int lit = draggedLoopEdge >= 0 ? draggedLoopEdge : hoveredLoopEdge;
    for (int edge = 0; edge < 2; ++edge)
    {
        const int x = edge == 0 ? xa : xb;
        // The bracket feet are 5 pixels long, so an edge just outside the view can still show part
        // of its bracket.
        if (x < -5 || x > W + 5)
            continue;
        const bool hot = edge == lit;
        g.setColour (hot ? theme::contrast : theme::lift (c, 0.6f));
        const int line = hot ? 2 : 1;
        if (edge == 0)
        {
            g.fillRect (x, 0, line, H);
            g.fillRect (x, 0, 2, 11);
            g.fillRect (x, 0, 5, 2);
            g.fillRect (x, 9, 5, 2);
        }
        else
        {
            // The end bracket is drawn to the left of its position and the start bracket to the
            // right, so both lie inside the loop.
            g.fillRect (x - line, 0, line, H);
            g.fillRect (x - 2, 0, 2, 11);
            g.fillRect (x - 5, 0, 5, 2);
            g.fillRect (x - 5, 9, 5, 2);
        }
    }
}

// ---- the mouse ----------------------------------------------------------------------------

int WaveformView::sliceAt (float x, float y) const
{
    // Among the tabs the reach is wider, as a tab extends to the right of its line. The distance
    // must be below the reach, and of two equally near slices the lower index wins.
    const float reach = y <= (float)kTopStrip ? 21.0f : 10.0f;
    int best = -1;
    float nearest = reach;
    for (int i = 0; i < (int)slices.size (); ++i)
    {
        const float d = std::abs ((float)xOfFrame ((double)slices[(size_t)i] * frameCount ()) - x);
        if (d < nearest)
        {
            nearest = d;
            best = i;
        }
    }
    return best;
}

// Aims 2 pixels inside each edge, where the brackets are drawn. When the loop is so short that
// both targets are equally near, the start wins. Returns -1 without a valid loop or with nothing
// within 10 pixels.
int WaveformView::loopEdgeAt (float x) const
{
    const auto r = region ();
    if (r.loopStart < 0 || r.loopStart >= r.loopEnd)
        return -1;
    const float ds = std::abs ((float)xOfFrame (r.loopStart) + 2.0f - x);
    const float de = std::abs ((float)xOfFrame (r.loopEnd) - 2.0f - x);
    if (de < ds && de < 10.0f)
        return LoopEnd;
    return ds < 10.0f ? LoopStart : -1;
}

// Decides what the whole gesture will drag: an editable slice first, then a loop edge in the top
// strip, then the region below the strip. hover tests in the same order, so the cursor agrees with
// the press.
void WaveformView::mouseDown (const juce::MouseEvent& e)
{
    if (sample == nullptr || sample->frames <= 0)
        return;
    buttonDown = true;
    const float x = e.position.x, y = e.position.y;
    if (slicesEditable)
        if (const int s = sliceAt (x, y); s >= 0)
        {
            draggedSlice = s;
            askAll ();
            return;
        }
    if (y <= (float)kTopStrip)
        if (const int edge = loopEdgeAt (x); edge >= 0)
        {
            draggedLoopEdge = edge;
            regionDragEnabled = false;
            askAll ();
            return;
        }
    regionDragEnabled = y > (float)kTopStrip;
    if (!regionDragEnabled)
        return;
    pressedZone = zoneAt ((int)x);
    // Dragging an edge needs an end of its own, so a length-driven loop is fixed first. Moving the
    // middle keeps the length setting.
    if (pressedZone != 1)
        fixRegionEnd ();
    lengthAtPress = regionLength ();
    pointerAtPress = fractionAt (x);
    startAtPress = startFraction ();
    // Without editable slices the edge jumps to the pointer on the press itself; with them, a
    // plain click leaves the region alone until a drag.
    if (pressedZone != 1 && !slicesEditable)
        dragRegion (pointerAtPress);
    askAll ();
}

void WaveformView::dragRegion (float pointer)
{
    const float c = std::clamp (snap (pointer), 0.0f, 1.0f);
    if (pressedZone == 0)
        setStart (c);
    else if (pressedZone == 1)
        moveRegion (snap (pointer - pointerAtPress + startAtPress));
    else if (!endFollowsLength () && player != nullptr)
        write (player->markerE, std::clamp (c, std::min (1.0f, startFraction () + kGap), 1.0f));
    else
        moveRegion (c - lengthAtPress);
    if (onRegionChanged)
        onRegionChanged ();
    askAll ();
}

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    if (sample == nullptr || sample->frames <= 0)
        return;
    const float p = fractionAt (e.position.x);
    if (draggedSlice >= 0)
    {
        // The stored slices are not changed here; a moved slice appears once setSlices delivers
        // the new positions.
        if (onSliceMoved)
            onSliceMoved (draggedSlice, std::clamp (snap (p), 0.0f, 1.0f));
        return;
    }
    if (draggedLoopEdge >= 0)
    {
        const auto r = region ();
        const float frames = (float)frameCount ();
        const float regionStart = r.start / frames, regionEnd = r.end / frames;
        const float loopStart = r.loopStart / frames, loopEnd = r.loopEnd / frames;
        // Keeps the loop inside the region and at least kGap long. With the loop start at 0.4 and
        // the region end at 0.8, the loop end may go from 0.401 to 0.8. The inner max keeps the
        // clamp bounds ordered when the two crowd together.
        float v = snap (p);
        if (draggedLoopEdge == LoopEnd)
            v = std::clamp (v, loopStart + kGap, std::max (loopStart + kGap, regionEnd));
        else
            v = std::clamp (v, regionStart, std::max (regionStart, loopEnd - kGap));
        if (onLoopEdge)
            onLoopEdge ((LoopEdge)draggedLoopEdge, v);
        askAll ();
        return;
    }
    if (regionDragEnabled)
        dragRegion (p);
}

// Drag state is cleared before hover runs, so the highlight is worked out again from where the
// pointer now is. Released outside the view, a repaint is needed only if a slice or loop edge was
// lit by the drag.
void WaveformView::mouseUp (const juce::MouseEvent& e)
{
    buttonDown = false;
    const bool held = draggedSlice >= 0 || draggedLoopEdge >= 0;
    draggedSlice = draggedLoopEdge = -1;
    regionDragEnabled = true;
    if (getLocalBounds ().contains (e.getPosition ()))
        hover (e);
    else if (held)
        askAll ();
}

void WaveformView::hover (const juce::MouseEvent& e)
{
    if (sample == nullptr || sample->frames <= 0)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }
    const float x = e.position.x, y = e.position.y;
    const int slice = slicesEditable ? sliceAt (x, y) : -1;
    const auto r = region ();
    const bool hasLoop = r.loopStart >= 0 && r.loopStart < r.loopEnd;
    const int edge = y <= (float)kTopStrip && hasLoop ? loopEdgeAt (x) : -1;
    if (slice != hoveredSlice || edge != hoveredLoopEdge)
    {
        hoveredSlice = slice;
        hoveredLoopEdge = edge;
        askAll ();
    }
    // Region zones react below the strip, and inside it too when there are neither editable slices
    // nor a loop to grab there.
    if (slice < 0 && edge < 0 && (y > (float)kTopStrip || (!slicesEditable && !hasLoop)))
    {
        const int zone = zoneAt ((int)x);
        setMouseCursor (zone == 1 && canMoveRegion () ? grabCursor()
                                                      : juce::MouseCursor::LeftRightResizeCursor);
        // Repaints on a change of zone, not on every mouse move.
        if (!hovering || zone != hoveredZone)
        {
            hovering = true;
            hoveredZone = zone;
            askAll ();
        }
        return;
    }
    setMouseCursor (
        slice >= 0 || edge >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    if (hovering)
    {
        hovering = false;
        askAll ();
    }
}

void WaveformView::mouseMove (const juce::MouseEvent& e) { hover (e); }

void WaveformView::mouseExit (const juce::MouseEvent&)
{
    if (!hovering && hoveredSlice < 0 && hoveredLoopEdge < 0)
        return;
    hovering = false;
    hoveredSlice = hoveredLoopEdge = -1;
    askAll ();
}

void WaveformView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!slicesEditable || sample == nullptr || !onSliceDoubleClick)
        return;
    const float p = std::clamp (fractionAt (e.position.x), 0.0f, 1.0f);
    const float s = std::clamp (snap (p), 0.0f, 1.0f);
    // Counts as on a marker within 32 frames: 0.0005 for a sample of 64000.
    const float near = sample->frames > 0 ? 32.0f / (float)sample->frames : 1e-4f;
    const bool onMarker
        = std::any_of (slices.begin (), slices.end (), [&] (float m) { return std::abs (m - s) <= near; });
    // If the snapped position already holds a marker, the raw pointer position is reported
    // instead. The second argument is the slice in reach or -1; the y passed merely tells sliceAt
    // which side of the strip limit to assume.
    onSliceDoubleClick (
        onMarker ? p : s, sliceAt (e.position.x, e.position.y > (float)kTopStrip ? (float) kTopStrip + 1.0f : 0.0f));
}

void WaveformView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    float amount = wheel.deltaX;
    if (amount == 0.0f && e.mods.isShiftDown ())
        amount = wheel.deltaY;
    // Scrolls when zoomed in and the movement is mainly horizontal, or vertical with shift held.
    // Other wheel events go on to the base class.
    if (zoom > 1.0f && amount != 0.0f && std::abs (amount) >= std::abs (wheel.deltaY) * 0.999f)
    {
        // The amount counts in visible windows: 0.2 at zoom 4 shifts the offset by 0.05. setView
        // stops it at the ends.
        setView (zoom, offset - amount / zoom);
        return;
    }
    Component::mouseWheelMove (e, wheel);
}

// ---- the grip -------------------------------------------------------------------------------

CutGrip::CutGrip ()
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setOpaque (false);
    // Clicking the grip leaves keyboard focus where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// The tab itself takes every click. Elsewhere passThrough is asked, in the parent's coordinates,
// and a true answer lets the click reach what lies beneath.
bool CutGrip::hitTest (int x, int y)
{
    const auto t = tab ();
    if (x >= 2 && x <= 10 && y >= t.getY () && y < t.getBottom ())
        return true;
    if (passThrough
        && passThrough (getParentComponent () != nullptr
                ? localPointToGlobal (juce::Point<int> (x, y)) - getParentComponent ()->getScreenPosition ()
                : juce::Point<int> (x, y) + getPosition ()))
        return false;
    return true;
}

// Measured in the parent, because the grip may move during its own drag and local positions would
// shift with it.
int CutGrip::parentX (const juce::MouseEvent& e) const { return e.getPosition ().x + getX (); }

void CutGrip::paint (juce::Graphics& g)
{
    // pressed keeps the grip lit when a drag leaves its bounds.
    const bool lit = hovered || pressed || active;
    if (lit)
    {
        g.setColour (theme::textBright);
        g.fillRect (6, 0, 1, getHeight ());
    }
    const auto t = tab ();
    g.setColour (lit ? theme::textBright : theme::textDim);
    g.fillRoundedRectangle (t.toFloat (), 3.0f);
    g.setColour (lit ? theme::surface : theme::text);
    const int y = t.getCentreY () - 6;
    g.fillRect (4, y, 1, 12);
    g.fillRect (8, y, 1, 12);
}

void CutGrip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint ();
}

void CutGrip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint ();
}

void CutGrip::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    // Remembers how far from the anchor the grip was caught, so it does not jump. Caught at 205
    // with the anchor at 200 the delta is 5, and dragging to 225 reports 220.
    grabDelta = parentX (e) - anchorX;
    repaint ();
}

void CutGrip::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (parentX (e) - grabDelta);
}

void CutGrip::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint ();
}

void CutGrip::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick ();
}
} // namespace kobu::ui
