/*
 * Draws a track's waveform scrolling under a playhead fixed at a third of the width, with grid,
 * cues and loop on top, and turns mouse gestures into callbacks. Setters store what they are given
 * and ask for a repaint; painting and gestures both map time to pixels through the DeckSpan that
 * span() makes from the size, zoom, tempo and current playhead, so what is drawn and what is hit
 * agree. While the track plays, the position is worked out from the last reported frame and the
 * time since. The view does not move the playhead itself: seeks, scrubs and grid changes go out
 * through callbacks and come back through the setters.
 */
#include "deck/DeckView.h"

#include "deck/TrackView.h"
#include "look/GrabCursor.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// A cue may be placed by bar or by seconds; either one is enough.
bool isSet (const deck::Cue& c) noexcept { return c.bar >= 0 || c.seconds >= 0.0; }

// A third of the width, as every mapping of the view computes it.
double thirdOf (int width) noexcept { return (double)width * 0.3333333333333333; }

// Floors to a pixel for positions that may lie far off screen. The limits stay inside the int
// range with room to add tag widths and margins without overflow, and the negated comparison sends
// NaN to the low limit.
int floorToInt (double v) noexcept
{
    if (!(v > -2.0e9))
        return -2000000000;
    if (!(v < 2.0e9))
        return 2000000000;
    return (int)std::floor (v);
}

const juce::String& minusSign ()
{
    static const juce::String s (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return s;
}

// The waveform's bar lists, in the order they are filled.
enum WaveList
{
    GhostLeft,
    GhostRight,
    FallbackLeft,
    FallbackRight,
    MainLeft,
    MainRight
};
} // namespace

namespace deck
{
int rulerHeight (int height) noexcept { return height >= 40 ? kRulerHeight : 0; }

const juce::Font& labelFont (bool bold)
{
    return theme::mono (theme::kFloorFontHeight, bold ? juce::Font::bold : juce::Font::plain);
}

int labelWidth (const juce::String& text) { return pixelWidth (labelFont (), text); }

// The pixel column of the playhead, kept inside the view. A width of 300 gives 100 - 1 = 99; a
// width of 1 would give -1 and is raised to 0.
int playheadColumn (int width) noexcept
{
    const int p = (int)std::lround (thirdOf (width)) - 1;
    const int hi = width - 2 >= 1 ? width - 2 : 0;
    return p > hi ? hi : std::max (p, 0);
}

// With bars of 2 s, 4 bars over 400 pixels give 0.02 s a pixel. Widths of 0 and 1 both divide by
// 1, so an unsized view causes no division by zero.
double DeckSpan::secondsPerPixelOf (double barSpanSeconds, double bars, int width) noexcept
{
    return barSpanSeconds * bars / (width < 2 ? 1.0 : (double)width);
}

// The playhead's time always lands at a third of the width; the rest is distance from it. In a
// view 300 wide at 0.02 s a pixel, one second after the playhead is 50 pixels further right, at
// about 150. xToTime is the inverse and must change with it.
double DeckSpan::timeToX (double t) const noexcept
{
    return thirdOf (width) + (t - playhead) / secondsPerPixel;
}

double DeckSpan::xToTime (double x) const noexcept
{
    return playhead + secondsPerPixel * (x - thirdOf (width));
}

// An armed loop reads ON whatever its length. Otherwise 4 gives "4 BARS", 0.25 gives "1/4 BAR",
// and zero, negative or NaN gives no text, which is settled before the division.
juce::String loopLabelText (double loopBars, bool armed)
{
    if (armed)
        return "ON";
    if (loopBars >= 1.0)
    {
        const auto n = std::lround (loopBars);
        return juce::String ((juce::int64)n) + (loopBars > 1.0 ? " BARS" : " BAR");
    }
    if (!(loopBars > 0.0))
        return {};
    return "1/" + juce::String ((juce::int64)std::lround (1.0 / loopBars)) + " BAR";
}

// An armed label also needs room for the triangle that paintLoopLabel puts 3 pixels after the text
// and 6 wide: 9 pixels, and 2 to spare.
int loopLabelNeed (const juce::String& text, bool armed)
{
    const int tw = labelWidth (text);
    return armed ? tw + 11 : tw + 2;
}
} // namespace deck

// Placed from the zoom chip's bounds, so it is right only after resized has run.
juce::Rectangle<int> DeckView::zoomLabelBox () const
{
    // Wide enough for "32 BARS", left of the zoom chips.
    const int w = deck::labelWidth (zoomLabel (6)) + 4;
    return { zoomIn.getX () - w - 2, zoomIn.getY (), w, zoomIn.getHeight () };
}

