// The edit window's roll: its note sets, the roll loop and the view state
// that the toolbar drives. Every change is committed at once as a new
// pattern for the player's part or fill ring.

#include "EditWindow.h"

#include "shell/KeyPresses.h"
#include "shell/Theme.h"
#include "shell/UiState.h"

#include "kobu/PlayerState.h"
#include "kobu/library/KitPads.h"
#include "shell/GrabCursor.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kUndoDepth = 64;
constexpr int kKeyInset = 8; // the key cells start this far right of the roll's edge
constexpr int kRulerHeight = 14;
constexpr int kNotesTop = 18; // the note area starts this far below the roll's top
constexpr int kResizeZone = 6; // pixels before a note's end that resize it
constexpr int kClickSlop = 3; // pixels a press on empty grid may travel and still write
constexpr int kEdgeZone = 6; // pixels around a ruler edge that grab it
constexpr double kZoomStep = 1.6;
constexpr float kWrittenVelocity = 0.8f;
constexpr float kDimmed = 0.34f;
constexpr int kNoAudition = -1000;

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
    {
        // One old length at a time, up to the new end: a factor above 2
        // repeats the loop window more than once.
        for (double from = regionStart; from + old < regionStart + wanted - 1e-9; from += old)
            noteops::repeatRange (notes, from, old, regionStart + wanted - from);
    }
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

// ---- The roll's geometry -----------------------------------------------------

