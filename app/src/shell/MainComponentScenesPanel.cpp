// The main component's side of the scenes panel: what its presses, drops,
// copies and grid changes do, and the notes its drops leave on the master
// bar's note line.

#include "shell/MainComponent.h"

#include "create/InstrumentMenu.h"
#include "project/UpdateCheck.h"
#include "shell/OpenExternally.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/SampleTags.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::String& arrow()
{
    static const juce::String text = juce::String::fromUTF8 (" \xe2\x86\x92 ");
    return text;
}
const juce::String& dash()
{
    static const juce::String text = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    return text;
}
const juce::String& dot()
{
    static const juce::String text = juce::String::fromUTF8 (" \xc2\xb7 ");
    return text;
}
juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }
} // namespace

void MainComponent::wireScenesPanel()
{
    auto& panel = *scenesPanel;
    // With a strip's digit key held, saving or jumping keeps that strip's
    // notes in the cell instead.
    panel.onSaveMoment = [this] (int row, int col) {
        if (keysControl.anyStripKeyHeld())
            saveCellMidi (row, col, kobu::ScopeWholeMoment);
        else
            scenesControl.snapToCell (row, col);
    };
    panel.onJump = [this] (int row, int col, kobu::SceneScope scope) {
        if (keysControl.anyStripKeyHeld())
            saveCellMidi (row, col, scope);
        else
            scenesControl.pressCell (row, col, scope);
    };
    panel.onPlayerDot = [this] (int row, int col, int player) { scenesControl.pressPlayerDot (row, col, player); };
    panel.onGridChanged = [this] { gridChanged(); };
    panel.onDragCell = [this] (int row, int col) { scenesControl.dragCell (row, col); };
    panel.onCellCopied = [this] (int fromRow, int fromCol, int toRow, int toCol, bool replaced) {
        cellCopied (fromRow, fromCol, toRow, toCol, replaced);
    };
    panel.onClose = [this] { toggleScenesPanel(); };
    panel.isCellReady = [this] (const kobu::SceneCell& cell) { return sceneCache.cellIsReady (cell); };
    panel.onPlayRow = [this] (int row) { scenesControl.playSongRow (row); };
    panel.onShare = [this] (kobu::share::What what, int index) { share().openShare (what, index); };
    panel.onPlayPage = [] { openSitePage ("/play"); };
    panel.onManualPage = [] { openSitePage ("/manual"); };
    panel.onHoldSection = [this] (bool on) { scenesControl.setHoldSection (on); };
    panel.onFillHold = [this] (bool down) { scenesControl.setFillHold (down); };
    // Any answer to a drop means the drag ended on the panel: it stays open.
    panel.onDropPlayer = [this] (int player, int row, int col, kobu::SceneScope scope) {
        droppedOnPanel = true;
        return dropPlayerOnCell (player, row, col, scope);
    };
    panel.onDropPlayerOnCells = [this] (int player, kobu::ui::ScenesPanel::DropOn where, int index,
                                        const std::vector<std::pair<int, int>>& cells) {
        droppedOnPanel = true;
        return dropPlayerOnCells (player, where, index, cells);
    };
    panel.onDropBpm = [this] (double bpm, kobu::ui::ScenesPanel::DropOn where, int index,
                              const std::vector<std::pair<int, int>>& cells) {
        droppedOnPanel = true;
        return dropBpm (bpm, where, index, cells);
    };
}

bool MainComponent::openSitePage (const juce::String& path)
{
    return kobu::ui::openExternally ("https://" + kobu::ui::UpdateCheck::siteHost() + path);
}

// ---- notes ---------------------------------------------------------------------------

juce::String MainComponent::instrumentName (int player) const
{
    if (player < 0 || player >= kPlayers)
        return {};
    const auto p = (size_t) player;
    if (records[p].instrument >= 0)
        return kobu::ui::instrumentLabel (records[p].instrument, records[p].userInstrument);
    const auto& shelf = kobu::library::kShelves[(size_t) juce::jlimit (0, 7, records[p].family)];
    return juce::String (shelf.name.data(), shelf.name.size());
}