juce::String DeckView::zoomLabel (int index)
{
    static const char* const labels[]
        = { "\xc2\xbd BAR", "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS", "32 BARS" };
    return juce::String (juce::CharPointer_UTF8 (labels[std::clamp (index, 0, 6)]));
}

DeckView::DeckView (juce::Colour c)
    : colour (c)
    , zoomIn ("+", theme::blue)
    , zoomOut (minusSign (), theme::blue)
{
    // Holds because paint begins by filling the whole area.
    setOpaque (true);
    zoomIn.fontHeight = zoomOut.fontHeight = theme::kFloorFontHeight;
    // A lower index shows fewer bars, so plus steps down and minus steps up.
    zoomIn.onClick = [this] { setZoom (zoom - 1); };
    zoomOut.onClick = [this] { setZoom (zoom + 1); };
    addAndMakeVisible (zoomIn);
    addAndMakeVisible (zoomOut);
}

// The callback captures this, so it is detached before the other members are destroyed.
DeckView::~DeckView () { vblank.reset (); }

void DeckView::changed ()
{
    // Counts requests from changes of state; the repaints of the running playhead go straight to
    // repaint and are not counted.
    ++repaints;
    repaint ();
}

double DeckView::now () const { return clock ? clock () : juce::Time::getMillisecondCounterHiRes (); }

double DeckView::rate () const noexcept { return peaks != nullptr ? peaks->sampleRate : 48000.0; }

double DeckView::length () const noexcept
{
    return peaks != nullptr && peaks->sampleRate > 0.0 ? (double)peaks->frames / peaks->sampleRate : 0.0;
}

double DeckView::barAt (double t) const noexcept
{
    return gridKnown && bpm > 0.0 ? (t - firstDownbeatSec) / (60.0 / bpm * 4.0) : 0.0;
}

// A time in seconds wins over the bar when a cue has both.
double DeckView::cueTime (const deck::Cue& c) const noexcept
{
    return c.seconds >= 0.0 ? c.seconds : barSeconds () * c.bar + firstDownbeatSec;
}

double DeckView::playheadSeconds () const noexcept
{
    if (playheadFrame < 0)
        return 0.0;
    double f = playheadFrame;
    // The clock runs in milliseconds, hence the 0.001: at 48000 frames a second, 10 ms after the
    // stamp adds 480 frames.
    if (framesPerSecond > 0.0)
        f += (now () - playheadStamp) * framesPerSecond * 0.001;
    const double r = rate ();
    const double t = r > 0.0 ? f / r : 0.0;
    // Running on from an old report must not pass the track's end. Without peaks the length is 0,
    // and so is the position.
    return std::clamp (t, 0.0, std::max (length (), 0.0));
}

deck::DeckSpan DeckView::span () const noexcept
{
    // Without a grid a bar counts as 2 s, so the zoom steps still work.
    const double barSpan = gridKnown && bpm > 0.0 ? barSeconds () : 2.0;
    return { getWidth (), playheadSeconds (),
        deck::DeckSpan::secondsPerPixelOf (barSpan, kZoomBars[(size_t)zoom], getWidth ()) };
}

double DeckView::xToTime (double x) const noexcept { return span ().xToTime (x); }

double DeckView::timeToX (double t) const noexcept { return span ().timeToX (t); }

// ---- Setters -----------------------------------------------------------------

void DeckView::setTrack (std::shared_ptr<const SampleData> s, std::shared_ptr<deck::Peaks> p)
{
    sample = std::move (s);
    peaks = std::move (p);
    changed ();
}

void DeckView::setGrid (double newBpm, double first, bool known)
{
    bpm = newBpm;
    firstDownbeatSec = first;
    gridKnown = known;
    changed ();
}

void DeckView::setCues (const deck::Cues& c)
{
    cues = c;
    changed ();
}

void DeckView::setReading (bool r)
{
    if (r == reading)
        return;
    reading = r;
    changed ();
}

void DeckView::setCompact (bool c)
{
    if (c == compact)
        return;
    compact = c;
    // The chips are laid out differently in compact form, and the size need not change for that,
    // so the layout is run by hand.
    resized ();
    changed ();
}

void DeckView::updateCursor ()
{
    // Editing the grid takes precedence over scrubbing, as it does in the mouse handlers.
    if (gridEdit)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (canScrub ? grabCursor() : juce::MouseCursor::NormalCursor);
}

