#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace juce
{
class Component;
class VBlankAttachment;
} // namespace juce

namespace kobu::ui
{
/** Keeps an open pop-up list (a menu, a combo box's list) open while the
    window manager only restacks a window holding one of the program's
    windows (its frame). The framework closes such a list on any change to a
    frame, meant for a window dragged by its title bar; but a press on the
    main window while the settings window floats is followed by restacks, the
    manager raising the pressed window and the settings window floating over
    it again, which closed the list the press had just opened. A frame moved
    or resized still closes it. Installed once on the framework's own
    connection to the window system, for the program's life; nothing without
    one. Message thread. */
void keepListsThroughRestacks();

/** Handles the window system's events that wait in the framework's queue
    with nothing left to wake it. The framework handles its X events when
    their connection has bytes to read; a call that waits for an answer from
    the X server (the pointer's place, which a tooltip asks for every tenth
    of a second) reads whatever events came meanwhile into the queue, and
    there they stay until the next byte arrives. A close from the window
    manager, a key or a click could so go unheard while the pointer rests.
    Checks the queue a hundred times a second, on a timer of its own until
    the window it follows has a first vertical blank, then on each of that
    window's blanks; message thread. */
class QueuedEventsHandled : private juce::Timer
{
public:
    QueuedEventsHandled();
    ~QueuedEventsHandled() override;
    /** Handles the events waiting in the queue, if any; true when there were
        some. The timer calls it. */
    bool handle();
    /** Checks on each vertical blank of the window (60 to 100 times a
        second) from its first one on, and stops the timer then: the
        framework's own blank wakes the program anyway, so the check no
        longer wakes it a hundred times a second more at rest. */
    void followWindow (juce::Component& window);
    /** The check runs on its own timer (nothing followed yet, or no blank yet). */
    bool onItsOwnTimer() const { return isTimerRunning(); }

private:
    void timerCallback() override { handle(); }
    std::unique_ptr<juce::VBlankAttachment> blanks;
};
} // namespace kobu::ui
