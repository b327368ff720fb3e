// The window's pace without a window: a simulated clock, a tick that counts
// and a busy flag the test sets.

#include "shell/Heartbeat.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using kobu::ui::Heartbeat;

// Calls beat() by hand on a clock that moves only when a test adds to it, so each switch of rate
// can be placed to the millisecond.
class HeartbeatTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        host.nowMs = [this] { return now; };
        host.mouseButtonDown = [this] { return mouseDown; };
        heart = std::make_unique<Heartbeat> (host, [this] { ++ticks; if (onTick) onTick(); }, [this] { return busy; },
                                             [this] { ++paces; });
        heart->start();
        heart->beat(); // the first look sees the mouse where it is: busy once
        ticks = 0;
    }

    void TearDown() override
    {
        // The heartbeat goes first, while the host it refers to and the base fixture still stand.
        heart.reset();
        UiTest::TearDown();
    }

    /** One timer call, the clock on by `ms` first; the ticks it ran. */
    int beatAfter (double ms)
    {
        now += ms;
        const int before = ticks;
        heart->beat();
        return ticks - before;
    }

    kobu::ui::Host host;
    double now = 1000.0;
    bool busy = false, mouseDown = false;
    int ticks = 0, paces = 0;
    std::function<void()> onTick;
    std::unique_ptr<Heartbeat> heart;
};

// 8 ms after whole-number division, which makes the resting interval 40 ms.
constexpr int kFast = 1000 / Heartbeat::kHz;

TEST_F (HeartbeatTest, QuietForTheRestTimeItTicksFiveAtATimeAtAFifthOfTheRateAndWakesOnAnyBusyness)
{
    EXPECT_EQ (heart->intervalMs(), kFast);
    // The quiet began at 1000, so the clock at 3999 makes 2999 ms of it, one short of the limit.
    EXPECT_EQ (beatAfter (Heartbeat::kRestAfterMs - 1.0), 1);
    EXPECT_EQ (heart->intervalMs(), kFast) << "not yet quiet for long enough";
    EXPECT_EQ (paces, 0);

    // The clock reaches 4000 and the quiet exactly 3000 ms, which is enough. The number of ticks
    // was fixed from the old interval before the rate changed.
    EXPECT_EQ (beatAfter (1.0), 1) << "the call that finds rest still ticks once";
    EXPECT_EQ (heart->intervalMs(), kFast * Heartbeat::kTicksAtRest);
    EXPECT_EQ (paces, 1) << "the window hears the change of rate";
    EXPECT_EQ (beatAfter (40.0), Heartbeat::kTicksAtRest) << "every count of ticks keeps its time";
    EXPECT_EQ (paces, 1);

    struct Case
    {
        const char* what;
        bool* flag;
    };
    // Each round begins and ends at rest, so the second flag is tried from the same state as the
    // first.
    for (const auto& c : { Case { "the window busy", &busy }, Case { "a mouse button held", &mouseDown } })
    {
        SCOPED_TRACE (c.what);
        *c.flag = true;
        EXPECT_EQ (beatAfter (40.0), Heartbeat::kTicksAtRest) << "the call that wakes still ran at rest";
        EXPECT_EQ (heart->intervalMs(), kFast);
        EXPECT_EQ (beatAfter (kFast), 1);
        *c.flag = false;
        // The last busy call set the start of the quiet to its own time, so one step of the full
        // rest time is enough to rest again.
        EXPECT_EQ (beatAfter (Heartbeat::kRestAfterMs), 1) << "the quiet counts from the busyness's end";
        EXPECT_EQ (heart->intervalMs(), kFast * Heartbeat::kTicksAtRest);
    }

    EXPECT_EQ (beatAfter (40.0), Heartbeat::kTicksAtRest);
    heart->keySeen();
    // The key is counted before the call but looked at only after its five ticks, so the new rate
    // shows in the interval first.
    EXPECT_EQ (beatAfter (40.0), Heartbeat::kTicksAtRest);
    EXPECT_EQ (heart->intervalMs(), kFast) << "typing is not rest";
}

TEST_F (HeartbeatTest, ATickThatEndsTheRunEndsTheCallThere)
{
    EXPECT_EQ (beatAfter (Heartbeat::kRestAfterMs), 1);
    ASSERT_EQ (heart->intervalMs(), kFast * Heartbeat::kTicksAtRest);
    // Destroys the heartbeat from inside its own tick, which beat() can notice only through its
    // weak reference.
    onTick = [this] { heart.reset(); };
    now += 40.0;
    Heartbeat* const beating = heart.get();
    beating->beat(); // five ticks were due: the first one destroys the heartbeat
    // One tick came from the call that found rest, and one from the call that was cut short.
    EXPECT_EQ (ticks, 2) << "no tick after the one that ended the run";
    EXPECT_EQ (heart, nullptr);
}
} // namespace