void DeckView::setCanScrub (bool can)
{
    if (can == canScrub)
        return;
    canScrub = can;
    updateCursor ();
    changed ();
}

void DeckView::setLoop (double startBar, double bars_)
{
    if (startBar == loopStartBar && bars_ == loopBars)
        return;
    loopStartBar = startBar;
    loopBars = bars_;
    changed ();
}

void DeckView::setLoopArmed (bool armed)
{
    if (armed == loopArmed)
        return;
    loopArmed = armed;
    changed ();
}

void DeckView::setCuePoint (double seconds)
{
    // NaN never equals itself, so without the second test each repeated NaN would cause a repaint.
    const bool same = seconds == cueSec || (std::isnan (seconds) && std::isnan (cueSec));
    if (same)
        return;
    cueSec = seconds;
    changed ();
}

void DeckView::setCueHeld (bool held)
{
    if (held == cueHeld)
        return;
    cueHeld = held;
    changed ();
}

void DeckView::setPlayhead (int frame, double fps)
{
    playheadFrame = frame;
    // The stamp belongs to this frame: playheadSeconds adds the time since it, so the two must be
    // set together.
    playheadStamp = now ();
    framesPerSecond = fps > 0.0 && frame >= 0 ? fps : 0.0;
    if (framesPerSecond > 0.0)
    {
        // The display's refresh drives repaints only while the playhead moves; a stopped or hidden
        // one detaches the callback.
        if (vblank == nullptr)
            vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { repaint (); });
    }
    else
        vblank.reset ();
    changed ();
}

void DeckView::setGridEdit (bool on)
{
    if (on == gridEdit)
        return;
    gridEdit = on;
    updateCursor ();
    changed ();
}

void DeckView::setZoom (int index)
{
    index = std::clamp (index, 0, 6);
    if (index == zoom)
        return;
    zoom = index;
    // A chip that would step past either end is disabled.
    zoomIn.setEnabled (index > 0);
    zoomOut.setEnabled (index + 1 < 7);
    changed ();
}

void DeckView::setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource ghost)
{
    stemPeaks.setSource (std::move (audible), key);
    // A ghost is kept only beside audible stems, so the audible source has to be set first for
    // hasSource to give the new answer.
    ghostPeaks.setSource (stemPeaks.hasSource () ? std::move (ghost) : deck::PeakSource (), key);
    changed ();
}

// ---- Paint -------------------------------------------------------------------

void DeckView::paint (juce::Graphics& g)
{
    const int W = getWidth (), H = getHeight ();
    g.fillAll (theme::well);
    if (W < 1 || H < 1)
        return;
    const auto c = theme::adapt (colour);
    const int R = deck::rulerHeight (H);
    const int P = deck::playheadColumn (W);
    const auto sp = span ();

    // Later layers cover earlier ones: the wave lies at the bottom, then grid, cues and loop, then
    // the ruler with its tags, and the playhead over everything.
    paintWave (g, c, R, P);
    if (gridOn ())
    {
        paintGrid (g, sp, R);
        g.setColour (theme::lift (c, 0.6f));
        for (const auto& cue : cues)
            if (isSet (cue))
            {
                const int x = floorToInt (sp.timeToX (cueTime (cue)));
                if (x >= 0 && x < W)
                    g.fillRect (x, R, 1, H - R);
            }
        paintOne (g, sp, R);
        if (loopBars > 0.0)
            paintLoopBand (g, sp, R);
    }
    paintCuePoint (g, sp, R, P);
    if (gridOn () && H >= 40)
    {
        if (!compact)
            paintRuler (g, sp, R);
        // Where tags overlap the higher number is painted last and lies on top; mouseDown searches
        // in the opposite order to match.
        for (int n = 1; n <= 8; ++n)
        {
            const auto& cue = cues[(size_t)n - 1];
            if (!isSet (cue))
                continue;
            const int x = floorToInt (sp.timeToX (cueTime (cue)));
            if (x + deck::kTagWidth >= 0 && x < W)
                deck::paintCueTag (g, { x, 0, deck::kTagWidth, R - 1 }, c, n);
        }
        paintLoopLabel (g, sp, R);
    }
    if (!compact && zoomIn.isVisible ())
    {
        g.setColour (theme::text);
        g.setFont (deck::labelFont ());
        g.drawText (zoomLabel (zoom), zoomLabelBox (), juce::Justification::centredRight, false);
    }
    if (playheadFrame >= 0)
        deck::paintPlayhead (g, P, H);
}

