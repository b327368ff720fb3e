#include "RollEditor.h"

#include "common/UiState.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include "kobu/NearlyEqual.h"
#include "kobu/harmony/KitPads.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kobu::ui
{
namespace
{
constexpr int kKeyInset = 8; // the key cells start this far right of the roll's left edge
constexpr int kClickSlop = 3; // pixels a press on empty space may travel and still write
constexpr float kWrittenVelocity = 0.8f;
constexpr float kDimmed = 0.34f;
constexpr int kNamedRow = theme::kCapitalsFloor + 2; // a row that holds a key's name
constexpr int kKeyPadding = 6; // beside the widest name in its key cell

bool valid (const std::vector<Note>& notes, int index) noexcept { return index >= 0 && index < (int)notes.size (); }

bool near (double a, double b) noexcept { return std::abs (a - b) <= 1e-9 || kobu::nearlyEqual (a, b); }

void call (const std::function<void ()>& f)
{
    if (f)
        f ();
}

bool ask (const std::function<bool ()>& f) { return f && f (); }

int measuredKeyCells (bool kit)
{
    int widest = 0;
    if (kit)
        for (const auto& pad : kobu::library::kKitPads)
            widest = std::max (widest, pixelWidth (RollGeometry::keyNameFont (true), juce::String (pad.name).toUpperCase ()));
    else
    {
        // C-3 to C3, and a slice's number: a sample holds at most a hundred.
        for (int octave = -3; octave <= 3; ++octave)
            widest = std::max (widest, pixelWidth (RollGeometry::keyNameFont (false), noteName (12 * octave)));
        widest = std::max (widest, pixelWidth (RollGeometry::keyNameFont (false), "000"));
    }
    return std::max (kit ? 50 : 24, widest + kKeyPadding);
}
} // namespace

// ---- Geometry ------------------------------------------------------------------

int RollGeometry::keyCellsFor (bool kit)
{
    // The names and their type stay as they are while the program runs, and
    // every layout of the edit window asks: measured once.
    static const int cells[] = { measuredKeyCells (false), measuredKeyCells (true) };
    return cells[kit ? 1 : 0];
}

const juce::Font& RollGeometry::keyNameFont (bool pads)
{
    return pads ? theme::mono (theme::kFloorFontHeight, juce::Font::bold)
                : theme::font (theme::kFloorFontHeight, juce::Font::bold);
}

bool RollGeometry::rowsHoldNames () const noexcept
{
    return noteArea ().getHeight () / std::max (1, visibleRows) >= kNamedRow;
}

int RollGeometry::keyLeft () const noexcept { return noteArea ().getX () - keyColumnWidth () + kKeyInset; }

bool RollGeometry::inKeyColumn (juce::Point<int> p) const noexcept
{
    const auto a = noteArea ();
    return p.x >= a.getX () - keyColumnWidth () + kKeyInset && p.x < a.getX () && p.y >= a.getY ()
        && p.y < a.getBottom ();
}

int RollGeometry::highestRow () const noexcept
{
    return namedRows ? std::max (fewestNamedRows - 1, rowCount - 1) : 36;
}

int RollGeometry::clampRow (int row) const noexcept { return std::clamp (row, lowestRow (), highestRow ()); }

int RollGeometry::rowTop (int i) const noexcept
{
    const auto a = noteArea ();
    return (int)std::lround ((double)a.getHeight () * i / std::max (1, visibleRows)) + a.getY ();
}

int RollGeometry::rowHeight (int i) const noexcept { return std::max (1, rowTop (i + 1) - rowTop (i)); }

int RollGeometry::rowAt (int y) const noexcept
{
    const auto a = noteArea ();
    const int rows = std::max (1, visibleRows);
    // A guess from the even share, then settled against the rounded tops.
    const double guess = std::floor ((y - a.getY ()) / std::max (1e-9, a.getHeight () / (double)rows));
    int i = guess < 0.0 ? 0 : (int)std::min (guess, (double)(rows - 1));
    while (i > 0 && y < rowTop (i))
        --i;
    while (i < rows - 1 && y >= rowTop (i + 1))
        ++i;
    return firstRow + rows - 1 - i;
}

int RollGeometry::indexOfRow (int row) const noexcept { return firstRow + std::max (1, visibleRows) - 1 - row; }

double RollGeometry::span () const noexcept { return length / zoom; }

double RollGeometry::extent () const noexcept
{
    if (canvasIsLoop)
        return length;
    return std::max ({ 4.0 * length, loopStartBeats + length, dragExtent });
}

int RollGeometry::xOfBeat (double beat) const noexcept
{
    const auto a = noteArea ();
    return a.getX () + (int)((beat - scrollBeats) / std::max (1e-9, span ()) * a.getWidth ());
}

double RollGeometry::beatAt (double x) const noexcept
{
    const auto a = noteArea ();
    return (x - a.getX ()) / std::max (1, a.getWidth ()) * span () + scrollBeats;
}

double RollGeometry::snapped (double beat) const noexcept
{
    return snap && gridBeats > 0.0 ? std::round (beat / gridBeats) * gridBeats : beat;
}

double RollGeometry::minZoom () const noexcept { return length / std::max (1e-9, extent ()); }

double RollGeometry::maxZoom () const noexcept { return std::max (minZoom (), length); }

int RollGeometry::forEachGridLine (double end, int pixels, const std::function<void (const GridLine&)>& line) const
{
    const double grid = gridBeats;
    if (!(grid > 0.0) || pixels <= 0)
        return 0;
    const double visible = span ();
    const double first = std::max (0.0, std::floor (scrollBeats / grid) * grid);
    const double last = end + 1e-9;
    if (!(last >= first))
        return 0;
    int drawn = 0;
    const auto draw = [&] (double b, bool onBeat, bool bar)
    {
        line ({ b, onBeat, bar });
        ++drawn;
    };
    // Every step visited while there are at most a few a pixel and no more
    // beats than pixels: any part the roll makes, at any zoom it allows.
    if ((last - first) / grid <= 4.0 * pixels + 64.0 && last - first <= pixels)
    {
        const bool steps = pixels / std::max (1.0, visible / grid) >= 3.0;
        for (int k = 0;; ++k)
        {
            const double b = first + k * grid;
            if (b > last)
                break;
            const double whole = std::round (b);
            const bool onBeat = std::abs (b - whole) <= 1e-6;
            if (!onBeat && !steps)
                continue;
            draw (b, onBeat, onBeat && std::fmod (whole, 4.0) == 0.0);
        }
        return drawn;
    }
    double stride = 4.0;
    while ((last - first) / stride > pixels)
        stride *= 2.0;
    for (double b = std::ceil (first / stride) * stride; b <= last; b += stride)
        draw (b, true, true);
    return drawn;
}

void RollGeometry::clampView () noexcept
{
    if (lockedSpan > 0.0)
        zoom = length / std::max (1e-9, lockedSpan);
    zoom = std::clamp (zoom, minZoom (), maxZoom ());
    scrollBeats = std::clamp (scrollBeats, 0.0, std::max (0.0, extent () - span ()));
}

// ---- Notes and undo ------------------------------------------------------------------

RollEditor::RollEditor (RollRules r)
    : rules (r)
{
    view.pianoKeyWidth = RollGeometry::keyCellsFor (false);
    view.kitKeyWidth = RollGeometry::keyCellsFor (true);
}

std::optional<juce::Rectangle<int>> RollEditor::band () const noexcept
{
    if (dragMode != banding || bandEnd == bandStart)
        return std::nullopt;
    return juce::Rectangle<int> (bandStart, bandEnd);
}

std::vector<Note> RollEditor::replaceNotes (std::vector<Note> list)
{
    std::swap (notes, list);
    selection.clear ();
    leadNote = -1;
    dropQuantise ();
    return list;
}

void RollEditor::pushUndo ()
{
    dropQuantise ();
    undoStack.push_back (notes);
    if ((int)undoStack.size () > rules.undoDepth)
        undoStack.erase (undoStack.begin ());
}

void RollEditor::undo ()
{
    if (undoStack.empty ())
        return;
    notes = std::move (undoStack.back ());
    undoStack.pop_back ();
    selection.clear ();
    leadNote = -1;
    dropQuantise ();
    call (host.commit);
    call (host.undone);
    call (host.repaint);
}

void RollEditor::dropQuantise ()
{
    quantiseSnapshot.clear ();
    call (host.quantiseDropped);
}

void RollEditor::beginQuantise ()
{
    if (!quantiseSnapshot.empty () || notes.empty ())
        return;
    pushUndo ();
    for (int i = 0; i < (int)notes.size (); ++i)
        if (selection.empty () || selection.count (i) > 0)
            quantiseSnapshot.emplace_back (i, notes[(size_t)i].start);
}

void RollEditor::quantise (float strength)
{
    if (quantiseSnapshot.empty ())
        return;
    const double limit = ask (host.lengthFixed) ? view.extent () : view.length;
    noteops::quantiseStarts (notes, quantiseSnapshot, strength, view.gridBeats, limit);
    call (host.commit);
    call (host.repaint);
}

// ---- Selection ------------------------------------------------------------------------

void RollEditor::selectAll ()
{
    dropQuantise ();
    selection.clear ();
    for (int i = 0; i < (int)notes.size (); ++i)
        selection.insert (i);
    leadNote = notes.empty () ? -1 : 0;
    call (host.repaint);
}

void RollEditor::selectRow (int row, bool additive)
{
    leadNote = noteops::selectRow (notes, selection, row, additive);
    dropQuantise ();
    call (host.grabFocus);
    call (host.repaint);
}

// ---- Edits ----------------------------------------------------------------------------

void RollEditor::writeNoteAt (juce::Point<int> p)
{
    if (!view.noteArea ().contains (p))
        return;
    double start = view.beatAt (p.x);
    if (view.snap && view.gridBeats > 0.0)
        start = std::floor (start / view.gridBeats + 1e-6) * view.gridBeats;
    start = std::clamp (start, 0.0, std::max (0.0, editLimit () - view.gridBeats));
    const int row = view.clampRow (view.rowAt (p.y));
    for (const auto& n : notes)
        if (n.pitch == row && std::abs (n.start - start) <= 1e-6)
            return;
    pushUndo ();
    notes.push_back ({ start, view.gridBeats, row, kWrittenVelocity });
    leadNote = (int)notes.size () - 1;
    selection = { leadNote };
    if (rules.writeGrows)
        call (host.growToNotes);
    call (host.commit);
    call (host.repaint);
}

void RollEditor::eraseNote (int index)
{
    if (!valid (notes, index))
        return;
    pushUndo ();
    notes.erase (notes.begin () + index);
    selection.clear ();
    leadNote = -1;
    call (host.commit);
    call (host.repaint);
}

void RollEditor::deleteSelected ()
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::deleteSelection (notes, selection);
    leadNote = -1;
    call (host.commit);
    call (host.repaint);
}

