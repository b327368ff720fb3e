#include "ScenesPanel.h"

#include "common/DragPayloads.h"
#include "look/Glyphs.h"
#include "look/Icons.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kBlinkMs = 166;
constexpr int kFlashMs = 600;
constexpr int kDragStart = 7; // px of movement before a press becomes a drag

// The grid's pitch: a cell is 116 x 54 with a 1-px gap to the next.
constexpr int kLeft = 9, kTop = 9;
constexpr int kCellsX = 96, kCellsY = 30;
constexpr int kColPitch = 117, kRowPitch = 55;
constexpr int kCellW = 116, kCellH = 54;
constexpr int kHalf = 43; // the SNAP and MIDI halves of a cell's main part
constexpr int kMain = 86;
constexpr int kStrip = 21; // the name strip's height

juce::Colour at30 (juce::Colour c) { return c.withAlpha ((juce::uint8)0x4C); }
juce::Colour at38 (juce::Colour c) { return c.withAlpha ((juce::uint8)0x61); }

juce::Colour squareColour (int square) { return theme::adapt (theme::stripHues[(size_t)(square & 7)]); }

const char* footerText (ScenesPanel::Hit which)
{
    switch (which)
    {
        case ScenesPanel::HitShare: return "SHARE TO KOBU COMMUNITY";
        case ScenesPanel::HitCommunity: return "GO TO KOBU COMMUNITY";
        default: return "MANUAL";
    }
}

// The outline of a rectangle `width` px wide, inside it.
void outline (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, int width)
{
    g.setColour (c);
    g.drawRect (r, width);
}
} // namespace


// ---- life -----------------------------------------------------------------------------------

// A press on the shown panel gives it the keys.
ScenesPanel::ScenesPanel () { setWantsKeyboardFocus (true); }
ScenesPanel::~ScenesPanel () { renameEditor.reset (); }

void ScenesPanel::changed ()
{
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
    const Cell cell = row >= 0 ? Cell { row, col } : Cell {};
    if (cell.row >= 0)
    {
        if (cell == armed && isTimerRunning ())
            return;
        blinkOn = true;
        startTimer (kBlinkMs);
    }
    else
    {
        stopTimer ();
        if (armed == cell)
            return;
    }
    armed = cell;
    changed ();
}

void ScenesPanel::setFillCell (int row, int col)
{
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
    registry.add (
        "t.hold", "HOLD SECTION", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == holdLit)
                return;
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
    return { cell.getX () + 89 + 13 * (square % 2), cell.getY () + 2 + 13 * (square / 2), 11, 11 };
}

namespace
{
juce::Rectangle<int> squareHitArea (juce::Rectangle<int> cell, int square)
{
    static constexpr int bands[5] = { 0, 14, 27, 40, 54 };
    const int band = square / 2;
    return { cell.getX () + (square % 2 == 0 ? 86 : 101), cell.getY () + bands[band], 15,
             bands[band + 1] - bands[band] };
}

juce::Rectangle<int> cornerRect () { return { kLeft, kTop, 86, 20 }; }
juce::Rectangle<int> playButtonRect (int row) { return { kLeft, kCellsY + kRowPitch * row, 18, kCellH }; }
juce::Rectangle<int> mainPart (juce::Rectangle<int> cell) { return cell.withWidth (kMain); }
juce::Rectangle<int> nameStrip (juce::Rectangle<int> cell) { return { cell.getX () + 8, cell.getY (), 74, kStrip }; }
} // namespace

juce::Rectangle<int> ScenesPanel::footerArea () const noexcept
{
    const int w = std::max (getWidth () - 2, 0), h = std::max (getHeight () - 2, 0);
    const int fh = std::min (h, 30);
    return { 1, h - fh + 1, w, fh };
}

juce::Rectangle<int> ScenesPanel::gridArea () const noexcept
{
    const int w = std::max (getWidth () - 2, 0), h = std::max (getHeight () - 2, 0);
    return { kLeft, kTop, std::max (w - 16, 0), std::max (std::max (h - 30, 0) - 16, 0) };
}

juce::Rectangle<int> ScenesPanel::holdBox () const noexcept
{
    const auto area = gridArea ();
    return { area.getRight () - 44, area.getBottom () - 18 + 1, 44, 16 };
}

juce::Rectangle<int> ScenesPanel::fillBox () const noexcept { return holdBox ().translated (-52, 0); }

