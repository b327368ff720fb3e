// The cells the scenes panel edits: a player's dot in a cell, a strip or
// a tempo dropped on cells, copies, grid changes and a held cell's MIDI.

#include "scenes/ScenesController.h"

#include "look/Glyphs.h"
#include "scenes/CellLabels.h"

#include "kobu/Diagnostics.h"

#include <algorithm>

namespace kobu::ui
{
// ---- a player in a cell -------------------------------------------------------------------

void ScenesController::pressPlayerDot (int row, int col, int player)
{
    auto* cell = sceneGrid.cell (row, col);
    // The player is checked while still a signed int; a negative one cast to size_t would index
    // far past the arrays.
    if (cell == nullptr || ! cell->used || player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    const auto label = cellLabel (*cell);
    const auto n = juce::String (player + 1);
    // Read before togglePart() changes the cell, because only a player that was not there yet
    // needs its samples loaded.
    const bool present = cell->running[p];
    if (! cell->togglePart (player))
    {
        statusLine.notice (label + juce::String::fromUTF8 (" \xc2\xb7 nothing saved on ") + n);
        return;
    }
    if (! present)
        sceneCache.ensureSceneSamples(); // what the player needs starts loading before it joins
    const bool plays = cell->partPlays (player);
    // A cell may hold fewer players than kPlayers, so the size is tested before the player's sound
    // is read.
    const bool sound = p < cell->session.players.size() && cell->session.players[p].hasSound();
    // Player 1 switched off with a sound in cell VERSE reads "VERSE · 2 OFF — from the next press,
    // sound kept".
    statusLine.done (label + juce::String::fromUTF8 (" \xc2\xb7 ") + n
              + juce::String::fromUTF8 (plays ? " PLAYS \xe2\x80\x94 from the next press"
                                              : " OFF \xe2\x80\x94 from the next press")
              + (! plays && sound ? ", sound kept" : ""));
    kobu::diagLog ("scenes: " + juce::String (row + 1) + ":" + juce::String (col + 1) + " " + label + " player " + n
                   + (plays ? " plays" : " off"));
    port.redrawGrid();
}

// Stores one player of the moment in a cell and returns what happened: ADDED for a player new to
// the cell, MIDI when only its part was replaced, SNAP when all of it was. An empty word means
// nothing changed, which is also the answer for a fill cell in use.
juce::String ScenesController::putPlayerInCell (int player, int row, int col, kobu::SceneScope scope,
                                             const kobu::SessionData& moment)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || player < 0 || player >= kPlayers || (size_t) player >= moment.players.size()
        || (cell->used && cell->fill))
        return {};
    const auto p = (size_t) player;
    juce::String word;
    if (! cell->used)
    {
        // An empty place gets the whole moment with only this player in it.
        auto name = std::move (cell->name);
        *cell = {};
        // The reset above cleared the whole cell, so the name was moved out first and is put back
        // here; a name given to an empty place survives.
        cell->used = true;
        cell->name = std::move (name);
        cell->session = moment;
        cell->knobs = true;
        cell->running[p] = true;
        sceneGrid.cellId (row, col);
        word = "ADDED";
    }
    else
    {
        // The list only grows, so no stored player is cut off. It must happen before the reference
        // to the part is taken, since a resize can move the players in memory.
        if (cell->session.players.size() < moment.players.size())
            cell->session.players.resize (moment.players.size());
        auto& part = cell->session.players[p];
        const auto& now = moment.players[p];
        // Only a player already running in the cell can take the part alone and keep the cell's
        // sound. One that is not running gets everything in either scope, because the cell has no
        // live sound of its own for it.
        if (scope == kobu::ScopePlayersOnly && cell->running[p])
        {
            part.notes = now.notes;
            part.fill = now.fill;
            part.seqLengthBarsX100 = now.seqLengthBarsX100;
            part.loopStartBarsX100 = now.loopStartBarsX100;
            word = "MIDI";
        }
        else
        {
            // The word is chosen before running is set; the other way round, every new player
            // would be reported as SNAP.
            word = cell->running[p] ? "SNAP" : "ADDED";
            part = now;
            cell->running[p] = true;
        }
    }
    // A stored player is audible by default. saveCellMidi() sets this flag again after the call
    // when the part should stay silent.
    cell->silent[p] = false;
    sceneCache.shareStripSamples (player);
    sceneGrid.syncLaunchOrder (row);
    port.redrawGrid();
    return word;
}

