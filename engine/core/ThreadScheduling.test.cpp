/*
 * Checks how threads ask for, publish and follow scheduling, partly on the real system and partly
 * on a fake one. Tests on the real system accept both outcomes, since real time may be refused to
 * the process, and they change scheduling on threads of their own so that the test's main thread
 * keeps its own. The fake records the calls made on it, which lets the rule tests compare the
 * exact order of requests and the sentence that explains the result.
 */
#include "kobu/ThreadScheduling.h"

#include "kobu/PlayerState.h"
#include "kobu/StretchWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
/** Stands in for the system: what it grants is set by the test, and it
    keeps the calls made on it in order. */
struct FakeSystem final : kobu::RealtimeScheduler
{
    int limit = 0;
    bool setRefused = false;
    bool kitThere = false, kitRefuses = false;
    int kitMax = 20;
    // A run of -1 means that no CPU time limit is set yet, so RealtimeKit needs one first.
    int64_t kitRun = 200000, run = -1;
    kobu::ThreadScheduling now;
    std::vector<std::string> calls;

    int priorityLimit() override { return limit; }
    bool setRealtime (int, int policy, int priority, std::string& why) override
    {
        // Noted before the refusal, so refused requests appear in the list too.
        calls.push_back ("set " + std::to_string (priority));
        if (setRefused)
            return why = "Operation not permitted", false;
        now.policy = policy;
        now.priority = priority;
        return true;
    }
    bool realtimeKitLimits (int& maxPriority, int64_t& maxRun, std::string& why) override
    {
        calls.push_back ("kit limits");
        if (! kitThere)
            return why = "The name org.freedesktop.RealtimeKit1 was not provided by any .service files", false;
        maxPriority = kitMax;
        maxRun = kitRun;
        return true;
    }
    int64_t runLimitMicros() override { return run; }
    bool setRunLimitMicros (int64_t micros, std::string&) override
    {
        calls.push_back ("run limit " + std::to_string (micros));
        // Kept, because the RealtimeKit call below looks at it: a caller that skips this step is
        // refused.
        run = micros;
        return true;
    }
    bool realtimeKitMakeRealtime (int, int priority, std::string& why) override
    {
        calls.push_back ("kit " + std::to_string (priority));
        // Mirrors RealtimeKit's condition: no limit, or one above what it allows, is refused like
        // an outright refusal.
        if (kitRefuses || run < 0 || run > kitRun)
            return why = "Operation not permitted", false;
        // Grants SCHED_RR whatever policy the caller wished for, so a wish for SCHED_FIFO comes
        // back changed.
        now.policy = SCHED_RR;
        now.priority = priority;
        return true;
    }
    // Ignores the thread id and returns what was granted last, or the defaults when nothing was.
    kobu::ThreadScheduling schedulingOf (int) override { return now; }
};

// Runs f on a thread of its own, so what it does to its scheduling stays there.
template <typename F>
void onOwnThread (F&& f)
{
    // Joined before returning, so f may capture the caller's locals by reference.
    std::thread t (std::forward<F> (f));
    t.join();
}
} // namespace