// Draws one bar per pixel column, sorted into lists by kind and by side of the playhead so that
// each list is filled with a single colour. A column's height comes from the stems when they are
// ready, else from the samples themselves or the overview.
void DeckView::paintWave (juce::Graphics& g, juce::Colour c, int R, int P)
{
    if (peaks == nullptr)
        return;
    const int W = getWidth (), H = getHeight ();
    const int waveH = H - R;
    const float halfMax = (float)waveH * 0.46f;
    const auto sp = span ();
    const double s = sp.secondsPerPixel;
    const double t0 = sp.xToTime (0.0);
    const double r = rate ();
    const double len = length ();
    const int32_t frames = sample != nullptr ? sample->frames : 0;
    // Below 64 frames a pixel the overview's chunks are wider than a column and would show as
    // steps, so the samples are read instead. At 48 kHz and 1 ms a pixel that is 48 frames. The
    // frame counts must agree, or sample and overview could belong to different tracks.
    const bool direct = sample != nullptr && r * s < 64.0 && peaks->frames == frames;
    const bool useStems = stemPeaks.hasSource () && sample != nullptr;
    const bool useGhost = useStems && ghostPeaks.hasSource ();
    const float gain = peaks->gain;
    const float mid = (float)R + (float)waveH / 2.0f;

    for (auto& list : bars)
        list.clear ();

    // The largest absolute sample over the column's frames, read directly.
    const auto directPeak = [&] (double m)
    {
        int first = (int)std::clamp (r * std::max (m, 0.0), 0.0, (double)std::max (frames - 1, 0));
        const double endD = std::ceil (r * (m + s));
        // A column covers at least one frame, even when zoomed in so far that several columns
        // share it.
        const int end = (int)std::clamp (endD, (double)first + 1.0, (double)frames);
        const auto& left = sample->left;
        const auto& right = sample->right;
        const bool both = right.size () == left.size ();
        float most = 0.0f;
        for (int k = first; k < end; ++k)
        {
            most = std::max (most, std::abs (left[(size_t)k]));
            if (both)
                most = std::max (most, std::abs (right[(size_t)k]));
        }
        return std::min (most * gain, 1.0f);
    };

    for (int i = 0; i < W; ++i)
    {
        const double m = t0 + i * s;
        // Skips columns wholly before the start or after the end; one that only partly overlaps
        // the track is drawn.
        if (!(m + s > 0.0 && m < len))
            continue;
        const bool left = i < P;
        float a = 0.0f;
        bool main = true;
        bool fallback = true;
        if (useStems)
        {
            const double cps = r * s;
            // Columns are numbered from the track's start, not the view's left edge, so cached
            // peaks stay usable while the view scrolls. With 0.25 s a column, 3.0 s is column 12
            // wherever it appears.
            const int col = (int)std::floor (r * std::max (m, 0.0) / cps);
            float v = 0.0f;
            if (stemPeaks.get (col, cps, frames, v))
            {
                fallback = false;
                a = std::min (v * gain, 1.0f);
                float gv = 0.0f;
                // Silent ghost columns draw nothing, while the bars below keep a half height of at
                // least 1 pixel, so silence still shows as a thin line.
                if (useGhost && ghostPeaks.get (col, cps, frames, gv) && gv > 0.0f)
                {
                    const float u = std::max (std::min (gv * gain, 1.0f) * halfMax, 1.0f);
                    bars[left ? GhostLeft : GhostRight].addWithoutMerging (
                        { (float)i, mid - u, 1.0f, 2.0f * u });
                }
            }
            else
                main = false;
        }
        if (fallback)
            a = direct ? directPeak (m) : peaks->maxIn (std::max (m, 0.0), m + s);
        const float u = std::max (a * halfMax, 1.0f);
        const int list = main ? (left ? MainLeft : MainRight) : (left ? FallbackLeft : FallbackRight);
        bars[(size_t)list].addWithoutMerging ({ (float)i, mid - u, 1.0f, 2.0f * u });
    }

    // The order is that of WaveList, and the first two lists are the grey ghosts. The part already
    // played is fainter than the part to come; grid editing dims ghosts and main wave alike so
    // that the lines stand out.
    const juce::uint8 alphas[6]
        = { (juce::uint8) (gridEdit ? 102 : 153), (juce::uint8) (gridEdit ? 102 : 255), 46, 76,
              (juce::uint8) (gridEdit ? 102 : 140), (juce::uint8) (gridEdit ? 102 : 230) };
    for (size_t k = 0; k < bars.size (); ++k)
        if (!bars[k].isEmpty ())
        {
            g.setColour ((k < 2 ? theme::deckGrey : c).withAlpha (alphas[k]));
            g.fillRectList (bars[k]);
        }
}

