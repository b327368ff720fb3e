// A strip row's gear menu and EQ shape panel on the screen, in both themes:
// the menu opens attached to the gear button, the panel in a call-out box
// pointing at it; "Load sample…" opens the framework's own file chooser and
// a chosen file reaches the row's callback. Set KOBU_SHOT to a folder to
// keep the pictures.

#include "StripComponent.h"
#include "StripRowTesting.h"

#include "common/UiTestKit.h"
#include "look/Knob.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kobu::ui::StripComponent;

// Each test gets a strip row inside a real desktop window, because popups and their screen
// positions exist only there. The tests open a menu, box or dialog through the row, wait with
// dispatchUntil until it shows, look at it and close it again; TearDown closes whatever a failed
// assertion left open.
class StripMenusScreenTest : public kobu::test::UiTest
{
protected:
    juce::Component window;
    // The row keeps working with the address of this state, so it must outlive the row; TearDown
    // destroys the row while the fixture's members still exist.
    kobu::PlayerState ps;
    std::unique_ptr<StripComponent> row;

    void SetUp () override
    {
        UiTest::SetUp ();
        // Named so that popup () never takes the test's own window for a menu.
        window.setName ("stripMenusWindow");
        row = std::make_unique<StripComponent> (1);
        row->setBounds (0, 0, 900, 200);
        window.setBounds (100, 100, 900, 600);
        window.addAndMakeVisible (*row);
        window.addToDesktop (0);
        window.setVisible (true);
        ps.mode.store (kobu::ModeLoop);
        row->setPlayer (&ps, 1);
        row->setSample (kobu::test::rowSample (), "loop.wav", false);
        row->hasSampleTags = [] (int) { return true; };
    }

    void TearDown () override
    {
        juce::PopupMenu::dismissAllActiveMenus ();
        // Counting down keeps the indexes still to be visited valid if a dismissed box leaves the
        // desktop's list.
        for (int i = juce::Desktop::getInstance ().getNumComponents (); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance ().getComponent (i)))
                box->dismiss ();
        // Index 0 is the front modal component; a result of 0 closes a file dialog as cancelled.
        if (auto* modal = juce::ModalComponentManager::getInstance ()->getModalComponent (0))
            modal->exitModalState (0);
        // Closing finishes through the message loop, so messages are run until nothing is left,
        // before the row that opened the popup is destroyed.
        EXPECT_TRUE (kobu::test::dispatchUntil (
            []
            {
                return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0
                    && popup () == nullptr;
            }))
            << "a menu, box or dialog the test opened is still showing";
        window.removeChildComponent (row.get ());
        window.removeFromDesktop ();
        row.reset ();
        UiTest::TearDown ();
    }

    // The showing desktop window that is not the test's own, or null.
    static juce::Component* popup ()
    {
        // The first match is returned, so a test must have only one popup open at a time and wait
        // for it to go before opening the next.
        auto& desktop = juce::Desktop::getInstance ();
        for (int i = 0; i < desktop.getNumComponents (); ++i)
            if (auto* c = desktop.getComponent (i);
                c != nullptr && c->isShowing () && c->getWidth () > 0 && c->getName () != "stripMenusWindow")
                return c;
        return nullptr;
    }

    static void keep (juce::Component& c, const juce::String& name)
    {
        if (const char* out = std::getenv ("KOBU_SHOT"); out != nullptr && *out != 0)
        {
            juce::File file = juce::File (out).getChildFile (name + ".png");
            // An output stream opened on an existing file appends to it, so an older picture has
            // to be removed first.
            file.deleteFile ();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat ().writeImageToStream (kobu::test::snapshot (c), stream);
        }
    }

    // Whether two screen rectangles touch or lie within a few pixels.
    static bool nextTo (juce::Rectangle<int> a, juce::Rectangle<int> b, int slack)
    {
        // Only the first rectangle grows, by the slack on each side, and the two must then really
        // overlap: with a slack of 4, a gap of 3 pixels passes and a gap of 4 does not.
        return a.expanded (slack).intersects (b);
    }
};

TEST_F (StripMenusScreenTest, TheGearMenuOpensAttachedToTheGearButton)
{
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        useMode (mode);
        row->showGearMenu ();
        // The menu appears only once messages have run. This is an ASSERT because the lines below
        // use the popup's pointer.
        ASSERT_TRUE (kobu::test::dispatchUntil ([] { return popup () != nullptr; }));
        auto* menu = popup ();
        const auto gear = row->gear ().getScreenBounds ();
        EXPECT_TRUE (nextTo (menu->getScreenBounds (), gear, 4)) << "the menu hangs from the gear";
        EXPECT_GT (menu->getHeight (), 150) << "all of its items show";
        keep (*menu, mode == 0 ? "strip-gear-menu-dark" : "strip-gear-menu-light");
        juce::PopupMenu::dismissAllActiveMenus ();
        // The first theme's menu must be gone before the next round, or popup () would hand back
        // the old one.
        ASSERT_TRUE (kobu::test::dispatchUntil ([] { return popup () == nullptr; }));
    }
}