TEST (ThreadScheduling, AServingThreadTakesRealTimeOneBelowTheAudioThreadOrARaisedNiceValue)
{
    struct Case
    {
        int policy, priority, wantedPriority;
    };
    // The last case shows the floor: one below 1 would be 0, which is no real-time priority, so 1
    // is kept.
    for (const Case c : { Case { SCHED_FIFO, 70, 69 }, Case { SCHED_RR, 40, 39 }, Case { SCHED_FIFO, 1, 1 } })
        onOwnThread ([c] {
            // A new thread inherits its starter's scheduling, so this also makes sure that the
            // test itself runs ordinary.
            const kobu::ThreadScheduling before = kobu::ThreadScheduling::ofThisThread();
            ASSERT_FALSE (before.realtime());
            kobu::ThreadScheduling audio;
            audio.policy = c.policy;
            audio.priority = c.priority;
            const kobu::ThreadScheduling got = kobu::serveBelowAudioThread (audio);
            // The result must be what the system reports for this thread, not merely what was
            // asked for.
            EXPECT_EQ (got, kobu::ThreadScheduling::ofThisThread());
            if (got.realtime())
            {
                EXPECT_EQ (got.policy, c.policy);
                EXPECT_EQ (got.priority, c.wantedPriority) << "below the audio thread, never level above 1";
            }
            else // refused here: ordinary scheduling, raised as far as allowed
            {
                EXPECT_EQ (got.policy, SCHED_OTHER);
                EXPECT_LE (got.nice, before.nice);
                // The nice value may go no lower than the serving target, unless the thread was
                // below it to begin with.
                EXPECT_GE (got.nice, std::min (before.nice, kobu::kServingNice));
            }
        });
}

TEST (ThreadScheduling, BesideAnAudioThreadThatIsNotRealTimeAServingThreadStaysOrdinaryAndLeavesRealTime)
{
    onOwnThread ([] {
        const kobu::ThreadScheduling before = kobu::ThreadScheduling::ofThisThread();
        kobu::ThreadScheduling rt;
        rt.policy = SCHED_FIFO;
        rt.priority = 20;
        kobu::serveBelowAudioThread (rt); // granted or not
        // A default scheduling is not real-time, so this call must undo whatever the first one
        // gained.
        const kobu::ThreadScheduling got = kobu::serveBelowAudioThread (kobu::ThreadScheduling {});
        EXPECT_EQ (got.policy, SCHED_OTHER);
        EXPECT_EQ (got.priority, 0);
        EXPECT_LE (got.nice, before.nice);
        EXPECT_GE (got.nice, std::min (before.nice, kobu::kServingNice));
        // The text names the nice value when it is not zero and says normal priority otherwise.
        EXPECT_NE (got.describe().find (got.nice != 0 ? "nice" : "normal"), std::string::npos) << got.describe();
    });
}

TEST (AudioThreadScheduling, PublishesTheAudioThreadsOnItsFirstBlockAndAgainOnlyAfterAForgetThatFindsItChanged)
{
    kobu::AudioThreadScheduling audio;
    EXPECT_EQ (audio.generation(), 0u);
    const kobu::ThreadScheduling mine = kobu::ThreadScheduling::ofThisThread();
    audio.takeOnAudioThread();
    EXPECT_EQ (audio.generation(), 1u);
    EXPECT_EQ (audio.get(), mine);
    // The second call finds the scheduling already taken and does nothing. The forget makes the
    // third look again, but it finds no difference, so the count stays at 1.
    audio.takeOnAudioThread();
    audio.forget();
    audio.takeOnAudioThread(); // the same thread, the same scheduling
    EXPECT_EQ (audio.generation(), 1u);

    kobu::ThreadScheduling other = mine;
    // Changed only in this copy, never applied to the thread, so that what is published differs
    // from what the thread really has.
    other.nice = mine.nice + 1;
    audio.publish (other);
    EXPECT_EQ (audio.generation(), 2u);
    audio.forget();
    // The look after the forget finds this thread's own scheduling unlike the published one, and
    // publishes it as the third.
    audio.takeOnAudioThread(); // a device's new thread, scheduled as this one
    EXPECT_EQ (audio.generation(), 3u);
    EXPECT_EQ (audio.get(), mine);
}

