// Horizontal fader, view chip and two-way switch: the value under the
// pointer, setValue and its callbacks, press, drag and double-click
// gestures, the frame that passes presses on, the text rules, clicks that
// never change the chosen state, and the colours they paint.

#include "HFader.h"
#include "ViewChip.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kobu::ui::HFader;
using kobu::ui::TwoWaySwitch;
using kobu::ui::ViewChip;

const juce::Colour kTint (0xFF559EF1);

juce::MouseEvent event (juce::Component& c, juce::Point<float> at, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, clicks, false);
}

template <typename Paint>
juce::Image paint (juce::Component& c, Paint&& draw)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getRed() - b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - b.getAlpha()) <= tolerance;
}

TEST (HFaderValueAtX, TableOfPositions)
{
    struct Case
    {
        float x;
        int width;
        bool framed, centred;
        float expected;
    };
    const Case cases[] = {
        { 97.0f, 200, false, true, 0.5f },
        { 100.0f, 200, false, true, 0.5f },
        { 103.0f, 200, false, true, 0.5f },
        { 104.0f, 200, false, true, 0.52f },
        { 96.0f, 200, false, true, 0.48f },
        { 250.0f, 200, false, true, 1.0f },
        { -10.0f, 200, false, true, 0.0f },
        { 104.0f, 200, false, false, 0.52f },
        { 100.0f, 200, false, false, 0.5f },
        { 1.0f, 102, true, false, 0.0f },
        { 51.0f, 102, true, false, 0.5f },
        { 101.0f, 102, true, false, 1.0f },
        { 0.5f, 0, false, false, 0.5f },  // a width of 0 divides by 1
        { 1.5f, 2, true, false, 0.5f },   // so does a framed fader of 2 px
        { 7.0f, 0, false, true, 1.0f },
    };
    for (const auto& c : cases)
    {
        const float v = kobu::ui::valueAtX (c.x, c.width, c.framed, c.centred);
        EXPECT_FALSE (std::isnan (v));
        EXPECT_NEAR (v, c.expected, 1e-6f) << c.x << " in " << c.width;
    }
}

TEST (HFaderTexts, PercentLabelRoomAndColours)
{
    theme::applyPalette (theme::darkPalette());
    EXPECT_EQ (HFader::valueString (0.25f, {}), "25%");
    EXPECT_EQ (HFader::valueString (0.0f, {}), "0%");
    EXPECT_EQ (HFader::valueString (0.25f, [] (float v) { return juce::String (v * 4.0f, 1) + "x"; }), "1.0x");

    const auto& font = theme::mono (8.0f, juce::Font::bold);
    const auto both = "QUANT 25%";
    const float fits = std::ceil (theme::textWidth (font, both)) + 16.0f;
    EXPECT_EQ (HFader::standardText ("QUANT", "25%", fits, font), both);
    EXPECT_EQ (HFader::standardText ("QUANT", "25%", fits - 1.0f, font), "25%");
    EXPECT_EQ (HFader::standardText ("", "25%", 500.0f, font), "25%");

    EXPECT_EQ (HFader::standardTextColour (false, 0.0f, false), theme::darkPalette().text);
    EXPECT_EQ (HFader::standardTextColour (true, 0.0f, false), theme::darkPalette().textBright);
    EXPECT_EQ (HFader::standardTextColour (false, 0.1f, false), theme::darkPalette().textBright);
    EXPECT_EQ (HFader::standardTextColour (false, 0.0f, true), theme::darkPalette().textBright);
}

class SmallControlTest : public kobu::test::UiTest
{
protected:
    HFader fader { "LEVEL", kTint };
    std::vector<std::string> calls;

    void SetUp() override
    {
        UiTest::SetUp();
        fader.setSize (200, 20);
        fader.onChange = [this] (float v) { calls.push_back ("change " + std::to_string (v)); };
        fader.onGestureStart = [this] { calls.push_back ("start"); };
    }
};

