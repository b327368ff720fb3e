// The main component's side of the strip rows: every callback a row hands
// its events through, and whether a point lies on a row's play pill.

#include "edit/EditWindow.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"

void MainComponent::wireStripRow (kobu::ui::StripComponent& row)
{
    // A row passes its slot 0..7; the player is the slot on the screen shown.
    auto player = [this] (int slot) { return slot + kRows * focus.screen; };
    auto isRow = [] (int slot) { return slot >= 0 && slot < kRows; };

    // Samples, files and players.
    row.onFileDropped = [this] (int slot, const juce::File& file) { players().loadStrip (slot, file.getFullPathName(), true); };
    row.onFilesDropped = [this] (int slot, const juce::StringArray& paths) { players().loadStripFiles (slot, paths); };
    row.onFilesHover = [this] (int slot, const juce::StringArray& paths) { showDropHints (slot, paths); };
    row.onRecord = [this] (int slot) { players().toggleStripTake (slot); };
    row.onCopyPlayer = [this, player] (int slot, int from) { sounds().copyWholePlayer (from, player (slot)); };
    row.onApplyFavorite = [this, player] (int slot, const juce::String& name) {
        juce::String reason;
        if (! sounds().loadFavoriteOntoPlayer (name, player (slot), reason))
            kobu::diagLog ("favorites: " + name + " NOT applied: " + reason);
    };
    row.onAddFavorite = [this, player] (int slot) { sounds().savePlayerFavorite (player (slot)); };

    // Instrument, modes and slices.
    row.onInstrumentPicked = [this] (int slot, int shelf, int instrument, const std::string& word) {
        sounds().pickInstrument (slot, shelf, instrument, word);
    };
    row.onModeChanged = [this, player] (int slot, kobu::PlayMode from, kobu::PlayMode to) {
        players().changePlayerMode (player (slot), from, to);
    };
    row.onSlicesChanged = [this, player] (int slot) { players().refreshSlices (player (slot)); };
    row.onSliceToggle = [this] (int slot, float x, int index) { players().toggleSlice (slot, x, index); };
    row.onSliceMove = [this] (int slot, int index, float x) { players().moveSlice (slot, index, x); };
    row.onKeysToggled = [this, player] (int slot) { players().reconcileLoopKey (player (slot)); };
    row.onShowTip = [this] (juce::Component& at, const juce::String& text) { showTipUnder (at, text); };
    // A choice by hand replaces the kit's own kick ducking.
    row.onSidechainSource = [this, player, isRow] (int slot) {
        if (isRow (slot))
            controllers.soundRecords[(size_t) player (slot)].kitKeyedDucker = false;
    };

    // Synth and kit.
    row.onSynthPresetPick = [this, player] (int slot, const juce::String& name) { sounds().loadSynthPreset (player (slot), name); };
    row.onSynthPresetSave = [this] (int slot, bool saveAs) { sounds().saveSynthPreset (slot, saveAs); };
    row.onBeforeSynth = [this, player] (int slot) { sounds().giveFirstSynthSound (player (slot)); };
    row.onSynthEdited = [this] (int slot) {
        if (slot == focus.editChannel && dock.window() != nullptr)
            dock.getEditWindow().getSynthPages().syncFromPatch();
    };
    row.onKitPadHit = [this, player] (int slot, int pad) { sounds().hitKitPad (player (slot), pad); };
    row.onKitPadStep = [this, player] (int slot, int pad, int step) { sounds().stepKitPad (player (slot), pad, step); };
    row.onKitPadDrop = [this, player] (int slot, int pad, const juce::File& file) { sounds().dropOnPad (player (slot), pad, file); };
    row.onKitPick = [this, player] (int slot, const juce::String& name) { sounds().openKit (player (slot), name); };
    row.onKitSave = [this] (int slot, bool saveAs) { sounds().saveKit (slot, saveAs); };
    row.onBeforeKit = [this, player] (int slot) { sounds().fillKitFromLibrary (player (slot)); };

    // Crate, track or sample, grid and stems.
    row.onCrateStep = [this] (int slot, int direction) { sounds().cycleSample (slot, direction); };
    row.onTrackLoop = [this] (int slot) { decks().refreshDeck (slot); };
    row.hasSampleTags = [this] (int slot) { return players().stripLibraryRow (slot) != nullptr; };
    row.onSaveSampleMeta = [this] (int slot, int bpm) { return players().saveSampleBpm (slot, bpm); };
    row.onEditSampleMeta = [this] (int slot) { players().editSampleMeta (slot, {}); };
    row.queryPlayAsTrack = [this] (int slot) { return decks().playsAsTrack (slot); };
    row.onPlayAsTrack = [this] (int slot, bool asTrack) {
        if (asTrack)
            decks().setPlayAs (slot, true);
        else
            decks().playAsSample (slot);
    };
    row.onEditGrid = [this] (int slot) { decks().editTrackGrid (slot); };
    row.onStemsChanged = [this, player] (int slot, int mask) { decks().setStems (player (slot), mask); };
    const int index = row.row();
    auto& deck = row.deckControls();
    deck.onAct = [this, index] (kobu::ui::deck::Act act, int value) { decks().deckAction (index, act, value); };
    deck.beatNow = [this] { return rig.transport.beatAt (rig.transport.getPosition()); };
    deck.tempoNow = [this] { return rig.transport.tempo(); };
    deck.onStem = [this, index] (int mask) { decks().setStems (focus.playerOfColumn (index), mask); };
    deck.releaseOverPlay = [this, index] (juce::Point<int> p) { return isOverPlay (index, p); };
    auto& face = row.trackFaceView();
    face.onJumpToBar = [this, index] (int bar) { decks().deckJumpToBar (index, bar); };
    face.onHotCue = [this, index] (int bar) { decks().deckHotCue (index, bar); };
    face.onJumpToTime = [this, index] (double seconds) { decks().deckJump (index, seconds); };
    face.onSetCue = [this, index] (int cue, int bar, double loopBars) { decks().deckSetCue (index, cue, bar, loopBars); };
    face.onLoopCue = [this, index] (int bar, double loopBars) { decks().deckLoopPad (index, bar, loopBars); };
    face.onScrub = [this, index] (double seconds) { decks().deckJumpTo (index, seconds); };
    face.onGrid = [this, index] (std::optional<double> bpm, std::optional<double> first) {
        decks().setTrackGrid (index, bpm, first);
    };

    // The row and the edit window in step, notes, views and auditions.
    row.onControlsChanged = [this] (int slot) { controlSync.syncControls (slot); };
    // The take options belong to the row, not to its player.
    row.onTakeSettings = [this] (int slot, bool countIn, bool loop, bool overdub) {
        controlSync.takeOptionsChanged (slot, countIn, loop, overdub);
    };
    // The roll hands its own pattern to the player; here only the part kept
    // for the project and the harmony follow-up.
    row.onNotesChanged = [this, player, isRow] (int slot, const std::vector<kobu::Note>& notes) {
        if (! isRow (slot) || player (slot) >= kPlayers)
            return;
        players().keepEditedPart (player (slot), notes);
        bandHarmony().rolesFromEditedNotes (player (slot), players().notesOf (player (slot)));
    };
    row.onRefreshRequest = [this, isRow] (int slot) {
        if (isRow (slot))
            strips[(size_t) slot]->refresh();
    };
    row.onViewChanged = [this, player, isRow] (int slot) {
        if (isRow (slot) && strips[(size_t) slot] != nullptr)
            controllers.records[(size_t) player (slot)].writing.cardView = strips[(size_t) slot]->cardView();
    };
    row.onNoteOn = [this, player] (int slot, int note, float velocity) {
        keys().auditionNoteOn (slot, player (slot), note, velocity);
    };
    row.onNoteOff = [this] (int slot) { keys().auditionNoteOff (slot); };
}

bool MainComponent::isOverPlay (int row, juce::Point<int> screenPoint) const
{
    // Only a row's own play pill counts; the edit window asks with -1 while closed.
    if (row < 0 || row >= kRows || strips[(size_t) row] == nullptr)
        return false;
    return kobu::ui::isOverPill (&strips[(size_t) row]->playPill(), screenPoint);
}