// The started worker's stream threads follow what the audio thread
// publishes: real-time below it where this system grants it.
TEST (AudioThreadScheduling, TheStretchWorkersStreamThreadsFollowTheAudioThread)
{
    kobu::PlayerState ps;
    kobu::StretchWorker worker { 48000 };
    worker.registerPlayer (&ps);
    kobu::AudioThreadScheduling audio;
    // Set before the start, while nothing is published: the count is still 0, so the threads have
    // nothing to take yet.
    worker.followAudioThread (&audio);
    worker.start (48000);
    kobu::ThreadScheduling got;
    EXPECT_FALSE (worker.streamScheduling (got)) << "nothing to follow before the first block";

    kobu::ThreadScheduling rt;
    rt.policy = SCHED_FIFO;
    rt.priority = 30;
    audio.publish (rt);
    // The threads take it within a pass; the bound only keeps a broken build from hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! worker.streamScheduling (got) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    worker.stop();
    // Checked after the stop, so a failure here does not leave the test with the worker still
    // running.
    ASSERT_TRUE (worker.streamScheduling (got));
    // One below the published 30 where real time is granted, ordinary scheduling where it is
    // refused.
    if (got.realtime())
        EXPECT_EQ (got.priority, 29);
    else
        EXPECT_EQ (got.policy, SCHED_OTHER);
}

