/*
 * Keeps what the scene grid panel shows, lays out its parts and turns points into actions. The
 * owner pushes state in through the setters, which drop a value equal to the stored one and
 * otherwise store it and request a repaint through changed. Actions go out through callbacks:
 * fireCell saves or jumps, and the two mapped toggles report a hold. The setters for the lights
 * call nobody, so the owner can answer a callback with them without a loop. Layout and hit test
 * share the same rectangles, so a change of geometry has to keep both in step.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

#include "look/Icons.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
using namespace scenespanel;


// ---- life -----------------------------------------------------------------------------------

// A press on the shown panel gives it the keys.
ScenesPanel::ScenesPanel () { setWantsKeyboardFocus (true); }
// The editor goes first, while the panel's other members and its base are still whole.
ScenesPanel::~ScenesPanel () { renameEditor.reset (); }

void ScenesPanel::changed ()
{
    // The count is what repaintCount reports, so every state change has to come through here.
    ++repaints;
    repaint ();
}

void ScenesPanel::setGrid (SceneGrid* shown)
{
    grid = shown;
    cursor = { 0, 0 };
    selectedRow = selectedCol = -1;
    commitRename ();
    changed ();
}

void ScenesPanel::setPadWindow (PadWindow window)
{
    if (window == pads)
        return;
    pads = window;
    changed ();
}

void ScenesPanel::setArmed (int row, int col)
{
    // A negative row becomes (-1, -1) whatever the column, so all forms of none compare equal.
    const Cell cell = row >= 0 ? Cell { row, col } : Cell {};
    if (cell.row >= 0)
    {
        // Arming the same cell again leaves the running blink alone; restarting it at each call
        // would hold the cell lit.
        if (cell == armed && isTimerRunning ())
            return;
        blinkOn = true;
        startTimer (kBlinkMs);
    }
    else
    {
        // The timer stops before the comparison, so no blink outlives a call for none.
        stopTimer ();
        if (armed == cell)
            return;
    }
    armed = cell;
    changed ();
}

void ScenesPanel::setFillCell (int row, int col)
{
    // Unlike setArmed this stores the pair as given, so none has to come as (-1, -1).
    const Cell next { row, col };
    if (next == fillCell)
        return;
    fillCell = next;
    changed ();
}

void ScenesPanel::setPlaying (int row, int col)
{
    const Cell cell = row >= 0 ? Cell { row, col } : Cell {};
    if (cell == playing)
        return;
    playing = cell;
    changed ();
}

void ScenesPanel::setSongPosition (SongPosition position)
{
    // A position without a row loses its other values too, so leftovers in them cause no repaint.
    if (position.row < 0)
        position = {};
    if (position == song)
        return;
    song = position;
    changed ();
}

void ScenesPanel::setSongRow (int row)
{
    row = std::max (row, -1);
    if (row == songRowShown)
        return;
    songRowShown = row;
    changed ();
}

void ScenesPanel::setHoldLit (bool on)
{
    if (on == holdLit)
        return;
    holdLit = on;
    changed ();
}

void ScenesPanel::setFillHoldLit (bool on)
{
    if (on == fillHoldLit)
        return;
    fillHoldLit = on;
    if (! on)
        fillHoldMomentary = false;
    changed ();
}

void ScenesPanel::setFillsAvailable (bool available)
{
    if (available == fillsOn)
        return;
    fillsOn = available;
    changed ();
}

void ScenesPanel::setPartFlag (bool flag)
{
    if (flag == anyPart)
        return;
    anyPart = flag;
    changed ();
}

void ScenesPanel::setBank (int screen)
{
    // Only screens 0 to 2 exist: 5 becomes 2 and -1 becomes 0.
    screen = std::clamp (screen, 0, 2);
    if (screen == bank)
        return;
    bank = screen;
    changed ();
}

void ScenesPanel::setShareTarget (share::What what, int index)
{
    if (what == shareWhat && index == shareIndex)
        return;
    shareWhat = what;
    shareIndex = index;
    changed ();
}

void ScenesPanel::setSharing (bool on)
{
    if (on == sharing)
        return;
    sharing = on;
    changed ();
}

void ScenesPanel::setExternalDrag (bool on)
{
    if (on == externalDrag)
        return;
    externalDrag = on;
    changed ();
}

void ScenesPanel::timerCallback ()
{
    blinkOn = ! blinkOn;
    changed ();
}

void ScenesPanel::registerMapTargets (MapRegistry& registry)
{
    // The callbacks capture this panel, so the registry must not call them after the panel is
    // gone.
    registry.add (
        "t.hold", "HOLD SECTION", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == holdLit)
                return;
            // The light is set before the owner is told. When the owner answers with setHoldLit,
            // the value already matches and the call ends there.
            holdLit = on;
            if (onHoldSection)
                onHoldSection (on);
            changed ();
        },
        [this] { return holdLit ? 1.0f : 0.0f; }, nullptr);
    registry.add (
        "t.fill", "FILL (HOLD)", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == fillHoldLit)
                return;
            fillHoldLit = on;
            fillHoldMomentary = false;
            if (onFillHold)
                onFillHold (on);
            changed ();
        },
        [this] { return fillHoldLit ? 1.0f : 0.0f; }, nullptr);
}

// ---- geometry -------------------------------------------------------------------------------

juce::Rectangle<int> ScenesPanel::cellRect (int row, int col) noexcept
{
    return { kCellsX + kColPitch * col, kCellsY + kRowPitch * row, kCellW, kCellH };
}

juce::Rectangle<int> ScenesPanel::rowHeaderRect (int row) noexcept
{
    return { kLeft, kCellsY + kRowPitch * row, 86, kCellH };
}

juce::Rectangle<int> ScenesPanel::columnHeaderRect (int col) noexcept
{
    return { kCellsX + kColPitch * col, kTop, kCellW, 20 };
}

juce::Rectangle<int> ScenesPanel::squareRect (juce::Rectangle<int> cell, int square) noexcept
{
    // The eight squares stand in two columns and four rows. Square 5 is column 1, row 2, so it
    // lies 102 pixels right of and 28 below the cell's corner.
    return { cell.getX () + 89 + 13 * (square % 2), cell.getY () + 2 + 13 * (square / 2), 11, 11 };
}

juce::Rectangle<int> ScenesPanel::footerArea () const noexcept
{
    const int w = std::max (getWidth () - 2, 0), h = std::max (getHeight () - 2, 0);
    // The footer is 30 pixels high, or less in a lower panel, inside a one-pixel border: at height
    // 383 it spans 352 to 381.
    const int fh = std::min (h, 30);
    return { 1, h - fh + 1, w, fh };
}

juce::Rectangle<int> ScenesPanel::gridArea () const noexcept
{
    const int w = std::max (getWidth () - 2, 0), h = std::max (getHeight () - 2, 0);
    // Footer and margins are taken off with a floor of 0, so a tiny panel gives an empty area, not
    // a negative one.
    return { kLeft, kTop, std::max (w - 16, 0), std::max (std::max (h - 30, 0) - 16, 0) };
}

juce::Rectangle<int> ScenesPanel::holdBox () const noexcept
{
    const auto area = gridArea ();
    return { area.getRight () - 44, area.getBottom () - 18 + 1, 44, 16 };
}

// 52 is the box width of 44 and a gap of 8.
juce::Rectangle<int> ScenesPanel::fillBox () const noexcept { return holdBox ().translated (-52, 0); }

juce::Rectangle<int> ScenesPanel::footerButton (Hit which) const
{
    const auto footer = footerArea ();
    const auto width = [] (Hit h) { return pixelWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), footerText (h)) + 20; };
    const int y = footer.getY () + 4;
    // SHARE exists only when the owner handles sharing; without it the community button moves to
    // the left edge.
    const juce::Rectangle<int> shareButton = onShare ? juce::Rectangle<int> { 9, y, width (HitShare), 22 }
                                                     : juce::Rectangle<int> {};
    switch (which)
    {
        case HitShare: return shareButton;
        case HitCommunity:
            return { shareButton.isEmpty () ? 9 : shareButton.getRight () + 8, y, width (HitCommunity), 22 };
        case HitManual: return { getWidth () - 9 - width (HitManual), y, width (HitManual), 22 };
        default: return {};
    }
}

juce::Rectangle<int> ScenesPanel::headerRect (DropOn on, int index) const
{
    switch (on)
    {
        case OnRow: return rowHeaderRect (index);
        case OnColumn: return columnHeaderRect (index);
        case AllCells: return cornerRect ();
        default: return {};
    }
}

int ScenesPanel::preferredWidth () const noexcept
{
    // The minimum of 324 applies to grids with few columns; 710 is the width while there is no
    // grid to measure.
    return hasGrid () ? std::max ((int)grid->cols.size () * kColPitch + 125, 324) : 710;
}

int ScenesPanel::preferredHeight () const noexcept
{
    return hasGrid () ? (int)grid->rows.size () * kRowPitch + 108 : 383;
}

// ---- what a point hits ----------------------------------------------------------------------

ScenesPanel::HitResult ScenesPanel::hitTest (juce::Point<int> p) const
{
    HitResult hit;
    if (! hasGrid ())
        return hit;
    // The order of the tests decides overlaps: the hold boxes and the footer come before rows and
    // cells, so they win where a small panel lets them meet.
    if (holdBox ().contains (p))
        return { HitHold };
    if (fillBox ().contains (p))
        return { HitFill };
    if (footerArea ().contains (p))
    {
        for (auto kind : { HitShare, HitCommunity, HitManual })
            if (const auto r = footerButton (kind); ! r.isEmpty () && r.contains (p))
                return { kind };
        // A point in the footer beside its buttons hits nothing and never reaches a cell behind
        // it.
        return hit;
    }
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    for (int r = 0; r < rows; ++r)
    {
        const int top = kCellsY + kRowPitch * r;
        if (p.y < top || p.y >= top + kCellH)
            continue;
        // The play button covers the left end of the row header, so it is tested first. In a fill
        // row or a row without cells the same pixels count as the header.
        if (p.x >= 9 && p.x < 27 && grid->rowHasCells (r) && ! grid->isFillRow (r))
            return { HitRowPlay, r };
        if (p.x >= 9 && p.x < 95)
            return { HitRowHeader, r };
    }
    for (int c = 0; c < cols; ++c)
        if (p.x >= kCellsX + kColPitch * c && p.x < 212 + kColPitch * c && p.y >= 9 && p.y < 29)
            return { HitColumnHeader, -1, c };
    if (cornerRect ().contains (p))
        return { HitCorner };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            const auto rect = cellRect (r, c);
            if (! rect.contains (p))
                continue;
            hit = { HitCell, r, c, p.x < rect.getX () + kHalf ? 0 : 1 };
            // Only a used cell has squares. The loop does not stop at a match, so where two hit
            // areas overlap the higher square wins.
            if (const auto* cell = grid->cell (r, c); cell != nullptr && cell->used)
                for (int i = 0; i < 8; ++i)
                    if (squareHitArea (rect, i).contains (p))
                        hit.square = i;
            return hit;
        }
    if (p.x >= 9 && p.x <= 94 && p.y >= kCellsY + kRowPitch * rows && p.y < 50 + kRowPitch * rows)
        return { HitAddRow };
    if (juce::Rectangle<int> (kCellsX + kColPitch * cols, kTop, 20, 20).contains (p))
        return { HitAddColumn };
    return hit;
}

// ---- cells ----------------------------------------------------------------------------------

bool ScenesPanel::cellHasSound (const SceneCell& cell, int player) const
{
    return player >= 0 && (size_t)player < cell.session.players.size ()
           && cell.session.players[(size_t)player].hasSound ();
}

// Without a callback to ask, every cell counts as ready.
bool ScenesPanel::ready (const SceneCell& cell) const { return ! isCellReady || isCellReady (cell); }

ScenesPanel::Cell ScenesPanel::clampedCursor () const noexcept
{
    if (! hasGrid ())
        return { 0, 0 };
    // The grid may have shrunk since the cursor was set. The test above also keeps an empty grid
    // away from clamp, which must not get an upper bound below the lower one.
    return { std::clamp (cursor.row, 0, (int)grid->rows.size () - 1),
             std::clamp (cursor.col, 0, (int)grid->cols.size () - 1) };
}

void ScenesPanel::fireCell (int row, int col, SceneScope scope)
{
    const auto* cell = grid != nullptr ? grid->cell (row, col) : nullptr;
    if (cell == nullptr)
        return;
    // The cursor moves even when the press then does nothing, as with a cell that is not ready.
    cursor = { row, col };
    if (! cell->used)
    {
        // An empty cell that already has a name is not saved into by a press.
        if (cell->name.empty () && onSaveMoment)
            onSaveMoment (row, col);
        return;
    }
    if (! ready (*cell))
        return;
    if (onJump)
        onJump (row, col, scope);
}
} // namespace kobu::ui
