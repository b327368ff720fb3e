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
} // namespace
