// Sees the framework's own X connection, to leave an event in its queue as
// the framework's own calls that wait for the X server do. The test library
// comes before the X headers, whose macros (None) it would not survive.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "QueuedEvents.h"
#include "common/UiTestKit.h"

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
