#include "StripRoll.h"

#include "NoteOps.h"
#include "shell/Theme.h"
#include "shell/UiState.h"

#include "kobu/NearlyEqual.h"
#include "kobu/library/KitPads.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kUndoDepth = 32;
constexpr int kKeyX = 8; // the key column's left edge
constexpr int kAreaTop = 2; // the note area's top edge
constexpr double kZoomStep = 1.6;
constexpr float kWheelRowStep = 0.15f;
constexpr int kResizeZone = 6; // pixels before a note's end that resize it
constexpr int kBandSlop = 3; // pixels a press may travel and still write a note
constexpr int kFewestRows = 5, kMostRows = 49;
constexpr float kDimmedNote = 0.34f;
constexpr const char* kEmptyHint = "click to write a note";
constexpr const char* kDeleteHint = "double-click to delete";
constexpr int kWideHint = 420; // note-area width from which both hints fit

bool near (double a, double b) noexcept { return std::abs (a - b) <= 1e-9 || kobu::nearlyEqual (a, b); }

// "1.50" shows 1.5, "2.00" shows 2.
juce::String shortNumber (double v)
{
    auto text = juce::String (v, 2);
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        text = text.trimCharactersAtEnd (".");
    }
    return text;
}

bool hearNotesOnGrid () { return uiState ().hearNotesOnGrid; }
} // namespace

StripRoll::StripRoll (kobu::PlayerState* p, juce::Colour c)
    : player (p)
    , colour (c)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false); // the roll grabs it itself, only where it takes clicks
    if (player != nullptr)
        pendingPattern.strip = player->id;
}

// ---- Geometry ----------------------------------------------------------------

int StripRoll::noteWidth () const noexcept { return std::max (0, getWidth () - noteLeft ()); }
int StripRoll::noteHeight () const noexcept { return std::max (0, getHeight () - 4); }
juce::Rectangle<int> StripRoll::noteArea () const noexcept
{
    return { noteLeft (), kAreaTop, noteWidth (), noteHeight () };
}

int StripRoll::rowTop (int i) const noexcept
{
    const int rows = std::max (1, visibleRows);
    return (int)std::lround ((double)noteHeight () * i / rows) + kAreaTop;
}

int StripRoll::rowHeight (int i) const noexcept { return std::max (1, rowTop (i + 1) - rowTop (i)); }

int StripRoll::rowAt (int y) const noexcept
{
    const int rows = std::max (1, visibleRows);
    int i = 0;
    while (i < rows - 1 && y >= rowTop (i + 1))
        ++i;
    return bottomRow + rows - 1 - i;
}

int StripRoll::rowOfPitch (int pitch) const noexcept
{
    return bottomRow + std::max (1, visibleRows) - 1 - pitch;
}

double StripRoll::span () const noexcept { return lengthBeats / zoom; }

int StripRoll::beatToX (double beat) const noexcept
{
    return noteLeft () + (int)((beat - scrollBeats) / std::max (1e-9, span ()) * noteWidth ());
}

double StripRoll::xToBeat (double x) const noexcept
{
    return (x - noteLeft ()) / std::max (1, noteWidth ()) * span () + scrollBeats;
}

double StripRoll::snapBeat (double beat) const noexcept
{
    return snap && gridBeats > 0.0 ? std::round (beat / gridBeats) * gridBeats : beat;
}

int StripRoll::minRow () const noexcept { return rowMode ? 0 : -36; }

int StripRoll::maxRow () const noexcept
{
    if (!rowMode)
        return 36;
    return rowCount < 5 ? 4 : rowCount - 1;
}

int StripRoll::clampRow (int pitch) const noexcept { return std::clamp (pitch, minRow (), maxRow ()); }

int StripRoll::partLengthX100 () const noexcept
{
    if (pendingPattern.pattern != nullptr && pendingPattern.loop.has_value ())
        return pendingPattern.loop->seqLengthBarsX100;
    return player != nullptr ? player->seqLengthBarsX100.load () : 0;
}

int StripRoll::waitingLength () const noexcept
{
    return pendingPattern.pattern != nullptr && pendingPattern.loop.has_value ()
        ? pendingPattern.loop->seqLengthBarsX100
        : -2;
}

double StripRoll::extentBeats () const noexcept
{
    return std::max ({ 4.0 * lengthBeats, loopStartBeats + lengthBeats, lockedExtent });
}

double StripRoll::editLimit () const noexcept
{
    return fixedLength () ? extentBeats () : std::min (128.0, 2.0 * lengthBeats);
}

// ---- Notes and commit --------------------------------------------------------

void StripRoll::setNotes (std::vector<kobu::Note> newNotes)
{
    notes = std::move (newNotes);
    ownsPart = true;
    selection.clear ();
    anchor = -1;
    quantiseSnapshot.clear ();
    undoStack.clear ();
    seenSeqLength = seenLoopStart = -2;
    syncLength ();
    autoFitRows ();
    repaint ();
}

void StripRoll::setTakeNotes (std::vector<kobu::Note> list)
{
    const bool same = std::equal (list.begin (), list.end (), takeNotes.begin (), takeNotes.end (),
        [] (const kobu::Note& a, const kobu::Note& b) {
            return a.pitch == b.pitch && kobu::nearlyEqual (a.start, b.start)
                && kobu::nearlyEqual (a.length, b.length);
        });
    if (same)
        return;
    takeNotes = std::move (list);
    repaint ();
}