void RollEditor::duplicateSelected ()
{
    if (selection.empty ())
        return;
    pushUndo ();
    if (!noteops::duplicateSelection (notes, selection, editLimit (), view.length))
    {
        undoStack.pop_back (); // no room after the selection: nothing to take back
        return;
    }
    leadNote = *selection.begin ();
    call (host.growToNotes);
    call (host.commit);
    call (host.repaint);
}

void RollEditor::resizeSelected (double beats)
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::resizeSelection (notes, selection, beats, view.gridBeats, editLimit ());
    call (host.growToNotes);
    call (host.commit);
    call (host.repaint);
}

void RollEditor::moveSelected (double beats, int rows)
{
    if (selection.empty ())
        return;
    pushUndo ();
    const bool moved = noteops::moveSelection (
        notes, selection, beats, rows, editLimit (), view.lowestRow (), view.highestRow ());
    if (!moved && !rules.emptyMoveCommits)
    {
        undoStack.pop_back ();
        return;
    }
    call (host.growToNotes);
    if (rules.moveRevealsLead)
        revealLead ();
    call (host.commit);
    call (host.repaint);
}

void RollEditor::nudgeSelected (int direction, bool coarse)
{
    if (selection.empty ())
        return;
    const double step = coarse ? 4.0 : view.gridBeats;
    const int anchor = selection.count (leadNote) > 0 ? leadNote : *selection.begin ();
    if (!valid (notes, anchor))
        return;
    const double start = notes[(size_t)anchor].start;
    double target = start + direction * step;
    if (view.snap && step > 0.0)
        target = std::round (target / step) * step;
    moveSelected (target - start, 0);
}

