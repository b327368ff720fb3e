// The one file that sees the framework's own X connection and event queue.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
// The framework keeps its event loop's internals in a header of its native
// folder, whose name changed with version 8.
#if JUCE_MAJOR_VERSION >= 8
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "QueuedEvents.h"

namespace kobu::ui
{
QueuedEventsHandled::QueuedEventsHandled() { startTimer (10); }

QueuedEventsHandled::~QueuedEventsHandled()
{
    blanks = nullptr;
    stopTimer();
}

void QueuedEventsHandled::followWindow (juce::Component& window)
{
    blanks = std::make_unique<juce::VBlankAttachment> (&window, std::function<void()> ([this] {
        if (isTimerRunning())
            stopTimer();
        handle();
    }));
}

bool QueuedEventsHandled::handle()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued (display, QueuedAlready);
    }
    if (queued <= 0)
        return false;
    // The framework's own handler of the connection: it takes every queued
    // event, as when the connection has bytes to read.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
    return true;
}
} // namespace kobu::ui
