#include "WindowAtoms.h"

#include "kobu/Diagnostics.h"

#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <thread>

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

/** One opening of the display, shared by the thread that opens it and the
    start that waits for it: a start that stops waiting leaves it behind, and
    a connection made after that is closed again by its thread. */
struct Opening
{
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    Display* display = nullptr;
};

std::string cannotOpen (const std::string& name, bool named, const char* what)
{
    return "Kobu Studio cannot open its window on the display \"" + name + "\" ("
           + (named ? "DISPLAY" : "DISPLAY is not set, so the first display was tried") + "): " + what
           + "; start the program from a terminal of your desktop session, or set DISPLAY and XAUTHORITY as that "
             "session has them.";
}
} // namespace

WindowAtoms::WindowAtoms (std::chrono::milliseconds answerBound)
{
    library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    auto open = reinterpret_cast<Open> (library != nullptr ? dlsym (library, "XOpenDisplay") : nullptr);
    auto intern = reinterpret_cast<Intern> (library != nullptr ? dlsym (library, "XInternAtom") : nullptr);
    auto flush = reinterpret_cast<Flush> (library != nullptr ? dlsym (library, "XFlush") : nullptr);
    auto close = reinterpret_cast<Close> (library != nullptr ? dlsym (library, "XCloseDisplay") : nullptr);
    if (open == nullptr || intern == nullptr || flush == nullptr || close == nullptr)
    {
        why = "Kobu Studio cannot open its window: the X11 library (libX11.so.6, Debian's libx11-6) could not be "
              "loaded; install it and start again.";
        return;
    }
    // The name the framework opens, so that what is checked here is what it gets.
    const char* variable = std::getenv ("DISPLAY");
    const bool named = variable != nullptr && *variable != '\0';
    const std::string name = named ? variable : ":0.0";

    // A display across a network can take its time, or never answer: the
    // start waits for it only so long.
    auto opening = std::make_shared<Opening>();
    std::thread ([opening, open, close, name] {
        Display* made = open (name.c_str());
        const std::lock_guard<std::mutex> hold (opening->lock);
        if (opening->abandoned)
        {
            if (made != nullptr)
                close (made);
            return;
        }
        opening->display = made;
        opening->done = true;
        opening->answered.notify_all();
    }).detach();
    {
        std::unique_lock<std::mutex> hold (opening->lock);
        if (! opening->answered.wait_for (hold, answerBound, [&] { return opening->done; }))
        {
            opening->abandoned = true;
            // Its thread may still be inside the library.
            library = nullptr;
            why = cannotOpen (name, named, ("it did not answer within "
                                            + std::to_string (std::chrono::duration_cast<std::chrono::seconds> (answerBound).count())
                                            + " seconds").c_str());
            return;
        }
        display = opening->display;
    }
    if (display == nullptr)
    {
        why = cannotOpen (name, named, "no X server runs there, or it refused this program (a missing or wrong "
                                       "xauth cookie)");
        return;
    }
    for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
        intern (display, atom, 0);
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
