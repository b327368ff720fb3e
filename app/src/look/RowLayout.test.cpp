// Row layout: lengths, cells, growing, gaps and the rules it paints.

#include "RowLayout.h"

#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::RowLayout;

struct Entry
{
    int size;
    bool grow = false;
    int gap = 0;
    bool rule = false;
    bool noRule = false;
};

RowLayout build (const std::vector<Entry>& entries, bool vertical = false)
{
    RowLayout row;
    row.vertical = vertical ? 1 : 0;
    for (const auto& s : entries)
    {
        row.nextGap = s.gap;
        row.nextRule = s.rule;
        row.nextNoRule = s.noRule;
        row.add (nullptr, s.size, s.grow);
    }
    return row;
}

TEST (RowLayout, TableOfLayouts)
{
    struct Case
    {
        const char* name;
        std::vector<Entry> items;
        juce::Rectangle<int> area;
        int free;
        std::vector<juce::Rectangle<int>> cells;
    };
    const Case cases[] = {
        { "two fixed cells share pixel 11", { { 10 }, { 20 } }, { 0, 0, 100, 30 }, 67,
            { { 0, 0, 12, 30 }, { 11, 0, 22, 30 } } },
        { "the row starts at the area", { { 10 }, { 20 } }, { 40, 7, 100, 30 }, 67,
            { { 40, 7, 12, 30 }, { 51, 7, 22, 30 } } },
        // Base 1 + 3 × 1 = 4, free 8: 3, 3 and 2 more pixels in item order.
        { "three grow items share 8", { { 0, true }, { 0, true }, { 0, true } }, { 0, 0, 12, 10 }, 8,
            { { 0, 0, 5, 10 }, { 4, 0, 5, 10 }, { 8, 0, 4, 10 } } },
        { "only grow items grow", { { 10 }, { 0, true }, { 5 } }, { 0, 0, 50, 10 }, 31,
            { { 0, 0, 12, 10 }, { 11, 0, 33, 10 }, { 43, 0, 7, 10 } } },
        // A gap of 4 costs 5 px: the third cell moves from 32 to 37 and no
        // longer touches the second.
        { "a gap moves its item and all after it", { { 10 }, { 20, false, 4 }, { 5 } }, { 0, 0, 100, 10 }, 56,
            { { 0, 0, 12, 10 }, { 16, 0, 22, 10 }, { 37, 0, 7, 10 } } },
        { "the first item's gap counts for nothing", { { 10, false, 9 }, { 20 } }, { 0, 0, 100, 10 }, 67,
            { { 0, 0, 12, 10 }, { 11, 0, 22, 10 } } },
        // Base 1 + 31 + 31 = 63 in 40 px: nothing shrinks and the grow item
        // keeps its base size.
        { "too short", { { 30 }, { 0, true }, { 30 } }, { 0, 0, 40, 10 }, -24,
            { { 0, 0, 32, 10 }, { 31, 0, 2, 10 }, { 32, 0, 32, 10 } } },
        { "empty", {}, { 0, 0, 100, 10 }, 99, {} },
    };
    for (const auto& c : cases)
    {
        auto row = build (c.items);
        EXPECT_EQ (row.layout (c.area), c.free) << c.name;
        EXPECT_EQ (row.cells, c.cells) << c.name;
        EXPECT_EQ (row.bounds, c.area) << c.name;
        ASSERT_EQ (row.sizes.size(), c.items.size()) << c.name;
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ (row.sizes[i] + 2, c.cells[i].getWidth()) << c.name;
    }
}

TEST (RowLayout, ColumnsLayOutAlongYAcrossTheWholeWidth)
{
    auto column = build ({ { 10 }, { 0, true } }, true);
    EXPECT_EQ (column.layout ({ 3, 5, 40, 50 }), 37);
    EXPECT_EQ (column.cell (0), juce::Rectangle<int> (3, 5, 40, 12));
    EXPECT_EQ (column.cell (1), juce::Rectangle<int> (3, 16, 40, 39));
}

TEST (RowLayout, AddTakesThePendingFlagsOnceAndComponentsGetTheirCells)
{
    juce::Component a, b;
    RowLayout row;
    row.nextRule = true;
    row.nextGap = 6;
    row.nextNoRule = true;
    row.add (&a, 10).add (nullptr, 4).add (&b, 0, true);
    ASSERT_EQ (row.items.size(), 3u);
    EXPECT_TRUE (row.items[0].rule && row.items[0].noRule);
    EXPECT_EQ (row.items[0].gap, 6);
    EXPECT_FALSE (row.items[1].rule || row.items[1].noRule || row.items[1].gap != 0);
    EXPECT_FALSE (row.nextRule || row.nextNoRule || row.nextGap != 0);

    row.layout ({ 0, 0, 60, 20 });
    EXPECT_EQ (a.getBounds(), row.cell (0));
    EXPECT_EQ (b.getBounds(), row.cell (2));
    EXPECT_EQ (b.getRight(), 60);
    EXPECT_TRUE (row.cell (-1).isEmpty() && row.cell (-1).getPosition().isOrigin());
    EXPECT_EQ (row.cell (3), juce::Rectangle<int>());
    EXPECT_EQ (RowLayout::inner ({ 10, 0, 12, 20 }), juce::Rectangle<int> (11, 1, 10, 18));
    EXPECT_EQ (RowLayout::inner ({ 10, 0, 1, 1 }), juce::Rectangle<int> (11, 1, 0, 0));
}

