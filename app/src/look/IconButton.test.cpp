// Icon and transport buttons: press arming, disabled releases, the area and
// colour handed to an icon painter, and the beat bars.

#include "IconButton.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::IconButton;
using kobu::ui::TransportButton;
using kobu::test::mouseAt;

juce::Image paint (juce::Component& c, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

class ButtonTest : public kobu::test::UiTest
{
protected:
    int clicks = 0;
};

TEST_F (ButtonTest, IconButtonClicksOnlyWhenTheArmedPressIsReleasedInside)
{
    IconButton b ("x", 12.0f, theme::blue);
    b.setSize (24, 24);
    b.onClick = [this] { ++clicks; };
    b.mouseDown (mouseAt (b, { 12, 12 }, { 12, 12 }));
    b.mouseDrag (mouseAt (b, { 60, 12 }, { 12, 12 }));
    b.mouseUp (mouseAt (b, { 60, 12 }, { 12, 12 }));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (b.pressed);

    b.mouseDown (mouseAt (b, { 12, 12 }, { 12, 12 }));
    b.mouseDrag (mouseAt (b, { 60, 12 }, { 12, 12 }));
    b.mouseUp (mouseAt (b, { 10, 10 }, { 12, 12 })); // dragged back in
    EXPECT_EQ (clicks, 1);

    b.mouseUp (mouseAt (b, { 10, 10 }, { 10, 10 })); // a release with no press
    EXPECT_EQ (clicks, 1);
}

TEST_F (ButtonTest, PainterGetsTheInsetAreaAndTheLookColour)
{
    IconButton b ("TEXT", 12.0f, juce::Colour (0xFF559EF1));
    b.setSize (24, 24);
    juce::Rectangle<float> area;
    juce::Colour colour;
    b.setIconPainter (
        [&] (juce::Graphics&, juce::Rectangle<float> r, juce::Colour c)
        {
            area = r;
            colour = c;
        },
        8.0f);
    paint (b, [&] (juce::Graphics& g) { b.paintButton (g, false); });
    EXPECT_EQ (area, juce::Rectangle<float> (8, 8, 8, 8));
    EXPECT_EQ (colour, theme::textDim);
    paint (b, [&] (juce::Graphics& g) { b.paintButton (g, true); });
    EXPECT_EQ (colour, theme::textBright);

    b.filled = true;
    for (const bool lit : { false, true })
    {
        b.lit = lit;
        paint (b, [&] (juce::Graphics& g) { b.paintButton (g, false); });
        EXPECT_EQ (colour, theme::onAccent) << lit;
    }
    b.filled = false;
    b.lit = true;
    paint (b, [&] (juce::Graphics& g) { b.paintButton (g, false); });
    EXPECT_EQ (colour, theme::lift (theme::adapt (b.colour), 0.3f));

    // Insets never give a negative area; a captioned button paints under its caption.
    b.setIconPainter ([&] (juce::Graphics&, juce::Rectangle<float> r, juce::Colour) { area = r; }, 20.0f);
    paint (b, [&] (juce::Graphics& g) { b.paintButton (g, false); });
    EXPECT_EQ (area.getWidth(), 0.0f);
    b.setSize (40, 40);
    b.captionLayout = true;
    b.caption = "FX";
    b.setIconPainter ([&] (juce::Graphics&, juce::Rectangle<float> r, juce::Colour) { area = r; }, 2.0f);
    paint (b, [&] (juce::Graphics& g) { b.paintButton (g, false); });
    EXPECT_EQ (area, juce::Rectangle<float> (3, 16, 34, 17)); // (1, 14, 38, 21) inset by 2
}

TEST_F (ButtonTest, DisabledTransportButtonIgnoresTheReleaseButShowsItsTriangle)
{
    TransportButton t;
    t.setSize (40, 40);
    t.onClick = [this] { ++clicks; };
    t.mouseUp (mouseAt (t, { 20, 20 }, { 20, 20 }));
    EXPECT_EQ (clicks, 1);
    t.mouseUp (mouseAt (t, { 50, 20 }, { 20, 20 }));
    EXPECT_EQ (clicks, 1);
    t.disabled = true;
    t.mouseUp (mouseAt (t, { 20, 20 }, { 20, 20 }));
    EXPECT_EQ (clicks, 1);
    const auto image = paint (t, [&] (juce::Graphics& g) { t.paintButton (g, false); });
    EXPECT_GT (kobu::test::countColour (image, t.iconBox(), theme::textDim), 40);
}

TEST_F (ButtonTest, CompactBeatBarsFillTheCurrentBeat)
{
    TransportButton t;
    t.setSize (48, 44);
    t.compact = true;
    t.showBeats = true;
    t.playing = true;
    t.beat = 2;
    EXPECT_EQ (t.iconBox(), juce::Rectangle<int> (16, 11, 16, 16));
    const auto image = paint (t, [&] (juce::Graphics& g) { t.paintButton (g, false); });
    // Four 8-px bars at a 10-px pitch from x (48 − 40 + 2) / 2 = 5, at y 35.
    for (int i = 0; i < 4; ++i)
    {
        const juce::Rectangle<int> bar (5 + 10 * i, 35, 8, 5);
        const int filled = kobu::test::countColour (image, bar, theme::amber);
        EXPECT_EQ (filled, i == 2 ? 40 : 22) << i; // an outline is 22 of the 40 pixels
        EXPECT_EQ (kobu::test::countColour (image, bar.translated (8, 0).withWidth (2), theme::amber), 0) << i;
    }

    // Eight bars at most, each (20 − 8) × 2 / 8 = 3 px wide.
    t.beatCount = 12;
    t.beat = 0;
    const auto many = paint (t, [&] (juce::Graphics& g) { t.paintButton (g, false); });
    const int start = (48 - 8 * 5 + 2) / 2;
    EXPECT_EQ (kobu::test::countColour (many, { start, 35, 3, 5 }, theme::amber), 15);
    EXPECT_EQ (kobu::test::countColour (many, { start + 8 * 5, 35, 2, 5 }, theme::amber), 0); // up to the frame
    t.beatCount = 0;
    const auto none = paint (t, [&] (juce::Graphics& g) { t.paintButton (g, false); });
    EXPECT_EQ (kobu::test::countColour (none, { 1, 35, 46, 5 }, theme::amber), 0); // inside the frame
}
} // namespace
