#include "Foreground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    static constexpr Atom kAtomType = 4; // XA_ATOM

    // Xlib's size hints, as the window manager reads them.
    struct SizeHints
    {
        long flags;
        int x, y, width, height, minWidth, minHeight, maxWidth, maxHeight, widthInc, heightInc;
        int minAspectX, minAspectY, maxAspectX, maxAspectY, baseWidth, baseHeight, gravity;
    };
    static constexpr long kUserPosition = 1L << 0, kUserSize = 1L << 1;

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
        sync = reinterpret_cast<int (*) (Display*, int)> (dlsym (library, "XSync"));
        change = reinterpret_cast<int (*) (Display*, Window, Atom, Atom, int, int, const unsigned char*, int)> (
            dlsym (library, "XChangeProperty"));
        move = reinterpret_cast<int (*) (Display*, Window, int, int)> (dlsym (library, "XMoveWindow"));
        getHints = reinterpret_cast<int (*) (Display*, Window, SizeHints*, long*)> (
            dlsym (library, "XGetWMNormalHints"));
        setHints = reinterpret_cast<void (*) (Display*, Window, SizeHints*)> (dlsym (library, "XSetWMNormalHints"));
        selectionOwner = reinterpret_cast<Window (*) (Display*, Atom)> (dlsym (library, "XGetSelectionOwner"));
        defaultScreen = reinterpret_cast<int (*) (Display*)> (dlsym (library, "XDefaultScreen"));
        screenWidth = reinterpret_cast<int (*) (Display*, int)> (dlsym (library, "XDisplayWidth"));
        screenWidthMm = reinterpret_cast<int (*) (Display*, int)> (dlsym (library, "XDisplayWidthMM"));
        raise = reinterpret_cast<int (*) (Display*, Window)> (dlsym (library, "XRaiseWindow"));
        tree = reinterpret_cast<int (*) (Display*, Window, Window*, Window*, Window**, unsigned int*)> (
            dlsym (library, "XQueryTree"));
        if (open == nullptr || intern == nullptr || rootOf == nullptr || property == nullptr || release == nullptr
            || send == nullptr || flush == nullptr || sync == nullptr || change == nullptr || move == nullptr
            || getHints == nullptr || setHints == nullptr || selectionOwner == nullptr || defaultScreen == nullptr
            || raise == nullptr || tree == nullptr || screenWidth == nullptr || screenWidthMm == nullptr)
            return;
        display = open (nullptr);
    }

    /** The values of a 32-bit property (at most `most`), none when the window has none. */
    std::vector<unsigned long> values (Window w, Atom name, Atom type, long most = 64) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = property (display, w, name, 0, most, 0, type, &actualType, &format, &count, &after, &data);
        std::vector<unsigned long> result;
        if (status == 0 && data != nullptr && format == 32)
            result.assign (reinterpret_cast<unsigned long*> (data), reinterpret_cast<unsigned long*> (data) + count);
        if (data != nullptr)
            release (data);
        return result;
    }

    /** The bytes of an 8-bit property of any type (at most `most`), empty when the window has none. */
    std::string bytes (Window w, Atom name, long most) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = property (display, w, name, 0, most / 4, 0, 0 /* any type */, &actualType, &format,
                                     &count, &after, &data);
        std::string result;
        if (status == 0 && data != nullptr && format == 8)
            result.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            release (data);
        return result;
    }

    /** The root window's children, bottom to top as the server stacks them. */
    std::vector<Window> stacking() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (tree (display, rootOf (display), &root, &parent, &children, &count) != 0 && children != nullptr)
            result.assign (children, children + count);
        if (children != nullptr)
            release (children);
        return result;
    }

    /** The first value of a 32-bit property, or 0 when the window has none. */
    unsigned long firstValue (Window w, Atom name, Atom type) const
    {
        const auto all = values (w, name, type);
        return all.empty() ? 0 : all.front();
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
    int (*sync) (Display*, int) = nullptr;
    int (*change) (Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    int (*move) (Display*, Window, int, int) = nullptr;
    int (*getHints) (Display*, Window, SizeHints*, long*) = nullptr;
    void (*setHints) (Display*, Window, SizeHints*) = nullptr;
    Window (*selectionOwner) (Display*, Atom) = nullptr;
    int (*defaultScreen) (Display*) = nullptr;
    int (*screenWidth) (Display*, int) = nullptr;
    int (*screenWidthMm) (Display*, int) = nullptr;
    int (*raise) (Display*, Window) = nullptr;
    int (*tree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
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

/** The native window of a top-level component, or 0. */
unsigned long nativeWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

/** The frame around a window in the window system's own units (the window's
    scaled by its desktop scale); none without a native window or a manager. */
juce::BorderSize<int> peerFrame (juce::Component& window)
{
    auto* peer = window.getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    return frame ? *frame : juce::BorderSize<int>();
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
    if (window == 0 || isOurWindow (window))
        return false;
    const auto pidAtom = x.intern (x.display, "_NET_WM_PID", 1);
    const auto pid = pidAtom != 0 ? x.firstValue (window, pidAtom, X11::kCardinalType) : 0;
    return pid == 0 || pid != (unsigned long) getpid();
}

bool askToKeepAbove (juce::Component& window, bool above)
{
    auto& x = x11();
    const auto id = nativeWindow (window);
    if (x.display == nullptr || id == 0)
        return false;
    const auto state = x.intern (x.display, "_NET_WM_STATE", 0);
    const auto keepAbove = x.intern (x.display, "_NET_WM_STATE_ABOVE", 0);
    if (! window.isVisible())
    {
        // A window nobody manages names its own state.
        auto atoms = x.values (id, state, X11::kAtomType);
        atoms.erase (std::remove (atoms.begin(), atoms.end(), keepAbove), atoms.end());
        if (above)
            atoms.push_back (keepAbove);
        x.change (x.display, id, state, X11::kAtomType, 32, 0 /* replace */,
                  reinterpret_cast<const unsigned char*> (atoms.data()), (int) atoms.size());
        // Before the framework shows the window on its own connection.
        x.sync (x.display, 0);
        return true;
    }
    constexpr int kClientMessage = 33;
    constexpr long kSubstructureNotify = 1L << 19, kSubstructureRedirect = 1L << 20;
    AnyEvent event {};
    event.client.type = kClientMessage;
    event.client.window = id;
    event.client.messageType = state;
    event.client.format = 32;
    event.client.data[0] = above ? 1 : 0; // add or remove
    event.client.data[1] = (long) keepAbove;
    event.client.data[3] = 1; // asked by the program itself
    x.send (x.display, x.rootOf (x.display), 0, kSubstructureNotify | kSubstructureRedirect, &event);
    x.flush (x.display);
    return true;
}

int keptAbove (juce::Component& window)
{
    auto& x = x11();
    const auto id = nativeWindow (window);
    if (x.display == nullptr || id == 0)
        return -1;
    const auto atoms = x.values (id, x.intern (x.display, "_NET_WM_STATE", 0), X11::kAtomType);
    return std::find (atoms.begin(), atoms.end(), x.intern (x.display, "_NET_WM_STATE_ABOVE", 0)) != atoms.end() ? 1
                                                                                                                 : 0;
}

namespace
{
/** The program's shown modal top-level windows besides this one that do not float themselves. */
std::vector<juce::Component*> modalWindowsBesides (const juce::Component& window)
{
    std::vector<juce::Component*> found;
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
    {
        auto* c = modal.getModalComponent (i);
        if (c == nullptr || c == &window || ! c->isOnDesktop() || ! c->isVisible() || c->isAlwaysOnTop())
            continue;
        const auto* peer = c->getPeer();
        if (peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            continue;
        found.push_back (c);
    }
    return found;
}
} // namespace

bool modalWindowBesides (const juce::Component& window) { return ! modalWindowsBesides (window).empty(); }

void raiseModalWindowsAbove (juce::Component& window)
{
    auto& x = x11();
    const auto id = nativeWindow (window);
    if (x.display == nullptr || id == 0)
        return;
    const auto stacking = x.intern (x.display, "_NET_CLIENT_LIST_STACKING", 1);
    if (stacking == 0)
        return;
    // Bottom to top, as the manager stacks its windows.
    const auto order = x.values (x.rootOf (x.display), stacking, X11::kWindowType, 4096);
    const auto place = [&order] (unsigned long w) {
        const auto at = std::find (order.begin(), order.end(), w);
        return at == order.end() ? -1 : (int) (at - order.begin());
    };
    const int own = place (id);
    if (own < 0)
        return;
    for (auto* modal : modalWindowsBesides (window))
        if (const int theirs = place (nativeWindow (*modal)); theirs >= 0 && theirs < own)
            modal->toFront (true);
}

bool raiseOverOwnWindows (juce::Component& window)
{
    auto& x = x11();
    const auto id = nativeWindow (window);
    if (x.display == nullptr || id == 0 || ! window.isShowing() || windowManagerRuns())
        return false;
    const auto order = x.stacking();
    const auto own = std::find (order.begin(), order.end(), id);
    if (own == order.end())
        return false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (peer == nullptr || &peer->getComponent() == &window || ! peer->getComponent().isShowing()
            || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            continue;
        const auto other = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        if (std::find (std::next (own), order.end(), other) != order.end())
        {
            x.raise (x.display, id);
            x.sync (x.display, 0);
            return true;
        }
    }
    return false;
}

bool windowManagerRuns()
{
    auto& x = x11();
    if (x.display == nullptr)
        return false;
    const auto check = x.intern (x.display, "_NET_SUPPORTING_WM_CHECK", 1);
    return check != 0 && x.firstValue (x.rootOf (x.display), check, X11::kWindowType) != 0;
}

DesktopSettingsText desktopSettingsText()
{
    constexpr long kMost = 1 << 20;
    constexpr X11::Atom kResourceManager = 23; // XA_RESOURCE_MANAGER
    DesktopSettingsText text;
    auto& x = x11();
    if (x.display == nullptr)
        return text;
    text.resources = x.bytes (x.rootOf (x.display), kResourceManager, kMost);
    const int screen = x.defaultScreen (x.display);
    text.screenWidth = x.screenWidth (x.display, screen);
    text.screenWidthMm = x.screenWidthMm (x.display, screen);
    const auto selection = "_XSETTINGS_S" + std::to_string (screen);
    const auto owned = x.intern (x.display, selection.c_str(), 1);
    const auto block = x.intern (x.display, "_XSETTINGS_SETTINGS", 1);
    if (owned == 0 || block == 0)
        return text;
    if (const auto owner = x.selectionOwner (x.display, owned); owner != 0)
        text.xsettings = x.bytes (owner, block, kMost);
    return text;
}

bool askToPlace (juce::Component& window, juce::Rectangle<int> content)
{
    auto& x = x11();
    const auto id = nativeWindow (window);
    if (x.display == nullptr || id == 0)
        return false;
    // The framework's displays convert from the window system's own units,
    // the window's scaled by its desktop scale.
    const auto unscaled = (content.toFloat() * window.getDesktopScaleFactor()).toNearestInt();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto physical = displays.logicalToPhysical (peerFrame (window).addedTo (unscaled));
    const auto inner = displays.logicalToPhysical (unscaled);
    X11::SizeHints hints {};
    long supplied = 0;
    if (x.getHints (x.display, id, &hints, &supplied) == 0)
        hints = {};
    // The frame goes where the window is, as a window with its own place asks.
    hints.flags |= X11::kUserPosition | X11::kUserSize;
    hints.x = physical.getX();
    hints.y = physical.getY();
    hints.width = inner.getWidth();
    hints.height = inner.getHeight();
    x.setHints (x.display, id, &hints);
    x.move (x.display, id, physical.getX(), physical.getY());
    x.sync (x.display, 0);
    return true;
}

namespace
{
/** The places of the kept windows shown now, and how they are kept there. */
struct WhereShown : juce::ComponentListener
{
    struct Kept
    {
        juce::Rectangle<int> place;
        int putBack = 0;
        bool settled = false; // seen at its place, or put back often enough
    };
    // A manager that keeps moving the window elsewhere has the last word.
    static constexpr int kMostPutBacks = 3;
    std::map<juce::Component*, Kept> kept;

    void componentVisibilityChanged (juce::Component& c) override
    {
        if (c.isVisible() && c.isOnDesktop())
        {
            kept[&c] = { c.getBounds() };
            askToPlace (c, c.getBounds());
        }
        else
            kept.erase (&c);
    }

    void componentMovedOrResized (juce::Component& c, bool, bool resized) override
    {
        const auto found = kept.find (&c);
        if (found == kept.end() || found->second.settled)
            return;
        auto& k = found->second;
        const auto now = c.getBounds();
        if (now == k.place)
        {
            k.settled = true;
            return;
        }
        const bool sameCentre = resized && now.getCentre().getDistanceFrom (k.place.getCentre()) <= 1;
        if (sameCentre || juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        {
            // Laid out again about its centre, or dragged where the musician wants it.
            k.place = now;
            k.settled = ! sameCentre;
            return;
        }
        if (++k.putBack > kMostPutBacks)
        {
            k.settled = true;
            return;
        }
        // Not from inside the framework's handling of the window system's news.
        juce::MessageManager::callAsync ([this, safe = juce::Component::SafePointer<juce::Component> (&c)] {
            if (safe == nullptr)
                return;
            const auto again = kept.find (safe.getComponent());
            if (again == kept.end() || again->second.settled || safe->getBounds() == again->second.place)
                return;
            safe->setBounds (again->second.place);
            askToPlace (*safe, again->second.place);
        });
    }

    void componentBeingDeleted (juce::Component& c) override { kept.erase (&c); }
};
} // namespace

void keepWhereShown (juce::Component& window)
{
    static WhereShown keeper;
    window.addComponentListener (&keeper);
    if (window.isVisible() && window.isOnDesktop())
        keeper.componentVisibilityChanged (window);
}

namespace
{
/** The windows given an owner, and the native windows they were last tied
    by. A window shown is tied as it shows (before the framework maps it)
    and looked at again while it shows: the owner's native window can come
    after it (an alert opened as the program starts) or be made again. */
struct Owned : juce::ComponentListener, juce::Timer, juce::DeletedAtShutdown
{
    /** One for the program; it goes with the framework's shutdown, letting
        go of the windows it still watches. */
    static Owned& get()
    {
        if (one == nullptr)
            one = new Owned();
        return *one;
    }

    ~Owned() override
    {
        stopTimer();
        for (auto& [c, t] : ties)
            c->removeComponentListener (this);
        one = nullptr;
    }

    static inline Owned* one = nullptr;

    struct Tie
    {
        juce::Component::SafePointer<juce::Component> owner;
        unsigned long window = 0, ownerWindow = 0;
    };
    static constexpr int kLookMs = 250;
    std::map<juce::Component*, Tie> ties;

    void componentVisibilityChanged (juce::Component& c) override
    {
        const auto found = ties.find (&c);
        if (found == ties.end())
            return;
        if (! c.isVisible())
        {
            found->second.window = found->second.ownerWindow = 0;
            return;
        }
        tie (c, found->second);
        if (! isTimerRunning())
            startTimer (kLookMs);
    }

    // The framework brings a modal window to the front when its owner is
    // clicked; without a manager only a raise of our own does that.
    void componentBroughtToFront (juce::Component& c) override
    {
        if (const auto found = ties.find (&c); found != ties.end() && c.isVisible())
            tie (c, found->second);
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        ties.erase (&c);
    }

    void timerCallback() override
    {
        bool shown = false;
        for (auto& [c, t] : ties)
            if (c->isVisible() && c->isOnDesktop())
            {
                tie (*c, t);
                shown = true;
            }
        if (! shown)
            stopTimer();
    }

    /** Names the owner's native window as the window's owner when that
        changed, and without a manager raises the window when the owner's
        lies over it. */
    static void tie (juce::Component& c, Tie& t)
    {
        auto& x = x11();
        auto* ownerTop = t.owner != nullptr ? t.owner->getTopLevelComponent() : nullptr;
        const auto id = nativeWindow (c);
        const auto ownerId = ownerTop != nullptr && ownerTop != &c ? nativeWindow (*ownerTop) : 0;
        if (x.display == nullptr || id == 0 || ownerId == 0)
            return;
        if (t.window != id || t.ownerWindow != ownerId)
        {
            constexpr X11::Atom kTransientFor = 68; // XA_WM_TRANSIENT_FOR
            const unsigned long value[] = { ownerId };
            x.change (x.display, id, kTransientFor, X11::kWindowType, 32, 0 /* replace */,
                      reinterpret_cast<const unsigned char*> (value), 1);
            t.window = id;
            t.ownerWindow = ownerId;
        }
        if (! windowManagerRuns())
        {
            const auto order = x.stacking();
            const auto at = [&order] (unsigned long w) { return std::find (order.begin(), order.end(), w); };
            if (at (ownerId) > at (id))
                x.raise (x.display, id);
        }
        // Before the framework maps the window on its own connection.
        x.sync (x.display, 0);
    }
};
} // namespace

void ownWindow (juce::Component& window, juce::Component* owner)
{
    if (owner == nullptr)
        return;
    auto& owned = Owned::get();
    window.addComponentListener (&owned);
    owned.ties[&window].owner = owner;
    if (window.isVisible() && window.isOnDesktop())
        owned.componentVisibilityChanged (window);
}

bool nameForWindowManager (juce::Component& window, const juce::String& title)
{
    auto& x = x11();
    const auto id = nativeWindow (window);
    if (x.display == nullptr || id == 0)
        return false;
    const auto utf8 = x.intern (x.display, "UTF8_STRING", 0);
    const char* text = title.toRawUTF8();
    const auto bytes = (int) title.getNumBytesAsUTF8();
    for (const char* name : { "_NET_WM_NAME", "_NET_WM_ICON_NAME", "WM_NAME", "WM_ICON_NAME" })
        x.change (x.display, id, x.intern (x.display, name, 0), utf8, 8, 0 /* replace */,
                  reinterpret_cast<const unsigned char*> (text), bytes);
    x.flush (x.display);
    return true;
}

WindowNames::WindowNames()
{
    check();
    startTimer (200);
}

WindowNames::~WindowNames() { stopTimer(); }

void WindowNames::check()
{
    std::map<juce::pointer_sized_uint, juce::String> now;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        // Menus, tooltips and other passing windows have no title to show.
        if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            continue;
        const auto id = (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto title = peer->getComponent().getName();
        const auto known = named.find (id);
        if (known != named.end() && known->second == title)
            now[id] = title;
        else if (nameForWindowManager (peer->getComponent(), title))
            now[id] = title;
    }
    named = std::move (now);
}

PaintBuffersKept::PaintBuffersKept() { startTimer (2000); }

PaintBuffersKept::~PaintBuffersKept() { stopTimer(); }

void PaintBuffersKept::keep()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0
            && peer->getComponent().isShowing())
            peer->repaint ({ 0, 0, 1, 1 });
}

juce::BorderSize<int> frameOf (juce::Component& window)
{
    const auto frame = peerFrame (window);
    const double scale = window.getDesktopScaleFactor();
    if (scale == 1.0)
        return frame;
    // Rounded up, so that a window fitted with it keeps its frame on screen.
    const auto side = [scale] (int n) { return (int) std::ceil ((double) n / scale - 1.0e-6); };
    return { side (frame.getTop()), side (frame.getLeft()), side (frame.getBottom()), side (frame.getRight()) };
}

int resizableByManager (int styleFlags, bool resizable)
{
    if (resizable && (styleFlags & juce::ComponentPeer::windowHasTitleBar) != 0)
        styleFlags |= juce::ComponentPeer::windowIsResizable;
    return styleFlags;
}

void SizeLimitsAtScale::setLimits (int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    own.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    const double scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto scaled = [scale] (int n) { return juce::roundToInt (n * scale); };
    setSizeLimits (scaled (minWidth), scaled (minHeight), scaled (maxWidth), scaled (maxHeight));
}

void SizeLimitsAtScale::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                     const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                     bool stretchingBottom, bool stretchingRight)
{
    own.checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
}

juce::Rectangle<int> fitInside (juce::Rectangle<int> content, juce::BorderSize<int> frame, juce::Rectangle<int> area)
{
    const auto room = frame.subtractedFrom (area);
    const int width = std::max (1, std::min (content.getWidth(), room.getWidth()));
    const int height = std::max (1, std::min (content.getHeight(), room.getHeight()));
    const int left = std::max (room.getX(), std::min (content.getX(), room.getRight() - width));
    const int top = std::max (room.getY(), std::min (content.getY(), room.getBottom() - height));
    return { left, top, width, height };
}
ClickedFieldKeys::ClickedFieldKeys()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        keysWindow = focused->getTopLevelComponent();
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ClickedFieldKeys::~ClickedFieldKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void ClickedFieldKeys::mouseDown (const juce::MouseEvent& e)
{
    // The news of a focus change comes a moment after it: at the press it
    // still names the window that had the keys before.
    auto* window = e.eventComponent != nullptr ? e.eventComponent->getTopLevelComponent() : nullptr;
    pressed (e.eventComponent, window != nullptr && window == keysWindow.getComponent());
}

void ClickedFieldKeys::globalFocusChanged (juce::Component* focused)
{
    keysWindow = focused != nullptr ? focused->getTopLevelComponent() : nullptr;
    focusMoved (focused);
}

void ClickedFieldKeys::pressed (juce::Component* target, bool windowHadKeys)
{
    field = nullptr;
    if (windowHadKeys || target == nullptr)
        return;
    auto* editor = dynamic_cast<juce::TextEditor*> (target);
    if (editor == nullptr)
        editor = target->findParentComponentOfClass<juce::TextEditor>();
    if (editor != nullptr && editor->isEnabled() && ! editor->isReadOnly() && editor->getWantsKeyboardFocus())
    {
        field = editor;
        pressedAt = juce::Time::getMillisecondCounter();
    }
}

void ClickedFieldKeys::focusMoved (juce::Component* focused)
{
    if (field == nullptr || focused == nullptr)
        return;
    auto* editor = field.getComponent();
    if (juce::Time::getMillisecondCounter() - pressedAt > 1000 || ! editor->isShowing())
    {
        field = nullptr;
        return;
    }
    // Still in the field, or still in another window: the window's own news
    // of the keys has not come yet.
    if (editor == focused || editor->isParentOf (focused)
        || focused->getTopLevelComponent() != editor->getTopLevelComponent())
        return;
    field = nullptr;
    editor->grabKeyboardFocus();
}

} // namespace kobu::ui