juce::Rectangle<int> ScenesPanel::footerButton (Hit which) const
{
    const auto footer = footerArea ();
    const auto width = [] (Hit h) { return pixelWidth (theme::mono (9.0f, juce::Font::bold), footerText (h)) + 20; };
    const int y = footer.getY () + 4;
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
    if (holdBox ().contains (p))
        return { HitHold };
    if (fillBox ().contains (p))
        return { HitFill };
    if (footerArea ().contains (p))
    {
        for (auto kind : { HitShare, HitCommunity, HitManual })
            if (const auto r = footerButton (kind); ! r.isEmpty () && r.contains (p))
                return { kind };
        return hit;
    }
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    for (int r = 0; r < rows; ++r)
    {
        const int top = kCellsY + kRowPitch * r;
        if (p.y < top || p.y >= top + kCellH)
            continue;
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

bool ScenesPanel::ready (const SceneCell& cell) const { return ! isCellReady || isCellReady (cell); }

ScenesPanel::Cell ScenesPanel::clampedCursor () const noexcept
{
    if (! hasGrid ())
        return { 0, 0 };
    return { std::clamp (cursor.row, 0, (int)grid->rows.size () - 1),
             std::clamp (cursor.col, 0, (int)grid->cols.size () - 1) };
}

void ScenesPanel::fireCell (int row, int col, SceneScope scope)
{
    const auto* cell = grid != nullptr ? grid->cell (row, col) : nullptr;
    if (cell == nullptr)
        return;
    cursor = { row, col };
    if (! cell->used)
    {
        if (cell->name.empty () && onSaveMoment)
            onSaveMoment (row, col);
        return;
    }
    if (! ready (*cell))
        return;
    if (onJump)
        onJump (row, col, scope);
}

// ---- the mouse ------------------------------------------------------------------------------

juce::Point<int> ScenesPanel::mouseInPanel () const
{
    return isMouseOver (true) ? getMouseXYRelative () : juce::Point<int> { -10000, -10000 };
}

void ScenesPanel::mouseMove (const juce::MouseEvent&) { repaint (); }
void ScenesPanel::mouseExit (const juce::MouseEvent&) { repaint (); }

void ScenesPanel::mouseDown (const juce::MouseEvent& e)
{
    commitRename ();
    rowDrag = colDrag = {};
    draggingScene = pressedAt = {};
    pressedButton = HitNone;
    if (! hasGrid ())
        return;
    const auto hit = hitTest (e.getPosition ());
    if (e.mods.isPopupMenu ())
    {
        if (hit.kind == HitCell)
            showCellMenu (hit.row, hit.col);
        else if ((hit.kind == HitRowHeader || hit.kind == HitRowPlay) && ! grid->isFillRow (hit.row))
            showHeaderMenu (true, hit.row, true);
        else if (hit.kind == HitColumnHeader)
            showHeaderMenu (false, hit.col, true);
        return;
    }
    selectedRow = selectedCol = -1;
    switch (hit.kind)
    {
        case HitCell:
            if (hit.square >= 0)
            {
                cursor = { hit.row, hit.col };
                if (onPlayerDot)
                    onPlayerDot (hit.row, hit.col, bank * 8 + hit.square);
            }
            else
            {
                if (const auto* cell = grid->cell (hit.row, hit.col); cell != nullptr && cell->used)
                    pressedAt = { hit.row, hit.col };
                fireCell (hit.row, hit.col, hit.half == 0 ? ScopeWholeMoment : ScopePlayersOnly);
            }
            break;
        case HitRowHeader: selectedRow = hit.row; break;
        case HitColumnHeader: selectedCol = hit.col; break;
        case HitRowPlay:
            if (onPlayRow)
                onPlayRow (hit.row);
            break;
        case HitAddRow:
            grid->addRow ();
            if (onGridChanged)
                onGridChanged ();
            break;
        case HitAddColumn:
            grid->addColumn ();
            if (onGridChanged)
                onGridChanged ();
            break;
        case HitHold:
            holdLit = ! holdLit;
            if (onHoldSection)
                onHoldSection (holdLit);
            break;
        case HitFill:
            if (! fillHoldLit && fillsOn)
            {
                fillHoldLit = fillHoldMomentary = true;
                if (onFillHold)
                    onFillHold (true);
            }
            break;
        case HitShare:
        case HitCommunity:
        case HitManual: pressedButton = hit.kind; break;
        default: break;
    }
    changed ();
}

void ScenesPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasGrid () || draggingScene.row >= 0)
        return;
    const int distance = juce::roundToInt (e.getPosition ().toFloat ().getDistanceFrom (e.getMouseDownPosition ().toFloat ()));
    if (pressedAt.row >= 0)
    {
        if (distance >= kDragStart)
        {
            dragPointer = e.getPosition ();
            startSceneDrag ();
        }
        return;
    }
    if (armed.row >= 0 || playing.row >= 0 || songRowShown >= 0)
        return;
    if (selectedRow >= 0)
    {
        if (rowDrag.from < 0 && distance < kDragStart)
            return;
        rowDrag = { selectedRow, std::clamp ((e.y - kCellsY) / kRowPitch, 0, (int)grid->rows.size () - 1) };
        if (e.y < kCellsY)
            rowDrag.to = 0;
        changed ();
    }
    else if (selectedCol >= 0)
    {
        if (colDrag.from < 0 && distance < kDragStart)
            return;
        colDrag = { selectedCol, std::clamp ((e.x - kCellsX) / kColPitch, 0, (int)grid->cols.size () - 1) };
        if (e.x < kCellsX)
            colDrag.to = 0;
        changed ();
    }
}

void ScenesPanel::startSceneDrag ()
{
    const auto from = pressedAt;
    pressedAt = {};
    const auto* cell = grid != nullptr ? grid->cell (from.row, from.col) : nullptr;
    if (cell == nullptr || ! cell->used)
        return;
    if (onDragCell)
        onDragCell (from.row, from.col);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    const auto rect = cellRect (from.row, from.col);
    takingDragImage = true;
    const auto scale = theme::pictureScale (*this);
    auto image = createComponentSnapshot (rect, true, scale);
    takingDragImage = false;
    image.multiplyAllAlphas (0.6f);
    draggingScene = from;
    sceneTarget = {};
    changed ();
    const juce::Point<int> offset { rect.getX () - dragPointer.x, rect.getY () - dragPointer.y };
    container->startDragging (DragPayloads::makeScenePayload (from.row, from.col), this, juce::ScaledImage (image, scale), false,
                              &offset);
}

void ScenesPanel::mouseUp (const juce::MouseEvent& e)
{
    if (pressedButton != HitNone)
    {
        const auto which = pressedButton;
        pressedButton = HitNone;
        if (hitTest (e.getPosition ()).kind == which)
        {
            if (which == HitShare && onShare)
                onShare (share::Song, -1);
            else if (which == HitCommunity && onPlayPage)
                onPlayPage ();
            else if (which == HitManual && onManualPage)
                onManualPage ();
        }
    }
    pressedAt = {};
    if (draggingScene.row >= 0)
    {
        draggingScene = {};
        sceneTarget = {};
        changed ();
    }
    if (! hasGrid ())
        return;
    if (fillHoldLit && fillHoldMomentary)
    {
        fillHoldLit = fillHoldMomentary = false;
        if (onFillHold)
            onFillHold (false);
        changed ();
    }
    if (rowDrag.from >= 0 && rowDrag.to != rowDrag.from)
    {
        grid->moveRow (rowDrag.from, rowDrag.to);
        selectedRow = rowDrag.to;
        if (onGridChanged)
            onGridChanged ();
    }
    else if (colDrag.from >= 0 && colDrag.to != colDrag.from)
    {
        grid->moveColumn (colDrag.from, colDrag.to);
        selectedCol = colDrag.to;
        if (onGridChanged)
            onGridChanged ();
    }
    rowDrag = colDrag = {};
    changed ();
}

void ScenesPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! hasGrid ())
        return;
    const auto hit = hitTest (e.getPosition ());
    if (hit.kind == HitRowHeader)
        showHeaderMenu (true, hit.row, false);
    else if (hit.kind == HitColumnHeader)
        showHeaderMenu (false, hit.col, false);
    else if (hit.kind == HitCell && hit.square < 0)
        if (const auto* cell = grid->cell (hit.row, hit.col); cell != nullptr && cell->used)
            beginRename (HitCell, hit.row, hit.col);
}

// ---- keys -----------------------------------------------------------------------------------

