// Sees the framework's own X connection, to leave an event in its queue as
// the framework's own calls that wait for the X server do. The test library
// comes before the X headers, whose macros (None) it would not survive.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "QueuedEvents.h"
#include "common/UiTestKit.h"

#include <dlfcn.h>

#include <functional>

namespace
{
struct Closable : juce::Component
{
    int closes = 0;
    void userTriedToCloseWindow() override { ++closes; }
};

class QueuedEventsTest : public kobu::test::UiTest
{
protected:
    /** A close request as the window manager sends it, read back into the
        framework's queue by a round trip to the server: it waits there with
        no byte left on the connection. False when it did not get there. */
    bool closeLeftInTheQueue()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        const auto id = (::Window) window.getPeer()->getNativeHandle();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = x->xInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) x->xInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        x->xSendEvent (display, id, False, NoEventMask, &event);
        x->xSync (display, False);
        return x->xEventsQueued (display, QueuedAlready) > 0;
    }

    void SetUp() override
    {
        window.setBounds (100, 100, 300, 200);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        // Shown and painted, with nothing more to come from the server.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    void TearDown() override { window.removeFromDesktop(); }

    Closable window;
};

TEST_F (QueuedEventsTest, ACloseLeftInTheQueueIsHeard)
{
    for (const bool follow : { false, true })
    {
        SCOPED_TRACE (follow ? "on the window's blanks" : "on the timer");
        window.closes = 0;
        kobu::ui::QueuedEventsHandled handled;
        if (follow)
        {
            handled.followWindow (window);
            ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! handled.onItsOwnTimer(); }))
                << "the window's first blank stops the timer";
        }
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            EXPECT_TRUE (handled.onItsOwnTimer()) << "nothing followed: the timer keeps checking";
        }
        ASSERT_TRUE (closeLeftInTheQueue());
        EXPECT_TRUE (kobu::test::dispatchUntil ([this] { return window.closes == 1; }))
            << "the close waited in the queue";
        EXPECT_FALSE (handled.handle()) << "nothing left waiting";
    }
}
} // namespace

namespace
{
/** A window of the program inside a frame of another client's, as a window
    manager holds it, beside a second frame, and a list open over neither. */
class ListsThroughRestacksTest : public kobu::test::UiTest
{
protected:
    template <typename Call> Call call (const char* name)
    {
        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Call> (dlsym (library, name)) : nullptr;
    }

    void SetUp() override
    {
        kobu::ui::keepListsThroughRestacks();
        display = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (display, nullptr);
        raise = call<decltype (raise)> ("XRaiseWindow");
        lower = call<decltype (lower)> ("XLowerWindow");
        moveResize = call<decltype (moveResize)> ("XMoveResizeWindow");
        auto make = call<::Window (*) (::Display*, ::Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                       unsigned long)> ("XCreateSimpleWindow");
        destroy = call<decltype (destroy)> ("XDestroyWindow");
        ASSERT_TRUE (raise != nullptr && lower != nullptr && moveResize != nullptr && make != nullptr && destroy != nullptr);
        auto* x = juce::X11Symbols::getInstance();
        const auto root = x->xDefaultRootWindow (display);
        frame = make (display, root, 100, 100, 420, 320, 0, 0, 0);
        other = make (display, root, 160, 160, 420, 320, 0, 0, 0);
        x->xMapWindow (display, frame);
        x->xMapWindow (display, other);
        // The pointer away from the list, which it would otherwise keep open.
        x->xWarpPointer (display, 0, root, 0, 0, 0, 0, 1590, 990);
        x->xSync (display, False);
        window.setBounds (0, 0, 400, 300);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar, (void*) frame);
        window.setVisible (true);
        window.setWantsKeyboardFocus (true);
        settle();
        // A list stays open only while the program has the keys.
        window.toFront (true);
        ASSERT_TRUE (kobu::test::dispatchUntil ([] {
            juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
            return juce::Process::isForegroundProcess();
        }));
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        if (destroy != nullptr && display != nullptr)
        {
            destroy (display, frame);
            destroy (display, other);
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
    }

    /** What the server sent so far, handled: read into the queue and taken from it. */
    void settle()
    {
        juce::X11Symbols::getInstance()->xSync (display, False);
        queued.handle();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    static bool listOpen() { return juce::Component::getNumCurrentlyModalComponents() > 0; }

    ::Display* display = nullptr;
    int (*raise) (::Display*, ::Window) = nullptr;
    int (*lower) (::Display*, ::Window) = nullptr;
    int (*moveResize) (::Display*, ::Window, int, int, unsigned, unsigned) = nullptr;
    int (*destroy) (::Display*, ::Window) = nullptr;
    ::Window frame = 0, other = 0;
    juce::Component window;
    kobu::ui::QueuedEventsHandled queued;
};

TEST_F (ListsThroughRestacksTest, AFrameRestackedKeepsAnOpenListAndAFrameMovedOrResizedClosesIt)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool staysOpen;
    };
    const Case cases[] = {
        { "raised over the other frame", [this] { raise (display, frame); }, true },
        { "lowered under it", [this] { lower (display, frame); }, true },
        { "raised again", [this] { raise (display, frame); }, true },
        // As a window dragged by its title bar: the framework's own closing stays.
        { "moved", [this] { moveResize (display, frame, 140, 120, 420, 320); }, false },
        { "resized", [this] { moveResize (display, frame, 140, 120, 440, 330); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PopupMenu menu;
        menu.addItem (1, "one");
        menu.addItem (2, "two");
        int chosen = -1;
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 900, 300, 10, 10 }),
                            [&chosen] (int result) { chosen = result; });
        ASSERT_TRUE (kobu::test::dispatchUntil ([] { return listOpen(); }));
        settle();
        ASSERT_TRUE (listOpen()) << "nothing but the showing came";
        c.change();
        settle();
        EXPECT_EQ (listOpen(), c.staysOpen);
        if (c.staysOpen)
            juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (kobu::test::dispatchUntil ([&chosen] { return chosen == 0 && ! listOpen(); }));
    }
}
} // namespace
