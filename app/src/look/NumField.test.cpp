// Number field: dragging (linear, fine, in octaves), the delayed click that
// opens the editor, typing with Return, Escape and focus loss, the
// double-click reset, the locked field and the looks it paints.

#include "NumField.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using kobu::ui::NumField;

juce::MouseEvent event (juce::Component& c, juce::Point<int> at, juce::Point<int> press, int clicks = 1,
    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0.0f, 0.0f,
        0.0f, 0.0f, &c, &c, now, press.toFloat(), now, clicks, at != press);
}

void runFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** A click as the framework delivers it; the second of a double-click adds
    the double-click between its press and its release. */
void click (NumField& f, int clicks = 1)
{
    const juce::Point<int> p (20, 10);
    f.mouseDown (event (f, p, p, clicks));
    if (clicks == 2)
        f.mouseDoubleClick (event (f, p, p, 2));
    f.mouseUp (event (f, p, p, clicks));
}

void press (juce::TextEditor& editor, int key)
{
    editor.keyPressed (juce::KeyPress (key));
    runFor (30); // the editor hands Return and Escape on through its message queue
}

class NumFieldTest : public kobu::test::UiTest
{
protected:
    NumField tempo { 40.0f, 300.0f, 0.3f, juce::Colour (0xFFF3AC49) };
    int changes = 0;

    void SetUp() override
    {
        UiTest::SetUp();
        tempo.setSize (60, 24);
        tempo.setValue (120.0f, false);
        tempo.onChange = [this] (float) { ++changes; };
    }
};

/** The tempo field in a window on the test display, beside another control
    that can take the focus. */
class NumFieldWindowTest : public NumFieldTest
{
protected:
    juce::Component window, other;

    void SetUp() override
    {
        NumFieldTest::SetUp();
        window.setBounds (0, 0, 200, 60);
        tempo.setTopLeftPosition (10, 10);
        other.setBounds (100, 10, 40, 24);
        other.setWantsKeyboardFocus (true);
        window.addAndMakeVisible (tempo);
        window.addAndMakeVisible (other);
        window.addToDesktop (0);
        window.setVisible (true);
        runFor (50);
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        NumFieldTest::TearDown();
    }

    void openEditor()
    {
        click (tempo);
        EXPECT_FALSE (tempo.editor.isVisible()); // not before 420 ms
        // The framework's timer can fire late on a loaded machine: wait for the editor, not a time.
        // A window of another test on the shared display can take the focus the moment the editor
        // opens, which closes it with its unchanged text: click again then (up to three times).
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (kobu::test::dispatchUntil ([&] { return tempo.editor.isVisible(); })
                && kobu::test::takeFocus (tempo.editor))
                return;
            click (tempo);
        }
        FAIL() << "the editor never opened and held the focus";
    }
};

TEST_F (NumFieldTest, TempoDragsThreeBpmPerTenPixelsAndAQuarterOfThatWithShift)
{
    const juce::Point<int> p (20, 10);
    tempo.mouseDown (event (tempo, p, p));
    tempo.mouseDrag (event (tempo, p.translated (10, 0), p));
    EXPECT_NEAR (tempo.value, 123.0f, 1e-4f);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    tempo.mouseDrag (event (tempo, p.translated (10, 0), p, 1, shift));
    EXPECT_NEAR (tempo.value, 120.75f, 1e-4f);
    tempo.mouseDrag (event (tempo, p.translated (-1000, 0), p));
    EXPECT_FLOAT_EQ (tempo.value, 40.0f);
    EXPECT_EQ (changes, 3);

    // Vertical fields raise the value upwards.
    tempo.verticalDrag = true;
    tempo.setValue (120.0f, false);
    tempo.mouseDown (event (tempo, p, p));
    tempo.mouseDrag (event (tempo, p.translated (0, -10), p));
    EXPECT_NEAR (tempo.value, 123.0f, 1e-4f);
}