void DeckView::paintGrid (juce::Graphics& g, const deck::DeckSpan& sp, int R)
{
    const int W = getWidth (), H = getHeight ();
    const double bar = barSeconds ();
    // Pixels per bar, which decides how fine the lines get: sixteenths need 12 pixels each (192 a
    // bar), beats 6 (24 a bar) and single bars 4, while every fourth bar is drawn at any zoom.
    const double b = bar / sp.secondsPerPixel;
    const double len = length ();
    enum
    {
        Sixteenths,
        Beats,
        Bars,
        FourBars
    };
    for (auto& list : lines)
        list.clear ();
    const auto line = [&] (double t, int kind)
    {
        const int x = floorToInt (sp.timeToX (t));
        if (x >= 0 && x < W && t >= 0.0 && t <= len && H - R > 0)
            lines[(size_t)kind].addWithoutMerging ({ x, R, 1, H - R });
    };
    const double firstBar = std::floor (barAt (sp.xToTime (0.0))) - 1.0;
    const double lastBar = std::ceil (barAt (sp.xToTime ((double)W))) + 1.0;
    // Stops before the casts and the loop when a tiny tempo, a far-off downbeat or NaN gives bar
    // numbers out of reason.
    if (!(firstBar > -1.0e9 && lastBar < 1.0e9))
        return;
    for (auto i = (int64_t)firstBar; i <= (int64_t)lastBar; ++i)
    {
        if (b / 16.0 >= 12.0)
            for (int j = 1; j <= 15; ++j)
                if (j % 4 != 0)
                    line (bar * ((double)i + j / 16.0) + firstDownbeatSec, Sixteenths);
        for (int j = 0; j < 4; ++j)
        {
            if (j != 0 && b / 4.0 < 6.0)
                continue;
            const double t = bar * ((double)i + j / 4.0) + firstDownbeatSec;
            // Bar 0 gets no line here, as paintOne draws it with its own marker.
            if (j > 0)
                line (t, Beats);
            else if (i != 0)
            {
                // The remainder in C++ takes the sign of i, so it is shifted to stay within 0 to
                // 3: bar -1 gives 3, and bar -4 gives 0 and counts as a fourth bar.
                const auto m4 = ((i % 4) + 4) % 4;
                if (m4 != 0 && b >= 4.0)
                    line (t, Bars);
                else if (m4 == 0)
                    line (t, FourBars);
            }
        }
    }
    const juce::Colour colours[4] = {
        gridEdit ? theme::blue.withAlpha ((juce::uint8)0x38) : theme::contrast.withAlpha ((juce::uint8)0x14),
        gridEdit ? theme::blue.withAlpha ((juce::uint8)0x73) : theme::contrast.withAlpha ((juce::uint8)0x29),
        gridEdit ? theme::blue.withAlpha ((juce::uint8)0xcc) : theme::contrast.withAlpha ((juce::uint8)0x6b),
        gridEdit ? theme::blue : theme::contrast.withAlpha ((juce::uint8)0xb2),
    };
    for (size_t k = 0; k < lines.size (); ++k)
        if (!lines[k].isEmpty ())
        {
            g.setColour (colours[k]);
            g.fillRectList (lines[k]);
        }
}

void DeckView::paintOne (juce::Graphics& g, const deck::DeckSpan& sp, int R)
{
    const int W = getWidth (), H = getHeight ();
    const int x = floorToInt (sp.timeToX (firstDownbeatSec));
    // The marker is wider than its line, so it is still drawn when the line itself is just outside
    // the view.
    if (x < -7 || x >= W + 7)
        return;
    g.setColour (gridEdit ? theme::blue : theme::textBright);
    g.fillRect (x, R, 1, H - R);
    const float mid = (float)x + 0.5f;
    juce::Path head;
    head.addTriangle (mid - 3.5f, (float)R, mid + 3.5f, (float)R, mid, (float)R + 6.0f);
    g.fillPath (head);
}

