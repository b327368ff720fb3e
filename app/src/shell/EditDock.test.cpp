// The edit window's dock built without a main window: the controllers on a
// host that renders nothing, eight bare strip rows, and an owner that counts
// its layouts.

#include "shell/EditDock.h"

#include "edit/EditWindow.h"
#include "shell/ControllersTesting.h"
#include "strips/DeckViews.h"
#include "strips/StripComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using kobu::ui::EditDock;
using kobu::ui::EditWindow;

class EditDockTest : public kobu::test::ControllersFixture
{
protected:
    /** The component the window docks in: it counts the layouts asked of it. */
    struct Owner final : juce::Component
    {
        int layouts = 0;
        void resized() override { ++layouts; }
    };

    void SetUp() override
    {
        ControllersFixture::SetUp();
        for (int r = 0; r < EditDock::kRows; ++r)
            rows[(size_t) r] = std::make_unique<kobu::ui::StripComponent> (r);
        kobu::ui::Controllers::Ports ports;
        kobu::ui::showDecksOn (ports.decks, [this] (int row) { return rows[(size_t) row].get(); },
                               [this] { return dock->window(); });
        ports.players.showSlices = [] (int, std::vector<float>, bool) {};
        ports.sounds.showKit = [] (int, const kobu::ui::PadInfo*, const kobu::SessionData::Player::Kit&) {};
        controllers = makeControllers (std::move (ports));
        EditDock::Port port;
        port.selectRow = [this] (int row) {
            focus.screenPosition = row;
            calls.push_back ("select " + std::to_string (row));
        };
        port.isOverPlay = [] (int, juce::Point<int>) { return false; };
        port.controlsChanged = [] (int) {};
        port.takeOptionsChanged = [] (int, bool, bool, bool) {};
        port.showTip = [] (juce::Component&, const juce::String&) {};
        port.showTakes = [this] { calls.push_back ("takes"); };
        dock = std::make_unique<EditDock> (owner, rows, focus, *controllers, std::move (port));
        dock->build();
    }

    void TearDown() override
    {
        dock.reset();
        controllers.reset();
        ControllersFixture::TearDown();
    }

    EditWindow& window() { return dock->getEditWindow(); }

    Owner owner;
    EditDock::Rows rows;
    std::unique_ptr<kobu::ui::Controllers> controllers;
    std::unique_ptr<EditDock> dock;
    std::vector<std::string> calls;
};
} // namespace

TEST_F (EditDockTest, TheWindowIsTheOwnersHiddenChildAndClosingItWhileClosedLaysNothingOut)
{
    ASSERT_EQ (window().getParentComponent(), &owner);
    EXPECT_FALSE (window().isVisible());

    // Every scene landing and every new project closes the window: while it
    // is closed that must not lay the owner out (nor take its keys).
    dock->closeEditWindow();
    EXPECT_EQ (owner.layouts, 0);
    EXPECT_EQ (dock->editWindowChannel(), -1);

    dock->openEditWindow (2);
    window().onAudition (60, 0.8f);
    ASSERT_EQ (controllers->keysControl.auditionSlot (8).player, 2);
    const int opened = owner.layouts;
    dock->closeEditWindow();
    EXPECT_EQ (owner.layouts, opened + 1);
    EXPECT_EQ (dock->editWindowChannel(), -1);
    EXPECT_FALSE (window().isVisible());
    EXPECT_EQ (window().getPlayer(), nullptr) << "closing lets go of the player";
    EXPECT_EQ (controllers->keysControl.auditionSlot (8).player, -1) << "and releases the window's audition slot";
}

TEST_F (EditDockTest, ARollEditOnARowThatHasNoRollYetIsStillKeptForItsPlayer)
{
    // A bare row (no player bound) has made no roll of its own.
    focus.screen = 1;
    dock->openEditWindow (3);
    ASSERT_EQ (rows[3]->pianoRoll(), nullptr);
    window().loadNotes ({ { 0.0, 1.0, 3, 0.8f }, { 1.0, 1.0, 5, 0.8f } });
    EXPECT_EQ (controllers->playersControl.notesOf (11).size(), 2u);
    EXPECT_TRUE (controllers->playersControl.notesOf (3).empty()) << "screen 0's player is another";
}

TEST_F (EditDockTest, TheSelectedRowsToggleOpensOnTheFirstRowWhenNoneIsSelectedAndHidesKeepingThePlayer)
{
    ASSERT_EQ (focus.screenPosition, -1);
    dock->toggleEditWindowForSelected();
    EXPECT_EQ (dock->editWindowChannel(), 0);
    EXPECT_TRUE (window().isVisible());

    // Hiding is not closing: the window keeps its player, so patterns still
    // pending reach it on a later flush.
    const int opened = owner.layouts;
    dock->toggleEditWindowForSelected();
    EXPECT_EQ (dock->editWindowChannel(), -1);
    EXPECT_FALSE (window().isVisible());
    EXPECT_EQ (window().getPlayer(), &rig.engine.strip (0));
    EXPECT_EQ (owner.layouts, opened + 1) << "the rows take the room back";
}

TEST_F (EditDockTest, AnotherRowIsSelectedBeforeTheWindowBindsItAndTheTakesFollowTheBind)
{
    dock->toggleEditWindow (5, EditWindow::Roll);
    EXPECT_EQ (calls, (std::vector<std::string> { "select 5", "takes" }));
    EXPECT_EQ (window().view(), EditWindow::Roll);

    // The same row in another view only switches the view: no new selection
    // and no new bind.
    calls.clear();
    dock->toggleEditWindow (5, EditWindow::Sample);
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (window().view(), EditWindow::Sample);
    EXPECT_EQ (dock->editWindowChannel(), 5);
}
