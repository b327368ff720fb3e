// The edit window's roll: the roll loop and the view state that the toolbar
// drives, the ruler over the notes, and the mouse, keys and painting of the
// roll around the editing core. Every change is committed at once as a new
// pattern for the player's part or fill ring.

#include "EditWindow.h"

#include "common/KeyPresses.h"
#include "look/Theme.h"

#include "kobu/PlayerState.h"
#include "kobu/harmony/KitPads.h"
#include "look/GrabCursor.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kKeyInset = 8; // the key cells start this far right of the roll's edge
// Must match the height that rulerArea gives, since the hit tests and the painting of the band use
// this constant.
constexpr int kRulerHeight = 14;
constexpr int kEdgeZone = 6; // pixels around a ruler edge that grab it
constexpr double kZoomStep = 1.6;
// The two limits are 43 apart, the divisor that syncViewFaders uses for the rows fader.
constexpr int kFewestRows = 6, kMostRows = 49; // rows shown

struct GridStep
{
    double beats;
    const char* label;
};
// cycleGrid steps through this in the order written, which is not by length: the triplet of 1/3
// beat follows 1/16. The second entry is also the fallback for an unlisted grid.
constexpr GridStep kGridCycle[] = {
    { 1.0, "1/4" }, { 0.5, "1/8" }, { 0.25, "1/16" }, { 1.0 / 3.0, "1/8T" }, { 0.125, "1/32" },
};
} // namespace

// Settings for the editing core as this window uses it; fields not named here keep the defaults of
// RollRules.
RollRules EditWindow::rollRules () noexcept
{
    RollRules r;
    r.undoDepth = 64;
    r.resizeReach = 5; // less than 6 pixels from the end
    r.bandTakesTouching = true;
    r.writeGrows = false;
    r.emptyMoveCommits = true;
    r.moveRevealsLead = true;
    return r;
}

// Moves or resizes the roll loop, in beats. Both values are rounded to whole beats and kept as
// hundredths of a bar of four beats, so a length of 6.4 becomes 6 beats, stored as 150. The fill
// ring has no such loop and is left alone.
void EditWindow::setRegion (double start, double length)
{
    if (player == nullptr || fillShown)
        return;
    auto& view = editor.view;
    const double beats = std::max (1.0, std::round (length));
    // One beat is 25 hundredths of a bar, so the limits 25 and 3200 stand for 1 and 128 beats.
    const int lengthH = (int) std::clamp (std::llround (beats * 0.25 * 100.0), 25LL, 3200LL);
    const double newLength = lengthH / 100.0 * 4.0;
    // The start may go past the canvas, up to three loop lengths: a 4-beat loop on an 8-beat
    // canvas can start as late as beat 12.
    const double startBeats = std::clamp (
        std::round (start), 0.0, std::max (0.0, std::max (canvasLength () - newLength, 3.0 * newLength)));
    const int startH = (int) std::llround (startBeats * 0.25 * 100.0);
    // A drag calls this on every mouse move, and many moves round to the same beats. Without this
    // check each of them would commit the pattern again.
    if (lengthH == syncedLength && startH == syncedStart)
        return;
    view.length = newLength;
    view.loopStartBeats = startH / 100.0 * 4.0;
    // Remembered so that fitToPart finds nothing new once the player reports these same values.
    syncedLength = lengthH;
    syncedStart = startH;
    editor.clampView ();
    // Written into the player once the part that goes with it is in.
    pendingLoopLength = lengthH;
    pendingLoopStart = startH;
    commit (editor.noteList (), false);
    if (onRollLoopChanged)
        onRollLoopChanged ();
    repaintWindow ();
}