void RollEditor::scaleLength (double factor)
{
    if (!std::isfinite (factor) || ask (host.lengthLocked))
        return;
    const double start = view.loopStartBeats, old = view.length;
    const double wanted = std::clamp (old * factor, 1.0, 128.0);
    if (near (wanted, old))
        return;
    pushUndo ();
    if (wanted > old)
    {
        // One old length at a time, each copy of the loop's notes one length
        // further on, up to the new end.
        for (double from = start; from + old < start + wanted - 1e-9; from += old)
            noteops::repeatRange (notes, from, old, start + wanted - from);
    }
    else
        trimAt (start + wanted);
    if (host.setLength)
        host.setLength (wanted);
}

void RollEditor::trimAt (double beat)
{
    for (auto& n : notes)
        if (n.start < beat && n.start + n.length > beat)
            n.length = std::max (beat - n.start, view.gridBeats / 2.0);
}

double RollEditor::editLimit () const
{
    if (view.canvasIsLoop || ask (host.lengthFixed))
        return view.extent ();
    return std::min (128.0, 2.0 * view.length);
}

void RollEditor::audition (int row, float velocity, bool forced)
{
    if (row == soundingPitch || (!forced && !uiState ().hearNotesOnGrid))
        return;
    stopAudition ();
    soundingPitch = row;
    if (host.audition)
        host.audition (row, velocity);
}

