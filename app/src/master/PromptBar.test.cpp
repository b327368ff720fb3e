// Prompt bar and build button: Return hands the brief on, the busy button
// keeps its settings zone, the gap takes no clicks, the tooltips, the focus
// that keeps key changes from the main component, and the note area.

#include "PromptBar.h"

#include "common/UiTestKit.h"
#include "look/Icons.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::BuildButton;
using kobu::ui::PromptBar;

const juce::String kSettingsTip = "Create settings: what the next CREATE may touch";

// Blocks for about this many milliseconds while messages are delivered. Tests call it wherever a
// result arrives through the message queue and not from the call itself.
void runFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The width of the text alone, rounded up to whole pixels. The bar's padding is not in it: the
// tests add 24 for a plain note and 36 for one with a dot.
int noteWidth (const juce::String& note)
{
    return (int) std::ceil (theme::textWidth (theme::font (theme::kFloorFontHeight), note));
}

// Most tests work on the bar and button straight after SetUp, with no window. Those that need
// keyboard focus or queued messages call showInWindow first. The pixel numbers in the tests follow
// from the sizes set in SetUp, so a change there means working them out again.
class PromptTest : public kobu::test::UiTest
{
protected:
    // Declared before the bar and the button, so these are destroyed first and leave a parent that
    // still exists.
    juce::Component window, other;
    PromptBar bar;
    BuildButton button;
    int clicks = 0, settings = 0;
    std::vector<juce::String> submitted;

    void SetUp() override
    {
        UiTest::SetUp();
        bar.setCompact (true);
        // The bar keeps 2 px free on each side, so 400 of these 404 px are shared by the field and
        // the note.
        bar.setBounds (0, 0, 404, 30);
        bar.onSubmit = [this] (const juce::String& s) { submitted.push_back (s); };
        button.setBounds (0, 40, 113, 28);
        button.onClick = [this] { ++clicks; };
        button.onSettings = [this] { ++settings; };
        button.settingsTooltip = kSettingsTip;
        button.drawIcon = kobu::ui::drawNoteIcon;
        button.iconInset = 5.0f;
    }

    void showInWindow()
    {
        window.setBounds (0, 0, 500, 120);
        other.setBounds (420, 0, 40, 30);
        // Gives the tests somewhere to move the focus to, outside the bar.
        other.setWantsKeyboardFocus (true);
        window.addAndMakeVisible (bar);
        window.addAndMakeVisible (button);
        window.addAndMakeVisible (other);
        // JUCE gives keyboard focus only to components that are showing on the desktop, so the
        // focus tests depend on this.
        window.addToDesktop (0);
        window.setVisible (true);
        runFor (30);
    }

    void TearDown() override
    {
        // Tests that never called showInWindow have nothing to remove here.
        if (window.isOnDesktop())
            window.removeFromDesktop();
        UiTest::TearDown();
    }

    // Calls mouseUp directly and so goes round hitTest. That lets a test release in the gap or
    // outside the button and see that mouseUp itself refuses it.
    void release (int x) { button.mouseUp (mouseAt (button, { x, 14 }, { x, 14 })); }
};

TEST_F (PromptTest, ReturnHandsOnTheTextEvenWhenEmptyAndKeepsIt)
{
    showInWindow();
    bar.editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // JUCE's editor posts its Return notification as a message, so onSubmit has not run until the
    // loop has.
    runFor (30);
    EXPECT_EQ (submitted, std::vector<juce::String> { "" });
    bar.setText ("deep house, warm pads");
    bar.editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runFor (30);
    ASSERT_EQ (submitted.size(), 2u);
    EXPECT_EQ (submitted[1], "deep house, warm pads");
    EXPECT_EQ (bar.text(), "deep house, warm pads");
}

TEST_F (PromptTest, KeyStateChangesStopAtTheBarOnlyWhileTheFieldHasFocus)
{
    showInWindow();
    // False lets the key change travel on to the parent component; true, as below with the field
    // focused, ends it at the bar.
    EXPECT_FALSE (bar.keyStateChanged (true));
    ASSERT_TRUE (kobu::test::takeFocus (bar.editor));
    EXPECT_TRUE (bar.hasTypingFocus());
    EXPECT_TRUE (bar.keyStateChanged (true));
    bar.editor.giveAwayKeyboardFocus();
    EXPECT_FALSE (bar.keyStateChanged (false));
}

