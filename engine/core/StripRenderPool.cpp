#include "kobu/StripRenderPool.h"

#include "kobu/ThreadScheduling.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kobu
{
namespace
{
// A worker spins this long after its last item, so items that come in quick
// succession are taken at once, then sleeps until the audio thread posts the
// next block. Spinning through the whole gap between blocks would keep every
// worker busy all the time, and at real-time priority the kernel throttles
// threads that never yield, for tens of milliseconds: far worse than the few
// microseconds a wake-up costs.
constexpr auto kSleepAfter = std::chrono::microseconds (250);

// Device blocks come at a steady pace, so a sleeping worker need not wait for
// the audio thread's post (a wake-up costs tens of microseconds, a good share
// of a 64-frame block): it sets its own alarm this long before the next
// block is due and spins into it. Later than that a timer wake-up rarely is.
constexpr int64_t kWakeLeadNs = 100'000;
// A gap shorter than this is spun through: sleeping would not pay.
constexpr int64_t kShortestSleepNs = 50'000;
// Blocks further apart than this are not foreseen: the workers sleep until posted.
constexpr int64_t kLongestPeriodNs = 50'000'000;

int64_t steadyNs() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1'000'000'000 + ts.tv_nsec;
}

void relax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

constexpr uint64_t kNextMask = (1u << 20) - 1;
uint32_t nextOf (uint64_t w) noexcept { return (uint32_t) (w & kNextMask); }
uint32_t countOf (uint64_t w) noexcept { return (uint32_t) ((w >> 20) & ((1u << 12) - 1)); }
} // namespace

struct StripRenderPool::Worker
{
    Worker() { sem_init (&wake, 0, 0); }
    ~Worker() { sem_destroy (&wake); }

    sem_t wake;
    std::atomic<bool> sleeping { false };
    std::atomic<int64_t> items { 0 };
};

StripRenderPool::StripRenderPool (int workerCount)
{
    const int n = std::max (0, workerCount);
    for (int i = 0; i < n; ++i)
        workersState.push_back (std::make_unique<Worker>());
    for (int i = 0; i < n; ++i)
    {
        threads.emplace_back ([this, i] { workerLoop (i); });
        const auto handle = threads.back().native_handle();
        const std::string name = "kobu-strips-" + std::to_string (i + 1);
        pthread_setname_np (handle, name.c_str());
    }
}

StripRenderPool::~StripRenderPool()
{
    quitting.store (true, std::memory_order_seq_cst);
    for (auto& w : workersState)
        if (w->sleeping.exchange (false))
            sem_post (&w->wake);
    for (auto& t : threads)
        t.join();
}