TEST_F (SmallControlTest, SetValueClampsNotifiesAndRepaintsOnlyOnAChange)
{
    fader.setValue (1.7f, true);
    EXPECT_FLOAT_EQ (fader.value, 1.0f);
    fader.setValue (-0.2f, true);
    EXPECT_FLOAT_EQ (fader.value, 0.0f);
    EXPECT_EQ (calls.size(), 2u);
    const int repaints = fader.repaintCount();
    fader.setValue (0.0f, true);
    fader.setValue (std::numeric_limits<float>::min() / 2.0f, true);
    EXPECT_EQ (calls.size(), 2u);
    EXPECT_EQ (fader.repaintCount(), repaints);
    fader.setValue (0.4f, false);
    EXPECT_EQ (calls.size(), 2u);
    EXPECT_EQ (fader.repaintCount(), repaints + 1);
    fader.value = 0.9f; // an owner refreshing without notifying
    EXPECT_EQ (calls.size(), 2u);

    fader.setFontHeight (8.0f);
    fader.setLit (false);
    fader.setText ("LEVEL");
    EXPECT_EQ (fader.repaintCount(), repaints + 1);
    fader.setFontHeight (9.0f);
    fader.setLit (true);
    fader.setText ("GAIN");
    EXPECT_EQ (fader.repaintCount(), repaints + 4);
}

TEST_F (SmallControlTest, PressStartsAGestureBeforeMovingDragsOnlyMove)
{
    fader.mouseDown (event (fader, { 50.0f, 10.0f }));
    EXPECT_EQ (calls, (std::vector<std::string> { "start", "change " + std::to_string (0.25f) }));
    calls.clear();
    fader.mouseDrag (event (fader, { 100.0f, 10.0f }));
    EXPECT_EQ (calls, std::vector<std::string> { "change " + std::to_string (0.5f) });
    calls.clear();
    fader.mouseDown (event (fader, { 100.0f, 10.0f })); // on the current value
    EXPECT_EQ (calls, std::vector<std::string> { "start" });
}

TEST_F (SmallControlTest, DoubleClickMovesOnlyOnItsFirstPressWhenItHasAnAction)
{
    int doubles = 0;
    fader.onDoubleClick = [&doubles] { ++doubles; };
    fader.mouseDown (event (fader, { 50.0f, 10.0f }, 1));
    fader.mouseDown (event (fader, { 150.0f, 10.0f }, 2));
    fader.mouseDrag (event (fader, { 170.0f, 10.0f }, 2));
    fader.mouseDoubleClick (event (fader, { 150.0f, 10.0f }, 2));
    EXPECT_EQ (calls, (std::vector<std::string> { "start", "change " + std::to_string (0.25f) }));
    EXPECT_EQ (doubles, 1);
    EXPECT_FLOAT_EQ (fader.value, 0.25f);

    fader.onDoubleClick = nullptr;
    calls.clear();
    fader.mouseDown (event (fader, { 100.0f, 10.0f }, 1));
    fader.mouseDown (event (fader, { 150.0f, 10.0f }, 2));
    fader.mouseDoubleClick (event (fader, { 150.0f, 10.0f }, 2));
    EXPECT_EQ (calls.size(), 4u);
    EXPECT_FLOAT_EQ (fader.value, 0.75f);
}

TEST_F (SmallControlTest, AFramedFaderPassesPressesOnItsFrameToWhatLiesBeneath)
{
    juce::Component parent;
    parent.setBounds (0, 0, 120, 30);
    parent.setVisible (true);
    fader.setBounds (10, 5, 102, 20);
    fader.setFramed (true);
    parent.addAndMakeVisible (fader);
    EXPECT_FALSE (fader.hitTest (0, 10));
    EXPECT_FALSE (fader.hitTest (101, 10));
    EXPECT_FALSE (fader.hitTest (50, 0));
    EXPECT_FALSE (fader.hitTest (50, 19));
    EXPECT_TRUE (fader.hitTest (1, 1));
    EXPECT_EQ (parent.getComponentAt (10, 15), &parent);
    EXPECT_EQ (parent.getComponentAt (11, 15), &fader);
    fader.setFramed (false);
    EXPECT_EQ (parent.getComponentAt (10, 15), &fader);
}