// Brings the view in line with the player's roll loop when it differs from the values last synced.
// A stored length above 0 is the part's own loop; otherwise the loop starts at 0 and its length is
// taken from the notes.
void EditWindow::fitToPart (bool recommit)
{
    if (player == nullptr || fillShown)
        return;
    const auto loop = player->rollLoop ();
    if (loop.seqLengthBarsX100 == syncedLength && loop.loopStartBarsX100 == syncedStart)
        return;
    syncedLength = loop.seqLengthBarsX100;
    syncedStart = loop.loopStartBarsX100;
    auto& view = editor.view;
    const bool ownLoop = loop.seqLengthBarsX100 > 0;
    const double newStart = ownLoop ? loop.startBeats () : 0.0;
    const double newLength
        = ownLoop ? loop.seqLengthBarsX100 / 100.0 * 4.0 : patternLengthBeats (editor.noteList ());
    // The synced values are already updated, so a loop that only looks different, such as one
    // equal to the length of the notes, costs neither a commit nor a repaint.
    if (std::abs (newStart - view.loopStartBeats) < 1e-9 && std::abs (newLength - view.length) < 1e-9)
        return;
    view.loopStartBeats = newStart;
    view.length = newLength;
    editor.clampView ();
    if (recommit && ! ownLoop)
        commit (editor.noteList (), false);
    repaintWindow ();
}

// Lengthens the loop to cover the notes, and never shortens it. A part with its own loop length
// keeps it. There is no commit or repaint here, so both are left to the caller.
void EditWindow::growRegionToNotes ()
{
    if (player == nullptr || fillShown || player->seqLengthBarsX100.load () > 0)
        return;
    editor.view.length = std::max (editor.view.length, patternLengthBeats (editor.noteList ()));
    editor.clampView ();
}

// Maps the fader's 0 to 1 onto the zoom range by equal ratios, so each bit of travel feels alike.
// With a range of 1 to 16, the middle gives 4. syncViewFaders holds the inverse, and the two must
// change together.
double EditWindow::faderToZoom (float value) const noexcept
{
    const double lo = minZoom ();
    return lo * std::pow (maxZoom () / lo, (double) std::clamp (value, 0.0f, 1.0f));
}

void EditWindow::setZoom (double z)
{
    auto& view = editor.view;
    // The zoom is clamped before the scroll is worked out, since the scroll depends on the zoom
    // really in use. For a loop from beat 4, 16 beats long, zoom 4 shows 4 beats from 4 + 8 - 2 =
    // 10.
    view.zoom = std::clamp (z, minZoom (), maxZoom ());
    // The middle of the roll loop stays in the middle of the view.
    view.scrollBeats = view.loopStartBeats + view.length * 0.5 - view.length / view.zoom * 0.5;
    editor.clampView ();
    repaintWindow ();
}

// Zooms while the beat under the pixel x stays where it is, except where clampView has to shift
// the view at its ends.
void EditWindow::zoomAround (double z, int x)
{
    auto& view = editor.view;
    const auto area = noteBox ();
    // Has to be read before the zoom changes, because the same pixel stands for another beat
    // afterwards.
    const double beat = beatAt (x);
    view.zoom = std::clamp (z, minZoom (), maxZoom ());
    // With x a quarter of the way across, a beat of 6 and a new span of 8 beats, the view starts
    // at 6 - 0.25 * 8 = 4. The floor of 1 avoids dividing by the width of an empty note area.
    const double share = (x - area.getX ()) / (double) std::max (1, area.getWidth ());
    view.scrollBeats = beat - share * (view.length / view.zoom);
    editor.clampView ();
    repaintWindow ();
}

// Shows delta more rows, or fewer when it is negative, within 6 to 49. Kit rows keep their fixed
// number.
void EditWindow::changeVisibleRows (int delta)
{
    auto& view = editor.view;
    if (view.kitRows)
        return;
    const int old = view.visibleRows;
    view.visibleRows = std::clamp (view.visibleRows + delta, kFewestRows, kMostRows);
    if (view.visibleRows == old)
        return;
    // Half of the change goes below, so the middle row holds its place: from 17 to 29 rows the
    // view moves down by 6. The clamped count is used, not delta, as the limits may have cut the
    // change short.
    scrollRows ((old - view.visibleRows) / 2);
    syncViewFaders ();
    repaintWindow ();
}

void EditWindow::resetRows ()
{
    auto& view = editor.view;
    int visible, lo, hi;
    if (view.kitRows)
    {
        visible = 8;
        lo = view.lowestRow ();
        hi = view.highestRow ();
    }
    else if (view.namedRows)
    {
        visible = std::clamp (view.rowCount, kFewestRows, kMostRows);
        lo = 0;
        hi = view.highestRow ();
    }
    else
    {
        visible = 17;
        lo = -36;
        hi = 36;
    }
    // The first row is the lowest one shown. The view would start at the top of the range, but the
    // cap pulls it down so that row 0 is in view: with 17 rows up to 36, row 20 is capped to -2
    // and rows -2 to 14 show.
    const int first = std::min (std::max (lo, hi - visible + 1), view.namedRows ? 0 : -2);
    if (visible == view.visibleRows && first == view.firstRow)
        return;
    view.visibleRows = visible;
    view.firstRow = first;
    syncViewFaders ();
    repaintWindow ();
}

