// The main component's side of the strip rows: every callback a row hands
// its events through, and the controls sync that keeps a row and the edit
// window in step.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

void MainComponent::wireStripRow (kobu::ui::StripComponent& row)
{
    // A row passes its slot 0..7; the player is the slot on the screen shown.
    auto player = [this] (int slot) { return slot + kRows * focus.screen; };
    auto isRow = [] (int slot) { return slot >= 0 && slot < kRows; };

    // Samples, files and players.
    row.onFileDropped = [this] (int slot, const juce::File& file) { playersControl.loadStrip (slot, file.getFullPathName(), true); };
    row.onFilesDropped = [this] (int slot, const juce::StringArray& paths) { playersControl.loadStripFiles (slot, paths); };
    row.onFilesHover = [this] (int slot, const juce::StringArray& paths) { showDropHints (slot, paths); };
    row.onRecord = [this] (int slot) { playersControl.toggleStripTake (slot); };
    row.onCopyPlayer = [this, player] (int slot, int from) { soundsControl.copyWholePlayer (from, player (slot)); };
    row.onApplyFavorite = [this, player] (int slot, const juce::String& name) {
        juce::String reason;
        if (! soundsControl.loadFavoriteOntoPlayer (name, player (slot), reason))
            kobu::diagLog ("favorites: " + name + " NOT applied: " + reason);
    };
    row.onAddFavorite = [this, player] (int slot) { soundsControl.savePlayerFavorite (player (slot)); };

    // Instrument, modes and slices.
    row.onInstrumentPicked = [this] (int slot, int shelf, int instrument, const std::string& word) {
        soundsControl.pickInstrument (slot, shelf, instrument, word);
    };
    row.onModeChanged = [this, player] (int slot, kobu::PlayMode from, kobu::PlayMode to) {
        playersControl.changePlayerMode (player (slot), from, to);
    };
    row.onSlicesChanged = [this, player] (int slot) { playersControl.refreshSlices (player (slot)); };
    row.onSliceToggle = [this] (int slot, float x, int index) { playersControl.toggleSlice (slot, x, index); };
    row.onSliceMove = [this] (int slot, int index, float x) { playersControl.moveSlice (slot, index, x); };
    row.onKeysToggled = [this, player] (int slot) { playersControl.reconcileLoopKey (player (slot)); };
    row.onShowTip = [this] (juce::Component& at, const juce::String& text) { showTipUnder (at, text); };
    // A choice by hand replaces the kit's own kick ducking.
    row.onSidechainSource = [this, player, isRow] (int slot) {
        if (isRow (slot))
            soundRecords[(size_t) player (slot)].kitKeyedDucker = false;
    };

    // Synth and kit.
    row.onSynthPresetPick = [this, player] (int slot, const juce::String& name) { soundsControl.loadSynthPreset (player (slot), name); };
    row.onSynthPresetSave = [this] (int slot, bool saveAs) { soundsControl.saveSynthPreset (slot, saveAs); };
    row.onBeforeSynth = [this, player] (int slot) { soundsControl.giveFirstSynthSound (player (slot)); };
    row.onSynthEdited = [this] (int slot) {
        if (slot == focus.editChannel && editWindow != nullptr)
            editWindow->getSynthPages().syncFromPatch();
    };
    row.onKitPadHit = [this, player] (int slot, int pad) { soundsControl.hitKitPad (player (slot), pad); };
    row.onKitPadStep = [this, player] (int slot, int pad, int step) { soundsControl.stepKitPad (player (slot), pad, step); };
    row.onKitPadDrop = [this, player] (int slot, int pad, const juce::File& file) { soundsControl.dropOnPad (player (slot), pad, file); };
    row.onKitPick = [this, player] (int slot, const juce::String& name) { soundsControl.openKit (player (slot), name); };
    row.onKitSave = [this] (int slot, bool saveAs) { soundsControl.saveKit (slot, saveAs); };
    row.onBeforeKit = [this, player] (int slot) { soundsControl.fillKitFromLibrary (player (slot)); };

    // Crate, track or sample, grid and stems.
    row.onCrateStep = [this] (int slot, int direction) { soundsControl.cycleSample (slot, direction); };
    row.onTrackLoop = [this] (int slot) { deckControl.refreshDeck (slot); };
    row.hasSampleTags = [this] (int slot) { return playersControl.stripLibraryRow (slot) != nullptr; };
    row.onSaveSampleMeta = [this] (int slot, int bpm) { return playersControl.saveSampleBpm (slot, bpm); };
    row.onEditSampleMeta = [this] (int slot) { playersControl.editSampleMeta (slot, {}); };
    row.queryPlayAsTrack = [this] (int slot) { return deckControl.playsAsTrack (slot); };
    row.onPlayAsTrack = [this] (int slot, bool asTrack) {
        if (asTrack)
            deckControl.setPlayAs (slot, true);
        else
            deckControl.playAsSample (slot);
    };
    row.onEditGrid = [this] (int slot) { deckControl.editTrackGrid (slot); };
    row.onStemsChanged = [this, player] (int slot, int mask) { deckControl.setStems (player (slot), mask); };
    const int index = row.row();
    auto& deck = row.deckControls();
    deck.onAct = [this, index] (kobu::ui::DeckControls::Act act, int value) { deckControl.deckAction (index, act, value); };
    deck.beatNow = [this] { return transport.beatAt (transport.getPosition()); };
    deck.tempoNow = [this] { return transport.tempo(); };
    deck.onStem = [this, index] (int mask) { deckControl.setStems (focus.playerOfColumn (index), mask); };
    deck.releaseOverPlay = [this, index] (juce::Point<int> p) { return isOverPlay (index, p); };
    auto& face = row.trackFaceView();
    face.onJumpToBar = [this, index] (int bar) { deckControl.deckJumpToBar (index, bar); };
    face.onHotCue = [this, index] (int bar) { deckControl.deckHotCue (index, bar); };
    face.onJumpToTime = [this, index] (double seconds) { deckControl.deckJump (index, seconds); };
    face.onSetCue = [this, index] (int cue, int bar, double loopBars) { deckControl.deckSetCue (index, cue, bar, loopBars); };
    face.onLoopCue = [this, index] (int bar, double loopBars) { deckControl.deckLoopPad (index, bar, loopBars); };
    face.onScrub = [this, index] (double seconds) { deckControl.deckJumpTo (index, seconds); };
    face.onGrid = [this, index] (std::optional<double> bpm, std::optional<double> first) {
        deckControl.setTrackGrid (index, bpm, first);
    };

    // The row and the edit window in step, notes, views and auditions.
    row.onControlsChanged = [this] (int slot) { syncControls (slot); };
    // The take options belong to the row, not to its player.
    row.onTakeSettings = [this] (int slot, bool countIn, bool loop, bool overdub) {
        takeOptionsChanged (slot, countIn, loop, overdub);
    };
    // The roll hands its own pattern to the player; here only the part kept
    // for the project and the harmony follow-up.
    row.onNotesChanged = [this, player, isRow] (int slot, const std::vector<kobu::Note>& notes) {
        if (! isRow (slot) || player (slot) >= kPlayers)
            return;
        playersControl.keepEditedPart (player (slot), notes);
        bandControl.rolesFromEditedNotes (player (slot), playersControl.notesOf (player (slot)));
    };
    row.onRefreshRequest = [this, isRow] (int slot) {
        if (isRow (slot))
            strips[(size_t) slot]->refresh();
    };
    row.onViewChanged = [this, player, isRow] (int slot) {
        if (isRow (slot) && strips[(size_t) slot] != nullptr)
            records[(size_t) player (slot)].writing.cardView = strips[(size_t) slot]->cardView();
    };
    row.onNoteOn = [this, player] (int slot, int note, float velocity) {
        keysControl.auditionNoteOn (slot, player (slot), note, velocity);
    };
    row.onNoteOff = [this] (int slot) { keysControl.auditionNoteOff (slot); };
}

