// MainComponent: the edit window, shown over the strip rows on one strip
// row's player and closed again.

#include "shell/MainComponent.h"

void MainComponent::buildEditWindow ()
{
    editWindow = std::make_unique<kobu::ui::EditWindow> ();
    auto& w = *editWindow;
    auto isRow = [] (int row) { return row >= 0 && row < kRows; };
    // EDIT stays inside the window (it opens the track face's grid edit);
    // every other deck press is the deck's.
    w.onDeckAct = [this, isRow] (int row, kobu::ui::DeckControls::Act act, int value) {
        if (isRow (row) && focus.editChannel >= 0)
            decks().deckAction (row, act, value);
    };
    w.beatNow = [this] { return rig.transport.beatAt (rig.transport.getPosition ()); };
    w.tempoNow = [this] { return rig.transport.tempo (); };
    w.onStems = [this, isRow] (int row, int mask) {
        if (isRow (row) && focus.editChannel >= 0)
            decks().setStems (focus.playerOfColumn (row), mask);
    };
    w.releaseOverPlay = [this] (juce::Point<int> p) { return focus.editChannel >= 0 && isOverPlay (focus.editChannel, p); };
    w.onDeckJumpToBar = [this] (int row, int bar) { decks().deckJumpToBar (row, bar); };
    w.onDeckHotCue = [this] (int row, int bar) { decks().deckHotCue (row, bar); };
    w.onDeckJumpToTime = [this] (int row, double seconds) { decks().deckJump (row, seconds); };
    w.onDeckSetCue = [this] (int row, int cue, int bar, double loopBars) { decks().deckSetCue (row, cue, bar, loopBars); };
    w.onDeckLoopCue = [this] (int row, int bar, double loopBars) { decks().deckLoopPad (row, bar, loopBars); };
    w.onDeckScrub = [this] (int row, double seconds) { decks().deckJumpTo (row, seconds); };
    w.onTrackGrid = [this] (int row, std::optional<double> bpm, std::optional<double> first) {
        decks().setTrackGrid (row, bpm, first);
    };
    w.onPlayAsSample = [this, isRow] (int row) {
        if (isRow (row))
            decks().playAsSample (row);
    };

    w.onClose = [this] { closeEditWindow (); };
    // The roll takes the keys; the sample page leaves them to the window.
    w.onModeChanged = [this] (kobu::ui::EditWindow::Mode) { focusForKeys (); };
    w.onAudition = [this] (int note, float velocity) {
        if (focus.editChannel >= 0)
            keys().auditionNoteOn (kobu::ui::KeysController::kAuditionSlots - 1, focus.playerOfColumn (focus.editChannel), note, velocity);
    };
    w.onAuditionEnd = [this] { keys().auditionNoteOff (kobu::ui::KeysController::kAuditionSlots - 1); };
    w.onSliceToggle = [this] (int row, float x, int index) { players().toggleSlice (row, x, index); };
    w.onSliceMove = [this] (int row, int index, float x) { players().moveSlice (row, index, x); };
    w.onSlicesChanged = [this, isRow] (int row) {
        if (isRow (row))
            players().refreshSlices (focus.playerOfColumn (row));
    };
    w.onLoopChanged = [this, isRow] (int row) {
        if (isRow (row))
            strips[(size_t) row]->loopChanged ();
    };
    w.onControlsChanged = [this] (int row) { controlSync.syncEditControls (row); };
    w.onTakeOptions = [this] (int row, bool countIn, bool loop, bool overdub) {
        controlSync.takeOptionsChanged (row, countIn, loop, overdub);
    };
    // What the previous player's full ring refused at a bind waits with the
    // players' other pending patterns for that same player.
    w.onPatternsLeft = [this] (kobu::PlayerState* left, kobu::PatternPtr part, kobu::PatternPtr fill,
                           std::optional<kobu::RollLoop> loop) {
        players().keepPatternsLeft (left, std::move (part), std::move (fill), loop);
    };
    // The window's control row is its row's: a mode, a key seat, a first
    // synth sound, a kit fill, a crate step, a take or a tip there does the
    // same work for the bound row's player as on the strip row itself.
    auto& c = w.controlRow ();
    c.onShowTip = [this] (juce::Component& at, const juce::String& text) { showTipUnder (at, text); };
    c.onRecord = [this, isRow] (int row) {
        if (isRow (row))
            players().toggleStripTake (row);
    };
    c.onModeChanged = [this, isRow] (int row, kobu::PlayMode from, kobu::PlayMode to) {
        if (isRow (row))
            players().changePlayerMode (focus.playerOfColumn (row), from, to);
    };
    c.onKeysToggled = [this, isRow] (int row) {
        if (isRow (row))
            players().reconcileLoopKey (focus.playerOfColumn (row));
    };
    c.onBeforeSynth = [this, isRow] (int row) {
        if (isRow (row))
            sounds().giveFirstSynthSound (focus.playerOfColumn (row));
    };
    c.onBeforeKit = [this, isRow] (int row) {
        if (isRow (row))
            sounds().fillKitFromLibrary (focus.playerOfColumn (row));
    };
    c.onCrateStep = [this, isRow] (int row, int direction) {
        if (isRow (row))
            sounds().cycleSample (row, direction);
    };
    c.onTrackLoop = [this] (int row) { decks().refreshDeck (row); };
    // The window's pads play and step the bound row's kit; an edited pad
    // renames the row's header.
    auto& kit = w.kitFace ();
    kit.onPadHit = [this] (int pad) {
        if (focus.editChannel >= 0)
            sounds().hitKitPad (focus.playerOfColumn (focus.editChannel), pad);
    };
    kit.onPadStep = [this] (int pad, int direction) {
        if (focus.editChannel >= 0)
            sounds().stepKitPad (focus.playerOfColumn (focus.editChannel), pad, direction);
    };
    kit.onPadEdited = [this, isRow] (int) {
        if (isRow (focus.editChannel))
            strips[(size_t) focus.editChannel]->refreshHeader ();
    };
    // The row's header names the sound the pages edit.
    w.getSynthPages ().onChange = [this, isRow] {
        if (isRow (focus.editChannel))
            strips[(size_t) focus.editChannel]->refreshHeader ();
    };
    addChildComponent (*editWindow);
}