void StripRoll::commit ()
{
    if (player == nullptr || !ownsPart)
        return;
    auto pattern = std::make_shared<kobu::Pattern> ();
    pattern->notes = notes;
    pattern->lengthBeats = lengthBeats;
    // Only the newest edit waits: an older pattern still waiting is dropped,
    // but a part length it carried stays with the newer one.
    pendingPattern.strip = player->id;
    pendingPattern.fill = false;
    pendingPattern.pattern = std::move (pattern);
    flushPattern ();
    if (onNotesChanged)
        onNotesChanged (notes);
}

void StripRoll::flushPattern ()
{
    if (player == nullptr || pendingPattern.pattern == nullptr)
        return;
    if (pendingPattern.loop.has_value ())
        pendingPattern.loop->loopStartBarsX100
            = player->loopStartBarsX100.load (); // the loop start is not ours
    if (kobu::Engine::handOver (*player, pendingPattern))
        pendingPattern.loop.reset ();
}

void StripRoll::syncLength ()
{
    if (player == nullptr)
        return;
    const int seq = partLengthX100 ();
    const int start = player->loopStartBarsX100.load ();
    if (seq == seenSeqLength && start == seenLoopStart)
        return;
    seenSeqLength = seq;
    seenLoopStart = start;
    const double oldLength = lengthBeats, oldStart = loopStartBeats;
    loopStartBeats = seq > 0 ? std::max (0.0, start / 100.0 * 4.0) : 0.0;
    const double fixed = seq / 100.0 * 4.0;
    lengthBeats = fixed >= 1.0 ? fixed : kobu::patternLengthBeats (notes);
    if (!near (lengthBeats, oldLength) || !near (loopStartBeats, oldStart))
    {
        clampView ();
        if (onViewChanged)
            onViewChanged ();
        repaint ();
    }
}

void StripRoll::growToNotes ()
{
    if (partLengthX100 () < 1)
        lengthBeats = std::max (lengthBeats, kobu::patternLengthBeats (notes));
    clampView ();
}

void StripRoll::setLengthBeats (double beats)
{
    if (player == nullptr || !std::isfinite (beats))
        return;
    const double whole = std::max (1.0, std::round (beats));
    const int x100 = (int)std::clamp (std::lround (whole * 25.0), 25L, 3200L);
    seenSeqLength = x100;
    lengthBeats = x100 / 100.0 * 4.0;
    clampView ();
    if (ownsPart)
    {
        pendingPattern.loop = kobu::RollLoop { x100, player->loopStartBarsX100.load () };
        commit ();
    }
    else
    {
        player->seqLengthBarsX100 = x100;
    }
    if (onLengthChanged)
        onLengthChanged ();
    repaint ();
}

void StripRoll::scaleLength (double factor)
{
    if (!std::isfinite (factor))
        return;
    const double oldLength = lengthBeats;
    const double newLength = std::clamp (lengthBeats * factor, 1.0, 128.0);
    if (near (newLength, oldLength))
        return;
    pushUndo ();
    if (newLength > oldLength)
    {
        // One old length at a time, each copy of the window's notes one
        // length further on, up to the new end.
        for (double from = loopStartBeats; from + oldLength < loopStartBeats + newLength - 1e-9;
             from += oldLength)
            noteops::repeatRange (notes, from, oldLength, loopStartBeats + newLength - from);
    }
    else
    {
        const double end = loopStartBeats + newLength;
        for (auto& n : notes)
            if (n.start < end && n.start + n.length > end)
                n.length = std::max (end - n.start, gridBeats / 2.0);
    }
    setLengthBeats (newLength);
}

// ---- Undo --------------------------------------------------------------------

void StripRoll::pushUndo ()
{
    quantiseSnapshot.clear ();
    undoStack.push_back (notes);
    if ((int)undoStack.size () > kUndoDepth)
        undoStack.erase (undoStack.begin ());
}

void StripRoll::undo ()
{
    if (undoStack.empty ())
        return;
    notes = std::move (undoStack.back ());
    undoStack.pop_back ();
    selection.clear ();
    anchor = -1;
    quantiseSnapshot.clear ();
    commit ();
    autoFitRows ();
    repaint ();
}

// ---- Edits -------------------------------------------------------------------

int StripRoll::lowestSelected () const noexcept { return selection.empty () ? -1 : *selection.begin (); }

void StripRoll::addNoteAt (juce::Point<int> p)
{
    if (!noteArea ().contains (p))
        return;
    kobu::Note n;
    n.start = xToBeat (p.x);
    if (snap && gridBeats > 0.0)
        n.start = std::floor (n.start / gridBeats + 1e-6) * gridBeats;
    n.length = gridBeats;
    n.velocity = 0.8f;
    n.pitch = clampRow (rowAt (p.y));
    n.start = std::clamp (n.start, 0.0, std::max (0.0, editLimit () - n.length));
    for (const auto& other : notes)
        if (other.pitch == n.pitch && std::abs (other.start - n.start) <= 1e-6)
            return;
    pushUndo ();
    notes.push_back (n);
    selection = { (int)notes.size () - 1 };
    anchor = (int)notes.size () - 1;
    growToNotes ();
    commit ();
    repaint ();
}

