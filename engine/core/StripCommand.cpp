/*
 * Translates strip commands into instrument events, sorts such events by offset, and carries
 * commands through a fixed lock-free ring. Each cell's sequence number says whether it is free or
 * filled for a given position. Several threads may push, since positions are claimed by
 * compare-exchange, but only one may pop at a time, because the read counter moves by a plain
 * store.
 */
#include "kobu/EventQueue.h"
#include "kobu/StripCommand.h"

#include <cmath>

namespace kobu
{
bool toInstrumentEvent (const StripCommand& c, InstrumentEvent& out) noexcept
{
    switch (c.kind)
    {
        case StripCommand::Release: out.kind = InstrumentEvent::Release; break;
        case StripCommand::Stop: out.kind = InstrumentEvent::Stop; break;
        case StripCommand::NoteOn: out.kind = InstrumentEvent::NoteOn; break;
        case StripCommand::NoteOff: out.kind = InstrumentEvent::NoteOff; break;
        // Any other kind, Start for one, is refused with out left untouched.
        default: return false;
    }
    out.offset = c.offset;
    // Rounds to the nearest whole pitch, halves away from zero: 60.5 becomes 61.
    out.pitch = (int32_t) std::lround (c.pitch);
    out.velocity = c.velocity;
    out.noteSlot = c.noteSlot;
    return true;
}

void sortInstrumentEvents (InstrumentEvent* events, int count) noexcept
{
    // Insertion sort: stable, in place, and the lists are short.
    for (int i = 1; i < count; ++i)
    {
        const InstrumentEvent e = events[i];
        int j = i - 1;
        // At equal offsets the lower kind value goes first, so the enum's order decides what
        // happens first.
        while (j >= 0 && (events[j].offset > e.offset
                          || (events[j].offset == e.offset && events[j].kind > e.kind)))
        {
            events[j + 1] = events[j];
            --j;
        }
        events[j + 1] = e;
    }
}

EventQueue::EventQueue() noexcept
{
    for (int i = 0; i < kCells; ++i)
        cells[i].sequence.store ((uint64_t) i, std::memory_order_relaxed);
}

bool EventQueue::tryPush (const StripCommand& command) noexcept
{
    uint64_t w = writeCounter.load (std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = cells[w % kCells];
        const uint64_t seq = cell.sequence.load (std::memory_order_acquire);
        if (seq == w)
        {
            if (writeCounter.compare_exchange_weak (w, w + 1, std::memory_order_relaxed))
            {
                cell.command = command;
                // Publishes the command; until this store the consumer stops at this cell, even if
                // later ones are filled.
                cell.sequence.store (w + 1, std::memory_order_release);
                return true;
            }
        }
        else if ((int64_t) (seq - w) < 0)
        {
            return false; // full: the cell still holds the command of w - 64
        }
        else
        {
            w = writeCounter.load (std::memory_order_relaxed);
        }
    }
}

bool EventQueue::hasReady() const noexcept
{
    const uint64_t r = readCounter.load (std::memory_order_relaxed);
    return cells[r % kCells].sequence.load (std::memory_order_acquire) == r + 1;
}

bool EventQueue::tryPop (StripCommand& out) noexcept
{
    const uint64_t r = readCounter.load (std::memory_order_relaxed);
    Cell& cell = cells[r % kCells];
    if (cell.sequence.load (std::memory_order_acquire) != r + 1)
        return false;
    out = cell.command;
    // Frees the cell for the next lap: with 64 cells, popping position 3 stores 67, which the push
    // at 67 expects.
    cell.sequence.store (r + kCells, std::memory_order_release);
    readCounter.store (r + 1, std::memory_order_relaxed);
    return true;
}
} // namespace kobu
