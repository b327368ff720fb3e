#include "kobu/threads/EveryCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
// Every job runs exactly once whatever the share of threads, the caller's
// join included, and none is left running after join.
TEST (EveryCore, RunsEveryJobOnceOnAnyNumberOfThreads)
{
    struct Case
    {
        std::size_t jobs;
        int threads;
    };
    for (const auto c : { Case { 0, 4 }, Case { 1, 4 }, Case { 5000, 1 }, Case { 5000, 7 }, Case { 3, 16 },
                          Case { 200, 0 }, Case { 200, -2 } })
    {
        std::unique_ptr<std::atomic<int>[]> runs (new std::atomic<int>[c.jobs + 1]);
        for (std::size_t k = 0; k <= c.jobs; ++k)
            runs[k] = 0;
        std::atomic<int> running { 0 }, mostAtOnce { 0 };
        {
            kobu::EveryCore every (c.jobs, [&] (std::size_t k) {
                const int now = running.fetch_add (1) + 1;
                for (int was = mostAtOnce.load(); now > was && ! mostAtOnce.compare_exchange_weak (was, now);)
                    ;
                runs[k].fetch_add (1);
                running.fetch_sub (1);
            }, nullptr, c.threads);
            EXPECT_LE (every.threads(), std::max (0, c.threads)) << c.jobs << " " << c.threads;
            EXPECT_LE ((std::size_t) every.threads(), c.jobs);
            every.join();
            EXPECT_EQ (running.load(), 0);
        }
        for (std::size_t k = 0; k < c.jobs; ++k)
            ASSERT_EQ (runs[k].load(), 1) << "job " << k << " of " << c.jobs << " on " << c.threads;
        EXPECT_EQ (runs[c.jobs].load(), 0);
        // The caller joins in: one more than the threads started at most.
        EXPECT_LE (mostAtOnce.load(), std::max (0, c.threads) + 1);
    }
}

// Raised stop: the jobs not yet taken never run, and join still returns.
TEST (EveryCore, StopLeavesTheRestUntaken)
{
    std::atomic<bool> stop { false };
    std::atomic<int> ran { 0 };
    kobu::EveryCore every (100000, [&] (std::size_t k) {
        if (k == 10)
            stop = true;
        ran.fetch_add (1);
    }, &stop, 3);
    every.join();
    EXPECT_TRUE (stop.load());
    EXPECT_GE (ran.load(), 11); // 0..10 were handed out before the stop
    EXPECT_LT (ran.load(), 100000);
}

// The destructor joins: a job still running when the object goes ends first.
TEST (EveryCore, DestructorWaitsForEveryThread)
{
    std::atomic<int> done { 0 };
    {
        kobu::EveryCore every (8, [&] (std::size_t) {
            std::this_thread::yield();
            done.fetch_add (1);
        }, nullptr, 4);
    }
    EXPECT_EQ (done.load(), 8);
}

// Pinned with `taskset` (or a container's processor set) no more threads
// are counted than the processors the process may run on.
TEST (EveryCore, UsableThreadsFollowTheProcessorMask)
{
    EXPECT_GE (kobu::EveryCore::usableThreads(), 1);
    EXPECT_LE (kobu::EveryCore::usableThreads(), (int) std::max (1u, std::thread::hardware_concurrency()));
    cpu_set_t own;
    CPU_ZERO (&own);
    ASSERT_EQ (sched_getaffinity (0, sizeof (own), &own), 0);
    int first = 0;
    while (first < CPU_SETSIZE && ! CPU_ISSET (first, &own))
        ++first;
    int pinned = 0;
    std::thread ([&] {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (first, &one);
        if (sched_setaffinity (0, sizeof (one), &one) == 0)
            pinned = kobu::EveryCore::usableThreads();
    }).join();
    EXPECT_EQ (pinned, 1);
}
} // namespace