void RollEditor::stopAudition ()
{
    if (soundingPitch == kSilent)
        return;
    soundingPitch = kSilent;
    call (host.stopAudition);
}

int RollEditor::noteAt (juce::Point<int> p) const
{
    const int rows = std::max (1, view.visibleRows);
    for (int i = (int)notes.size () - 1; i >= 0; --i)
    {
        const auto& n = notes[(size_t)i];
        const int index = view.indexOfRow (n.pitch);
        if (index < 0 || index >= rows)
            continue;
        // A row squeezed to no height shows its notes nowhere, so none is hit there.
        if (p.y < view.rowTop (index) || p.y >= view.rowTop (index + 1))
            continue;
        const int x0 = view.xOfBeat (n.start);
        if (p.x >= x0 && p.x <= std::max (x0 + 4, view.xOfBeat (n.start + n.length)))
            return i;
    }
    return -1;
}

// ---- View ---------------------------------------------------------------------------

void RollEditor::clampView ()
{
    view.clampView ();
    call (host.viewClamped);
}

void RollEditor::scrollBy (double beats)
{
    const double old = view.scrollBeats;
    view.scrollBeats += beats;
    clampView ();
    if (view.scrollBeats != old)
        call (host.repaint);
}

void RollEditor::scrollRows (int rows)
{
    const int lo = view.lowestRow ();
    const int top = std::max (lo, view.highestRow () - view.visibleRows + 1);
    const int next = std::clamp (view.firstRow + rows, lo, top);
    if (next == view.firstRow)
        return;
    view.firstRow = next;
    call (host.repaint);
}

void RollEditor::revealLead ()
{
    if (!valid (notes, leadNote))
        return;
    const auto n = notes[(size_t)leadNote];
    if (n.pitch < view.firstRow)
        scrollRows (n.pitch - view.firstRow);
    else if (n.pitch >= view.firstRow + view.visibleRows)
        scrollRows (n.pitch - view.firstRow - view.visibleRows + 1);
    const double span = view.span ();
    if (view.scrollBeats > n.start)
        scrollBy (n.start - view.scrollBeats);
    else if (n.start + n.length > view.scrollBeats + span)
        scrollBy (n.start + n.length - (view.scrollBeats + span));
}

