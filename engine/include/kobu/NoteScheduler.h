#pragma once

#include "kobu/Pattern.h"

#include <cstdint>

namespace kobu
{
struct PlayerState;

/** A note the scheduler has started and not yet ended, in beats of the clip. */
struct SoundingNote
{
    double endBeat = 0.0;
    int32_t pitch = 0;
    double startBeat = 0.0;
};

/** A strip's note scheduling state on the audio thread: its pattern slots,
    loop clock, fill run, pending switch to a re-voiced part and the table of
    sounding notes. Only the audio thread touches it; patterns come in
    through the strip's rings and leave through its return ring. */
struct NoteScheduler
{
    static constexpr int kMaxSounding = 16;

    PatternPtr part, partSpare;
    PatternPtr follow, pending, pendingSpare;
    bool hasPending = false;
    int32_t activeId = -1;
    int32_t pendingId = -1;
    int64_t switchedBar = -1;
    double activeAnchor = 0.0;
    double pendingAnchor = 0.0;
    bool commitRequested = false;
    int64_t commitBar = -1;
    bool deferredSwitch = false;
    double deferredBeat = 0.0;
    PatternPtr fill, fillSpare, pendingFill, pendingFillSpare;
    bool fillPending = false;
    bool fillSwitchDue = false;
    double loopBeat = -1.0;
    double barBeat = -1.0;
    int64_t fillFirstBar = -1;
    int64_t fillLastBar = -1;
    double windowEnd = -1e18;
    bool running = false;
    SoundingNote sounding[kMaxSounding] {};
    int32_t soundingCount = 0;
    double blockBeat = 0.0;
    double blockSamplesPerBeat = 0.0;
    /** The roll loop the part plays in: the strip's written loop, taken at
        a block start only while no part waits in partRing, so a new loop
        never plays with the notes that were sent before it. */
    RollLoop loop;

    /** Stops the clock and forgets sounding notes (without note-offs);
        patterns and fills stay. */
    void reset() noexcept;

    /** Takes what the strip's rings hold: parts, fills, follow parts. */
    void update (PlayerState& ps) noexcept;

    /** A pending follow part takes over now; false when the active one cannot
        be handed back yet. True when nothing is pending. */
    bool commitPending (PlayerState& ps) noexcept;

    /** Hand-overs from a launch lane. */
    void takePart (PlayerState& ps, const PatternPtr& p) noexcept;
    void setFill (PlayerState& ps, const PatternPtr& p) noexcept;
    bool queueFollow (PlayerState& ps, const PatternPtr& p, int32_t id, int64_t bar) noexcept;

    /** Moves the spare slots into the strip's return ring while it has room. */
    void emptySpares (PlayerState& ps) noexcept;

    /** A new note in the table (see the retrigger and overflow rules). */
    void addSounding (double endBeat, int32_t pitch, double startBeat, int offset) noexcept;

    bool fillRunInProgress() const noexcept { return fillFirstBar >= 0; }
};
} // namespace kobu