// A thread starts with the scheduling of the one that starts it, and the
// worker is started from the internal clock's thread or the device's, both
// real-time: its threads that build stretchers, render whole loops or wait
// for the audio thread's scheduling must not keep that priority, above the
// sound server that plays the blocks. Skipped where this process may not
// make a thread real-time.
TEST (AudioThreadScheduling, TheStretchWorkersThreadsStartedFromARealTimeThreadRunOrdinary)
{
    kobu::PlayerState ps;
    kobu::StretchWorker worker { 48000 };
    worker.registerPlayer (&ps);
    worker.allowStreams (true);
    // Written on the starter thread and read after its join, so it needs no atomic.
    bool started = false;
    std::thread starter ([&] {
        sched_param rt {};
        // The lowest real-time priority is enough, since what counts is whether the new threads
        // inherit the policy.
        rt.sched_priority = 1;
        if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &rt) != 0)
            return;
        started = true;
        worker.start (48000);
    });
    starter.join();
    if (! started)
    {
        worker.stop();
        GTEST_SKIP() << "this process may not make a thread real-time";
    }
    const std::vector<std::string> names { "kobu-stretcher", "kobu-loop-0", "kobu-loop-3", "kobu-ahead-0",
                                           "kobu-ahead-3" };
    // Each thread leaves real time before it takes its name.
    std::map<std::string, kobu::ThreadScheduling> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (seen.size() < names.size() && std::chrono::steady_clock::now() < until)
    {
        // Each pass starts empty, so what is checked at the end comes from a single look at the
        // threads and not from a mix of older ones.
        seen.clear();
        // Linux lists every thread of the process here as a directory named by its thread id, with
        // the thread's name in the file comm.
        for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        {
            std::string name;
            std::getline (std::ifstream (task.path() / "comm"), name);
            if (std::find (names.begin(), names.end(), name) != names.end())
                seen[name] = kobu::ThreadScheduling::ofThread (std::stoi (task.path().filename().string()));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    worker.stop();
    for (const auto& name : names)
    {
        // Stops the test before the lookup below, which would add a default entry for a missing
        // thread, and that entry would pass as ordinary.
        ASSERT_EQ (seen.count (name), 1u) << name;
        EXPECT_FALSE (seen[name].realtime()) << name << " runs at " << seen[name].describe();
    }
}

TEST (RealtimeRule, AsksWithinTheSystemsLimitThenThroughRealtimeKitAndOtherwiseSaysWhy)
{
    struct Case
    {
        const char* name;
        int limit;
        bool setRefused, kitThere, kitRefuses;
        // The CPU time limit in force before the request, with -1 for none.
        int64_t run;
        int policy, priority;
        std::vector<std::string> calls;
        std::string how;
    };
    const std::string unreachable = "RealtimeKit cannot be reached (The name org.freedesktop.RealtimeKit1 was not "
                                    "provided by any .service files)";
    // RealtimeKit is there in the first two cases, yet no call to it is listed: it must be left
    // alone once the system's own limit is enough. Where it is used, the wish of 70 is cut to its
    // highest, 20. The case that starts with a run limit of 50000 expects no new limit, as that is
    // already below the 200000 allowed.
    const Case cases[] = {
        { "limit granted", 95, false, true, false, -1, SCHED_FIFO, 70, { "set 70" },
          "real-time priority 70 (SCHED_FIFO), within the system's real-time limit of 95" },
        { "limit below the wish", 40, false, true, false, -1, SCHED_FIFO, 40, { "set 40" },
          "real-time priority 40 (SCHED_FIFO), within the system's real-time limit of 40" },
        { "RealtimeKit granted, its CPU time limit set first", 0, false, true, false, -1, SCHED_RR, 20,
          { "kit limits", "run limit 200000", "kit 20" }, "real-time priority 20 (SCHED_RR) through RealtimeKit" },
        { "RealtimeKit granted under a tighter CPU time limit kept", 0, false, true, false, 50000, SCHED_RR, 20,
          { "kit limits", "kit 20" }, "real-time priority 20 (SCHED_RR) through RealtimeKit" },
        { "a limit the system then refuses falls to RealtimeKit", 95, true, true, false, -1, SCHED_RR, 20,
          { "set 70", "kit limits", "run limit 200000", "kit 20" },
          "real-time priority 20 (SCHED_RR) through RealtimeKit" },
        { "both refused: no limit, no RealtimeKit", 0, false, false, false, -1, SCHED_OTHER, 0, { "kit limits" },
          "normal priority: the system grants this program no real-time priority (RLIMIT_RTPRIO is 0) and "
              + unreachable },
        { "both refused: the limit refused, RealtimeKit refuses", 95, true, true, true, -1, SCHED_OTHER, 0,
          { "set 70", "kit limits", "run limit 200000", "kit 20" },
          "normal priority: the system refused real-time priority 70 (Operation not permitted) and RealtimeKit "
          "refused real-time priority 20 (Operation not permitted)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeSystem system;
        system.limit = c.limit;
        system.setRefused = c.setRefused;
        system.kitThere = c.kitThere;
        system.kitRefuses = c.kitRefuses;
        system.run = c.run;
        // The thread id is arbitrary, as the fake does not look at it.
        const kobu::RealtimeGrant grant = kobu::askForRealtime (system, 1234, SCHED_FIFO, kobu::kAudioPriority);
        EXPECT_EQ (grant.got.policy, c.policy);
        EXPECT_EQ (grant.got.priority, c.priority);
        // Compares the order as well as the content: the CPU time limit has to be set before
        // RealtimeKit is asked.
        EXPECT_EQ (system.calls, c.calls);
        EXPECT_EQ (grant.how, c.how);
    }
}

// The threads that serve the audio thread ask by the same rule, one step
// below what it got, and stay ordinary where that is refused.
TEST (RealtimeRule, AServingThreadAsksOneBelowTheAudioThreadByTheSameRule)
{
    onOwnThread ([] {
        kobu::ThreadScheduling audio;
        audio.policy = SCHED_RR;
        audio.priority = 20;
        FakeSystem kit;
        kit.kitThere = true;
        // The fake's system limit is 0, so the request goes straight to RealtimeKit, with 20 - 1 =
        // 19, below its highest of 20. The result comes from the fake, and the real thread stays
        // as it was.
        EXPECT_EQ (kobu::serveBelowAudioThread (audio, kit).priority, 19);
        EXPECT_EQ (kit.calls, (std::vector<std::string> { "kit limits", "run limit 200000", "kit 19" }));

        FakeSystem none;
        const kobu::ThreadScheduling got = kobu::serveBelowAudioThread (audio, none);
        EXPECT_EQ (got.policy, SCHED_OTHER) << "what this thread really has: the fake granted nothing";
        // One call is all there can be: with a limit of 0 no priority is set directly, and a
        // RealtimeKit out of reach ends the request.
        EXPECT_EQ (none.calls, (std::vector<std::string> { "kit limits" }));
    });
}