TEST_F (SmallControlTest, ChipsAndSwitchesReportClicksAndLeaveTheirStateToTheOwner)
{
    ViewChip chip ("FIT", kTint);
    chip.setSize (40, 18);
    int clicks = 0;
    chip.onClick = [&clicks] { ++clicks; };
    chip.mouseUp (kobu::test::mouseAt (chip, { 50, 5 }, { 5, 5 }));
    chip.mouseUp (kobu::test::mouseAt (chip, { 40, 5 }, { 5, 5 }));
    EXPECT_EQ (clicks, 0);
    chip.mouseUp (kobu::test::mouseAt (chip, { 39, 17 }, { 5, 5 }));
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (chip.on);
    const int chipRepaints = chip.repaintCount();
    chip.setOn (false);
    EXPECT_EQ (chip.repaintCount(), chipRepaints);
    chip.setOn (true);
    EXPECT_EQ (chip.repaintCount(), chipRepaints + 1);

    TwoWaySwitch toggle ("PRODUCTION", "TRACK", kTint);
    toggle.setSize (101, 20);
    EXPECT_EQ (toggle.leftHalf(), juce::Rectangle<int> (0, 0, 50, 20));
    EXPECT_EQ (toggle.rightHalf(), juce::Rectangle<int> (50, 0, 51, 20));
    std::vector<int> asked;
    toggle.onChange = [&asked] (int s) { asked.push_back (s); };
    toggle.mouseUp (kobu::test::mouseAt (toggle, { 10, 5 }, { 10, 5 })); // over the chosen half
    toggle.mouseUp (kobu::test::mouseAt (toggle, { 90, 5 }, { 90, 5 }));
    toggle.mouseUp (kobu::test::mouseAt (toggle, { 120, 5 }, { 90, 5 })); // outside
    EXPECT_EQ (asked, (std::vector<int> { 1, 1 }));
    EXPECT_EQ (toggle.state, 0);
    const int switchRepaints = toggle.repaintCount();
    toggle.setState (0);
    EXPECT_EQ (toggle.repaintCount(), switchRepaints);
    toggle.setState (1);
    EXPECT_EQ (toggle.repaintCount(), switchRepaints + 1);
    toggle.mouseUp (kobu::test::mouseAt (toggle, { 10, 5 }, { 10, 5 }));
    EXPECT_EQ (asked.back(), 0);
}

