#include "CopyableName.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::CopyableName;

class CopyableNameTest : public kobu::test::UiTest
{
protected:
    static juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    static void click (CopyableName& label)
    {
        const auto at = kobu::test::mouseAt (label, { 3, 3 }, { 3, 3 });
        label.mouseDown (at);
        label.mouseUp (at);
    }

    // The copy box's content while one is open.
    static CopyableName::Popup* openPopup (CopyableName& label)
    {
        if (label.popupBox == nullptr)
            return nullptr;
        for (auto* child : label.popupBox->getChildren())
            if (auto* popup = dynamic_cast<CopyableName::Popup*> (child))
                return popup;
        return nullptr;
    }
};

TEST_F (CopyableNameTest, ShowsAShortFormOfTheName)
{
    struct Case
    {
        const char* name;
        bool missing;
        const char* shown;
    };
    const Case cases[] = {
        { "kick_heavy_room_01.wav", false, "kick_heavy\xe2\x80\xa6" },
        { "snare.wav", false, "snare" },
        { "archive.tar.gz", false, "archive.ta\xe2\x80\xa6" },
        { ".hidden", false, ".hidden" },
        { "noextension", false, "noextensio\xe2\x80\xa6" },
        { "tenletters", false, "tenletters" },
        { "", false, "\xe2\x80\x94" },
        { "kick_heavy_room_01.wav", true, "kick_heavy_room_01.wav" },
        // Ten code points stay whole, however many bytes they take.
        { "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.wav", false,
            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CopyableName label;
        label.setName (utf8 (c.name), c.missing);
        EXPECT_EQ (label.displayName(), utf8 (c.shown));
        EXPECT_EQ (label.shownText(), utf8 (c.shown));
    }
    ASSERT_EQ (juce::String ("kick_heavy_room_01.wav").length(), 22);
}

TEST_F (CopyableNameTest, OnlyAPresentNameCanBeCopied)
{
    CopyableName label;
    label.setSize (120, 14);
    label.setName ("kick.wav", false);
    EXPECT_EQ (label.getTooltip(), "kick.wav");
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (label.canCopy());

    label.setName ("kick.wav", true);
    EXPECT_EQ (label.getTooltip(), "");
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_FALSE (label.canCopy());
    click (label);
    EXPECT_EQ (label.popupBox, nullptr);

    label.setName ("", false);
    EXPECT_EQ (label.getTooltip(), "");
    EXPECT_FALSE (label.canCopy());
}

TEST_F (CopyableNameTest, AFlashEndsOnlyWhenNoNewerOneStarted)
{
    CopyableName label;
    label.setName ("bass.wav", false);
    label.flash ("SAVED");
    const int first = label.flashCount;
    label.flash ("COPIED 120");
    const int second = label.flashCount;
    EXPECT_EQ (label.shownText(), "COPIED 120");
    // The first flash's time is up: the second one stays.
    label.flashEnded (first);
    EXPECT_EQ (label.shownText(), "COPIED 120");
    label.flashEnded (second);
    EXPECT_EQ (label.shownText(), "bass");

    // A new name ends a flash, and the flash's timer then does nothing.
    label.flash ("SAVED");
    const int third = label.flashCount;
    label.setName ("bass.wav", false);
    EXPECT_EQ (label.shownText(), "bass");
    label.flash ("AGAIN");
    label.flashEnded (third);
    EXPECT_EQ (label.shownText(), "AGAIN");
}

TEST_F (CopyableNameTest, AFlashClearsItselfAfterItsTime)
{
    CopyableName label;
    label.setName ("bass.wav", false);
    label.flash ("SAVED");
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return label.shownText() == "bass"; }));
}

TEST_F (CopyableNameTest, InThePillLookOnlyTheTextBoxTakesClicks)
{
    CopyableName label;
    label.setSize (200, 14);
    label.setName ("snare.wav", false);
    label.pillLook = true;
    const int w = label.textWidth();
    EXPECT_EQ (w, (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), "snare")) + 8);
    EXPECT_TRUE (label.hitTest (w - 1, 5));
    EXPECT_FALSE (label.hitTest (w, 5));
    label.pillLook = false;
    EXPECT_TRUE (label.hitTest (150, 5));
    // Never wider than the label.
    label.setSize (10, 14);
    EXPECT_EQ (label.textWidth(), 10);
}

TEST_F (CopyableNameTest, PaintsTheFlashMissingAndPlainNamesInTheirColours)
{
    struct Case
    {
        bool missing, flash;
        juce::Colour ink;
    };
    for (const int m : { 0, 1 })
    {
        useMode (m);
        for (const auto& c : { Case { false, false, theme::text }, Case { true, false, theme::red },
                 Case { false, true, theme::mint } })
        {
            CopyableName label;
            label.setSize (120, 14);
            label.setName ("kick.wav", c.missing);
            if (c.flash)
                label.flash ("SAVED");
            juce::Image image (juce::Image::ARGB, 120, 14, true);
            juce::Graphics g (image);
            g.fillAll (theme::surface);
            label.paint (g);
            EXPECT_GT (kobu::test::countPixels (image, image.getBounds(),
                           [&] (juce::Colour p) { return kobu::test::nearColour (p, c.ink, 50); }),
                2);
        }
    }
}

// Under the display: the copy box, the clipboard and a second click.
TEST_F (CopyableNameTest, ACopyBoxPutsTheWholeNameOnTheClipboard)
{
    juce::Component window;
    window.setSize (300, 60);
    CopyableName label;
    label.setBounds (10, 20, 120, 14);
    label.setName ("kick_heavy_room_01.wav", false);
    window.addAndMakeVisible (label);
    window.addToDesktop (0);
    window.setVisible (true);

    click (label);
    ASSERT_NE (label.popupBox, nullptr);
    auto* popup = openPopup (label);
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->editor.getText(), "kick_heavy_room_01.wav");
    EXPECT_TRUE (popup->editor.isReadOnly());
    EXPECT_EQ (popup->getHeight(), 32);
    EXPECT_GE (popup->getWidth(), 230);
    juce::SystemClipboard::copyTextToClipboard ("something else");
    popup->copyPill.onClick();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "kick_heavy_room_01.wav");
    EXPECT_EQ (popup->copyPill.getText(), "COPIED");
    EXPECT_TRUE (popup->copyPill.isActive());

    // A click on the name while the box is open: the box goes, no other opens.
    const auto at = kobu::test::mouseAt (label, { 3, 3 }, { 3, 3 });
    label.mouseDown (at);
    label.popupBox->dismiss();
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return label.popupBox == nullptr; }));
    label.mouseUp (at);
    EXPECT_EQ (label.popupBox, nullptr);

    // The next click opens one again.
    click (label);
    EXPECT_NE (label.popupBox, nullptr);
    label.popupBox->dismiss();
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return label.popupBox == nullptr; }));
}
} // namespace
