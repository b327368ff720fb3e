#include "ScenesPanel.h"

#include "midi/MapRegistry.h"
#include "shell/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::ScenesPanel;

class ScenesPanelTest : public kobu::test::UiTest
{
};

TEST_F (ScenesPanelTest, HoldAndFillTargetsSwitchTheLightsAndTellTheOwner)
{
    ScenesPanel panel;
    kobu::ui::MapRegistry registry;
    panel.registerMapTargets (registry);
    ASSERT_EQ (registry.targets ().size (), 2u);
    EXPECT_EQ (registry.targets ()[0].id, "t.hold");
    EXPECT_EQ (registry.targets ()[0].label, "HOLD SECTION");
    EXPECT_EQ (registry.targets ()[1].id, "t.fill");
    EXPECT_EQ (registry.targets ()[1].label, "FILL (HOLD)");
    for (const auto& t : registry.targets ())
    {
        EXPECT_EQ (t.group, "SCENES GRID");
        EXPECT_EQ (t.kind, kobu::ui::MapRegistry::Kind::Toggle);
        EXPECT_EQ (t.widget, nullptr);
    }

    std::vector<bool> holds, fills;
    panel.onHoldSection = [&] (bool on) { holds.push_back (on); };
    panel.onFillHold = [&] (bool on) { fills.push_back (on); };
    registry.set ("t.hold", 0.5f);
    EXPECT_TRUE (panel.isHoldLit ());
    EXPECT_EQ (registry.value ("t.hold"), 1.0f);
    registry.set ("t.hold", 0.9f); // already on: nothing
    registry.set ("t.hold", 0.2f);
    EXPECT_EQ (holds, (std::vector<bool> { true, false }));
    registry.set ("t.fill", 1.0f);
    EXPECT_TRUE (panel.isFillHoldLit ());
    EXPECT_EQ (fills, (std::vector<bool> { true }));
    EXPECT_EQ (panel.repaintCount (), 3);
}

TEST_F (ScenesPanelTest, TheOwnersLightsAndFillSwitchCallNobodyAndRepaintOnAChange)
{
    ScenesPanel panel;
    int calls = 0;
    panel.onFillHold = [&] (bool) { ++calls; };
    panel.onHoldSection = [&] (bool) { ++calls; };
    panel.setFillHoldLit (true);
    panel.setFillHoldLit (true);
    EXPECT_TRUE (panel.isFillHoldLit ());
    panel.setFillsAvailable (true);
    panel.setFillsAvailable (true);
    EXPECT_TRUE (panel.fillsAvailable ());
    panel.setHoldLit (true);
    EXPECT_EQ (panel.repaintCount (), 3);
    panel.setFillHoldLit (false);
    panel.setFillsAvailable (false);
    EXPECT_FALSE (panel.isFillHoldLit ());
    EXPECT_FALSE (panel.fillsAvailable ());
    EXPECT_EQ (panel.repaintCount (), 5);
    EXPECT_EQ (calls, 0);

    // Pointing the panel at a grid always repaints.
    kobu::SceneGrid grid;
    EXPECT_EQ (panel.shownGrid (), nullptr);
    panel.setGrid (&grid);
    panel.setGrid (&grid);
    EXPECT_EQ (panel.shownGrid (), &grid);
    EXPECT_EQ (panel.repaintCount (), 7);
}

TEST_F (ScenesPanelTest, PadWindowRepaintsOnlyWhenItChanges)
{
    ScenesPanel panel;
    panel.setPadWindow ({ 1, 2, 4, 4 });
    panel.setPadWindow ({ 1, 2, 4, 4 });
    EXPECT_EQ (panel.repaintCount (), 1);
    EXPECT_EQ (panel.padWindow (), (ScenesPanel::PadWindow { 1, 2, 4, 4 }));
    panel.setPadWindow ({});
    EXPECT_EQ (panel.repaintCount (), 2);
}

TEST_F (ScenesPanelTest, TheArmedCellBlinksUntilItIsClearedAndTheMarksRepaintOnlyOnAChange)
{
    using Cell = ScenesPanel::Cell;
    ScenesPanel panel;
    panel.setArmed (2, 3);
    EXPECT_EQ (panel.armedAt (), (Cell { 2, 3 }));
    EXPECT_TRUE (panel.isBlinking ());
    EXPECT_TRUE (panel.blinkPhase ());
    panel.setArmed (2, 3);
    EXPECT_EQ (panel.repaintCount (), 1) << "the same cell again";

    // The blink flips its phase on the message thread while the cell waits.
    const int before = panel.repaintCount ();
    const auto until = juce::Time::getMillisecondCounter () + 5000;
    while (panel.repaintCount () == before && juce::Time::getMillisecondCounter () < until)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    EXPECT_GT (panel.repaintCount (), before);

    panel.setArmed (-1, 7);
    EXPECT_EQ (panel.armedAt (), Cell {}) << "a row below 0 is no cell";
    EXPECT_FALSE (panel.isBlinking ());
    const int cleared = panel.repaintCount ();
    panel.setArmed (-1, -1);
    EXPECT_EQ (panel.repaintCount (), cleared);

    panel.setPlaying (1, 0);
    panel.setPlaying (1, 0);
    EXPECT_EQ (panel.playingAt (), (Cell { 1, 0 }));
    panel.setPlaying (-1, -1);
    EXPECT_EQ (panel.playingAt (), Cell {});
    EXPECT_EQ (panel.repaintCount (), cleared + 2);

    panel.setPartFlag (true);
    panel.setPartFlag (true);
    EXPECT_TRUE (panel.partFlag ());
    panel.setPartFlag (false);
    EXPECT_EQ (panel.repaintCount (), cleared + 4);
}
} // namespace
