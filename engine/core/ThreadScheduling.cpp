/*
 * Reads, publishes and requests thread scheduling on Linux. The audio thread publishes its own
 * scheduling under a rising count, and other threads compare that count to learn when to follow. A
 * request for real time first tries the system's own limit, then RealtimeKit, and gathers the
 * reason for each refusal into one sentence. Threads that serve the audio thread ask by the same
 * rule one priority lower, and fall back to ordinary scheduling with a better nice value.
 */
#include "kobu/ThreadScheduling.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kobu
{
namespace
{
const char* policyName (int policy) noexcept { return policy == SCHED_RR ? "SCHED_RR" : "SCHED_FIFO"; }
} // namespace

int thisThreadId() noexcept { return (int) syscall (SYS_gettid); }

bool ThreadScheduling::realtime() const noexcept { return policy == SCHED_FIFO || policy == SCHED_RR; }

ThreadScheduling ThreadScheduling::ofThread (int thread) noexcept
{
    // Asked of the system each time: the threads library keeps a copy of a
    // thread's scheduling that a change made by thread id does not update.
    ThreadScheduling s;
    // A negative result means the thread could not be read, and the policy and priority then keep
    // their defaults.
    const int policy = sched_getscheduler (thread);
    sched_param param {};
    if (policy >= 0 && sched_getparam (thread, &param) == 0)
    {
        // The kernel reports the reset-on-fork flag within the policy number. Left in, it would
        // make a SCHED_RR thread compare unequal to SCHED_RR and pass for ordinary.
        s.policy = policy & ~SCHED_RESET_ON_FORK;
        s.priority = param.sched_priority;
    }
    // getpriority may rightly return -1, so errno, cleared first, is what tells a failure from a
    // nice value of -1.
    errno = 0;
    const int n = getpriority (PRIO_PROCESS, (id_t) thread);
    s.nice = errno == 0 ? n : 0;
    return s;
}

ThreadScheduling ThreadScheduling::ofThisThread() noexcept { return ofThread (thisThreadId()); }

std::string ThreadScheduling::describe() const
{
    if (realtime())
        return "real-time priority " + std::to_string (priority) + " (" + policyName (policy) + ")";
    if (nice != 0)
        return "nice " + std::to_string (nice);
    return "normal priority";
}

void AudioThreadScheduling::takeOnAudioThread() noexcept
{
    // Once taken, a block costs one load here and no system call.
    if (taken.load (std::memory_order_relaxed))
        return;
    taken.store (true, std::memory_order_relaxed);
    const ThreadScheduling s = ThreadScheduling::ofThisThread();
    // Publishing an unchanged scheduling would raise the count and make the followers apply it
    // again for nothing.
    if (published.load (std::memory_order_relaxed) == 0 || ! (s == get()))
        publish (s);
}

ThreadScheduling AudioThreadScheduling::get() const noexcept
{
    // Read after the count that published them, as written before it.
    (void) published.load (std::memory_order_acquire);
    ThreadScheduling s;
    s.policy = policy.load (std::memory_order_relaxed);
    s.priority = priority.load (std::memory_order_relaxed);
    s.nice = nice.load (std::memory_order_relaxed);
    return s;
}

void AudioThreadScheduling::publish (const ThreadScheduling& s) noexcept
{
    policy.store (s.policy, std::memory_order_relaxed);
    priority.store (s.priority, std::memory_order_relaxed);
    nice.store (s.nice, std::memory_order_relaxed);
    // Raised last, with release order, so that a reader who sees the new count also sees the
    // fields stored before it.
    published.fetch_add (1, std::memory_order_release);
}

RealtimeGrant askForRealtime (RealtimeScheduler& system, int thread, int policy, int priority)
{
    RealtimeGrant grant;
    std::string refused;
    const int limit = system.priorityLimit();
    if (limit > 0)
    {
        // The wish is cut to the limit: 70 under a limit of 40 asks for 40.
        const int p = std::min (priority, limit);
        std::string why;
        if (system.setRealtime (thread, policy, p, why))
        {
            grant.got = system.schedulingOf (thread);
            grant.how = grant.got.describe() + ", within the system's real-time limit of " + std::to_string (limit);
            return grant;
        }
        refused = "the system refused real-time priority " + std::to_string (p) + " (" + why + ")";
    }
    else
        refused = "the system grants this program no real-time priority (RLIMIT_RTPRIO is 0)";

    int kitMax = 0;
    int64_t kitRun = 0;
    std::string why;
    if (! system.realtimeKitLimits (kitMax, kitRun, why))
        refused += " and RealtimeKit cannot be reached (" + why + ")";
    else if (kitMax < 1)
        refused += " and RealtimeKit hands out no real-time priority";
    else
    {
        // RealtimeKit serves only a process whose real-time threads cannot
        // take more CPU time without sleeping than it allows.
        const int64_t run = system.runLimitMicros();
        // A negative run limit means none is set. With 200000 allowed, a limit of 50000 is kept,
        // while -1 or 300000 is replaced by 200000.
        const bool runLimited = (run >= 0 && run <= kitRun) || system.setRunLimitMicros (kitRun, why);
        const int p = std::min (priority, kitMax);
        if (! runLimited)
            refused += " and RealtimeKit needs a CPU time limit the system refused (" + why + ")";
        else if (system.realtimeKitMakeRealtime (thread, p, why))
        {
            grant.got = system.schedulingOf (thread);
            grant.how = grant.got.describe() + " through RealtimeKit";
            return grant;
        }
        else
            refused += " and RealtimeKit refused real-time priority " + std::to_string (p) + " (" + why + ")";
    }
    // Nothing was granted, so the result holds the scheduling the thread really has, with the
    // refusals behind it.
    grant.got = system.schedulingOf (thread);
    grant.how = grant.got.describe() + ": " + refused;
    return grant;
}

void leaveRealtime() noexcept
{
    if (! ThreadScheduling::ofThisThread().realtime())
        return;
    // SCHED_OTHER accepts no priority but 0, and the thread id 0 stands for the calling thread.
    sched_param normal {};
    sched_setscheduler (0, SCHED_OTHER, &normal);
}

ThreadScheduling serveBelowAudioThread (const ThreadScheduling& audio, RealtimeScheduler& system)
{
    if (audio.realtime())
    {
        // Priority 70 gives 69, but 1 stays 1, the lowest real-time priority on Linux.
        const int below = std::max (sched_get_priority_min (audio.policy), audio.priority - 1);
        const RealtimeGrant grant = askForRealtime (system, thisThreadId(), audio.policy, below);
        if (grant.got.realtime())
            return grant.got;
    }
    // Ordinary scheduling, at the best nice value allowed: an unprivileged
    // process may only go as far as its nice limit lets it.
    leaveRealtime();
    const int now = ThreadScheduling::ofThisThread().nice;
    // Tries the best nice value first and gives way one step at a time until the system accepts. A
    // thread already at or below the target is left alone.
    for (int n = std::min (kServingNice, now); n < now; ++n)
        if (setpriority (PRIO_PROCESS, (id_t) thisThreadId(), n) == 0)
            break;
    return ThreadScheduling::ofThisThread();
}
} // namespace kobu