TEST_F (PromptTest, BusyButtonIgnoresCreateButKeepsItsSettingsZone)
{
    release (40);
    EXPECT_EQ (clicks, 1);
    button.busy = true;
    release (40);
    EXPECT_EQ (clicks, 1);
    // The button is 113 px wide, so the zone runs from x = 89 to 112. Both of its end pixels are
    // tried, while the button is busy.
    release (113 - 24); // the zone's first pixel
    release (112);
    EXPECT_EQ (settings, 2);
    // The gap covers x = 85 to 88; these are its first and last pixels.
    for (const int x : { 113 - 28, 113 - 25 }) // the gap before the zone
    {
        EXPECT_FALSE (button.hitTest (x, 14)) << x;
        release (x);
    }
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (settings, 2);
    // x = 84 is the last pixel of the CREATE area, which hitTest accepts while busy too: the click
    // is dropped later, in mouseUp.
    EXPECT_TRUE (button.hitTest (113 - 29, 14));
    release (200); // outside
    EXPECT_EQ (settings, 2);

    EXPECT_EQ (button.settingsZone(), juce::Rectangle<int> (89, 0, 24, 28));
    EXPECT_EQ (button.createArea(), juce::Rectangle<int> (0, 0, 85, 28));
    button.setSize (20, 28); // narrower than the zone: all zone
    EXPECT_EQ (button.settingsZone(), juce::Rectangle<int> (0, 0, 20, 28));
    EXPECT_TRUE (button.createArea().isEmpty());
    release (2);
    EXPECT_EQ (settings, 3);
}

TEST_F (PromptTest, TheZoneHasTheTooltipAndCreateNone)
{
    EXPECT_EQ (button.tooltipAt (100), kSettingsTip);
    EXPECT_EQ (button.tooltipAt (89), kSettingsTip);
    EXPECT_EQ (button.tooltipAt (88), "");
    EXPECT_EQ (button.tooltipAt (10), "");
}

TEST_F (PromptTest, BusyLabelIsTheEllipsis)
{
    auto inkInCreate = [this]
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintButton (g, false, false);
        // Dark pixels stand for the label's ink. Only the CREATE area is counted, so the settings
        // icon cannot add to the number.
        return kobu::test::countPixels (image, button.createArea(),
            [] (juce::Colour c) { return c.getBrightness() < 0.3f; });
    };
    const int create = inkInCreate();
    button.busy = true;
    const int busy = inkInCreate();
    EXPECT_EQ (button.busyText, juce::String::fromUTF8 ("\xe2\x80\xa6"));
    EXPECT_GT (busy, 0);
    // The ellipsis must need less than a third of the ink of the idle label: with 300 dark pixels
    // idle, at most 99 busy.
    EXPECT_LT (busy * 3, create);
}

TEST_F (PromptTest, NoteAreaTakesAtMostFiftyFivePercentAndLeavesTheFieldTheRest)
{
    // a = 400: a long note is cut to 220 px.
    bar.setNote ("a very long status note that would take most of the bar if it were allowed to", "");
    // 55 % of 400 is 220. The note ends at 402, so it starts at 182, and the field keeps the 180
    // px from 2 up to there.
    EXPECT_EQ (bar.noteBounds, juce::Rectangle<int> (182, 2, 220, 26));
    EXPECT_EQ (bar.editor.getWidth(), 180);

    bar.setNote ("saved", "");
    const int want = noteWidth ("saved") + 24;
    EXPECT_EQ (bar.noteBounds.getWidth(), want);
    EXPECT_EQ (bar.editor.getBounds(), juce::Rectangle<int> (2, 2, 400 - want, 26));

    bar.setNote ({}, "");
    EXPECT_TRUE (bar.noteBounds.isEmpty());
    EXPECT_EQ (bar.editor.getBounds(), juce::Rectangle<int> (2, 2, 400, 26));

    // A short bar: the field keeps its height of 26 at most, centred.
    bar.setSize (200, 40);
    // The height left over is split evenly, (40 - 26) / 2 = 7, and without a note the width is 200
    // - 4 = 196.
    EXPECT_EQ (bar.editor.getBounds(), juce::Rectangle<int> (2, 7, 196, 26));
}

