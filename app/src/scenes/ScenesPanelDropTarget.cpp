/*
 * Turns drags over the scene grid into edits: a dragged scene cell is copied onto another cell,
 * and a dragged player or tempo is applied to one cell, a row, a column or the whole grid.
 * Hovering keeps sceneTarget up to date for cells and preview for players and tempos, calling
 * changed() only when the value differs. A drop works its target out again from the final
 * position, clears that state, then edits the grid or runs a callback. When a player or tempo
 * callback returns a message, the affected cells flash for a short time.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

#include "common/DragPayloads.h"
#include "look/Theme.h"

namespace kobu::ui
{
using namespace scenespanel;

// ---- drops ----------------------------------------------------------------------------------

bool ScenesPanel::isInterestedInDragSource (const SourceDetails& details)
{
    if (grid == nullptr)
        return false;
    int row = 0, col = 0;
    // A scene payload carries only a row and a column, which are later used as indices into this
    // panel's own grid, so it is accepted only when this panel started the drag.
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
            // Mode 0 refuses the drop and leaves next at its default, which also removes a
            // highlight left on the previous cell.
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
    // Read before the two resets below, since afterwards there would be no telling whether
    // anything had been on screen.
    const bool had = preview.shown () || sceneTarget.mode != 0;
    preview = {};
    sceneTarget = {};
    if (had)
        changed ();
}

// Lists the used cells that a header drop reaches. OneCell gives an empty list, so callers build
// that single entry themselves. For the whole grid index is ignored, and a player of -1 turns off
// the player filter.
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
            // A fill cell counts only if the player already runs in it, while an ordinary used
            // cell counts either way. The range test has to come before the lookup in running.
            if (cell->fill && player >= 0 && (player >= SceneCell::kStrips || ! cell->running[(size_t)player]))
                continue;
            cells.emplace_back (r, c);
        }
    return cells;
}

// Builds the preview from scratch on each call, with a tempo taking precedence over a player.
// itemDropped acts on this same result, so any change here alters what a drop does as well as what
// is drawn.
void ScenesPanel::updateDropPreview (const juce::var& description, juce::Point<int> position)
{
    DropPreview next;
    const double bpm = DragPayloads::draggedBpm (description);
    const int player = DragPayloads::draggedPlayer (description);
    const auto hit = hitTest (position);
    // Writes on and index only when it returns true. The row's play button counts as part of the
    // row header.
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
            // The axis that doesn't apply is -1: column 3 gives row -1 and col 3, and the corner
            // gives -1 for both because its index is -1.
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
        // Players count from 0 in code and from 1 in labels, so player 0 reads "1".
        const auto n = juce::String (player + 1);
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        const auto colour = DragPayloads::draggedColour (description);
        bool shown = false;
        if (cell != nullptr)
        {
            const bool runs = cell->used && cell->running[(size_t)player];
            // A fill cell accepts only a player it already runs; otherwise nothing is shown and
            // the drop does nothing.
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
                // The half under the pointer picks the scope at drop time: half 1 reads MIDI and
                // becomes ScopePlayersOnly, anything else reads SNAP and becomes ScopeWholeMoment.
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
    // Resets leftovers so that two previews with nothing to show compare equal below.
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
    // Each flash takes a new number, and the timer callback clears the cells only if its number is
    // still current. If flash 6 starts while 5 is showing, a late callback from 5 leaves the new
    // cells alone.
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
            // The assignment above replaces the whole target cell, so the renumbering must follow
            // it or be overwritten.
            grid->renumberCell (hit.row, hit.col);
            grid->syncLaunchOrder (hit.row);
            cursor = { hit.row, hit.col };
            if (onCellCopied)
                onCellCopied (fromRow, fromCol, hit.row, hit.col, mode == 2);
        }
        changed ();
        return;
    }

    // Refreshed for the exact drop point, then copied, because preview is cleared before the
    // callbacks run.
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
            // The same list goes to the callback and to the flash.
            cells = drop.on == OneCell ? std::vector<std::pair<int, int>> { { drop.row, drop.col } }
                                       : affectedCells (drop.on, index, -1);
            message = onDropBpm (drop.bpm, drop.on, index, cells);
        }
    }
    else if (drop.player >= 0)
    {
        // A fill cell goes through the cell-list callback even though it is one cell, with index
        // -1 as no header is involved.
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
    // An empty message means no flash and no onGridChanged.
    if (message.isNotEmpty ())
    {
        flash (std::move (cells), drop.colour);
        if (onGridChanged)
            onGridChanged ();
    }
    // Needed even when nothing was applied, because the preview has just been cleared.
    changed ();
}
} // namespace kobu::ui