class RowRules : public ::testing::Test
{
protected:
    void SetUp() override { theme::applyPalette (theme::darkPalette()); }

    /** The rules painted over a clear image of the row's bounds. */
    static juce::Image paint (const RowLayout& row)
    {
        juce::Image image (juce::Image::ARGB, row.bounds.getRight() + 2, row.bounds.getBottom() + 2, true);
        juce::Graphics g (image);
        row.paintRules (g);
        return image;
    }

    /** The colours down one column (a row layout's rule is one column). */
    static juce::Colour at (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

    /** A colour as one fill of it reads back from a clear pixel. */
    static juce::Colour painted (juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, 1, 1, true);
        juce::Graphics g (image);
        g.setColour (c);
        g.fillRect (0, 0, 1, 1);
        return image.getPixelAt (0, 0);
    }

    static bool isRule (const juce::Image& image, int x, int height, juce::Colour c, int fromY = 0)
    {
        c = painted (c);
        for (int y = fromY; y < height; ++y)
            if (image.getPixelAt (x, y).getARGB() != c.getARGB())
                return false;
        return true;
    }

    static int ruledColumns (const juce::Image& image, int y)
    {
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    }
};

TEST_F (RowRules, OneSharedRuleBetweenNeighboursStrongWhereAsked)
{
    auto row = build ({ { 10 }, { 20, false, 0, true }, { 5, false, 0, false, true }, { 5 } });
    row.layout ({ 0, 0, 100, 8 });
    const auto image = paint (row);
    // No rule in front of the first item, the second's strong, none in
    // front of the third, a plain one in front of the fourth. Rules are only
    // drawn in front of items: the row's closing pixel stays empty.
    const auto line = theme::darkPalette().lineStrong, strong = theme::darkPalette().textDim;
    EXPECT_TRUE (isRule (image, 11, 8, strong));
    EXPECT_TRUE (isRule (image, 38, 8, line));
    EXPECT_EQ (ruledColumns (image, 4), 2);
    EXPECT_EQ (at (image, 0, 4).getAlpha(), 0);
    EXPECT_EQ (at (image, 32, 4).getAlpha(), 0);

    auto first = build ({ { 10, false, 0, true } });
    first.layout ({ 0, 0, 30, 8 });
    EXPECT_TRUE (isRule (paint (first), 0, 8, strong));
    auto firstNoRule = build ({ { 10, false, 0, true, true } });
    firstNoRule.layout ({ 0, 0, 30, 8 });
    EXPECT_EQ (ruledColumns (paint (firstNoRule), 4), 0);
}

TEST_F (RowRules, AGapClosesThePreviousCellAndRulesItsItemEvenWithNoRule)
{
    auto row = build ({ { 10 }, { 20, false, 4, true, true } });
    row.layout ({ 0, 0, 100, 8 });
    const auto image = paint (row);
    // The first cell ends at 11; the second starts at 16.
    EXPECT_TRUE (isRule (image, 11, 8, theme::darkPalette().lineStrong));
    EXPECT_TRUE (isRule (image, 16, 8, theme::darkPalette().textDim));
    EXPECT_EQ (ruledColumns (image, 4), 2);
}

TEST_F (RowRules, EmptyLayoutDrawsOnlyTheEdgesSwitchedOn)
{
    RowLayout row;
    EXPECT_EQ (row.layout ({ 0, 0, 20, 10 }), 19);
    EXPECT_EQ (ruledColumns (paint (row), 5), 0);

    row.edgeTop = row.edgeRight = true;
    const auto image = paint (row);
    const auto line = theme::darkPalette().lineStrong;
    EXPECT_TRUE (isRule (image, 19, 10, line, 1)); // (19, 0) is also the top edge's
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ (at (image, x, 0).getARGB(), x == 19 ? at (image, 19, 0).getARGB() : painted (line).getARGB());
    EXPECT_EQ (at (image, 0, 9).getAlpha(), 0);  // no bottom edge
    EXPECT_EQ (at (image, 0, 5).getAlpha(), 0);  // no left edge
    EXPECT_EQ (ruledColumns (image, 5), 1);

    row.edgeTop = row.edgeRight = false;
    row.edgeBottom = row.edgeLeft = true;
    const auto other = paint (row);
    EXPECT_TRUE (isRule (other, 0, 9, line)); // (0, 9) is also the bottom edge's
    EXPECT_EQ (at (other, 10, 9).getARGB(), painted (line).getARGB());
    EXPECT_EQ (at (other, 10, 0).getAlpha(), 0);
}

TEST_F (RowRules, ColumnRulesRunAcrossTheWidthInTheActiveTheme)
{
    theme::applyPalette (theme::lightPalette());
    auto column = build ({ { 6 }, { 6 } }, true);
    column.layout ({ 0, 0, 10, 40 });
    const auto image = paint (column);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ (at (image, x, 7).getARGB(), painted (theme::lightPalette().lineStrong).getARGB());
    EXPECT_EQ (at (image, 5, 0).getAlpha(), 0);
    theme::applyPalette (theme::darkPalette());
}
} // namespace