bool ScenesPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers ();
    const bool plain = ! mods.isShiftDown () && ! mods.isCtrlDown () && ! mods.isAltDown ();
    if (hasGrid () && ! mods.isCtrlDown () && ! mods.isAltDown ())
    {
        const int code = key.getKeyCode ();
        const bool arrow = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey
                           || code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
        if (arrow && ! mods.isShiftDown ())
        {
            auto at = clampedCursor ();
            const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
            if (code == juce::KeyPress::upKey)
                at.row = std::max (at.row - 1, 0);
            else if (code == juce::KeyPress::downKey)
                at.row = std::min (at.row + 1, rows - 1);
            else if (code == juce::KeyPress::leftKey)
                at.col = std::max (at.col - 1, 0);
            else
                at.col = std::min (at.col + 1, cols - 1);
            cursor = at;
            selectedRow = selectedCol = -1;
            changed ();
            return true;
        }
        if (code == juce::KeyPress::returnKey)
        {
            if (returnHeld)
                return true;
            returnHeld = true;
            cursor = clampedCursor ();
            fireCell (cursor.row, cursor.col, mods.isShiftDown () ? ScopePlayersOnly : ScopeWholeMoment);
            return true;
        }
    }
    if (key.getKeyCode () == juce::KeyPress::escapeKey && plain)
    {
        if (renameEditor != nullptr)
            cancelRename ();
        else if (onClose)
            onClose ();
        return true;
    }
    if ((key.getKeyCode () == juce::KeyPress::deleteKey || key.getKeyCode () == juce::KeyPress::backspaceKey) && plain
        && grid != nullptr && (selectedRow >= 0 || selectedCol >= 0))
    {
        if (selectedRow >= 0)
        {
            grid->deleteRow (selectedRow);
            selectedRow = -1;
        }
        else
        {
            grid->deleteColumn (selectedCol);
            selectedCol = -1;
        }
        if (onGridChanged)
            onGridChanged ();
        changed ();
        return true;
    }
    return false;
}

bool ScenesPanel::keyStateChanged (bool)
{
    if (returnHeld && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
        returnHeld = false;
    return false;
}

void ScenesPanel::focusLost (FocusChangeType)
{
    returnHeld = false;
    repaint ();
}

void ScenesPanel::resized () { commitRename (); }

// ---- menus ----------------------------------------------------------------------------------

juce::PopupMenu ScenesPanel::cellMenu (int row, int col) const
{
    juce::PopupMenu menu;
    const auto* cell = grid != nullptr ? grid->cell (row, col) : nullptr;
    if (cell == nullptr)
        return menu;
    if (! cell->used)
    {
        menu.addItem (5, "Save this moment here");
        return menu;
    }
    if (cell->fill)
    {
        menu.addItem (7, "Put this fill on the players");
        menu.addItem (3, "Rename");
        menu.addItem (4, "Clear");
        return menu;
    }
    menu.addItem (1, juce::String::fromUTF8 ("Jump on the bar \xe2\x80\x94 SNAP, the whole moment"));
    menu.addItem (6, juce::String::fromUTF8 ("Jump on the bar \xe2\x80\x94 players only"));
    menu.addItem (2, "Overwrite with this moment");
    menu.addItem (3, "Rename");
    menu.addItem (4, "Clear");
    menu.addSeparator ();
    int bars = 8;
    for (const auto& step : grid->launchOrder (row))
        if (step.col == col)
        {
            bars = step.bars;
            break;
        }
    for (int n : { 4, 8, 16, 32 })
        menu.addItem (100 + n, "Length: " + juce::String (n) + " bars", true, n == bars);
    return menu;
}

void ScenesPanel::takeCellMenuResult (int row, int col, int result)
{
    if (grid == nullptr || grid->cell (row, col) == nullptr)
        return;
    switch (result)
    {
        case 1:
        case 7:
            if (onJump)
                onJump (row, col, ScopeWholeMoment);
            break;
        case 6:
            if (onJump)
                onJump (row, col, ScopePlayersOnly);
            break;
        case 2:
        case 5:
            if (onSaveMoment)
                onSaveMoment (row, col);
            break;
        case 3: beginRename (HitCell, row, col); break;
        case 4:
            grid->clearCell (row, col);
            if (onGridChanged)
                onGridChanged ();
            changed ();
            break;
        case 104:
        case 108:
        case 116:
        case 132:
            grid->setOrderBars (row, col, result - 100);
            changed ();
            break;
        default: break;
    }
}

void ScenesPanel::showCellMenu (int row, int col)
{
    if (grid == nullptr || grid->cell (row, col) == nullptr)
        return;
    juce::Component::SafePointer<ScenesPanel> safe (this);
    const auto* shown = grid;
    cellMenu (row, col).showMenuAsync (
        juce::PopupMenu::Options ().withTargetScreenArea (localAreaToGlobal (cellRect (row, col))),
        [safe, shown, row, col] (int result)
        {
            if (safe != nullptr && safe->grid == shown)
                safe->takeCellMenuResult (row, col, result);
        });
}

bool ScenesPanel::canShare (bool isRow, int index) const
{
    if (! onShare || grid == nullptr)
        return false;
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    if (isRow)
        return index >= 0 && index < rows && grid->rowHasCells (index) && ! grid->isFillRow (index);
    if (index < 0 || index >= cols)
        return false;
    for (int r = 0; r < rows; ++r)
        if (const auto* cell = grid->cell (r, index); cell != nullptr && cell->used && ! cell->fill
                                                      && ! grid->isFillRow (r))
            return true;
    return false;
}

void ScenesPanel::takeHeaderMenuResult (bool isRow, int index, int result)
{
    if (grid == nullptr)
        return;
    if (result == 1)
        beginRename (isRow ? HitRowHeader : HitColumnHeader, isRow ? index : -1, isRow ? -1 : index);
    else if (result == 2 && onShare)
    {
        const bool stored = isRow && index >= 0 && (size_t)index < grid->launchOrders.size ()
                            && ! grid->launchOrders[(size_t)index].empty ();
        onShare (isRow ? (stored ? share::Song : share::Row) : share::Column, index);
    }
}

void ScenesPanel::showHeaderMenu (bool isRow, int index, bool menuAlways)
{
    if (grid == nullptr || index < 0 || index >= (int)(isRow ? grid->rows.size () : grid->cols.size ())
        || (isRow && grid->isFillRow (index)))
        return;
    const bool offered = canShare (isRow, index);
    if (! offered && ! menuAlways)
    {
        takeHeaderMenuResult (isRow, index, 1);
        return;
    }
    juce::PopupMenu menu;
    menu.addItem (1, "Rename");
    if (offered)
    {
        const bool stored = isRow && (size_t)index < grid->launchOrders.size ()
                            && ! grid->launchOrders[(size_t)index].empty ();
        menu.addItem (2, ! isRow ? "Share this column to Kobu Community"
                                 : (stored ? "Share this song to Kobu Community" : "Share this row to Kobu Community"));
    }
    juce::Component::SafePointer<ScenesPanel> safe (this);
    const auto* shown = grid;
    menu.showMenuAsync (
        juce::PopupMenu::Options ().withTargetScreenArea (
            localAreaToGlobal (isRow ? rowHeaderRect (index) : columnHeaderRect (index))),
        [safe, shown, isRow, index] (int result)
        {
            if (safe != nullptr && safe->grid == shown)
                safe->takeHeaderMenuResult (isRow, index, result);
        });
}

// ---- renaming -------------------------------------------------------------------------------

void ScenesPanel::beginRename (Hit kind, int row, int col)
{
    if (grid == nullptr)
        return;
    juce::Rectangle<int> area;
    juce::String text;
    if (kind == HitCell)
    {
        const auto* cell = grid->cell (row, col);
        if (cell == nullptr)
            return;
        area = { kCellsX + kColPitch * col, kCellsY + kRowPitch * row, kMain, kStrip };
        text = utf8 (cell->name);
    }
    else if (kind == HitRowHeader)
    {
        if (row < 0 || row >= (int)grid->rows.size () || grid->isFillRow (row))
            return;
        area = { 27, kCellsY + kRowPitch * row, 68, kStrip };
        text = utf8 (grid->rows[(size_t)row]);
    }
    else if (kind == HitColumnHeader)
    {
        if (col < 0 || col >= (int)grid->cols.size ())
            return;
        area = columnHeaderRect (col);
        text = utf8 (grid->cols[(size_t)col]);
    }
    else
        return;
    commitRename ();
    renameKind = kind;
    renameRow = row;
    renameCol = col;
    renameEditor = std::make_unique<juce::TextEditor> ();
    auto& editor = *renameEditor;
    editor.setColour (juce::TextEditor::backgroundColourId, theme::panel);
    editor.setColour (juce::TextEditor::textColourId, theme::textBright);
    editor.setColour (juce::TextEditor::outlineColourId, theme::blue);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::blue);
    editor.setColour (juce::TextEditor::highlightColourId, at30 (theme::blue));
    editor.setFont (theme::font (11.0f));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setText (text, false);
    editor.setBounds (area);
    // The editor's own callbacks must not delete it under its feet: the
    // commit and the cancel come back once its call has returned.
    juce::Component::SafePointer<ScenesPanel> safe (this);
    auto* self = &editor;
    const auto later = [safe, self] (bool commit)
    {
        juce::MessageManager::callAsync (
            [safe, self, commit]
            {
                if (safe == nullptr || safe->renameEditor.get () != self)
                    return;
                if (commit)
                    safe->commitRename ();
                else
                    safe->cancelRename ();
            });
    };
    editor.onReturnKey = [later] { later (true); };
    editor.onFocusLost = [later] { later (true); };
    editor.onEscapeKey = [later] { later (false); };
    addAndMakeVisible (editor);
    editor.grabKeyboardFocus ();
    editor.selectAll ();
}