TEST_F (NumFieldTest, LogDragMultipliesAndStartsAboveZero)
{
    NumField hz (0.0f, 20000.0f, 0.1f, juce::Colours::white);
    hz.logDrag = true;
    const juce::Point<int> p (5, 5);
    hz.mouseDown (event (hz, p, p));
    hz.mouseDrag (event (hz, p.translated (10, 0), p)); // one octave up from 0
    EXPECT_FLOAT_EQ (hz.value, 2.0f * std::numeric_limits<float>::min());
    EXPECT_FLOAT_EQ (std::numeric_limits<float>::min(), 1.17549435e-38f);

    hz.setValue (440.0f, false);
    hz.mouseDown (event (hz, p, p));
    hz.mouseDrag (event (hz, p.translated (-20, 0), p)); // two octaves down
    EXPECT_NEAR (hz.value, 110.0f, 1e-3f);
}

TEST_F (NumFieldTest, EditorTextDropsTrailingZerosAndThePoint)
{
    struct Case
    {
        float value;
        const char* text;
    };
    for (const auto& c : { Case { 120.0f, "120" }, Case { 0.5f, "0.5" }, Case { 0.25f, "0.25" },
             Case { -3.1f, "-3.1" }, Case { 100.004f, "100" }, Case { 0.0f, "0" } })
        EXPECT_EQ (NumField::editText (c.value), c.text) << c.value;
}

TEST_F (NumFieldTest, LockedFieldIgnoresDragClickAndDoubleClickAndPaintsFaded)
{
    tempo.locked = true;
    tempo.hasDefault = true;
    tempo.defaultValue = 90.0f;
    const juce::Point<int> p (20, 10);
    tempo.mouseDown (event (tempo, p, p));
    tempo.mouseDrag (event (tempo, p.translated (30, 0), p));
    const int tokenBefore = tempo.clickToken;
    tempo.mouseUp (event (tempo, p, p));
    EXPECT_EQ (tempo.clickToken, tokenBefore); // no delayed click started
    tempo.mouseDoubleClick (event (tempo, p, p, 2));
    EXPECT_FLOAT_EQ (tempo.value, 120.0f);
    EXPECT_EQ (changes, 0);

    juce::Image image (juce::Image::ARGB, 60, 24, true);
    {
        juce::Graphics g (image);
        tempo.paintField (g, false);
    }
    // Opaque fill drawn through a 38 % layer onto a clear image.
    EXPECT_NEAR (image.getPixelAt (30, 3).getAlpha(), 97, 2);
}

TEST_F (NumFieldTest, PlainOutlinesFollowTheTint)
{
    auto paint = [this]
    {
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        juce::Graphics g (image);
        tempo.paintField (g, false);
        return image;
    };
    // Transparent tint: the deep fill and the faint 1-px outline.
    const auto faint = paint();
    EXPECT_EQ (faint.getPixelAt (30, 1), theme::well);
    const auto edge = faint.getPixelAt (0, 12), expectedEdge = theme::well.overlaidWith (theme::line);
    EXPECT_NEAR (edge.getRed(), expectedEdge.getRed(), 2);
    EXPECT_NEAR (edge.getBlue(), expectedEdge.getBlue(), 2);
    EXPECT_NE (edge, theme::well);
    EXPECT_EQ (faint.getPixelAt (1, 12), theme::well);

    // Opaque tint: the tint at 0x1A over the fill and a 1.8-px outline.
    const juce::Colour tint (0xFF20C040);
    tempo.tint = tint;
    const auto tinted = paint();
    const auto wash = theme::well.overlaidWith (tint.withAlpha ((juce::uint8) 0x1A));
    EXPECT_NEAR (tinted.getPixelAt (30, 3).getGreen(), wash.getGreen(), 1);
    EXPECT_EQ (tinted.getPixelAt (0, 12), tint);
    const auto second = tinted.getPixelAt (1, 12); // 0.8 of the second pixel
    EXPECT_NEAR (second.getGreen(), wash.interpolatedWith (tint, 0.8f).getGreen(), 3);
    EXPECT_NEAR (tinted.getPixelAt (2, 12).getGreen(), wash.getGreen(), 1);
}

