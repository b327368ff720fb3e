// The edit window's roll: its note sets, the roll loop and the view state
// that the toolbar drives. Every change is committed at once as a new
// pattern for the player's part or fill ring.

#include "EditWindow.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kUndoDepth = 64;

struct GridStep
{
    double beats;
    const char* label;
};
constexpr GridStep kGridCycle[] = {
    { 1.0, "1/4" }, { 0.5, "1/8" }, { 0.25, "1/16" }, { 1.0 / 3.0, "1/8T" }, { 0.125, "1/32" },
};

int lowestRow (bool named) noexcept { return named ? 0 : -36; }
int highestRow (bool named, int count) noexcept { return named ? std::max (5, count - 1) : 36; }
} // namespace

void EditWindow::commit (const std::vector<Note>& list, bool fill)
{
    if (player == nullptr)
        return;
    auto pattern = std::make_shared<Pattern> ();
    pattern->notes = list;
    pattern->lengthBeats = fill ? 4.0 : regionLength;
    (fill ? pendingFill : pendingPart) = std::move (pattern);
    flushPatterns ();
    if (fill)
    {
        if (onFillNotes)
            onFillNotes (list);
    }
    else if (onPartNotes)
        onPartNotes (list);
}

void EditWindow::pushUndo ()
{
    dropQuantiseSnapshot ();
    undoStack.push_back (notes);
    if ((int) undoStack.size () > kUndoDepth)
        undoStack.erase (undoStack.begin ());
}

void EditWindow::dropQuantiseSnapshot ()
{
    quantiseSnapshot.clear ();
    if (quantFader != nullptr && quantFader->value != 0.0f)
    {
        quantFader->setValue (0.0f, false);
        quantFader->repaint ();
    }
}

void EditWindow::beginQuantise ()
{
    if (! quantiseSnapshot.empty () || notes.empty ())
        return;
    pushUndo ();
    for (int i = 0; i < (int) notes.size (); ++i)
        if (selection.empty () || selection.count (i) > 0)
            quantiseSnapshot.emplace_back (i, notes[(size_t) i].start);
}

