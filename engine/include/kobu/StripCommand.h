#pragma once

#include <algorithm>
#include <cstdint>

namespace kobu
{
/** One entry of a strip's command queue: what any thread asks of a strip's
    sound engines. Fields a sender leaves unset are zero. */
struct StripCommand
{
    enum Kind : uint8_t { Start = 0, Release = 1, Stop = 2, NoteOn = 3, NoteOff = 4 };

    uint8_t kind = Start;
    int32_t offset = 0;          ///< frame in the block (clamped to 0..block length)
    float startFraction = 0.0f;  ///< NoteOn: start point as a fraction of the sample
    float pitch = 0.0f;          ///< semitones; SLICE: slice index; KIT: pad index
    float velocity = 0.0f;       ///< NoteOn: used clamped to 0..1
    double anchorBeat = 0.0;     ///< Start: transport beat of the launch
    uint8_t fresh = 0;           ///< NoteOn: take a provisioned stretcher
    int32_t latencyFrames = 0;   ///< NoteOn with fresh: latency to compensate
    uint8_t noteSlot = 0;        ///< NoteOn: play on stretcher slot 1
};

/** One entry of a strip's per-block instrument event list, read by the synth
    and the kit engine. */
struct InstrumentEvent
{
    enum Kind : uint8_t { NoteOff = 0, Release = 1, Stop = 2, NoteOn = 3 };

    int32_t offset = 0;
    uint8_t kind = NoteOn;
    int32_t pitch = 0;       ///< semitone offset (synth) or pad 0..7 (kit)
    float velocity = 1.0f;   ///< 0..1
    uint8_t noteSlot = 0;    ///< copied from a command; 0 for scheduled notes
    uint8_t live = 0;        ///< 1 for a note played live (from the command queue)
};

/** A strip's instrument events of one block: at most 128; later ones are
    dropped. Audio thread only. */
struct InstrumentEventList
{
    static constexpr int kCapacity = 128;

    InstrumentEvent events[kCapacity];
    int32_t count = 0;

    /** False (and nothing stored) when the list is full. */
    bool add (const InstrumentEvent& e) noexcept
    {
        if (count >= kCapacity)
            return false;
        events[count++] = e;
        return true;
    }

    void clear() noexcept { count = 0; }
};

/** Turns a queued command into an instrument event: Start has none; Release
    stays 1, Stop 2, NoteOn 3 and NoteOff becomes 0; the pitch is rounded half
    away from zero. Returns false for commands that make no event. */
bool toInstrumentEvent (const StripCommand& c, InstrumentEvent& out) noexcept;

/** Stable sort of a block's events by offset, then kind: NoteOff before
    Release before Stop before NoteOn. No allocation. */
void sortInstrumentEvents (InstrumentEvent* events, int count) noexcept;
} // namespace kobu