void ScenesPanel::commitRename ()
{
    if (renameEditor == nullptr)
        return;
    if (renameKind == HitNone)
    {
        renameEditor.reset ();
        return;
    }
    const auto text = renameEditor->getText ().trim ().toStdString ();
    const auto kind = renameKind;
    renameKind = HitNone;
    renameEditor.reset ();
    if (grid != nullptr)
    {
        if (kind == HitRowHeader && renameRow >= 0 && renameRow < (int)grid->rows.size ())
            grid->rows[(size_t)renameRow] = text;
        else if (kind == HitColumnHeader && renameCol >= 0 && renameCol < (int)grid->cols.size ())
            grid->cols[(size_t)renameCol] = text;
        else if (auto* cell = grid->cell (renameRow, renameCol); kind == HitCell && cell != nullptr)
            cell->name = text;
    }
    if (onGridChanged)
        onGridChanged ();
    changed ();
}

void ScenesPanel::cancelRename ()
{
    renameKind = HitNone;
    renameEditor.reset ();
}

// ---- the tooltip ----------------------------------------------------------------------------

juce::String ScenesPanel::getTooltip () { return tooltipAt (getMouseXYRelative ()); }

juce::String ScenesPanel::tooltipAt (juce::Point<int> p) const
{
    if (! hasGrid ())
        return {};
    if (! fillsOn && fillBox ().contains (p))
        return juce::String::fromUTF8 ("No fill written yet \xe2\x80\x94 press CREATE with SONG and FILLS on, or "
                                       "draw one in the EDIT WINDOW's FILL view.");
    const auto hit = hitTest (p);
    if (hit.kind != HitCell || hit.square < 0)
        return {};
    const auto* cell = grid->cell (hit.row, hit.col);
    if (cell == nullptr || ! cell->used)
        return {};
    const int player = bank * 8 + hit.square;
    if (player >= SceneCell::kStrips)
        return {};
    const auto n = juce::String (player + 1);
    const auto label = cellLabel (*cell);
    const auto dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    if (cell->partPlays (player))
        return n + " plays when " + label + " fires" + dash + "press: off";
    if (cell->running[(size_t)player])
        return n + " is off in " + label + dash
               + (cellHasSound (*cell, player) ? "its sound loads, it does not start" : "press: plays");
    if (! cellHasSound (*cell, player))
        return label + " saved no sound on " + n;
    return n + " is not in " + label + dash + "press: plays the sound saved with it";
}

// ---- drops ----------------------------------------------------------------------------------

bool ScenesPanel::isInterestedInDragSource (const SourceDetails& details)
{
    if (grid == nullptr)
        return false;
    int row = 0, col = 0;
    if (DragPayloads::isScenePayload (details.description, row, col))
        return details.sourceComponent.get () == this;
    return DragPayloads::draggedPlayer (details.description) >= 0 || DragPayloads::draggedBpm (details.description) > 0.0;
}

void ScenesPanel::itemDragEnter (const SourceDetails& details) { itemDragMove (details); }

void ScenesPanel::itemDragMove (const SourceDetails& details)
{
    int row = -1, col = -1;
    if (DragPayloads::isScenePayload (details.description, row, col))
    {
        SceneTarget next;
        const auto hit = hitTest (details.localPosition);
        if (hit.kind == HitCell && grid != nullptr)
        {
            const int mode = grid->cellDropMode (row, col, hit.row, hit.col, { armed.row, armed.col },
                                                 { playing.row, playing.col });
            if (mode != 0)
                next = { hit.row, hit.col, mode };
        }
        if (! (next == sceneTarget))
        {
            sceneTarget = next;
            changed ();
        }
        return;
    }
    updateDropPreview (details.description, details.localPosition);
}

