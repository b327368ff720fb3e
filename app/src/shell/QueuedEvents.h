#pragma once

#include <juce_events/juce_events.h>

namespace kobu::ui
{
/** Handles the window system's events that wait in the framework's queue
    with nothing left to wake it. The framework handles its X events when
    their connection has bytes to read; a call that waits for an answer from
    the X server (the pointer's place, which a tooltip asks for every tenth
    of a second) reads whatever events came meanwhile into the queue, and
    there they stay until the next byte arrives. A close from the window
    manager, a key or a click could so go unheard while the pointer rests.
    Checks the queue a hundred times a second; message thread. */
class QueuedEventsHandled : private juce::Timer
{
public:
    QueuedEventsHandled();
    ~QueuedEventsHandled() override;
    /** Handles the events waiting in the queue, if any; true when there were
        some. The timer calls it. */
    bool handle();

private:
    void timerCallback() override { handle(); }
};
} // namespace kobu::ui
