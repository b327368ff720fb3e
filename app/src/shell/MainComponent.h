#pragma once

// The window's one top-level component: it holds the widgets and, as one
// member, the subsystems' controllers with the models they share
// (shell/Controllers.h; each controller in its subsystem's folder, reached
// through its accessor below), fills the controllers' ports, wires the
// widgets' callbacks to them and runs the tick. Its own bodies are all in
// app/src/shell/, one file a part of the window (DEVELOPERS.md lists them).

#include "common/Asks.h"
#include "common/Focus.h"
#include "common/Host.h"
#include "look/DelayedCalls.h"
#include "look/Theme.h"
#include "producer/CreateSettings.h"
#include "shell/ControlSync.h"
#include "shell/Controllers.h"
#include "shell/EditDock.h"
#include "shell/StartupSteps.h"
#include "shell/WindowAsks.h"
#include "shell/WindowInput.h"
#include "shell/WindowStatus.h"

#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"
#include "kobu/library/TagLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <future>
#include <memory>

namespace kobu::ui
{
class CreatePanel;
class DrawerTab;
class FxEditor;
class GuideController;
class GuideOverlay;
class Heartbeat;
class MapOverlay;
class MasterBar;
class MasterFxBar;
class MixerPanel;
class RecoveryBar;
class SamplesPanel;
class SamplesTab;
class ScenesPanel;
class SettingsWindow;
class ShareController;
class SharePanel;
class StripComponent;
class TracksPanel;
} // namespace kobu::ui

class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      private juce::Timer
{
public:
    static constexpr int kRows = kobu::ui::Focus::kRows; ///< one player per strip row on a screen
    static constexpr int kPlayers = kobu::Engine::kStrips;
    static constexpr int kWidth = 1420;
    static constexpr int kHeight = 900;

    // ---- construction and the Component overrides ----------------------------
    /** A test's seams in place of the system's: its asks (null: the system's
        windows) and host (null: the system's answers; an entry it leaves
        empty at the time of a call is the system's), both outliving the
        window, and the master listener's note model (empty: the real one). */
    struct Seams
    {
        Seams (kobu::ui::Asks* a = nullptr, kobu::ui::Host* h = nullptr, kobu::ui::MasterListen::ModelMaker m = {})
            : asks (a), host (h), listenModel (std::move (m)) {}
        kobu::ui::Asks* asks;
        kobu::ui::Host* host;
        kobu::ui::MasterListen::ModelMaker listenModel;
        kobu::ui::StartupSteps steps; ///< the application's start-up hooks
        /** The library as readLibraryBeside read it; without one the window
            reads it itself. */
        std::future<kobu::ui::TagLibrary> library;
    };
    /** Builds the whole interface on the rig, asking through the system's
        windows and answers or a test's seams. Message thread, after the
        theme was loaded and the rig's device opened. */
    explicit MainComponent (kobu::Rig& rig);
    MainComponent (kobu::Rig& rig, Seams seams);
    /** The tag library of the program's data folder, loaded on a thread of
        its own (TagLibrary::load) while the start goes on: a big library's
        table is read, held against its files and topped up from its paths
        beside the fonts and the device. Message thread; the library is the
        thread's alone until the window takes it. */
    static std::future<kobu::ui::TagLibrary> readLibraryBeside();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** One tick of the 120 Hz timer: the every-tick work, and on every fifth
        tick the slow tick. The timer calls it; tests call it directly. */
    void timerCallback() override;
    int slowTickCount() const noexcept { return slowTicks; }
    /** What calls the tick, and how often. */
    kobu::ui::Heartbeat& getHeartbeat() noexcept { return *heartbeat; }
    /** The computer keyboard (shell/MainComponentInput.cpp): the space bar,
        Z and X, R, the Ctrl keys, the number keys 1..8 and the piano keys;
        true when the key was used. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Lets go of what came up: space, R, the number keys (releasing the
        last selects the first one pressed, unless an action used them) and
        the piano keys; true when a piano key was released. */
    bool keyStateChanged (bool isKeyDown) override;
    /** A player or tempo drag starting or ending anywhere in the window
        (shell/MainComponentInput.cpp): the scenes panel's drop hints go on,
        the panel opening for the drag when it was hidden, and off again, the
        panel closing when it opened for a drag that dropped nothing on it. */
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