void StripRoll::deleteNote (int index)
{
    if (index < 0 || index >= (int)notes.size ())
        return;
    pushUndo ();
    notes.erase (notes.begin () + index);
    selection.clear ();
    anchor = -1;
    commit ();
    repaint ();
}

void StripRoll::deleteSelected ()
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::deleteSelection (notes, selection);
    anchor = -1;
    commit ();
    repaint ();
}

void StripRoll::duplicateSelected ()
{
    if (selection.empty ())
        return;
    pushUndo ();
    if (!noteops::duplicateSelection (notes, selection, editLimit (), lengthBeats))
    {
        undoStack.pop_back ();
        return;
    }
    anchor = lowestSelected ();
    growToNotes ();
    commit ();
    repaint ();
}

void StripRoll::moveSelectedBy (double beats, int semitones)
{
    if (selection.empty ())
        return;
    pushUndo ();
    if (!noteops::moveSelection (notes, selection, beats, semitones, editLimit (), minRow (), maxRow ()))
    {
        undoStack.pop_back ();
        return;
    }
    growToNotes ();
    commit ();
    repaint ();
}

void StripRoll::resizeSelectedBy (double beats)
{
    if (selection.empty ())
        return;
    pushUndo ();
    noteops::resizeSelection (notes, selection, beats, gridBeats, editLimit ());
    if (partLengthX100 () < 1)
        lengthBeats = std::max (lengthBeats, kobu::patternLengthBeats (notes));
    commit ();
    repaint ();
}

void StripRoll::beginQuantise ()
{
    if (!quantiseSnapshot.empty () || notes.empty ())
        return;
    pushUndo ();
    if (selection.empty ())
    {
        for (int i = 0; i < (int)notes.size (); ++i)
            quantiseSnapshot.emplace_back (i, notes[(size_t)i].start);
    }
    else
    {
        for (int i : selection)
            if (i >= 0 && i < (int)notes.size ())
                quantiseSnapshot.emplace_back (i, notes[(size_t)i].start);
    }
}

void StripRoll::quantise (float strength)
{
    if (quantiseSnapshot.empty ())
        return;
    const double limit = fixedLength () ? extentBeats () : lengthBeats;
    noteops::quantiseStarts (notes, quantiseSnapshot, strength, gridBeats, limit);
    commit ();
    repaint ();
}

void StripRoll::dropQuantise () { quantiseSnapshot.clear (); }

void StripRoll::selectAll ()
{
    quantiseSnapshot.clear ();
    selection.clear ();
    for (int i = 0; i < (int)notes.size (); ++i)
        selection.insert (i);
    anchor = notes.empty () ? -1 : 0;
    repaint ();
}

void StripRoll::selectRow (int pitch, bool additive)
{
    anchor = noteops::selectRow (notes, selection, pitch, additive);
    quantiseSnapshot.clear ();
    grabKeyboardFocus ();
    repaint ();
}

void StripRoll::audition (int pitch, float velocity, bool force)
{
    if (pitch == soundingPitch || (!force && !hearNotesOnGrid ()))
        return;
    stopAudition ();
    soundingPitch = pitch;
    if (onNoteOn)
        onNoteOn (pitch, velocity);
}

void StripRoll::stopAudition ()
{
    if (soundingPitch == -1000)
        return;
    soundingPitch = -1000;
    if (onNoteOff)
        onNoteOff ();
}

void StripRoll::setGrid (bool shouldSnap, double beats)
{
    if (!std::isfinite (beats) || beats <= 0.0)
        beats = 0.25;
    if (shouldSnap == snap && near (beats, gridBeats))
        return;
    snap = shouldSnap;
    gridBeats = beats;
    repaint ();
}

void StripRoll::setKitRows (bool kit)
{
    if (kit == kitRows)
        return;
    kitRows = kit;
    autoFit = true;
    autoFitRows ();
    clampView ();
    repaint ();
}

void StripRoll::setRowMode (bool rows, int count)
{
    count = std::max (0, count);
    if (rows == rowMode && count == rowCount)
        return;
    rowMode = rows;
    rowCount = count;
    autoFit = true;
    autoFitRows ();
    repaint ();
}

void StripRoll::setPlayheadBeat (double beat)
{
    if (near (beat, playheadBeat))
        return;
    playheadBeat = beat;
    repaint ();
}

// ---- View --------------------------------------------------------------------

double StripRoll::minZoom () const noexcept { return lengthBeats / std::max (1e-9, extentBeats ()); }
double StripRoll::maxZoom () const noexcept { return std::max (minZoom (), lengthBeats); }

void StripRoll::clampView ()
{
    if (lockedSpan > 0.0)
        zoom = lengthBeats / std::max (1e-9, lockedSpan);
    zoom = std::clamp (zoom, minZoom (), maxZoom ());
    scrollBeats = std::clamp (scrollBeats, 0.0, std::max (0.0, extentBeats () - span ()));
}

