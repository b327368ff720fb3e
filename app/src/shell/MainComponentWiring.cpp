// The window's wiring of its controllers and of the edit window's dock to the
// widgets they drive and the window's steps they take part in.

#include "browser/SamplesPanel.h"
#include "browser/TracksPanel.h"
#include "create/CreatePanel.h"
#include "edit/EditWindow.h"
#include "look/Foreground.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "midi/MapOverlay.h"
#include "midi/MapRegistry.h"
#include "mixer/MixerPanel.h"
#include "passes/TrackPass.h"
#include "passes/TrackStore.h"
#include "render/ShareController.h"
#include "render/SharePanel.h"
#include "scenes/LaunchState.h"
#include "scenes/ScenesPanel.h"
#include "settings/GuideController.h"
#include "settings/GuideOverlay.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponent.h"
#include "shell/RecoveryBar.h"
#include "strips/DeckViews.h"
#include "strips/StripComponent.h"

#include "aipanel/AiPanel.h"
#include "aipanel/SampleMetaEditor.h"
#include "players/SceneLoader.h"

#include "kobu/Diagnostics.h"

// Joins the window's controllers to its widgets through port structs of callbacks, so that a
// controller can read or change the screen without holding the widget itself. Control runs both
// ways: widget callbacks call into a controller, and the controller answers through its port. The
// callbacks capture the window by plain pointer and mostly look up panels and controllers when
// they run, so the ports must not be used after the window is gone, and panels that may not exist
// yet are often tested for null at each call. Rows on screen are slots, while controllers mostly
// speak of players, so many callbacks translate between the two through the shared focus state.
void MainComponent::buildShare()
{
    kobu::ui::ShareController::Port port;
    port.focus = [this]
    {
        // This local hides the window's own focus member inside the callback. The header row and
        // column come from the grid panel and keep their struct defaults when there is no panel;
        // the song and playing positions come from the launch state either way.
        kobu::share::GridFocus focus;
        if (scenesPanel != nullptr)
        {
            focus.headerRow = scenesPanel->selectedRowHeader();
            focus.headerColumn = scenesPanel->selectedColumnHeader();
        }
        const auto& launch = scenes().launchState();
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
    // Switching sharing off also gives the keyboard back to the grid, but only while the grid is
    // showing, since JUCE expects a component to be on screen when it grabs focus.
    port.sharing = [this] (bool on)
    {
        if (scenesPanel == nullptr)
            return;
        scenesPanel->setSharing (on);
        if (! on && scenesPanel->isShowing())
            scenesPanel->grabKeyboardFocus();
    };
    // Lays the window out before bringing the panel forward. toFront (false) changes only the
    // stacking order, so the keyboard focus has to be taken in a step of its own.
    port.raise = [this]
    {
        resized();
        sharePanel->toFront (false);
        sharePanel->grabKeyboardFocus();
    };
    port.tempo = [this] { return rig.transport.tempo(); };
    port.cellReady = [this] (const kobu::SceneCell& cell) { return sceneSamples().cellIsReady (cell); };
    // Builds a fresh bundle at each call: what the scene samples have decoded, then for each
    // player the samples held in its record and the path they belong to. The loop index is the
    // player number in both arrays, so the two stay in step.
    port.samples = [this]
    {
        kobu::share::LoadedSamples loaded { sceneSamples().decoded(), {}, {} };
        for (size_t p = 0; p < (size_t) kPlayers; ++p)
        {
            loaded.strips[p] = controllers.records[p].stripSamples;
            loaded.stripPaths[p] = controllers.records[p].path;
        }
        return loaded;
    };
    port.readSamples = [this] { sceneSamples().ensureSceneSamples(); };
    port.forgetFailedReads = [this] { kobu::ui::forgetFailedDecodes (sceneSamples().decoded()); };
    port.kitSamples = [this] (const Kit& kit) { return sounds().resolveKitSamples (kit, nullptr); };
    // Read here and now, unlike the callbacks around it, so sharePanel must already exist when
    // this method runs.
    port.dialog = sharePanel->commands();
    // The port is moved into the controller, so its fields must all be set above this line. The
    // panel's callbacks below go through share() when they fire, not through a pointer kept from
    // here.
    shareControl = std::make_unique<kobu::ui::ShareController> (sceneGrid, host, std::move (port));
    auto& panel = *sharePanel;
    panel.onShare = [this] { share().startShare(); };
    panel.onCancel = [this] { share().cancelShare(); };
    panel.onClose = [this] { share().closeShare(); };
    panel.onArtistChanged = [this] (const juce::String& artist) { share().keepArtist (artist); };
    panel.onOpenLink = [this] (const juce::String& link) { share().openShareLink (link); };
    panel.onWhat = [this] (kobu::share::What what) { share().setShareWhat (what); };
    panel.onStep = [this] (int direction) { share().stepShareTarget (direction); };
}

// Answers false before the overlay has been built as well as when it is built but idle, so it can
// be asked at any point of the window's start.
bool MainComponent::guideStarted() const noexcept { return guideOverlay != nullptr && guideOverlay->isActive(); }

void MainComponent::buildGuideOverlay()
{
    guideOverlay = std::make_unique<kobu::ui::GuideOverlay>();
    // addChildComponent leaves the overlay hidden, so building the guide does not yet put it on
    // screen.
    addChildComponent (*guideOverlay);
    guideOverlay->setBounds (getLocalBounds());
    // Hands the keyboard back to the window when the guide closes, unless the window itself is not
    // showing.
    guideOverlay->onClose = [this] {
        if (isShowing())
            grabKeyboardFocus();
    };
    kobu::ui::GuideController::Port port;
    // Clips the named cell to the visible part of the bar, then converts it from the bar's
    // coordinates to the overlay's. An empty result is returned before the conversion, so it stays
    // empty and can be told from a real area.
    port.barCell = [this] (const char* name) {
        const auto r = masterBar->cellArea (name).getIntersection (masterBar->getLocalBounds());
        return r.isEmpty() ? r : guideOverlay->getLocalArea (masterBar.get(), r);
    };
    port.scenesArea = [this] {
        if (scenesPanel == nullptr || ! scenesPanel->isVisible())
            return juce::Rectangle<int>();
        return guideOverlay->getLocalArea (scenesPanel.get(), scenesPanel->getLocalBounds());
    };
    // Covers the header of the first row on screen, from its number to its gear. It needs both
    // parts to have an area: with one of them empty the union would frame only the other, so an
    // empty rectangle is returned instead. The union is clipped to the row before it is converted
    // to the overlay's coordinates.
    port.firstPlayerArea = [this] {
        auto* strip = strips[0].get();
        if (strip == nullptr || ! strip->isShowing())
            return juce::Rectangle<int>();
        const auto number = strip->locate ("number"), gear = strip->locate ("gear");
        if (number.isEmpty() || gear.isEmpty())
            return juce::Rectangle<int>();
        return guideOverlay->getLocalArea (strip, number.getUnion (gear).getIntersection (strip->getLocalBounds()));
    };
    port.openAiPage = [this] { openSettingsPage (kobu::ui::SettingsWindow::Ai); };
    port.hideSettings = [this] {
        if (settingsWindow != nullptr)
            settingsWindow->setVisible (false);
    };
    port.settingsShowing = [this] { return settingsWindow != nullptr && settingsWindow->isVisible(); };
    // The panel can only be toggled, so the wanted state is compared with the present one first.
    // Asking for a panel that is already open would otherwise close it.
    port.showScenes = [this] (bool shown) {
        if (scenesPanel != nullptr && scenesPanel->isVisible() != shown)
            toggleScenesPanel();
    };
    port.libraryHasSamples = [this] { return library.size() > 0; };
    // Takes the same path as a brief entered in the bar: the text is put in the prompt first so
    // that the user sees it, then the bar's build callback is called with it. Without a callback
    // only the text changes.
    port.create = [this] (const juce::String& brief) {
        masterBar->promptBar.setText (brief);
        if (masterBar->onBuild)
            masterBar->onBuild (brief);
    };
    port.windowShowing = [this] { return isShowing(); };
    port.showSteps = [this] (std::vector<kobu::ui::GuideStep>&& steps) { guideOverlay->setSteps (std::move (steps)); };
    port.startSteps = [this] { guideOverlay->start(); };
    // The card is laid out again because the new label may need a different width.
    port.nameNext = [this] (const juce::String& label) {
        guideOverlay->nextButton().setText (label);
        guideOverlay->layoutCard();
    };
    port.keepKeys = [this] {
        if (guideOverlay->isShowing())
            guideOverlay->grabKeyboardFocus();
    };
    // The overlay has to exist and the port has to be complete by now, because buildGuide runs
    // straight after and the step callbacks use the overlay without a null test.
    guideControl = std::make_unique<kobu::ui::GuideController> (std::move (port));
    guideControl->buildGuide();
}

// Shows a sample on the row at this slot, and in the edit window too when that window is open on
// the same slot. Slots outside 0 to kRows - 1 are ignored. With failed set the edit window gets no
// sample, while the row gets the sample together with the flag and can show the failure itself.
void MainComponent::showStripSample (
    int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name, bool failed)
{
    if (slot < 0 || slot >= kRows)
        return;
    // Must come before the row is served: the pointer is copied here and moved away in the last
    // line, so in the reverse order the edit window would receive an empty one.
    if (focus.editChannel == slot && dock.window() != nullptr)
        dock.getEditWindow().setSample (failed ? nullptr : sample, players().stripTitle (focus.playerOfColumn (slot)));
    strips[(size_t) slot]->setSample (std::move (sample), name, failed);
}

// Adds three controller targets for each player, with ids such as p1.keylink, p1.keymaster and
// p1.keyshift. Each captures its strip number, so a mapped control stays with its player whichever
// screen is shown, unlike the on-screen controls wired in buildDjKey.
void MainComponent::registerDjKeyTargets ()
{
    auto& registry = midi().mapRegistry ();
    using Kind = kobu::ui::MapRegistry::Kind;
    for (int n = 1; n <= kPlayers; ++n)
    {
        // Ids and labels count from 1, the engine's strips from 0. The callbacks capture this copy
        // by value, as the loop variable is gone by the time they run.
        const int strip = n - 1;
        const auto id = "p" + std::to_string (n) + ".";
        const auto label = "PLAYER " + std::to_string (n) + " KEY";
        // A toggle is on from half travel up: 0.49 switches the link off, 0.5 switches it on. The
        // second callback reports the present state as 1 or 0 in the same range.
        registry.add (
            id + "keylink", label + " LINK", "DJ KEY", Kind::Toggle,
            [this, strip] (float v) { decks().setKeyLink (strip, v >= 0.5f); },
            [this, strip] { return players().keyLinkOf (strip) ? 1.0f : 0.0f; }, nullptr);
        registry.add (
            id + "keymaster", label + " MASTER", "DJ KEY", Kind::Toggle,
            [this, strip] (float v) { decks().setKeyMaster (strip, v >= 0.5f); },
            [this, strip] { return players().keyMasterOf (strip) ? 1.0f : 0.0f; }, nullptr);
        // KEY spans -6..+6 whole semitones over the controller's travel.
        registry.add (
            id + "keyshift", label, "DJ KEY", Kind::Continuous,
            [this, strip] (float v)
            {
                // Adding 0.5 before the cast rounds to the nearest of 13 steps, 0 to 12, and
                // taking 6 away centres them. So 0 gives -6, 0.5 gives 0, 0.55 gives 1 (6.6 + 0.5
                // is cut to 7) and 1 gives +6. The value is limited first, so input out of range
                // lands on an end.
                const int s = (int)(juce::jlimit (0.0f, 1.0f, v) * 12.0f + 0.5f) - 6;
                // A moving knob sends many values within one semitone. Comparing with the rounded
                // pitch lets only a change of step count as a key set by hand; a pitch of 0.3 is
                // already 0 here and is left as it is.
                if (s != (int)std::lround (rig.engine.strip (strip).pitchSemitones.value.load ()))
                    decks().setKeyByHand (strip, s);
            },
            [this, strip]
            {
                // The inverse of the setter: a pitch of 3 reads back as 9 / 12 = 0.75, and 0.75
                // sent in gives 3 again. Pitches beyond six semitones either way are held at the
                // ends, so +9 reads as 1.
                const long pitch = std::lround (rig.engine.strip (strip).pitchSemitones.value.load ());
                return (float)(std::clamp (pitch, -6L, 6L) + 6) / 12.0f;
            },
            nullptr);
    }
}

void MainComponent::buildDjKey ()
{
    // The rows and the edit window name their slot; the strip is the slot on
    // the screen shown when the control is used.
    std::vector<kobu::ui::PlayerControls*> controls;
    for (auto& row : strips)
        controls.push_back (&row->controlRow ());
    // The edit window is included only if it exists at this moment, so one created later needs
    // this method to run again. Running it again is harmless to the rows, since the callbacks are
    // assigned and replace the earlier ones.
    if (dock.window() != nullptr)
        controls.push_back (&dock.getEditWindow().controlRow ());
    for (auto* c : controls)
    {
        c->onKeyPicked = [this] (int slot, int shift) { decks().setKeyByHand (focus.playerOfColumn (slot), shift); };
        c->onLinkToggled = [this] (int slot, bool on) { decks().setKeyLink (focus.playerOfColumn (slot), on); };
        c->onMasterKeyToggled = [this] (int slot, bool on) { decks().setKeyMaster (focus.playerOfColumn (slot), on); };
        // A pitch moved by hand concerns two controllers. The player's side is told first, then
        // the decks; both get the player number worked out from the same slot.
        c->onPitchByHand = [this] (int slot)
        {
            players().pitchMovedByHand (focus.playerOfColumn (slot));
            decks().pitchMovedByHand (focus.playerOfColumn (slot));
        };
    }
    masterBar->onKeyAuto = [this] (bool on) { decks().keyAutoChanged (on); };
}

// Brings the panel up to date with the song and the launch state and makes sure it can be seen.
// The marks are set before the panel is opened, so it appears with the right cells lit. Without a
// panel nothing happens.
void MainComponent::showSongRows()
{
    auto* panel = scenesPanel.get();
    if (panel == nullptr)
        return;
    const auto& song = controllers.build.song;
    const auto& launch = scenes().launchState();
    panel->setSongRow (launch.songRow);
    panel->setArmed (launch.armedRow, launch.armedCol);
    panel->setPlaying (launch.playingRow, launch.playingCol);
    panel->setFillCell (song.fillsRow, song.selectedFill);
    // An open panel only needs the window laid out again; toggling it here would close it. A
    // hidden one is opened by the toggle.
    if (panel->isVisible())
        resized();
    else
        toggleScenesPanel();
    panel->repaint();
}

// Gathers the ports of the controllers in one struct and returns it by value. Each block fills one
// controller's port, and the reference named port is local to its block. Nothing is called on the
// widgets through these callbacks until a controller uses them, which is why they can reach other
// controllers freely.
kobu::ui::Controllers::Ports MainComponent::controllerPorts()
{
    kobu::ui::Controllers::Ports ports;
    {
        auto& port = ports.takes;
        port.recording = [this] (bool on) { masterFxBar->setRecording (on); };
        port.projectPath = [this] { return project().currentProjectPath(); };
        // Answers false when no save step has been set, without calling anything, so the caller
        // can tell that the take was not dealt with.
        port.takeTaken = [this] (const kobu::Rig::MasterTake& take) { return steps.saveBounce && steps.saveBounce (*this, take); };
        // The window owns the bar through keptTakesBar; adding it as a child gives it a place on
        // screen but no owner. The layout run at the end gives the new bar its bounds.
        port.offerKeptTakes = [this] {
            keptTakesBar = std::make_unique<kobu::ui::RecoveryBar> (kobu::ui::RecoveryBar::Offer::keptTakes);
            keptTakesBar->onAnswer = [this] (bool open) { takes().keptTakesAnswered (open); };
            addAndMakeVisible (*keptTakesBar);
            resized();
        };
        // Deleting a JUCE component also takes it out of its parent, so a reset is enough to
        // remove the bar. The window is then laid out again to use the freed space.
        port.closeKeptTakesOffer = [this] {
            keptTakesBar.reset();
            resized();
        };
    }

    {
        auto& port = ports.decks;
        // Hands over two lookups instead of fixed pointers: the row's strip, and the edit window,
        // which may be null. They are run at the time of use, so an edit window opened later is
        // found too. The row must lie within the strips, as it is not tested.
        kobu::ui::showDecksOn (port, [this] (int row) { return strips[(size_t) row].get(); },
                               [this] { return dock.window(); });
        port.bar = kobu::ui::barKeyOf (masterBar);
        port.openEditWindow = [this] (int row) { dock.openEditWindow (row); };
        port.retuneToKey = [this] (int oldTonic, int newTonic) { lead().retuneToKey (oldTonic, newTonic); };
    }

    {
        auto& port = ports.passes;
        // The return type has to be spelled out. Without it the lambda would return by value, and
        // the passes would not be working on the decks' own store. The same holds for the other
        // callbacks here that return references.
        port.tracks = [this]() -> kobu::tracks::TrackStore& { return decks().tracks(); };
        port.cachedUser = [this] (const std::string& key) { return decks().cachedTrackUser (key); };
        port.songFolders = [this]() -> const std::vector<juce::File>& { return browser().trackFolderList(); };
        // Only pitch classes 0 to 11 are passed on as a key; any other tonic becomes -1, so the
        // list has a single value for no key. A tonic of 11 stays 11, while 12 becomes -1.
        port.showSong = [this] (const kobu::ui::TrackPass::Result& r) {
            if (tracksPanel != nullptr)
                tracksPanel->updateSong (r.path, r.isTrack, r.seconds, r.hasBpm, r.bpm,
                                         r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1, r.keyMinor, r.notAnalysed);
        };
        // A hidden list reads the rows again as it opens.
        port.rowsHeard = [this] {
            if (samplesPanel != nullptr && samplesPanel->isVisible())
                samplesPanel->reloadEntries();
            // Told whether or not the settings window is visible; it only has to have been built.
            if (settingsWindow != nullptr && settingsWindow->aiPanel != nullptr)
                settingsWindow->aiPanel->libraryRowsChanged();
        };
        // A copy of the callback above, so this line has to follow it. A later change to rowsHeard
        // alone would not reach rowsStored.
        port.rowsStored = port.rowsHeard;
    }

    {
        auto& port = ports.browser;
        port.samplesShowing = [this] { return samplesPanel != nullptr && samplesPanel->isVisible(); };
        // Asks only for the kind of view, not whether the panel is visible, so a hidden panel left
        // on its map still answers true.
        port.samplesMapShowing = [this] { return samplesPanel != nullptr && samplesPanel->isMapView(); };
        port.samplesRowsChanged = [this] {
            if (samplesPanel != nullptr)
                samplesPanel->reloadEntries();
        };
        port.samplesStatus = [this] (const kobu::ui::packs::Status& status) {
            if (samplesPanel != nullptr)
                samplesPanel->setStatus (status.text, status.progress, status.warning);
        };
        port.samplesFolder = [this] (const juce::String& folder) {
            if (samplesPanel != nullptr)
                samplesPanel->showFolder (folder);
        };
        port.samplesPlaying = [this] (const juce::String& path) {
            if (samplesPanel != nullptr)
                samplesPanel->setPlayingPath (path);
        };
        port.samplesHearts = [this] (const std::set<juce::String>& paths) {
            if (samplesPanel != nullptr)
                samplesPanel->setHearts (paths);
        };
        // Without a panel the answer is a default value and not an error, and the reads of rank
        // time and card summary below follow the same rule with 0 and an empty text.
        port.samplesNow = [this] { return samplesPanel != nullptr ? samplesPanel->getNow() : kobu::ui::SamplesNow {}; };
        port.showNow = [this] (const kobu::ui::SamplesNow& now, const juce::String& label, const juce::String& tooltip) {
            if (samplesPanel != nullptr)
                samplesPanel->setNow (now, label, tooltip);
        };
        port.rankMillis = [this] { return samplesPanel != nullptr ? samplesPanel->lastRankMillis() : 0.0; };
        port.cardsSummary = [this] { return samplesPanel != nullptr ? samplesPanel->cardsSummary() : juce::String(); };
        port.tracksBuilt = [this] { return tracksPanel != nullptr; };
        port.tracksFolder = [this] (const juce::String& folder) {
            if (tracksPanel != nullptr)
                tracksPanel->chooseFolder (folder);
        };
        port.tracksKeepFolders = [this] (std::vector<juce::File> folders) {
            if (tracksPanel != nullptr)
                tracksPanel->keepFolders (std::move (folders));
        };
        port.tracksListed = [this] (std::vector<juce::File> folders, std::vector<kobu::ui::TrackSong> songs) {
            if (tracksPanel != nullptr)
                tracksPanel->setContent (std::move (folders), std::move (songs));
        };
        port.tracksStatus = [this] (const juce::String& text) {
            if (tracksPanel != nullptr)
                tracksPanel->setStatus (text);
        };
        port.bar = kobu::ui::barKeyOf (masterBar);
        port.playerKey = [this] (int strip) {
            const auto key = decks().playerKey (strip);
            return kobu::ui::BrowserController::Port::Key { key.root, key.minor };
        };
        port.deckHoldsTrack = [this] (int strip) { return decks().trackSlotOf (strip).deckTrack != nullptr; };
        port.syncDecks = [this] { decks().syncDecks(); };
        port.resolveKeyLinks = [this] { decks().resolveKeyLinks(); };
        port.tracks = [this]() -> kobu::tracks::TrackStore& { return decks().tracks(); };
        port.aiRowsChanged = [this] {
            if (settingsWindow != nullptr && settingsWindow->aiPanel != nullptr)
                settingsWindow->aiPanel->reloadRows();
        };
    }

    {
        auto& port = ports.midi;
        // Answers whether there is an overlay to show the mode on, not whether the mode is on.
        // setActive is called only on a change, while the stacking order is set again each time;
        // the overlay asks for the keyboard only when the mode is switched on.
        port.showMapMode = [this] (bool on) {
            if (mapOverlay == nullptr)
                return false;
            if (mapOverlay->isActive() != on)
                mapOverlay->setActive (on);
            mapOverlay->toFront (on);
            return true;
        };
        port.showLearnTarget = [this] (const std::string& target) {
            if (mapOverlay == nullptr)
                return;
            mapOverlay->setLearnTarget (target);
            mapOverlay->repaint();
        };
        port.showPadWindow = [this] (kobu::ui::PadWindow window) {
            if (scenesPanel != nullptr)
                scenesPanel->setPadWindow (window);
        };
        port.keysBack = [this] {
            if (isShowing())
                grabKeyboardFocus();
        };
        port.snapToCell = [this] (int row, int col) { scenes().snapToCell (row, col); };
        port.launchCell = [this] (int row, int col, kobu::SceneScope scope) { scenes().launchCell (row, col, scope); };
        // Row and column are read together from one launch state and returned as a pair, row
        // first.
        port.armedCell = [this] {
            const auto& launch = scenes().launchState();
            return std::pair<int, int> (launch.armedRow, launch.armedCol);
        };
        port.playingCell = [this] {
            const auto& launch = scenes().launchState();
            return std::pair<int, int> (launch.playingRow, launch.playingCol);
        };
        port.inputRoutingChanged = [this] { inputRoutingChanged(); };
        port.midiRoutingChanged = [this] { midiRoutingChanged(); };
    }

    {
        auto& port = ports.keys;
        port.showOctave = [this] (int octave) { masterBar->setOctave (octave); };
    }

    {
        auto& port = ports.players;
        port.showSample = [this] (int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name,
                                  bool failed) { showStripSample (slot, std::move (sample), name, failed); };
        // A player's number holds both its screen, player / kRows, and its row there, player %
        // kRows. If kRows were 4, player 6 would sit on screen 1, row 2. Players on other screens
        // are skipped, because that row is now showing someone else's notes.
        port.showPart = [this] (int player) {
            if (player / kRows == focus.screen)
                strips[(size_t) (player % kRows)]->setNotes (controllers.records[(size_t) player].notes);
        };
        port.showSlices = [this] (int player, std::vector<float> positions, bool pushed) {
            // The edit window names a slot, so the slot is turned into a player before comparing.
            // A negative editChannel means no slot is being edited and must be ruled out first.
            if (focus.editChannel >= 0 && focus.playerOfColumn (focus.editChannel) == player)
            {
                // The roll's rows: the eight pads of a kit, one per slice, or pitches.
                const int mode = rig.engine.strip (player).mode.load();
                auto& window = dock.getEditWindow();
                window.setKitRows (mode == kobu::ModeKit);
                // Kit and slice modes use the roll's fixed rows: always 8 for a kit, otherwise one
                // per slice position, so 16 positions give 16 rows. In other modes the first
                // argument is false.
                window.setRowMode (mode == kobu::ModeKit || mode == kobu::ModeSlice,
                    mode == kobu::ModeKit ? 8 : (int) positions.size());
                // Passes the positions on without giving them up, as the row below may still need
                // them; only that last use moves the vector.
                window.setSlices (positions, pushed);
            }
            if (player / kRows == focus.screen)
                strips[(size_t) (player % kRows)]->setSlices (std::move (positions), pushed);
        };
        port.refreshRow = [this] (int slot) { strips[(size_t) slot]->refresh(); };
        port.key = [this] { return masterBar->key(); };
        port.scaleName = [this] { return masterBar->scaleName().toStdString(); };
        port.writtenRoot = [this] { return lead().writtenRoot(); };
        port.shelfOf = [this] (int player) { return bandHarmony().stripShelf (player); };
        port.tagsOf = [this] (int player) -> const kobu::library::SampleTags& { return bandHarmony().stripTags (player); };
        port.playsAsTrack = [this] (int player) { return decks().trackSlotOf (player).deckTrack != nullptr; };
        port.releaseKitDucker = [this] (int player) { sounds().releaseKitDucker (player); };
        port.retryPendingKitSets = [this] { sounds().retryPendingKitSets(); };
        port.tagsChanged = [this] {
            if (settingsWindow != nullptr && settingsWindow->aiPanel != nullptr)
                settingsWindow->aiPanel->reloadRows();
        };
        // Opens the editor on the row's strip. With no genre it is left open for the user to fill
        // in; with one, the genre is chosen and saved at once.
        port.openSampleMeta = [this] (int slot, const kobu::library::SampleTags& row,
                                      std::function<void (const kobu::library::SampleTags&)> answer,
                                      const std::string& genre) {
            auto* editor = kobu::ui::SampleMetaEditor::open (
                row, std::move (answer), strips[(size_t) slot].get(), &library.vocabulary);
            if (genre.empty())
                return;
            // The word is matched exactly: one not on the list chooses no genre.
            editor->setGenre (genre);
            editor->save();
        };
        // Sets the value together with its flag, so the field has a default to go back to. The
        // field's present value is not touched.
        port.bpmDefault = [this] (int slot, float bpm) {
            auto& field = *strips[(size_t) slot]->controlRow().bpmField;
            field.defaultValue = bpm;
            field.hasDefault = true;
        };
        port.clickOn = [this] { masterBar->setClick (true); };
        // Visits all rows on the screen, not just the player's own: rows of other players get an
        // empty list, which clears take notes left from before. The edit window is treated the
        // same way, but is left alone while it shows a fill.
        port.showTakeNotes = [this] (int player, const std::vector<kobu::Note>& notes) {
            for (int row = 0; row < kRows; ++row)
                if (auto* roll = strips[(size_t) row]->pianoRoll())
                    roll->setTakeNotes (focus.playerOfColumn (row) == player ? notes : std::vector<kobu::Note> {});
            if (auto* window = dock.window(); window != nullptr && focus.editChannel >= 0 && ! window->isFillShown())
                window->setTakeNotes (focus.playerOfColumn (focus.editChannel) == player ? notes : std::vector<kobu::Note> {});
        };
    }

    {
        auto& port = ports.band;
        port.key = [this] { return masterBar->key(); };
        port.scaleName = [this] { return masterBar->scaleName().toStdString(); };
        port.logKeyPitch = [this] (const juce::String& reason, int player, float oldPitch, float newPitch, int shelf) {
            players().logKeyPitch (reason, player, oldPitch, newPitch, shelf);
        };
        // Players not on the shown screen are dropped first. After that the row number alone
        // identifies the player, so comparing it with editChannel is enough to know that the edit
        // window shows the same part.
        port.showNotes = [this] (int player) {
            if (! focus.isShown (player))
                return;
            const int row = player % kRows;
            const auto& notes = controllers.records[(size_t) player].notes;
            strips[(size_t) row]->setNotes (notes);
            if (focus.editChannel == row)
                dock.getEditWindow().setPartNotes (notes);
        };
    }

    {
        auto& port = ports.sounds;
        port.key = [this] { return masterBar->key(); };
        port.scaleName = [this] { return masterBar->scaleName().toStdString(); };
        port.writtenRoot = [this] { return lead().writtenRoot(); };
        port.instrumentName = [this] (int player) { return players().instrumentName (player); };
        port.refreshRow = [this] (int slot) { strips[(size_t) slot]->refresh(); };
        // The pads go to the row and, when that row is being edited, to the edit window as well,
        // so the two kit faces agree. The header is refreshed last, after the strip has its new
        // kit.
        port.showKit = [this] (int player, const kobu::ui::PadInfo* pads, const Kit& kit) {
            auto& strip = *strips[(size_t) (player % kRows)];
            strip.kitFace().setPads (pads);
            if (focus.editChannel == player % kRows)
                dock.getEditWindow().kitFace().setPads (pads);
            strip.setKit (kit);
            strip.refreshHeader();
        };
        port.flashPad = [this] (int player, int pad) { strips[(size_t) (player % kRows)]->kitFace().flashPad (pad); };
        port.captureSession = [this] { return project().captureSession(); };
        port.channel = [this] (int player) {
            const auto channel = mixer().mixerChannel (player);
            return kobu::ui::SoundsController::Port::Channel { channel.hasContent, channel.name, channel.subtitle };
        };
        port.flashName = [this] (int player, const juce::String& text) {
            strips[(size_t) (player % kRows)]->flashName (text);
        };
        // To be asked before showFavorites, which uses the panel without testing it.
        port.hasFavoritesList = [this] { return samplesPanel != nullptr; };
        port.showFavorites = [this] (std::vector<kobu::ui::Favorite> list) {
            samplesPanel->setFavorites (std::move (list));
        };
        // Setting the screen that is already shown makes the window fill its rows again; other
        // ports below use the same call for their redraw.
        port.refreshScreen = [this] { setScreen (focus.screen); };
    }

    {
        auto& port = ports.mixer;
        port.panelShowing = [this] { return mixerOpen(); };
        port.shownChannels = [this] { return mixerPanel != nullptr ? mixerPanel->shownChannels() : std::vector<int>(); };
        // One text carries both facts: an empty reason means a channel can be added, any other
        // text means it cannot and says why.
        port.showAddReason = [this] (const juce::String& reason) {
            if (mixerPanel != nullptr)
                mixerPanel->setAddAvailable (reason.isEmpty(), reason);
        };
        port.showNotice = [this] (const juce::String& warning) {
            if (mixerPanel != nullptr)
                mixerPanel->setNotice (warning);
        };
        port.channelsChanged = [this] {
            if (mixerPanel != nullptr)
                mixerPanel->refreshChannels();
        };
    }

    {
        auto& port = ports.songOptions;
        port.refreshRow = [this] (int row) { strips[(size_t) row]->refresh(); };
        port.bar = kobu::ui::barKeyOf (masterBar);
        port.showChords = [this] (std::vector<kobu::ui::ChordEntry> chords, int index, int count, bool locked,
                                  const juce::String& loopName, juce::Colour colour) {
            masterBar->chordScreen().showProgression (std::move (chords), index, count, locked, loopName, colour);
        };
        port.showOptions = [this] (int index, int count, const std::vector<bool>& ready, const juce::String& name) {
            masterBar->chordScreen().showOptions (index, count, ready, name);
        };
        port.showSounding = [this] (int chord, bool waiting, bool lit) {
            masterBar->chordScreen().showSounding (chord, waiting, lit);
        };
        port.keyOffset = [this] { return kobu::ui::keyOffset (lead().writtenRoot(), masterBar->key()); };
        // Copies the three fields wanted into a small struct of the controller's own, so it does
        // not depend on the whole launch state.
        port.launch = [this] {
            const auto& launch = scenes().launchState();
            return kobu::ui::SongOptionsController::SongLaunch { launch.songRow, launch.pendingSection, launch.armedBar };
        };
        port.armSongStep = [this] (int step, int64_t bar) { scenes().armSongStep (step, bar); };
        port.showStripSample = [this] (int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name,
                                       bool failed) { showStripSample (slot, std::move (sample), name, failed); };
        port.captureMoment = [this] { return project().captureSession(); };
        // Work that carries the number of its build can ask here whether that number is still the
        // current one, and so notice that another build has taken over.
        port.isCurrentBuild = [this] (uint64_t number, const char* step) { return controllers.buildGate.isCurrent (number, step); };
        port.buildNumber = [this] { return controllers.buildGate.current(); };
        port.slowTicks = [this] { return slowTicks; };
        port.followMaster = [this] { lead().followMaster(); };
        port.showMasterOnStrips = [this] { lead().showMasterOnStrips(); };
    }

    {
        auto& port = ports.lead;
        port.refreshRow = [this] (int row) { strips[(size_t) row]->refresh(); };
        port.markMaster = [this] (int row, bool master) { strips[(size_t) row]->setMaster (master); };
        port.markEditMaster = [this] (bool master) { dock.window()->controlRow().setMaster (master); };
        port.bar = kobu::ui::barKeyOf (masterBar);
        port.describeChordScreen = [this] { return masterBar->chordScreen().describe(); };
        port.keyOffset = [this] { return kobu::ui::keyOffset (lead().writtenRoot(), masterBar->key()); };
        port.pressPending = [this] { return scenes().launchState().pressPending; };
        // One target's id answers for the whole group, so if that id is renamed where it is
        // registered it must be renamed here too.
        port.chordTargetsRegistered = [this] { return midi().mapRegistry().find ("t.mcpprev") != nullptr; };
        port.registerChordTargets = [this] { registerChordTargets(); };
        port.closeEditWindow = [this] { dock.closeEditWindow(); };
        port.showStripSample = [this] (int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name,
                                       bool failed) { showStripSample (slot, std::move (sample), name, failed); };
        port.refreshMasterFx = [this] {
            if (masterFxBar != nullptr)
                masterFxBar->refresh();
        };
    }

    {
        auto& port = ports.scenes;
        // Runs the given step on the grid panel if there is one, which keeps the null test in one
        // place. The callbacks below capture this helper by copy, because the local itself ends
        // with the block while they live on.
        const auto panel = [this] (auto show) {
            if (scenesPanel != nullptr)
                show (*scenesPanel);
        };
        port.markCells = [panel] (int armedRow, int armedCol, int playingRow, int playingCol) {
            // Capturing by reference is fine here, as the helper runs the step before the outer
            // callback returns and its arguments are still alive.
            panel ([&] (kobu::ui::ScenesPanel& p) {
                p.setArmed (armedRow, armedCol);
                p.setPlaying (playingRow, playingCol);
            });
        };
        port.markFillCell = [panel] (int row, int col) { panel ([=] (kobu::ui::ScenesPanel& p) { p.setFillCell (row, col); }); };
        port.markSongRow = [panel] (int row) { panel ([=] (kobu::ui::ScenesPanel& p) { p.setSongRow (row); }); };
        port.markSongPosition = [panel] (kobu::ui::SongPosition position) {
            panel ([=] (kobu::ui::ScenesPanel& p) { p.setSongPosition (position); });
        };
        port.lightHold = [panel] (bool on) { panel ([=] (kobu::ui::ScenesPanel& p) { p.setHoldLit (on); }); };
        port.lightFillHold = [panel] (bool on) { panel ([=] (kobu::ui::ScenesPanel& p) { p.setFillHoldLit (on); }); };
        port.offerFills = [panel] (bool available) {
            panel ([=] (kobu::ui::ScenesPanel& p) { p.setFillsAvailable (available); });
        };
        port.redrawGrid = [panel] { panel ([] (kobu::ui::ScenesPanel& p) { p.repaint(); }); };
        port.rereadGrid = [this, panel] { panel ([this] (kobu::ui::ScenesPanel& p) { p.setGrid (&sceneGrid); }); };
        port.bar = kobu::ui::barKeyOf (masterBar);
        port.captureMoment = [this] { return project().captureSession(); };
        port.closeEditWindow = [this] { dock.closeEditWindow(); };
        port.showScreen = [this] { setScreen (focus.screen); };
        // Refreshes the bar widget first, then calls the window's own method of the same name with
        // the tempo. That is a member function and not this port field, so the callback does not
        // call itself.
        port.refreshMasterFxBar = [this] (double tempo) {
            masterFxBar->refresh();
            refreshMasterFxBar (tempo);
        };
    }

    {
        auto& port = ports.builder;
        port.refreshRow = [this] (int row) { strips[(size_t) row]->refresh(); };
        port.showInstrument = [this] (int row, int shelf, int instrument, const std::string& word) {
            strips[(size_t) row]->setInstrument (shelf, instrument, word);
        };
        port.bar = kobu::ui::barKeyOf (masterBar);
        port.showBuildBusy = [this] (bool busy) {
            if (masterBar != nullptr)
                masterBar->setBuildBusy (busy);
        };
        port.redrawGrid = [this] {
            if (scenesPanel != nullptr)
                scenesPanel->repaint();
        };
        // The toggle is used only when the panel is visible, since on a hidden one it would open
        // it.
        port.closeCreatePanel = [this] {
            if (createPanel != nullptr && createPanel->isVisible())
                toggleCreatePanel();
        };
        port.openSettingsPage = [this] (int page) { openSettingsPage (page); };
        port.askUser = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                               const juce::StringArray& buttons, std::function<void (int)> answer) {
            asks.askUser (icon, title, text, buttons, std::move (answer));
        };
        port.captureMoment = [this] { return project().captureSession(); };
        port.showSongRows = [this] { showSongRows(); };
        port.selectFillCell = [this] (int row, int col) { scenes().selectFillCell (row, col); };
    }

    {
        auto& port = ports.project;
        port.replaceBuild = [this] (const juce::String& why) { builder().replaceBuildSession (why); };
        port.closeEditWindow = [this] { dock.closeEditWindow(); };
        port.setPlayerDefaults = [this] { setPlayerDefaults(); };
        port.masterFxDefaults = [this] { masterFxBar->applyDefaultPresets(); };
        port.forgetSceneCells = [this] { scenes().forgetSceneCells(); };
        port.showScreen = [this] { setScreen (focus.screen); };
        port.clearBrief = [this] { masterBar->setPromptText ({}); };
        port.layout = [this] { resized(); };
        port.question = [this] (const kobu::ui::work::Question& q, kobu::ui::work::AnswerFn done) {
            asks.question (q, std::move (done));
        };
        // The earlier bar, if any, is replaced and deleted by the assignment. The answer goes
        // through project() when the user gives it.
        port.offerRecovery = [this] (bool ended) {
            recoveryBar = std::make_unique<kobu::ui::RecoveryBar> (ended);
            recoveryBar->onAnswer = [this] (bool answer) { project().answerRecovery (answer); };
            addAndMakeVisible (*recoveryBar);
        };
        port.closeRecoveryOffer = [this] {
            recoveryBar.reset();
            resized();
        };
    }
    return ports;
}

// Builds what the edit window's dock needs from the window. Rows are slots on the shown screen:
// choosing one and testing for the play button go to the window's own methods, while changed
// controls and take options go to controlSync, which keeps the row and the edit window alike.
kobu::ui::EditDock::Port MainComponent::editDockPort()
{
    kobu::ui::EditDock::Port port;
    port.selectRow = [this] (int row) { setScreenPosition (row); };
    port.isOverPlay = [this] (int row, juce::Point<int> screenPoint) { return isOverPlay (row, screenPoint); };
    port.controlsChanged = [this] (int row) { controlSync.syncEditControls (row); };
    port.takeOptionsChanged = [this] (int row, bool countIn, bool loop, bool overdub) {
        controlSync.takeOptionsChanged (row, countIn, loop, overdub);
    };
    port.showTip = [this] (juce::Component& at, const juce::String& text) { showTipUnder (at, text); };
    port.showTakes = [this] {
        controlSync.refreshTakeKinds();
        controlSync.syncTakeOptions();
    };
    return port;
}