bool StripRenderPool::takeAndRun (int thread) noexcept
{
    uint64_t w = work.load (std::memory_order_acquire);
    if (nextOf (w) >= countOf (w))
        return false;
    w = work.fetch_add (1, std::memory_order_acq_rel);
    if (nextOf (w) >= countOf (w))
        return false;
    job (context, (int) nextOf (w), thread);
    if (thread == 0)
        callerItems.store (callerItems.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
    {
        auto& items = workersState[(size_t) thread - 1]->items;
        items.store (items.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    done.fetch_add (1, std::memory_order_release);
    return true;
}

void StripRenderPool::run (Job j, void* ctx, int count) noexcept
{
    count = std::clamp (count, 0, (1 << kCountBits) - 1);
    // The workers share the audio thread's scheduling (real-time when the
    // device runs it so): what it publishes, or one look on the first block.
    const auto share = [this] (const ThreadScheduling& s) {
        callerPriority.store ((uint64_t) (uint32_t) s.policy << 32 | (uint32_t) s.priority);
    };
    if (audioScheduling != nullptr)
    {
        if (const uint32_t now = audioScheduling->generation(); now != followed)
        {
            followed = now;
            share (audioScheduling->get());
        }
    }
    else if (! priorityTaken)
    {
        share (ThreadScheduling::ofThisThread());
        priorityTaken = true;
    }
    if (threads.empty())
    {
        for (int i = 0; i < count; ++i)
            j (ctx, i, 0);
        callerItems.store (callerItems.load (std::memory_order_relaxed) + count, std::memory_order_relaxed);
        return;
    }

    foreseeNextBlock();
    // Every item of the last block is done, so no worker reads these now.
    job = j;
    context = ctx;
    done.store (0, std::memory_order_relaxed);
    const uint64_t generation = (work.load (std::memory_order_relaxed) >> 32) + 1;
    work.store (generation << 32 | (uint64_t) count << 20, std::memory_order_seq_cst);
    // Each post is a system call: the audio thread wakes a few workers and
    // starts on the items, and each worker it wakes wakes a few more.
    wakeSleepers (kWakeFanOut);

    while (takeAndRun (0))
    {
    }
    // A worker still busy with its last item is spun on, never slept on.
    while (done.load (std::memory_order_acquire) < count)
        relax();
}

void StripRenderPool::foreseeNextBlock() noexcept
{
    // The period follows steady calls and starts again from any call that
    // comes much earlier or later than the last ones did.
    const int64_t now = steadyNs();
    const int64_t interval = lastRunNs > 0 ? now - lastRunNs : 0;
    lastRunNs = now;
    if (periodNs > 0 && std::abs (interval - periodNs) < periodNs / 4)
        periodNs += (interval - periodNs) / 8;
    else
        periodNs = interval;
    nextRunNs.store (periodNs > 0 && periodNs <= kLongestPeriodNs ? now + periodNs : 0, std::memory_order_relaxed);
}

void StripRenderPool::wakeSleepers (int count) noexcept
{
    for (auto& w : workersState)
    {
        if (count <= 0)
            return;
        const uint64_t now = work.load (std::memory_order_seq_cst);
        if (nextOf (now) >= countOf (now))
            return; // every item is taken: a worker woken now would find none
        if (w->sleeping.load (std::memory_order_seq_cst) && w->sleeping.exchange (false))
        {
            sem_post (&w->wake); // never blocks; a worker still spinning needs none
            --count;
        }
    }
}

void StripRenderPool::workerLoop (int index) noexcept
{
    auto& self = *workersState[(size_t) index];
    auto lastWork = std::chrono::steady_clock::now();
    uint64_t priority = kNoPriority;
    for (int spins = 0; ! quitting.load (std::memory_order_relaxed);)
    {
        if (const uint64_t wanted = callerPriority.load (std::memory_order_relaxed); wanted != priority)
        {
            priority = wanted;
            sched_param param {};
            param.sched_priority = (int) (uint32_t) wanted;
            sched_setscheduler (0, (int) (wanted >> 32), &param);
        }
        if (takeAndRun (index + 1))
        {
            spins = 0;
            lastWork = std::chrono::steady_clock::now();
            continue;
        }
        relax();
        if (++spins < 64)
            continue;
        spins = 0;
        // With the next block foreseen, sleep until shortly before it is due
        // (a gap too short for that is spun through); otherwise spin a while
        // after the last item and sleep until posted.
        const int64_t now = steadyNs();
        const int64_t alarm = nextRunNs.load (std::memory_order_relaxed) - kWakeLeadNs;
        const bool foreseen = alarm + kWakeLeadNs > now;
        if (foreseen ? alarm - now < kShortestSleepNs : std::chrono::steady_clock::now() - lastWork < kSleepAfter)
            continue;

        self.sleeping.store (true, std::memory_order_seq_cst);
        const uint64_t w = work.load (std::memory_order_seq_cst);
        const bool wanted = nextOf (w) < countOf (w) || quitting.load (std::memory_order_seq_cst);
        // When the audio thread cleared the flag, it posts (or has posted):
        // that post is taken so it does not end a later sleep at once.
        if (wanted && self.sleeping.exchange (false))
            continue;
        bool woken = false;
        if (! wanted && foreseen)
        {
            const timespec at { (time_t) (alarm / 1'000'000'000), (long) (alarm % 1'000'000'000) };
            int r = 0;
            while ((r = sem_clockwait (&self.wake, CLOCK_MONOTONIC, &at)) != 0 && errno == EINTR)
            {
            }
            woken = r == 0;
            if (! woken && self.sleeping.exchange (false))
            {
                lastWork = std::chrono::steady_clock::now();
                continue; // the alarm: spin into the block
            }
        }
        if (! woken)
            while (sem_wait (&self.wake) != 0)
            {
            }
        wakeSleepers (kWakeFanOut);
        lastWork = std::chrono::steady_clock::now();
    }
}

int64_t StripRenderPool::itemsRun (int thread) const noexcept
{
    if (thread == 0)
        return callerItems.load (std::memory_order_relaxed);
    if (thread < 1 || thread > workers())
        return 0;
    return workersState[(size_t) thread - 1]->items.load (std::memory_order_relaxed);
}

double StripRenderPool::workerCpuSeconds() const noexcept
{
    double total = 0.0;
    for (auto& t : const_cast<std::vector<std::thread>&> (threads))
    {
        clockid_t clock;
        timespec ts {};
        if (pthread_getcpuclockid (t.native_handle(), &clock) == 0 && clock_gettime (clock, &ts) == 0)
            total += (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
    }
    return total;
}
} // namespace kobu
