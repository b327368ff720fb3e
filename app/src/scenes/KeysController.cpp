// The computer keyboard's piano keys and octave, the held number keys and
// the audition notes of the strip rows and the edit window.

#include "scenes/KeysController.h"

#include "kobu/ui/MidiRouter.h"

#include <algorithm>
#include <optional>

namespace kobu::ui
{
namespace
{
// Returns false when the player's queue takes no more. Callers decide from that whether their slot
// changes, so a note-off that was refused is not forgotten.
bool postNote (PlayerState& ps, uint8_t kind, int note, float velocity)
{
    StripCommand c;
    c.kind = kind;
    c.pitch = (float) note;
    c.velocity = velocity;
    return ps.commands.tryPush (c);
}
} // namespace

KeysController::KeysController (Rig& rig, MidiController& midi, Host& h, Port p)
    : engine (rig.engine), midiControl (midi), host (h), port (std::move (p))
{
    // The member's own initialiser leaves zeros, and 0 is a note a key can hold, so the array is
    // filled with 127 before the first key event.
    keyNotes.fill (kNoKey);
}

// ---- auditions -------------------------------------------------------------------

bool KeysController::auditionNoteOn (int slot, int player, int note, float velocity)
{
    // Both ranges are checked before the slot is touched, so a refused slot or player leaves a
    // sounding audition alone.
    if (slot < 0 || slot >= kAuditionSlots || player < 0 || player >= kPlayers)
        return false;
    auditionNoteOff (slot);
    // A refused note-off leaves player set. Overwriting the slot here would lose the pitch that
    // still has to be released.
    if (auditions[(size_t) slot].player >= 0)
        return false; // the old note could not be released yet
    if (! postNote (engine.strip (player), StripCommand::NoteOn, note, velocity))
        return false;
    // Written after the post succeeds. If the post fails, the slot stays empty, although the note
    // it held before has already been ended.
    auditions[(size_t) slot] = { player, note, false };
    return true;
}

void KeysController::auditionNoteOff (int slot)
{
    if (slot < 0 || slot >= kAuditionSlots)
        return;
    auto& a = auditions[(size_t) slot];
    if (a.player < 0)
        return;
    if (postNote (engine.strip (a.player), StripCommand::NoteOff, a.note, 0.0f))
        a = {};
    else
        a.releasePending = true;
}

void KeysController::releaseAuditionNotes()
{
    for (int slot = 0; slot < kAuditionSlots; ++slot)
        auditionNoteOff (slot);
}

void KeysController::tick()
{
    // The button is asked of the X server only while a slot holds a note: at
    // rest the tick sends the server nothing.
    std::optional<bool> buttonDown;
    for (int slot = 0; slot < kAuditionSlots; ++slot)
        if (const auto& a = auditions[(size_t) slot]; a.player >= 0)
        {
            // A pending release goes out whatever the mouse does, so it asks nothing. The first
            // slot that does ask fills the optional, and the later slots of this tick reuse the
            // answer.
            if (! a.releasePending && ! buttonDown)
                buttonDown = host.mouseButtonDown();
            if (a.releasePending || ! *buttonDown)
                auditionNoteOff (slot);
        }
}

// ---- the piano keys ----------------------------------------------------------------

void KeysController::pianoKeyDown (int key, int offset, float velocity)
{
    if (key < 0 || key >= (int) keyNotes.size() || keyNotes[(size_t) key] != kNoKey || midiControl.router() == nullptr)
        return; // a key repeat plays no second note
    // Held notes run 0 to 126 because 127 marks a silent key. Offset -12 is stored as 48 and sent
    // as -12; offset 70 gives 130, is stored as 126 and sent as 66.
    const int note = juce::jlimit (0, kNoKey - 1, offset + 60);
    keyNotes[(size_t) key] = note;
    midiControl.router()->keyNoteOn (note - 60, velocity);
}

void KeysController::pianoKeyUp (int key)
{
    if (key < 0 || key >= (int) keyNotes.size() || keyNotes[(size_t) key] == kNoKey)
        return;
    const int note = keyNotes[(size_t) key];
    // Cleared before the router is looked at, so the key can sound again later even if no router
    // is there to take the note-off.
    keyNotes[(size_t) key] = kNoKey;
    if (midiControl.router() != nullptr)
        midiControl.router()->keyNoteOff (note - 60);
}

void KeysController::releaseAllKeys()
{
    for (int key = 0; key < (int) keyNotes.size(); ++key)
        pianoKeyUp (key);
}

bool KeysController::anyPianoKeyHeld() const noexcept
{
    return std::any_of (keyNotes.begin(), keyNotes.end(), [] (int n) { return n != kNoKey; });
}

bool KeysController::releaseKeysUp (const std::function<bool (int keyCode)>& down)
{
    bool released = false;
    // The index is the key code itself, and `down` is asked just about keys that hold a note.
    for (int code = 0; code < (int)keyNotes.size (); ++code)
        if (keyNotes[(size_t)code] != kNoKey && !down (code))
        {
            pianoKeyUp (code);
            released = true;
        }
    return released;
}

int KeysController::keyToSemitone (int keyCode) noexcept
{
    // A character's index is its semitone: A is 0, K is 12 and the semicolon is 16.
    static constexpr char kKeys[] = "AWSEDFTGYHUJKOLP;";
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode = keyCode - 'a' + 'A';
    for (int i = 0; kKeys[i] != 0; ++i)
        if (kKeys[i] == keyCode)
            return i;
    return kNoKey;
}

void KeysController::setOctave (int octave)
{
    // Sounding keys are left alone, since pianoKeyUp uses the stored note. The port is told even
    // when clamping changes nothing.
    keysOctave = juce::jlimit (-3, 1, octave);
    port.showOctave (keysOctave);
}

// ---- the number keys ----------------------------------------------------------------

bool KeysController::anyStripKeyHeld() const noexcept
{
    return std::any_of (held.screenKeys.begin(), held.screenKeys.end(), [] (bool down) { return down; });
}

bool KeysController::anyKeyHeld() const noexcept
{
    return anyPianoKeyHeld() || anyStripKeyHeld() || held.heldKey >= 0 || held.latch || held.shiftOctave
        || held.fillKey || held.spaceHeld || held.recordKeyHeld;
}
} // namespace kobu::ui
