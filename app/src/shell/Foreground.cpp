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
        if (open == nullptr || intern == nullptr || rootOf == nullptr || property == nullptr || release == nullptr)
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
        const int status = property (display, w, name, 0, 1, 0, type, &actualType, &format, &count, &after, &data);
        unsigned long value = 0;
        if (status == 0 && data != nullptr && format == 32 && count > 0)
            value = *reinterpret_cast<unsigned long*> (data);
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
};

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
    static X11 x;
    if (x.display == nullptr)
        return false;
    // Asked only when it exists: a display without a window manager has no
    // active window to name.
    const auto active = x.intern (x.display, "_NET_ACTIVE_WINDOW", 1);
    if (active == 0)
        return false;
    const auto window = x.firstValue (x.rootOf (x.display), active, X11::kWindowType);
    if (window == 0 || isOurWindow (window))
        return false;
    const auto pidAtom = x.intern (x.display, "_NET_WM_PID", 1);
    const auto pid = pidAtom != 0 ? x.firstValue (window, pidAtom, X11::kCardinalType) : 0;
    return pid == 0 || pid != (unsigned long) getpid();
}
} // namespace kobu::ui
