/*
 * Finds out through Xlib which program owns the active window, and asks the window manager to keep
 * one of this program's windows above the rest. Both functions share one table of function
 * pointers and one display connection, built on the first call and kept until the process ends. A
 * library, symbol or display that cannot be had leaves the connection null, and both functions
 * then answer false before they call through any pointer.
 */
#include "Foreground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <unistd.h>

namespace kobu::ui
{
namespace
{
// The few Xlib calls the check needs, loaded at first use from the library
// the framework loads too. A connection of our own keeps the framework's
// event queue out of it.
struct X11
{
    using Display = void;
    using Window = unsigned long;
    using Atom = unsigned long;
    static constexpr Atom kWindowType = 33; // XA_WINDOW
    static constexpr Atom kCardinalType = 6; // XA_CARDINAL

    X11()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto open = reinterpret_cast<Display* (*) (const char*)> (dlsym (library, "XOpenDisplay"));
        intern = reinterpret_cast<Atom (*) (Display*, const char*, int)> (dlsym (library, "XInternAtom"));
        rootOf = reinterpret_cast<Window (*) (Display*)> (dlsym (library, "XDefaultRootWindow"));
        property = reinterpret_cast<int (*) (Display*, Window, Atom, long, long, int, Atom, Atom*, int*,
                                             unsigned long*, unsigned long*, unsigned char**)> (
            dlsym (library, "XGetWindowProperty"));
        release = reinterpret_cast<int (*) (void*)> (dlsym (library, "XFree"));
        send = reinterpret_cast<int (*) (Display*, Window, int, long, void*)> (dlsym (library, "XSendEvent"));
        flush = reinterpret_cast<int (*) (Display*)> (dlsym (library, "XFlush"));
        // The display is opened only once every pointer is found, so a display that is not null
        // vouches for all of them and callers test nothing else.
        if (open == nullptr || intern == nullptr || rootOf == nullptr || property == nullptr || release == nullptr
            || send == nullptr || flush == nullptr)
            return;
        display = open (nullptr);
    }

    /** The first value of a 32-bit property, or 0 when the window has none. */
    unsigned long firstValue (Window w, Atom name, Atom type) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads one item from offset 0 and leaves the property in place. A property of another
        // type than the one asked for comes back as success with a count of 0, so the value stays
        // 0.
        const int status = property (display, w, name, 0, 1, 0, type, &actualType, &format, &count, &after, &data);
        unsigned long value = 0;
        // Xlib hands out 32-bit items as C longs, eight bytes each on 64-bit Linux, so the read
        // must be of an unsigned long.
        if (status == 0 && data != nullptr && format == 32 && count > 0)
            value = *reinterpret_cast<unsigned long*> (data);
        // Xlib may allocate the buffer even when it holds no item, so freeing it does not depend
        // on the test above.
        if (data != nullptr)
            release (data);
        return value;
    }

    void* library = nullptr;
    Display* display = nullptr;
    Atom (*intern) (Display*, const char*, int) = nullptr;
    Window (*rootOf) (Display*) = nullptr;
    int (*property) (Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*,
                     unsigned char**)
        = nullptr;
    int (*release) (void*) = nullptr;
    int (*send) (Display*, Window, int, long, void*) = nullptr;
    int (*flush) (Display*) = nullptr;
};

// The layout of Xlib's client-message event, padded to the size of any event.
struct ClientMessage
{
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    unsigned long window;
    unsigned long messageType;
    int format;
    long data[5];
};

union AnyEvent
{
    ClientMessage client;
    long pad[24];
};

X11& x11()
{
    static X11 x;
    return x;
}

bool isOurWindow (unsigned long window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            peer != nullptr && (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
            return true;
    return false;
}
} // namespace

bool anotherProgramInFront()
{
    const auto& x = x11();
    if (x.display == nullptr)
        return false;
    // Asked only when it exists: a display without a window manager has no
    // active window to name.
    const auto active = x.intern (x.display, "_NET_ACTIVE_WINDOW", 1);
    if (active == 0)
        return false;
    const auto window = x.firstValue (x.rootOf (x.display), active, X11::kWindowType);
    // The program's own windows are settled by handle here, before any process id is asked for.
    if (window == 0 || isOurWindow (window))
        return false;
    const auto pidAtom = x.intern (x.display, "_NET_WM_PID", 1);
    const auto pid = pidAtom != 0 ? x.firstValue (window, pidAtom, X11::kCardinalType) : 0;
    // A window that names no process counts as another program's. An id equal to ours covers
    // windows of this process that the framework has no peer for.
    return pid == 0 || pid != (unsigned long) getpid();
}

bool askToKeepAbove (juce::Component& window, bool above)
{
    auto& x = x11();
    auto* peer = window.getPeer();
    if (x.display == nullptr || peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;
    constexpr int kClientMessage = 33;
    constexpr long kSubstructureNotify = 1L << 19, kSubstructureRedirect = 1L << 20;
    // Starts as zeroes, and data[2] stays 0 to say that no second state changes with this request.
    AnyEvent event {};
    event.client.type = kClientMessage;
    event.client.window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.client.messageType = x.intern (x.display, "_NET_WM_STATE", 0);
    event.client.format = 32;
    event.client.data[0] = above ? 1 : 0; // add or remove
    event.client.data[1] = (long) x.intern (x.display, "_NET_WM_STATE_ABOVE", 0);
    event.client.data[3] = 1; // asked by the program itself
    // The event goes to the root window, where a window manager listens with these masks; the
    // window to change is named inside the event.
    x.send (x.display, x.rootOf (x.display), 0, kSubstructureNotify | kSubstructureRedirect, &event);
    // Xlib buffers what it sends, so without the flush the request could wait until some later
    // call on this connection.
    x.flush (x.display);
    return true;
}
} // namespace kobu::ui
