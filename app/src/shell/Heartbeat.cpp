/*
 * Runs the owner's tick from a timer and, after each call, picks the next interval from the
 * activity seen since the last look. Busyness, mouse and keys all feed one time of last activity.
 */
#include "shell/Heartbeat.h"

namespace kobu::ui
{
Heartbeat::Heartbeat (const Host& host_, std::function<void()> tick_, std::function<bool()> busy_,
                      std::function<void()> paced_)
    : host (host_), tick (std::move (tick_)), busy (std::move (busy_)), paced (std::move (paced_))
{
}

Heartbeat::~Heartbeat() { stopTimer(); }

void Heartbeat::start()
{
    quietSinceMs = host.nowMs();
    startTimerHz (kHz);
}

void Heartbeat::beat()
{
    // Whole milliseconds: 1000 / 120 gives 8, so the resting interval is 40 and its five ticks
    // fill the same time.
    const int fast = 1000 / kHz;
    const int ticks = getTimerInterval() > fast ? kTicksAtRest : 1;
    const juce::WeakReference<Heartbeat> alive (this);
    // A tick may end the window's run, and this heartbeat with it.
    for (int i = 0; i < ticks && alive != nullptr; ++i)
        tick();
    if (alive == nullptr)
        return;
    const int wanted = atRest() ? fast * kTicksAtRest : fast;
    if (wanted != getTimerInterval())
    {
        // Called before the timer changes, so intervalMs() still gives the old interval inside it.
        paced();
        startTimer (wanted);
    }
}

bool Heartbeat::atRest()
{
    const double now = host.nowMs();
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const bool still = ! busy() && ! host.mouseButtonDown() && mouse == restMouse && keysSeen == 0;
    restMouse = mouse;
    keysSeen = 0;
    if (! still)
        quietSinceMs = now;
    return now - quietSinceMs >= kRestAfterMs;
}
} // namespace kobu::ui
