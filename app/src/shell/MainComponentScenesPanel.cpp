// The main component's side of the scenes panel: its presses, drops,
// copies and grid changes handed to the scenes controller, the panel built
// and shown or hidden.

#include "master/MasterBar.h"
#include "render/ShareController.h"
#include "scenes/ScenesPanel.h"
#include "shell/MainComponent.h"

#include "common/OpenExternally.h"
#include "project/UpdateCheck.h"

#include "kobu/Diagnostics.h"

namespace
{
/** Opens a page of the product's web site ("/play", "/manual"); where no
    browser opens it, the status line says so and the address is on the
    clipboard. */
void openSitePage (const juce::String& path, juce::Component::SafePointer<MainComponent> window)
{
    kobu::ui::openOrCopy ("https://" + kobu::ui::UpdateCheck::siteHost() + path, [window] (const juce::String& address) {
        if (window != nullptr)
            window->status().notice (kobu::ui::noOpenerText (address));
    });
}
} // namespace

void MainComponent::wireScenesPanel()
{
    auto& panel = *scenesPanel;
    // With a strip's digit key held, saving or jumping keeps that strip's
    // notes in the cell instead.
    const auto saveHeld = [this] (int row, int col, kobu::SceneScope scope) {
        auto& held = keys().heldKeys();
        held.latch = true; // the number keys did something: letting go selects nothing
        scenes().saveCellMidi (row, col, scope, held.screenKeys);
    };
    panel.onSaveMoment = [this, saveHeld] (int row, int col) {
        if (keys().anyStripKeyHeld())
            saveHeld (row, col, kobu::ScopeWholeMoment);
        else
            scenes().snapToCell (row, col);
    };
    panel.onJump = [this, saveHeld] (int row, int col, kobu::SceneScope scope) {
        if (keys().anyStripKeyHeld())
            saveHeld (row, col, scope);
        else
            scenes().pressCell (row, col, scope);
    };
    panel.onPlayerDot = [this] (int row, int col, int player) { scenes().pressPlayerDot (row, col, player); };
    // After the grid's shape or content changed, the share sheet follows too.
    panel.onGridChanged = [this] {
        scenes().gridChanged();
        share().followShareAfterGridEdit();
        resized();
    };
    panel.onDragCell = [this] (int row, int col) { scenes().dragCell (row, col); };
    panel.onCellCopied = [this] (int fromRow, int fromCol, int toRow, int toCol, bool replaced) {
        scenes().cellCopied (fromRow, fromCol, toRow, toCol, replaced);
    };
    panel.onClose = [this] { toggleScenesPanel(); };
    panel.isCellReady = [this] (const kobu::SceneCell& cell) { return sceneSamples().cellIsReady (cell); };
    panel.onPlayRow = [this] (int row) { scenes().playSongRow (row); };
    panel.onShare = [this] (kobu::share::What what, int index) { share().openShare (what, index); };
    panel.onPlayPage = [this] { openSitePage ("/play", this); };
    panel.onManualPage = [this] { openSitePage ("/manual", this); };
    panel.onHoldSection = [this] (bool on) { scenes().setHoldSection (on); };
    panel.onFillHold = [this] (bool down) { scenes().setFillHold (down); };
    // Any answer to a drop means the drag ended on the panel: it stays open.
    panel.onDropPlayer = [this] (int player, int row, int col, kobu::SceneScope scope) {
        droppedOnPanel = true;
        return scenes().dropPlayerOnCell (player, row, col, scope);
    };
    panel.onDropPlayerOnCells = [this] (int player, kobu::ui::DropOn where, int index,
                                        const std::vector<std::pair<int, int>>& cells) {
        droppedOnPanel = true;
        return scenes().dropPlayerOnCells (player, where, index, cells);
    };
    panel.onDropBpm = [this] (double bpm, kobu::ui::DropOn where, int index,
                              const std::vector<std::pair<int, int>>& cells) {
        droppedOnPanel = true;
        return scenes().dropBpm (bpm, where, index, cells);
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
        sceneSamples().ensureSceneSamples();
    resized();
    if (show && scenesPanel->isShowing())
        scenesPanel->grabKeyboardFocus();
}
