#include "ChooserStart.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
class ChooserStartTest : public kobu::test::UiTest
{
};

TEST_F (ChooserStartTest, TheLastFolderChosenWhileItIsThereElseTheHomeFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto chosen = folder.getChildFile ("songs");
    ASSERT_TRUE (chosen.createDirectory());
    const auto file = chosen.getChildFile ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    struct Case
    {
        const char* what;
        juce::String last;
        juce::File expected;
    };
    const Case cases[] = {
        { "a folder that is there", chosen.getFullPathName(), chosen },
        { "a file: its folder", file.getFullPathName(), chosen },
        { "a folder gone since", folder.getChildFile ("gone").getFullPathName(), home },
        { "nothing chosen yet", {}, home },
        { "a relative name (the working folder's)", "songs", home },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::chooserStart (c.last), c.expected) << c.what;
    EXPECT_NE (kobu::ui::chooserStart ({}), juce::File::getCurrentWorkingDirectory()) << "never the working folder";
}
} // namespace
