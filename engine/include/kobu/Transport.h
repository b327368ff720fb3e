#pragma once

#include <atomic>
#include <cstdint>

namespace kobu
{
/** The play clock: play flag, play position in samples, device rate and a
    tempo map that turns positions into beats and bars and back. 4/4 only:
    bar n starts at beat 4n.

    Only the audio thread changes the tempo map (takePendingTempo, and
    prepare while no block runs). Other threads ask for changes (setTempo,
    setPlaying) and read the map through a sequence lock, so every reader
    sees one consistent map and the audio thread never waits. */
class Transport
{
public:
    static constexpr int kMaxSegments = 512;
    static constexpr double kMinBpm = 40.0;
    static constexpr double kMaxBpm = 300.0;

    struct TempoSegment
    {
        int64_t start = 0;  ///< sample position where the segment begins
        double beat = 0.0;  ///< beat position at start
        double bpm = 124.0;
    };

    struct BeatTick
    {
        int32_t offset = 0;  ///< frame within the block
        int64_t beat = 0;    ///< beat index
        int64_t bar = 0;     ///< floor(beat / 4)
        bool downbeat = false;
    };

    Transport() noexcept;
    Transport (const Transport&) = delete;
    Transport& operator= (const Transport&) = delete;

    /** Device thread, before the first block (no block runs): one segment
        at the current tempo. Stopped, it rewinds to position 0; playing, the
        position and its beat are kept (the beats go on at the new rate). */
    void prepare (double sampleRate) noexcept;

    /** Audio thread, after each block: advances the position while playing. */
    void advance (int frames) noexcept;

    /** Audio thread, at the start of each block: a playback start asked for
        since the last block restarts the map at 0; then a pending tempo is
        applied. */
    void takePendingTempo() noexcept;

    /** Any thread: asks for a tempo, clamped to 40..300, from the next block
        on. Not-a-number is ignored; of two calls before a block the second
        wins. */
    void setTempo (double bpm) noexcept;

    /** Message or MIDI thread: starts or stops; returns the previous flag.
        Starting puts the position at 0 and restarts the map at the current
        tempo (done by the audio thread at its next block). */
    bool setPlaying (bool shouldPlay) noexcept;

    /** MIDI thread (clock follow): sets the position. */
    void setPosition (int64_t pos) noexcept;

    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire) != 0; }
    int64_t getPosition() const noexcept { return position.load (std::memory_order_acquire); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int32_t getStartCount() const noexcept { return startCount.load (std::memory_order_acquire); }
    int32_t getSegmentCount() const noexcept;
    TempoSegment getSegment (int index) const noexcept;
    double getPendingTempo() const noexcept { return pendingTempo.load (std::memory_order_relaxed); }

    /** The current tempo: the last segment's bpm. */
    double tempo() const noexcept;
    double samplesPerBeat() const noexcept;
    double samplesPerBar() const noexcept { return samplesPerBeat() * 4.0; }

    TempoSegment segmentAt (int64_t pos) const noexcept;
    double beatAt (int64_t pos) const noexcept;
    int64_t barAt (int64_t pos) const noexcept;
    int64_t nextBarAt (int64_t pos) const noexcept;
    int64_t sampleAtBeat (double beat) const noexcept;
    int64_t sampleAtBar (int64_t bar) const noexcept { return sampleAtBeat (4.0 * (double) bar); }

    /** Audio thread: the beats that start inside [pos, pos + frames), at most
        max, using the segment in force at pos for the whole block. */
    int beatsInBlock (int64_t pos, int frames, BeatTick* out, int max) const noexcept;

    /** Message thread: the bar at which a launch lands. Stopped: the current
        bar. Playing: the next bar, or the one after when the next bar line is
        less than 0.2 s away. */
    int64_t launchBar (int64_t pos) const noexcept;

    /** Written by the MIDI router: 0 internal clock, 2 following MIDI clock. */
    std::atomic<int32_t> clockSource { 0 };

private:
    struct Segment
    {
        std::atomic<int64_t> start { 0 };
        std::atomic<double> beat { 0.0 };
        std::atomic<double> bpm { 124.0 };
    };

    template <typename Fn>
    auto readMap (Fn&& fn) const noexcept;
    void beginWrite() noexcept;
    void endWrite() noexcept;
    void restartMap (int64_t start, double beat, double bpm) noexcept;

    static TempoSegment load (const Segment& s) noexcept;
    static double spb (double rate, double bpm) noexcept;

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int64_t> position { 0 };
    std::atomic<uint8_t> playing { 0 };
    std::atomic<int32_t> startCount { 0 };
    int32_t startsApplied = 0; // audio thread: the last start it restarted the map for
    std::atomic<double> pendingTempo { 0.0 };

    std::atomic<uint32_t> mapSequence { 0 };
    std::atomic<int32_t> segmentCount { 1 };
    Segment segments[kMaxSegments];
};
} // namespace kobu
