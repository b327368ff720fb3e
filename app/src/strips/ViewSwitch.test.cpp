#include "ViewSwitch.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace
{
using kobu::ui::ViewSwitch;

class ViewSwitchTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        view.setSize (53, 20);
        view.setLabels ("ENGINE VIEW", "PIANO ROLL");
        view.onChooseBoth = [this] (bool engine, bool roll) { both = std::make_pair (engine, roll); };
        view.onChoose = [this] (bool roll) { chosen = roll; };
    }

    void clickAt (int x)
    {
        const auto at = kobu::test::mouseAt (view, { x, 10 }, { x, 10 });
        view.mouseMove (at);
        view.mouseUp (at);
    }

    static constexpr int engineX = 5, rollX = 45;
    ViewSwitch view;
    std::optional<std::pair<bool, bool>> both;
    std::optional<bool> chosen;
};

TEST_F (ViewSwitchTest, BothViewsModeLightsAndDropsHalves)
{
    view.bothMode = view.glyphLook = true;
    struct Case
    {
        bool engine, roll, allowed;
        int x;
        std::optional<std::pair<bool, bool>> result;
    };
    const Case cases[] = {
        { true, false, true, rollX, std::make_pair (true, true) },
        { true, false, false, rollX, std::make_pair (false, true) },
        { true, true, true, engineX, std::make_pair (false, true) },
        { true, true, true, rollX, std::make_pair (true, false) },
        { false, true, true, engineX, std::make_pair (true, true) },
        // Clicking the only lit half lights the other one.
        { true, false, true, engineX, std::make_pair (false, true) },
        // The roll alone, pressed: the engine view comes back.
        { false, true, false, rollX, std::make_pair (true, false) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.engine << c.roll << " at " << c.x);
        both.reset();
        view.engineLit = c.engine;
        view.rollLit = c.roll;
        view.bothAllowed = c.allowed;
        clickAt (c.x);
        EXPECT_EQ (both, c.result);
    }
}

TEST_F (ViewSwitchTest, ADisabledSwitchReportsNothing)
{
    view.bothMode = view.glyphLook = true;
    view.enabled = false;
    clickAt (rollX);
    EXPECT_FALSE (both.has_value());
    view.enabled = true;
    clickAt (rollX);
    EXPECT_TRUE (both.has_value());
}

TEST_F (ViewSwitchTest, TwoHalvesReportOnlyAChange)
{
    view.rollShown = false;
    clickAt (engineX);
    EXPECT_FALSE (chosen.has_value());
    clickAt (rollX);
    EXPECT_EQ (chosen, std::optional<bool> (true));
    chosen.reset();
    view.rollShown = true;
    clickAt (engineX);
    EXPECT_EQ (chosen, std::optional<bool> (false));
    // A release outside does nothing.
    chosen.reset();
    view.rollShown = false;
    const auto outside = kobu::test::mouseAt (view, { 45, 30 }, { 45, 10 });
    view.mouseUp (outside);
    EXPECT_FALSE (chosen.has_value());
}

TEST_F (ViewSwitchTest, ASingleButtonSwitchesToTheOtherView)
{
    view.singleButton = view.glyphLook = true;
    view.rollShown = true;
    clickAt (engineX);
    EXPECT_EQ (chosen, std::optional<bool> (false));
    const auto at = kobu::test::mouseAt (view, { 5, 5 });
    view.mouseMove (at);
    EXPECT_EQ (view.getTooltip(), "ENGINE VIEW");
    view.rollShown = false;
    EXPECT_EQ (view.getTooltip(), "PIANO ROLL");
    view.mouseExit (at);
    EXPECT_EQ (view.getTooltip(), "");
}

TEST_F (ViewSwitchTest, TooltipsAndHoverFollowTheHalfUnderTheMouse)
{
    view.bothMode = view.glyphLook = true;
    EXPECT_EQ (view.getTooltip(), "");
    view.mouseMove (kobu::test::mouseAt (view, { engineX, 5 }));
    EXPECT_EQ (view.getTooltip(), "ENGINE VIEW");
    EXPECT_EQ (view.hoverSide, 0);
    view.mouseMove (kobu::test::mouseAt (view, { (53 - 1) / 2, 5 }));
    EXPECT_EQ (view.getTooltip(), "PIANO ROLL");
    EXPECT_EQ (view.hoverSide, 1);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Disabled: the tooltip still names the half, nothing is hovered.
    view.enabled = false;
    view.mouseMove (kobu::test::mouseAt (view, { rollX, 5 }));
    EXPECT_EQ (view.getTooltip(), "PIANO ROLL");
    EXPECT_EQ (view.hoverSide, -1);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    view.mouseExit (kobu::test::mouseAt (view, { rollX, 5 }));
    EXPECT_EQ (view.getTooltip(), "");
    EXPECT_EQ (view.tipSide, -1);
}

TEST_F (ViewSwitchTest, ThePlainLookFillsTheCurrentViewInItsColour)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        for (const bool roll : { false, true })
        {
            view.rollShown = roll;
            const auto image = kobu::test::snapshot (view);
            const auto lit = juce::Rectangle<int> (roll ? 27 : 0, 0, 26, 20);
            const auto other = juce::Rectangle<int> (roll ? 0 : 27, 0, 26, 20);
            EXPECT_GT (kobu::test::countColour (image, lit, theme::adapt (theme::blue)), 300);
            EXPECT_EQ (kobu::test::countColour (image, other, theme::adapt (theme::blue)), 0);
            EXPECT_GT (kobu::test::countColour (image, lit, theme::onAccent), 0);
        }
    }
}

TEST_F (ViewSwitchTest, TheGlyphLookFramesEachLitHalf)
{
    view.bothMode = view.glyphLook = true;
    view.engineLit = true;
    view.rollLit = false;
    auto image = kobu::test::snapshot (view);
    const auto left = juce::Rectangle<int> (0, 0, 26, 20), right = juce::Rectangle<int> (27, 0, 26, 20);
    EXPECT_GT (kobu::test::countColour (image, left, theme::text), 20);
    EXPECT_EQ (kobu::test::countColour (image, right, theme::text), 0);
    view.rollLit = true;
    image = kobu::test::snapshot (view);
    EXPECT_GT (kobu::test::countColour (image, right, theme::text), 20);
}
} // namespace