    // ---- the shared pieces, then one accessor per controller in layer order ---
    /** The rig the window was built on: the engine, the transport, the routings. */
    kobu::Rig& getRig() noexcept { return rig; }
    /** The delayed calls, the clock and the system's answers the window runs on. */
    const kobu::ui::Host& getHost() const noexcept { return host; }
    /** The screen shown, the selected row and the edit window's channel. */
    const kobu::ui::Focus& getFocus() const noexcept { return focus; }
    /** The master bar's note line and the message box, as the controllers see them. */
    kobu::ui::WindowStatus& status() noexcept { return statusLine; }
    /** The tag library the passes, the views and the players share. */
    kobu::ui::TagLibrary& getLibrary() noexcept { return library; }
    kobu::SceneGrid& getSceneGrid() noexcept { return sceneGrid; }
    kobu::ui::ProjectBlocks& projectBlocks() noexcept { return controllers.blocks; }
    /** The strip whose measured groove the band groove is, or -1. */
    int topLoopStrip() const noexcept { return controllers.blocks.topLoop; }
    kobu::ui::CreateSettings& getCreateSettings() noexcept { return createSettings; }

    // Each controller's part is said at its member in shell/Controllers.h.
    kobu::ui::PlayersController& players() noexcept { return controllers.playersControl; }
    kobu::ui::BandHarmony& bandHarmony() noexcept { return controllers.bandControl; }
    kobu::ui::SceneSamples& sceneSamples() noexcept { return controllers.sceneCache; }
    kobu::ui::PassesController& passes() noexcept { return controllers.passesControl; }
    kobu::ui::SoundsController& sounds() noexcept { return controllers.soundsControl; }
    kobu::ui::DeckController& decks() noexcept { return controllers.deckControl; }
    kobu::ui::MixerController& mixer() noexcept { return controllers.mixerControl; }
    kobu::ui::MidiController& midi() noexcept { return controllers.midiControl; }
    kobu::ui::BrowserController& browser() noexcept { return controllers.browserControl; }
    kobu::ui::SongOptionsController& songOptions() noexcept { return controllers.songOptionsControl; }
    const kobu::ui::SongOptionsController& songOptions() const noexcept { return controllers.songOptionsControl; }
    kobu::ui::LeadController& lead() noexcept { return controllers.leadControl; }
    kobu::ui::ScenesController& scenes() noexcept { return controllers.scenesControl; }
    kobu::ui::KeysController& keys() noexcept { return controllers.keysControl; }
    kobu::ui::TrackBuilder& builder() noexcept { return controllers.builderControl; }
    kobu::ui::ProjectController& project() noexcept { return controllers.projectControl; }
    kobu::ui::ShareController& share() noexcept { return *shareControl; }
    kobu::ui::TakesController& takes() noexcept { return controllers.takeControl; }
    kobu::ui::GuideController& guide() noexcept { return *guideControl; }

