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
    /** A thread's, by its kernel thread id. */
    static ThreadScheduling ofThread (int thread) noexcept;

    /** "real-time priority 69 (SCHED_FIFO)", "nice -5" or "normal priority". */
    std::string describe() const;
};

/** The system calls the real-time rule makes (see askForRealtime), behind an
    interface so a test can stand in for the system. Threads are named by
    their kernel thread id. */
class RealtimeScheduler
{
public:
    virtual ~RealtimeScheduler() = default;

    /** The highest real-time priority this process may give its threads
        itself: RLIMIT_RTPRIO, or the system's highest where the process holds
        the right to any; 0 for none. */
    virtual int priorityLimit() = 0;

    /** Sets the thread's policy and priority; false with the system's reason. */
    virtual bool setRealtime (int thread, int policy, int priority, std::string& why) = 0;

    /** The desktop's RealtimeKit service: the highest priority it hands out
        and the most CPU time a real-time thread may take without sleeping,
        microseconds (the process's RLIMIT_RTTIME must be no more). False with
        why when the service cannot be reached. */
    virtual bool realtimeKitLimits (int& maxPriority, int64_t& maxRunMicros, std::string& why) = 0;

    /** The process's RLIMIT_RTTIME hard limit, microseconds; negative for none. */
    virtual int64_t runLimitMicros() = 0;

    /** Sets RLIMIT_RTTIME (soft and hard) to the microseconds given. */
    virtual bool setRunLimitMicros (int64_t micros, std::string& why) = 0;

    /** Asks RealtimeKit to make the thread real-time (SCHED_RR) at the priority. */
    virtual bool realtimeKitMakeRealtime (int thread, int priority, std::string& why) = 0;

    /** The thread's scheduling as the system reports it now. */
    virtual ThreadScheduling schedulingOf (int thread) = 0;
};

/** The running system's (RealtimeKit over the system's D-Bus). */
RealtimeScheduler& systemScheduler();

/** The kernel's id of the calling thread. */
int thisThreadId() noexcept;

/** What a thread that asked for real-time scheduling got, and a sentence
    saying how or why not. */
struct RealtimeGrant
{
    ThreadScheduling got;
    std::string how;
};

/** The real-time rule: the thread asks for the policy at the priority (at
    most as high as allowed) within the limit the system grants the process
    (RLIMIT_RTPRIO), else through the desktop's RealtimeKit (after setting
    RLIMIT_RTTIME to what it requires); else its scheduling stays as it is
    and the grant's sentence says why. A few system calls and, for
    RealtimeKit, a D-Bus call of bounded length: never the audio thread. */
RealtimeGrant askForRealtime (RealtimeScheduler& system, int thread, int policy, int priority);

/** The priority the audio thread asks for; the threads that serve it ask
    for one below what it got. */
constexpr int kAudioPriority = 70;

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

/** The calling thread takes ordinary scheduling, keeping its nice value. A
    thread starts with the scheduling of the thread that started it: one
    started by the audio thread or the internal clock would run long work
    (building stretchers, rendering whole loops) at the audio thread's
    real-time priority, above the sound server that plays the blocks. */
void leaveRealtime() noexcept;

/** Gives the calling thread the scheduling of a thread that must keep ahead
    of the audio thread without ever holding it up: real-time one priority
    below the audio thread's where that is real-time and the system grants
    it (by the real-time rule, askForRealtime); otherwise ordinary scheduling
    at the best nice value down to kServingNice the system allows (none where
    it allows none). Returns what the thread got. Not the audio thread. */
ThreadScheduling serveBelowAudioThread (const ThreadScheduling& audio, RealtimeScheduler& system = systemScheduler());
} // namespace kobu