juce::String MainComponent::cellPlayerNote (int player, const juce::String& cellLabel, const juce::String& word) const
{
    // The strip's instrument as its label reads, without the maker after the dash.
    const auto label = instrumentName (player).upToFirstOccurrenceOf (juce::String::fromUTF8 (" \xe2\x80\x93"), false, false)
                           .toUpperCase();
    const juce::String what = word == "MIDI" ? "the part of " : (word == "SNAP" ? "all of " : "added ");
    return cellLabel + dash() + what + (label.isEmpty() ? juce::String() : label + " ") + "("
           + juce::String (player + 1) + ")";
}

void MainComponent::cellCopied (int fromRow, int fromCol, int toRow, int toCol, bool replaced)
{
    const auto* from = sceneGrid.cell (fromRow, fromCol);
    const auto* to = sceneGrid.cell (toRow, toCol);
    noteDone ((from != nullptr ? kobu::ui::ScenesPanel::cellLabel (*from) : juce::String ("SNAP")) + arrow()
              + (to != nullptr ? kobu::ui::ScenesPanel::cellLabel (*to) : juce::String ("SNAP")) + dash() + (replaced ? "replaced" : "copied"));
    kobu::diagLog ("scenes: " + juce::String (fromRow + 1) + ":" + juce::String (fromCol + 1) + " -> "
                   + juce::String (toRow + 1) + ":" + juce::String (toCol + 1) + (replaced ? " replaced" : " copied"));
}

juce::String MainComponent::dropPlayerOnCell (int player, int row, int col, kobu::SceneScope scope)
{
    const auto moment = projectControl.captureSession();
    const auto word = scenesControl.putPlayerInCell (player, row, col, scope, moment);
    if (word.isNotEmpty())
        if (const auto* cell = sceneGrid.cell (row, col))
            noteDone (cellPlayerNote (player, kobu::ui::ScenesPanel::cellLabel (*cell), word));
    return word;
}

juce::String MainComponent::dropTarget (kobu::ui::ScenesPanel::DropOn where, int index,
                                        const std::vector<std::pair<int, int>>& cells, bool fillLabel) const
{
    using DropOn = kobu::ui::ScenesPanel::DropOn;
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
            if (fillLabel)
                return "FILL " + juce::String (cells.front().second + 1);
            return cell != nullptr ? kobu::ui::ScenesPanel::cellLabel (*cell) : juce::String ("SNAP");
        }
        case DropOn::OnRow: return named (sceneGrid.rows, index, "SONG ");
        case DropOn::OnColumn: return named (sceneGrid.cols, index, "PART ");
        default: return "ALL";
    }
}

juce::String MainComponent::dropPlayerOnCells (int player, kobu::ui::ScenesPanel::DropOn where, int index,
                                               const std::vector<std::pair<int, int>>& cells)
{
    const auto moment = projectControl.captureSession();
    int added = 0, sounds = 0;
    for (const auto& [row, col] : cells)
    {
        const auto word = scenesControl.giveCellSound (player, row, col, moment);
        added += word == "ADDED" ? 1 : 0;
        sounds += word == "SOUND" ? 1 : 0;
    }
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    if (added + sounds == 0)
        return {};
    juce::StringArray parts;
    if (added > 0)
        parts.add (juce::String (added) + " added, silent");
    if (sounds > 0)
        parts.add (juce::String (sounds) + " new sound");
    noteDone (dropTarget (where, index, cells, true) + dot() + instrumentName (player) + " (" + juce::String (player + 1)
              + ")" + dash() + parts.joinIntoString (dot()));
    return "SOUND";
}

juce::String MainComponent::dropBpm (double bpm, kobu::ui::ScenesPanel::DropOn where, int index,
                                     const std::vector<std::pair<int, int>>& cells)
{
    int n = 0;
    for (const auto& [row, col] : cells)
        if (auto* cell = sceneGrid.cell (row, col); cell != nullptr && cell->used)
        {
            cell->session.bpm = bpm;
            ++n;
        }
    if (n == 0)
        return {};
    auto note = dropTarget (where, index, cells, false) + dot() + kobu::ui::ScenesPanel::bpmLabel (bpm);
    if (where != kobu::ui::ScenesPanel::DropOn::OneCell)
        note << dash() << n << (n == 1 ? " snapshot" : " snapshots");
    noteDone (note);
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    return "BPM";
}

// ---- after a change of the grid --------------------------------------------------------

