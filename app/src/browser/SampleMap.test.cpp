/*
 * Checks the map's geometry, hit test and mouse handling by exact numbers, without painting. Tests
 * set a mode, a size and points, then read positionOf and dotAt or send made-up mouse events to
 * the handlers and look at the public state. The expected pixels rest on the sizes chosen here, so
 * a change to the map's margins shifts them. GoogleTest builds a new fixture for every test, so no
 * flag, callback or legend carries over.
 */
#include "browser/SampleMap.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

using kobu::test::mouseAt;
using kobu::ui::MapPoint;
using kobu::ui::SampleMap;

namespace
{
// Shelf 0 by default makes the dot a placed one, where a bare MapPoint has -1.
MapPoint dot (float x, float y, int group = 0, int shelf = 0)
{
    MapPoint p;
    p.x = x;
    p.y = y;
    p.group = group;
    p.shelf = shelf;
    p.name = "dot";
    return p;
}

class SampleMapTest : public kobu::test::UiTest
{
protected:
    /** A PLANE of 248 x 248: its field is (24, 24, 200, 200). */
    void plane (std::vector<MapPoint> points)
    {
        map.mode = 1;
        map.setSize (248, 248);
        // This lights every dot, so a test that wants faint ones must write lit afterwards.
        map.setPoints (std::move (points));
    }

    // toInt drops the fraction, which moves the point by less than a pixel each way, well inside
    // the 6 px reach, so an event sent here still hits dot i.
    juce::Point<int> at (int i) const { return map.positionOf (map.points[(size_t)i]).toInt (); }

    SampleMap map;
};
} // namespace

TEST_F (SampleMapTest, PlanePutsBrightnessAcrossAndDriveUpwards)
{
    // y grows downwards, so drive is taken off the bottom edge: the last dot lands at 24 + 0.25 *
    // 200 = 74 across and 224 - 0.75 * 200 = 74 down.
    plane ({ dot (0, 0), dot (1, 1), dot (0.5f, 0.5f), dot (0.25f, 0.75f) });
    EXPECT_EQ (map.plotArea (), juce::Rectangle<float> (24, 24, 200, 200));
    EXPECT_EQ (map.positionOf (map.points[0]), juce::Point<float> (24, 224)) << "dark and soft: bottom left";
    EXPECT_EQ (map.positionOf (map.points[1]), juce::Point<float> (224, 24));
    EXPECT_EQ (map.positionOf (map.points[2]), juce::Point<float> (124, 124));
    EXPECT_EQ (map.positionOf (map.points[3]), juce::Point<float> (74, 74));
    EXPECT_EQ (map.lit, std::vector<bool> (4, true)) << "new points are all lit";
}

TEST_F (SampleMapTest, CircleGivesEachGroupASectorFromTwelveOClock)
{
    map.mode = 0;
    map.setSize (296, 268); // the square: 200 px, centred at (148, 134)
    map.legend = { "A", "B", "C", "D" };
    map.setPoints ({ dot (0.5f, 0.5f, 0), dot (1, 0.5f, 1), dot (0, 0, 2), dot (0.5f, 0.5f, 7) });
    EXPECT_EQ (map.plotArea (), juce::Rectangle<float> (48, 34, 200, 200));
    const auto expect = [&] (int i, float angle, float radius)
    {
        const auto p = map.positionOf (map.points[(size_t)i]);
        EXPECT_NEAR (p.x, 148.0f + std::cos (angle) * radius, 1e-3f) << i;
        EXPECT_NEAR (p.y, 134.0f + std::sin (angle) * radius, 1e-3f) << i;
    };
    const float pi = juce::MathConstants<float>::pi;
    // Mid-drive lies mid-sector; the first sector runs from twelve to three o'clock.
    expect (0, 2 * pi / 4 * 0.5f - pi / 2, 0.54f * 100);
    // Full brightness stops at 0.98 of the 100 px radius and half brightness at 0.54, which fits
    // 0.1 + 0.88 * brightness.
    expect (1, 2 * pi / 4 * 1.5f - pi / 2, 0.98f * 100);
    // The softest, darkest dot keeps 8 % of the sector free and 10 % of the radius.
    expect (2, 2 * pi / 4 * 2.08f - pi / 2, 0.1f * 100);
    EXPECT_GT (map.positionOf (map.points[0]).x, 148.0f);
    EXPECT_LT (map.positionOf (map.points[0]).y, 134.0f);

    // With no legend there is one sector: every dot lies in it.
    map.legend.clear ();
    // Group 7 in a single full-turn sector gives 7.5 turns, the same direction as half a turn:
    // straight down from the centre.
    expect (3, 2 * pi * 7.5f - pi / 2, 54);
}