// Sets both faders from the view after it was changed by other means. It does nothing while
// viewFaderGuard is set or before the faders exist.
void EditWindow::syncViewFaders ()
{
    if (viewFaderGuard || viewFader == nullptr || rowsFader == nullptr)
        return;
    const double lo = minZoom ();
    // The small floors keep the logarithm finite and the divisor above zero when the largest zoom
    // equals the smallest.
    const double v
        = std::log (std::max (1e-9, editor.view.zoom / lo)) / std::log (std::max (1.000000001, maxZoom () / lo));
    viewFader->setValue ((float) std::clamp (v, 0.0, 1.0), false);
    // Fewer rows put the fader higher: 49 rows give 0, 6 rows give 1 and 17 rows give 32 / 43,
    // about 0.74.
    rowsFader->setValue ((float) ((kMostRows - editor.view.visibleRows) / 43.0), false);
    viewFader->repaint ();
    rowsFader->repaint ();
}

void EditWindow::cycleGrid ()
{
    constexpr int n = (int) std::size (kGridCycle);
    int next = -1;
    // Compared with a tolerance because a third of a beat has no exact binary value. After the
    // last entry the cycle wraps to 1/4; with no match next stays -1 and 1/8 is chosen.
    for (int i = 0; i < n; ++i)
        if (std::abs (kGridCycle[i].beats - editor.view.gridBeats) < 1e-9)
            next = (i + 1) % n;
    const auto& step = next < 0 ? kGridCycle[1] : kGridCycle[next];
    editor.view.gridBeats = step.beats;
    gridPill->setText (step.label);
    repaintWindow ();
}

// ---- The roll's geometry -----------------------------------------------------

juce::Rectangle<int> EditWindow::rollBox () const noexcept
{
    // Worked out anew from the window's size and page at each call, so that mouse handling and
    // painting share one geometry.
    const auto split = currentSplit ();
    return rollArea (getWidth (), getHeight (), split, sidePanelWidth (getWidth (), page == Roll, split.on));
}

juce::Rectangle<int> EditWindow::noteBox () const noexcept { return noteArea (rollBox (), keyColumnWidth ()); }

juce::Rectangle<int> EditWindow::rulerBox () const noexcept { return rulerArea (rollBox (), keyColumnWidth ()); }

bool EditWindow::rollOnScreen () const noexcept { return page == Roll || currentSplit ().on; }

// Names the part of the ruler at x: 5 is the loop's start edge, 6 its end edge, 7 the band between
// them and 0 none of these. rulerDrag and rulerHover hold the same numbers.
int EditWindow::rulerZone (int x) const noexcept
{
    if (fillShown)
        return 0;
    const auto& view = editor.view;
    const int x0 = xOfBeat (view.loopStartBeats), x1 = xOfBeat (view.loopStartBeats + view.length);
    // The start edge is tested first, so it wins where a short loop brings both edges within
    // reach.
    if (std::abs (x - x0) <= kEdgeZone)
        return 5;
    if (std::abs (x - x1) <= kEdgeZone)
        return 6;
    return x > x0 && x < x1 ? 7 : 0;
}

// ---- Mouse -------------------------------------------------------------------