// ---- Mouse ----------------------------------------------------------------------------

void RollEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    const bool right = e.mods.isRightButtonDown ();
    const bool single = e.getNumberOfClicks () == 1;
    const bool command = e.mods.isCommandDown (), shift = e.mods.isShiftDown (), alt = e.mods.isAltDown ();

    if (view.inKeyColumn (p))
    {
        // The keys always sound; a right press only sounds nothing.
        const int row = view.clampRow (view.rowAt (p.y));
        if (!right && single)
            audition (row, kWrittenVelocity, true);
        if (!right)
            selectRow (row, shift || command);
        return;
    }
    if (!view.noteArea ().contains (p))
        return;
    call (host.grabFocus);
    const int hit = noteAt (p);
    if (right)
    {
        eraseNote (hit);
        return;
    }

    if (hit >= 0)
    {
        if (shift && !command && !alt)
        {
            dropQuantise ();
            if (selection.count (hit) > 0)
            {
                selection.erase (hit);
                if (leadNote == hit)
                    leadNote = selection.empty () ? -1 : *selection.begin ();
                call (host.repaint);
                return;
            }
            selection.insert (hit); // and the press goes on as one on a selected note
        }
        else if (selection.count (hit) == 0)
        {
            dropQuantise ();
            selection = { hit };
        }
        const auto& n = notes[(size_t)hit];
        dragIndex = leadNote = hit;
        dragUndoPushed = false;
        view.lockedSpan = view.span ();
        view.dragExtent = view.extent ();
        if (single)
            audition (n.pitch, n.velocity, false);
        if (command)
            dragMode = velocity;
        else if (alt)
        {
            dragMode = copying;
            dragNotes = notes;
            dragSelection = selection;
            dragNote = hit;
        }
        else if (p.x >= view.xOfBeat (n.start + n.length) - rules.resizeReach)
        {
            dragMode = resizing;
            resizeSnapshot.clear ();
            for (int i : selection)
                if (valid (notes, i))
                    resizeSnapshot.emplace_back (i, notes[(size_t)i].length);
        }
        else
            dragMode = moving;
        if (dragMode == moving || dragMode == copying)
            grabOffset = view.beatAt (p.x) - n.start;
        call (host.repaint);
        return;
    }

    if (command)
        return;
    bandStart = bandEnd = p;
    bandBase.clear ();
    dragMode = banding;
    if (shift)
    {
        bandBase = selection;
        clickPending = false;
    }
    else
    {
        selection.clear ();
        leadNote = -1;
        dropQuantise ();
        dragIndex = -1;
        clickPending = true;
        if (single)
            audition (view.clampRow (view.rowAt (p.y)), kWrittenVelocity, false);
    }
    call (host.repaint);
}

void RollEditor::bandSelect ()
{
    const auto area = view.noteArea ();
    const auto band = juce::Rectangle<int> (bandStart, bandEnd);
    const int lowestY = std::max (area.getY (), area.getBottom () - 1);
    const int top = std::clamp (band.getY (), area.getY (), lowestY);
    const int bottom = std::clamp (band.getBottom (), area.getY (), lowestY);
    const double from = view.beatAt (std::clamp (band.getX (), area.getX (), area.getRight ()));
    const double to = view.beatAt (std::clamp (band.getRight (), area.getX (), area.getRight ()));
    const int hi = view.rowAt (top), lo = view.rowAt (bottom);
    selection = bandBase;
    for (int i = 0; i < (int)notes.size (); ++i)
    {
        const auto& n = notes[(size_t)i];
        const double end = n.start + n.length;
        const bool across = rules.bandTakesTouching ? n.start <= to && end >= from : n.start < to && end > from;
        if (n.pitch >= lo && n.pitch <= hi && across)
            selection.insert (i);
    }
    leadNote = selection.empty () ? -1 : *selection.begin ();
    dropQuantise ();
}

