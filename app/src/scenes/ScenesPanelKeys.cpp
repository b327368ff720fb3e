/*
 * Handles the panel's keys: arrows move the cursor, Return fires the cell under it, Escape cancels
 * a rename or else closes the panel, and Delete or Backspace removes the selected row or column. A
 * held flag set in keyPressed limits Return to one firing per press, until release or loss of
 * focus clears it.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

#include <algorithm>

namespace kobu::ui
{
using namespace scenespanel;

// ---- keys -----------------------------------------------------------------------------------

bool ScenesPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers ();
    const bool plain = ! mods.isShiftDown () && ! mods.isCtrlDown () && ! mods.isAltDown ();
    // Shift is let through because Shift with Return fires with the narrower ScopePlayersOnly.
    if (hasGrid () && ! mods.isCtrlDown () && ! mods.isAltDown ())
    {
        const int code = key.getKeyCode ();
        const bool arrow = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey
                           || code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
        if (arrow && ! mods.isShiftDown ())
        {
            // Movement stops at the edges: with 4 rows, Down from row 3 gives min(4, 3) = 3.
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
            // Dropping the selection keeps a later Delete from removing a row or column picked
            // before the move.
            selectedRow = selectedCol = -1;
            changed ();
            return true;
        }
        if (code == juce::KeyPress::returnKey)
        {
            // Key repeat lands here and is consumed without firing again.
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
            // The old index would now point at a different row, or past the end.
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
    // The release may go to another component once focus is gone, which would leave Return
    // blocked.
    returnHeld = false;
    repaint ();
}

void ScenesPanel::resized () { commitRename (); }
} // namespace kobu::ui
