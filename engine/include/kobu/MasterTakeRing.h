#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kobu
{
/** The master take's hand-over from the audio thread to the writer: every
    block's master output is copied in (or counted as dropped when there is
    no room), and the writer side drains it. One producer (the audio thread),
    one consumer (whoever holds the host's take lock). The storage is made
    once, at construction.

    The state runs 0 idle -> 1 recording -> 2 stop requested -> 3 stopped
    (the audio thread appends nothing more) -> 0 when the writer has finished
    the file. The audio thread only ever moves 2 to 3; the writer side makes
    the other moves, 1 to 2 by compare-and-swap. */
struct MasterTakeRing
{
    static constexpr int64_t kCapacity = int64_t { 1 } << 18;
    static constexpr int64_t kMask = kCapacity - 1;

    enum State : int32_t { Idle = 0, Recording = 1, StopRequested = 2, Stopped = 3 };

    struct Frame
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    MasterTakeRing() : frames ((std::size_t) kCapacity) {}
    MasterTakeRing (const MasterTakeRing&) = delete;
    MasterTakeRing& operator= (const MasterTakeRing&) = delete;

    /** Audio thread, every block after the render; count is the block length
        while recording, else 0, and the pair is null without a capture. A
        stop request is confirmed here (that block is not recorded). */
    void write (const float* left, const float* right, int count) noexcept;

    /** Frames waiting (writer side). */
    int64_t available() const noexcept
    {
        return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_relaxed);
    }

    std::vector<Frame> frames;
    alignas (64) std::atomic<int64_t> writeIndex { 0 };
    alignas (64) std::atomic<int64_t> readIndex { 0 };
    alignas (64) std::atomic<int32_t> state { Idle };
    std::atomic<int64_t> written { 0 };
    std::atomic<int64_t> dropped { 0 };
};

/** The writer side's progress through one take: a fade-in over its first
    fadeFrames frames and, once the take has stopped, a fade-out over its
    last ones (the very last frame is 0). While recording, the newest
    fadeFrames frames stay in the ring, so they can still get the fade-out. */
struct MasterTakeReader
{
    int32_t fadeFrames = 1;
    int64_t framesRead = 0;

    /** Takes at most maxFrames frames into left/right; finished is set when
        the take has stopped and nothing is left. Writer side. */
    int read (MasterTakeRing& ring, float* left, float* right, int maxFrames, bool& finished) noexcept;
};
} // namespace kobu