void RollEditor::dragStep (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    const double limit = editLimit ();
    const auto grabbed = notes[(size_t)dragIndex];
    if (dragMode == moving)
    {
        const double target
            = std::clamp (view.snapped (view.beatAt (p.x) - grabOffset), 0.0, std::max (0.0, limit - grabbed.length));
        const int row = view.clampRow (view.rowAt (p.y));
        noteops::moveSelection (notes, selection, target - grabbed.start, row - grabbed.pitch, limit,
            view.lowestRow (), view.highestRow ());
        const auto& moved = notes[(size_t)dragIndex];
        if (soundingPitch != kSilent && moved.pitch != grabbed.pitch)
            audition (moved.pitch, moved.velocity, false);
    }
    else if (dragMode == resizing)
    {
        double before = grabbed.length;
        for (const auto& [i, length] : resizeSnapshot)
            if (i == dragIndex)
                before = length;
        const double length = std::clamp (view.snapped (view.beatAt (p.x) - grabbed.start), view.gridBeats / 2.0,
            std::max (view.gridBeats, limit - grabbed.start));
        noteops::resizeFromSnapshot (notes, resizeSnapshot, length - before, view.gridBeats, limit);
    }
    else if (dragMode == velocity)
    {
        // Up makes the notes louder, a hundredth a pixel.
        const int total = (int)std::lround (e.getDistanceFromDragStartY ());
        const float change = (float)(total - velocityDy) / 100.0f;
        for (int i : selection)
            if (valid (notes, i))
                notes[(size_t)i].velocity = std::clamp (notes[(size_t)i].velocity - change, 0.05f, 1.0f);
        velocityDy = total;
    }
}

void RollEditor::copyStep (const juce::MouseEvent& e)
{
    const auto p = e.getPosition ();
    const double limit = editLimit ();
    const auto& anchor = dragNotes[(size_t)dragNote];
    const double target
        = std::clamp (view.snapped (view.beatAt (p.x) - grabOffset), 0.0, std::max (0.0, limit - anchor.length));
    const int row = view.clampRow (view.rowAt (p.y));
    std::vector<Note> copies;
    NoteSelection all;
    int anchorCopy = -1;
    for (int i : dragSelection)
    {
        if (!valid (dragNotes, i))
            continue;
        if (i == dragNote)
            anchorCopy = (int)copies.size ();
        all.insert ((int)copies.size ());
        copies.push_back (dragNotes[(size_t)i]);
    }
    if (anchorCopy < 0
        || !noteops::moveSelection (copies, all, target - anchor.start, row - anchor.pitch, limit, view.lowestRow (),
            view.highestRow ()))
    {
        // Back where it started: the notes as they were at the press.
        notes = dragNotes;
        selection = dragSelection;
        dragIndex = leadNote = dragNote;
        return;
    }
    dragIndex = leadNote = noteops::landCopies (notes, selection, dragNotes, copies) + anchorCopy;
    const auto& copy = notes[(size_t)dragIndex];
    if (soundingPitch != kSilent && soundingPitch != copy.pitch)
        audition (copy.pitch, copy.velocity, false);
}

void RollEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == banding)
    {
        bandEnd = e.getPosition ();
        if (std::lround (e.getDistanceFromDragStart ()) > kClickSlop)
        {
            clickPending = false;
            stopAudition ();
        }
        bandSelect ();
        call (host.repaint);
        return;
    }
    if (dragMode == idle)
        return;
    if (dragMode == copying ? !valid (dragNotes, dragNote) : !valid (notes, dragIndex))
        return;
    if (!dragUndoPushed)
    {
        pushUndo ();
        dragUndoPushed = true;
    }
    if (dragMode == copying)
        copyStep (e);
    else
        dragStep (e);
    // Every step commits, so the player plays the edit while it is dragged.
    call (host.growToNotes);
    call (host.commit);
    call (host.repaint);
}

