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

#include <dlfcn.h>

#include <unordered_map>

namespace kobu::ui
{
namespace
{
/** Xlib's hook that turns an event off the wire into the queue's form; its
    answer False leaves the event out of the queue. The wire form is opaque here. */
using WireToEvent = Bool (*) (::Display*, XEvent*, void*);

/** Where each window the root tells of stands, from its creation to its
    end: a ConfigureNotify that finds the window where it stood only
    restacked it. Read and written by the hook alone, as the connection's
    events are read. */
struct Placed
{
    int x, y, width, height, border;
    bool operator== (const Placed& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height && border == o.border;
    }
};
std::unordered_map<::Window, Placed> placed;
// The framework's own hook of each kind of event taken over.
WireToEvent framework[LASTEvent] {};

Bool leaveOutRestacks (::Display* display, XEvent* event, void* wire)
{
    // The event's type is the wire's first byte, its top bit saying it was sent by a client.
    const int type = *static_cast<const unsigned char*> (wire) & 0x7f;
    const auto read = type < LASTEvent ? framework[type] : nullptr;
    if (read == nullptr || ! read (display, event, wire))
        return False;
    if (type == CreateNotify)
    {
        const auto& c = event->xcreatewindow;
        placed[c.window] = { c.x, c.y, c.width, c.height, c.border_width };
        return True;
    }
    if (type == DestroyNotify)
    {
        placed.erase (event->xdestroywindow.window);
        return True;
    }
    const auto& c = event->xconfigure;
    // A window's own events (the framework's windows, the manager's word to
    // them) are the framework's to read: only what the root tells of its
    // children, among them the frames, is looked at.
    if (type != ConfigureNotify || c.send_event || c.event == c.window)
        return True;
    const Placed now { c.x, c.y, c.width, c.height, c.border_width };
    const auto [at, first] = placed.try_emplace (c.window, now);
    const bool restackOnly = ! first && at->second == now;
    at->second = now;
    return restackOnly ? False : True;
}
} // namespace

void keepListsThroughRestacks()
{
    static bool installed = false;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (installed || display == nullptr)
        return;
    // The library the framework loaded: the hook belongs to its connection.
    void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    auto set = library != nullptr
                   ? reinterpret_cast<WireToEvent (*) (::Display*, int, WireToEvent)> (dlsym (library, "XESetWireToEvent"))
                   : nullptr;
    if (set == nullptr)
        return;
    for (const int type : { CreateNotify, ConfigureNotify, DestroyNotify })
        framework[type] = set (display, type, leaveOutRestacks);
    installed = true;
}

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