namespace kobu::ui
{
juce::Rectangle<int> EditWindow::rollBox () const noexcept
{
    const auto split = currentSplit ();
    return rollArea (getWidth (), getHeight (), split, sidePanelWidth (getWidth (), page == Roll, split.on));
}

juce::Rectangle<int> EditWindow::noteBox () const noexcept { return noteArea (rollBox (), keyColumnWidth ()); }

juce::Rectangle<int> EditWindow::rulerBox () const noexcept { return rulerArea (rollBox (), keyColumnWidth ()); }

bool EditWindow::rollOnScreen () const noexcept { return page == Roll || currentSplit ().on; }

int EditWindow::lowestRowValue () const noexcept { return lowestRow (namedRows); }

int EditWindow::highestRowValue () const noexcept { return highestRow (namedRows, rowCount); }

int EditWindow::clampRow (int row) const noexcept { return std::clamp (row, lowestRowValue (), highestRowValue ()); }

double EditWindow::snapped (double beat) const noexcept
{
    return snap && gridStep > 0.0 ? std::round (beat / gridStep) * gridStep : beat;
}

int EditWindow::rowTop (int i) const noexcept
{
    const auto roll = rollBox ();
    const auto area = noteArea (roll, keyColumnWidth ());
    return (int) std::llround (area.getHeight () * (double) i / std::max (1, visibleRows)) + roll.getY () + kNotesTop;
}

int EditWindow::rowAt (int y) const noexcept
{
    const auto roll = rollBox ();
    const auto area = noteArea (roll, keyColumnWidth ());
    const int rows = std::max (1, visibleRows);
    int i = (int) std::floor ((y - roll.getY () - kNotesTop) / std::max (1e-9, area.getHeight () / (double) rows));
    if (i < 0)
        i = 0;
    else
    {
        i = std::min (i, rows - 1);
        while (i > 0 && y < rowTop (i))
            --i;
    }
    while (i < rows - 1 && y >= rowTop (i + 1))
        ++i;
    return firstRow + rows - 1 - i;
}

double EditWindow::beatAt (int x) const noexcept
{
    const auto area = noteBox ();
    const int w = area.getWidth () == 0 ? 1 : area.getWidth ();
    return (x - area.getX ()) / (double) w * (regionLength / zoom) + scroll;
}

int EditWindow::xOfBeat (double beat) const noexcept
{
    const auto area = noteBox ();
    return (int) ((beat - scroll) / std::max (1e-9, regionLength / zoom) * area.getWidth ()) + area.getX ();
}

int EditWindow::rulerZone (int x) const noexcept
{
    if (fillShown)
        return 0;
    const int x0 = xOfBeat (regionStart), x1 = xOfBeat (regionStart + regionLength);
    if (std::abs (x - x0) <= kEdgeZone)
        return 5;
    if (std::abs (x - x1) <= kEdgeZone)
        return 6;
    return x > x0 && x < x1 ? 7 : 0;
}

int EditWindow::noteAt (juce::Point<int> p) const noexcept
{
    const int rows = std::max (1, visibleRows);
    for (int i = (int) notes.size () - 1; i >= 0; --i)
    {
        const auto& n = notes[(size_t) i];
        const int index = firstRow + rows - 1 - n.pitch;
        if (index < 0 || index >= rows)
            continue;
        const int top = rowTop (index), h = std::max (1, rowTop (index + 1) - top);
        if (p.y < top || p.y >= top + h)
            continue;
        const int x0 = xOfBeat (n.start);
        if (p.x >= x0 && p.x <= std::max (xOfBeat (n.start + n.length), x0 + 4))
            return i;
    }
    return -1;
}

// ---- Note edits --------------------------------------------------------------

void EditWindow::undo ()
{
    if (undoStack.empty ())
        return;
    notes = std::move (undoStack.back ());
    undoStack.pop_back ();
    selection.clear ();
    leadNote = -1;
    dropQuantiseSnapshot ();
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::selectRow (int row, bool additive)
{
    leadNote = noteops::selectRow (notes, selection, row, additive);
    dropQuantiseSnapshot ();
    grabKeyboardFocus ();
    repaintWindow ();
}

void EditWindow::writeNoteAt (juce::Point<int> p)
{
    if (! noteBox ().contains (p))
        return;
    double start = beatAt (p.x);
    if (snap && gridStep > 0.0)
        start = std::floor (start / gridStep + 1e-6) * gridStep;
    start = std::clamp (start, 0.0, std::max (0.0, editLimit () - gridStep));
    const int row = clampRow (rowAt (p.y));
    for (const auto& n : notes)
        if (n.pitch == row && std::abs (n.start - start) < 1e-6)
            return;
    pushUndo ();
    notes.push_back ({ start, gridStep, row, kWrittenVelocity });
    leadNote = (int) notes.size () - 1;
    selection = { leadNote };
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::eraseNote (int index)
{
    if (index < 0 || index >= (int) notes.size ())
        return;
    pushUndo ();
    notes.erase (notes.begin () + index);
    selection.clear ();
    leadNote = -1;
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::deleteSelected ()
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::deleteSelection (notes, selection);
    leadNote = -1;
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::duplicateSelected ()
{
    if (selection.empty ())
        return;
    pushUndo ();
    if (! noteops::duplicateSelection (notes, selection, editLimit (), regionLength))
    {
        undoStack.pop_back (); // no room after the selection: nothing to take back
        return;
    }
    leadNote = *selection.begin ();
    growRegionToNotes ();
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::resizeSelected (double beats)
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::resizeSelection (notes, selection, beats, gridStep, editLimit ());
    growRegionToNotes ();
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::moveSelected (double beats, int rows)
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::moveSelection (notes, selection, beats, rows, editLimit (), lowestRowValue (), highestRowValue ());
    growRegionToNotes ();
    revealLeadNote ();
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::nudgeSelected (int direction, bool coarse)
{
    if (selection.empty ())
        return;
    const double step = coarse ? 4.0 : gridStep;
    int anchor = selection.count (leadNote) > 0 ? leadNote : *selection.begin ();
    if (anchor < 0 || anchor >= (int) notes.size ())
        return;
    const double start = notes[(size_t) anchor].start;
    double target = start + direction * step;
    if (snap && step > 0.0)
        target = std::round (target / step) * step;
    moveSelected (target - start, 0);
}

void EditWindow::growRegionToNotes ()
{
    if (player == nullptr || fillShown || player->seqLengthBarsX100.load () > 0)
        return;
    regionLength = std::max (regionLength, patternLengthBeats (notes));
    clampView ();
}

void EditWindow::audition (int row, float velocity, bool forced)
{
    if (row == auditionPitch || (! forced && ! uiState ().hearNotesOnGrid))
        return;
    stopAudition ();
    auditionPitch = row;
    if (onAudition)
        onAudition (row, velocity);
}

void EditWindow::stopAudition ()
{
    if (auditionPitch == kNoAudition)
        return;
    auditionPitch = kNoAudition;
    if (onAuditionEnd)
        onAuditionEnd ();
}

void EditWindow::zoomAround (double z, int x)
{
    const auto area = noteBox ();
    const double beat = beatAt (x);
    zoom = std::clamp (z, minZoom (), maxZoom ());
    const double share = (x - area.getX ()) / (double) std::max (1, area.getWidth ());
    scroll = beat - share * (regionLength / zoom);
    clampView ();
    repaintWindow ();
}

void EditWindow::scrollBy (double beats)
{
    const double old = scroll;
    scroll += beats;
    clampView ();
    if (scroll != old)
        repaintWindow ();
}

void EditWindow::revealLeadNote ()
{
    if (leadNote < 0 || leadNote >= (int) notes.size ())
        return;
    const auto n = notes[(size_t) leadNote];
    if (n.pitch < firstRow)
        scrollRows (n.pitch - firstRow);
    else if (n.pitch >= firstRow + visibleRows)
        scrollRows (n.pitch - firstRow - visibleRows + 1);
    const double span = regionLength / zoom;
    if (scroll > n.start)
        scrollBy (n.start - scroll);
    else if (n.start + n.length > scroll + span)
        scrollBy (n.start + n.length - (scroll + span));
}

// ---- Mouse -------------------------------------------------------------------

void EditWindow::mouseDown (const juce::MouseEvent& e)
{
    stopAudition ();
    if (player == nullptr)
        return;
    const auto p = e.getPosition ();
    if (page == Sample)
    {
        if (! currentSplit ().on)
            return;
        if (rollBox ().contains (p))
            setView (Roll);
    }
    const auto roll = rollBox ();
    const auto area = noteBox ();
    const auto ruler = rulerBox ();
    const bool right = e.mods.isRightButtonDown ();
    const bool single = e.getNumberOfClicks () == 1;

    if (p.x >= ruler.getX () && p.x < ruler.getRight () && p.y >= roll.getY () && p.y < roll.getY () + kRulerHeight)
    {
        grabKeyboardFocus ();
        dragMode = rulerZone (p.x);
        grabOffset = beatAt (p.x) - regionStart;
        if (dragMode != 0)
        {
            lockedSpan = regionLength / zoom;
            dragExtent = canvasLength ();
        }
        repaintWindow ();
        return;
    }
    if (p.x >= roll.getX () + kKeyInset && p.x < area.getX () && p.y >= area.getY () && p.y < area.getBottom ())
    {
        const int row = clampRow (rowAt (p.y));
        if (! right && single)
            audition (row, kWrittenVelocity, true);
        if (! right)
            selectRow (row, e.mods.isShiftDown () || e.mods.isCommandDown ());
        return;
    }
    if (! area.contains (p))
        return;
    grabKeyboardFocus ();
    const int hit = noteAt (p);
    const bool command = e.mods.isCommandDown (), shift = e.mods.isShiftDown (), alt = e.mods.isAltDown ();
    if (right)
    {
        eraseNote (hit);
        return;
    }
    if (hit >= 0)
    {
        if (shift && ! command && ! alt)
        {
            dropQuantiseSnapshot ();
            if (selection.count (hit) > 0)
            {
                selection.erase (hit);
                if (leadNote == hit)
                    leadNote = selection.empty () ? -1 : *selection.begin ();
                repaintWindow ();
                return;
            }
            selection.insert (hit);
        }
        else if (selection.count (hit) == 0)
        {
            dropQuantiseSnapshot ();
            selection = { hit };
        }
        const auto& n = notes[(size_t) hit];
        dragNote = leadNote = hit;
        dragUndoPushed = false;
        lockedSpan = regionLength / zoom;
        dragExtent = canvasLength ();
        repaintWindow ();
        if (single)
            audition (n.pitch, n.velocity, false);
        if (command)
            dragMode = 3;
        else if (alt)
        {
            dragMode = 8;
            copyOrigin = notes;
            copySelection = selection;
            copyAnchor = hit;
        }
        else if (xOfBeat (n.start + n.length) - p.x < kResizeZone)
        {
            dragMode = 2;
            resizeSnapshot.clear ();
            for (int i : selection)
                if (i >= 0 && i < (int) notes.size ())
                    resizeSnapshot.emplace_back (i, notes[(size_t) i].length);
        }
        else
            dragMode = 1;
        if (dragMode == 1 || dragMode == 8)
            grabOffset = beatAt (p.x) - n.start;
        return;
    }
    if (command)
        return;
    bandStart = bandEnd = p;
    bandBase.clear ();
    dragMode = 4;
    if (shift)
    {
        bandBase = selection;
        clickPending = false;
    }
    else
    {
        selection.clear ();
        leadNote = -1;
        dropQuantiseSnapshot ();
        dragNote = -1;
        clickPending = true;
        if (single)
            audition (clampRow (rowAt (p.y)), kWrittenVelocity, false);
    }
    repaintWindow ();
}

void EditWindow::bandSelect ()
{
    const auto area = noteBox ();
    const auto band = juce::Rectangle<int> (bandStart, bandEnd);
    const int bottomY = std::max (area.getY (), area.getBottom () - 1);
    const int top = std::clamp (band.getY (), area.getY (), bottomY);
    const int bottom = std::clamp (band.getBottom (), area.getY (), bottomY);
    const double from = beatAt (std::clamp (band.getX (), area.getX (), area.getRight ()));
    const double to = beatAt (std::clamp (band.getRight (), area.getX (), area.getRight ()));
    const int hi = rowAt (top), lo = rowAt (bottom);
    selection = bandBase;
    for (int i = 0; i < (int) notes.size (); ++i)
    {
        const auto& n = notes[(size_t) i];
        if (n.pitch >= lo && n.pitch <= hi && n.start <= to && n.start + n.length >= from)
            selection.insert (i);
    }
    leadNote = selection.empty () ? -1 : *selection.begin ();
    dropQuantiseSnapshot ();
}

void EditWindow::dragNoteStep (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    const double limit = editLimit ();
    const auto grabbed = notes[(size_t) dragNote];
    if (dragMode == 1)
    {
        const double target = std::clamp (snapped (beatAt (p.x) - grabOffset), 0.0, std::max (0.0, limit - grabbed.length));
        const int row = clampRow (rowAt (p.y));
        noteops::moveSelection (notes, selection, target - grabbed.start, row - grabbed.pitch, limit,
            lowestRowValue (), highestRowValue ());
        const auto& moved = notes[(size_t) dragNote];
        if (auditionPitch != kNoAudition && moved.pitch != grabbed.pitch)
            audition (moved.pitch, moved.velocity, false);
    }
    else if (dragMode == 2)
    {
        double before = grabbed.length;
        for (const auto& [i, length] : resizeSnapshot)
            if (i == dragNote)
                before = length;
        const double length = std::clamp (snapped (beatAt (p.x) - grabbed.start), gridStep / 2.0,
            std::max (gridStep, limit - grabbed.start));
        noteops::resizeFromSnapshot (notes, resizeSnapshot, length - before, gridStep, limit);
    }
    else if (dragMode == 3)
    {
        const int total = (int) std::lround (e.getDistanceFromDragStartY ());
        const float change = (float) (total - velocityDragTotal) / 100.0f;
        for (int i : selection)
            if (i >= 0 && i < (int) notes.size ())
                notes[(size_t) i].velocity = std::clamp (notes[(size_t) i].velocity - change, 0.05f, 1.0f);
        velocityDragTotal = total;
    }
}

void EditWindow::copyDragStep (const juce::MouseEvent& e)
{
    if (copyAnchor < 0 || copyAnchor >= (int) copyOrigin.size ())
        return;
    const auto p = e.getPosition ();
    const double limit = editLimit ();
    const auto& anchor = copyOrigin[(size_t) copyAnchor];
    const double target = std::clamp (snapped (beatAt (p.x) - grabOffset), 0.0, std::max (0.0, limit - anchor.length));
    const int row = clampRow (rowAt (p.y));
    std::vector<Note> copies;
    NoteSelection all;
    int anchorCopy = -1;
    for (int i : copySelection)
    {
        if (i < 0 || i >= (int) copyOrigin.size ())
            continue;
        if (i == copyAnchor)
            anchorCopy = (int) copies.size ();
        all.insert ((int) copies.size ());
        copies.push_back (copyOrigin[(size_t) i]);
    }
    if (anchorCopy < 0
        || ! noteops::moveSelection (copies, all, target - anchor.start, row - anchor.pitch, limit, lowestRowValue (),
            highestRowValue ()))
    {
        // Back where it started: the notes as they were at the press.
        notes = copyOrigin;
        selection = copySelection;
        dragNote = leadNote = copyAnchor;
        return;
    }
    dragNote = leadNote = noteops::landCopies (notes, selection, copyOrigin, copies) + anchorCopy;
    const auto& copy = notes[(size_t) dragNote];
    if (auditionPitch != kNoAudition && auditionPitch != copy.pitch)
        audition (copy.pitch, copy.velocity, false);
}

void EditWindow::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    switch (dragMode)
    {
        case 4:
            bandEnd = p;
            if (std::lround (e.getDistanceFromDragStart ()) > kClickSlop)
            {
                clickPending = false;
                stopAudition ();
            }
            bandSelect ();
            repaintWindow ();
            return;
        case 5:
        {
            const double end = regionStart + regionLength;
            const double b = std::min (beatAt (p.x), end - 1.0);
            setRegion (b, end - b);
            return;
        }
        case 6:
            setRegion (regionStart, std::max (1.0, beatAt (p.x) - regionStart));
            return;
        case 7:
            setRegion (beatAt (p.x) - grabOffset, regionLength);
            return;
        case 1:
        case 2:
        case 3:
        case 8:
            break;
        default:
            return;
    }
    if (dragMode == 8 ? (copyAnchor < 0 || copyAnchor >= (int) copyOrigin.size ())
                      : (dragNote < 0 || dragNote >= (int) notes.size ()))
        return;
    if (! dragUndoPushed)
    {
        pushUndo ();
        dragUndoPushed = true;
    }
    if (dragMode == 8)
        copyDragStep (e);
    else
        dragNoteStep (e);
    // Every step commits, so the player plays the edit while it is dragged.
    growRegionToNotes ();
    commit (notes, fillShown);
    repaintWindow ();
}

void EditWindow::mouseUp (const juce::MouseEvent& e)
{
    stopAudition ();
    const bool click = dragMode == 4 && clickPending;
    dragNote = -1;
    dragMode = 0;
    velocityDragTotal = 0;
    clickPending = false;
    copyOrigin.clear ();
    copySelection.clear ();
    copyAnchor = -1;
    resizeSnapshot.clear ();
    if (lockedSpan > 0.0)
    {
        lockedSpan = 0.0;
        dragExtent = 0.0;
        clampView ();
    }
    if (click)
        writeNoteAt (e.getPosition ());
    repaintWindow ();
}

void EditWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    stopAudition ();
    if (player == nullptr || ! rollOnScreen () || e.mods.isRightButtonDown () || ! noteBox ().contains (e.getPosition ()))
        return;
    const int hit = noteAt (e.getPosition ());
    if (hit < 0)
        return;
    dragMode = 0;
    dragNote = -1;
    eraseNote (hit);
}

void EditWindow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (page == Sample && ! (currentSplit ().on && rollBox ().contains (e.getPosition ())))
        return;
    if (e.mods.isCommandDown () || e.mods.isAltDown ())
    {
        if (std::abs (wheel.deltaY) > 1e-6f)
            zoomAround (wheel.deltaY > 0.0f ? zoom * kZoomStep : zoom / kZoomStep, e.getPosition ().x);
        return;
    }
    float across = wheel.deltaX, down = wheel.deltaY;
    if (e.mods.isShiftDown ())
    {
        down = 0.0f;
        if (wheel.deltaX == 0.0f)
            across = wheel.deltaY;
    }
    if (std::abs (across) > std::abs (down))
    {
        scrollBy (-(regionLength / zoom) * across);
        return;
    }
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
    if (std::isfinite (scaleFactor) && scaleFactor > 0.0f)
        zoomAround (scaleFactor * zoom, e.getPosition ().x);
}

void EditWindow::setRulerHover (int zone)
{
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
    if (page != Roll)
        return false;
    const auto mods = key.getModifiers ();
    const bool command = mods.isCommandDown (), shift = mods.isShiftDown ();
    const int code = key.getKeyCode ();
    const auto typed = key.getTextCharacter ();
    const int letter = (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    const bool any = ! selection.empty ();
    const bool leftOrRight = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    const bool upOrDown = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    const int sideways = code == juce::KeyPress::rightKey ? 1 : -1;
    const int upwards = code == juce::KeyPress::upKey ? 1 : -1;

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        deleteSelected ();
        return true;
    }
    if (command)
    {
        if (letter == 'A')
            selectAll ();
        else if (letter == 'D')
            duplicateSelected ();
        else if (letter == 'Z')
            undo ();
        else if (code == '[' || code == ']')
            resizeSelected (code == ']' ? gridStep : -gridStep);
        else if (leftOrRight)
            nudgeSelected (sideways, shift);
        else if (upOrDown)
            moveSelected (0.0, upwards * (shift ? 12 : 1));
        if (letter == 'A' || letter == 'D' || letter == 'Z' || code == '[' || code == ']' || leftOrRight || upOrDown)
            return true;
    }
    else if (letter == 'S')
    {
        snap = ! snap;
        snapPill->setActive (snap);
        return true;
    }
    else if (letter == 'G')
    {
        cycleGrid ();
        return true;
    }
    if (code == '+' || code == '=' || typed == '+' || typed == '=')
    {
        if (command)
            setZoom (zoom * kZoomStep);
        else
            changeVisibleRows (-12);
        return true;
    }
    if (code == '-' || code == '_' || typed == '-' || typed == '_')
    {
        if (command)
            setZoom (zoom / kZoomStep);
        else
            changeVisibleRows (12);
        return true;
    }
    if (leftOrRight)
    {
        if (any)
            nudgeSelected (sideways, shift);
        else
            scrollBy (sideways * (shift ? regionLength / zoom : 4.0));
        return true;
    }
    if (upOrDown)
    {
        if (any)
            moveSelected (0.0, upwards * (shift ? 12 : 1));
        else if (shift)
            scrollRows (upwards * 12);
        else
            changeVisibleRows (-upwards * 12);
        return true;
    }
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
    const int rows = std::max (1, visibleRows);
    const int keyX = roll.getX () + kKeyInset;
    const int keyW = kitRows ? 50 : 24;
    for (int i = 0; i < rows; ++i)
    {
        const int v = firstRow + rows - 1 - i;
        const int top = rowTop (i), h = std::max (1, rowTop (i + 1) - top);
        const juce::Rectangle<int> band (area.getX (), top, area.getWidth (), h);
        const juce::Rectangle<int> key (keyX, top, keyW, std::max (1, h - 1));
        bool strongLine;
        if (namedRows)
        {
            const bool even = (v & 1) == 0;
            const bool beyond = v >= rowCount;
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
            if (kitRows && v >= 0 && v < library::kKitPadCount)
            {
                if (h >= 9)
                {
                    g.setColour (ink);
                    g.setFont (theme::mono (8.0f, juce::Font::bold));
                    g.drawText (juce::String (library::kKitPads[(size_t) v].name).toUpperCase (), key,
                        juce::Justification::centred, false);
                }
            }
            else if (h >= 8)
            {
                g.setColour (ink.withAlpha (beyond ? 0.4f : 1.0f));
                g.setFont (theme::font (8.0f, juce::Font::bold));
                g.drawText (juce::String (v + 1), key, juce::Justification::centred, true);
            }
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
            const int pc = ((v % 12) + 12) % 12;
            if (pc == 0)
            {
                g.setColour (theme::keyBlack);
                g.setFont (theme::font (8.0f, juce::Font::bold));
                g.drawText (noteName (v), key, juce::Justification::centred, true);
            }
            strongLine = pc == 11;
        }
        g.setColour (strongLine ? theme::rollRowStrong : theme::rollRow);
        g.fillRect (area.getX (), top, area.getWidth (), 1);
    }
}

void EditWindow::paintRuler (juce::Graphics& g, juce::Rectangle<int> roll, juce::Rectangle<int> area)
{
    const auto ruler = rulerArea (roll, keyColumnWidth ());
    juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (ruler);
    const int y = roll.getY () + 3;
    g.setColour (theme::well);
    g.fillRect (area.getX (), y, area.getWidth (), 8);
    const int x0 = xOfBeat (regionStart);
    const int x1 = std::max (x0 + 3, xOfBeat (regionStart + regionLength));
    const bool lively = rulerHover != 0 || (dragMode >= 5 && dragMode <= 7);
    g.setColour (theme::adapt (colour).withAlpha (lively ? 0.72f : 0.52f));
    g.fillRect (x0, y, x1 - x0, 8);
    if (x1 - x0 >= 46)
    {
        g.setColour (theme::onAccent);
        g.setFont (theme::mono (8.0f, juce::Font::bold));
        g.drawText (barsText (regionLength / 4.0), juce::Rectangle<int> (x0, y, x1 - x0, 8),
            juce::Justification::centred, true);
    }
    auto handle = [&] (int x, int zone) {
        const bool lit = rulerHover == zone || dragMode == zone;
        g.setColour (lit ? theme::contrast : theme::textBright.withAlpha ((juce::uint8) 0xB8));
        g.fillRect (x, y - 1, 3, 10);
    };
    handle (x0, 5);
    handle (x1 - 3, 6);
}

void EditWindow::paintNotes (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto hue = theme::adapt (colour);
    const bool light = theme::mode == 1;
    const int rows = std::max (1, visibleRows);
    const double viewEnd = scroll + regionLength / zoom;
    auto place = [&] (const Note& n, juce::Rectangle<int>& r) {
        const int index = firstRow + rows - 1 - n.pitch;
        if (index < 0 || index >= rows || n.start + n.length < scroll || n.start > viewEnd)
            return false;
        const int top = rowTop (index), h = std::max (1, rowTop (index + 1) - top);
        const int x = xOfBeat (n.start);
        const int k = std::max (1, h - 1);
        r = { x, top + 1, std::max (3, xOfBeat (n.start + n.length) - x), k >= 3 ? k - 2 : 0 };
        return true;
    };
    juce::Rectangle<int> r;
    for (int i = 0; i < (int) notes.size (); ++i)
    {
        const auto& n = notes[(size_t) i];
        if (! place (n, r))
            continue;
        const bool inLoop = n.start >= regionStart - 1e-9 && n.start < regionStart + regionLength
            && (! namedRows || n.pitch < rowCount);
        const float u = inLoop ? 1.0f : kDimmed;
        const float velocity = std::clamp (n.velocity, 0.0f, 1.0f);
        g.setColour (hue.withAlpha (u * (velocity * 0.6f + 0.35f)));
        g.fillRect (r);
        const bool chosen = selection.count (i) > 0;
        const auto edge = chosen ? theme::textBright : (light ? hue.darker (0.4f) : hue.brighter (0.4f)).withAlpha (0.8f);
        g.setColour (edge.withMultipliedAlpha (u));
        g.drawRect (r, chosen ? 2 : 1);
        drawVelocityBar (g, r, n.velocity, u);
    }
    for (const auto& n : takeNotes)
    {
        if (! place (n, r))
            continue;
        g.setColour (theme::red.withAlpha (0.45f + std::clamp (n.velocity, 0.0f, 1.0f) * 0.5f));
        g.fillRect (r);
        g.setColour (theme::red);
        g.drawRect (r, 1);
    }
}

void EditWindow::paintRoll (juce::Graphics& g, juce::Rectangle<int> roll)
{
    const auto area = noteArea (roll, keyColumnWidth ());
    g.setColour (theme::well);
    g.fillRect (area);
    paintRows (g, roll, area);
    paintRuler (g, roll, area);

    juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (area);
    const double span = regionLength / zoom;
    if (gridStep > 0.0)
    {
        const double first = std::max (0.0, std::floor (scroll / gridStep) * gridStep);
        const double last = std::min (canvasLength (), scroll + span) + 1e-9;
        const bool steps = area.getWidth () / std::max (1.0, span / gridStep) >= 3.0;
        for (int k = 0;; ++k)
        {
            const double b = first + k * gridStep;
            if (b > last)
                break;
            const double whole = std::round (b);
            const bool onBeat = std::abs (b - whole) <= 1e-6;
            if (! onBeat && ! steps)
                continue;
            g.setColour (! onBeat ? theme::rollStep : std::fmod (whole, 4.0) == 0.0 ? theme::rollBar : theme::rollBeat);
            g.fillRect (xOfBeat (b), area.getY (), 1, area.getHeight ());
        }
    }

    // Outside the roll loop is shaded, its edges in the strip colour.
    const int x0 = xOfBeat (regionStart), x1 = xOfBeat (regionStart + regionLength);
    g.setColour (theme::shade.withAlpha ((juce::uint8) 107));
    if (x0 > area.getX ())
        g.fillRect (area.getX (), area.getY (), x0 - area.getX (), area.getHeight ());
    if (x1 < area.getRight ())
        g.fillRect (x1, area.getY (), area.getRight () - x1, area.getHeight ());
    g.setColour (theme::adapt (colour).withAlpha ((juce::uint8) 191));
    g.fillRect (x0, area.getY (), 1, area.getHeight ());
    g.fillRect (x1, area.getY (), 1, area.getHeight ());

    paintNotes (g, area);

    const double head = fillShown ? fillPlayhead : partPlayhead;
    if (head >= 0.0)
    {
        g.setColour (theme::orange);
        g.fillRect (xOfBeat (head), area.getY (), 1, area.getHeight ());
    }
    if (dragMode == 4 && bandEnd != bandStart)
    {
        const auto band = juce::Rectangle<int> (bandStart, bandEnd).getIntersection (area);
        g.setColour (theme::textBright.withAlpha ((juce::uint8) 26));
        g.fillRect (band);
        g.setColour (theme::textBright.withAlpha ((juce::uint8) 166));
        g.drawRect (band, 1);
    }
    if (notes.empty ())
    {
        static const juce::String hint = juce::StringArray { "click to write a note", "drag to select",
            "double-click to delete", "drag its right edge for length",
            juce::String (modifierName (Modifier::option)) + "-drag to copy",
            juce::String (modifierName (Modifier::command)) + "+" + modifierName (Modifier::option)
                + "-drag for velocity" }
                                             .joinIntoString (juce::String::fromUTF8 ("  \xc2\xb7  "));
        g.setColour (theme::textDim);
        g.setFont (theme::font (10.0f));
        g.drawText (hint, area, juce::Justification::centred, true);
    }
}
} // namespace kobu::ui