// Gives a cell the player's present sound without touching the notes stored there. It returns
// SOUND for a player already in the cell, ADDED for a new one and an empty word when refused.
// Unlike putPlayerInCell() it does not redraw, so a drop on many cells redraws once, in the
// caller.
juce::String ScenesController::giveCellSound (int player, int row, int col, const kobu::SessionData& moment)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || player < 0 || player >= kPlayers
        || (size_t) player >= moment.players.size())
        return {};
    const auto p = (size_t) player;
    // A fill takes a new sound only for players it already has; no silent player is added to it.
    if (cell->fill && ! cell->running[p])
        return {};
    if (cell->session.players.size() < moment.players.size())
        cell->session.players.resize (moment.players.size());
    auto& part = cell->session.players[p];
    juce::String word;
    if (cell->running[p])
    {
        // The present sound with the cell's own part.
        auto kept = part;
        // The whole player is overwritten, and then the cell's notes, fill and loop settings come
        // back from the copy. Any field not restored below belongs to the new sound.
        part = moment.players[p];
        part.notes = std::move (kept.notes);
        part.fill = std::move (kept.fill);
        part.seqLengthBarsX100 = kept.seqLengthBarsX100;
        part.loopStartBarsX100 = kept.loopStartBarsX100;
        // Only a fill keeps its own loop length; in other cells the length comes from the moment
        // along with the sound.
        if (cell->fill)
            part.loopLengthBarsX100 = kept.loopLengthBarsX100;
        word = "SOUND";
    }
    else
    {
        // Stored but switched off until its square switches it on.
        part = moment.players[p];
        // The notes and fill of the moment are dropped, so a player added this way brings its
        // sound and no part.
        part.notes.clear();
        part.fill.clear();
        cell->running[p] = true;
        cell->silent[p] = true;
        word = "ADDED";
    }
    sceneCache.shareStripSamples (player);
    sceneGrid.syncLaunchOrder (row);
    return word;
}

// ---- the scenes panel's drops and edits ----------------------------------------------

juce::String ScenesController::cellPlayerNote (int player, const juce::String& cellLabel, const juce::String& word) const
{
    // The strip's instrument as its label reads, without the maker after the dash.
    const auto label = playersControl.instrumentName (player).upToFirstOccurrenceOf (juce::String::fromUTF8 (" \xe2\x80\x93"), false, false)
                           .toUpperCase();
    // Here cellLabel is the text passed in, which hides the function of the same name. ADDED, like
    // any other word, falls through to "added ".
    const juce::String what = word == "MIDI" ? "the part of " : (word == "SNAP" ? "all of " : "added ");
    // With player 1, an instrument label of BASS and the word ADDED, this gives "VERSE — added
    // BASS (2)". Without an instrument name only the number in brackets is left.
    return cellLabel + dashSeparator() + what + (label.isEmpty() ? juce::String() : label + " ") + "("
           + juce::String (player + 1) + ")";
}

// Only reports a copy, in the status line and the log; it changes no cell. A place outside the
// grid is called SNAP.
void ScenesController::cellCopied (int fromRow, int fromCol, int toRow, int toCol, bool replaced)
{
    const auto* from = sceneGrid.cell (fromRow, fromCol);
    const auto* to = sceneGrid.cell (toRow, toCol);
    statusLine.done ((from != nullptr ? cellLabel (*from) : juce::String ("SNAP")) + arrowSeparator()
                     + (to != nullptr ? cellLabel (*to) : juce::String ("SNAP")) + dashSeparator() + (replaced ? "replaced" : "copied"));
    kobu::diagLog ("scenes: " + juce::String (fromRow + 1) + ":" + juce::String (fromCol + 1) + " -> "
                   + juce::String (toRow + 1) + ":" + juce::String (toCol + 1) + (replaced ? " replaced" : " copied"));
}

