// MainComponent: the computer keyboard as a piano and a remote. Seventeen
// letter keys play the selected player, Z and X move their octave, the
// number keys pick players of the screen and act on them with the space bar,
// R takes on the selected strip, and a few Ctrl keys reach the project.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

#include <algorithm>

namespace
{
// Marks a key without a note. It can't be mistaken for a real result, since the letter keys count
// from 0 to 16.
constexpr int kNoKey = 127;
// Bounds of a note as an offset from MIDI note 60, which pianoKeyDown adds: -36 to 36 become 24 to
// 96.
constexpr int kLowestNote = -36;
constexpr int kHighestNote = 36;
constexpr float kKeyVelocity = 0.8f;

/** Letter keys count in upper case, whatever the system reports. */
int keyCodeOf (const juce::KeyPress& key)
{
    const int code = key.getKeyCode ();
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

// Turns '1' to '8' into the positions 0 to 7; other codes give -1, which callers must check before
// using it as an index.
int numberKeyIndex (int code) { return code >= '1' && code <= '8' ? code - '1' : -1; }
} // namespace

int MainComponent::keyToSemitone (int keyCode) noexcept
{
    // The position in this string is the semitone, so the order matters: A is 0, W is 1, K is 12
    // and the semicolon is 16. The loop stops at the closing zero.
    static constexpr char kKeys[] = "AWSEDFTGYHUJKOLP;";
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode = keyCode - 'a' + 'A';
    for (int i = 0; kKeys[i] != 0; ++i)
        if (kKeys[i] == keyCode)
            return i;
    return kNoKey;
}

void MainComponent::setOctave (int octave)
{
    // The limits keep the letter keys inside the note range: A at octave -3 gives -36, the
    // semicolon at octave 1 gives 16 + 12 = 28.
    keysOctave = juce::jlimit (-3, 1, octave);
    masterBar->setOctave (keysOctave);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const int code = keyCodeOf (key);
    const auto mods = key.getModifiers ();
    const bool ctrl = mods.isCtrlDown ();
    // Read before this press is entered below, so the number key branch can tell the first key
    // held from later ones.
    const bool numbersHeld = anyStripKeyHeld ();

    if (code == juce::KeyPress::spaceKey)
    {
        if (held.spaceHeld)
            return true; // no repeat
        held.spaceHeld = true;
        if (!numbersHeld)
        {
            if (transport.isPlaying ())
                kobu::diagLog ("transport: stopped by the space bar");
            transport.setPlaying (!transport.isPlaying ());
            return true;
        }
        // Tells keyStateChanged that the held numbers were used for an action, so letting them go
        // doesn't also move the selection.
        held.latch = true;
        // Must be read before the transport is started, because the requests below depend on
        // whether it was running when the space bar went down.
        const bool wasRunning = transport.isPlaying ();
        if (!wasRunning)
            transport.setPlaying (true);
        for (int k = 0; k < kRows; ++k)
        {
            const int p = focus.screen * kRows + k;
            if (!held.screenKeys[(size_t)k] || p >= kPlayers)
                continue;
            auto& player = engine.strip (p);
            const bool plays = player.clipState.load () != 0;
            // From a stopped transport, players already marked as playing get no request. With the
            // transport running each held player is switched over: 2 goes to one that plays, 1 to
            // one that doesn't.
            if (!wasRunning && !plays)
                player.launchRequest.store (1);
            else if (wasRunning)
                player.launchRequest.store (plays ? 2 : 1);
        }
        return true;
    }

    if (!ctrl && (code == 'Z' || code == 'X'))
    {
        setOctave (keysOctave + (code == 'Z' ? -1 : 1));
        return true;
    }

    if (code == 'R' && !mods.isAnyModifierKeyDown ())
    {
        if (!held.recordKeyHeld)
        {
            held.recordKeyHeld = true;
            const int row = juce::jlimit (0, kRows - 1, focus.row);
            kobu::diagLog ("record: R on player " + juce::String (focus.screen * kRows + row + 1));
            toggleStripTake (row);
        }
        return true;
    }

    // Comes before the number and piano keys because they share codes: 1 to 3 also pick players,
    // and S and A also play notes.
    if (ctrl)
    {
        if (code >= '1' && code <= '3')
        {
            closeMixer ();
            masterBar->setScreen (code - '1');
            return true;
        }
        if (code == 'N')
        {
            projectControl.newProject ();
            return true;
        }
        if (code == 'S')
        {
            projectControl.saveProject ({});
            return true;
        }
        if (code == 'A')
        {
            // The edit window's roll takes the keys when it shows the
            // selected row; otherwise the row's own roll selects its notes.
            if (focus.editChannel == focus.row && editWindow->isVisible () && editWindow->view () == 1)
                editWindow->grabKeyboardFocus ();
            else if (auto* roll = strips[(size_t)focus.row]->pianoRoll ();
                     roll != nullptr && strips[(size_t)focus.row]->isRollShown () && roll->isShowing ())
            {
                roll->selectAll ();
                roll->grabKeyboardFocus ();
            }
            return true;
        }
    }

    if (const int k = numberKeyIndex (code); k >= 0 && !mods.isAnyModifierKeyDown ())
    {
        // Only the first number of a group is remembered, as that one is selected on release.
        // Repeats and further numbers leave it alone.
        if (!numbersHeld)
            held.heldKey = k;
        held.screenKeys[(size_t)k] = true;
        return true;
    }

    const int semitone = keyToSemitone (code);
    if (semitone == kNoKey)
        return false;
    if (ctrl)
        return true; // a piano key with Ctrl plays nothing
    // A KIT player takes pads: the octave would move them off the kit.
    const int player = focus.screen * kRows + focus.row;
    // The index is checked first, so a position past the last player never reaches engine.strip.
    const bool kit = player < kPlayers && engine.strip (player).mode.load () == kobu::ModeKit;
    const int note = semitone + (kit ? 0 : 12 * keysOctave);
    // The key code goes along with the note because pianoKeyDown files the note under it, which
    // lets the release find it again.
    if (note >= kLowestNote && note <= kHighestNote)
        pianoKeyDown (code, note, kKeyVelocity);
    return true;
}

bool MainComponent::keyStateChanged (bool isKeyDown)
{
    if (isKeyDown)
        return false; // keyPressed has it
    // The host's own key lookup is used when one is set, which lets a test decide what is down;
    // otherwise JUCE is asked.
    const auto down = [this] (int code)
    { return host.keyDown ? host.keyDown (code) : juce::KeyPress::isKeyCurrentlyDown (code); };

    if (!down (juce::KeyPress::spaceKey))
        held.spaceHeld = false;
    if (!down ('R') && !down ('r'))
        held.recordKeyHeld = false;

    if (anyStripKeyHeld ())
    {
        bool anyDown = false;
        for (int code = '1'; code <= '8'; ++code)
            anyDown = anyDown || down (code);
        // Nothing is decided until the last number is up. With 3 and then 6 pressed, letting go of
        // 6 changes nothing, and letting go of 3 selects index 2.
        if (!anyDown)
        {
            // Both values are copied out first, because the lines below reset them.
            const bool used = held.latch;
            const int first = held.heldKey;
            held.screenKeys.fill (false);
            held.heldKey = -1;
            held.latch = held.spaceHeld = held.recordKeyHeld = false;
            if (!used && first >= 0)
                setScreenPosition (first);
        }
    }

    bool released = false;
    for (int code = 0; code < (int)keyNotes.size (); ++code)
        if (keyNotes[(size_t)code] != kNoKey && !down (code))
        {
            // Ends the note stored at the press, not one worked out anew. If A began at octave 0
            // and Z was pressed meanwhile, offset 0 is still the one released.
            pianoKeyUp (code);
            released = true;
        }
    return released;
}

// ---- player and tempo drags ------------------------------------------------------------

namespace
{
bool dragsPlayerOrTempo (const juce::var& description)
{
    // A player index below 0 or a tempo of 0 means the drag carries no such thing.
    return kobu::ui::ScenesPanel::draggedPlayer (description) >= 0
           || kobu::ui::ScenesPanel::draggedBpm (description) > 0.0;
}
} // namespace

void MainComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (scenesPanel == nullptr || ! dragsPlayerOrTempo (details.description))
        return;
    scenesPanel->setExternalDrag (true);
    // Cleared at each start, so a drop from an earlier drag can't keep the panel open after this
    // one.
    droppedOnPanel = false;
    if (! scenesPanel->isVisible())
    {
        // Remembers that the drag opened the panel. One that was already open doesn't set this and
        // so stays open at the end.
        panelOpenedForDrag = true;
        toggleScenesPanel();
    }
}

void MainComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (scenesPanel == nullptr || ! dragsPlayerOrTempo (details.description))
        return;
    scenesPanel->setExternalDrag (false);
    if (panelOpenedForDrag && ! droppedOnPanel && scenesPanel->isVisible())
        toggleScenesPanel();
    panelOpenedForDrag = false;
}
