#include "FxMorePanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using kobu::ui::FxMorePanel;

class FxMorePanelTest : public kobu::test::UiTest
{
protected:
    std::array<juce::Component, 4> knobs;
    FxMorePanel panel { "COMPRESSOR", theme::fxCompressor };

    std::vector<juce::Component*> all () { return { &knobs[0], &knobs[1], &knobs[2], &knobs[3] }; }
};

TEST_F (FxMorePanelTest, KnobsAreCentredUnderTheTitleRow)
{
    panel.setSize (200, 81);
    panel.setControls (all ());
    const int xs[] = { 13, 57, 101, 145 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (knobs[(size_t)i].getParentComponent (), &panel);
        EXPECT_TRUE (knobs[(size_t)i].isVisible ());
        EXPECT_EQ (knobs[(size_t)i].getBounds (), juce::Rectangle<int> (xs[i], 22, 42, 56)) << i;
    }
    EXPECT_EQ (panel.close ().getRight (), 200);
    EXPECT_EQ (panel.close ().getHeight (), 19);
}

TEST_F (FxMorePanelTest, ANarrowPanelStartsAtTheLeftAndRunsPastTheRight)
{
    panel.setSize (100, 81);
    panel.setControls (all ());
    EXPECT_EQ (knobs[0].getX (), 2);
    EXPECT_GT (knobs[3].getRight (), 100);
}

TEST_F (FxMorePanelTest, ANewListTakesBackOnlyThePreviousKnobsStillHere)
{
    juce::Component elsewhere;
    panel.setSize (200, 81);
    panel.setControls ({ &knobs[0], &knobs[1] });
    elsewhere.addChildComponent (knobs[1]); // moved away meanwhile
    panel.setControls ({ &knobs[2], nullptr });
    EXPECT_EQ (knobs[0].getParentComponent (), nullptr);
    EXPECT_EQ (knobs[1].getParentComponent (), &elsewhere);
    EXPECT_EQ (knobs[2].getParentComponent (), &panel);
    elsewhere.removeChildComponent (&knobs[1]);
}

TEST_F (FxMorePanelTest, TheCrossCallsOnCloseWhenSetAndPaintsTheTitle)
{
    panel.setSize (200, 81);
    panel.close ().onClick (); // nothing assigned: nothing happens
    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.close ().onClick ();
    EXPECT_EQ (closes, 1);
    const auto image = kobu::test::snapshot (panel);
    const auto tint = theme::adapt (theme::fxCompressor);
    EXPECT_EQ (image.getPixelAt (0, 40), tint) << "the outline";
    EXPECT_GT (kobu::test::countPixels (image, { 5, 2, 120, 15 },
                   [&] (juce::Colour p) { return kobu::test::nearColour (p, tint, 40); }),
        10)
        << "COMPRESSOR "
        << "MORE in the device colour";
}
} // namespace