TEST_F (StripMenusScreenTest, TheGearOpensTheMenuUnlessTheHeaderIsFolded)
{
    row->setTopRowClosed (true);
    row->gear ().onClick ();
    EXPECT_FALSE (row->isTopRowClosed ()) << "folded, the gear unfolds the header";
    // An absence can't be waited for, so the loop runs for about 50 ms to give a wrongly opened
    // menu time to show.
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    EXPECT_EQ (popup (), nullptr);
    row->gear ().onClick ();
    EXPECT_TRUE (kobu::test::dispatchUntil ([] { return popup () != nullptr; }));
}

TEST_F (StripMenusScreenTest, TheEqPanelOpensInACallOutBoxPointingAtTheGear)
{
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        useMode (mode);
        // Passes in the menu's result directly, so the panel opens without a menu on the screen
        // that popup () could find instead.
        row->gearMenuResult (6);
        ASSERT_TRUE (kobu::test::dispatchUntil ([] { return popup () != nullptr; }));
        auto* box = dynamic_cast<juce::CallOutBox*> (popup ());
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getNumChildComponents (), 1);
        auto* panel = box->getChildComponent (0);
        EXPECT_EQ (panel->getWidth (), 154);
        EXPECT_EQ (panel->getHeight (), 62);
        int knobs = 0;
        // Only direct children of the panel are counted.
        for (auto* c : panel->getChildren ())
            knobs += dynamic_cast<kobu::ui::Knob*> (c) != nullptr ? 1 : 0;
        EXPECT_EQ (knobs, 3);
        const auto gear = row->gear ().getScreenBounds ();
        EXPECT_FALSE (panel->getScreenBounds ().intersects (gear)) << "beside the gear, not over it";
        EXPECT_TRUE (nextTo (box->getScreenBounds (), gear, 30)) << "its arrow points at the gear";
        // The panel is filled with the panel colour of the theme shown.
        const auto image = kobu::test::snapshot (*panel);
        // A pixel just inside the corner shows the bare background, clear of the knobs; a
        // difference of up to 3 is allowed.
        EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (2, 2), theme::panel, 3));
        keep (*box, mode == 0 ? "strip-eq-popup-dark" : "strip-eq-popup-light");
        box->dismiss ();
        ASSERT_TRUE (kobu::test::dispatchUntil ([] { return popup () == nullptr; }));
    }
}

TEST_F (StripMenusScreenTest, LoadSampleOpensTheFrameworksOwnChooserAndAFileReachesTheRow)
{
    std::vector<juce::File> dropped;
    row->onFileDropped = [&] (int slot, const juce::File& f)
    {
        EXPECT_EQ (slot, 1);
        dropped.push_back (f);
    };
    const auto dir = folder.getChildFile ("samples");
    ASSERT_TRUE (dir.createDirectory ());
    const auto wav = dir.getChildFile ("hat.wav");
    // The contents don't matter: only the path has to reach the callback.
    ASSERT_TRUE (wav.replaceWithText ("not really audio"));
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory ());

    // The first round picks a file and the second a folder; both go through the same dialog, and
    // only the file may be reported.
    for (const auto& chosen : { juce::String ("hat.wav"), juce::String ("sub") })
    {
        SCOPED_TRACE (chosen);
        row->gearMenuResult (1);
        ASSERT_NE (row->sampleChooser (), nullptr);
        ASSERT_TRUE (kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () > 0; }));
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (
            juce::ModalComponentManager::getInstance ()->getModalComponent (0));
        ASSERT_NE (dialog, nullptr) << "the framework's own dialog, not the desktop's";
        EXPECT_EQ (dialog->getName (), "Load a sample");
        juce::FileBrowserComponent* browser = nullptr;
        // A std::function, unlike a plain auto lambda, can call itself by name. The search goes
        // down through nested children, since the browser need not be a direct child of the
        // dialog.
        std::function<void (juce::Component&)> findBrowser = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren ())
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                    browser = b;
                else
                    findBrowser (*child);
            }
        };
        findBrowser (*dialog);
        ASSERT_NE (browser, nullptr);
        // The root is set first because the name is resolved against the browser's current folder.
        browser->setRoot (dir);
        browser->setFileName (chosen);
        // A result of 1 ends the dialog as confirmed, where 0 would mean cancelled.
        dialog->exitModalState (1);
        kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; });
        // Runs messages a little longer after the dialog has closed, so the chosen file, or a
        // folder reported by mistake, has time to arrive.
        for (int i = 0; i < 10; ++i)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
    }
    ASSERT_EQ (dropped.size (), 1u) << "a folder is not a sample";
    EXPECT_EQ (dropped[0], wav);
}
} // namespace
