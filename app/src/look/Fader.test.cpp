// Fader: the value from the pointer, the geometry with and without a
// caption, the meter's falling hold and the few pixels it repaints, and
// the colours it paints.

#include "Fader.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::Fader;

juce::MouseEvent at (juce::Component& c, float y)
{
    return kobu::test::mouseAt (c, { 10, (int) y });
}

juce::Image paint (Fader& f, bool hovering = false)
{
    juce::Image image (juce::Image::ARGB, f.getWidth(), f.getHeight(), true);
    juce::Graphics g (image);
    f.paintFader (g, hovering);
    return image;
}

class FaderTest : public kobu::test::UiTest
{
protected:
    Fader fader { juce::Colour (0xFF559EF1) };
    int changes = 0;
    float last = -1.0f;

    void SetUp() override
    {
        UiTest::SetUp();
        fader.setSize (21, 250);
        fader.onChange = [this] (float v)
        {
            ++changes;
            last = v;
        };
    }
};

TEST_F (FaderTest, ANewFaderSitsAtPointEightyFiveWithAnEmptyMeter)
{
    EXPECT_FLOAT_EQ (fader.value, 0.85f);
    EXPECT_FLOAT_EQ (fader.meterLevel, 0.0f);
    EXPECT_FLOAT_EQ (fader.peakHold, 0.0f);
    const auto m = fader.meterState();
    EXPECT_EQ (m.levelZone, -1);
    EXPECT_EQ (m.holdZone, -1);

    const auto image = paint (fader);
    // The thumb is centred on 250 − 0.85 × 250 = 37.5.
    EXPECT_EQ (image.getPixelAt (7, 37), theme::textBright);
    EXPECT_EQ (image.getPixelAt (7, 34), theme::textBright);
    EXPECT_NE (image.getPixelAt (7, 44), theme::textBright);
    EXPECT_EQ (paint (fader, true).getPixelAt (7, 37), theme::contrast);
    // The meter column holds no bar: window colour all the way down.
    const auto meter = fader.meterArea();
    EXPECT_EQ (meter, juce::Rectangle<int> (16, 0, 5, 250));
    EXPECT_EQ (kobu::test::countColour (image, meter.reduced (1), theme::window), 3 * 248);
    // The fill below the thumb: the tint at 0.51 of its brightness.
    const auto fill = image.getPixelAt (7, 200);
    const auto tint = juce::Colour (0xFF559EF1);
    EXPECT_NEAR (fill.getBrightness(), tint.getBrightness() * 0.51f, 0.01f);
    EXPECT_NEAR (fill.getHue(), tint.getHue(), 0.01f);
}

TEST_F (FaderTest, PressesSetTheValueFromThePointerHeightNotifyingEachChangeOnce)
{
    fader.mouseDown (at (fader, 0.0f));
    EXPECT_FLOAT_EQ (fader.value, 1.0f);
    EXPECT_EQ (changes, 1);
    fader.mouseDown (at (fader, 250.0f));
    EXPECT_FLOAT_EQ (fader.value, 0.0f);
    EXPECT_EQ (changes, 2);
    fader.mouseDrag (at (fader, 300.0f)); // below the track: still 0, nothing new
    EXPECT_FLOAT_EQ (fader.value, 0.0f);
    EXPECT_EQ (changes, 2);
    fader.mouseDrag (at (fader, 125.0f));
    EXPECT_FLOAT_EQ (fader.value, 0.5f);
    EXPECT_FLOAT_EQ (last, 0.5f);
    EXPECT_EQ (changes, 3);
    fader.setValue (0.2f, false);
    EXPECT_EQ (changes, 3);
    fader.setValue (3.0f, true);
    EXPECT_FLOAT_EQ (fader.value, 1.0f);
    EXPECT_EQ (changes, 4);
}

TEST_F (FaderTest, TheHoldFallsFasterAndFasterUntilANewPeak)
{
    fader.setMeter (1.0f);
    float expected = 1.0f, step = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        fader.setMeter (0.0f);
        step += 0.012f;
        expected = std::max (0.0f, expected - step);
        EXPECT_NEAR (fader.peakHold, expected, 1e-5f) << i;
    }
    for (int i = 0; i < 20; ++i)
        fader.setMeter (0.0f);
    EXPECT_FLOAT_EQ (fader.peakHold, 0.0f);
    fader.setMeter (0.6f);
    EXPECT_FLOAT_EQ (fader.peakHold, 0.6f);
    EXPECT_FLOAT_EQ (fader.holdFall, 0.0f);
    fader.setMeter (0.5f);
    EXPECT_NEAR (fader.peakHold, 0.588f, 1e-5f);
}