void DeckView::paintLoopBand (juce::Graphics& g, const deck::DeckSpan& sp, int R)
{
    const int W = getWidth (), H = getHeight ();
    const double bar = barSeconds ();
    const int x0 = floorToInt (sp.timeToX (bar * loopStartBar + firstDownbeatSec));
    const int x1 = floorToInt (sp.timeToX (bar * (loopStartBar + loopBars) + firstDownbeatSec));
    // The band is cut to the view, but the edges below use the uncut positions; otherwise a loop
    // running past the view would show a false edge at its border.
    const int a = std::max (x0, 0), b = std::min (x1, W);
    if (a < b)
    {
        g.setColour (theme::mint.withAlpha ((juce::uint8)0x29));
        g.fillRect (a, R, b - a, H - R);
        if (H >= 40)
        {
            g.setColour (theme::mint);
            g.fillRect (a, 0, b - a, R);
        }
    }
    // The end marker starts 2 pixels early so that it lies inside the loop.
    for (const int e : { x0, x1 - 2 })
    {
        g.setColour (theme::surfaceRaised);
        g.fillRect (e - 1, R, 4, H - R);
        g.setColour (theme::mint);
        g.fillRect (e, 0, 2, H);
    }
}

void DeckView::paintRuler (juce::Graphics& g, const deck::DeckSpan& sp, int R)
{
    const int W = getWidth ();
    const double bar = barSeconds ();
    const double b = bar / sp.secondsPerPixel;
    // Labels need about 24 pixels each: at 10 pixels a bar every fourth bar is labelled, giving 1,
    // 5, 9 and so on, and below 6 every sixteenth.
    const int step = b >= 24.0 ? 1 : (4.0 * b >= 24.0 ? 4 : 16);
    const double f = std::floor (barAt (sp.xToTime (0.0)));
    const double last = std::ceil (barAt (sp.xToTime ((double)W)));
    if (!(f > -1.0e9 && last < 1.0e9))
        return;
    // Labels end where the zoom label begins, or at the right edge when the chips are hidden.
    const int A = zoomIn.isVisible () ? zoomLabelBox ().getX () : W;
    int tagX[8];
    int tags = 0;
    for (const auto& cue : cues)
        if (isSet (cue))
            tagX[tags++] = floorToInt (sp.timeToX (cueTime (cue)));
    g.setColour (theme::text);
    g.setFont (deck::labelFont ());
    for (auto i = std::max ((int64_t)f - 1, (int64_t)0); i <= (int64_t)last; ++i)
    {
        if (i % step != 0)
            continue;
        // Bars count from 0 inside and from 1 on screen.
        const juce::String label ((juce::int64)i + 1);
        const int x = floorToInt (sp.timeToX (bar * (double)i + firstDownbeatSec)) + 3;
        const int w = deck::labelWidth (label) + 2;
        if (!(x + w > 0 && x < A && x + w <= A))
            continue;
        bool blocked = false;
        // A label that would touch a cue tag, with a pixel of margin, is left out whole; x - 3 is
        // the bar line the label belongs to.
        for (int k = 0; k < tags && !blocked; ++k)
            blocked = tagX[k] - 1 < x + w && x - 3 < tagX[k] + deck::kTagWidth + 1;
        if (!blocked)
            g.drawText (
                label, juce::Rectangle<int> (x, 0, w, R - 1), juce::Justification::centredLeft, false);
    }
}

void DeckView::paintLoopLabel (juce::Graphics& g, const deck::DeckSpan& sp, int R)
{
    if (!(loopBars > 0.0) || R < 1)
        return;
    const int W = getWidth ();
    const double bar = barSeconds ();
    const int x0 = floorToInt (sp.timeToX (bar * loopStartBar + firstDownbeatSec));
    const int x1 = floorToInt (sp.timeToX (bar * (loopStartBar + loopBars) + firstDownbeatSec));
    // The label is centred in the part of the loop that can be seen, with 3 pixels kept free on
    // each side, and is left out when it does not fit. A visible part from 100 to 200 leaves 94
    // pixels; a label needing 40 starts at 103 + 27 = 130.
    const int left = std::max (x0, 0) + 3;
    const int right = std::min (W, x1) - 3;
    const auto text = deck::loopLabelText (loopBars, loopArmed);
    const int need = deck::loopLabelNeed (text, loopArmed);
    if (right - left < need)
        return;
    const int tw = deck::labelWidth (text);
    const int x = left + (right - need - left) / 2;
    g.setColour (theme::onAccent);
    g.setFont (deck::labelFont (true));
    g.drawText (text, juce::Rectangle<int> (x, 0, tw + 2, R - 1), juce::Justification::centredLeft, false);
    if (loopArmed)
        theme::triangle (
            g, juce::Rectangle<float> ((float)(x + tw + 3), (float)(R - 6) / 2.0f, 6.0f, 6.0f), theme::onAccent, false);
}

