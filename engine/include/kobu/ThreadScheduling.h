#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kobu
{
/** A thread's scheduling as the system reports it: its policy (SCHED_OTHER,
    SCHED_FIFO or SCHED_RR), its real-time priority (0 unless real-time) and
    its nice value. */
struct ThreadScheduling
{
    int policy = 0;
    int priority = 0;
    int nice = 0;

    bool realtime() const noexcept;
    bool operator== (const ThreadScheduling& o) const noexcept
    {
        return policy == o.policy && priority == o.priority && nice == o.nice;
    }

    /** The calling thread's own (a few system calls). */
    static ThreadScheduling ofThisThread() noexcept;

    /** "real-time priority 69", "nice -5" or "normal priority". */
    std::string describe() const;
};

/** The scheduling the audio thread plays with, published for the threads
    that serve it and take theirs from it. The device decides the audio
    thread's; the engine reads it on the audio thread's first block.

        // audio thread, each block: a system call on the first block only
        engine.audioScheduling.takeOnAudioThread();
        // a serving thread, in its loop
        if (audio.generation() != seen) { seen = audio.generation(); serveBelow (audio.get()); } */
class AudioThreadScheduling
{
public:
    /** Audio thread: reads the calling thread's scheduling, on the first
        call after a forget() only; never allocates or waits. */
    void takeOnAudioThread() noexcept;

    /** Before a device starts (not the audio thread): its first block reads
        the scheduling again, since a device may play on a new thread. */
    void forget() noexcept { taken.store (false, std::memory_order_relaxed); }

    /** Counts what has been published: 0 until the first block, then one more
        each time a block found a different scheduling. Any thread. */
    uint32_t generation() const noexcept { return published.load (std::memory_order_acquire); }

    /** The last published scheduling (normal priority before any). Any thread. */
    ThreadScheduling get() const noexcept;

    /** Publishes s as if the audio thread had found it (tests). */
    void publish (const ThreadScheduling& s) noexcept;

private:
    std::atomic<bool> taken { false };
    std::atomic<int32_t> policy { 0 }, priority { 0 }, nice { 0 };
    std::atomic<uint32_t> published { 0 };
};

/** Nice value asked for a thread that serves the audio thread when it
    cannot have real-time scheduling (the system allows it or not). */
constexpr int kServingNice = -5;

/** Gives the calling thread the scheduling of a thread that must keep ahead
    of the audio thread without ever holding it up: real-time one priority
    below the audio thread's where that is real-time and the system grants
    it; otherwise ordinary scheduling at the best nice value down to
    kServingNice the system allows (none where it allows none). Returns what
    the thread got. Not the audio thread. */
ThreadScheduling serveBelowAudioThread (const ThreadScheduling& audio) noexcept;
} // namespace kobu
