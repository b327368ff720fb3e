#include "kobu/ThreadScheduling.h"

#include "kobu/PlayerState.h"
#include "kobu/StretchWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sched.h>
#include <thread>

namespace
{
// Runs f on a thread of its own, so what it does to its scheduling stays there.
template <typename F>
void onOwnThread (F&& f)
{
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
    for (const Case c : { Case { SCHED_FIFO, 70, 69 }, Case { SCHED_RR, 40, 39 }, Case { SCHED_FIFO, 1, 1 } })
        onOwnThread ([c] {
            const kobu::ThreadScheduling before = kobu::ThreadScheduling::ofThisThread();
            ASSERT_FALSE (before.realtime());
            kobu::ThreadScheduling audio;
            audio.policy = c.policy;
            audio.priority = c.priority;
            const kobu::ThreadScheduling got = kobu::serveBelowAudioThread (audio);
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
        const kobu::ThreadScheduling got = kobu::serveBelowAudioThread (kobu::ThreadScheduling {});
        EXPECT_EQ (got.policy, SCHED_OTHER);
        EXPECT_EQ (got.priority, 0);
        EXPECT_LE (got.nice, before.nice);
        EXPECT_GE (got.nice, std::min (before.nice, kobu::kServingNice));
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
    audio.takeOnAudioThread();
    audio.forget();
    audio.takeOnAudioThread(); // the same thread, the same scheduling
    EXPECT_EQ (audio.generation(), 1u);

    kobu::ThreadScheduling other = mine;
    other.nice = mine.nice + 1;
    audio.publish (other);
    EXPECT_EQ (audio.generation(), 2u);
    audio.forget();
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
    ASSERT_TRUE (worker.streamScheduling (got));
    if (got.realtime())
        EXPECT_EQ (got.priority, 29);
    else
        EXPECT_EQ (got.policy, SCHED_OTHER);
}