void StripRoll::zoomIn ()
{
    zoom *= kZoomStep;
    clampView ();
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

void StripRoll::zoomOut ()
{
    zoom /= kZoomStep;
    clampView ();
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

void StripRoll::scrollBy (double beats)
{
    scrollBeats = std::clamp (scrollBeats + beats, 0.0, std::max (0.0, extentBeats () - span ()));
    repaint ();
}

float StripRoll::viewFaderValue () const
{
    const double lo = std::log (minZoom ()), hi = std::log (maxZoom ());
    if (!(hi - lo >= 1e-9))
        return 0.0f;
    return (float)std::clamp ((std::log (zoom) - lo) / (hi - lo), 0.0, 1.0);
}

void StripRoll::setViewFader (float x)
{
    const double t = std::isfinite (x) ? std::clamp ((double)x, 0.0, 1.0) : 0.0;
    const double lo = std::log (minZoom ()), hi = std::log (maxZoom ());
    zoom = std::clamp (std::exp (lo + t * (hi - lo)), minZoom (), maxZoom ());
    scrollBeats = loopStartBeats + lengthBeats / 2.0 - span () / 2.0;
    clampView ();
    repaint ();
}

juce::String StripRoll::spanLabel () const
{
    const double beats = span ();
    if (beats / 4.0 < 1.0)
        return shortNumber (beats) + (near (beats, 1.0) ? " BEAT" : " BEATS");
    const double bars = beats / 4.0;
    return shortNumber (bars) + (near (bars, 1.0) ? " BAR" : " BARS");
}

void StripRoll::scrollRows (int delta)
{
    const int top = std::max (minRow (), maxRow () - visibleRows + 1);
    const int next = std::clamp (bottomRow + delta, minRow (), top);
    if (next == bottomRow)
        return;
    bottomRow = next;
    repaint ();
}

int StripRoll::maxRows () const noexcept
{
    return std::clamp (std::max ({ noteHeight () / 7, kFewestRows, visibleRows }), kFewestRows, kMostRows);
}

void StripRoll::changeRows (int delta)
{
    if (kitRows)
        return;
    const int most = maxRows ();
    autoFit = false;
    const int old = visibleRows;
    const int next = std::clamp (visibleRows + delta, kFewestRows, most);
    if (next == old)
        return;
    visibleRows = next;
    scrollRows ((old - next) / 2);
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

float StripRoll::rowsFaderValue () const { return 1.0f - (float)(visibleRows - kFewestRows) / 44.0f; }

void StripRoll::setRowsFader (float x)
{
    const double t = std::isfinite (x) ? std::clamp ((double)x, 0.0, 1.0) : 0.0;
    const int target
        = std::clamp ((int)std::lround ((1.0 - t) * 44.0) + kFewestRows, kFewestRows, maxRows ());
    changeRows (target - visibleRows);
}

void StripRoll::autoFitRows ()
{
    if (!autoFit)
        return;
    const int hf = std::max (1, noteHeight ());
    int rows = visibleRows, bottom = bottomRow;
    if (kitRows)
    {
        rows = 8;
        bottom = 0;
    }
    else if (rowMode)
    {
        rows = std::min (std::clamp (hf / 4, kFewestRows, kMostRows), std::max (kFewestRows, rowCount));
        bottom = 0;
    }
    else
    {
        const int g = std::clamp (hf / 4, kFewestRows, kMostRows);
        if (notes.empty ())
        {
            rows = hf / 13 > 4 ? std::min ({ g, 17, hf / 13 }) : kFewestRows;
            bottom = -(rows / 2);
        }
        else
        {
            int lo = notes.front ().pitch, hi = lo;
            for (const auto& n : notes)
            {
                lo = std::min (lo, n.pitch);
                hi = std::max (hi, n.pitch);
            }
            rows = hi - lo + 3;
            bottom = lo - 1;
            if (rows < kFewestRows)
            {
                rows = kFewestRows;
                bottom = (hi + lo) / 2 - 2;
            }
            else if (rows > g)
            {
                rows = g;
                bottom = (hi + lo) / 2 - g / 2;
            }
        }
    }
    bottom = std::clamp (bottom, minRow (), std::max (minRow (), maxRow () - rows + 1));
    if (rows == visibleRows && bottom == bottomRow)
        return;
    visibleRows = rows;
    bottomRow = bottom;
    if (onViewChanged)
        onViewChanged ();
}

void StripRoll::resumeAutoFit ()
{
    autoFit = true;
    autoFitRows ();
    repaint ();
}

juce::String StripRoll::rowsLabel () const { return juce::String (visibleRows); }

juce::String StripRoll::emptyHint () const
{
    if (noteWidth () < kWideHint)
        return kEmptyHint;
    return juce::String (kEmptyHint) + juce::String::fromUTF8 ("  \xc2\xb7  ") + kDeleteHint;
}

void StripRoll::resized ()
{
    autoFitRows ();
    clampView ();
}

// ---- Mouse -------------------------------------------------------------------

bool StripRoll::notesAbove () const noexcept
{
    const int top = bottomRow + visibleRows - 1;
    return std::any_of (notes.begin (), notes.end (), [top] (const kobu::Note& n) { return n.pitch > top; });
}

bool StripRoll::notesBelow () const noexcept
{
    return std::any_of (
        notes.begin (), notes.end (), [this] (const kobu::Note& n) { return n.pitch < bottomRow; });
}

int StripRoll::noteAt (juce::Point<int> p) const noexcept
{
    for (int i = (int)notes.size () - 1; i >= 0; --i)
    {
        const auto& n = notes[(size_t)i];
        const int row = rowOfPitch (n.pitch);
        if (row < 0 || row >= visibleRows || p.y < rowTop (row) || p.y >= rowTop (row + 1))
            continue;
        const int x0 = beatToX (n.start);
        if (p.x >= x0 && p.x <= std::max (x0 + 4, beatToX (n.start + n.length)))
            return i;
    }
    return -1;
}

void StripRoll::mouseDown (const juce::MouseEvent& e)
{
    if (player == nullptr)
        return;
    stopAudition ();
    const auto p = e.getPosition ();
    const int left = noteLeft (), h = noteHeight ();
    const bool right = e.mods.isRightButtonDown ();
    const bool single = e.getNumberOfClicks () == 1;

    const bool inMarkerColumn = p.x >= kKeyX && p.x <= left - 3;
    if (inMarkerColumn && notesAbove () && p.y >= 2 && p.y <= 7)
    {
        scrollRows (12);
        autoFit = false;
        if (onViewChanged)
            onViewChanged ();
        return;
    }
    if (inMarkerColumn && notesBelow () && p.y >= h - 4 && p.y <= h + 1)
    {
        scrollRows (-12);
        autoFit = false;
        if (onViewChanged)
            onViewChanged ();
        return;
    }

    if (p.x >= kKeyX && p.x < left && p.y >= kAreaTop && p.y < h + kAreaTop)
    {
        const int pitch = clampRow (rowAt (p.y));
        grabKeyboardFocus ();
        if (single && !right)
            audition (pitch, 0.8f, true);
        if (!right)
            selectRow (pitch, e.mods.isShiftDown () || e.mods.isCtrlDown ());
        return;
    }

    if (!noteArea ().contains (p))
        return;
    grabKeyboardFocus ();
    const int hit = noteAt (p);
    const bool ctrl = e.mods.isCtrlDown (), shift = e.mods.isShiftDown (), alt = e.mods.isAltDown ();
    if (hit >= 0)
    {
        if (right)
        {
            deleteNote (hit);
            return;
        }
        if (shift && !ctrl && !alt)
        {
            quantiseSnapshot.clear ();
            if (selection.count (hit) != 0)
            {
                selection.erase (hit);
                if (anchor == hit)
                    anchor = lowestSelected ();
                repaint ();
                return;
            }
            selection.insert (hit);
        }
        if (selection.count (hit) == 0)
        {
            selection = { hit };
            quantiseSnapshot.clear ();
        }
        const auto& n = notes[(size_t)hit];
        lockedSpan = span ();
        lockedExtent = extentBeats ();
        dragIndex = anchor = hit;
        undoPushed = false;
        if (single)
            audition (n.pitch, n.velocity, false);
        if (ctrl)
        {
            dragMode = 3;
        }
        else if (alt)
        {
            dragMode = 5;
            dragNotes = notes;
            dragSelection = selection;
            dragNote = hit;
        }
        else if (p.x >= beatToX (n.start + n.length) - kResizeZone)
        {
            dragMode = 2;
            resizeSnapshot.clear ();
            for (int i : selection)
                if (i >= 0 && i < (int)notes.size ())
                    resizeSnapshot.emplace_back (i, notes[(size_t)i].length);
        }
        else
        {
            dragMode = 1;
        }
        if (dragMode == 1 || dragMode == 5)
            grabOffset = xToBeat (p.x) - n.start;
        repaint ();
        return;
    }

    if (right || ctrl)
        return;
    bandStart = bandEnd = p;
    dragMode = 4;
    if (shift)
    {
        bandBase = selection;
        clickPending = false;
    }
    else
    {
        selection.clear ();
        anchor = -1;
        quantiseSnapshot.clear ();
        bandBase.clear ();
        clickPending = true;
        if (single)
            audition (clampRow (rowAt (p.y)), 0.8f, false);
    }
    repaint ();
}

void StripRoll::bandSelect ()
{
    const auto area = noteArea ();
    const auto band = juce::Rectangle<int> (bandStart, bandEnd);
    const int top = std::clamp (band.getY (), area.getY (), std::max (area.getY (), area.getBottom () - 1));
    const int bottom
        = std::clamp (band.getBottom (), area.getY (), std::max (area.getY (), area.getBottom () - 1));
    const int hiPitch = rowAt (top), loPitch = rowAt (bottom);
    const double from = xToBeat (std::clamp (band.getX (), area.getX (), area.getRight ()));
    const double to = xToBeat (std::clamp (band.getRight (), area.getX (), area.getRight ()));
    selection = bandBase;
    for (int i = 0; i < (int)notes.size (); ++i)
    {
        const auto& n = notes[(size_t)i];
        if (n.pitch >= loPitch && n.pitch <= hiPitch && n.start < to && n.start + n.length > from)
            selection.insert (i);
    }
    anchor = lowestSelected ();
    quantiseSnapshot.clear ();
}

void StripRoll::dragNoteTo (const juce::MouseEvent& e)
{
    const auto& grabbed = notes[(size_t)dragIndex];
    const auto p = e.getPosition ();
    const double limit = editLimit ();
    if (dragMode == 1)
    {
        const int oldPitch = grabbed.pitch;
        const double start
            = std::clamp (snapBeat (xToBeat (p.x) - grabOffset), 0.0, std::max (0.0, limit - grabbed.length));
        const int pitch = clampRow (rowAt (p.y));
        noteops::moveSelection (
            notes, selection, start - grabbed.start, pitch - grabbed.pitch, limit, minRow (), maxRow ());
        const auto& moved = notes[(size_t)dragIndex];
        if (soundingPitch != -1000 && moved.pitch != oldPitch)
            audition (moved.pitch, moved.velocity, false);
    }
    else if (dragMode == 2)
    {
        double before = grabbed.length;
        for (const auto& [i, length] : resizeSnapshot)
            if (i == dragIndex)
                before = length;
        const double length = std::clamp (snapBeat (xToBeat (p.x) - grabbed.start), gridBeats / 2.0,
            std::max (gridBeats, limit - grabbed.start));
        noteops::resizeFromSnapshot (notes, resizeSnapshot, length - before, gridBeats, limit);
    }
    else if (dragMode == 3)
    {
        const int dy = (int)std::lround (e.getDistanceFromDragStartY ());
        const float change = (float)(dy - velocityDy) / 100.0f;
        for (int i : selection)
            if (i >= 0 && i < (int)notes.size ())
                notes[(size_t)i].velocity = std::clamp (notes[(size_t)i].velocity - change, 0.05f, 1.0f);
        velocityDy = dy;
    }
}

void StripRoll::copyDragTo (const juce::MouseEvent& e)
{
    if (dragNote < 0 || dragNote >= (int)dragNotes.size ())
        return;
    const auto p = e.getPosition ();
    const double limit = editLimit ();
    std::vector<kobu::Note> copies;
    std::set<int> all;
    int grabbedCopy = -1;
    for (int i : dragSelection)
    {
        if (i < 0 || i >= (int)dragNotes.size ())
            continue;
        if (i == dragNote)
            grabbedCopy = (int)copies.size ();
        all.insert ((int)copies.size ());
        copies.push_back (dragNotes[(size_t)i]);
    }
    if (grabbedCopy < 0)
        return;
    const auto& grabbed = dragNotes[(size_t)dragNote];
    const double start
        = std::clamp (snapBeat (xToBeat (p.x) - grabOffset), 0.0, std::max (0.0, limit - grabbed.length));
    const int pitch = clampRow (rowAt (p.y));
    if (!noteops::moveSelection (
            copies, all, start - grabbed.start, pitch - grabbed.pitch, limit, minRow (), maxRow ()))
    {
        notes = dragNotes;
        selection = dragSelection;
        dragIndex = anchor = dragNote;
        return;
    }
    const int first = noteops::landCopies (notes, selection, dragNotes, copies);
    dragIndex = anchor = first + grabbedCopy;
    const auto& copy = notes[(size_t)dragIndex];
    if (soundingPitch != -1000 && soundingPitch != copy.pitch)
        audition (copy.pitch, copy.velocity, false);
}

void StripRoll::mouseDrag (const juce::MouseEvent& e)
{
    if (player == nullptr)
        return;
    if (dragMode == 4)
    {
        bandEnd = e.getPosition ();
        if (std::lround (e.getDistanceFromDragStart ()) > kBandSlop)
        {
            clickPending = false;
            stopAudition ();
        }
        bandSelect ();
        repaint ();
        return;
    }
    if (dragMode == 0 || dragIndex < 0 || dragIndex >= (int)notes.size ())
        return;
    if (!undoPushed)
    {
        pushUndo ();
        undoPushed = true;
    }
    if (dragMode == 5)
        copyDragTo (e);
    else
        dragNoteTo (e);
    growToNotes ();
    commit ();
    repaint ();
}

void StripRoll::mouseUp (const juce::MouseEvent& e)
{
    if (player == nullptr)
        return;
    stopAudition ();
    if (dragMode == 4 && clickPending)
        addNoteAt (e.getPosition ());
    dragMode = 0;
    dragIndex = -1;
    velocityDy = 0;
    dragNotes.clear ();
    dragSelection.clear ();
    dragNote = -1;
    clickPending = false;
    if (lockedSpan > 0.0)
    {
        lockedSpan = 0.0;
        lockedExtent = 0.0;
        clampView ();
    }
    repaint ();
}

void StripRoll::mouseDoubleClick (const juce::MouseEvent& e)
{
    stopAudition ();
    if (player == nullptr || e.mods.isRightButtonDown () || !noteArea ().contains (e.getPosition ()))
        return;
    const int hit = noteAt (e.getPosition ());
    if (hit < 0)
        return;
    dragMode = 0;
    deleteNote (hit);
}

void StripRoll::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (player == nullptr)
        return;
    if (e.mods.isCtrlDown () || e.mods.isAltDown ())
    {
        if (wheel.deltaY > 0.0f)
            zoomIn ();
        else if (wheel.deltaY < 0.0f)
            zoomOut ();
        return;
    }
    const bool shift = e.mods.isShiftDown ();
    const float across = shift && wheel.deltaX == 0.0f ? wheel.deltaY : wheel.deltaX;
    const float down = shift ? 0.0f : wheel.deltaY;
    if (std::abs (across) > std::abs (down))
    {
        scrollBy (-span () * across);
        if (onViewChanged)
            onViewChanged ();
        return;
    }
    if (down == 0.0f)
        return;
    autoFit = false;
    wheelRows += down;
    while (wheelRows >= kWheelRowStep)
    {
        scrollRows (1);
        wheelRows -= kWheelRowStep;
    }
    while (wheelRows <= -kWheelRowStep)
    {
        scrollRows (-1);
        wheelRows += kWheelRowStep;
    }
}

void StripRoll::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (player == nullptr || !std::isfinite (scaleFactor) || scaleFactor <= 0.0f)
        return;
    const int a = noteWidth ();
    const double x = e.position.x;
    const double h = a > 0 ? std::clamp ((x - noteLeft ()) / a, 0.0, 1.0) : 0.5;
    const double beat = xToBeat (x);
    zoom = std::clamp (zoom * scaleFactor, minZoom (), maxZoom ());
    scrollBeats = beat - span () * h;
    clampView ();
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

// ---- Keys --------------------------------------------------------------------

bool StripRoll::keyPressed (const juce::KeyPress& key)
{
    if (player == nullptr)
        return false;
    const auto mods = key.getModifiers ();
    const bool command = mods.isCommandDown (), shift = mods.isShiftDown ();
    const int code = key.getKeyCode ();
    const int letter = (int)juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)code);
    const bool any = !selection.empty ();

    if (command && letter == 'D')
        duplicateSelected ();
    else if (command && letter == 'A')
        selectAll ();
    else if (command && letter == 'Z')
        undo ();
    else if (command && (code == ']' || code == '['))
    {
        if (any)
            resizeSelectedBy (code == ']' ? gridBeats : -gridBeats);
    }
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        deleteSelected ();
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
    {
        const double sign = code == juce::KeyPress::rightKey ? 1.0 : -1.0;
        if (any)
        {
            const int a = anchor >= 0 && anchor < (int)notes.size () ? anchor : lowestSelected ();
            if (a >= 0 && a < (int)notes.size ())
            {
                const double step = shift ? 4.0 : gridBeats;
                const double start = notes[(size_t)a].start;
                const double target = snap && step > 0.0 ? std::round (start / step) * step + sign * step
                                                         : start + sign * step;
                moveSelectedBy (target - start, 0);
            }
        }
        else
        {
            scrollBy (sign * (shift ? span () : 4.0));
        }
    }
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int sign = code == juce::KeyPress::upKey ? 1 : -1;
        if (any)
            moveSelectedBy (0.0, sign * (shift ? 12 : 1));
        else if (shift)
        {
            scrollRows (sign * 12);
            autoFit = false;
            if (onViewChanged)
                onViewChanged ();
        }
        else
            changeRows (-sign * 12);
    }
    else if (code == juce::KeyPress::escapeKey)
    {
        if (auto* top = getTopLevelComponent (); top != nullptr && top != this)
            top->grabKeyboardFocus ();
        else
            giveAwayKeyboardFocus ();
    }
    else
        return false;
    repaint ();
    return true;
}

