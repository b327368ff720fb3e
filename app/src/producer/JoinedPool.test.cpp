/*
 * Drives a pool of real threads through its three promises: every job runs, clearing waits for the
 * jobs under way, and destruction joins. Jobs are parked inside a Gate, so a test knows which are
 * running and which are still queued before it clears or destroys the pool. Waits on the pool's
 * work poll in 1 ms steps with a limit, then an expectation reads the counters.
 */
#include "producer/JoinedPool.h"

#include "ThreadNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using kobu::test::threadsNamed;
using kobu::ui::JoinedPool;

namespace
{
/** Holds a job until released; counts the jobs inside. */
struct Gate
{
    // Atomic because the test's thread opens the gate while pool threads spin on it; inside is
    // raised there and read here.
    std::atomic<bool> open { false };
    std::atomic<int> inside { 0 };
    void hold()
    {
        ++inside;
        while (! open)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    bool waitInside (int n)
    {
        // Gives up after 5000 sleeps of 1 ms, about five seconds, and reports false if fewer than
        // n jobs have entered.
        for (int i = 0; i < 5000 && inside < n; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return inside >= n;
    }
};

/** Counts, as its thread ends, a thread that ran a job which marked it: a
    thread's own exit steps run before a join of it returns. */
struct ExitMark
{
    std::atomic<int>* ended = nullptr;
    ~ExitMark()
    {
        // Stays null in a thread that ran no marking job, which then counts nothing.
        if (ended != nullptr)
            ++*ended;
    }
};
// One mark per thread, so a thread that runs several jobs still counts once when it ends.
thread_local ExitMark exitMark;
} // namespace

TEST (JoinedPool, RunsEveryJobOnItsNamedThreadsAndLeavesNoneWhenItGoes)
{
    // Declared outside the block below: the marks write to ended while the pool's destructor
    // joins, so it has to outlive the pool.
    std::atomic<int> ran { 0 }, ended { 0 };
    Gate gate;
    {
        JoinedPool pool ("kobu-test-jp", 3);
        EXPECT_EQ (pool.getNumThreads(), 3);
        // Three jobs held at once, so each thread runs one and is marked.
        for (int i = 0; i < 3; ++i)
            pool.addJob ([&gate, &ended] {
                exitMark.ended = &ended;
                gate.hold();
            });
        ASSERT_TRUE (gate.waitInside (3));
        gate.open = true;
        for (int i = 0; i < 50; ++i)
            pool.addJob ([&ran] { ++ran; });
        for (int i = 0; i < 5000 && ran < 50; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (ran.load(), 50);
        // Each thread names itself as it starts.
        for (int i = 0; i < 5000 && threadsNamed ("kobu-test-jp") < 3; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (threadsNamed ("kobu-test-jp"), 3);
        // The queue is empty by now, yet no thread may have ended: idle threads wait for more
        // work.
        EXPECT_EQ (ended.load(), 0);
    }
    // Not the threads' names: the system may list a joined thread a moment longer.
    EXPECT_EQ (ended.load(), 3) << "joined, not only told to stop";
}

TEST (JoinedPool, RemovingAllJobsDropsTheQueuedAndWaitsForTheRunningOnes)
{
    JoinedPool pool ("kobu-test-jp", 2);
    Gate gate;
    std::atomic<int> ended { 0 }, queuedRan { 0 };
    for (int i = 0; i < 2; ++i)
        pool.addJob ([&] {
            gate.hold();
            ++ended;
        });
    ASSERT_TRUE (gate.waitInside (2));
    for (int i = 0; i < 10; ++i)
        pool.addJob ([&queuedRan] { ++queuedRan; });

    // Another thread has to open the gate, since removeAllJobs blocks this one until both held
    // jobs end.
    std::thread release ([&gate] {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        gate.open = true;
    });
    pool.removeAllJobs();
    EXPECT_EQ (ended.load(), 2) << "returns only once the running jobs ended";
    release.join();
    // Gives a job that was wrongly kept 20 ms to run before the zero is read.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (queuedRan.load(), 0);

    std::atomic<bool> later { false };
    pool.addJob ([&later] { later = true; });
    for (int i = 0; i < 5000 && ! later; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (later.load()) << "the pool still runs jobs added afterwards";
}

TEST (JoinedPool, TheDestructorLetsARunningJobEndAndDropsTheQueue)
{
    Gate gate;
    std::atomic<bool> ended { false };
    std::atomic<int> queuedRan { 0 };
    // Lives outside the block because the closing brace waits in the pool's destructor for the
    // gate this thread opens; it can be joined only after that.
    std::thread release;
    {
        JoinedPool pool ("kobu-test-jp", 1);
        pool.addJob ([&] {
            gate.hold();
            ended = true;
        });
        ASSERT_TRUE (gate.waitInside (1));
        for (int i = 0; i < 5; ++i)
            pool.addJob ([&queuedRan] { ++queuedRan; });
        release = std::thread ([&gate] {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            gate.open = true;
        });
    }
    EXPECT_TRUE (ended.load());
    EXPECT_EQ (queuedRan.load(), 0);
    release.join();
}