juce::String ScenesController::dropPlayerOnCell (int player, int row, int col, kobu::SceneScope scope)
{
    const auto moment = port.captureMoment();
    const auto word = putPlayerInCell (player, row, col, scope, moment);
    // A refused drop says nothing. The label is read after the store, when an empty place has
    // already become a used cell.
    if (word.isNotEmpty())
        if (const auto* cell = sceneGrid.cell (row, col))
            statusLine.done (cellPlayerNote (player, cellLabel (*cell), word));
    return word;
}

juce::String ScenesController::dropTarget (DropOn where, int index,
                                           const std::vector<std::pair<int, int>>& cells, bool fillLabel) const
{
    // Gives the row's or column's own name, or the word and a number counted from one when the
    // name is empty or the index is out of range: index 2 without a name becomes "SONG 3".
    const auto named = [] (const std::vector<std::string>& names, int i, const char* word) {
        if (i >= 0 && i < (int) names.size() && ! names[(size_t) i].empty())
            return utf8 (names[(size_t) i]);
        return word + juce::String (i + 1);
    };
    switch (where)
    {
        case DropOn::OneCell:
        {
            if (cells.empty())
                return {};
            const auto* cell = sceneGrid.cell (cells.front().first, cells.front().second);
            if (cell != nullptr && ! cell->name.empty())
                return utf8 (cell->name);
            // Reached only for a cell without a name. A player drop asks for this label and a
            // tempo drop does not, so column 2 reads "FILL 3" for the first and the cell's usual
            // label for the second.
            if (fillLabel)
                return "FILL " + juce::String (cells.front().second + 1);
            return cell != nullptr ? cellLabel (*cell) : juce::String ("SNAP");
        }
        case DropOn::OnRow: return named (sceneGrid.rows, index, "SONG ");
        case DropOn::OnColumn: return named (sceneGrid.cols, index, "PART ");
        default: return "ALL";
    }
}

juce::String ScenesController::dropPlayerOnCells (int player, DropOn where, int index,
                                                  const std::vector<std::pair<int, int>>& cells)
{
    // Captured once before the loop, so every cell gets the sound of the same instant.
    const auto moment = port.captureMoment();
    int added = 0, sounds = 0;
    for (const auto& [row, col] : cells)
    {
        const auto word = giveCellSound (player, row, col, moment);
        added += word == "ADDED" ? 1 : 0;
        sounds += word == "SOUND" ? 1 : 0;
    }
    port.redrawGrid();
    // Cells that refused the sound count in neither sum. When all did, the empty word tells the
    // caller that nothing was dropped.
    if (added + sounds == 0)
        return {};
    juce::StringArray parts;
    if (added > 0)
        parts.add (juce::String (added) + " added, silent");
    if (sounds > 0)
        parts.add (juce::String (sounds) + " new sound");
    // Two new players and one changed sound end the line with "2 added, silent · 1 new sound"; a
    // part with a count of zero is left out.
    statusLine.done (dropTarget (where, index, cells, true) + dotSeparator() + playersControl.instrumentName (player) + " (" + juce::String (player + 1)
                     + ")" + dashSeparator() + parts.joinIntoString (dotSeparator()));
    return "SOUND";
}

juce::String ScenesController::dropBpm (double bpm, DropOn where, int index,
                                        const std::vector<std::pair<int, int>>& cells)
{
    int n = 0;
    // Unused and missing places are skipped, so a tempo never turns an empty place into a cell.
    for (const auto& [row, col] : cells)
        if (auto* cell = sceneGrid.cell (row, col); cell != nullptr && cell->used)
        {
            cell->session.bpm = bpm;
            ++n;
        }
    if (n == 0)
        return {};
    auto note = dropTarget (where, index, cells, false) + dotSeparator() + bpmLabel (bpm);
    // A drop on one cell already names it, so the count is added only for rows, columns and the
    // whole grid.
    if (where != DropOn::OneCell)
        note << dashSeparator() << n << (n == 1 ? " snapshot" : " snapshots");
    statusLine.done (note);
    port.redrawGrid();
    return "BPM";
}