// ---- Painting ----------------------------------------------------------------

void StripRoll::paintRows (juce::Graphics& g)
{
    const auto area = noteArea ();
    const int kw = keyWidth ();
    const int rows = std::max (1, visibleRows);
    const bool tallSlices = noteHeight () / rows >= 11;
    for (int i = 0; i < rows; ++i)
    {
        const int p = bottomRow + rows - 1 - i;
        const int top = rowTop (i), h = rowHeight (i);
        const juce::Rectangle<int> band (area.getX (), top, area.getWidth (), h);
        const juce::Rectangle<int> box (kKeyX, top, kw, std::max (0, h - 1));
        bool strong;
        if (rowMode)
        {
            const auto shadeOfRow = (p & 1) == 0 ? theme::window : theme::surfaceRaised;
            g.setColour (shadeOfRow);
            g.fillRect (band);
            g.fillRect (box);
            const bool unused = p >= rowCount;
            if (unused)
            {
                g.setColour (theme::window.withAlpha (0.6f));
                g.fillRect (band);
            }
            const bool kitName = kitRows && p >= 0 && p < kobu::library::kKitPadCount;
            if ((kitRows && h >= 9) || (!kitRows && tallSlices))
            {
                g.setColour (theme::textDim.withMultipliedAlpha (unused ? 0.35f : 1.0f));
                if (kitName)
                {
                    g.setFont (theme::mono (8.0f, juce::Font::bold));
                    g.drawText (juce::String (kobu::library::kKitPads[(size_t)p].name).toUpperCase (), box,
                        juce::Justification::centred, false);
                }
                else
                {
                    g.setFont (theme::font (8.0f, juce::Font::bold));
                    g.drawText (juce::String (p + 1), box, juce::Justification::centred, false);
                }
            }
            strong = ((p % 4) + 4) % 4 == 3;
        }
        else
        {
            const bool black = isBlackKey (p);
            g.setColour (black ? theme::window : theme::surfaceRaised);
            g.fillRect (band);
            const auto keyFill = p == 0 ? theme::accent
                : (p == 12 || p == -12) ? theme::accentSoft
                : black                 ? theme::keyBlack
                                        : theme::keyWhite;
            g.setColour (keyFill);
            g.fillRect (box);
            const int pc = ((p % 12) + 12) % 12;
            if (pc == 0 && tallSlices)
            {
                g.setColour (p == 0 || p == 12 || p == -12 ? theme::onAccent : theme::keyBlack);
                g.setFont (theme::font (8.0f, juce::Font::bold));
                g.drawText (noteName (p), box, juce::Justification::centred, false);
            }
            strong = pc == 11;
        }
        g.setColour (strong ? theme::rollRowStrong : theme::rollRow);
        g.fillRect (area.getX (), top, area.getWidth (), 1);
    }

    // More notes above or below the rows shown.
    g.setColour (theme::textDim);
    const float cx = (kKeyX + noteLeft () - 3) / 2.0f;
    if (notesAbove ())
    {
        juce::Path up;
        up.addTriangle (cx - 3.0f, 7.0f, cx + 3.0f, 7.0f, cx, 2.0f);
        g.fillPath (up);
    }
    if (notesBelow ())
    {
        const float y0 = (float)noteHeight () - 4.0f;
        juce::Path down;
        down.addTriangle (cx - 3.0f, y0, cx + 3.0f, y0, cx, y0 + 5.0f);
        g.fillPath (down);
    }
}

