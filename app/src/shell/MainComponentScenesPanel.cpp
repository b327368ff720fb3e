// The main component's side of the scenes panel: its presses, drops,
// copies and grid changes handed to the scenes controller, the panel built
// and shown or hidden.

#include "shell/MainComponent.h"
#include "render/ShareController.h"
#include "master/MasterBar.h"
#include "scenes/ScenesPanel.h"

#include "project/UpdateCheck.h"
#include "shell/OpenExternally.h"

#include "kobu/Diagnostics.h"

namespace
{
/** Opens a page of the product's web site ("/play", "/manual"). */
bool openSitePage (const juce::String& path)
{
    return kobu::ui::openExternally ("https://" + kobu::ui::UpdateCheck::siteHost() + path);
}
} // namespace

void MainComponent::wireScenesPanel()
{
    auto& panel = *scenesPanel;
    // With a strip's digit key held, saving or jumping keeps that strip's
    // notes in the cell instead.
    const auto saveHeld = [this] (int row, int col, kobu::SceneScope scope) {
        auto& held = keysControl.heldKeys();
        held.latch = true; // the number keys did something: letting go selects nothing
        scenesControl.saveCellMidi (row, col, scope, held.screenKeys);
    };
    panel.onSaveMoment = [this, saveHeld] (int row, int col) {
        if (keysControl.anyStripKeyHeld())
            saveHeld (row, col, kobu::ScopeWholeMoment);
        else
            scenesControl.snapToCell (row, col);
    };
    panel.onJump = [this, saveHeld] (int row, int col, kobu::SceneScope scope) {
        if (keysControl.anyStripKeyHeld())
            saveHeld (row, col, scope);
        else
            scenesControl.pressCell (row, col, scope);
    };
    panel.onPlayerDot = [this] (int row, int col, int player) { scenesControl.pressPlayerDot (row, col, player); };
    // After the grid's shape or content changed, the share sheet follows too.
    panel.onGridChanged = [this] {
        scenesControl.gridChanged();
        share().followShareAfterGridEdit();
        resized();
    };
    panel.onDragCell = [this] (int row, int col) { scenesControl.dragCell (row, col); };
    panel.onCellCopied = [this] (int fromRow, int fromCol, int toRow, int toCol, bool replaced) {
        scenesControl.cellCopied (fromRow, fromCol, toRow, toCol, replaced);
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
        return scenesControl.dropPlayerOnCell (player, row, col, scope);
    };
    panel.onDropPlayerOnCells = [this] (int player, kobu::ui::ScenesPanel::DropOn where, int index,
                                        const std::vector<std::pair<int, int>>& cells) {
        droppedOnPanel = true;
        return scenesControl.dropPlayerOnCells (player, where, index, cells);
    };
    panel.onDropBpm = [this] (double bpm, kobu::ui::ScenesPanel::DropOn where, int index,
                              const std::vector<std::pair<int, int>>& cells) {
        droppedOnPanel = true;
        return scenesControl.dropBpm (bpm, where, index, cells);
    };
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
