#include "OpenExternally.h"

#include <gtest/gtest.h>

namespace
{
class OpenExternallyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kobu::ui::setOpenerForTests ([this] (const juce::StringArray& a) {
            calls.add (a.joinIntoString ("|"));
            return true;
        });
    }
    void TearDown() override { kobu::ui::setOpenerForTests ({}); }

    juce::StringArray calls;
};

TEST_F (OpenExternallyTest, TargetIsOneArgumentWhateverItHolds)
{
    const juce::String hostile ("/home/me/Packs/a'; touch /tmp/owned; echo '$(reboot)");
    EXPECT_TRUE (kobu::ui::openExternally (hostile));
    ASSERT_EQ (calls.size(), 1);
    EXPECT_EQ (calls[0], "xdg-open|" + hostile);
    EXPECT_FALSE (kobu::ui::openExternally ({}));
    EXPECT_EQ (calls.size(), 1);
}

TEST_F (OpenExternallyTest, OutsideLinksOpenOnlyOverHttpsOnTheirHost)
{
    struct Case
    {
        const char* link;
        bool opens;
    };
    const std::vector<Case> cases = {
        { "https://kobu.example/play", true },
        { "https://KOBU.example/manual", true },
        { "http://kobu.example/play", false },
        { "https://kobu.example.evil.test/play", false },
        { "https://evil.test/?kobu.example", false },
        { "https://kobu.example:x@evil.test/", false },
        { "https://kobu.example@evil.test/", false },
        { "https://kobu.example:8443/play", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::openLinkFromOutside (c.link, "kobu.example"), c.opens) << c.link;
    EXPECT_FALSE (kobu::ui::openLinkFromOutside ("https://kobu.example/", ""));
}
} // namespace