TEST_F (PromptTest, ADottedNoteStaysReadableBesideTheHint)
{
    showInWindow();
    bar.hint = "describe the track you want, e.g. a deep house groove with warm pads";
    bar.applyHint();
    const juce::String note = "the master cannot be recorded now, try again after the take";
    bar.setNote (note, "");
    bar.noteDot = true; // as the master bar shows a note
    // noteDot is a plain field that triggers no layout, so the room for the dot is only made by
    // this call.
    bar.resized();
    // Its share of the bar, beside the empty field's hint too.
    EXPECT_EQ (bar.noteBounds.getWidth(), std::min (noteWidth (note) + 36, 220));

    juce::Image image (juce::Image::ARGB, 404, 30, true);
    {
        // Pure red lets the dot be counted apart from the text: the filter below leaves out both
        // this colour and anything close to the field's fill.
        bar.noteColour = juce::Colour (0xFFFF0000);
        juce::Graphics g (image);
        bar.paint (g);
    }
    // The text is drawn, not a lone square: far more than the dot's 36
    // pixels differ from the field's fill.
    const int inked = kobu::test::countPixels (image, bar.noteBounds, [] (juce::Colour c) {
        return ! kobu::test::nearColour (c, theme::well, 24) && c != juce::Colour (0xFFFF0000);
    });
    EXPECT_GT (inked, 150);
    EXPECT_EQ (kobu::test::countColour (image, bar.noteBounds, juce::Colour (0xFFFF0000)), 36);

    // Typing ends the empty state in which the hint shows; the note's share must not change with
    // it.
    bar.editor.insertTextAtCaret ("x");
    runFor (30);
    EXPECT_EQ (bar.noteBounds.getWidth(), std::min (noteWidth (note) + 36, 220));
}

TEST_F (PromptTest, TheWholeNoteIsTheTooltipOverIt)
{
    showInWindow();
    const juce::String note = "the master cannot be recorded now, try again after the take";
    bar.setNote (note, "");
    EXPECT_EQ (bar.tooltipAt (bar.noteBounds.getCentre()), note);
    // This point lies over the field, to the left of the note.
    EXPECT_EQ (bar.tooltipAt ({ 10, 10 }), "");
}

TEST_F (PromptTest, TheNoteIsTheFieldsTooltipUnlessOneIsGiven)
{
    bar.setNote ("saved take.wav", "");
    EXPECT_EQ (bar.editor.getTooltip(), "saved take.wav");
    bar.setNote ("saved take.wav", "/home/someone/Music/take.wav");
    EXPECT_EQ (bar.editor.getTooltip(), "/home/someone/Music/take.wav");
    EXPECT_FALSE (bar.noteDot);
    // Without a note the tooltip is cleared, even though one is passed.
    bar.setNote ("", "ignored");
    EXPECT_EQ (bar.editor.getTooltip(), "");
}
} // namespace

// A theme switch after typing: the brief's text takes the new palette's
// colours at once, in both directions, with no key pressed. It then looks
// as a brief typed in that theme does.
TEST_F (PromptTest, TheTypedBriefTakesTheNewThemesColoursAtTheSwitch)
{
    const juce::String brief = "warm lo-fi hip-hop with dusty drums";
    showInWindow();
    bar.editor.grabKeyboardFocus();
    bar.editor.insertTextAtCaret (brief);
    runFor (20);
    // One bar goes through both switches, so the second pass recolours text that was already
    // recoloured once.
    for (const auto& [mode, picture] : { std::pair { 1, "brief-after-light.png" }, std::pair { 0, "brief-after-dark.png" } })
    {
        theme::setMode (mode);
        other.grabKeyboardFocus(); // no caret, no focus frame in either picture
        runFor (20);
        const auto switched = kobu::test::snapshot (bar);
        // Built after the switch, so its text is typed in the new colours from the start. Any old
        // colour left in the switched bar shows up as a difference.
        PromptBar fresh;
        fresh.setCompact (true);
        fresh.setBounds (bar.getBounds());
        fresh.editor.insertTextAtCaret (brief);
        // The editor scrolls to keep its caret in view, so both need the same caret position to
        // show the same part of the text.
        fresh.editor.setCaretPosition (bar.editor.getCaretPosition());
        EXPECT_EQ (kobu::test::differingPixels (switched, kobu::test::snapshot (fresh), 6), 0)
            << picture << ": as if typed in the new theme";
        EXPECT_TRUE (kobu::test::matchesGolden (switched, kobu::test::goldenFolder ("app/src/master/golden").getChildFile (picture)));
    }
}
