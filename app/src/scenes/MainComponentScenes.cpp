// The main component's scene launching as the timer sees it (arming a cell,
// landing it, reverting a press, arming fills), the audition notes of the
// strip rows and the edit window, the computer keyboard's piano keys, and
// collecting finished takes.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/SampleData.h"

namespace
{
constexpr int kNoKey = 127;

bool postNote (kobu::PlayerState& ps, uint8_t kind, int note, float velocity)
{
    kobu::StripCommand c;
    c.kind = kind;
    c.pitch = (float) note;
    c.velocity = velocity;
    return ps.commands.tryPush (c);
}
} // namespace

// ---- auditions -------------------------------------------------------------------

bool MainComponent::auditionNoteOn (int slot, int player, int note, float velocity)
{
    if (slot < 0 || slot >= kAuditionSlots || player < 0 || player >= kPlayers)
        return false;
    auditionNoteOff (slot);
    if (auditions[(size_t) slot].player >= 0)
        return false; // the old note could not be released yet
    if (! postNote (engine.strip (player), kobu::StripCommand::NoteOn, note, velocity))
        return false;
    auditions[(size_t) slot] = { player, note, false };
    return true;
}

void MainComponent::auditionNoteOff (int slot)
{
    if (slot < 0 || slot >= kAuditionSlots)
        return;
    auto& a = auditions[(size_t) slot];
    if (a.player < 0)
        return;
    if (postNote (engine.strip (a.player), kobu::StripCommand::NoteOff, a.note, 0.0f))
        a = {};
    else
        a.releasePending = true;
}

void MainComponent::releaseAuditionNotes()
{
    for (int slot = 0; slot < kAuditionSlots; ++slot)
        auditionNoteOff (slot);
}

// ---- the computer keyboard ----------------------------------------------------------

void MainComponent::pianoKeyDown (int key, int offset, float velocity)
{
    if (key < 0 || key >= (int) keyNotes.size() || keyNotes[(size_t) key] != kNoKey || midiRouter == nullptr)
        return; // a key repeat plays no second note
    const int note = juce::jlimit (0, kNoKey - 1, offset + 60);
    keyNotes[(size_t) key] = note;
    midiRouter->keyNoteOn (note - 60, velocity);
}

void MainComponent::pianoKeyUp (int key)
{
    if (key < 0 || key >= (int) keyNotes.size() || keyNotes[(size_t) key] == kNoKey)
        return;
    const int note = keyNotes[(size_t) key];
    keyNotes[(size_t) key] = kNoKey;
    if (midiRouter != nullptr)
        midiRouter->keyNoteOff (note - 60);
}

void MainComponent::releaseAllKeys()
{
    for (int key = 0; key < (int) keyNotes.size(); ++key)
        pianoKeyUp (key);
}

bool MainComponent::anyPianoKeyHeld() const noexcept
{
    return std::any_of (keyNotes.begin(), keyNotes.end(), [] (int n) { return n != kNoKey; });
}

// ---- scene launches -------------------------------------------------------------------

void MainComponent::armCell (int row, int col, const kobu::SceneCell& cell, kobu::SceneScope scope, int64_t bar)
{
    launch.armedRow = row;
    launch.armedCol = col;
    launch.armedScope = scope;
    launch.armedBar = bar;
    if (&cell != &armedCell)
        armedCell = cell;
    auto option = kobu::optionFromCell (cell, captureSession(), {}, {}, (int) scope, nullptr);
    if (option == nullptr)
        return;
    option->launchBar = bar;
    if (! engine.pushOption (std::move (option)))
        kobu::diagLog ("scenes: the launch ring is full, the cell was not armed for bar " + juce::String (bar));
}

void MainComponent::landCell (const kobu::SceneCell& cell, kobu::SceneScope scope)
{
    ++landings;
    // The engine plays the cell's notes from its snapshot; the strips show them.
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    for (size_t i = 0; i < n; ++i)
        if (cell.running[i])
            stripNotes[i] = cell.session.players[i].notes;
    for (auto& strip : strips)
        strip->refresh();
    kobu::diagLog ("scenes: landed " + juce::String (cell.name.empty() ? "a cell" : cell.name)
                   + (scope == kobu::ScopePlayersOnly ? " (players only)" : ""));
}

void MainComponent::revertPress()
{
    launch.revertPending = false;
    kobu::diagLog ("scenes: reverted to the moment before the press");
}

void MainComponent::armFillAt (int64_t bar)
{
    for (int p = 0; p < kPlayers; ++p)
        engine.strip (p).fillBar.store (bar);
    if (launch.fillBars[0] != bar)
        launch.fillBars = { bar, launch.fillBars[0] };
}

// ---- takes and retired objects --------------------------------------------------------------

void MainComponent::pollAudioTake()
{
    if (! rig.takeRecorder.isReady())
        return;
    const int frames = rig.takeRecorder.takeAudio (takeLeft, takeRight);
    if (frames <= 0)
        return;
    // Writing takes to files comes with the strip takes; until then the
    // take is logged and let go, so the recorder is free for the next one.
    kobu::diagLog ("take: strip " + juce::String (rig.takeRecorder.listenChannel() + 1) + ", "
                   + juce::String (frames) + " frames recorded");
}

void MainComponent::pollMidiTake()
{
    auto& recorder = rig.noteRecorder;
    recorder.process (transport);
    const int strip = recorder.strip.load();
    const int state = recorder.state();
    if (state != noteTakeState)
    {
        if (state == kobu::NoteRecorder::Recording && strip >= 0 && strip < kPlayers && recorder.clearsOnStart())
            setPlayerNotes (strip, {});
        noteTakeState = state;
    }
    noteTakeChanges = recorder.changes();
    if (! recorder.isReady())
        return;
    std::vector<kobu::Note> notes;
    if (recorder.takeNotes (notes) > 0 && strip >= 0 && strip < kPlayers)
    {
        setPlayerNotes (strip, std::move (notes));
        kobu::diagLog ("take: strip " + juce::String (strip + 1) + " notes become its part");
    }
}

// ---- the scenes panel and presses from the pad grid -------------------------------------

void MainComponent::buildScenesPanel()
{
    // The drawer that shows it opens later; the MIDI pad window lives in it.
    scenesPanel = std::make_unique<kobu::ui::ScenesPanel>();
    addChildComponent (*scenesPanel);
}

void MainComponent::launchCell (int row, int col, kobu::SceneScope scope)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used)
        return;
    const int64_t bar = transport.isPlaying()
                            ? (int64_t) std::floor (transport.beatAt (transport.getPosition()) / 4.0) + 1
                            : 0;
    armCell (row, col, *cell, scope, bar);
}

void MainComponent::snapToCell (int row, int col)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr)
        return;
    cell->used = true;
    cell->session = captureSession();
    const size_t n = std::min<size_t> ((size_t) kobu::SceneCell::kStrips, cell->session.players.size());
    for (size_t i = 0; i < n; ++i)
    {
        cell->running[i] = cell->session.players[i].hasSound();
        cell->silent[i] = false;
    }
    sceneGrid.cellId (row, col);
    kobu::diagLog ("scenes: the moment stored in row " + juce::String (row + 1) + ", column " + juce::String (col + 1));
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
}