void MainComponent::gridChanged()
{
    auto& s = scenesControl.launchState();
    s.playingRow = s.playingCol = -1;
    // The armed cell's snapshot is already in the engine's scene ring: it
    // still lands when the launch count moves. Only its mark follows the
    // grid: to the cell's new place, or off the grid when it is gone.
    if (s.armedRow >= 0)
    {
        const auto at = cellNumbered (scenesControl.armedSceneCell().number);
        s.armedRow = at.first;
        s.armedCol = at.second;
        s.armedOffGrid = at.first < 0;
    }
    // The song's FILLS and TRANSITIONS rows, the chosen fill cell and the
    // transition cells go where the edit moved them; only what is gone is
    // forgotten.
    kobu::ui::followSongRows (sceneGrid, scenesControl.songRowMarks(), build.song);
    scenesControl.songRowMarks() = kobu::ui::markSongRows (sceneGrid, build.song);
    s.fillReturnPending = false;
    s.fillReturnBar = -1;
    s.fillArmed = false;
    s.interruptedSection = -1;
    if (scenesPanel != nullptr)
        scenesPanel->setFillCell (build.song.fillsRow, build.song.selectedFill);
    scenesControl.showLaunchMarks();

    if (s.songRow >= 0 && (int) sceneGrid.rows.size() != s.songGridRows)
        scenesControl.stopSongRow();

    share().followShareAfterGridEdit();
    resized();
}

std::pair<int, int> MainComponent::cellNumbered (int number) const
{
    if (number <= 0)
        return { -1, -1 };
    const int cols = (int) sceneGrid.cols.size();
    for (int r = 0; r < (int) sceneGrid.rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            if (const auto* cell = sceneGrid.cell (r, c); cell != nullptr && cell->used && cell->number == number)
                return { r, c };
    return { -1, -1 };
}

// ---- the scenes panel and presses from the pad grid -------------------------------------

void MainComponent::buildScenesPanel()
{
    // The drawer that shows it opens later; the MIDI pad window lives in it.
    scenesPanel = std::make_unique<kobu::ui::ScenesPanel>();
    addChildComponent (*scenesPanel);
    scenesPanel->setGrid (&sceneGrid);
    masterBar->onSnapshot = [this] { toggleScenesPanel(); };
    wireScenesPanel();
}

void MainComponent::toggleScenesPanel()
{
    const bool show = ! scenesPanel->isVisible();
    scenesPanel->setVisible (show);
    masterBar->setScenesOpen (show);
    if (show)
        sceneCache.ensure();
    resized();
    if (show && scenesPanel->isShowing())
        scenesPanel->grabKeyboardFocus();
}

// ---- cells the panel edits ------------------------------------------------------------------

void MainComponent::saveCellMidi (int row, int col, kobu::SceneScope scope)
{
    auto& held = keysControl.heldKeys();
    held.latch = true; // the number keys did something: letting go selects nothing
    scenesControl.launchState().pressPending = false;
    const auto moment = projectControl.captureSession();
    juce::StringArray numbers;
    juce::String last;
    for (int k = 0; k < kRows; ++k)
    {
        const int p = focus.playerOfColumn (k);
        if (! held.screenKeys[(size_t) k] || p >= kPlayers)
            continue;
        const auto* before = sceneGrid.cell (row, col);
        const bool wasSilent = before != nullptr && before->used && before->silent[(size_t) p];
        const auto kind = scenesControl.putPlayerInCell (p, row, col, scope, moment);
        if (kind.isEmpty())
            continue;
        // Only its notes changed: the part stays as loud as it was; a whole
        // part plays only when its strip plays now.
        sceneGrid.cell (row, col)->silent[(size_t) p]
            = kind == "MIDI" ? wasSilent : engine.strip (p).clipState.load() == 0;
        numbers.add (juce::String (p + 1));
        last = kind;
    }
    if (numbers.isEmpty())
        return;
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    noteDone (kobu::ui::ScenesPanel::cellLabel (*sceneGrid.cell (row, col)) + juce::String::fromUTF8 (" \xe2\x80\x94 ")
              + (last == "MIDI" ? "the part of " : "saved ") + numbers.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 ")));
    kobu::diagLog ("scenes: the held strips' parts stored in row " + juce::String (row + 1) + ", column "
                   + juce::String (col + 1));
}
