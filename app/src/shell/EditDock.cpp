#include "shell/EditDock.h"

#include "edit/EditWindow.h"
#include "look/Theme.h"
#include "shell/Controllers.h"
#include "strips/StripComponent.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
constexpr int kPlayers = Engine::kStrips;
} // namespace

EditDock::EditDock (juce::Component& o, Rows& r, Focus& f, Controllers& c, Port p)
    : owner (o), rows (r), focus (f), controllers (c), port (std::move (p))
{
}

EditDock::~EditDock() = default;

void EditDock::build ()
{
    editWindow = std::make_unique<EditWindow> ();
    auto& w = *editWindow;
    auto isRow = [] (int row) { return row >= 0 && row < kRows; };
    // EDIT stays inside the window (it opens the track face's grid edit);
    // every other deck press is the deck's.
    w.onDeckAct = [this, isRow] (int row, deck::Act act, int value) {
        if (isRow (row) && focus.editChannel >= 0)
            controllers.deckControl.deckAction (row, act, value);
    };
    w.beatNow = [this] {
        auto& transport = controllers.rig.transport;
        return transport.beatAt (transport.getPosition ());
    };
    w.tempoNow = [this] { return controllers.rig.transport.tempo (); };
    w.onStems = [this, isRow] (int row, int mask) {
        if (isRow (row) && focus.editChannel >= 0)
            controllers.deckControl.setStems (focus.playerOfColumn (row), mask);
    };
    w.releaseOverPlay = [this] (juce::Point<int> p) { return focus.editChannel >= 0 && port.isOverPlay (focus.editChannel, p); };
    w.onDeckJumpToBar = [this] (int row, int bar) { controllers.deckControl.deckJumpToBar (row, bar); };
    w.onDeckHotCue = [this] (int row, int bar) { controllers.deckControl.deckHotCue (row, bar); };
    w.onDeckJumpToTime = [this] (int row, double seconds) { controllers.deckControl.deckJump (row, seconds); };
    w.onDeckSetCue = [this] (int row, int cue, int bar, double loopBars) { controllers.deckControl.deckSetCue (row, cue, bar, loopBars); };
    w.onDeckLoopCue = [this] (int row, int bar, double loopBars) { controllers.deckControl.deckLoopPad (row, bar, loopBars); };
    w.onDeckScrub = [this] (int row, double seconds) { controllers.deckControl.deckJumpTo (row, seconds); };
    w.onTrackGrid = [this] (int row, std::optional<double> bpm, std::optional<double> first) {
        controllers.deckControl.setTrackGrid (row, bpm, first);
    };
    w.onPlayAsSample = [this, isRow] (int row) {
        if (isRow (row))
            controllers.deckControl.playAsSample (row);
    };

    w.onClose = [this] { closeEditWindow (); };
    // The roll takes the keys; the sample page leaves them to the window.
    w.onModeChanged = [this] (EditWindow::Mode) { focusForKeys (); };
    w.onAudition = [this] (int note, float velocity) {
        if (focus.editChannel >= 0)
            controllers.keysControl.auditionNoteOn (KeysController::kAuditionSlots - 1, focus.playerOfColumn (focus.editChannel), note, velocity);
    };
    w.onAuditionEnd = [this] { controllers.keysControl.auditionNoteOff (KeysController::kAuditionSlots - 1); };
    w.onSliceToggle = [this] (int row, float x, int index) { controllers.playersControl.toggleSlice (row, x, index); };
    w.onSliceMove = [this] (int row, int index, float x) { controllers.playersControl.moveSlice (row, index, x); };
    w.onSlicesChanged = [this, isRow] (int row) {
        if (isRow (row))
            controllers.playersControl.refreshSlices (focus.playerOfColumn (row));
    };
    w.onLoopChanged = [this, isRow] (int row) {
        if (isRow (row))
            rows[(size_t) row]->loopChanged ();
    };
    w.onControlsChanged = [this] (int row) { port.controlsChanged (row); };
    w.onTakeOptions = [this] (int row, bool countIn, bool loop, bool overdub) {
        port.takeOptionsChanged (row, countIn, loop, overdub);
    };
    // What the previous player's full ring refused at a bind waits with the
    // players' other pending patterns for that same player.
    w.onPatternsLeft = [this] (kobu::PlayerState* left, kobu::PatternPtr part, kobu::PatternPtr fill,
                           std::optional<kobu::RollLoop> loop) {
        controllers.playersControl.keepPatternsLeft (left, std::move (part), std::move (fill), loop);
    };
    // The window's control row is its row's: a mode, a key seat, a first
    // synth sound, a kit fill, a crate step, a take or a tip there does the
    // same work for the bound row's player as on the strip row itself.
    auto& c = w.controlRow ();
    c.onShowTip = [this] (juce::Component& at, const juce::String& text) { port.showTip (at, text); };
    c.onRecord = [this, isRow] (int row) {
        if (isRow (row))
            controllers.playersControl.toggleStripTake (row);
    };
    c.onModeChanged = [this, isRow] (int row, kobu::PlayMode from, kobu::PlayMode to) {
        if (isRow (row))
            controllers.playersControl.changePlayerMode (focus.playerOfColumn (row), from, to);
    };
    c.onKeysToggled = [this, isRow] (int row) {
        if (isRow (row))
            controllers.playersControl.reconcileLoopKey (focus.playerOfColumn (row));
    };
    c.onBeforeSynth = [this, isRow] (int row) {
        if (isRow (row))
            controllers.soundsControl.giveFirstSynthSound (focus.playerOfColumn (row));
    };
    c.onBeforeKit = [this, isRow] (int row) {
        if (isRow (row))
            controllers.soundsControl.fillKitFromLibrary (focus.playerOfColumn (row));
    };
    c.onCrateStep = [this, isRow] (int row, int direction) {
        if (isRow (row))
            controllers.soundsControl.cycleSample (row, direction);
    };
    c.onTrackLoop = [this] (int row) { controllers.deckControl.refreshDeck (row); };
    // The window's pads play and step the bound row's kit; an edited pad
    // renames the row's header.
    auto& kit = w.kitFace ();
    kit.onPadHit = [this] (int pad) {
        if (focus.editChannel >= 0)
            controllers.soundsControl.hitKitPad (focus.playerOfColumn (focus.editChannel), pad);
    };
    kit.onPadStep = [this] (int pad, int direction) {
        if (focus.editChannel >= 0)
            controllers.soundsControl.stepKitPad (focus.playerOfColumn (focus.editChannel), pad, direction);
    };
    kit.onPadEdited = [this, isRow] (int) {
        if (isRow (focus.editChannel))
            rows[(size_t) focus.editChannel]->refreshHeader ();
    };
    // The row's header names the sound the pages edit.
    w.getSynthPages ().onChange = [this, isRow] {
        if (isRow (focus.editChannel))
            rows[(size_t) focus.editChannel]->refreshHeader ();
    };
    owner.addChildComponent (*editWindow);
}

