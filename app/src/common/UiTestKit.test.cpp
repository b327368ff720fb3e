// The picture comparison the screen tests stand on: a one-pixel move of what
// is drawn passes where it is allowed, anything missing or added does not.
#include "UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
juce::Image drawn (int lineY, bool withBox)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.fillRect (4, lineY, 30, 1);
    if (withBox)
        g.fillRect (30, 14, 3, 3);
    return image;
}

TEST (GoldenComparison, AOnePixelMovePassesOnlyWhereAllowedAndNothingMissingPasses)
{
    const auto golden = drawn (8, true);
    struct Case
    {
        const char* what;
        juce::Image image;
        bool exactSame, movedSame;
    };
    const Case cases[] = {
        { "the same picture", drawn (8, true), true, true },
        { "the line a pixel higher", drawn (7, true), false, true },
        { "the line a pixel lower", drawn (9, true), false, true },
        { "the line two pixels lower", drawn (10, true), false, false },
        { "the box missing", drawn (8, false), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (kobu::test::differingPixels (c.image, golden, 6) == 0, c.exactSame);
        EXPECT_EQ (kobu::test::differingPixelsMovedByOne (c.image, golden, 6) == 0, c.movedSame);
    }
    // Something drawn only in the new picture counts too, not only what the
    // golden one has and the new one lacks.
    EXPECT_GT (kobu::test::differingPixelsMovedByOne (drawn (8, true), drawn (8, false), 6), 0);
}
} // namespace
