/*
 * Builds the menus for cells and for row and column headers, then carries out the chosen item. A
 * show function opens the menu without blocking, and a separate take function receives the chosen
 * number later, so the item numbers are the link between offering an action and performing it. The
 * panel or its grid may change while a menu is open, so the callbacks check both before passing
 * the result on.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

namespace kobu::ui
{
using namespace scenespanel;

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
    // Fills get item 7 where other cells get 1, yet both lead to the same whole-moment jump.
    // Players only, overwrite and length are not offered for a fill.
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
    // Eight bars is ticked when the row's launch order has no step for this column. A stored
    // length outside the four offered leaves nothing ticked.
    int bars = 8;
    for (const auto& step : grid->launchOrder (row))
        if (step.col == col)
        {
            bars = step.bars;
            break;
        }
    // The length travels inside the item number: 16 bars becomes 116, and takeCellMenuResult
    // subtracts 100 to get it back. A new length here needs its own case there.
    for (int n : { 4, 8, 16, 32 })
        menu.addItem (100 + n, "Length: " + juce::String (n) + " bars", true, n == bars);
    return menu;
}

void ScenesPanel::takeCellMenuResult (int row, int col, int result)
{
    // Looked up afresh, because the menu closed some time after it was built. A dismissed menu
    // reports 0, which ends in the default case.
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
    // Kept as an address to compare, not to read through. The row and column belong to the grid
    // the menu was opened on, so a swapped grid drops the result.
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
    // One used cell that is neither a fill nor in a fill row is enough to make the column
    // shareable.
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
        // A row with a non-empty launch order is shared as a song, otherwise as a plain row. This
        // is the same test that words the item in showHeaderMenu, so keep the two in step.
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
    // With nothing to share the menu would hold Rename alone, so a caller that does not insist on
    // a menu goes straight to renaming.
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
} // namespace kobu::ui