void MainComponent::inStep (const std::function<void()>& steps)
{
    // The other view's refresh reports its controls as changed too: that
    // report must not start the sync again.
    if (syncing)
        return;
    syncing = true;
    struct Lower
    {
        bool& flag;
        ~Lower() { flag = false; }
    } lower { syncing };
    steps();
    if (syncStepForTests)
        syncStepForTests();
    refreshTakeKinds();
    syncTakeOptions();
}

void MainComponent::syncControls (int row)
{
    inStep ([this, row] {
        if (focus.editChannel >= 0 && focus.editChannel == row)
            editWindow->controlRow().refresh();
    });
}

void MainComponent::syncEditControls (int row)
{
    inStep ([this, row] { strips[(size_t) juce::jlimit (0, kRows - 1, row)]->refresh(); });
}

void MainComponent::takeOptionsChanged (int row, bool countIn, bool loop, bool overdub)
{
    // The take options belong to the row, not to its player.
    if (row < 0 || row >= kRows)
        return;
    playersControl.setTakeOptions (row, countIn, loop, overdub);
    syncTakeOptions();
}

bool MainComponent::isOverPlay (int row, juce::Point<int> screenPoint) const
{
    // Only a row's own play pill counts; the edit window asks with -1 while closed.
    if (row < 0 || row >= kRows || strips[(size_t) row] == nullptr)
        return false;
    return kobu::ui::isOverPill (&strips[(size_t) row]->playPill(), screenPoint);
}