void ScenesPanel::itemDragExit (const SourceDetails&)
{
    const bool had = preview.shown () || sceneTarget.mode != 0;
    preview = {};
    sceneTarget = {};
    if (had)
        changed ();
}

std::vector<std::pair<int, int>> ScenesPanel::affectedCells (DropOn on, int index, int player) const
{
    std::vector<std::pair<int, int>> cells;
    if (grid == nullptr || on == OneCell)
        return cells;
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            if ((on == OnRow && r != index) || (on == OnColumn && c != index))
                continue;
            const auto* cell = grid->cell (r, c);
            if (cell == nullptr || ! cell->used)
                continue;
            if (cell->fill && player >= 0 && (player >= SceneCell::kStrips || ! cell->running[(size_t)player]))
                continue;
            cells.emplace_back (r, c);
        }
    return cells;
}

void ScenesPanel::updateDropPreview (const juce::var& description, juce::Point<int> position)
{
    DropPreview next;
    const double bpm = DragPayloads::draggedBpm (description);
    const int player = DragPayloads::draggedPlayer (description);
    const auto hit = hitTest (position);
    const auto onHeader = [&] (DropOn& on, int& index)
    {
        if (hit.kind == HitRowHeader || hit.kind == HitRowPlay)
            on = OnRow, index = hit.row;
        else if (hit.kind == HitColumnHeader)
            on = OnColumn, index = hit.col;
        else if (hit.kind == HitCorner)
            on = AllCells, index = -1;
        else
            return false;
        return true;
    };
    const auto* cell = hit.kind == HitCell && grid != nullptr ? grid->cell (hit.row, hit.col) : nullptr;
    DropOn on = OneCell;
    int index = -1;
    if (bpm > 0.0)
    {
        bool shown = false;
        if (cell != nullptr && cell->used)
        {
            next.row = hit.row;
            next.col = hit.col;
            shown = true;
        }
        else if (onHeader (on, index) && ! affectedCells (on, index, -1).empty ())
        {
            next.on = on;
            next.row = on == OnColumn ? -1 : index;
            next.col = on == OnColumn ? index : -1;
            shown = true;
        }
        if (shown)
        {
            next.bpm = bpm;
            next.colour = theme::amber;
            next.label = bpmLabel (bpm);
        }
    }
    else if (player >= 0 && player < SceneCell::kStrips)
    {
        const auto n = juce::String (player + 1);
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        const auto colour = DragPayloads::draggedColour (description);
        bool shown = false;
        if (cell != nullptr)
        {
            const bool runs = cell->used && cell->running[(size_t)player];
            if (cell->used && cell->fill)
            {
                if (runs)
                {
                    next.fillPart = true;
                    next.label = n + dot + "PLAYER";
                    shown = true;
                }
            }
            else if (! runs)
            {
                next.label = "ADD " + n;
                shown = true;
            }
            else
            {
                next.half = hit.half;
                next.wholeCell = false;
                next.label = n + dot + (hit.half == 1 ? "MIDI" : "SNAP");
                shown = true;
            }
            next.row = hit.row;
            next.col = hit.col;
        }
        else if (onHeader (on, index) && ! affectedCells (on, index, player).empty ())
        {
            next.on = on;
            next.row = on == OnColumn ? -1 : index;
            next.col = on == OnColumn ? index : -1;
            next.label = n + dot + "PLAYER";
            shown = true;
        }
        if (shown)
        {
            next.player = player;
            next.colour = colour;
        }
        else
            next = {};
    }
    if (! next.shown ())
        next = {};
    if (next != preview)
    {
        preview = next;
        changed ();
    }
}

void ScenesPanel::flash (std::vector<std::pair<int, int>> cells, juce::Colour colour)
{
    flashCells = std::move (cells);
    flashColour = colour;
    const int generation = ++flashGeneration;
    flashEnds.after (kFlashMs,
                     [this, generation]
                     {
                         if (flashGeneration != generation)
                             return;
                         flashCells.clear ();
                         changed ();
                     });
}

void ScenesPanel::itemDropped (const SourceDetails& details)
{
    int fromRow = -1, fromCol = -1;
    if (DragPayloads::isScenePayload (details.description, fromRow, fromCol))
    {
        sceneTarget = {};
        const auto hit = hitTest (details.localPosition);
        const int mode = grid != nullptr && hit.kind == HitCell
                             ? grid->cellDropMode (fromRow, fromCol, hit.row, hit.col, { armed.row, armed.col },
                                                   { playing.row, playing.col })
                             : 0;
        if (mode != 0)
        {
            *grid->cell (hit.row, hit.col) = *grid->cell (fromRow, fromCol);
            grid->renumberCell (hit.row, hit.col);
            grid->syncLaunchOrder (hit.row);
            cursor = { hit.row, hit.col };
            if (onCellCopied)
                onCellCopied (fromRow, fromCol, hit.row, hit.col, mode == 2);
        }
        changed ();
        return;
    }

    updateDropPreview (details.description, details.localPosition);
    const auto drop = preview;
    preview = {};
    juce::String message;
    std::vector<std::pair<int, int>> cells;
    const int index = drop.on == OnColumn ? drop.col : drop.row;
    if (drop.bpm > 0.0)
    {
        if (onDropBpm)
        {
            cells = drop.on == OneCell ? std::vector<std::pair<int, int>> { { drop.row, drop.col } }
                                       : affectedCells (drop.on, index, -1);
            message = onDropBpm (drop.bpm, drop.on, index, cells);
        }
    }
    else if (drop.player >= 0)
    {
        if (drop.fillPart)
        {
            if (onDropPlayerOnCells)
            {
                cells = { { drop.row, drop.col } };
                message = onDropPlayerOnCells (drop.player, OneCell, -1, cells);
            }
        }
        else if (drop.on == OneCell)
        {
            cells = { { drop.row, drop.col } };
            if (onDropPlayer)
                message = onDropPlayer (drop.player, drop.row, drop.col,
                                        drop.half == 1 ? ScopePlayersOnly : ScopeWholeMoment);
        }
        else if (onDropPlayerOnCells)
        {
            cells = affectedCells (drop.on, index, drop.player);
            message = onDropPlayerOnCells (drop.player, drop.on, index, cells);
        }
    }
    if (message.isNotEmpty ())
    {
        flash (std::move (cells), drop.colour);
        if (onGridChanged)
            onGridChanged ();
    }
    changed ();
}

