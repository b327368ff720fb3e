/*
 * Turns mouse events into playing, selecting, renaming and dragging. A press clears the state of
 * the last gesture, finds what was hit and either acts at once or records what a later drag or
 * release should finish. Header drags keep a from and a to index while the pointer moves and
 * change the grid on release, whereas a dragged snapshot is handed to the JUCE drag container.
 * Hover has no state of its own: moves just repaint, and painting asks where the pointer is.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

#include "common/DragPayloads.h"
#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
using namespace scenespanel;

// ---- the mouse ------------------------------------------------------------------------------

juce::Point<int> ScenesPanel::mouseInPanel () const
{
    // A point far outside the panel makes all hover tests fail once the pointer has left, with no
    // separate flag to check.
    return isMouseOver (true) ? getMouseXYRelative () : juce::Point<int> { -10000, -10000 };
}

void ScenesPanel::mouseMove (const juce::MouseEvent&) { repaint (); }
void ScenesPanel::mouseExit (const juce::MouseEvent&) { repaint (); }

void ScenesPanel::mouseDown (const juce::MouseEvent& e)
{
    commitRename ();
    // mouseDrag and mouseUp read these to tell which gesture is under way, so leftovers would be
    // taken for part of the new one.
    rowDrag = colDrag = {};
    draggingScene = pressedAt = {};
    pressedButton = HitNone;
    if (! hasGrid ())
        return;
    const auto hit = hitTest (e.getPosition ());
    // This branch leaves before the selection is cleared, so opening a menu keeps the selected row
    // or column and starts no drag.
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
            // Squares count within the bank on show: square 3 in bank 1 is player 1 * 8 + 3 = 11,
            // counted from zero.
            if (hit.square >= 0)
            {
                cursor = { hit.row, hit.col };
                if (onPlayerDot)
                    onPlayerDot (hit.row, hit.col, bank * 8 + hit.square);
            }
            else
            {
                // A used cell may become a drag, so its place is remembered, but it still fires on
                // the press without waiting to see whether a drag follows.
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
        // FILL lasts as long as the button is down. If it is already lit the press is ignored, so
        // the momentary flag stays unset and mouseUp will not switch off a hold that began
        // elsewhere.
        case HitFill:
            if (! fillHoldLit && fillsOn)
            {
                fillHoldLit = fillHoldMomentary = true;
                if (onFillHold)
                    onFillHold (true);
            }
            break;
        // The footer buttons act on release, and then only if the pointer is still on the same
        // one, so sliding off cancels the click.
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
    // These are row and column indices, and moving a header renumbers rows or columns, so no
    // header drag proceeds while one of them is set.
    if (armed.row >= 0 || playing.row >= 0 || songRowShown >= 0)
        return;
    if (selectedRow >= 0)
    {
        // The threshold guards just the start. Once from is set, the header follows the pointer
        // even back to its own place, where mouseUp finds to equal to from and moves nothing.
        if (rowDrag.from < 0 && distance < kDragStart)
            return;
        // A pointer two and a half pitches below kCellsY gives row 2, and one beyond the last row
        // stays on the last row.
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
    // Cleared before the early returns, so further mouse moves in the same press cannot start the
    // drag again.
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
    // The snapshot runs paint, and this flag keeps the keyboard cursor's corners out of the
    // picture.
    takingDragImage = true;
    const auto scale = theme::pictureScale (*this);
    auto image = createComponentSnapshot (rect, true, scale);
    takingDragImage = false;
    image.multiplyAllAlphas (0.6f);
    // Set after the snapshot, since paintDropFeedback would otherwise draw the source outline into
    // the dragged picture.
    draggingScene = from;
    sceneTarget = {};
    changed ();
    // Keeps the picture under the pointer where it was grabbed: a cell starting at x 100 and
    // grabbed at 130 gives an offset of -30.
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
        // The selection follows the header to its new index.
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
    // Passing false lets showHeaderMenu skip the menu and rename directly when the header cannot
    // be shared.
    if (hit.kind == HitRowHeader)
        showHeaderMenu (true, hit.row, false);
    else if (hit.kind == HitColumnHeader)
        showHeaderMenu (false, hit.col, false);
    else if (hit.kind == HitCell && hit.square < 0)
        if (const auto* cell = grid->cell (hit.row, hit.col); cell != nullptr && cell->used)
            beginRename (HitCell, hit.row, hit.col);
}
} // namespace kobu::ui