    // ---- the widgets the tests and the hooks reach ----------------------------
    kobu::ui::StripComponent& stripRow (int row) { return *strips[(size_t) row]; }
    kobu::ui::MasterBar& getMasterBar() { return *masterBar; }
    kobu::ui::MasterFxBar& getMasterFxBar() { return *masterFxBar; }
    /** The bar offering the last run's backup; null when none is offered. */
    kobu::ui::RecoveryBar* getRecoveryBar() noexcept { return recoveryBar.get(); }
    /** The offer of the takes an earlier run kept; null when none is shown. */
    kobu::ui::RecoveryBar* getKeptTakesBar() noexcept { return keptTakesBar.get(); }
    kobu::ui::CreatePanel& getCreatePanel() { return *createPanel; }
    kobu::ui::DrawerTab& getDrawerTab() noexcept { return *drawerTab; }
    /** The edit window over the strip rows, with its binding and its toggles. */
    kobu::ui::EditDock& editDock() noexcept { return dock; }
    kobu::ui::ScenesPanel* getScenesPanel() noexcept { return scenesPanel.get(); }
    kobu::ui::SharePanel& getSharePanel() noexcept { return *sharePanel; }
    kobu::ui::MixerPanel& getMixer() { return *mixerPanel; }
    kobu::ui::FxEditor* openEffectEditor() const noexcept { return fxEditor.get(); }
    kobu::ui::SamplesPanel& getSamplesPanel() { return *samplesPanel; }
    kobu::ui::SamplesTab& getSamplesTab() noexcept { return *samplesTab; }
    kobu::ui::TracksPanel& getTracksPanel() noexcept { return *tracksPanel; }
    kobu::ui::MapOverlay& getMapOverlay() { return *mapOverlay; }
    kobu::ui::GuideOverlay& getGuideOverlay() { return *guideOverlay; }
    /** Null until the window is first needed. */
    kobu::ui::SettingsWindow* getSettingsWindow() noexcept { return settingsWindow.get(); }
    kobu::ui::WindowInput& getWindowInput() noexcept { return windowInput; }
    kobu::ui::EqScrim& getEqScrim() noexcept { return eqScrim; }

    // ---- the open / close toggles ---------------------------------------------
    /** The mixer in place of the strip rows, with the MIX tab lit; closing
        shows the rows again. Toggle is the MIX tab. */
    void openMixer();
    void closeMixer();
    void toggleMixer();
    bool mixerOpen() const;
    /** Opens the editor of the effect at that chain position of the channel
        beside the slot (bounds on the screen); the same slot again closes it. */
    void openFxEditor (int channel, int position, juce::Rectangle<int> slotBounds);
    void closeFxEditor();
    void openSamples();
    void toggleSamples();
    /** Makes the tracks panel, wires its callbacks and the TRACKS pill, and
        reads the song folders from track-folders.txt. */
    void buildTracksView();
    void openTracksView();
    /** Shows or hides the scenes panel and lays the window out again. */
    void toggleScenesPanel();
    /** Opens the CREATE drawer (closed) or closes it (open). */
    void toggleCreatePanel();

    // ---- the window's own entry points -----------------------------------------
    /** Shows screen 0..2 (players 1-8, 9-16, 17-24) on the eight rows. */
    void setScreen (int screen);
    int shownScreen() const noexcept { return focus.screen; }
    /** Selects strip row 0..7 (clamped) as the channel the "sel." targets, the
        computer keys and the synth pages act on: releases the held keys, marks
        the row, hands its player to the keyboard and asks every binding to be
        picked up again. */
    void setScreenPosition (int row);
    /** setScreenPosition, then moves an open edit window to that row. */
    void selectChannel (int row);
    int selectedRow() const noexcept { return focus.screenPosition; }
    /** Brings the player of channel 0..23 onto the screen and selects it;
        false for an EXTRA channel. */
    bool showStrip (int channel);

    /** The rows' and the edit window's controls in step, and the take options. */
    kobu::ui::ControlSync& getControlSync() noexcept { return controlSync; }
    /** A tip shown under a control. */
    void showTipUnder (juce::Component& component, const juce::String& text);

    /** The chord screen's progression and option arrows and two older ids
        of the progression steps; registering again keeps their places. */
    void registerChordTargets();
    /** The strip rows' input badges after a routing change. */
    void refreshInputBadges();
    int inputBadgeRefreshes() const noexcept { return badgeRefreshes; }

    /** A press anywhere in the window, with the component under the mouse:
        a press outside the open CREATE drawer closes it, a press in a strip
        row selects its channel, and a press away from the prompt field gives
        the keys back to the window. */
    void onWindowMouseDown (juce::Component* clicked);
    /** A key anywhere in the window, true when it was used: Escape closes
        the first open one of the colour-EQ panel, the MORE panel, the effect
        editor, the mixer, the samples panel and the tracks panel; Shift+Tab
        shows or hides the scenes panel, Ctrl+Tab the edit window, Alt+Tab
        switches the selected row between its piano roll and its engine view. */
    bool handleWindowKey (const juce::KeyPress& key);
    /** The key script of KOBU_SHORTCUT (after KOBU_SHORTCUT_DELAY ms when
        above 0), run on the window's keys. */
    void runKeyScript (const juce::String& script);