// ---- painting -------------------------------------------------------------------------------

void ScenesPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::backdrop);
    g.setColour (theme::surface);
    g.fillRect (getLocalBounds ().reduced (1));
    if (! hasGrid ())
        return;
    const auto mouse = mouseInPanel ();
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    const auto area = gridArea ();
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area.withTrimmedBottom (19));
        g.setColour (theme::backdrop);
        g.fillRect (kLeft, kTop, cols * kColPitch + 107, rows * kRowPitch + 41);
        paintHeaders (g, mouse);
        paintCells (g, mouse);
        paintSquares (g, mouse);

        // The cells that just took a drop.
        for (const auto& [r, c] : flashCells)
            if (grid->cell (r, c) != nullptr)
            {
                g.setColour (flashColour.withAlpha (0.35f));
                g.fillRect (mainPart (cellRect (r, c)));
            }

        if (hasKeyboardFocus (true) && ! externalDrag && draggingScene.row < 0 && ! takingDragImage)
        {
            const auto at = clampedCursor ();
            const auto r = cellRect (at.row, at.col).expanded (1);
            g.setColour (theme::textBright);
            g.fillRect (r.getX (), r.getY (), 5, 2);
            g.fillRect (r.getX (), r.getY (), 2, 5);
            g.fillRect (r.getRight () - 5, r.getY (), 5, 2);
            g.fillRect (r.getRight () - 2, r.getY (), 2, 5);
            g.fillRect (r.getX (), r.getBottom () - 2, 5, 2);
            g.fillRect (r.getX (), r.getBottom () - 5, 2, 5);
            g.fillRect (r.getRight () - 5, r.getBottom () - 2, 5, 2);
            g.fillRect (r.getRight () - 2, r.getBottom () - 5, 2, 5);
        }

        paintDropFeedback (g);

        // The "+" boxes.
        const auto plus = [&] (juce::Rectangle<int> r)
        {
            const bool over = r.contains (mouse);
            g.setColour (over ? theme::panel : theme::surface);
            g.fillRect (r);
            g.setColour (over ? theme::textBright : theme::textDim);
            g.setFont (theme::font (12.0f));
            g.drawText ("+", r, juce::Justification::centred, false);
        };
        plus ({ kCellsX + kColPitch * cols, kTop, 20, 20 });
        plus ({ kLeft, kCellsY + kRowPitch * rows, 86, 20 });

        if (pads.rows > 0 && pads.cols > 0)
        {
            const auto first = cellRect (std::clamp (pads.rowOffset, 0, rows - 1), std::clamp (pads.colOffset, 0, cols - 1));
            const auto last = cellRect (std::clamp (std::min (pads.rowOffset + pads.rows, rows) - 1, 0, rows - 1),
                                        std::clamp (std::min (pads.colOffset + pads.cols, cols) - 1, 0, cols - 1));
            outline (g, first.getUnion (last).expanded (2), theme::blue.withAlpha (0.85f), 1);
        }
    }

    // HOLD and FILL.
    {
        const auto hold = holdBox ();
        const bool over = hold.contains (mouse);
        g.setColour (holdLit ? at30 (theme::amber) : (over ? theme::surfaceRaised : theme::panel));
        g.fillRect (hold);
        g.setColour (holdLit ? theme::amber : (over ? theme::textBright : theme::text));
        g.setFont (theme::mono (9.0f, juce::Font::bold));
        g.drawText ("HOLD", hold, juce::Justification::centred, true);

        const auto fill = fillBox ();
        if (! fillsOn)
        {
            g.setColour (theme::well);
            g.fillRect (fill);
            g.setColour (at38 (theme::text));
        }
        else
        {
            const bool overFill = fill.contains (mouse);
            g.setColour (fillHoldLit ? at30 (theme::amber) : (overFill ? theme::surfaceRaised : theme::panel));
            g.fillRect (fill);
            g.setColour (fillHoldLit ? theme::amber : (overFill ? theme::textBright : theme::text));
        }
        g.drawText ("FILL", fill, juce::Justification::centred, true);
    }

    // The hint line.
    {
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        juce::String hint;
        if (draggingScene.row >= 0)
            hint = "empty = copy" + dot + "saved = REPLACE" + dot + "fills stay in FILLS";
        else if (externalDrag)
            hint = "drop on a cell" + dot + "a row or column name" + dot + "ALL = every snapshot";
        else
            hint = "empty saves" + dot + "SNAP whole" + dot + "MIDI parts" + dot + "squares: who plays" + dot
                   + juce::String::fromUTF8 ("\xe2\x96\xb6 plays row") + dot
                   + juce::String::fromUTF8 (onShare ? "2\xc3\x97 rename, share" : "2\xc3\x97 rename") + dot
                   + juce::String::fromUTF8 ("\xe2\x8c\xab delete") + dot
                   + juce::String::fromUTF8 ("\xe2\x86\xb5 fires");
        g.setColour (theme::textDim);
        g.setFont (theme::mono (9.0f));
        g.drawText (hint,
                    juce::Rectangle<int> (kLeft, area.getBottom () - 18, area.getWidth () - 104, 18),
                    juce::Justification::centredLeft, true);
    }

    paintFooter (g, mouse);
}