TEST_F (FaderTest, TheMeterRepaintsOnlyItsColumnAndOnlyWhenItsPictureChanged)
{
    const int before = fader.repaintCount();
    fader.setMeter (0.5f);
    EXPECT_EQ (fader.repaintCount(), before + 1);
    EXPECT_EQ (fader.lastRepaintArea(), fader.meterArea());
    fader.setMeter (0.5f);
    fader.setMeter (0.501f); // within 0.002
    EXPECT_EQ (fader.repaintCount(), before + 1);
    fader.setMeter (0.6f);
    EXPECT_EQ (fader.repaintCount(), before + 2);
    EXPECT_EQ (fader.lastRepaintArea(), fader.meterArea());
    // Moving the fader repaints the whole of it.
    fader.setValue (0.3f, false);
    EXPECT_EQ (fader.lastRepaintArea(), fader.getLocalBounds());

    // A hold line at the column's bottom reaches below it: the region grows
    // down to the line, clipped to the fader.
    Fader low (juce::Colours::white);
    low.setBounds (0, 0, 21, 100);
    low.captioned = true;
    low.setMeter (0.3f);
    const auto column = low.meterArea();
    EXPECT_EQ (low.lastRepaintArea(), column);
    for (int i = 0; i < 30; ++i)
        low.setMeter (0.0f);
    EXPECT_EQ (low.lastRepaintArea().getY(), column.getY());
    EXPECT_EQ (low.lastRepaintArea().getBottom(), 100);
    EXPECT_GT (low.lastRepaintArea().getBottom(), column.getBottom());
}

TEST_F (FaderTest, LevelZonesAndTheHoldColourReadBackFromThePaintedImage)
{
    struct Case
    {
        float level;
        juce::Colour colour;
    };
    for (const auto& c : { Case { 0.5f, theme::mint }, Case { 0.8f, theme::amber }, Case { 0.9f, theme::red } })
    {
        Fader f (juce::Colours::grey);
        f.setSize (21, 250);
        f.setMeter (c.level);
        const auto image = paint (f);
        EXPECT_EQ (image.getPixelAt (18, 245), c.colour) << c.level;
        EXPECT_EQ (image.getPixelAt (18, (int) std::lround (250.0f * (1.0f - c.level)) + 2), c.colour) << c.level;
        EXPECT_NE (image.getPixelAt (18, (int) std::lround (250.0f * (1.0f - c.level)) - 2), c.colour) << c.level;
    }

    // 1.0 then 0.5: the hold falls to 0.988, its line's top at 250 − 247 = 3.
    Fader f (juce::Colours::grey);
    f.setSize (21, 250);
    f.setMeter (1.0f);
    f.setMeter (0.5f);
    EXPECT_EQ (f.meterState().holdZone, 1);
    EXPECT_EQ (paint (f).getPixelAt (18, 3), theme::red);

    // 0.8 then 0: a hold at 0.788 is drawn in bright text, not red.
    Fader g (juce::Colours::grey);
    g.setSize (21, 250);
    g.setMeter (0.8f);
    g.setMeter (0.0f);
    EXPECT_EQ (g.meterState().holdZone, 0);
    const auto line = paint (g).getPixelAt (18, 53);
    const auto expected = theme::window.overlaidWith (theme::textBright.withAlpha ((juce::uint8) 0xB2));
    EXPECT_NEAR (line.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (line.getGreen(), expected.getGreen(), 2);
    EXPECT_EQ (g.meterState().levelZone, -1);
}

TEST_F (FaderTest, CaptionedGeometryAndHitArea)
{
    Fader f (juce::Colours::grey);
    f.captioned = true;
    f.caption = "VOL";
    f.captionHeight = 10;
    f.setSize (30, 120);
    // iw 28, ih 118; d = 11 + 1, c = 107; a 97-px track centred below it.
    EXPECT_EQ (f.trackArea(), juce::Rectangle<int> (4, 17, 21, 97));
    EXPECT_EQ (f.meterArea(), juce::Rectangle<int> (20, 17, 5, 102));
    EXPECT_FALSE (f.hitTest (0, 50));
    EXPECT_TRUE (f.hitTest (1, 50));
    EXPECT_TRUE (f.hitTest (28, 50));
    EXPECT_FALSE (f.hitTest (29, 50));
    EXPECT_FALSE (f.hitTest (10, 0));
    EXPECT_FALSE (f.hitTest (10, 119));
    EXPECT_TRUE (f.hitTest (10, 118));

    // Without a caption text the track starts under the 1-px border.
    f.caption = {};
    EXPECT_EQ (f.trackArea(), juce::Rectangle<int> (4, 6, 21, 108));

    const auto image = paint (f);
    EXPECT_EQ (image.getPixelAt (22, 60), theme::window);
    // No outline around a captioned meter column.
    EXPECT_EQ (image.getPixelAt (20, 60), theme::window);

    Fader plain (juce::Colours::grey);
    plain.setSize (21, 100);
    EXPECT_TRUE (plain.hitTest (0, 0));
    EXPECT_NE (paint (plain).getPixelAt (16, 60), theme::window); // outlined
}
} // namespace