    /** Builds the settings window and wires its pages, once; later calls keep it. */
    void ensureSettings();
    /** ensureSettings, the projects page's recent list read again, then the
        window shown on whichever tab it showed last (the first when none). */
    void openSettings();
    /** As openSettings, on the tab of a page id 0..10 (the first tab for a
        page the window has no tab for). */
    void openSettingsPage (int page);

    /** Product, version and audio status, as the master bar shows it. */
    juce::String deviceLine() const;
    bool guideStarted() const noexcept;

private:
    void slowTick();
    void refreshRecordLamps();
    void refreshMasterFxBar (double tempo);
    void syncInputs();
    /** The host's news of the audio device, once on the status line. */
    void showDeviceNews();

    using Kit = kobu::SessionData::Player::Kit;

    // Steps the window's bodies and wiring call.
    /** Hides the strip rows the open mixer covers whole; shows the others. */
    void hideCoveredStrips();
    /** Places the master effects bar's open popups over the window with the
        scrim behind them; with none open the scrim is hidden. */
    void placeStripPopups();
    void shutSamples();
    void shutTracksView();
    void toggleTracksView();
    /** Gives the row at screen position 0..7 the sample, its name and
        whether the load failed. */
    void showStripSample (int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name,
                          bool failed);
    /** Every row's hint cleared; from row on, one row per path shows the
        path's file name without its extension. Row -1 only clears. */
    void showDropHints (int row, const juce::StringArray& paths);
    /** Whether a screen point lies on the play pill of strip row `row`;
        false for row -1. */
    bool isOverPlay (int row, juce::Point<int> screenPoint) const;
    /** After a change of the input routing: the badges, then the mixer's
        input lists when the mixer is built. */
    void inputRoutingChanged();
    /** After a change of the MIDI routing: the badges. */
    void midiRoutingChanged();
    /** A drag dropped something on the scenes panel; the panel opened for the drag. */
    bool droppedOnPanel = false;
    bool panelOpenedForDrag = false;

    kobu::ui::WindowStatus statusLine { [this] { return masterBar.get(); }, host,
        [this] (const juce::String& title, const juce::String& text) { asks.tellUser (title, text); } };

    // Construction steps, in the order the constructor runs them.
    void buildMasterBar();
    void loadLibrary (std::future<kobu::ui::TagLibrary> readBeside);
    void buildMasterFxBar();
    void buildCreatePanel();
    void placeCreatePanel();
    void buildScenesPanel();
    void buildStripRows();
    /** Fills the row's callbacks; each reaches the player of its row on the screen shown. */
    void wireStripRow (kobu::ui::StripComponent& row);
    void wireScenesPanel();
    void buildMixer();
    void setPlayerDefaults();
    void buildMapOverlay();
    void buildGuideOverlay();
    /** The EDIT drawer tab, the samples tab with its panel, the share panel. */
    void buildSideTabs();
    /** Makes the samples panel on the library and wires its callbacks. */
    void buildSamples();
    /** Every strip row's key cell reaches the DJ key: KEY, LINK and MASTER of
        the row's slot on the shown screen. */
    void buildDjKey();
    /** Wires the window input and adds it to the window and its key takers. */
    void attachWindowInput();
    /** Registers every map target once, in the main window's order: the master
        bar, the eight strip rows, a "sel." twin of each "s0." target, the
        channel focus and the edit window, the mixer, the DJ key, the chord
        arrows, the synth pages of the edit window, the master effects, the
        pad grid and SHIFT. */
    void buildMapTargets();
    /** The pan, mute and solo of every player ("p1.pan" … "p24.solo"). */
    void registerMixerTargets();
    /** Every player's DJ key LINK, MASTER and KEY ("p1.keylink" … "p24.keyshift"). */
    void registerDjKeyTargets();
    /** The second block of start-up hooks: the map click, map mode and key script. */
    void runLateHooks();
    /** Nothing the rig or the routing tables call reaches the window any
        more, and the project ends its run. */
    void endRun();

