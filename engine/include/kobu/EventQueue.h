#pragma once

#include "kobu/StripCommand.h"

#include <atomic>
#include <cstdint>

namespace kobu
{
/** A strip's bounded multi-producer, single-consumer command queue of 64
    cells (Vyukov's bounded queue): any thread may push; only the audio
    thread pops. A push into a full queue fails at once and never waits.

        // MIDI thread, message thread ...     // audio thread
        StripCommand c; c.kind = ...;          StripCommand c;
        if (! ps.commands.tryPush (c))         while (ps.commands.tryPop (c))
            dropOrRetry();                         apply (c); */
class EventQueue
{
public:
    static constexpr int kCells = 64;

    EventQueue() noexcept;
    EventQueue (const EventQueue&) = delete;
    EventQueue& operator= (const EventQueue&) = delete;

    /** Any thread. False when 64 commands are waiting. */
    bool tryPush (const StripCommand& command) noexcept;

    /** Audio thread only. False when empty. */
    bool tryPop (StripCommand& out) noexcept;

    /** Audio thread only: a command is ready to pop. */
    bool hasReady() const noexcept;

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence { 0 };
        StripCommand command;
    };

    alignas (64) std::atomic<uint64_t> writeCounter { 0 };
    alignas (64) std::atomic<uint64_t> readCounter { 0 };
    alignas (64) Cell cells[kCells];
};
} // namespace kobu