void StripRoll::paintGrid (juce::Graphics& g)
{
    const auto area = noteArea ();
    const double visible = span ();
    const int bottom = rowTop (std::max (1, visibleRows));
    const bool steps = gridBeats > 0.0 && noteWidth () / (visible / gridBeats) >= 3.0;
    if (gridBeats > 0.0)
    {
        const double end = std::min (extentBeats (), scrollBeats + visible) + 1e-9;
        for (double b = std::max (0.0, std::floor (scrollBeats / gridBeats) * gridBeats); b <= end;
             b += gridBeats)
        {
            const double whole = std::round (b);
            const bool onBeat = std::abs (b - whole) <= 1e-6;
            if (!onBeat && !steps)
                continue;
            const bool bar = onBeat && std::fmod (whole, 4.0) == 0.0;
            g.setColour (bar ? theme::rollBar : onBeat ? theme::rollBeat : theme::rollStep);
            g.fillRect (beatToX (b), kAreaTop, 1, bottom - kAreaTop);
        }
    }

    // The loop window: outside it is shaded, its edges in the strip colour.
    const int x0 = beatToX (loopStartBeats), x1 = beatToX (loopStartBeats + lengthBeats);
    g.setColour (theme::shade.withAlpha (0.42f));
    if (x0 > area.getX ())
        g.fillRect (area.getX (), area.getY (), x0 - area.getX (), area.getHeight ());
    if (x1 < area.getRight ())
        g.fillRect (x1, area.getY (), area.getRight () - x1, area.getHeight ());
    g.setColour (theme::adapt (colour).withAlpha (0.75f));
    g.fillRect (x0, area.getY (), 1, area.getHeight ());
    g.fillRect (x1, area.getY (), 1, area.getHeight ());
}

