#pragma once

// For tests only: the decks controller over the passes beneath it, built
// without a window on the players' shared ground, with eight strip rows and a
// master bar built alone and a tracks store in the test's folder.

#include "deck/DeckController.h"
#include "passes/PassesTesting.h"
#include "players/LoadingTesting.h"

#include <memory>
#include <vector>

namespace kobu::test
{
struct DecksGround
{
    DecksGround (Rig& rig, ui::Players& players, PlayersGround& ground, ui::Host& uiHost,
                 ui::MasterListen::ModelMaker listenModel = {})
    {
        passes = std::make_unique<ui::PassesController> (rig, players, ground.library, std::move (listenModel),
            ui::PassesController::Caches { ground.grooves, ground.shapes, ground.maps },
            quietPassesPort ([this]() -> tracks::TrackStore& { return control->tracks(); },
                [this] (const std::string& key) { return control->cachedTrackUser (key); }, noFolders));
        for (int i = 0; i < ui::Focus::kRows; ++i)
            rows.push_back (std::make_unique<ui::StripComponent> (i));
        masterBar = std::make_unique<ui::MasterBar> (rig.transport);
        ui::DeckController::Port port;
        port.row = [this] (int row) { return rows[(size_t) row].get(); };
        port.editWindow = [] { return (ui::EditWindow*) nullptr; };
        port.masterBar = [this] { return masterBar.get(); };
        port.bar = ui::barKeyOf (masterBar);
        port.openEditWindow = [] (int) {};
        port.retuneToKey = [] (int, int) {};
        control = std::make_unique<ui::DeckController> (rig, players, ground.control, *passes, ground.build,
            ground.library, ground.focus, ground.status, uiHost, std::move (port));
    }

    // The passes go first: their port reads the decks' tracks store.
    ~DecksGround()
    {
        passes.reset();
        control.reset();
    }

    std::vector<juce::File> noFolders;
    std::vector<std::unique_ptr<ui::StripComponent>> rows;
    std::unique_ptr<ui::MasterBar> masterBar;
    std::unique_ptr<ui::DeckController> control;
    std::unique_ptr<ui::PassesController> passes;
};
} // namespace kobu::test
