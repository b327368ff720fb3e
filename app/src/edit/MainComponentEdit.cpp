// MainComponent: the edit window, shown over the strip rows on one strip
// row's player and closed again.

#include "shell/MainComponent.h"

void MainComponent::buildEditWindow ()
{
    editWindow = std::make_unique<kobu::ui::EditWindow> ();
    // EDIT is the window's own (it edits the grid there); the rest are the deck's.
    editWindow->deckControls ().onAct = [this] (kobu::ui::DeckControls::Act act, int value) {
        if (act == kobu::ui::DeckControls::Edit)
            editWindow->toggleGridEdit ();
        else if (editChannel >= 0)
            deckAction (editChannel, act, value);
    };
    auto& deck = editWindow->deckControls ();
    deck.beatNow = [this] { return transport.beatAt (transport.getPosition ()); };
    deck.tempoNow = [this] { return transport.tempo (); };
    deck.onStem = [this] (int mask) {
        if (editChannel >= 0)
            setStems (playerOfColumn (editChannel), mask);
    };
    deck.releaseOverPlay = [this] (juce::Point<int> p) { return isOverPlay (editChannel, p); };

    auto& w = *editWindow;
    auto isRow = [] (int row) { return row >= 0 && row < kRows; };
    w.onClose = [this] { closeEditWindow (); };
    // The roll takes the keys; the sample page leaves them to the window.
    w.onModeChanged = [this] (kobu::ui::EditWindow::Mode) {
        if (editChannel >= 0 && editWindow->view () == kobu::ui::EditWindow::Roll)
            editWindow->grabKeyboardFocus ();
        else if (isShowing ())
            grabKeyboardFocus ();
    };
    w.onAuditionOn = [this] (int note, float velocity) {
        if (editChannel >= 0)
            auditionNoteOn (kAuditionSlots - 1, playerOfColumn (editChannel), note, velocity);
    };
    w.onAuditionOff = [this] { auditionNoteOff (kAuditionSlots - 1); };
    w.onSliceCut = [this] (int row, float x, int index) { toggleSlice (row, x, index); };
    w.onSliceMoved = [this] (int row, int index, float x) { moveSlice (row, index, x); };
    w.onSlicesChanged = [this, isRow] (int row) {
        if (isRow (row))
            refreshSlices (playerOfColumn (row));
    };
    w.onLoopChanged = [this, isRow] (int row) {
        if (! isRow (row))
            return;
        strips[(size_t) row]->controlRow ().refreshBars ();
        strips[(size_t) row]->repaint ();
    };
    w.onControlsChanged = [this] (int row) { syncEditControls (row); };
    w.onTakeOptions = [this] (int row, bool countIn, bool loop, bool overdub) {
        takeOptionsChanged (row, countIn, loop, overdub);
    };
    // The window's track face plays the deck of the row it shows.
    w.onDeckJumpToBar = [this] (int row, int bar) { deckJumpToBar (row, bar); };
    w.onDeckHotCue = [this] (int row, int bar) { deckHotCue (row, bar); };
    w.onDeckJumpToTime = [this] (int row, double seconds) { deckJump (row, seconds); };
    w.onDeckSetCue = [this] (int row, int cue, int bar, double loopBars) { deckSetCue (row, cue, bar, loopBars); };
    w.onDeckLoopCue = [this] (int row, int bar, double loopBars) { deckLoopPad (row, bar, loopBars); };
    w.onDeckScrub = [this] (int row, double seconds) { deckJumpTo (row, seconds); };
    w.onTrackGrid = [this] (int row, std::optional<double> bpm, std::optional<double> first) {
        setTrackGrid (row, bpm, first);
    };
    // The row's header names the sound the pages edit.
    w.getSynthPages ().onChange = [this, isRow] {
        if (isRow (editChannel))
            strips[(size_t) editChannel]->refreshHeader ();
    };
    addChildComponent (*editWindow);
}

void MainComponent::bindEditWindow (int row)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    const int player = screen * kRows + p;
    editChannel = p;
    editWindow->bind (player < kPlayers ? &engine.strip (player) : nullptr, p, theme::stripHues[(size_t)p]);
    pushDeckSettings (player);
}

void MainComponent::hideEditWindow ()
{
    editChannel = -1;
    editWindow->setVisible (false);
    if (isShowing ())
        grabKeyboardFocus ();
}

void MainComponent::closeEditWindow ()
{
    if (editChannel < 0)
        return;
    // The window's audition slot would keep sounding on a player a landing or
    // a project just replaced, and the window would edit a part that is no
    // longer there.
    auditionNoteOff (kAuditionSlots - 1);
    editWindow->bind (nullptr, -1, {});
    hideEditWindow ();
    resized ();
}

void MainComponent::toggleEditWindowForSelected ()
{
    if (editChannel >= 0)
    {
        hideEditWindow ();
        resized (); // the rows take the room back
        return;
    }
    openEditWindow (std::max (screenPosition, 0));
}

void MainComponent::openEditWindow (int row)
{
    bindEditWindow (row);
    editWindow->setVisible (true);
    resized ();
    editWindow->toFront (editWindow->isShowing ());
}
