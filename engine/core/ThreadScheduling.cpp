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
pid_t threadId() noexcept { return (pid_t) syscall (SYS_gettid); }

int niceOfThisThread() noexcept
{
    errno = 0;
    const int n = getpriority (PRIO_PROCESS, (id_t) threadId());
    return errno == 0 ? n : 0;
}
} // namespace

bool ThreadScheduling::realtime() const noexcept { return policy == SCHED_FIFO || policy == SCHED_RR; }

ThreadScheduling ThreadScheduling::ofThisThread() noexcept
{
    ThreadScheduling s;
    sched_param param {};
    int policy = SCHED_OTHER;
    if (pthread_getschedparam (pthread_self(), &policy, &param) == 0)
    {
        s.policy = policy;
        s.priority = param.sched_priority;
    }
    s.nice = niceOfThisThread();
    return s;
}

std::string ThreadScheduling::describe() const
{
    if (realtime())
        return "real-time priority " + std::to_string (priority);
    if (nice != 0)
        return "nice " + std::to_string (nice);
    return "normal priority";
}

void AudioThreadScheduling::takeOnAudioThread() noexcept
{
    if (taken.load (std::memory_order_relaxed))
        return;
    taken.store (true, std::memory_order_relaxed);
    const ThreadScheduling s = ThreadScheduling::ofThisThread();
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
    published.fetch_add (1, std::memory_order_release);
}

ThreadScheduling serveBelowAudioThread (const ThreadScheduling& audio) noexcept
{
    if (audio.realtime())
    {
        sched_param param {};
        param.sched_priority = std::max (sched_get_priority_min (audio.policy), audio.priority - 1);
        if (pthread_setschedparam (pthread_self(), audio.policy, &param) == 0)
            return ThreadScheduling::ofThisThread();
    }
    // Ordinary scheduling (a thread that was real-time leaves it), at the
    // best nice value allowed: an unprivileged process may only go as far as
    // its nice limit lets it.
    sched_param normal {};
    pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);
    const int now = niceOfThisThread();
    for (int n = std::min (kServingNice, now); n < now; ++n)
        if (setpriority (PRIO_PROCESS, (id_t) threadId(), n) == 0)
            break;
    return ThreadScheduling::ofThisThread();
}
} // namespace kobu
