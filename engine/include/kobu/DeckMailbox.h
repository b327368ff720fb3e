#pragma once

#include "kobu/SpscRing.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace kobu
{
struct SampleData;

/** One loaded track on its way to a strip's deck. Built by pushTrackLoad on
    the message thread, owned by the deck while it plays, and handed back
    through the mailbox's return ring so its samples are released off the
    audio thread. */
struct DeckTrack
{
    std::shared_ptr<const SampleData> sample; ///< never null, frame count above 0
    double bpm = 0.0; ///< grid tempo; 0 or less: no grid
    double firstBeatSec = 0.0; ///< time of the first downbeat ("the 1")
    int32_t startBar = 0; ///< bar of the start point
    double startSec = 0.0; ///< start point in seconds, used without a grid
};

using DeckTrackPtr = std::unique_ptr<DeckTrack>;

/** One deck command, copied by value through the mailbox. Producers zero
    every field the kind does not use. */
struct DeckCommand
{
    enum Kind : uint8_t
    {
        SetGrid = 0,
        JumpToBar = 1,
        SetCueTime = 2,
        Eject = 3,
        SetLaunch = 4,
        JumpBars = 5,
        LoopSet = 6,
        LoopHalve = 7,
        LoopDouble = 8,
        LoopExit = 9,
        CueDown = 10,
        CueUp = 11,
        RestoreCue = 12,
        LaunchBar = 13,
    };
    static constexpr uint8_t kLastKind = LaunchBar;

    uint8_t kind = SetGrid;
    double bpm = 0.0; ///< SetGrid: tempo
    double firstBeatSec = 0.0; ///< SetGrid: time of the first downbeat
    int32_t bar = 0; ///< JumpToBar, LaunchBar: bar index; JumpBars: signed count
    double value = 0.0; ///< SetCueTime: seconds; LoopSet: bars; RestoreCue: CUE beat or NaN
    int32_t grid = 0; ///< SetLaunch: a ui::deck::Launch
    double loopBars = 0.0; ///< RestoreCue: the CUE's loop in bars, 0 or less for none
};

/** What a deck is doing, as the interface reads it. A reader starts from
    these defaults (the fresh record) and keeps them when no stable snapshot
    could be read. */
struct DeckStatus
{
    static constexpr int32_t kNoBar = std::numeric_limits<int32_t>::min();

    /** `waiting` values: what waits for its moment. */
    enum Waiting : int32_t
    {
        WaitNothing = 0,
        WaitBarJump = 1, ///< a jump to a bar
        WaitBarsJump = 2, ///< a jump by bars
        WaitLoopAhead = 3, ///< a planned loop whose start lies ahead
        WaitLoopExit = 4, ///< a loop exit at the end of the current pass
        WaitStoppedLoop = 5, ///< a loop set on a stopped deck
        WaitLoopArmed = 6, ///< a loop accepted on a playing deck, not planned yet
    };

    bool loaded = false;
    bool playing = false;
    int32_t state = 0; ///< the deck player's State
    double timeSec = 0.0; ///< play position in track seconds (the start point when silent)
    double beat = std::numeric_limits<double>::quiet_NaN(); ///< NaN without a grid
    int32_t bar = kNoBar; ///< floor(beat / 4)
    double rate = 1.0; ///< rate of the playing voice; 0 when none plays
    int32_t waitingBar = kNoBar;
    int32_t waiting = WaitNothing;
    int32_t launchGrid = 0; ///< a ui::deck::Launch
    bool loopOn = false;
    double loopStartBar = std::numeric_limits<double>::quiet_NaN();
    double loopEndBar = std::numeric_limits<double>::quiet_NaN();
    int32_t startBar = 0;
    double startBeat = std::numeric_limits<double>::quiet_NaN();
    double cueBeat = std::numeric_limits<double>::quiet_NaN();
    double cueSec = 0.0;
    bool cueSet = false;
    double cueLoopBars = 0.0;
    bool cueHeld = false;
    int64_t endSample = 0; ///< transport sample at the end of the block described
    int32_t version = 0; ///< filled by the reader: snapshots published so far
};

/** A strip's hand-over area for its deck player: new tracks and deck commands
    in, dropped tracks out, and the published status.

        // message thread                       // audio thread (the deck)
        ps.postDeckPadPress (3);                DeckCommand c;
        pushTrackLoad (ps.deck.trackRing, ...); while (deck.commandRing.pop (c)) apply (c);
        auto s = ps.readDeckStatus();           ... deck.publish (status);

    The status is a sequence lock: the audio thread makes `statusSeq` odd,
    writes the record and makes it even again; a reader accepts a copy only
    when it saw the same even number before and after. */
struct DeckMailbox
{
    static constexpr int kReadTries = 64;

    SpscRing<DeckTrackPtr, 4> trackRing; ///< message thread to audio thread
    SpscRing<DeckTrackPtr, 8> retiredTracks; ///< audio thread to message thread
    SpscRing<DeckCommand, 32> commandRing; ///< message thread to audio thread

    /** The deck holds a track; written by the audio thread when it takes a
        track or none. A stale read only delays a decision by a block. */
    std::atomic<bool> hasTrack { false };

    std::atomic<int32_t> statusSeq { 0 };

    /** The published record, kept as relaxed atomic words so a reader racing
        the writer copies garbage at worst, never undefined behaviour; the
        sequence number tells it to throw such a copy away. */
    struct StatusCells
    {
        static_assert (std::is_trivially_copyable_v<DeckStatus>);
        static constexpr int kWords = (int) ((sizeof (DeckStatus) + 7) / 8);
        std::atomic<uint64_t> words[kWords] {};
    };
    StatusCells status;

    /** Audio thread only: publishes one snapshot under the sequence number. */
    void publish (const DeckStatus& s) noexcept;

    /** Any thread but the writer: the newest stable snapshot with its
        version, or the fresh record (version 0) after kReadTries failed tries. */
    DeckStatus read() const noexcept;

    /** Message thread: false, and the command lost, when 31 commands wait. */
    bool post (const DeckCommand& c) noexcept { return commandRing.push (c); }
};
} // namespace kobu