TEST_F (NumFieldTest, CaptionedFieldsLeaveTheirFrameToTheParentAndPlaceTheEditor)
{
    tempo.setSize (60, 40);
    EXPECT_TRUE (tempo.hitTest (0, 0));
    tempo.setCaption (1, "BPM");
    EXPECT_EQ (tempo.editor.getBounds(), juce::Rectangle<int> (3, 14, 54, 21)); // k 3: ih 38
    for (const auto& p : { juce::Point<int> (0, 20), juce::Point<int> (59, 20), juce::Point<int> (30, 0),
             juce::Point<int> (30, 39) })
        EXPECT_FALSE (tempo.hitTest (p.x, p.y)) << p.toString();
    EXPECT_TRUE (tempo.hitTest (1, 1));
    EXPECT_TRUE (tempo.hitTest (58, 38));
    tempo.setCaption (2, "BPM");
    EXPECT_EQ (tempo.editor.getBounds(), juce::Rectangle<int> (30, 1, 29, 38));
    tempo.setCaption (0, {});
    EXPECT_EQ (tempo.editor.getBounds(), juce::Rectangle<int> (3, 2, 54, 36));
}

TEST_F (NumFieldWindowTest, ClickWaitTypeAndReturnSetTheValueWithOneChange)
{
    openEditor();
    EXPECT_EQ (tempo.editor.getText(), "120");
    EXPECT_TRUE (tempo.keyStateChanged (true));
    tempo.editor.insertTextAtCaret ("128"); // replaces the selected text
    press (tempo.editor, juce::KeyPress::returnKey);
    EXPECT_FALSE (tempo.editor.isVisible());
    EXPECT_FLOAT_EQ (tempo.value, 128.0f);
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (tempo.keyStateChanged (true));
    runFor (50); // the editor's focus loss arrives later and changes nothing
    EXPECT_EQ (changes, 1);

    struct Case
    {
        const char* typed;
        float expected;
    };
    for (const auto& c : { Case { "500", 300.0f }, Case { "abc", 40.0f }, Case { "  ", 40.0f }, Case { "nan", 40.0f },
             Case { "-inf", 40.0f }, Case { " 99.5bpm", 99.5f } })
    {
        openEditor();
        tempo.editor.setText (c.typed, false);
        press (tempo.editor, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ (tempo.value, c.expected) << c.typed;
    }
}

TEST_F (NumFieldWindowTest, EscapeKeepsTheOldValueAndFocusElsewhereCommits)
{
    openEditor();
    tempo.editor.insertTextAtCaret ("200");
    press (tempo.editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (tempo.editor.isVisible());
    EXPECT_FLOAT_EQ (tempo.value, 120.0f);
    runFor (50);
    EXPECT_EQ (changes, 0);

    openEditor();
    tempo.editor.insertTextAtCaret ("90");
    tempo.editor.giveAwayKeyboardFocus(); // what a click elsewhere does to it
    runFor (50);
    EXPECT_FALSE (tempo.editor.isVisible());
    EXPECT_FLOAT_EQ (tempo.value, 90.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (NumFieldWindowTest, ADoubleClickResetsToTheDefaultAndOpensNoEditor)
{
    tempo.hasDefault = true;
    tempo.defaultValue = 100.0f;
    click (tempo);
    click (tempo, 2);
    runFor (520);
    EXPECT_FALSE (tempo.editor.isVisible());
    EXPECT_FLOAT_EQ (tempo.value, 100.0f);
    EXPECT_EQ (changes, 1);

    // With its own double-click action the field does not reset.
    int custom = 0;
    tempo.onDoubleClick = [&custom] { ++custom; };
    tempo.setValue (120.0f, false);
    click (tempo);
    click (tempo, 2);
    runFor (520);
    EXPECT_EQ (custom, 1);
    EXPECT_FLOAT_EQ (tempo.value, 120.0f);
    EXPECT_FALSE (tempo.editor.isVisible());
}

TEST_F (NumFieldWindowTest, ADelayedClickOutlivingItsFieldDoesNothing)
{
    auto field = std::make_unique<NumField> (0.0f, 1.0f, 0.01f, juce::Colours::white);
    field->setSize (40, 20);
    window.addAndMakeVisible (*field);
    click (*field);
    field.reset();
    runFor (520); // the pending click finds no field and must not crash
    SUCCEED();
}
} // namespace