void MainComponent::bindEditWindow (int row)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    const int player = focus.screen * kRows + p;
    focus.editChannel = p;
    if (player >= kPlayers)
    {
        editWindow->bind (nullptr, p, theme::stripHues[(size_t) p]);
        return;
    }
    auto& state = rig.engine.strip (player);
    // The part and fill callbacks name the strip bound now.
    editWindow->onPartNotes = [this, player, p] (const std::vector<kobu::Note>& notes) {
        players().keepEditedPart (player, notes);
        bandHarmony().rolesFromEditedNotes (player, players().notesOf (player));
        if (player / kRows == focus.screen && strips[(size_t) p]->pianoRoll () != nullptr)
            strips[(size_t) p]->pianoRoll ()->setNotes (notes);
    };
    editWindow->onFillNotes = [this, player] (const std::vector<kobu::Note>& notes) {
        players().keepEditedFill (player, notes);
    };
    editWindow->bind (&state, p, theme::stripHues[(size_t) p], players().stripTitle (player), controllers.records[(size_t) player].notes,
        controllers.records[(size_t) player].fill);
    editWindow->setMasterBpm (rig.transport.tempo ());
    editWindow->setStemPickerState (decks().stemStateOf (player));
    editWindow->setSample (controllers.records[(size_t) player].missing ? nullptr : controllers.records[(size_t) player].sample, players().stripTitle (player));
    editWindow->controlRow ().setVisible (true);
    players().refreshSlices (player);
    sounds().refreshKitFace (player);
    editWindow->resized ();
    // The deck controls are new: show them the strip's settings and cues.
    decks().pushDeckSettings (player);
    decks().pushCuesToDeck (player);
    controlSync.refreshTakeKinds ();
    controlSync.syncTakeOptions ();
}

void MainComponent::hideEditWindow ()
{
    focus.editChannel = -1;
    editWindow->setVisible (false);
    if (isShowing ())
        grabKeyboardFocus ();
}

void MainComponent::closeEditWindow ()
{
    if (focus.editChannel < 0)
        return;
    // The window's audition slot would keep sounding on a player a landing or
    // a project just replaced, and the window would edit a part that is no
    // longer there.
    keys().auditionNoteOff (kobu::ui::KeysController::kAuditionSlots - 1);
    editWindow->bind (nullptr, -1, {});
    editWindow->controlRow ().setVisible (false);
    hideEditWindow ();
    resized ();
}

void MainComponent::toggleEditWindow (int row, int view)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    if (p == focus.editChannel)
    {
        if (editWindow->view () == view)
        {
            closeEditWindow ();
            return; // closing lays out and takes the keys itself
        }
        editWindow->setView (view);
    }
    else
    {
        setScreenPosition (p);
        editWindow->setView (view);
        openEditWindow (p);
        strips[(size_t) p]->refresh ();
    }
    resized ();
    focusForKeys ();
}

void MainComponent::openEditRoll (int row) { toggleEditWindow (row, kobu::ui::EditWindow::Roll); }

void MainComponent::focusForKeys ()
{
    if (focus.editChannel >= 0 && editWindow->isShowing () && editWindow->view () == kobu::ui::EditWindow::Roll)
        editWindow->grabKeyboardFocus ();
    else if (isShowing ())
        grabKeyboardFocus ();
}

void MainComponent::toggleEditWindowForSelected ()
{
    if (focus.editChannel >= 0)
    {
        hideEditWindow ();
        resized (); // the rows take the room back
        return;
    }
    openEditWindow (std::max (focus.row, 0));
}

void MainComponent::openEditWindow (int row)
{
    bindEditWindow (row);
    editWindow->setVisible (true);
    resized ();
    editWindow->toFront (editWindow->isShowing ());
}
