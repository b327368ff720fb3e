// The icon painters drawn into images: stroke widths, sizes and shapes read
// back from the pixels, and the start positions of a row of cells.

#include "Icons.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace kobu::ui;

const juce::Colour kInk (0xFFFFFFFF);

juce::Image draw (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** Alpha of a pixel, 0..1. */
float inkAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); }

/** The covered length of a row of pixels: the sum of their alphas. */
float rowInk (const juce::Image& image, int y)
{
    float sum = 0.0f;
    for (int x = 0; x < image.getWidth(); ++x)
        sum += inkAt (image, x, y);
    return sum;
}

float columnInk (const juce::Image& image, int x, int fromY, int toY)
{
    float sum = 0.0f;
    for (int y = fromY; y < toY; ++y)
        sum += inkAt (image, x, y);
    return sum;
}

/** The smallest rectangle holding every pixel with more than half coverage. */
juce::Rectangle<int> solidBounds (const juce::Image& image)
{
    juce::Rectangle<int> r;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (inkAt (image, x, y) > 0.5f)
            {
                const juce::Rectangle<int> p (x, y, 1, 1);
                r = any ? r.getUnion (p) : p;
                any = true;
            }
    return r;
}

TEST (IconPainters, ChevronInTenByTenStrokesTwoPixelsWithHalfHeightFourAndHalfWidthTwo)
{
    // Centre (5, 5): the path runs (3, 1) → (7, 5) → (3, 9) with a 2-px stroke.
    const auto right = draw (10, 10, [] (juce::Graphics& g) { drawChevron (g, { 0, 0, 10, 10 }, kInk, true); });
    // A 45° stroke of width 2 covers 2√2 px of each row it crosses.
    EXPECT_NEAR (rowInk (right, 3), 2.0f * std::sqrt (2.0f), 0.35f);
    const auto box = solidBounds (right);
    EXPECT_EQ (box.getX(), 3);     // the open ends at x 3 (butt ends, a 45° cut)
    EXPECT_EQ (box.getRight(), 8); // the tip at x 7, rounded joint
    EXPECT_GE (box.getY(), 0);
    EXPECT_LE (box.getBottom(), 10);
    EXPECT_GT (inkAt (right, 3, 1) + inkAt (right, 2, 1), 0.5f);
    EXPECT_GT (inkAt (right, 6, 5), 0.5f);
    EXPECT_LT (inkAt (right, 2, 5) + inkAt (right, 3, 5), 0.1f); // open on the left

    // Pointing left mirrors it about the centre column.
    const auto left = draw (10, 10, [] (juce::Graphics& g) { drawChevron (g, { 0, 0, 10, 10 }, kInk, false); });
    EXPECT_GT (inkAt (left, 3, 5), 0.5f);
    EXPECT_LT (inkAt (left, 7, 5) + inkAt (left, 8, 5), 0.1f);
}

TEST (IconPainters, CrossInTwelveByTwelveStrokesTwoPixels)
{
    const auto image = draw (12, 12, [] (juce::Graphics& g) { drawCross (g, { 0, 0, 12, 12 }, kInk); });
    // Row 3 crosses both diagonals once each: 2 × 2√2 px of ink for a 2-px
    // stroke (a 1.5-px one would give 4.2, a 2.16-px one 6.1).
    EXPECT_NEAR (rowInk (image, 3), 4.0f * std::sqrt (2.0f), 0.4f);
    EXPECT_GT (inkAt (image, 6, 6), 0.9f);
    EXPECT_LT (inkAt (image, 6, 0) + inkAt (image, 0, 6), 0.05f);
}

TEST (IconPainters, LockShackleTurnsTwoPixelsAtHeightTwelve)
{
    // Height 11: width 9 at x 1, body rows 5..10, shackle 6 wide at x 2.
    const auto small = draw (11, 11, [] (juce::Graphics& g) { drawLock (g, { 0, 0, 11, 11 }, kInk); });
    EXPECT_FLOAT_EQ (columnInk (small, 4, 0, 5), 1.0f); // shackle top, 1 px
    EXPECT_FLOAT_EQ (rowInk (small, 2), 2.0f);          // two 1-px posts
    EXPECT_EQ (solidBounds (small), juce::Rectangle<int> (1, 0, 9, 11));

    // Height 12: width 10 at x 1, body rows 5..11, shackle 7 wide at x 2.
    const auto large = draw (12, 12, [] (juce::Graphics& g) { drawLock (g, { 0, 0, 12, 12 }, kInk); });
    EXPECT_FLOAT_EQ (columnInk (large, 5, 0, 5), 2.0f);
    EXPECT_FLOAT_EQ (rowInk (large, 3), 4.0f);
    EXPECT_EQ (solidBounds (large), juce::Rectangle<int> (1, 0, 10, 12));
}

