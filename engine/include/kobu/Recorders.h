#pragma once

#include "kobu/Note.h"
#include "kobu/Relaxed.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kobu
{
class Transport;

/** Records one channel's live input into a take, from a bar line (after one
    bar of count-in in mode 1) for a number of bars or until stopped, and
    moved by the latency so the take lines up with the bars as they sounded.

    The message thread asks (arm, requestStop, requestReset) through single
    values the audio thread takes by exchange at the start of its next block;
    the audio thread publishes the state, the length and the count-in beat.
    The 60-second buffers are made in prepare, so the audio thread never
    allocates.

        recorder.arm (2, strip, 1);      // message thread: one bar from the next bar line
        recorder.process (...);          // audio thread, every block
        if (recorder.isReady())          // message thread, from its timer
            frames = recorder.takeAudio (left, right); */
class TakeRecorder
{
public:
    static constexpr int kSeconds = 60;

    enum State : int32_t { Idle = 0, Armed = 1, Recording = 2, RecordingToBar = 3 };

    /** The channel 0..55 whose routed input is recorded; 56 or more when
        none. Set by an arm (audio thread); the Rig reads it every block. */
    int listenChannel() const noexcept { return channel; }
    void setListenChannel (int c) noexcept { channel = c; }

    /** Device thread at every device start, no block running: sizes the
        buffers to 60 s at the rate (48000 when not above 0) and asks for a
        reset, so a take in progress is dropped. */
    void prepare (double sampleRate);

    /** Message thread: mode 1 waits one bar of count-in, 2 starts on the next
        bar line; bars 0 records until stopped. Of two arms before a block the
        second wins; a channel below 0 arms nothing. */
    void arm (int mode, int channelToRecord, int bars) noexcept;

    /** Message thread: ends the take now, or with atBar at the next bar line
        while the transport plays. An armed take that has not started is
        cancelled. */
    void requestStop (bool atBar) noexcept;

    /** Message thread: drops whatever is armed, recorded or waiting. */
    void requestReset() noexcept;

    /** Audio thread, once per block before the engine renders. inR may equal
        inL (mono); both may be null (silence is recorded). */
    void process (Transport& transport, int64_t position, const float* inL, const float* inR, int frames) noexcept;

    /** Message thread: the finished take (replacing the vectors' contents)
        and its frame count, or 0 with the vectors untouched when none waits. */
    int takeAudio (std::vector<float>& outL, std::vector<float>& outR);

    int state() const noexcept { return stateNow.load(); }
    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    int takeLength() const noexcept { return takeFrames.load(); }
    /** During a count-in the beat within the bar, 1..4; otherwise 0. */
    int countInBeat() const noexcept { return countIn.load(); }
    /** Where the planned last bar ends (without the latency); 0 none. */
    int64_t endBarSample() const noexcept { return endBarAt.load(); }
    int capacity() const noexcept { return capacityFrames; }

    /** Frames from input to output: the take starts and ends this late. */
    Relaxed<int32_t> latencyCompensation { 0 };

private:
    void planStart (Transport& transport, int64_t bar) noexcept;
    void planEnd (Transport& transport) noexcept;
    void finish() noexcept;

    std::vector<float> left, right;
    int32_t capacityFrames = 0;
    double rate = 48000.0;

    // published
    Relaxed<int32_t> stateNow { Idle };
    Relaxed<int> channel { 56 };
    Relaxed<int32_t> takeFrames { 0 };
    Relaxed<int32_t> countIn { 0 };
    std::atomic<bool> ready { false };
    Relaxed<int64_t> endBarAt { 0 };

    // requests
    Relaxed<int32_t> requestedMode { 0 };
    Relaxed<int32_t> requestedBars { 0 };
    std::atomic<int32_t> armRequest { -1 };
    Relaxed<bool> stopAtBar { false };
    std::atomic<uint8_t> stopRequest { 0 };
    std::atomic<uint8_t> resetRequest { 0 };

    // audio thread
    int32_t mode = 0;
    int32_t bars = 0;
    int64_t startSample = -1;
    int32_t startCountSeen = 0;
    int32_t skipFrames = 0;
    int32_t captured = 0;
    int64_t endSample = 0;
    int64_t endBar = 0;
    bool hasEnd = false;
};

/** Records the notes played on one strip (MIDI keyboard or computer
    keyboard) into a part: from a bar line (after one bar of count-in when
    asked), for the strip's loop length in bars or until stopped. Note times
    are the play position less the latency, in beats from the take's
    reference point.

    The MIDI input thread plays notes, the message thread arms, advances
    (every timer tick) and takes; one mutex guards the whole record. The
    audio thread never touches it. `state`, `changes` and `generation` may be
    read without the lock to decide whether to look further. */
class NoteRecorder
{
public:
    static constexpr int kMaxNotes = 4096;
    static constexpr int kLowestOffset = -36;
    static constexpr int kHighestOffset = 36;

    enum State : int32_t { Idle = 0, Armed = 1, Recording = 2 };

    NoteRecorder() noexcept;
    NoteRecorder (const NoteRecorder&) = delete;
    NoteRecorder& operator= (const NoteRecorder&) = delete;

    /** Message thread: plans a take of the strip. bars below 1 records until
        stopped; requestedStart (a transport sample, -1 none) is beat 0 of the
        notes, so an overdub lines up with the strip's running clip. */
    void arm (Transport& transport, int stripToRecord, bool countIn, int bars, bool clearOnStart,
              int64_t requestedStart);

    /** Message thread: discards everything, in any state. */
    void stop();

    /** Message thread: the take button again: an armed take is dropped, a
        running one ends at the next bar line (at once while stopped). */
    void requestStop (Transport& transport);

    /** MIDI input or message thread: a key of the strip, offset -36..+36
        semitones (or a kit pad 0..7); others are ignored. */
    void noteOn (Transport& transport, int pitchOffset, float velocity);
    void noteOff (Transport& transport, int pitchOffset);

    /** Message thread, every timer tick: starts, counts in and ends the take
        against the transport. */
    void process (Transport& transport);

    /** Message thread: the notes so far, held ones lasting up to now. */
    int snapshot (Transport& transport, std::vector<Note>& out);

    /** Message thread: the finished notes (0 and out untouched when none
        waits); the recorder is empty afterwards. */
    int takeNotes (std::vector<Note>& out);

    int state() const noexcept { return stateNow.load(); }
    int changes() const noexcept { return changeCount.load(); }
    int generation() const noexcept { return generationCount.load(); }
    bool isReady() { return locked (ready); }
    bool clearsOnStart() { return locked (clearOnStart); }
    int countInBeat() { return locked (countInBeatNow); }
    int noteCount() { return locked (count); }
    /** The transport sample that is beat 0 of the notes. */
    int64_t recordStart() { return locked (recordStartSample); }

    /** The strip recorded, -1 none; the MIDI router reads it for every note. */
    Relaxed<int32_t> strip { -1 };

    /** Frames subtracted from the play position for what the player heard. */
    Relaxed<int32_t> latencyCompensation { 0 };

private:
    struct Entry
    {
        double startBeat = 0.0;
        float velocity = 0.8f;
        int32_t pitch = 0;
    };

    int64_t positionNow (const Transport& transport) const noexcept;
    void planStart (Transport& transport) noexcept;
    void clearTake() noexcept;
    double lengthUpTo (const Transport& transport, int64_t end, const Entry& e) const noexcept;
    void finishAll (Transport& transport) noexcept;
    void changed() noexcept { changeCount.fetch_add (1); }

    template <typename T>
    T locked (const T& member)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return member;
    }

    std::mutex mutex;
    Entry notes[kMaxNotes];
    double lengths[kMaxNotes] {};
    int32_t count = 0;
    std::atomic<int32_t> changeCount { 0 };
    int32_t heldIndex[kHighestOffset - kLowestOffset + 1];
    Relaxed<int32_t> stateNow { Idle };
    int32_t countInBeatNow = 0;
    bool ready = false;
    bool clearOnStart = false;
    int64_t recordStartSample = 0;
    int64_t startSample = -1;
    int64_t stopSample = 0;
    int64_t stopBar = 0;
    bool hasStop = false;
    int64_t requestedStartSample = -1;
    bool countIn = false;
    int32_t bars = 0;
    bool fromRunStart = false;
    int32_t startCountSeen = 0;
    std::atomic<int32_t> generationCount { 0 };
};
} // namespace kobu
