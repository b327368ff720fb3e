// The picture comparison the screen tests stand on: each framework major
// version compares with pictures drawn under it, exactly; a missing picture
// says where it belongs.
#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST (GoldenComparison, EachFrameworkMajorHasItsOwnPicturesBesideTheTests)
{
    const auto golden = juce::File ("/checkout/app/src/look/golden/pills-dark.png");
    EXPECT_EQ (kobu::test::goldenFileFor (golden, kobu::test::kGoldenFrameworkMajor), golden);
    EXPECT_EQ (kobu::test::goldenFileFor (golden, 8).getFullPathName(),
               "/checkout/app/src/look/golden/juce8/pills-dark.png");
}

TEST (GoldenComparison, OnlyTheSamePicturePassesAndAMissingOneSaysWhereItBelongs)
{
    if (std::getenv ("KOBU_UPDATE_GOLDEN") != nullptr)
        GTEST_SKIP() << "KOBU_UPDATE_GOLDEN rewrites pictures in place of comparing them";
    struct Case
    {
        const char* what;
        juce::Image image;
        bool same;
    };
    const Case cases[] = {
        { "the same picture", drawn (8, true), true },
        { "the line a pixel higher", drawn (7, true), false },
        { "the box missing", drawn (8, false), false },
    };
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto golden = folder.getFile().getChildFile ("line.png");
    const auto own = kobu::test::goldenFileFor (golden);
    ASSERT_TRUE (own.getParentDirectory().createDirectory());
    {
        juce::FileOutputStream out (own);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (drawn (8, true), out));
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ ((bool) kobu::test::matchesGolden (c.image, golden), c.same);
    }
    const auto missing = kobu::test::matchesGolden (drawn (8, true), folder.getFile().getChildFile ("none.png"));
    EXPECT_FALSE (missing);
    EXPECT_NE (std::string (missing.message()).find ("KOBU_UPDATE_GOLDEN"), std::string::npos) << missing.message();
    folder.getFile().deleteRecursively();
}
} // namespace
