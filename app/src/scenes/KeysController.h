#pragma once

// The computer keyboard's notes and the auditions beside the window: the
// piano keys sounding on the keyboard player through the MIDI router (each
// key remembers the note it started, so an octave change never strands one),
// their octave, the number keys held to pick strips, and the nine audition
// slots of the strip rows and the edit window, whose releases a full command
// queue holds back until the tick hands them over. The window reads the keys
// as the system reports them and calls it; the octave is shown through its
// Port.

#include "common/Focus.h"
#include "common/Host.h"
#include "midi/MidiController.h"

#include "kobu/Engine.h"
#include "kobu/Rig.h"

#include <array>
#include <functional>

namespace kobu::ui
{
class KeysController final
{
public:
    static constexpr int kRows = Focus::kRows;
    static constexpr int kPlayers = Engine::kStrips;
    /** What a key that sounds nothing holds, and keyToSemitone's answer for no piano key. */
    static constexpr int kNoKey = 127;

    struct Port
    {
        /** The octave the piano keys play in, shown on the master bar. */
        std::function<void (int octave)> showOctave;
    };

    KeysController (Rig& rig, MidiController& midi, Host& host, Port port);

    // ---- auditions -------------------------------------------------------------------
    /** Nine audition slots: one per strip row and one (slot 8) for the edit
        window. An audition plays a note on a player until it is released. */
    static constexpr int kAuditionSlots = 9;
    struct AuditionSlot
    {
        int player = -1; ///< -1: the slot is empty
        int note = 0;    ///< pitch offset the note was started with
        bool releasePending = false;
    };
    /** Starts a note on the player in the slot (releasing what the slot
        held). False when the player's command queue is full. */
    bool auditionNoteOn (int slot, int player, int note, float velocity);
    /** Posts the slot's note-off; when the queue is full the release stays
        pending and a later tick retries it, otherwise the slot empties. */
    void auditionNoteOff (int slot);
    const AuditionSlot& auditionSlot (int slot) const { return auditions[(size_t) slot]; }
    /** Posts the note-off of all nine slots. */
    void releaseAuditionNotes();
    /** The fast tick's step: a release left pending, and every audition
        once no mouse button holds it, is posted again. */
    void tick();

    // ---- the piano keys ----------------------------------------------------------------
    /** A computer-keyboard piano key goes down or up (key 0..127, the note
        as an offset from middle C). */
    void pianoKeyDown (int key, int offset, float velocity);
    void pianoKeyUp (int key);
    /** Releases every held computer-keyboard note. */
    void releaseAllKeys();
    bool anyPianoKeyHeld() const noexcept;
    /** Releases the note of every sounding key that `down` says is up; true
        when one was released. */
    bool releaseKeysUp (const std::function<bool (int keyCode)>& down);
    /** The piano key's semitone 0..16 (A W S E D F T G Y H U J K O L P ;),
        127 for any other key; letters in either case. */
    static int keyToSemitone (int keyCode) noexcept;
    /** The piano keys' octave, clamped to -3..1 and shown on the master bar. */
    void setOctave (int octave);
    int keyboardOctave() const noexcept { return keysOctave; }

    // ---- the number keys ----------------------------------------------------------------
    /** The number keys held to pick strips, the one pressed last and the
        keyboard's modifier flags, cleared together when the keys are let go. */
    struct HeldKeys
    {
        std::array<bool, kRows> screenKeys {};
        int heldKey = -1;  ///< the first number key pressed while none was held, -1 none
        bool latch = false; ///< an action used the held number keys: letting go selects nothing
        bool shiftOctave = false;
        bool fillKey = false;
        bool spaceHeld = false;     ///< the space bar went down and has not come up
        bool recordKeyHeld = false; ///< R went down and has not come up
    };
    HeldKeys& heldKeys() noexcept { return held; }
    /** Any strip row's digit key is held. */
    bool anyStripKeyHeld() const noexcept;
    /** Any key the keyboard's release would let go of is held, or a held
        key's state (latch, octave shift, fill) is set. */
    bool anyKeyHeld() const noexcept;

private:
    Engine& engine;
    MidiController& midiControl;
    Host& host;
    Port port;
    std::array<int, 128> keyNotes {};
    int keysOctave = 0;
    std::array<AuditionSlot, kAuditionSlots> auditions {};
    HeldKeys held;
};
} // namespace kobu::ui