TEST (IconPainters, FillBoxIsPlainAtCornerZeroAndRoundedAtFour)
{
    const auto plain = draw (20, 20, [] (juce::Graphics& g) { fillBox (g, { 2, 3, 10, 8 }, kInk, 0.0f); });
    EXPECT_FLOAT_EQ (inkAt (plain, 2, 3), 1.0f);
    EXPECT_FLOAT_EQ (inkAt (plain, 11, 10), 1.0f);
    EXPECT_FLOAT_EQ (inkAt (plain, 12, 10), 0.0f);
    EXPECT_EQ (solidBounds (plain), juce::Rectangle<int> (2, 3, 10, 8));

    const auto rounded = draw (20, 20, [] (juce::Graphics& g) { fillBox (g, { 2, 3, 10, 8 }, kInk, 4.0f); });
    EXPECT_LT (inkAt (rounded, 2, 3), 0.5f);
    EXPECT_LT (inkAt (rounded, 11, 10), 0.5f);
    EXPECT_FLOAT_EQ (inkAt (rounded, 7, 7), 1.0f);
    EXPECT_GT (inkAt (rounded, 2, 7), 0.85f);
    EXPECT_FLOAT_EQ (inkAt (rounded, 3, 7), 1.0f);
}

TEST (IconPainters, SolidIconsSitWhereTheirFormulasPutThem)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)> painter;
        juce::Rectangle<float> area;
        juce::Rectangle<int> solid;
    };
    const Case cases[] = {
        // Side min(w, h) = 10, centred in 20 × 10.
        { "square", fillCentredSquare, { 0, 0, 20, 10 }, { 5, 0, 10, 10 } },
        // e = floor(min(23.1, 20)) = 20, f = 15, bars of 5 at x 2 and 12.
        { "pause", drawPauseBars, { 0, 0, 20, 20 }, { 2, 0, 15, 20 } },
        // e = floor(min(11.5, 20)) = 11, f = 8, bars of 2 at x 6 and 12.
        { "narrow pause", drawPauseBars, { 5, 0, 10, 20 }, { 6, 4, 8, 11 } },
        // side = round(0.68 × 20) = 14 at (3, 3).
        { "stop", drawStopSquare, { 0, 0, 20, 20 }, { 3, 3, 14, 14 } },
    };
    for (const auto& c : cases)
    {
        const auto image = draw (20, 20, [&] (juce::Graphics& g) { c.painter (g, c.area, kInk); });
        EXPECT_EQ (solidBounds (image), c.solid) << c.name;
    }
    const auto pause = draw (20, 20, [] (juce::Graphics& g) { drawPauseBars (g, { 0, 0, 20, 20 }, kInk); });
    EXPECT_FLOAT_EQ (rowInk (pause, 9), 10.0f);
}

TEST (IconPainters, GripDotsNoteAndGearStayInsideTheirArea)
{
    const auto grip = draw (20, 20, [] (juce::Graphics& g) { drawGripDots (g, { 0, 0, 20, 20 }, kInk); });
    // Origin (7, 6): two columns of three 2 × 2 dots, 3 px apart.
    float total = 0.0f;
    for (int y = 0; y < 20; ++y)
        total += rowInk (grip, y);
    EXPECT_NEAR (total, 6.0f * juce::MathConstants<float>::pi, 1.0f);
    EXPECT_GT (inkAt (grip, 7, 6) + inkAt (grip, 8, 7), 0.8f);
    EXPECT_LT (columnInk (grip, 9, 0, 20), 0.05f);

    for (const auto& painter : { drawNoteIcon, drawGear })
    {
        const auto image = draw (30, 30, [&] (juce::Graphics& g) { painter (g, { 5, 5, 20, 20 }, kInk); });
        const auto solid = solidBounds (image);
        EXPECT_FALSE (solid.isEmpty());
        EXPECT_TRUE (juce::Rectangle<int> (4, 4, 22, 22).contains (solid)) << solid.toString();
    }
}

TEST (RowStarts, TableOfCases)
{
    struct Case
    {
        std::vector<int> sizes;
        int start;
        std::vector<int> gaps;
        std::vector<int> starts;
    };
    const Case cases[] = {
        { { 10, 20, 30 }, 5, {}, { 5, 16, 37 } },
        { { 10, 20, 30 }, 5, { 0, 0, 4 }, { 5, 16, 42 } },
        { { 10, 20, 30 }, 5, { 9 }, { 5, 16, 37 } },        // the first cell's gap counts for nothing
        { { 10, 20, 30 }, 5, { 0, -3, 0 }, { 5, 16, 37 } }, // nor does a negative one
        { { 10, 20 }, 0, { 0, 0, 7, 7 }, { 0, 11 } },       // gaps past the cells are ignored
        { {}, 5, { 3 }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rowStarts (c.sizes, c.start, c.gaps), c.starts);
}
} // namespace