void ScenesController::gridChanged()
{
    auto& s = launch;
    s.playingRow = s.playingCol = -1;
    // The armed cell's snapshot is already in the engine's scene ring: it
    // still lands when the launch count moves. Only its mark follows the
    // grid: to the cell's new place, or off the grid when it is gone.
    if (s.armedRow >= 0)
    {
        // The lookup goes by number because row and column may have changed. A cell armed at (0,
        // 1) is found at (1, 1) after a row is inserted above; a deleted one gives -1, which
        // clears the mark and sets armedOffGrid.
        const auto at = cellNumbered (armedCell.number);
        s.armedRow = at.first;
        s.armedCol = at.second;
        s.armedOffGrid = at.first < 0;
    }
    // The song's FILLS and TRANSITIONS rows, the chosen fill cell and the
    // transition cells go where the edit moved them; only what is gone is
    // forgotten.
    kobu::ui::followSongRows (sceneGrid, songMarks, build.song);
    // The new marks are taken only after followSongRows() has used the old ones, which still
    // describe the grid before the edit. Swapped, there would be nothing left to follow.
    songMarks = kobu::ui::markSongRows (sceneGrid, build.song);
    s.fillReturnPending = false;
    s.fillReturnBar = -1;
    s.fillArmed = false;
    s.interruptedSection = -1;
    // Sent after the song's rows were followed, so the panel gets the fill cell's new place.
    port.markFillCell (build.song.fillsRow, build.song.selectedFill);
    showLaunchMarks();

    // A running song row is stopped when the number of rows differs from the one it remembers; an
    // edit that leaves the row count alone lets it go on.
    if (s.songRow >= 0 && (int) sceneGrid.rows.size() != s.songGridRows)
        stopSongRow();
}

std::pair<int, int> ScenesController::cellNumbered (int number) const
{
    // Zero and below mean no number. Without this test, such a search could match a used cell that
    // has none.
    if (number <= 0)
        return { -1, -1 };
    const int cols = (int) sceneGrid.cols.size();
    for (int r = 0; r < (int) sceneGrid.rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            if (const auto* cell = sceneGrid.cell (r, c); cell != nullptr && cell->used && cell->number == number)
                return { r, c };
    return { -1, -1 };
}

void ScenesController::saveCellMidi (int row, int col, kobu::SceneScope scope, const std::array<bool, kRows>& heldRows)
{
    launch.pressPending = false;
    // One moment serves all the held rows, so the parts stored together belong together.
    const auto moment = port.captureMoment();
    juce::StringArray numbers;
    juce::String last;
    for (int k = 0; k < kRows; ++k)
    {
        // heldRows is indexed by strip row, and the focus says which player sits there. A row
        // whose player is past the last one is skipped.
        const int p = focus.playerOfColumn (k);
        if (! heldRows[(size_t) k] || p >= kPlayers)
            continue;
        const auto* before = sceneGrid.cell (row, col);
        // Read before the store, because putPlayerInCell() clears the silent flag.
        const bool wasSilent = before != nullptr && before->used && before->silent[(size_t) p];
        // With two rows held over an empty place, the first call creates the cell and the second
        // finds it used but its own player not running, so both return ADDED.
        const auto kind = putPlayerInCell (p, row, col, scope, moment);
        if (kind.isEmpty())
            continue;
        // Only its notes changed: the part stays as loud as it was; a whole
        // part plays only when its strip plays now.
        sceneGrid.cell (row, col)->silent[(size_t) p]
            = kind == "MIDI" ? wasSilent : engine.strip (p).clipState.load() == 0;
        numbers.add (juce::String (p + 1));
        last = kind;
    }
    // With no row held, or every store refused, the grid is not redrawn and nothing is said; only
    // the pending press has been cleared.
    if (numbers.isEmpty())
        return;
    port.redrawGrid();
    statusLine.done (cellLabel (*sceneGrid.cell (row, col)) + juce::String::fromUTF8 (" \xe2\x80\x94 ")
                     + (last == "MIDI" ? "the part of " : "saved ") + numbers.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 ")));
    kobu::diagLog ("scenes: the held strips' parts stored in row " + juce::String (row + 1) + ", column "
                   + juce::String (col + 1));
}
} // namespace kobu::ui