void RollEditor::mouseUp (const juce::MouseEvent& e)
{
    stopAudition ();
    const bool click = dragMode == banding && clickPending;
    dragIndex = -1;
    dragMode = idle;
    velocityDy = 0;
    clickPending = false;
    dragNotes.clear ();
    dragSelection.clear ();
    dragNote = -1;
    resizeSnapshot.clear ();
    if (view.lockedSpan > 0.0)
    {
        view.lockedSpan = 0.0;
        view.dragExtent = 0.0;
        clampView ();
    }
    if (click)
        writeNoteAt (e.getPosition ());
    call (host.repaint);
}

void RollEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown () || !view.noteArea ().contains (e.getPosition ()))
        return;
    const int hit = noteAt (e.getPosition ());
    if (hit < 0)
        return;
    dragMode = idle;
    dragIndex = -1;
    eraseNote (hit);
}

// ---- Keys -----------------------------------------------------------------------------

bool RollEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers ();
    const bool command = mods.isCommandDown (), shift = mods.isShiftDown ();
    const int code = key.getKeyCode ();
    const int letter = (int)juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)code);

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        deleteSelected (); // handled even without a selection
    else if (command && letter == 'A')
        selectAll ();
    else if (command && letter == 'D')
        duplicateSelected ();
    else if (command && letter == 'Z')
        undo ();
    else if (command && (code == '[' || code == ']'))
        resizeSelected (code == ']' ? view.gridBeats : -view.gridBeats);
    else if (selection.empty ())
        return false;
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
        nudgeSelected (code == juce::KeyPress::rightKey ? 1 : -1, shift);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        moveSelected (0.0, (code == juce::KeyPress::upKey ? 1 : -1) * (shift ? 12 : 1));
    else
        return false;
    return true;
}

// ---- Painting -------------------------------------------------------------------------

void RollEditor::paintNotes (juce::Graphics& g, const NoteLook& look, const std::vector<Note>& takeNotes) const
{
    const int rows = std::max (1, view.visibleRows);
    const double viewEnd = view.scrollBeats + view.span ();
    // The note's box; false when it lies outside the rows and beats in view.
    const auto place = [&] (const Note& n, juce::Rectangle<int>& r) {
        const int index = view.indexOfRow (n.pitch);
        if (index < 0 || index >= rows || n.start + n.length < view.scrollBeats || n.start > viewEnd)
            return false;
        const int top = view.rowTop (index), h = std::max (1, view.rowTop (index + 1) - top);
        const int x = view.xOfBeat (n.start);
        r = { x, top + 1, std::max (3, view.xOfBeat (n.start + n.length) - x), std::max (0, h - 3) };
        return true;
    };
    juce::Rectangle<int> r;
    for (int i = 0; i < (int)notes.size (); ++i)
    {
        const auto& n = notes[(size_t)i];
        if (!place (n, r))
            continue;
        const bool inLoop = n.start >= view.loopStartBeats - 1e-9 && n.start < view.loopStartBeats + view.length
            && (!view.namedRows || n.pitch < view.rowCount);
        const float u = inLoop ? 1.0f : kDimmed;
        const bool chosen = selection.count (i) > 0;
        g.setColour (
            (chosen ? look.selectedFill : look.fill).withAlpha (u * (std::clamp (n.velocity, 0.0f, 1.0f) * 0.6f + 0.35f)));
        g.fillRect (r);
        g.setColour ((chosen ? look.selectedOutline : look.outline).withMultipliedAlpha (u));
        g.drawRect (r, chosen ? look.selectedOutlineWidth : 1);
        drawVelocityBar (g, r, n.velocity, u);
    }
    // A take being recorded, over the notes.
    for (const auto& n : takeNotes)
    {
        if (!place (n, r))
            continue;
        g.setColour (theme::red.withAlpha (0.45f + std::clamp (n.velocity, 0.0f, 1.0f) * 0.5f));
        g.fillRect (r);
        g.setColour (theme::red);
        g.drawRect (r, 1);
    }
}
} // namespace kobu::ui