void EditWindow::quantise (float strength)
{
    if (quantiseSnapshot.empty ())
        return;
    const bool ownLoop = player != nullptr && player->seqLengthBarsX100.load () > 0;
    noteops::quantiseStarts (notes, quantiseSnapshot, strength, gridStep, ownLoop ? canvasLength () : regionLength);
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::selectAll ()
{
    dropQuantiseSnapshot ();
    selection.clear ();
    for (int i = 0; i < (int) notes.size (); ++i)
        selection.insert (i);
    leadNote = notes.empty () ? -1 : 0;
    repaintWindow ();
}

void EditWindow::setRegion (double start, double length)
{
    if (player == nullptr || fillShown)
        return;
    const double beats = std::max (1.0, std::round (length));
    const int lengthH = (int) std::clamp (std::llround (beats * 0.25 * 100.0), 25LL, 3200LL);
    const double newLength = lengthH / 100.0 * 4.0;
    const double startBeats
        = std::clamp (std::round (start), 0.0, std::max (0.0, std::max (canvasLength () - newLength, 3.0 * newLength)));
    const int startH = (int) std::llround (startBeats * 0.25 * 100.0);
    if (lengthH == syncedLength && startH == syncedStart)
        return;
    regionLength = newLength;
    regionStart = startH / 100.0 * 4.0;
    syncedLength = lengthH;
    syncedStart = startH;
    clampView ();
    // Written into the player once the part that goes with it is in.
    pendingLoopLength = lengthH;
    pendingLoopStart = startH;
    commit (notes, false);
    if (onRollLoopChanged)
        onRollLoopChanged ();
    repaintWindow ();
}

void EditWindow::trimAt (double beat)
{
    for (auto& n : notes)
        if (n.start < beat && n.start + n.length > beat)
            n.length = std::max (beat - n.start, gridStep * 0.5);
}

void EditWindow::fitToPart (bool recommit)
{
    if (player == nullptr || fillShown)
        return;
    const auto loop = player->rollLoop ();
    if (loop.seqLengthBarsX100 == syncedLength && loop.loopStartBarsX100 == syncedStart)
        return;
    syncedLength = loop.seqLengthBarsX100;
    syncedStart = loop.loopStartBarsX100;
    const bool ownLoop = loop.seqLengthBarsX100 > 0;
    const double newStart = ownLoop ? loop.startBeats () : 0.0;
    const double newLength = ownLoop ? loop.seqLengthBarsX100 / 100.0 * 4.0 : patternLengthBeats (notes);
    if (std::abs (newStart - regionStart) < 1e-9 && std::abs (newLength - regionLength) < 1e-9)
        return;
    regionStart = newStart;
    regionLength = newLength;
    clampView ();
    if (recommit && ! ownLoop)
        commit (notes, false);
    repaintWindow ();
}

void EditWindow::scaleLength (double factor)
{
    if (player == nullptr || fillShown)
        return;
    const double old = regionLength;
    const double wanted = std::clamp (old * factor, 1.0, 128.0);
    if (std::abs (wanted - old) < 1e-9)
        return;
    pushUndo ();
    if (wanted > old)
        noteops::repeatRange (notes, regionStart, old, wanted);
    else
        trimAt (regionStart + wanted);
    setRegion (regionStart, wanted);
}

double EditWindow::editLimit () const noexcept
{
    if (fillShown)
        return regionLength;
    if (player != nullptr && player->seqLengthBarsX100.load () > 0)
        return canvasLength ();
    return std::min (2.0 * regionLength, 128.0);
}

double EditWindow::canvasLength () const noexcept
{
    if (fillShown)
        return regionLength;
    return std::max ({ 4.0 * regionLength, regionStart + regionLength, dragExtent });
}

double EditWindow::minZoom () const noexcept { return regionLength / std::max (1e-9, canvasLength ()); }

double EditWindow::maxZoom () const noexcept { return std::max (minZoom (), regionLength); }

double EditWindow::faderToZoom (float value) const noexcept
{
    const double lo = minZoom ();
    return lo * std::pow (maxZoom () / lo, (double) std::clamp (value, 0.0f, 1.0f));
}

void EditWindow::setZoom (double z)
{
    zoom = std::clamp (z, minZoom (), maxZoom ());
    // The middle of the roll loop stays in the middle of the view.
    scroll = regionStart + regionLength * 0.5 - regionLength / zoom * 0.5;
    clampView ();
    repaintWindow ();
}

void EditWindow::scrollRows (int rows)
{
    const int lo = lowestRow (namedRows);
    const int hi = highestRow (namedRows, rowCount);
    const int top = std::max (lo, hi - visibleRows + 1);
    const int next = std::clamp (firstRow + rows, lo, top);
    if (next == firstRow)
        return;
    firstRow = next;
    repaintWindow ();
}

void EditWindow::changeVisibleRows (int delta)
{
    if (kitRows)
        return;
    const int old = visibleRows;
    visibleRows = std::clamp (visibleRows + delta, 6, 49);
    if (visibleRows == old)
        return;
    scrollRows ((old - visibleRows) / 2);
    syncViewFaders ();
    repaintWindow ();
}

void EditWindow::resetRows ()
{
    int visible, lo, hi;
    if (kitRows)
    {
        visible = 8;
        lo = lowestRow (namedRows);
        hi = highestRow (namedRows, rowCount);
    }
    else if (namedRows)
    {
        visible = std::clamp (rowCount, 6, 49);
        lo = 0;
        hi = highestRow (true, rowCount);
    }
    else
    {
        visible = 17;
        lo = -36;
        hi = 36;
    }
    const int first = std::min (std::max (lo, hi - visible + 1), namedRows ? 0 : -2);
    if (visible == visibleRows && first == firstRow)
        return;
    visibleRows = visible;
    firstRow = first;
    syncViewFaders ();
    repaintWindow ();
}

void EditWindow::clampView ()
{
    if (lockedSpan > 0.0)
        zoom = regionLength / lockedSpan;
    zoom = std::clamp (zoom, minZoom (), maxZoom ());
    scroll = std::clamp (scroll, 0.0, std::max (0.0, canvasLength () - regionLength / zoom));
    syncViewFaders ();
}

void EditWindow::syncViewFaders ()
{
    if (viewFaderGuard || viewFader == nullptr || rowsFader == nullptr)
        return;
    const double lo = minZoom ();
    const double v = std::log (std::max (1e-9, zoom / lo)) / std::log (std::max (1.000000001, maxZoom () / lo));
    viewFader->setValue ((float) std::clamp (v, 0.0, 1.0), false);
    rowsFader->setValue ((float) ((49 - visibleRows) / 43.0), false);
    viewFader->repaint ();
    rowsFader->repaint ();
}

void EditWindow::cycleGrid ()
{
    constexpr int n = (int) std::size (kGridCycle);
    int next = -1;
    for (int i = 0; i < n; ++i)
        if (std::abs (kGridCycle[i].beats - gridStep) < 1e-9)
            next = (i + 1) % n;
    const auto& step = next < 0 ? kGridCycle[1] : kGridCycle[next];
    gridStep = step.beats;
    gridPill->setText (step.label);
    repaintWindow ();
}
} // namespace kobu::ui