void DeckView::paintCuePoint (juce::Graphics& g, const deck::DeckSpan& sp, int R, int P)
{
    // NaN and negative values both mean there is no cue point to draw.
    if (!(cueSec >= 0.0) || peaks == nullptr)
        return;
    const int W = getWidth (), H = getHeight ();
    const int x = floorToInt (sp.timeToX (cueSec));
    // While the cue is held, shades the stretch between it and the playhead, whichever of them
    // comes first.
    if (cueHeld && playheadFrame >= 0)
    {
        int a = std::min (P, x);
        if (a < 1)
            a = 0;
        const int b = std::min (std::max (x, P), W);
        if (a < b)
        {
            g.setColour (theme::amber.withAlpha ((juce::uint8)0x38));
            g.fillRect (a, R, b - a, H - R);
        }
    }
    if (x < -9 || x >= W + 9)
        return;
    const float mid = (float)x + 0.5f;
    juce::Path triangle;
    triangle.addTriangle (mid - 4.5f, (float)H, mid + 4.5f, (float)H, mid, (float)H - 6.0f);
    // The raised shade goes down first and wider, leaving an edge around the amber line and
    // triangle that sets them off from the wave.
    g.setColour (theme::surfaceRaised);
    g.fillRect (x - 1, R, 3, H - R);
    g.strokePath (triangle, juce::PathStrokeType (2.0f));
    g.setColour (theme::amber);
    g.fillRect (x, R, 1, H - R);
    g.fillPath (triangle);
}

// ---- Layout and gestures -----------------------------------------------------

void DeckView::resized ()
{
    const int W = getWidth (), H = getHeight ();
    // Narrow views, and compact ones too low for two stacked chips, hide them; the ruler and the
    // zoom label then adjust through isVisible.
    const bool visible = W >= 120 && !(compact && H <= 70);
    zoomIn.setVisible (visible);
    zoomOut.setVisible (visible);
    if (compact)
    {
        zoomIn.setBounds (W - 25, 15, 22, 16);
        zoomOut.setBounds (W - 25, 33, 22, 16);
    }
    else
    {
        zoomOut.setBounds (W - 25, 2, 22, 16);
        zoomIn.setBounds (W - 49, 2, 22, 16);
    }
}

// With a grid a click reports the bar it falls in and onSeek is not used; without one it reports
// the time.
void DeckView::seekAt (double x)
{
    const double t = std::clamp (xToTime (x), 0.0, std::max (length (), 0.0));
    if (gridKnown && bpm > 0.0)
    {
        // The small addition keeps a click exactly on a bar line from falling into the bar before
        // through rounding, as 7.9999999999 would. Clicks before the first downbeat give a
        // negative bar.
        if (onBar)
            onBar ((int)std::floor ((t - firstDownbeatSec) / (60.0 / bpm * 4.0) + 1e-9));
    }
    else if (onSeek)
        onSeek (t);
}

void DeckView::mouseDown (const juce::MouseEvent& e)
{
    downX = lastX = e.position.x;
    downSec = playheadSeconds ();
    // Cleared before the early returns, so a press that is ignored does not carry on an earlier
    // gesture.
    dragCue = -1;
    scrubbed = gridDragged = false;
    if (e.mods.isRightButtonDown () || reading)
        return;
    if (gridKnown && bpm > 0.0 && e.position.y < (float)deck::rulerHeight (getHeight ()))
    {
        const auto sp = span ();
        const int mx = (int)std::floor (e.position.x);
        for (int i = 7; i >= 0; --i)
        {
            const auto& cue = cues[(size_t)i];
            if (!isSet (cue))
                continue;
            const int xc = floorToInt (sp.timeToX (cueTime (cue)));
            // The hit area starts 2 pixels left of the tag, so a press close to the cue's line
            // still takes hold of it.
            if (xc - 2 <= mx && mx < xc + 16)
            {
                dragCue = i;
                return;
            }
        }
    }
    // In these modes the press may become a drag, so mouseUp decides whether it was a click.
    if (gridEdit || canScrub)
        return;
    seekAt (e.position.x);
}