void EditWindow::mouseDown (const juce::MouseEvent& e)
{
    editor.stopAudition ();
    if (player == nullptr)
        return;
    const auto p = e.getPosition ();
    // On the sample page the roll exists only with the split. A press inside it turns to the roll
    // page and then counts as a normal press there, so one click both switches and edits.
    if (page == Sample)
    {
        if (! currentSplit ().on)
            return;
        if (rollBox ().contains (p))
            setView (Roll);
    }
    // Measured after the possible page switch, since rollBox depends on the page.
    const auto roll = rollBox ();
    const auto ruler = rulerBox ();
    if (p.x >= ruler.getX () && p.x < ruler.getRight () && p.y >= roll.getY () && p.y < roll.getY () + kRulerHeight)
    {
        auto& view = editor.view;
        grabKeyboardFocus ();
        // The zone is fixed at the press, so the drag keeps its meaning wherever the pointer goes.
        // Zone 0 still ends here, and a press on the ruler never reaches the notes.
        rulerDrag = rulerZone (p.x);
        // The distance from the loop's start to the pointer keeps the band from jumping when it is
        // moved. A loop at beat 4 grabbed at 6.5 stores 2.5, and with the pointer at 9.5 its start
        // becomes 7.
        rulerGrab = beatAt (p.x) - view.loopStartBeats;
        if (rulerDrag != 0)
        {
            // Span and canvas are recorded as they are at the press, before the drag begins to
            // change the loop's length that the span is derived from.
            view.lockedSpan = view.span ();
            view.dragExtent = canvasLength ();
        }
        repaintWindow ();
        return;
    }
    editor.mouseDown (e);
}

void EditWindow::mouseDrag (const juce::MouseEvent& e)
{
    const auto& view = editor.view;
    const int x = e.getPosition ().x;
    switch (rulerDrag)
    {
        case 5:
        {
            const double end = view.loopStartBeats + view.length;
            // The start can come no closer than one beat to the end. With the end at 8, a pointer
            // at 2.4 passes start 2.4 and length 5.6, which setRegion rounds to 2 and 6.
            const double b = std::min (beatAt (x), end - 1.0);
            setRegion (b, end - b);
            return;
        }
        case 6:
            setRegion (view.loopStartBeats, std::max (1.0, beatAt (x) - view.loopStartBeats));
            return;
        case 7:
            setRegion (beatAt (x) - rulerGrab, view.length);
            return;
        default:
            editor.mouseDrag (e);
    }
}

void EditWindow::mouseUp (const juce::MouseEvent& e)
{
    // The editor is told of the release even after a ruler drag, although it got no press for that
    // one.
    rulerDrag = 0;
    editor.mouseUp (e);
}

void EditWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    editor.stopAudition ();
    if (player != nullptr && rollOnScreen ())
        editor.mouseDoubleClick (e);
}

void EditWindow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (page == Sample && ! (currentSplit ().on && rollBox ().contains (e.getPosition ())))
        return;
    const double zoom = editor.view.zoom;
    if (e.mods.isCommandDown () || e.mods.isAltDown ())
    {
        // Only the wheel's direction counts, one zoom step per event. A movement too small to have
        // a direction is dropped and does not turn into scrolling.
        if (std::abs (wheel.deltaY) > 1e-6f)
            zoomAround (wheel.deltaY > 0.0f ? zoom * kZoomStep : zoom / kZoomStep, e.getPosition ().x);
        return;
    }
    float across = wheel.deltaX, down = wheel.deltaY;
    if (e.mods.isShiftDown ())
    {
        down = 0.0f;
        // Shift turns the wheel sideways. Some systems already swap the axes themselves, and then
        // deltaX holds the movement and is kept.
        if (wheel.deltaX == 0.0f)
            across = wheel.deltaY;
    }
    // The stronger axis wins, so a slightly slanted swipe does not scroll both ways.
    if (std::abs (across) > std::abs (down))
    {
        scrollBy (-editor.view.span () * across);
        return;
    }
    // A row takes 0.1 of wheel travel, and what is left over waits for the next event. Three
    // events of 0.04 give 0, 0 and then 1 row, with about 0.02 kept; without the carry, fine
    // trackpad movement would never scroll.
    wheelCarry = std::clamp (wheelCarry + down, -10.0f, 10.0f);
    const int steps = (int) (wheelCarry / 0.1f);
    if (steps == 0)
        return;
    wheelCarry -= (float) steps * 0.1f;
    scrollRows (steps);
}

void EditWindow::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (page == Sample && ! (currentSplit ().on && rollBox ().contains (e.getPosition ())))
        return;
    // A scale that is not a number would pass through std::clamp unchanged and spoil the zoom and
    // scroll, so it is refused here.
    if (std::isfinite (scaleFactor) && scaleFactor > 0.0f)
        zoomAround (scaleFactor * editor.view.zoom, e.getPosition ().x);
}