void ScenesPanel::paintHeaders (juce::Graphics& g, juce::Point<int> mouse)
{
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    const auto header = [&] (juce::Rectangle<int> r, bool lit, bool dragged, const std::function<void()>& text)
    {
        if (dragged)
            g.beginTransparencyLayer (0.38f);
        g.setColour (lit ? at30 (theme::blue) : theme::panel);
        g.fillRect (r);
        text ();
        if (dragged)
            g.endTransparencyLayer ();
    };
    for (int c = 0; c < cols; ++c)
    {
        const bool lit = c == selectedCol || c == colDrag.to || (shareWhat == share::Column && shareIndex == c);
        const auto r = columnHeaderRect (c);
        const auto& name = grid->cols[(size_t)c];
        header (r, lit, c == colDrag.from,
                [&]
                {
                    g.setColour (lit ? theme::blue : (name.empty () ? theme::textDim : theme::text));
                    g.setFont (theme::mono (9.0f));
                    g.drawText (name.empty () ? "PART " + juce::String (c + 1) : utf8 (name).toUpperCase (),
                                r.reduced (4, 0), juce::Justification::centred, true);
                });
    }
    for (int r = 0; r < rows; ++r)
    {
        const bool lit = r == selectedRow || r == rowDrag.to || (shareWhat != share::Column && shareIndex == r);
        const auto rect = rowHeaderRect (r);
        const auto& name = grid->rows[(size_t)r];
        const bool fills = grid->isFillRow (r);
        header (rect, lit, r == rowDrag.from,
                [&]
                {
                    const juce::Rectangle<int> text { 29, kCellsY + kRowPitch * r, 64, kStrip };
                    g.setColour (lit ? theme::blue : ((fills || name.empty ()) ? theme::textDim : theme::text));
                    if (fills)
                    {
                        g.setFont (theme::mono (9.0f));
                        g.drawText (utf8 (name).toUpperCase (), text, juce::Justification::centredLeft, true);
                    }
                    else
                    {
                        g.setFont (theme::font (11.0f));
                        g.drawText (name.empty () ? "SONG " + juce::String (r + 1) : utf8 (name), text,
                                    juce::Justification::centredLeft, true);
                    }
                    if (fills || ! grid->rowHasCells (r))
                        return;
                    const auto centre = playButtonRect (r).toFloat ().getCentre ();
                    if (r == songRowShown)
                    {
                        g.setColour (theme::mint);
                        g.fillRect (juce::Rectangle<float> (9.0f, 9.0f).withCentre (centre));
                        return;
                    }
                    juce::Path play;
                    play.addTriangle (centre.x - 4.0f, centre.y - 5.5f, centre.x - 4.0f, centre.y + 5.5f,
                                      centre.x + 5.0f, centre.y);
                    g.setColour (playButtonRect (r).contains (mouse) ? theme::textBright : theme::text);
                    g.fillPath (play);
                });
    }
}

void ScenesPanel::paintCells (juce::Graphics& g, juce::Point<int> mouse)
{
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    const auto inFlash = [&] (int r, int c)
    { return std::find (flashCells.begin (), flashCells.end (), std::make_pair (r, c)) != flashCells.end (); };
    const auto badge = [&] (const SceneCell& cell, juce::Rectangle<int>& strip, bool lit)
    {
        if (cell.number <= 0)
            return;
        const auto text = juce::String (cell.number);
        const auto& font = theme::mono (9.0f);
        const int w = std::min (pixelWidth (font, text) + 2, strip.getWidth ());
        g.setColour (lit ? theme::textBright : theme::text);
        g.setFont (font);
        g.drawText (text, strip.removeFromRight (w), juce::Justification::centredRight, true);
        strip.removeFromRight (std::min (4, strip.getWidth ()));
    };
    const auto halves = [&] (juce::Rectangle<int> rect, int hovered, bool lit, juce::Colour line)
    {
        g.setColour (line);
        g.fillRect (rect.getX () + kHalf - 1, rect.getY () + kStrip, 1, 33);
        g.setFont (theme::mono (9.0f));
        const juce::Rectangle<int> snap { rect.getX (), rect.getY () + kStrip, kHalf, kCellH - kStrip };
        g.setColour (hovered == 0 || lit ? theme::textBright : theme::text);
        g.drawText ("SNAP", snap, juce::Justification::centred, true);
        g.setColour (hovered == 1 || lit ? theme::textBright : theme::text);
        g.drawText ("MIDI", snap.translated (kHalf, 0), juce::Justification::centred, true);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            const auto* cell = grid->cell (r, c);
            if (cell == nullptr)
                continue;
            const auto rect = cellRect (r, c);
            const bool over = rect.contains (mouse);
            if (! cell->used)
            {
                g.setColour (over ? theme::panel : theme::well);
                g.fillRect (rect);
                g.setColour (theme::textDim);
                if (! cell->name.empty ())
                {
                    g.setFont (theme::font (11.0f));
                    g.drawText (utf8 (cell->name) + " " + ellipsisMark (), rect.withHeight (kStrip).reduced (8, 0),
                                juce::Justification::centredLeft, true);
                }
                else if (over)
                {
                    g.setFont (theme::font (13.0f));
                    g.drawText ("+", rect, juce::Justification::centred, false);
                }
                continue;
            }
            bool overSquare = false;
            for (int i = 0; i < 8 && over; ++i)
                overSquare = overSquare || squareHitArea (rect, i).contains (mouse);
            const int mouseHalf = mouse.x < rect.getX () + kHalf ? 0 : 1;
            const auto strip0 = nameStrip (rect);
            if (! cell->fill)
            {
                const bool armedHere = armed == Cell { r, c };
                const bool blinking = armedHere && blinkOn;
                const bool isReady = ready (*cell);
                const bool lit = blinking || inFlash (r, c);
                const int hovered = isReady && over && ! overSquare ? mouseHalf : -1;
                g.setColour (theme::track);
                g.fillRect (rect);
                if (blinking)
                {
                    g.setColour (at30 (theme::amber));
                    g.fillRect (mainPart (rect));
                }
                if (hovered >= 0)
                {
                    g.setColour (theme::surfaceRaised);
                    g.fillRect (juce::Rectangle<int> (rect.getX () + kHalf * hovered, rect.getY (), kHalf, kCellH));
                }
                if (playing == Cell { r, c })
                {
                    g.setColour (theme::mint);
                    g.fillRect (rect.withWidth (3));
                }
                auto strip = strip0;
                if (song.row == r && song.col == c && song.bar > 0)
                {
                    auto text = juce::String::fromUTF8 ("\xc2\xb7 ") + juce::String (song.bar) + "/"
                                + juce::String (song.bars);
                    if (song.kind == 1)
                        text << " FILL";
                    else if (song.kind == 2)
                        text << " TRANS";
                    const auto& font = theme::mono (9.0f);
                    g.setColour (theme::mint);
                    g.setFont (font);
                    g.drawText (text, strip.removeFromRight (std::min (pixelWidth (font, text) + 2, strip.getWidth ())),
                                juce::Justification::centredRight, true);
                }
                else
                    badge (*cell, strip, lit);
                auto name = cell->name.empty () ? juce::String ("SNAP") : utf8 (cell->name);
                if (! isReady)
                    name << " " << ellipsisMark ();
                g.setColour (blinking ? theme::textBright
                                      : armedHere ? theme::amber
                                      : playing == Cell { r, c } ? theme::mint
                                      : isReady ? theme::textBright
                                                : theme::text);
                g.setFont (theme::font (11.0f));
                g.drawText (name, strip, juce::Justification::centredLeft, true);
                halves (rect, hovered, lit, theme::backdrop);
            }
            else
            {
                const bool armedHere = fillCell == Cell { r, c };
                const bool blinking = armedHere && fillHoldLit && blinkOn;
                const bool lit = blinking || inFlash (r, c);
                const int hovered = over && ! overSquare ? mouseHalf : -1;
                g.setColour (theme::surface);
                g.fillRect (rect);
                if (blinking)
                {
                    g.setColour (at30 (theme::amber));
                    g.fillRect (mainPart (rect));
                }
                if (hovered >= 0)
                {
                    g.setColour (theme::panel);
                    g.fillRect (juce::Rectangle<int> (rect.getX () + kHalf * hovered, rect.getY (), kHalf, kCellH));
                }
                if (armedHere)
                {
                    g.setColour (fillHoldLit ? theme::amber : theme::blue);
                    g.fillRect (rect.withWidth (3));
                }
                auto strip = strip0;
                badge (*cell, strip, lit);
                g.setColour (armedHere && ! fillHoldLit ? theme::blue : theme::textBright);
                g.setFont (theme::font (11.0f));
                g.drawText (cell->name.empty () ? juce::String ("SNAP") : utf8 (cell->name), strip,
                            juce::Justification::centred, true);
                halves (rect, hovered, lit, theme::lineStrong);
            }
        }
}

