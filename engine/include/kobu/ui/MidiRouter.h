#pragma once

#include <atomic>
#include <cstdint>

namespace kobu
{
class Engine;
class NoteRecorder;
class Transport;
} // namespace kobu

namespace kobu::ui
{
/** Plays strips from MIDI notes: every note becomes a command in the strip's
    queue. Opens no device until the MIDI settings are applied. Called from
    the MIDI input thread and from the message thread (computer keyboard). */
class MidiRouter
{
public:
    MidiRouter (Transport& transport, Engine& engine, NoteRecorder& recorder) noexcept;
    ~MidiRouter();

    /** Strips 0..23 only; a KIT strip takes pads, other notes are dropped. */
    void noteOn (int strip, int pitchOffset, float velocity) noexcept;
    void noteOff (int strip, int pitchOffset) noexcept;

    /** On a KIT strip turns the note (offset from middle C) into a pad 0..7;
        false when the note is no pad. Other strips pass unchanged. */
    bool kitPadForNote (int strip, int& offset) const noexcept;

    /** Audio thread, once per block after the engine render: the MIDI clock
        ticks that fall into the block. Nothing while sending clock is off. */
    void scheduleClockOut (int64_t blockStart, int frames, double deviceRate) noexcept;

    void setClockOut (bool send) noexcept { clockOut.store (send); }
    void setFollowClock (bool follow) noexcept;

private:
    Transport& transport;
    Engine& engine;
    NoteRecorder& recorder;
    std::atomic<bool> clockOut { false };
    std::atomic<bool> followClock { false };
};
} // namespace kobu::ui