void StripRoll::paintNotes (juce::Graphics& g)
{
    const auto hue = theme::adapt (colour);
    const bool light = theme::mode == 1;
    const double visible = span ();
    // The note's box, false when it lies outside the rows and beats shown.
    const auto place = [&] (const kobu::Note& n, juce::Rectangle<int>& r) {
        const int row = rowOfPitch (n.pitch);
        if (row < 0 || row >= visibleRows || n.start + n.length < scrollBeats
            || n.start > scrollBeats + visible)
            return false;
        const int x = beatToX (n.start);
        r = { x, rowTop (row) + 1, std::max (3, beatToX (n.start + n.length) - x),
            std::max (0, rowHeight (row) - 3) };
        return true;
    };
    juce::Rectangle<int> r;
    for (int i = 0; i < (int)notes.size (); ++i)
    {
        const auto& n = notes[(size_t)i];
        if (!place (n, r))
            continue;
        const bool inLoop = n.start >= loopStartBeats - 1e-9 && n.start < loopStartBeats + lengthBeats
            && (!rowMode || n.pitch < rowCount);
        const float factor = inLoop ? 1.0f : kDimmedNote;
        const bool selected = selection.count (i) != 0;
        const float alpha = (std::clamp (n.velocity, 0.0f, 1.0f) * 0.6f + 0.35f) * factor;
        const auto fill
            = selected ? (light ? hue.withMultipliedBrightness (0.74f) : hue.brighter (0.35f)) : hue;
        g.setColour (fill.withAlpha (std::clamp (alpha, 0.0f, 1.0f)));
        g.fillRect (r);
        const auto edge = selected
            ? theme::textBright
            : (light ? hue.withMultipliedBrightness (0.71f) : hue.brighter (0.4f)).withAlpha (0.8f);
        g.setColour (edge.withMultipliedAlpha (factor));
        g.drawRect (r, 1);
        drawVelocityBar (g, r, n.velocity, factor);
    }
    // The take being recorded, over the part.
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

void StripRoll::paint (juce::Graphics& g)
{
    const auto area = noteArea ();
    g.fillAll (theme::surface);
    g.setColour (theme::window);
    g.fillRect (area);
    paintRows (g);

    g.saveState ();
    g.reduceClipRegion (area);
    paintGrid (g);
    paintNotes (g);
    if (playheadBeat >= 0.0)
    {
        g.setColour (theme::contrast);
        g.fillRect (beatToX (playheadBeat), kAreaTop, 1, rowTop (std::max (1, visibleRows)) - kAreaTop);
    }
    if (dragMode == 4 && bandEnd != bandStart)
    {
        const auto band = juce::Rectangle<int> (bandStart, bandEnd).getIntersection (area);
        g.setColour (theme::blue.withAlpha ((juce::uint8)26));
        g.fillRect (band);
        g.setColour (theme::blue.withAlpha ((juce::uint8)166));
        g.drawRect (band, 1);
    }
    g.restoreState ();

    if (notes.empty ())
    {
        g.setColour (theme::textDim);
        g.setFont (theme::font (10.0f));
        g.drawText (emptyHint (), area, juce::Justification::centred, false);
    }
}
} // namespace kobu::ui