void DeckView::mouseDrag (const juce::MouseEvent& e)
{
    if (reading)
        return;
    const float x = e.position.x;
    if (dragCue >= 0)
    {
        auto& cue = cues[(size_t)dragCue];
        // The bar is limited before rounding so it fits the integer, and never goes below 0; a
        // pointer at bar 7.6 gives 8. The callback runs only when the bar changes, not on every
        // move.
        const auto bar = (int)std::max (std::lround (std::clamp (barAt (xToTime (x)), -1.0e9, 1.0e9)), 0L);
        if (bar != cue.bar)
        {
            cue.bar = bar;
            if (onCueMoved)
                onCueMoved (dragCue, bar);
            changed ();
        }
        return;
    }
    if (gridEdit)
    {
        if (!gridDragged)
        {
            // Moves under 3 pixels still count as a click, so an unsteady hand does not shift the
            // grid.
            if (std::abs (x - downX) < 3.0f)
                return;
            gridDragged = true;
        }
        // Nudges are steps since the last event, unlike the scrub below. As lastX still holds the
        // press position at first, the 3 pixels of threshold are part of the first step.
        const float dx = x - lastX;
        lastX = x;
        const double d = span ().secondsPerPixel * dx;
        if (onNudgeGrid && d != 0.0)
            onNudgeGrid (d);
        return;
    }
    if (!canScrub || playheadFrame < 0)
        return;
    if (!scrubbed)
    {
        if (std::abs (x - downX) < 3.0f)
            return;
        scrubbed = true;
    }
    // Measured from the position at the press, so rounding and playback do not add up over the
    // drag. The track follows the pointer: 50 pixels to the right at 0.02 s a pixel goes from 10 s
    // back to 9 s.
    if (onScrub)
        onScrub (
            std::clamp (downSec - span ().secondsPerPixel * (x - downX), 0.0, std::max (length (), 0.0)));
}

void DeckView::mouseUp (const juce::MouseEvent& e)
{
    const bool still = !e.mouseWasDraggedSinceMouseDown ();
    const bool right = e.mods.isRightButtonDown ();
    // A click without a drag places the first beat while the grid is edited, sent as a frame: 1.5
    // s at 48 kHz is 72000. Otherwise it seeks, but only in a view that scrubs, as the others
    // already did so on the press.
    if (gridEdit)
    {
        if (dragCue < 0 && !gridDragged && !reading && !right && still)
        {
            const double t = std::clamp (xToTime (e.position.x), 0.0, std::max (length (), 0.0));
            if (onSetOne)
                onSetOne ((int)std::lround (rate () * t));
        }
    }
    else if (canScrub && dragCue < 0 && !scrubbed && !reading && !right && still)
        seekAt (e.position.x);
    dragCue = -1;
    scrubbed = gridDragged = false;
}

void DeckView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (reading || peaks == nullptr)
        return;
    const double t = now ();
    // A pause of more than 300 ms starts a new gesture, so leftovers of an earlier scroll do not
    // count.
    if (t - wheelStamp > 300.0)
        wheelSum = 0.0f;
    wheelStamp = t;
    const float sign = wheel.isReversed ? -1.0f : 1.0f;
    const float dx = wheel.deltaX * sign, dy = wheel.deltaY * sign;
    // The larger direction wins: vertical movement zooms, horizontal movement scrubs by 256 pixels
    // for a delta of 1.
    if (std::abs (dx) <= std::abs (dy))
    {
        // Trackpads send many small deltas, so they are added up: three of 0.05 pass 0.12 and zoom
        // one step. A single large delta also gives just one step, as the sum starts again at 0.
        wheelSum += dy;
        if (std::abs (wheelSum) >= 0.12f)
        {
            setZoom (wheelSum > 0.0f ? zoom - 1 : zoom + 1);
            wheelSum = 0.0f;
        }
    }
    else if (canScrub && playheadFrame >= 0 && onScrub)
        onScrub (std::clamp (
            playheadSeconds () - span ().secondsPerPixel * dx * 256.0, 0.0, std::max (length (), 0.0)));
}

void DeckView::mouseMagnify (const juce::MouseEvent&, float k)
{
    // Keeps zero, negative values and NaN away from the logarithm, which would spoil the sum for
    // good.
    if (!(k > 0.0f))
        return;
    // Scale factors multiply, so their logarithms add: two pinches of 1.1 give about 0.19, enough
    // for one step in, and a factor below 1 counts towards a step out.
    pinchSum += std::log (k);
    if (std::abs (pinchSum) >= 0.18f)
    {
        setZoom (pinchSum > 0.0f ? zoom - 1 : zoom + 1);
        pinchSum = 0.0f;
    }
}
} // namespace kobu::ui
