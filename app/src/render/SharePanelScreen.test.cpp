// The share dialog on the test display: the link copied to the system
// clipboard and read back by another program, the COPIED label's time, and
// the dialog as it is drawn idle, part-way through sending and done, in the
// DARK and the LIGHT theme.

#include "SharePanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::share::What;
using kobu::test::countPixels;
using kobu::test::nearColour;
using kobu::ui::SharePanel;

const juce::String kLink = "https://share.example/play/w1";

class SharePanelScreenTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = std::make_unique<SharePanel>();
        panel->setSiteHost ("share.example");
        panel->open ({ What::Song, 0, "Night Drive" }, "Someone");
        panel->setTarget ({ What::Song, 0, "Night Drive" }, true, false);
        panel->setCounts (3, 2, 5, 1, 12.34, juce::String::fromUTF8 ("Verse 8 \xe2\x86\x92 PART 2 8 bars"), {}, false);
        panel->toggleTick();
    }

    void TearDown() override
    {
        panel.reset();
        UiTest::TearDown();
    }

    /** Where the picture goes when KOBU_SHOTS names a folder (to look at it). */
    static void keep (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("KOBU_SHOTS", {});
        if (folder.isEmpty())
            return;
        juce::File file (juce::File (folder).getChildFile (name + ".png"));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    std::unique_ptr<SharePanel> panel;
};

TEST_F (SharePanelScreenTest, CopyPutsTheLinkOnTheClipboardAndSaysSoForASecondAndAHalf)
{
    panel->setBounds (0, 0, SharePanel::kWidth, SharePanel::kHeight);
    panel->addToDesktop (0);
    panel->setVisible (true);
    panel->showDone (kLink);
    std::vector<juce::Rectangle<int>> places;
    for (auto* b : { &panel->mainButton(), &panel->openButton(), &panel->doneButton() })
        places.push_back (b->getBounds());

    const auto start = juce::Time::getMillisecondCounter();
    panel->mainButton().onClick();
    EXPECT_EQ (panel->mainButton().getText(), "COPIED");
    // The display is shared with other tests' windows: ask a few times.
    juce::String pasted;
    for (int i = 0; i < 5 && pasted != kLink; ++i)
        pasted = kobu::test::clipboardSeenByXclip ({ "-t", "UTF8_STRING" });
    EXPECT_EQ (pasted, kLink);
    EXPECT_EQ (panel->mainButton().getBounds(), places[0]) << "COPIED is as wide as COPY";

    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return panel->mainButton().getText() == "COPY"; }));
    const auto took = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE (took, 1400u);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), kLink);
    size_t i = 0;
    for (auto* b : { &panel->mainButton(), &panel->openButton(), &panel->doneButton() })
        EXPECT_EQ (b->getBounds(), places[i++]);
    panel->removeFromDesktop();
}

TEST_F (SharePanelScreenTest, IdleSendingAndDoneAsTheyAreDrawnInBothThemes)
{
    panel->setBounds (0, 0, SharePanel::kWidth, SharePanel::kHeight);
    for (int mode : { 0, 1 })
    {
        useMode (mode);
        const auto theme = juce::String (mode == 0 ? "dark" : "light");
        panel->open ({ What::Song, 0, "Night Drive" }, "Someone");
        panel->toggleTick();
        const auto& bands = panel->bands();

        auto idle = kobu::test::snapshot (*panel);
        keep (idle, "share-idle-" + theme);
        EXPECT_TRUE (nearColour (idle.getPixelAt (0, 10), theme::window)) << "the edge shows the background";
        EXPECT_TRUE (nearColour (idle.getPixelAt (200, bands[0].getY() + 2), theme::surface)) << theme;
        EXPECT_TRUE (nearColour (idle.getPixelAt (30, bands[5].getY() + 2), theme::panel)) << theme;
        const auto tick = panel->tickBox();
        EXPECT_EQ (countPixels (idle, tick.reduced (2), [] (juce::Colour c) { return nearColour (c, theme::accent); }),
            tick.reduced (2).getWidth() * tick.reduced (2).getHeight())
            << "ticked: the box filled";
        EXPECT_TRUE (nearColour (panel->titleField().findColour (juce::TextEditor::backgroundColourId), theme::well))
            << "the fields take the palette of the theme";
        EXPECT_GT (countPixels (idle, bands[7], [] (juce::Colour c) { return nearColour (c, theme::textDim, 40); }), 20)
            << "the ready text";

        panel->showSending (1572864, 3145728 * 2);
        auto sending = kobu::test::snapshot (*panel);
        keep (sending, "share-sending-" + theme);
        const auto band = bands[7].reduced (8, 4);
        const int barY = band.getY() + band.getHeight() / 2 + (band.getHeight() - band.getHeight() / 2) / 2;
        const auto barRow = juce::Rectangle<int> (band.getX(), barY, band.getWidth(), 1);
        const int filled = countPixels (sending, barRow, [] (juce::Colour c) { return nearColour (c, theme::accent, 8); });
        EXPECT_NEAR (filled, band.getWidth() / 4, 2) << "a quarter sent";
        EXPECT_TRUE (nearColour (sending.getPixelAt (band.getRight() - 3, barY), theme::track, 8));
        EXPECT_TRUE (panel->titleField().isReadOnly());
        EXPECT_TRUE (nearColour (panel->titleField().findColour (juce::TextEditor::backgroundColourId), theme::surface));

        panel->showDone (kLink);
        auto done = kobu::test::snapshot (*panel);
        keep (done, "share-done-" + theme);
        const auto lower = band.withTrimmedTop (band.getHeight() / 2);
        EXPECT_GT (countPixels (done, lower, [] (juce::Colour c) { return nearColour (c, theme::cyan, 60); }), 20)
            << "the link in its colour";
        EXPECT_TRUE (panel->openButton().isVisible());
        EXPECT_FALSE (panel->cancelButton().isVisible());
    }

    // A theme switch recolours the fields at the next paint.
    useMode (0);
    panel->open ({ What::Song, 0, "Night Drive" }, "Someone");
    kobu::test::snapshot (*panel);
    const auto dark = panel->titleField().findColour (juce::TextEditor::backgroundColourId);
    useMode (1);
    kobu::test::snapshot (*panel);
    EXPECT_NE (panel->titleField().findColour (juce::TextEditor::backgroundColourId), dark);
    EXPECT_EQ (panel->fieldsColouredFor(), theme::window);
}
} // namespace
