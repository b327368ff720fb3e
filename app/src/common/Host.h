#pragma once

// What the window and its controllers ask of the system: a call after a
// delay, the clock, the mouse, the keyboard, the other programs' windows.
// The window fills it with the system's answers; a test hands in a simulated
// clock or a scripted mouse instead.

#include <functional>

namespace kobu::ui
{
class DelayedCalls;

struct Host
{
    /** Runs a function after a delay in milliseconds on the message thread. */
    using After = std::function<void (int ms, std::function<void()>)>;

    After after;
    /** Milliseconds of the high-resolution counter. */
    std::function<double()> nowMs;
    /** Whether a mouse button is held now. */
    std::function<bool()> mouseButtonDown;
    /** Whether a window of another program is in front. */
    std::function<bool()> anotherProgramInFront;
    /** Whether the key is held now (a key code of the framework). */
    std::function<bool (int keyCode)> keyDown;
};

/** The system's answers; delayed calls run through `calls`, so none outlives
    it. With a test's host (which outlives the result), each entry the test
    holds when it is called answers in place of the system's. */
Host systemHost (DelayedCalls& calls, const Host* test = nullptr);
} // namespace kobu::ui
