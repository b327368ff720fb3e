// The main component's settings window: built on first use and kept, its
// pages wired to what the main component owns, and shown on a page.

#include "common/UiState.h"
#include "midi/MapRegistry.h"
#include "settings/GuideController.h"
#include "settings/GuideOverlay.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "aipanel/AiPanel.h"
#include "players/StripLoading.h"
#include "project/UpdateCheck.h"
#include "render/RenderPage.h"
#include "settings/AboutPage.h"
#include "settings/GeneralPage.h"
#include "settings/IoPage.h"
#include "settings/MappingPage.h"
#include "settings/ProjectsPage.h"

#include "kobu/StemRouter.h"

namespace
{
bool isPlayer (int p) { return p >= 0 && p < MainComponent::kPlayers; }
} // namespace

void MainComponent::ensureSettings()
{
    if (settingsWindow != nullptr)
        return;
    settingsWindow = std::make_unique<kobu::ui::SettingsWindow> (rig.deviceManager(), library, rig.engine, rig.transport,
                                                                  &rig.inputRouting, &rig.midiRouter, &rig.midiRouting,
                                                                  &midi().mapRegistry(), &rig.midiMap);
    auto& w = *settingsWindow;

    w.aiPanel->hearingProgress = [this] { return passes().getHearPass().progress(); };
    if (auto* io = w.ioPage)
        io->deviceTrouble = [this] {
            const auto news = rig.deviceNews();
            return news.failed ? news.text : juce::String();
        };
    if (auto* io = w.ioPage)
        io->threadScheduling = [this] { return rig.threadsText(); };
    w.aiPanel->onRunFinished = [this] { browser().libraryGrew(); };
    // The guide's card that opened this window goes on walking with the
    // keys this window's pages leave unused.
    w.onUnusedKey = [this] (const juce::KeyPress& key) { return guideOverlay->walkKey (key); };

    auto& general = *w.generalPage;
    general.onApplyToAll = [this] {
        const auto& state = kobu::ui::uiState();
        for (auto& strip : strips)
        {
            strip->setEditRowOpen (state.editRowOpen);
            strip->showGrid (true, state.gridIndex);
        }
    };
    general.onTopRowChanged = [this] (bool closed) {
        for (auto& strip : strips)
            strip->setTopRowClosed (closed);
    };
    general.onWatchGuideAgain = [this] {
        settingsWindow->setVisible (false);
        guide().startGuide();
    };
    // The pages' done puts their button back: the check hands it to the
    // message thread, never calling it from its own.
    general.setCheckForUpdates (&kobu::ui::UpdateCheck::checkNow);
    w.aboutPage->setCheckForUpdates (&kobu::ui::UpdateCheck::checkNow);

    if (auto* mapping = w.mappingPage)
    {
        mapping->onMidiMap = [this] {
            settingsWindow->setVisible (false);
            midi().setMapMode (true);
        };
        mapping->onPadGridChanged = [this] { midi().clampPadWindow(); };
    }

    auto& projects = *w.projectsPage;
    projects.onNewProject = [this] { project().newProject(); };
    projects.onSaveProject = [this] { project().saveProject ({}); };
    projects.onOpenProject = [this] { project().loadProject(); };
    projects.onOpenRecent = [this] (const juce::String& path) { project().openProject (juce::File (path), true); };

    auto& render = *w.renderPage;
    render.captureSession = [this] { return project().captureSession(); };
    render.sampleOf = [this] (int p) {
        return isPlayer (p) ? controllers.records[(size_t) p].stripSamples : std::shared_ptr<const kobu::SampleData>();
    };
    render.stemMaskOf = [this] (int p) { return isPlayer (p) ? rig.engine.strip (p).stemMask.load() & 15 : 0; };
    render.stemsWaiting = [this] (int p) {
        auto* router = rig.stemRouter();
        return isPlayer (p) && router != nullptr && router->isWaiting (p);
    };
    render.trackSpanOf = [this] (int p) -> std::optional<kobu::ui::RenderPage::TrackSpan> {
        // Only a deck that holds the strip's own file plays it as a track.
        if (! isPlayer (p) || decks().trackSlotOf (p).deckTrack == nullptr
            || decks().trackSlotOf (p).deckTrack != controllers.records[(size_t) p].stripSamples)
            return std::nullopt;
        const auto& slot = decks().trackSlotOf (p);
        return kobu::ui::trackSpanOfDeck (slot.deckBpm, slot.deckFirst, rig.engine.strip (p).readDeckStatus());
    };
    render.stemsOf = [this] (int p) {
        auto* router = rig.stemRouter();
        return isPlayer (p) && router != nullptr ? router->stemsFor (p) : std::shared_ptr<const kobu::stems::StemSet>();
    };
    if (rig.stemRouter() != nullptr)
        render.stemsPreparing = [] { return false; }; // the stem worker reports no starting state
    render.kitOf = [this] (int p) {
        return isPlayer (p) && rig.engine.strip (p).mode.load() == kobu::ModeKit ? controllers.soundRecords[(size_t) p].kitSet
                                                                              : std::shared_ptr<const kobu::KitSet>();
    };
    render.nameOf = [this] (int p) {
        if (! isPlayer (p))
            return juce::String();
        const auto mode = rig.engine.strip (p).mode.load();
        if (mode == kobu::ModeKit)
        {
            const auto name = juce::String::fromUTF8 (controllers.soundRecords[(size_t) p].kit.name.c_str());
            return name.isEmpty() ? juce::String ("NEW KIT") : name;
        }
        if (mode == kobu::ModeSynth)
            return juce::String::fromUTF8 (rig.engine.strip (p).synth.nameText().c_str());
        return kobu::ui::loading::sampleNameOf (controllers.records[(size_t) p].path, controllers.records[(size_t) p].stripNames);
    };
    render.sourcePathOf = [this] (int p) { return isPlayer (p) ? controllers.records[(size_t) p].path : juce::String(); };
}

void MainComponent::openSettings()
{
    ensureSettings();
    settingsWindow->projectsPage->refresh();
    // The tab shown last, or the first when none is remembered.
    if (settingsWindow->currentTab() < 0)
        settingsWindow->tabs().setCurrentTabIndex (0);
    settingsWindow->showAndRefresh();
}

void MainComponent::openSettingsPage (int page)
{
    ensureSettings();
    settingsWindow->projectsPage->refresh();
    settingsWindow->selectPage (page);
    settingsWindow->showAndRefresh();
}
