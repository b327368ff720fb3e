// The window's wiring of its controllers to the widgets they drive.

#include "shell/MainComponent.h"

#include "scenes/SceneLoader.h"

void MainComponent::buildShare()
{
    kobu::ui::ShareController::Port port;
    port.focus = [this]
    {
        kobu::share::GridFocus focus;
        if (scenesPanel != nullptr)
        {
            focus.headerRow = scenesPanel->selectedRowHeader();
            focus.headerColumn = scenesPanel->selectedColumnHeader();
        }
        focus.songRow = launch.songRow;
        focus.playingRow = launch.playingRow;
        focus.playingColumn = launch.playingCol;
        return focus;
    };
    port.markTarget = [this] (kobu::share::What what, int index)
    {
        if (scenesPanel != nullptr)
            scenesPanel->setShareTarget (what, index);
    };
    port.sharing = [this] (bool on)
    {
        if (scenesPanel == nullptr)
            return;
        scenesPanel->setSharing (on);
        if (! on && scenesPanel->isShowing())
            scenesPanel->grabKeyboardFocus();
    };
    port.raise = [this]
    {
        resized();
        sharePanel->toFront (false);
        sharePanel->grabKeyboardFocus();
    };
    port.tempo = [this] { return transport.tempo(); };
    port.cellReady = [this] (const kobu::SceneCell& cell) { return cellIsReady (cell); };
    port.samples = [this] { return kobu::share::LoadedSamples { sceneSamples, stripSamples, stripPaths }; };
    port.readSamples = [this] { ensureSceneSamples(); };
    port.forgetFailedReads = [this] { kobu::ui::forgetFailedDecodes (sceneSamples); };
    port.kitSamples = [this] (const Kit& kit) { return resolveKitSamples (kit, nullptr); };
    shareControl = std::make_unique<kobu::ui::ShareController> (*sharePanel, sceneGrid, host, std::move (port));
}
