#include "OpenExternally.h"

#include "ScopedEnv.h"
#include "UiTestKit.h"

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

    juce::ScopedJuceInitialiser_GUI gui; // the opener's watch and the clipboard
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
TEST_F (OpenExternallyTest, WhatNothingOpensGoesOnTheClipboardAndIsSaid)
{
    struct Case
    {
        const char* what;
        bool realOpener; ///< the real start, with no opener on the PATH
        bool opens;
    };
    const Case cases[] = {
        { "an opener that shows it", false, true },
        { "an opener that fails", false, false },
        { "no opener installed", true, false },
    };
    const juce::String address ("https://kobu.example/play");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::SystemClipboard::copyTextToClipboard ("before");
        juce::TemporaryFile emptyFolder;
        ASSERT_TRUE (emptyFolder.getFile().createDirectory());
        kobu::test::ScopedEnv path ("PATH", c.realOpener ? emptyFolder.getFile().getFullPathName().toRawUTF8() : std::getenv ("PATH"));
        if (c.realOpener)
            kobu::ui::setOpenerForTests ({});
        else
            kobu::ui::setOpenerForTests ([&c] (const juce::StringArray&) { return c.opens; });
        juce::StringArray said;
        kobu::ui::openOrCopy (address, [&] (const juce::String& target) { said.add (target); });
        if (! c.opens)
        {
            ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! said.isEmpty(); }, 30.0));
        }
        EXPECT_EQ (said, c.opens ? juce::StringArray() : juce::StringArray (address));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.opens ? "before" : address);
    }
    EXPECT_TRUE (kobu::ui::noOpenerText (address).endsWith (address));
}
} // namespace
