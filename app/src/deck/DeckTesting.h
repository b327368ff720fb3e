#pragma once

// For tests only: the decks controller over the passes beneath it, built
// without a window on the players' shared ground, with a master bar built
// alone and a tracks store in the test's folder. Its views show nothing,
// unless the test hands in its own (strips/DeckViews.h over its rows).

#include "deck/DeckController.h"
#include "master/MasterBar.h"
#include "passes/PassesTesting.h"
#include "players/LoadingTesting.h"

#include <functional>
#include <memory>
#include <vector>

namespace kobu::test
{
/** Views that show nothing: every show of the decks' Port does nothing. */
inline void quietDeckViews (ui::DeckController::Port& port)
{
    port.showSettings = [] (int, ui::deck::Launch, int, int) {};
    port.showCues = [] (int, const ui::deck::Cues&) {};
    port.showFace = [] (int, const ui::TrackFaceState&, PlayerState&) {};
    port.showStems = [] (int, const ui::StemState&) {};
    port.showStemPeaks = [] (int, ui::deck::PeakSource, uint64_t, const void*, ui::deck::PeakSource) {};
    port.showReadyBlocks = [] (int, std::vector<bool>, int) {};
    port.showKey = [] (int, const ui::KeyState&, juce::Colour) {};
    port.refreshControls = [] (int) {};
    port.showTrackMode = [] (int, bool, double) {};
    port.showTrackTexts = [] (int, const juce::String&, const juce::String&) {};
    port.showSampleView = [] {};
    port.openGridEdit = [] {};
}

struct DecksGround
{
    /** Fills the views' part of the decks' Port. */
    using Views = std::function<void (ui::DeckController::Port&)>;

    DecksGround (Rig& rig, ui::Players& players, PlayersGround& ground, ui::Host& uiHost,
                 ui::MasterListen::ModelMaker listenModel = {}, const Views& views = quietDeckViews)
    {
        passes = std::make_unique<ui::PassesController> (rig, players, ground.library, std::move (listenModel),
            ui::PassesController::Caches { ground.grooves, ground.shapes, ground.maps },
            quietPassesPort ([this]() -> tracks::TrackStore& { return control->tracks(); },
                [this] (const std::string& key) { return control->cachedTrackUser (key); }, noFolders));
        masterBar = std::make_unique<ui::MasterBar> (rig.transport);
        ui::DeckController::Port port;
        views (port);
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
    std::unique_ptr<ui::MasterBar> masterBar;
    std::unique_ptr<ui::DeckController> control;
    std::unique_ptr<ui::PassesController> passes;
};
} // namespace kobu::test