void ScenesPanel::paintSquares (juce::Graphics& g, juce::Point<int> mouse)
{
    const int rows = (int)grid->rows.size (), cols = (int)grid->cols.size ();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            const auto* cell = grid->cell (r, c);
            if (cell == nullptr || ! cell->used)
                continue;
            const auto rect = cellRect (r, c);
            for (int i = 0; i < 8; ++i)
            {
                const int p = bank * 8 + i;
                if (p >= SceneCell::kStrips)
                    continue;
                const bool running = cell->running[(size_t)p];
                if (! running && ! cellHasSound (*cell, p))
                    continue;
                const auto sq = squareRect (rect, i);
                const auto colour = squareColour (i);
                const bool plays = cell->partPlays (p);
                if (plays)
                {
                    g.setColour (colour);
                    g.fillRect (sq);
                }
                else if (running)
                {
                    g.setColour (at38 (colour));
                    g.fillRect (sq);
                    outline (g, sq, colour, 1);
                }
                else
                    outline (g, sq, theme::textDim, 1);
                const bool over = squareHitArea (rect, i).contains (mouse) && draggingScene.row < 0 && ! externalDrag;
                if (over)
                    outline (g, sq.expanded (1), theme::textBright, 1);
                g.setColour (plays ? theme::onAccent : (running || over ? theme::textBright : theme::text));
                g.setFont (theme::mono (8.0f, juce::Font::bold));
                g.drawText (juce::String (p + 1), sq, juce::Justification::centred, false);
            }
        }
}

void ScenesPanel::paintDropFeedback (juce::Graphics& g)
{
    // The snapshot being dragged and where it would go.
    if (draggingScene.row >= 0 && grid->cell (draggingScene.row, draggingScene.col) != nullptr)
        outline (g, cellRect (draggingScene.row, draggingScene.col), theme::text, 1);
    if (sceneTarget.mode != 0 && grid->cell (sceneTarget.row, sceneTarget.col) != nullptr)
    {
        const auto rect = cellRect (sceneTarget.row, sceneTarget.col);
        const bool replace = sceneTarget.mode == 2;
        juce::Rectangle<int> word = rect;
        if (replace)
        {
            word = mainPart (rect).withHeight (kStrip);
            g.setColour (theme::track);
            g.fillRect (word.reduced (2));
            g.setColour (theme::red.withAlpha (0.2f));
            g.fillRect (rect);
        }
        outline (g, rect, replace ? theme::red : theme::textBright, 2);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (9.0f, juce::Font::bold));
        g.drawText (replace ? "REPLACE" : "COPY", word.reduced (6, 0), juce::Justification::centred, false);
    }

    // A player or tempo over a cell.
    if (preview.shown () && preview.on == OneCell && grid->cell (preview.row, preview.col) != nullptr)
    {
        const auto rect = cellRect (preview.row, preview.col);
        const auto areaRect = preview.wholeCell
                                  ? rect
                                  : juce::Rectangle<int> (rect.getX () + kHalf * preview.half, rect.getY (), kHalf, kCellH);
        auto labelArea = areaRect;
        if (grid->cell (preview.row, preview.col)->used)
        {
            g.setColour (theme::track);
            g.fillRect (mainPart (rect).withHeight (kStrip).reduced (2));
            labelArea = (preview.wholeCell ? mainPart (rect) : areaRect).withHeight (kStrip);
        }
        outline (g, areaRect, preview.colour, 2);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (preview.wholeCell ? 9.0f : 8.0f, juce::Font::bold));
        g.drawText (preview.label, labelArea.reduced (preview.wholeCell ? 6 : 2, 0), juce::Justification::centred,
                    false);
    }

    if (externalDrag && ! (preview.shown () && preview.on == AllCells))
    {
        g.setColour (theme::panel);
        g.fillRect (cornerRect ());
        g.setColour (theme::text);
        g.setFont (theme::mono (9.0f));
        g.drawText ("ALL", cornerRect (), juce::Justification::centred, false);
    }

    // A player or tempo over a header or ALL.
    if (preview.shown () && preview.on != OneCell)
    {
        const int index = preview.on == OnColumn ? preview.col : preview.row;
        for (const auto& [r, c] : affectedCells (preview.on, index, preview.player))
            outline (g, cellRect (r, c), preview.colour, 1);
        const auto header = headerRect (preview.on, index);
        g.setColour (theme::track);
        g.fillRect (header);
        outline (g, header, preview.colour, 2);
        g.setColour (theme::textBright);
        g.setFont (theme::mono (9.0f, juce::Font::bold));
        g.drawText (preview.label, header.reduced (4, 0), juce::Justification::centred, false);
    }
}

void ScenesPanel::paintFooter (juce::Graphics& g, juce::Point<int> mouse)
{
    const auto footer = footerArea ();
    g.setColour (theme::surface);
    g.fillRect (footer);
    g.setColour (theme::lineStrong);
    g.fillRect (footer.withHeight (1));
    g.setFont (theme::mono (9.0f, juce::Font::bold));
    for (auto which : { HitShare, HitCommunity, HitManual })
    {
        const auto r = footerButton (which);
        if (r.isEmpty ())
            continue;
        const bool lit = which == HitShare && sharing;
        const bool over = r.contains (mouse);
        g.setColour (lit ? at30 (theme::blue) : (over ? theme::surfaceRaised : theme::panel));
        g.fillRect (r);
        g.setColour (lit ? theme::blue : (over ? theme::textBright : theme::text));
        g.drawText (footerText (which), r, juce::Justification::centred, false);
    }
}
} // namespace kobu::ui