TEST_F (SampleMapTest, ANarrowCircleCollapsesOntoItsCentre)
{
    map.mode = 0;
    map.setSize (60, 200);
    map.legend = { "A", "B" };
    map.setPoints ({ dot (0, 0, 0), dot (1, 1, 1), dot (0.3f, 0.8f, 1) });
    // The 200 px square in the test above sits in 296 px of width, so 96 go to the sides; 60
    // leaves nothing and the width must stop at zero.
    EXPECT_EQ (map.plotArea ().getWidth (), 0.0f);
    for (const auto& p : map.points)
        EXPECT_EQ (map.positionOf (p), juce::Point<float> (48, 100));
    EXPECT_EQ (map.dotAt (48, 100), 0) << "all on the centre: the first wins";
    EXPECT_EQ (map.dotAt (42, 100), -1) << "nothing away from it";
    map.setSize (1, 1); // smaller than every margin: still no negative area
    EXPECT_EQ (map.plotArea ().getWidth (), 0.0f);
}

TEST_F (SampleMapTest, OnlyLitDotsWithinSixPixelsAreHit)
{
    // Two dots 10 px apart on the plane; a third far off.
    plane ({ dot (0.50f, 0.5f), dot (0.55f, 0.5f), dot (0.9f, 0.9f) });
    const auto a = map.positionOf (map.points[0]), b = map.positionOf (map.points[1]);
    // The offsets in the table only mean something at this spacing, 0.05 * 200 px, so the test
    // stops here if it is off.
    ASSERT_FLOAT_EQ (b.x - a.x, 10.0f);
    // (-4, -4) is about 5.66 px from the first dot; 6 px to the right is out of its reach but 4 px
    // from the second.
    struct Case
    {
        const char* what;
        float dx, dy;
        std::vector<bool> lit;
        int expected;
    } cases[] = {
        { "on the dot", 0, 0, { true, true, true }, 0 },
        { "5.9 px off", -5.9f, 0, { true, true, true }, 0 },
        { "6 px off is out", -6.0f, 0, { true, true, true }, -1 },
        { "diagonal within 6", -4, -4, { true, true, true }, 0 },
        { "nearer the second", 6, 0, { true, true, true }, 1 },
        { "a tie goes to the lower entry", 5, 0, { true, true, true }, 0 },
        { "a faint dot is not hit", 0, 0, { false, true, true }, -1 },
        { "the lit neighbour is", 5, 0, { false, true, true }, 1 },
        { "no flags: nothing is lit", 0, 0, {}, -1 },
    };
    for (const auto& c : cases)
    {
        map.lit = c.lit;
        EXPECT_EQ (map.dotAt (a.x + c.dx, a.y + c.dy), c.expected) << c.what;
    }
}

TEST_F (SampleMapTest, HoverFollowsTheLitDotUnderThePointer)
{
    plane ({ dot (0.5f, 0.5f), dot (0.9f, 0.9f) });
    map.lit = { true, false };
    map.mouseMove (mouseAt (map, at (0)));
    EXPECT_EQ (map.hovered, 0);
    map.mouseMove (mouseAt (map, at (1)));
    EXPECT_EQ (map.hovered, -1) << "a faint dot shows no card";
    map.mouseMove (mouseAt (map, at (0)));
    // Hover is set again first, so the -1 must come from the exit and not from the move before.
    map.mouseExit (mouseAt (map, { 0, 0 }));
    EXPECT_EQ (map.hovered, -1);
}

TEST_F (SampleMapTest, APressClicksAndADragOfFivePixelsStartsOncePerPress)
{
    plane ({ dot (0.5f, 0.5f), dot (0.2f, 0.2f) });
    std::vector<int> clicks, drags;
    map.onClick = [&] (int i) { clicks.push_back (i); };
    map.onDrag = [&] (int i, const juce::MouseEvent&) { drags.push_back (i); };

    const auto p = at (1);
    map.mouseDown (mouseAt (map, p, p));
    EXPECT_EQ (clicks, std::vector<int> { 1 });
    EXPECT_FALSE (map.dragStarted);
    map.mouseDrag (mouseAt (map, p + juce::Point<int> (4, 0), p));
    EXPECT_TRUE (drags.empty ()) << "4 px is still a click";
    map.mouseDrag (mouseAt (map, p + juce::Point<int> (3, 4), p));
    EXPECT_EQ (drags, std::vector<int> { 1 }) << "5 px starts the drag";
    EXPECT_TRUE (map.dragStarted);
    map.mouseDrag (mouseAt (map, p + juce::Point<int> (30, 0), p));
    EXPECT_EQ (drags.size (), 1u) << "once per press";

    // A new press starts afresh; a press on empty ground neither clicks nor drags.
    map.mouseDown (mouseAt (map, p, p));
    map.mouseDrag (mouseAt (map, p + juce::Point<int> (0, 9), p));
    EXPECT_EQ (drags, (std::vector<int> { 1, 1 }));
    // Left of and above the field, which starts at (24, 24), and more than 100 px from both dots.
    const juce::Point<int> empty (20, 20);
    map.mouseDown (mouseAt (map, empty, empty));
    map.mouseDrag (mouseAt (map, empty + juce::Point<int> (20, 0), empty));
    EXPECT_EQ (clicks.size (), 2u);
    EXPECT_EQ (drags.size (), 2u);
    EXPECT_EQ (map.pressed, -1);
}