TEST_F (SmallControlTest, PaintedColoursInTheDarkPalette)
{
    ViewChip chip ("FIT", kTint);
    chip.setSize (40, 18);
    chip.setOn (true);
    auto image = paint (chip, [&] (juce::Graphics& g) { chip.paintChip (g, false); });
    EXPECT_EQ (image.getPixelAt (0, 9), kTint);
    EXPECT_TRUE (near (image.getPixelAt (3, 3), kTint.withAlpha ((juce::uint8) 0x4A)));
    chip.setOn (false);
    image = paint (chip, [&] (juce::Graphics& g) { chip.paintChip (g, false); });
    EXPECT_TRUE (near (image.getPixelAt (3, 3), juce::Colour (0x8C000000)));
    image = paint (chip, [&] (juce::Graphics& g) { chip.paintChip (g, true); });
    EXPECT_TRUE (near (image.getPixelAt (3, 3), juce::Colour (0xC4000000)));

    TwoWaySwitch toggle ("LEFT", "RIGHT", kTint);
    toggle.setSize (101, 20);
    image = paint (toggle, [&] (juce::Graphics& g) { toggle.paintSwitch (g, false); });
    EXPECT_EQ (image.getPixelAt (5, 5), kTint);
    EXPECT_EQ (image.getPixelAt (60, 5), theme::darkPalette().panel);
    // The chosen half's label in FF0A0810 over the tint.
    const int inLeft = kobu::test::countPixels (
        image, toggle.leftHalf().reduced (1), [] (juce::Colour c) { return near (c, juce::Colour (0xFF0A0810), 24); });
    EXPECT_GT (inLeft, 10);
    toggle.setState (1);
    image = paint (toggle, [&] (juce::Graphics& g) { toggle.paintSwitch (g, true); });
    EXPECT_EQ (image.getPixelAt (60, 5), kTint);
    EXPECT_EQ (image.getPixelAt (5, 5), theme::darkPalette().panelHover);

    fader.setValue (0.5f, false);
    image = paint (fader, [&] (juce::Graphics& g) { fader.paintFader (g, false); });
    const auto fill = juce::Colour (0xFF08070C).overlaidWith (kTint.withAlpha ((juce::uint8) 0x4C));
    EXPECT_TRUE (near (image.getPixelAt (20, 3), fill));
    EXPECT_EQ (image.getPixelAt (150, 3), juce::Colour (0xFF08070C));
}
// The centre mark of a centred fader ("HIGH 0.0" in the EQ) and its value's
// mark stop short of the text's rows: nothing is drawn over the text, in a
// roomy row as in the rows the edit window squeezes, where no mark is left.
TEST_F (SmallControlTest, TheCentreMarkLeavesTheCentredTextClear)
{
    struct Case
    {
        int height;
        float value;
        bool tickShows;
    };
    const Case cases[] = {
        { 15, 0.8f, true }, // the value's own mark away from the centre
        { 19, 0.5f, true }, // the closed window's rows, the mark on the centre
        { 11, 0.5f, true }, // a pixel's tick each side
        { 10, 0.5f, false }, // the rows with the edit window open: no room
        { 9, 0.8f, false },
    };
    for (const auto& c : cases)
    {
        HFader eq ({}, kTint); // no text, so that only the marks show in its rows
        eq.setCentred (1);
        eq.setSize (80, c.height);
        eq.valueText = [] (float) { return juce::String(); };
        eq.setValue (c.value, false);
        const auto image = paint (eq, [&] (juce::Graphics& g) { eq.paintFader (g, false); });
        // The tick is a pixel wide on x = 39.5: half of it lies in column 39;
        // the value's mark at 0.5 takes columns 40 and 41 (at 0.8 the fill
        // runs from column 40).
        const auto tick = theme::well.overlaidWith (theme::lineStrong.withMultipliedAlpha (0.5f));
        const int ink = theme::capitalsInk (theme::mono (eq.fontHeight, juce::Font::bold));
        const int textTop = (c.height - ink) / 2;
        for (int y = textTop; y < textTop + ink + 1; ++y)
            for (int x = 39; x <= (c.value == 0.5f ? 41 : 39); ++x)
                EXPECT_EQ (image.getPixelAt (x, y), theme::well) << c.height << " px high: row " << y << ", column " << x;
        EXPECT_EQ (kobu::test::nearColour (image.getPixelAt (39, 1), tick, 3), c.tickShows) << c.height << ": the tick above";
        EXPECT_EQ (kobu::test::nearColour (image.getPixelAt (39, c.height - 2), tick, 3), c.tickShows)
            << c.height << ": the tick below";
    }
}
} // namespace

namespace
{
// A compact fader of kit pads in 20-px rows at the type floor: its level's
// marks stop short of the rows its words' ink takes, where without the
// setting they cross them.
TEST_F (SmallControlTest, CompactMarksClearOfWordsStopShortOfTheirInk)
{
    for (const bool clear : { true, false })
    {
        HFader pad ({}, kTint); // no text, so that only the marks show in its rows
        pad.setStyle (1);
        pad.setShowFill (false);
        pad.setFontHeight (theme::kFloorFontHeight);
        pad.setMarksClearOfWords (clear);
        pad.setSize (120, 20);
        pad.setValue (0.5f, false);
        const auto image = paint (pad, [&] (juce::Graphics& g) { pad.paintFader (g, false); });
        const int ink = theme::capitalsInk (theme::mono (pad.fontHeight, juce::Font::bold));
        const int textTop = (20 - ink) / 2;
        int marked = 0;
        for (int y = textTop; y < textTop + ink; ++y)
            for (int x = 2; x < 118; ++x)
                marked += image.getPixelAt (x, y) != theme::well ? 1 : 0;
        EXPECT_EQ (marked == 0, clear) << marked << " pixels of marks in the words' rows";
    }
}
} // namespace