    // Members, in the order construction sets them.
    kobu::ui::EqScrim eqScrim;
    kobu::Rig& rig;
    kobu::SceneGrid sceneGrid;
    std::unique_ptr<kobu::ui::RecoveryBar> recoveryBar;
    std::unique_ptr<kobu::ui::RecoveryBar> keptTakesBar;
    kobu::ui::CreateSettings createSettings;
    std::unique_ptr<kobu::ui::CreatePanel> createPanel;
    kobu::ui::WindowInput windowInput;
    std::unique_ptr<kobu::ui::MasterBar> masterBar;
    std::unique_ptr<kobu::ui::DrawerTab> drawerTab;
    std::unique_ptr<kobu::ui::SamplesTab> samplesTab;
    std::unique_ptr<kobu::ui::TracksPanel> tracksPanel;
    std::unique_ptr<kobu::ui::SharePanel> sharePanel;
    /** The share flow with its job and kept package; destroyed before the dialog. */
    std::unique_ptr<kobu::ui::ShareController> shareControl;
    void buildShare();
    std::shared_ptr<kobu::ui::KeyScript> keyScript;
    kobu::ui::Focus focus;
    kobu::ui::StartupSteps steps;
    std::unique_ptr<kobu::ui::MasterFxBar> masterFxBar;
    std::array<std::unique_ptr<kobu::ui::StripComponent>, kRows> strips;
    kobu::ui::TagLibrary library;
    std::unique_ptr<kobu::ui::MapOverlay> mapOverlay;
    int badgeRefreshes = 0;
    std::unique_ptr<kobu::ui::MixerPanel> mixerPanel;
    std::unique_ptr<kobu::ui::FxEditor> fxEditor;
    /** The edit window and its binding; the dock's build step makes the
        window, so it stands in front of the rows and behind the mixer. */
    kobu::ui::EditDock dock { *this, strips, focus, controllers, editDockPort() };
    kobu::ui::EditDock::Port editDockPort();
    /** The windows the musician is asked through: a test's, or the system's
        over this one. */
    kobu::ui::WindowAsks asks;
    std::unique_ptr<kobu::ui::ScenesPanel> scenesPanel;
    std::unique_ptr<kobu::ui::GuideOverlay> guideOverlay;
    std::unique_ptr<kobu::ui::GuideController> guideControl;
    bool firstPaintLogged = false;
    /** Calls the ticks; made last in construction, stopped first. */
    std::unique_ptr<kobu::ui::Heartbeat> heartbeat;
    void startHeartbeat();
    int tickPhase = 0;
    int slowTicks = 0;
    int64_t deviceNewsSeen = 0; ///< the serial of the device news last shown
    /** The window's delayed calls, cancelled when it goes (none outlives it). */
    kobu::ui::DelayedCalls delays;
    kobu::ui::Host host;
    theme::Look look;
    std::unique_ptr<kobu::ui::SamplesPanel> samplesPanel; ///< made by buildSamples, on the library
    juce::TooltipWindow tooltipWindow { this, 550 };
    /** The scenes panel shows the song's rows: laid out again when open, else opened. */
    void showSongRows();
    /** The controllers and the models they share (their threads stopped
        first): after what they are handed and every widget their ports
        reach but the settings window, so they go before all of those. */
    kobu::ui::Controllers controllers;
    /** Each controller's port, as the window fills it (shell/MainComponentWiring.cpp). */
    kobu::ui::Controllers::Ports controllerPorts();
    /** The rows and the edit window in step on the players' take options:
        after the controllers whose players it reads. */
    kobu::ui::ControlSync controlSync { rig.engine, strips, [this] { return dock.window(); },
                                        controllers.playersControl, focus };
    // Last, so it goes first: its pages reach into everything above.
    std::unique_ptr<kobu::ui::SettingsWindow> settingsWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
