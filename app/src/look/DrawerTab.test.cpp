#include "DrawerTab.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::DrawerTab;
using DrawerTabTest = kobu::test::UiTest;

int wordWidth() { return (int) std::floor (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), "EDIT")); }
} // namespace

TEST_F (DrawerTabTest, AClickIsAPressAndAReleaseInside)
{
    DrawerTab tab;
    tab.setBounds (0, 0, 60, 81);
    int clicks = 0;
    tab.onClick = [&] { ++clicks; };
    tab.mouseUp (kobu::test::mouseAt (tab, { 10, 10 }, { 10, 10 }));
    EXPECT_EQ (clicks, 1);
    // Pressed inside, dragged out and released: no click, whichever side.
    for (auto p : { juce::Point<int> (60, 10), juce::Point<int> (-1, 10), juce::Point<int> (10, 81),
                    juce::Point<int> (10, -1) })
        tab.mouseUp (kobu::test::mouseAt (tab, p, { 10, 10 }));
    EXPECT_EQ (clicks, 1);
    tab.onClick = nullptr;
    tab.mouseUp (kobu::test::mouseAt (tab, { 10, 10 }, { 10, 10 })); // no callback: nothing happens
}

TEST_F (DrawerTabTest, HoverAndOpenRepaintOnlyOnAChange)
{
    DrawerTab tab;
    tab.setBounds (0, 0, 60, 81);
    const int before = tab.repaintCount();
    tab.mouseEnter (kobu::test::mouseAt (tab, { 5, 5 }));
    tab.mouseEnter (kobu::test::mouseAt (tab, { 6, 5 }));
    EXPECT_TRUE (tab.isHovered());
    EXPECT_EQ (tab.repaintCount(), before + 1);
    tab.mouseExit (kobu::test::mouseAt (tab, { 70, 5 }));
    tab.mouseExit (kobu::test::mouseAt (tab, { 70, 5 }));
    EXPECT_FALSE (tab.isHovered());
    EXPECT_EQ (tab.repaintCount(), before + 2);
    tab.setOpen (true);
    tab.setOpen (true);
    EXPECT_EQ (tab.repaintCount(), before + 3);
}

TEST_F (DrawerTabTest, TheWidthIsTheWordAndTwentyOne)
{
    EXPECT_EQ (DrawerTab::preferredWidth(), wordWidth() + 21);
}

TEST_F (DrawerTabTest, TheChevronAndTheWordAreCentredWithAGapOfOneToFour)
{
    struct Case
    {
        int width, textWidth, gap, chevronX;
    };
    // M = width - text; gap = clamp (floor ((M - 8) / 3), 1, 4); x = floor ((M - gap - 8) / 2).
    for (const auto& c : { Case { 60, 20, 4, 14 }, Case { 40, 20, 4, 4 }, Case { 36, 20, 2, 3 },
                           Case { 32, 20, 1, 1 }, Case { 27, 20, 1, 0 }, Case { 10, 20, 1, 0 } })
    {
        const auto p = DrawerTab::place ({ 0, 1, c.width, 80 }, c.textWidth);
        EXPECT_EQ (p.gap, c.gap) << c.width;
        EXPECT_EQ (p.chevron, juce::Rectangle<int> (c.chevronX, 1 + 40 - 2, 8, 5)) << c.width;
        EXPECT_EQ (p.text.getX(), c.chevronX + 8 + c.gap) << c.width;
        EXPECT_GE (p.text.getWidth(), 0) << c.width;
    }
}

TEST_F (DrawerTabTest, TheEdgeTakesTheTopRowAndTheRightColumn)
{
    DrawerTab tab;
    tab.setBounds (0, 0, 50, 30);
    EXPECT_EQ (tab.innerArea(), juce::Rectangle<int> (0, 0, 50, 30));
    tab.setEdge (true);
    EXPECT_EQ (tab.innerArea(), juce::Rectangle<int> (0, 1, 49, 29));
    tab.setSize (0, 0);
    EXPECT_EQ (tab.innerArea(), juce::Rectangle<int> (0, 1, 0, 0)) << "never negative";

    tab.setSize (50, 30);
    auto picture = kobu::test::snapshot (tab);
    const auto divider = theme::surface.overlaidWith (theme::lineStrong);
    EXPECT_TRUE (kobu::test::nearColour (picture.getPixelAt (10, 0), divider)) << "divider along the top";
    EXPECT_TRUE (kobu::test::nearColour (picture.getPixelAt (49, 10), divider)) << "divider down the right";
    EXPECT_EQ (picture.getPixelAt (1, 2), theme::surface);

    tab.setOpen (true);
    picture = kobu::test::snapshot (tab);
    EXPECT_EQ (picture.getPixelAt (10, 0), theme::blue) << "open fills the whole tab, no divider";
    EXPECT_EQ (picture.getPixelAt (49, 10), theme::blue);
    tab.mouseEnter (kobu::test::mouseAt (tab, { 5, 5 }));
    EXPECT_EQ (kobu::test::snapshot (tab).getPixelAt (1, 2), theme::lift (theme::blue, 0.15f));
}

TEST_F (DrawerTabTest, ANarrowTabStillDrawsItsChevronAtTheLeft)
{
    DrawerTab tab;
    tab.setEdge (true);
    tab.setBounds (0, 0, wordWidth() + 4, 40);
    const auto picture = kobu::test::snapshot (tab);
    const auto p = DrawerTab::place (tab.innerArea(), wordWidth());
    EXPECT_EQ (p.gap, 1);
    EXPECT_EQ (p.chevron.getX(), 0);
    EXPECT_GT (kobu::test::countPixels (picture, p.chevron, [] (juce::Colour c) { return c.getARGB() != theme::surface.getARGB(); }), 0) << "the chevron is drawn";
}
