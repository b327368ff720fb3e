#pragma once

// The window's pace: a timer that calls the window's tick 120 times a
// second, and once nothing needs that, 24 times with five ticks a call, so a
// program that waits for the musician wakes a fifth as often while every
// count of ticks keeps its time. Message thread.

#include "common/Host.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
class Heartbeat : private juce::Timer
{
public:
    static constexpr int kHz = 120;
    /** At rest each call does this many ticks, at that fraction of the rate;
        the window's slow tick comes every this many ticks, so at rest on
        every call. */
    static constexpr int kTicksAtRest = 5;
    static constexpr double kRestAfterMs = 3000.0;

    /** `tick` is one tick of the window; `busy` says whether the window has
        something that needs the quick tick now (besides the mouse and the
        keys, which the heartbeat watches itself); `paced` hears each change
        of rate. The host outlives the heartbeat. */
    Heartbeat (const Host& host, std::function<void()> tick, std::function<bool()> busy,
               std::function<void()> paced);
    ~Heartbeat() override;

    /** Starts at 120 Hz, quiet from now. */
    void start();
    /** The interval of the timer that calls the tick: 1000 / 120 ms, and at
        rest five times that; 0 before it starts. */
    int intervalMs() const { return getTimerInterval(); }
    /** Whether nothing needs the 120 Hz tick now: the window is not busy,
        no mouse button is held, and the mouse and the keyboard have been
        still for kRestAfterMs. The slow tick keeps its 24 Hz either way. */
    bool atRest();
    /** A key press the window took, to tell typing from rest. */
    void keySeen() noexcept { ++keysSeen; }
    /** One call of the timer: the tick once, or five times at rest, then
        the rate the next call needs. The timer calls it; tests call it
        directly. */
    void beat();

private:
    void timerCallback() override { beat(); }

    const Host& host;
    std::function<void()> tick;
    std::function<bool()> busy;
    std::function<void()> paced;
    juce::Point<float> restMouse;
    double quietSinceMs = 0.0;
    int keysSeen = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Heartbeat)
};
} // namespace kobu::ui
