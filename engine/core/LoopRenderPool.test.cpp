/*
 * Tests how the stretch worker's pool takes render requests from registered players and hands
 * loops back. Requests go into a player's queue, finished loops come out of a second queue, and
 * used loops return through a third to be deleted. Some tests run the real threads and poll for
 * results, while others call one pass directly on the test thread. The sample's use count shows
 * whether a request or render still holds it.
 */
#include "kobu/LoopRender.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/StretchWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
std::shared_ptr<const kobu::SampleData> tone (int frames)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) (0.3 * std::sin (0.05 * i));
    return std::make_shared<const kobu::SampleData> (
        "tone", "/s/tone.wav", std::move (l), std::move (r), 48000.0f);
}

// The region starts at its default, and the generation has to match the player's for the request
// to be rendered.
kobu::LoopRenderRequest request (const std::shared_ptr<const kobu::SampleData>& s, int end, int generation)
{
    kobu::LoopRenderRequest q;
    q.sampleId = s.get();
    q.sample = s;
    q.regionEnd = end;
    q.deviceRate = 48000;
    q.generation = generation;
    return q;
}

// Waits (generously: the machine may be loaded) for a condition.
template <typename Fn> bool eventually (Fn&& done, double seconds = 60.0)
{
    // A steady clock keeps changes to the system time from shortening or stretching the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

TEST (LoopRenderPool, RendersTheNewestRequestAndDeletesWhatComesBack)
{
    const auto s = tone (96000);
    kobu::PlayerState p;
    kobu::StretchWorker worker { 48000 };
    worker.registerPlayer (&p);
    // Both requests are queued before the threads start; otherwise the older one could already be
    // rendering when the newer arrives.
    ASSERT_TRUE (p.renderRequests.push (request (s, 24000, 0)));
    ASSERT_TRUE (p.renderRequests.push (request (s, 12000, 0))); // only the newest is rendered
    worker.start (48000);
    EXPECT_TRUE (p.preRenderBusy);

    kobu::RenderedLoopPtr loop;
    ASSERT_TRUE (eventually ([&] { return p.renderedLoops.pop (loop); }));
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->key.regionEnd, 12000);
    EXPECT_EQ (loop->sample, s);
    EXPECT_EQ (loop->left.size(), 12000u);

    ASSERT_TRUE (p.retiredLoops.push (std::move (loop)));
    EXPECT_TRUE (eventually ([&] { return p.retiredLoops.empty(); })) << "a returned loop is deleted";
    // Gives a wrongly rendered older request time to show up before the queue is checked.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (p.renderedLoops.empty()) << "the older request was never rendered";

    worker.stop();
    EXPECT_FALSE (p.preRenderBusy);
    EXPECT_FALSE (worker.renderPoolRunning());
}

TEST (LoopRenderPool, ARequestOfAnOlderGenerationIsDropped)
{
    const auto s = tone (48000);
    kobu::PlayerState p;
    kobu::StretchWorker worker { 48000 };
    worker.registerPlayer (&p);
    p.renderGeneration = 3;
    ASSERT_TRUE (p.renderRequests.push (request (s, 24000, 2)));
    // The pool is not started, so this pass runs on the test thread and its effects can be checked
    // at once.
    EXPECT_EQ (worker.renderSlots (0, 1), 0);
    EXPECT_TRUE (p.renderRequests.empty());
    EXPECT_TRUE (p.renderedLoops.empty());
    // The one owner left is s itself.
    EXPECT_EQ (s.use_count(), 1) << "the dropped request let its sample go";
}

TEST (LoopRenderPool, StoppingThePoolAbandonsARenderInProgress)
{
    // Forty seconds stay under the 45-second limit at normal speed and keep a render busy long
    // enough to be interrupted.
    const auto s = tone (48000 * 40);
    kobu::PlayerState p;
    kobu::StretchWorker worker { 48000 };
    worker.registerPlayer (&p);
    ASSERT_TRUE (p.renderRequests.push (request (s, 48000 * 40, 0)));
    worker.start (48000);
    // An empty queue means that a thread has taken the request, so the stop arrives after the
    // pick-up.
    ASSERT_TRUE (eventually ([&] { return p.renderRequests.empty(); }));
    worker.stop(); // joins the render threads
    EXPECT_TRUE (p.renderedLoops.empty());
    EXPECT_EQ (s.use_count(), 1);

    // A generation that moves on abandons it the same way.
    worker.start (48000);
    ASSERT_TRUE (p.renderRequests.push (request (s, 48000 * 40, 0)));
    ASSERT_TRUE (eventually ([&] { return p.renderRequests.empty(); }));
    // The request carries generation 0, so this makes it stale.
    p.renderGeneration = 1;
    // Nothing is joined here, so the count is polled until the render thread reaches its next
    // check.
    EXPECT_TRUE (eventually ([&] { return s.use_count() == 1; })) << "the render let go of its sample";
    EXPECT_TRUE (p.renderedLoops.empty());
    worker.stop();
}

// Players are served by one thread each, by slot index modulo 4.
TEST (LoopRenderPool, EachThreadServesEveryFourthSlot)
{
    const auto s = tone (48000);
    kobu::PlayerState players[6];
    kobu::StretchWorker worker { 48000 };
    for (auto& p : players)
        worker.registerPlayer (&p);
    // Each player gets a request, so a pass that strays outside its share would show.
    for (auto& p : players)
        ASSERT_TRUE (p.renderRequests.push (request (s, 9600, 0)));
    // A pass of thread 1's share: slots 1 and 5 only. Without a running pool
    // nothing is rendered, but both requests are taken and only theirs.
    worker.renderSlots (1, 4);
    // From slot 1 in steps of 4 come 1 and 5; the next, 9, is past the six players.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (players[i].renderRequests.empty(), i == 1 || i == 5) << i;
}
} // namespace
