#include "WindowAtoms.h"

#include "kobu/Diagnostics.h"

#include <dlfcn.h>

namespace kobu::ui
{
namespace
{
using Display = void;
using Open = Display* (*) (const char*);
using Intern = unsigned long (*) (Display*, const char*, int);
using Flush = int (*) (Display*);
using Close = int (*) (Display*);
using IoErrorHandler = int (*) (Display*);
using SetIoErrorHandler = IoErrorHandler (*) (IoErrorHandler);

IoErrorHandler previousIoHandler = nullptr;

int logLostDisplay (Display* display)
{
    kobu::diagLog ("quit: the connection to the display was lost, ending without shutdown");
    // The framework's handler stops its loop; the window system then ends the process.
    return previousIoHandler != nullptr ? previousIoHandler (display) : 0;
}
} // namespace

WindowAtoms::WindowAtoms()
{
    library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return;
    auto open = reinterpret_cast<Open> (dlsym (library, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern> (dlsym (library, "XInternAtom"));
    auto flush = reinterpret_cast<Flush> (dlsym (library, "XFlush"));
    if (open == nullptr || intern == nullptr || flush == nullptr || dlsym (library, "XCloseDisplay") == nullptr)
        return;
    display = open (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
        intern (display, name, 0);
    flush (display);
}

WindowAtoms::~WindowAtoms()
{
    if (display != nullptr)
        reinterpret_cast<Close> (dlsym (library, "XCloseDisplay")) (display);
    if (library != nullptr)
        dlclose (library);
}

void logDisplayLoss()
{
    // Xlib is loaded by the framework already; this only finds it.
    void* x = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (x == nullptr)
        return;
    if (auto set = reinterpret_cast<SetIoErrorHandler> (dlsym (x, "XSetIOErrorHandler")))
    {
        const auto previous = set (logLostDisplay);
        if (previous != logLostDisplay)
            previousIoHandler = previous;
    }
}
} // namespace kobu::ui