void EditWindow::setRulerHover (int zone)
{
    // Mouse moves arrive constantly; the cursor and the ruler strip are touched only when the zone
    // changes.
    if (zone == rulerHover)
        return;
    rulerHover = zone;
    setMouseCursor (zone == 5 || zone == 6 ? juce::MouseCursor::LeftRightResizeCursor
                    : zone == 7            ? grabCursor()
                                           : juce::MouseCursor::NormalCursor);
    const auto ruler = rulerBox ();
    repaint (ruler.withHeight (kRulerHeight));
}

void EditWindow::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    const auto ruler = rulerBox ();
    const bool overRuler = rollOnScreen () && p.x >= ruler.getX () && p.x < ruler.getRight ()
        && p.y >= ruler.getY () && p.y < ruler.getY () + kRulerHeight;
    setRulerHover (overRuler ? rulerZone (p.x) : 0);
}

void EditWindow::mouseExit (const juce::MouseEvent&) { setRulerHover (0); }

// ---- Keys --------------------------------------------------------------------

bool EditWindow::keyPressed (const juce::KeyPress& key)
{
    // The split may show the roll on the sample page too, but its keys work only once the roll
    // page is active.
    if (page != Roll)
        return false;
    if (editor.keyPressed (key))
        return true;
    // Nothing is selected from here on.
    const auto mods = key.getModifiers ();
    const bool command = mods.isCommandDown (), shift = mods.isShiftDown ();
    const int code = key.getKeyCode ();
    const auto typed = key.getTextCharacter ();
    // Folded to upper case so that S and G work with or without shift or caps lock.
    const int letter = (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    const bool leftOrRight = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    const bool upOrDown = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    const int sideways = code == juce::KeyPress::rightKey ? 1 : -1;
    const int upwards = code == juce::KeyPress::upKey ? 1 : -1;
    auto& view = editor.view;

    // Swallowed here, or these keys would go on to the plain arrow handling below and scroll the
    // view.
    if (command && (leftOrRight || upOrDown))
        return true; // the selection's moves, with nothing to move
    if (! command && letter == 'S')
    {
        view.snap = ! view.snap;
        snapPill->setActive (view.snap);
        return true;
    }
    if (! command && letter == 'G')
    {
        cycleGrid ();
        return true;
    }
    // Both the key code and the typed character are tested, as keyboard layouts place these signs
    // on different keys. Plain plus shows 12 rows fewer, which makes the rows taller.
    if (code == '+' || code == '=' || typed == '+' || typed == '=')
    {
        if (command)
            setZoom (view.zoom * kZoomStep);
        else
            changeVisibleRows (-12);
        return true;
    }
    if (code == '-' || code == '_' || typed == '-' || typed == '_')
    {
        if (command)
            setZoom (view.zoom / kZoomStep);
        else
            changeVisibleRows (12);
        return true;
    }
    if (leftOrRight)
    {
        // One bar of four beats, or with shift everything in view at once.
        scrollBy (sideways * (shift ? view.span () : 4.0));
        return true;
    }
    if (upOrDown)
    {
        if (shift)
            scrollRows (upwards * 12);
        else
            changeVisibleRows (-upwards * 12);
        return true;
    }
    // Without an onClose handler, Escape counts as unhandled and is passed on.
    if (code == juce::KeyPress::escapeKey && onClose)
    {
        onClose ();
        return true;
    }
    return false;
}

// ---- Painting ----------------------------------------------------------------

void EditWindow::paintRows (juce::Graphics& g, juce::Rectangle<int> roll, juce::Rectangle<int> area)
{
    const auto& view = editor.view;
    const int rows = std::max (1, view.visibleRows);
    const int keyX = roll.getX () + kKeyInset;
    const int keyW = view.keyWidth ();
    // The keys are named only where every row holds a name; a C too low for
    // its name carries a mark at the right of its key instead.
    const bool named = view.rowsHoldNames ();
    for (int i = 0; i < rows; ++i)
    {
        // Rows are painted from the top down, while firstRow is the lowest: with firstRow -2 and
        // 17 rows, i = 0 is row 14 and i = 16 is row -2.
        const int v = view.firstRow + rows - 1 - i;
        // The height is taken from the next row's top, so uneven rounding leaves no gap or overlap
        // between bands.
        const int top = rowTop (i), h = std::max (1, rowTop (i + 1) - top);
        const juce::Rectangle<int> band (area.getX (), top, area.getWidth (), h);
        const juce::Rectangle<int> key (keyX, top, keyW, std::max (1, h - 1));
        bool strongLine;
        if (view.namedRows)
        {
            const bool even = (v & 1) == 0;
            const bool beyond = v >= view.rowCount;
            g.setColour (even ? theme::surfaceRaised : theme::well);
            g.fillRect (band);
            if (beyond)
            {
                g.setColour (theme::well.withAlpha (0.6f));
                g.fillRect (band);
            }
            g.setColour ((even ? theme::keyWhite : theme::keyBlack).withAlpha (beyond ? 0.35f : 1.0f));
            g.fillRect (key);
            const auto ink = even ? theme::keyBlack : theme::keyWhite;
            if (view.kitRows && v >= 0 && v < library::kKitPadCount)
            {
                if (named)
                {
                    g.setColour (ink);
                    g.setFont (RollGeometry::keyNameFont (true));
                    g.drawText (juce::String (library::kKitPads[(size_t) v].name).toUpperCase (), key,
                        juce::Justification::centred, false);
                }
            }
            else if (named)
            {
                g.setColour (ink.withAlpha (beyond ? 0.4f : 1.0f));
                g.setFont (RollGeometry::keyNameFont (false));
                g.drawText (juce::String (v + 1), key, juce::Justification::centred, true);
            }
            // The line lies on the row's top edge, so marking rows 3, 7, 11 and so on closes
            // groups of four. The added 4 keeps the remainder positive for rows below 0.
            strongLine = ((v % 4) + 4) % 4 == 3;
        }
        else
        {
            const bool black = isBlackKey (v);
            g.setColour (black ? theme::well : theme::surfaceRaised);
            g.fillRect (band);
            g.setColour (v == 0                ? theme::red
                         : v == 12 || v == -12 ? theme::blue
                         : black               ? theme::keyBlack
                                               : theme::keyWhite);
            g.fillRect (key);
            // C++ remainders take the sign of the dividend, so row -1 gives -1 and the added 12
            // turns that into 11.
            const int pc = ((v % 12) + 12) % 12;
            if (pc == 0)
            {
                g.setColour (theme::keyBlack);
                if (named)
                {
                    g.setFont (RollGeometry::keyNameFont (false));
                    g.drawText (noteName (v), key, juce::Justification::centred, false);
                }
                else
                    g.fillRect (key.withTrimmedLeft (key.getWidth () - RollGeometry::kOctaveMark));
            }
            // The top edge of row 11 is where the next octave begins, so the strong line falls
            // between octaves.
            strongLine = pc == 11;
        }
        g.setColour (strongLine ? theme::rollRowStrong : theme::rollRow);
        g.fillRect (area.getX (), top, area.getWidth (), 1);
    }
}

void EditWindow::paintRuler (juce::Graphics& g, juce::Rectangle<int> roll, juce::Rectangle<int> area)
{
    const auto& view = editor.view;
    const auto ruler = rulerArea (roll, keyColumnWidth ());
    juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (ruler);
    // The loop's band is the ruler's height, so its length reads at the floor.
    const int y = roll.getY () + 1, band = kRulerHeight - 1;
    g.setColour (theme::well);
    g.fillRect (area.getX (), y, area.getWidth (), band);
    const int x0 = xOfBeat (view.loopStartBeats);
    // A loop squeezed to almost nothing still shows as a band 3 pixels wide, the width of one
    // handle.
    const int x1 = std::max (x0 + 3, xOfBeat (view.loopStartBeats + view.length));
    const bool lively = rulerHover != 0 || rulerDrag != 0;
    g.setColour (theme::adapt (colour).withAlpha (lively ? 0.72f : 0.52f));
    g.fillRect (x0, y, x1 - x0, band);
    const auto& lengthFont = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    const auto length = barsText (view.length / 4.0);
    // The length is written only if it fits with 6 pixels to spare on either side, so it keeps
    // clear of the handles.
    if (x1 - x0 >= (int) theme::textWidth (lengthFont, length) + 12)
    {
        g.setColour (theme::onAccent);
        g.setFont (lengthFont);
        g.drawText (length, juce::Rectangle<int> (x0, y, x1 - x0, band), juce::Justification::centred, false);
    }
    auto handle = [&] (int x, int zone) {
        const bool lit = rulerHover == zone || rulerDrag == zone;
        g.setColour (lit ? theme::contrast : theme::textBright.withAlpha ((juce::uint8) 0xB8));
        g.fillRect (x, y - 1, 3, band + 2);
    };
    handle (x0, 5);
    // Drawn back from the end by its own width, so the handle stays inside the band.
    handle (x1 - 3, 6);
}

void EditWindow::paintRoll (juce::Graphics& g, juce::Rectangle<int> roll)
{
    const auto& view = editor.view;
    const auto area = noteArea (roll, keyColumnWidth ());
    g.setColour (theme::well);
    g.fillRect (area);
    // The rows and the ruler come before the clip below, because the keys lie left of the note
    // area and the ruler above it. Later layers cover earlier ones: grid, shade, notes, playhead,
    // selection band.
    paintRows (g, roll, area);
    paintRuler (g, roll, area);

    juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (area);
    // Lines stop at the canvas's end even when the view reaches beyond it.
    gridLines = view.forEachGridLine (std::min (canvasLength (), view.scrollBeats + view.span ()), area.getWidth (),
        [&] (const RollGeometry::GridLine& line) {
            g.setColour (!line.onBeat ? theme::rollStep : line.bar ? theme::rollBar : theme::rollBeat);
            g.fillRect (xOfBeat (line.beat), area.getY (), 1, area.getHeight ());
        });

    // Outside the roll loop is shaded, its edges in the strip colour.
    const int x0 = xOfBeat (view.loopStartBeats), x1 = xOfBeat (view.loopStartBeats + view.length);
    g.setColour (theme::shade.withAlpha ((juce::uint8) 107));
    // A loop edge left of the view would give a negative width, hence the test; an edge far to the
    // right is cut by the clip.
    if (x0 > area.getX ())
        g.fillRect (area.getX (), area.getY (), x0 - area.getX (), area.getHeight ());
    if (x1 < area.getRight ())
        g.fillRect (x1, area.getY (), area.getRight () - x1, area.getHeight ());
    g.setColour (theme::adapt (colour).withAlpha ((juce::uint8) 191));
    g.fillRect (x0, area.getY (), 1, area.getHeight ());
    g.fillRect (x1, area.getY (), 1, area.getHeight ());

    const auto hue = theme::adapt (colour);
    NoteLook look;
    look.fill = look.selectedFill = hue;
    look.outline = (theme::mode == 1 ? hue.darker (0.4f) : hue.brighter (0.4f)).withAlpha (0.8f);
    look.selectedOutline = theme::textBright;
    look.selectedOutlineWidth = 2;
    editor.paintNotes (g, look, takeNotes);

    const double head = fillShown ? fillPlayhead : partPlayhead;
    // A negative position means there is no playhead to draw.
    if (head >= 0.0)
    {
        g.setColour (theme::orange);
        g.fillRect (xOfBeat (head), area.getY (), 1, area.getHeight ());
    }
    if (const auto band = editor.band ())
    {
        // Cut to the note area before drawing, so the outline closes along the area's edge;
        // clipping alone would leave that side open.
        const auto shown = band->getIntersection (area);
        g.setColour (theme::textBright.withAlpha ((juce::uint8) 26));
        g.fillRect (shown);
        g.setColour (theme::textBright.withAlpha ((juce::uint8) 166));
        g.drawRect (shown, 1);
    }
    if (editor.noteList ().empty ())
    {
        // Static, so the text is put together at the first empty roll and reused on later
        // repaints.
        static const juce::String hint = juce::StringArray { "click to write a note", "drag to select",
            "double-click to delete", "drag its right edge for length",
            juce::String (modifierName (Modifier::option)) + "-drag to copy",
            juce::String (modifierName (Modifier::command)) + "+" + modifierName (Modifier::option)
                + "-drag for velocity" }
                                             .joinIntoString (juce::String::fromUTF8 ("  \xc2\xb7  "));
        g.setColour (theme::textDim);
        g.setFont (theme::font (theme::kFloorFontHeight));
        g.drawFittedText (hint, area.reduced (8, 0), juce::Justification::centred, 3);
    }
}
} // namespace kobu::ui