void EditDock::bindEditWindow (int row)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    const int player = focus.playerOfColumn (p);
    focus.editChannel = p;
    if (player >= kPlayers)
    {
        editWindow->bind (nullptr, p, theme::stripHues[(size_t) p]);
        return;
    }
    auto& state = controllers.engine.strip (player);
    // The part and fill callbacks name the strip bound now.
    editWindow->onPartNotes = [this, player, p] (const std::vector<kobu::Note>& notes) {
        controllers.playersControl.keepEditedPart (player, notes);
        controllers.bandControl.rolesFromEditedNotes (player, controllers.playersControl.notesOf (player));
        if (player / kRows == focus.screen && rows[(size_t) p]->pianoRoll () != nullptr)
            rows[(size_t) p]->pianoRoll ()->setNotes (notes);
    };
    editWindow->onFillNotes = [this, player] (const std::vector<kobu::Note>& notes) {
        controllers.playersControl.keepEditedFill (player, notes);
    };
    const auto& record = controllers.records[(size_t) player];
    editWindow->bind (&state, p, theme::stripHues[(size_t) p], controllers.playersControl.stripTitle (player),
                      record.notes, record.stripFills);
    editWindow->setMasterBpm (controllers.rig.transport.tempo ());
    editWindow->setStemPickerState (controllers.deckControl.stemStateOf (player));
    editWindow->setSample (record.missing ? nullptr : record.stripSamples, controllers.playersControl.stripTitle (player));
    editWindow->controlRow ().setVisible (true);
    controllers.playersControl.refreshSlices (player);
    controllers.soundsControl.refreshKitFace (player);
    editWindow->resized ();
    // The deck controls are new: show them the strip's settings and cues.
    controllers.deckControl.pushDeckSettings (player);
    controllers.deckControl.pushCuesToDeck (player);
    port.showTakes ();
}

void EditDock::hideEditWindow ()
{
    focus.editChannel = -1;
    editWindow->setVisible (false);
    if (owner.isShowing ())
        owner.grabKeyboardFocus ();
}

void EditDock::closeEditWindow ()
{
    if (focus.editChannel < 0)
        return;
    // The window's audition slot would keep sounding on a player a landing or
    // a project just replaced, and the window would edit a part that is no
    // longer there.
    controllers.keysControl.auditionNoteOff (KeysController::kAuditionSlots - 1);
    editWindow->bind (nullptr, -1, {});
    editWindow->controlRow ().setVisible (false);
    hideEditWindow ();
    owner.resized ();
}

void EditDock::toggleEditWindow (int row, int view)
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
        port.selectRow (p);
        editWindow->setView (view);
        openEditWindow (p);
        rows[(size_t) p]->refresh ();
    }
    owner.resized ();
    focusForKeys ();
}

void EditDock::openEditRoll (int row) { toggleEditWindow (row, EditWindow::Roll); }

void EditDock::focusForKeys ()
{
    if (focus.editChannel >= 0 && editWindow->isShowing () && editWindow->view () == EditWindow::Roll)
        editWindow->grabKeyboardFocus ();
    else if (owner.isShowing ())
        owner.grabKeyboardFocus ();
}

void EditDock::toggleEditWindowForSelected ()
{
    if (focus.editChannel >= 0)
    {
        hideEditWindow ();
        owner.resized (); // the rows take the room back
        return;
    }
    openEditWindow (std::max (focus.screenPosition, 0));
}

void EditDock::openEditWindow (int row)
{
    bindEditWindow (row);
    editWindow->setVisible (true);
    owner.resized ();
    editWindow->toFront (editWindow->isShowing ());
}
} // namespace kobu::ui
